// Compactors of p4's change lists and diffs: changes, filelog, the "===="
// diff headers, context diffs and describe. A change becomes one "CH:" line,
// a revision one "#rev|CH:..." line, a file diff a "DIFF:" line and its
// hunks.
#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/line_pass.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace text = core::text;

// The bounds check lets a caller probe past the end of the text: such a position is simply no
// digit.
bool is_digit_at(std::string_view s, size_t at) { return at < s.size() && text::is_ascii_digit(s[at]); }

// "hh:mm" at the start of `s`, and "hh:mm:ss" when `with_seconds`.
bool starts_with_time(std::string_view s, bool with_seconds) {
  const size_t len = with_seconds ? 8 : 5;
  if (s.size() < len) return false;
  for (size_t i = 0; i < len; ++i) {
    // Colons belong at indexes 2 and 5, as in "12:34:56"; the other positions must be digits. Only
    // the form is tested, not the range of the numbers.
    const bool colon = i % 3 == 2;
    if (colon ? s[i] != ':' : !is_digit_at(s, i)) return false;
  }
  return true;
}

// Splits `text` (trimmed) around a field keyword: "<word> x" at the start,
// else the first " <word> x". nullopt without one.
std::optional<std::pair<std::string_view, std::string_view>> around_keyword(std::string_view text,
                                                                            std::string_view word) {
  // The blank is part of the match, so "only" is not taken for "on". The blanks around the keyword
  // go to neither part: "by bob on 2024/01/02" split at "on" gives "by bob" and "2024/01/02".
  const std::string lead = std::string(word) + " ";
  if (text.starts_with(lead)) return std::pair{std::string_view{}, text.substr(lead.size())};
  const std::string inner = " " + lead;
  const size_t at = text.find(inner);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + inner.size())};
}

// The number is a view into the line it was read from, so a header must not outlive that line; the
// other fields own their text.
struct ChangeHeader {
  std::string_view number;
  std::string date;
  std::string user;
  std::string rest;
};

// "Change <n> on <date> [<time>] by <user>@<client> <rest>", the fields in
// either order.
ChangeHeader read_change_header(std::string_view line) {
  // Callers have checked for the leading "Change ", which is 7 bytes long; on a shorter line
  // substr would throw.
  const std::string_view after = line.substr(7);
  const size_t gap = text::find_white_space(after);
  ChangeHeader header;
  header.number = after.substr(0, gap);
  // The field readers trim, so the white space after the number may stay.
  const std::string_view tail = gap == std::string_view::npos ? std::string_view{} : after.substr(gap);
  // Each reader cuts out its own field and hands on what is left. From "on 2024/01/02 by bob@ws
  // 'Fix'" the first takes "20240102" and leaves "by bob@ws 'Fix'"; the second takes "bob" and
  // leaves "'Fix'".
  auto [date, rest1] = extract_change_field_on(tail);
  auto [user, rest2] = extract_change_field_by(rest1);
  header.date = std::move(date);
  header.user = std::move(user);
  header.rest = std::move(rest2);
  return header;
}

// The text between a leading marker and its second occurrence, trimmed, and
// what follows; nullopt without a second one.
std::optional<std::pair<std::string_view, std::string_view>> between(std::string_view s, char mark,
                                                                     bool last) {
  if (s.empty() || s.front() != mark) return std::nullopt;
  // Searching from the end keeps marks inside the text: "'don't stop' *pending*" gives "don't
  // stop" and "*pending*". A lone opening mark is then found at 0 and refused below.
  const size_t close = last ? s.rfind(mark) : s.find(mark, 1);
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return std::pair{text::trim(s.substr(1, close - 1)), text::trim(s.substr(close + 1))};
}

// "CH:<n> CR:<date> OW:@<user> ST:<status> CM:<description>" of a changes
// header.
std::string changes_line(std::string_view line) {
  const ChangeHeader header = read_change_header(line);
  const std::string_view r = text::trim(header.rest);
  std::string_view status;
  std::string_view description;
  if (!r.empty()) {
    std::string_view t = r;
    bool done = false;
    // The status may stand before or after the quoted description, so it is tried here and, if
    // still empty, again behind the quotes. Both "*pending* 'Fix crash'" and "'Fix crash'
    // *pending*" end as "ST:pending CM:Fix crash".
    if (const auto starred = between(r, '*', false)) {
      status = starred->first;
      t = starred->second;
      done = t.empty();
    }
    if (!done) {
      std::string_view t2 = t;
      if (const auto quoted = between(t, '\'', true)) {
        description = quoted->first;
        t2 = quoted->second;
      }
      if (status.empty()) {
        if (const auto starred = between(t2, '*', false)) status = starred->first;
      }
      // Reached with an unquoted description or one whose closing quote was cut off: "'Fix cra"
      // has no second quote, so the text is taken as it is without the quote at its edge.
      if (description.empty()) {
        description = text::trim_end_byte(text::trim_start_byte(text::trim(t2), '\''), '\'');
      }
    }
  }
  std::string out = "CH:";
  out.append(header.number).append(" CR:").append(header.date).append(" OW:@").append(header.user);
  // A header without a starred status counts as submitted.
  out.append(" ST:").append(status.empty() ? std::string_view("submitted") : status);
  out.append(" CM:").append(description);
  return std::string(text::trim(out));
}

// "#<rev>|CH:<change>|<code>|<date>|@<user@client>" of a filelog revision
// line; nullopt for another shape.
std::optional<std::string> filelog_line(std::string_view line) {
  if (!line.starts_with("... ")) return std::nullopt;
  const std::string_view r = text::trim(line.substr(4));
  if (r.size() <= 1 || !r.starts_with('#')) return std::nullopt;
  const size_t gap = text::find_white_space(r);
  if (gap == std::string_view::npos) return std::nullopt;
  const std::string_view revision = r.substr(1, gap - 1);
  const std::string_view m = text::trim(r.substr(gap));
  if (m.size() < 7 || !m.starts_with("change ")) return std::nullopt;
  const std::vector<std::string_view> words = text::split_whitespace(m.substr(7));
  if (words.size() < 5 || words[3] != "by") return std::nullopt;
  static constexpr WordCode kActions[] = {
      {"add", "A"}, {"edit", "M"}, {"delete", "D"}, {"branch", "B"}, {"integrate", "I"}};
  // The lowered copy serves only as the lookup key; an action outside the table is written with
  // the word from the line.
  const std::string_view code = code_for(kActions, text::ascii_lower(words[1])).value_or(words[1]);
  std::string out = "#";
  out.append(revision).append("|CH:").append(words[0]).append("|").append(code).append("|");
  for (char c : words[2]) out.push_back(c == '/' ? '-' : c);
  out.append("|@").append(words[4]);
  return out;
}

bool is_framed_diff_head(std::string_view line) {
  return line.size() >= 5 && line.starts_with("==== ") && line.ends_with(" ====");
}

bool is_depot_syntax(std::string_view s) { return s.size() >= 2 && s.starts_with("//"); }

bool is_section_title(std::string_view line) {
  // The longest title has 14 bytes, so 16 are enough to compare and long lines are not lowered
  // whole. A longer title added to the list would need a larger cut.
  const std::string lower = text::ascii_lower(line.substr(0, 16));
  for (std::string_view title : {"affected files", "differences", "shelved files", "updated files"}) {
    if (std::string_view(lower).starts_with(title)) return true;
  }
  return false;
}

// The depot path of an affected-file line ("... //depot/a.c#3 edit").
std::string_view affected_path(std::string_view line) {
  while (line.starts_with("...")) line.remove_prefix(3);
  line = text::trim(line);
  // The revision mark is tried before the blank because a path may hold blanks: "//depot/my
  // file.c#3 edit" gives "//depot/my file.c". Without a mark the first blank ends the path.
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) return line.substr(0, hash);
  if (const size_t blank = line.find(' '); blank != std::string_view::npos) return line.substr(0, blank);
  return line;
}

// The describe compactor's pass: the change line with its description,
// affected files, and each file diff under its "DIFF:" line.
class DescribePass {
 public:
  // Two members steer the pass: pending_ holds a change line that still collects its description,
  // and diff_mode_ passes hunk lines through. Section titles and change headers are tested first,
  // so they end diff mode; the affected-file and description rules come after it and never see a
  // hunk line.
  void line(std::string_view line) {
    if (is_section_title(line)) {
      flush();
      diff_mode_ = false;
      return;
    }
    if (line.starts_with("Change ")) {
      flush();
      const ChangeHeader header = read_change_header(line);
      std::string pending = "CH:";
      pending.append(header.number).append(" CR:").append(header.date).append(" OW:@").append(header.user);
      pending.append(" CM:").append(text::trim_end_byte(text::trim_start_byte(text::trim(header.rest), '\''), '\''));
      pending_ = std::string(text::trim(pending));
      diff_mode_ = false;
      return;
    }
    if (diff_mode_) {
      if (line.starts_with("--- ") || line.starts_with("+++ ")) return;
      if (is_framed_diff_head(line)) {
        if (std::optional<std::string> head = compact_p4_diff_head(line)) out_.push(std::move(*head));
        return;
      }
      return out_.push(line);
    }
    if (is_framed_diff_head(line)) {
      if (std::optional<std::string> head = compact_p4_diff_head(line)) {
        flush();
        out_.push(std::move(*head));
        // Hunks start here. Without the mode, a context line of source such as "// note" would be
        // taken for an affected file.
        diff_mode_ = true;
      }
      return;
    }
    if (line.starts_with("//") || (line.size() >= 6 && line.starts_with("... //"))) {
      flush();
      const char code[2] = {detect_p4_opened_action_from_line(line), '\0'};
      return out_.push(coded(code, affected_path(line)));
    }
    // Description lines join the change line, each after a blank: "CH:12 CR:20240102 OW:@bob CM:"
    // and "Fix crash" give "... CM: Fix crash". With no change line open, the line stands alone.
    if (pending_) {
      pending_->append(" ").append(line);
    } else {
      out_.push(line);
    }
  }

  [[nodiscard]] std::string finish(std::string_view input) {
    // A describe that ends within its description has its change line still pending, and it would
    // be lost without this flush.
    flush();
    return out_.join_or_copy(input);
  }

 private:
  void flush() {
    if (pending_) out_.push(std::move(*pending_));
    // Moving the string out leaves the optional engaged, so without the reset later lines would go
    // on joining a change line already written.
    pending_.reset();
  }

  LineSink out_;
  std::optional<std::string> pending_;
  bool diff_mode_ = false;
};

}  // namespace

std::pair<std::string, std::string> extract_change_field_on(std::string_view raw) {
  const std::string_view t = text::trim(raw);
  const auto parts = around_keyword(t, "on");
  if (!parts) return {std::string(), std::string(t)};
  const std::string_view after = text::trim(parts->second);
  const size_t gap = text::find_white_space(after);
  const std::string_view date_word = after.substr(0, gap);
  std::string date;
  for (char c : date_word) {
    if (c != '/') date.push_back(c);
  }
  std::string_view tail = gap == std::string_view::npos ? std::string_view{} : text::trim_start(after.substr(gap));
  // The long form must be tried first: "12:34:56" also passes as "hh:mm", which would leave ":56"
  // in the rest.
  if (starts_with_time(tail, true)) {
    tail = text::trim_start(tail.substr(8));
  } else if (starts_with_time(tail, false)) {
    tail = text::trim_start(tail.substr(5));
  }
  std::string rest(parts->first);
  rest.append(tail);
  return {std::move(date), std::string(text::trim(rest))};
}

std::pair<std::string, std::string> extract_change_field_by(std::string_view raw) {
  const std::string_view t = text::trim(raw);
  const auto parts = around_keyword(t, "by");
  if (!parts) return {std::string(), std::string(t)};
  const std::string_view after = parts->second;
  // The user name ends at the first blank, quote, star or "@"; when none follows, all the
  // remaining text is the name.
  const size_t at = after.find_first_of(" '*@");
  std::string_view user;
  std::string_view remainder;
  if (at == std::string_view::npos) {
    user = after;
  } else {
    user = after.substr(0, at);
    if (after[at] == '@') {
      // The client name after the user goes.
      const size_t end = after.find_first_of(" *", at + 1);
      remainder = end == std::string_view::npos ? std::string_view{} : after.substr(end);
    } else {
      remainder = at == 0 ? after : after.substr(at);
    }
  }
  std::string rest(parts->first);
  rest.append(remainder);
  return {std::string(user), std::string(text::trim(rest))};
}

std::string compact_p4_changes_for_ai(std::string_view input) {
  LineSink out;
  // Holds the latest change line back until the next header or the end of input, since description
  // lines may still follow. Lines before the first header are kept as they are.
  std::optional<std::string> pending;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    if (line.size() >= 7 && line.starts_with("Change ")) {
      if (pending) out.push(std::move(*pending));
      pending = changes_line(line);
      return;
    }
    if (!pending) return out.push(line);
    // A long listing's description continues its header.
    if (!pending->ends_with(':')) pending->push_back(' ');
    // A header without a description ends in "CM:", so its first continuation line follows with no
    // blank, giving "CM:Fix crash"; later lines are set off by one.
    pending->append(line);
  });
  if (pending) out.push(std::move(*pending));
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string compact_p4_filelog_for_ai(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (is_command_or_noise(line)) return;
    std::optional<std::string> revision = filelog_line(line);
    if (revision) return out.push(std::move(*revision));
    out.push(line);
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::optional<std::string> compact_p4_diff_head(std::string_view raw) {
  const std::string_view line = text::trim(raw);
  if (line.size() < 5 || !line.starts_with("==== ")) return std::nullopt;
  if (line.ends_with(" ====")) {
    // The opening and closing marks can share their blank: "==== ====" has 9 bytes and passes both
    // tests. Without this check size() - 10 would wrap round and "====" would be taken as the
    // inner text.
    if (line.size() < 10) return std::nullopt;
    const std::string_view inner = text::trim(line.substr(5, line.size() - 10));
    if (const auto split = text::split_once(inner, " - ")) {
      const std::string_view path = cut_at_hash(split->first);
      if (!is_depot_syntax(path)) return std::nullopt;
      return coded("DIFF", path);
    }
    if (!is_depot_syntax(inner)) return std::nullopt;
    return coded("DIFF", cut_at_hash(inner));
  }
  const std::string_view rest = text::trim(line.substr(5));
  const auto split = text::split_once(rest, " - ");
  if (!split) return std::nullopt;
  const std::string_view a = text::trim(split->first);
  const std::string_view b = text::trim(split->second);
  if (is_depot_syntax(a) && is_depot_syntax(b)) {
    std::string out = coded("DIFF2", a);
    out.append(" - ").append(b);
    return out;
  }
  // With a depot path on the left only, the right side is dropped; with none on the left the line
  // is no header.
  if (is_depot_syntax(split->first)) return coded("DIFF2", split->first);
  return std::nullopt;
}

std::string compact_p4_context_diff_for_ai(std::string_view input) {
  LineSink out;
  for_each_trimmed_line(input, [&](std::string_view line) {
    // Only the echoed command is filtered, not status sentences as in the list compactors, because
    // a source line inside a diff can read just like one.
    if (is_echoed_p4_command(line)) return;
    // The rows of asterisks between hunks; "****" and shorter stay.
    if (line.size() > 4 && line.find_first_not_of('*') == std::string_view::npos) return;
    out.push(line);
  });
  return p4_anchor_guard(input, out.join_or_copy(input));
}

std::string compact_p4_describe_for_ai(std::string_view input) {
  // The pass carries state from line to line, so each call makes its own; sharing one would mix
  // the outputs of different calls.
  DescribePass pass;
  for_each_trimmed_line(input, [&](std::string_view line) {
    if (!is_echoed_p4_command(line)) pass.line(line);
  });
  return p4_anchor_guard(input, pass.finish(input));
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
