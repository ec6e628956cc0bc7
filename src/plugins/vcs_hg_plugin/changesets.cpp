/*
 * Folds the multi-line changeset blocks of hg output into one record per changeset and gives other
 * kept lines a record of their own. The text first gets its missing line breaks, then one pass
 * walks the lines: a "changeset:" line opens a token string, field lines add to it, and the next
 * changeset, a loose line or the end of the text closes it into a record. Author and date values
 * go through their own readers, and a value of unknown shape is kept rather than dropped. Records
 * stay in input order.
 */
#include "plugins/vcs_hg_plugin/changesets.hpp"

#include <array>

#include <fmt/format.h>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_hg_plugin/line_readers.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

constexpr std::string_view kChangeset = "changeset:";

bool is_hex_digit(char c) {
  return text::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "{rev}:{node}": digits, a colon, hexadecimal digits, nothing else.
bool is_rev_node(std::string_view word) {
  // The first colon splits the word, so a second one lands in the node part and fails the hex
  // test. "12:0a1b" passes; ":0a1b" and "12:" fail because both sides must hold something.
  const size_t colon = word.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == word.size()) return false;
  for (char c : word.substr(0, colon)) {
    if (!text::is_ascii_digit(c)) return false;
  }
  for (char c : word.substr(colon + 1)) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::string_view first_word(std::string_view s) {
  s = text::trim_start(s);
  return s.substr(0, text::find_white_space(s));
}

std::string_view last_word(std::string_view s) {
  const std::vector<std::string_view> words = text::split_whitespace(s);
  return words.empty() ? std::string_view{} : words.back();
}

// The field lines a changeset block carries, with the token each becomes.
struct Field {
  std::string_view prefix;
  std::string_view token;
};
// No prefix here begins another, so at most one entry fits a line and the order of the table does
// not affect the result.
constexpr std::array<Field, 7> kFields = {{{"branch:", "BR:"},
                                           {"user:", "OW:"},
                                           {"tag:", "tag:"},
                                           {"date:", "DT:"},
                                           {"summary:", "CM:"},
                                           {"parent:", "parent:"},
                                           {"bookmark:", "bookmark:"}}};

// An empty result tells the caller that the line is no field, which makes it end the changeset and
// record the line on its own.
std::optional<std::string> field_token(std::string_view line) {
  for (const Field& field : kFields) {
    const std::optional<std::string_view> value = strip_hg_field_prefix(line, field.prefix);
    if (!value) continue;
    std::string token(field.token);
    if (field.prefix == "user:") {
      token.append(extract_hg_author(*value));
    } else if (field.prefix == "date:") {
      const std::optional<std::string> date = compact_hg_date_value(*value);
      // A date that cannot be shortened goes in as it was read, so the record still carries it.
      token.append(date ? std::string_view(*date) : *value);
    } else {
      token.append(*value);
    }
    return token;
  }
  return std::nullopt;
}

// A line outside any changeset as a record of its own.
VcsRecord loose_line_record(std::string_view line) {
  if (line.size() >= 8 && line.starts_with("diff -r ")) {
    // For "diff -r 0a1b src/main.rs" the last word is the path. When that word fails the path
    // test, the line goes on to the general checks below.
    const std::string_view path = last_word(line);
    if (looks_like_vcs_path(path)) return record::Raw{"DIFF://" + std::string(path)};
  } else if (line.size() >= 4 && (line.starts_with("--- ") || line.starts_with("+++ "))) {
    const size_t tab = line.find('\t');
    if (tab != std::string_view::npos) return record::Raw{std::string(line.substr(0, tab))};
    const std::vector<std::string_view> words = text::split_whitespace(line);
    // Guards the access to words[1] when there is no second word.
    if (words.size() < 2) return record::Raw{std::string(line)};
    return record::Raw{std::string(words[0]) + " " + std::string(words[1])};
  }
  // The colon test keeps "key: value" lines that hold a slash as plain text. The status stays
  // empty because a bare path carries no status letter.
  if (looks_like_vcs_path(line) && line.find(':') == std::string_view::npos && line.size() <= 199) {
    return record::FileStatus{"", std::string(line)};
  }
  return record::Raw{std::string(line)};
}

// Gathers the tokens of one changeset, as in "CH:3:0a1b BR:default OW:@alice". An empty string
// means that none is open. Since start() overwrites what was gathered, close() has to run before
// it.
class OpenChangeset {
 public:
  void start(std::string token) {
    tokens_ = std::move(token);
  }
  void add(std::string_view token) {
    if (!tokens_.empty()) tokens_.push_back(' ');
    tokens_.append(token);
  }
  void close(std::vector<VcsRecord>& records) {
    if (tokens_.empty()) return;
    records.emplace_back(record::Raw{std::move(tokens_)});
    // A moved-from string has no guaranteed content. Clearing it restores the "none open" state,
    // so a second close() adds nothing.
    tokens_.clear();
  }

 private:
  std::string tokens_;
};

}  // namespace

std::vector<VcsRecord> parse_hg_changeset_like_records(std::string_view text,
                                                       std::span<const std::string_view> skip_prefixes) {
  // The line views below point into this string, so it has to live as long as the loop.
  const std::string bounded = enforce_hg_changeset_boundaries(text);
  std::vector<VcsRecord> records;
  OpenChangeset open;
  // True from a "changeset:" line until a loose line. Field lines outside that span, such as a
  // stray "user:" line, become records of their own.
  bool inside = false;
  for (std::string_view raw : text::split_lines(bounded)) {
    const std::string_view line = text::trim(raw);
    // Blank lines do not end a changeset, so fields after one still join the open record.
    if (line.empty()) continue;
    bool skipped = false;
    for (std::string_view prefix : skip_prefixes) {
      skipped = skipped || text::starts_with_ignore_ascii_case(line, prefix);
    }
    // Skip prefixes are tested first and so win over changeset and field lines.
    if (skipped) continue;
    if (const std::optional<std::string_view> value = strip_hg_field_prefix(line, kChangeset)) {
      open.close(records);
      open.start("CH:" + std::string(*value));
      inside = true;
      continue;
    }
    if (inside) {
      if (const std::optional<std::string> token = field_token(line)) {
        open.add(*token);
        continue;
      }
    }
    // Banners are dropped without closing the open changeset or changing `inside`.
    if (text::starts_with_ignore_ascii_case(line, "comparing with ") ||
        text::starts_with_ignore_ascii_case(line, "searching for changes")) {
      continue;
    }
    // The changeset has to be written before the loose line to keep input order.
    open.close(records);
    records.push_back(loose_line_record(line));
    inside = false;
  }
  // The last block has no following line to close it.
  open.close(records);
  return records;
}

std::string enforce_hg_changeset_boundaries(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t copied = 0;
  // `copied` marks the end of the input already written out. The parameter `text` does not get in
  // the way of `text::`, since a name before "::" is looked up only among namespaces, types and
  // templates.
  for (size_t at = text::find_bytes(text, kChangeset); at != std::string_view::npos;
       at = text::find_bytes(text, kChangeset, at + kChangeset.size())) {
    // A match at the start of a line needs no break.
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') continue;
    // Prose that merely mentions "changeset:" stays whole. "done.changeset: 3:0a1b" is split after
    // "done.", while "see changeset: foo" is not.
    if (!is_rev_node(first_word(text.substr(at + kChangeset.size())))) continue;
    out.append(text.substr(copied, at - copied)).push_back('\n');
    copied = at;
  }
  out.append(text.substr(copied));
  return out;
}

// The match is case-sensitive, and the result is a view into `line`. A prefix with nothing after
// it gives an empty value, not nullopt.
std::optional<std::string_view> strip_hg_field_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return text::trim_start(line.substr(prefix.size()));
}

std::string extract_hg_author(std::string_view value) {
  const size_t open = value.find('<');
  const size_t close = value.find('>');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
    std::string_view inner = value.substr(open + 1, close - open - 1);
    // Without an "@", find() gives npos and the whole inner text is kept: "<alice>" becomes
    // "@alice".
    inner = inner.substr(0, inner.find('@'));
    if (!inner.empty()) return "@" + std::string(inner);
  }
  if (const size_t at = value.find('@'); at != std::string_view::npos) {
    const std::string_view before = text::trim(value.substr(0, at));
    if (!before.empty()) return "@" + std::string(before);
  }
  // A plain name comes back without an added "@": "Alice" stays "Alice".
  return std::string(text::trim(value));
}

std::optional<std::string> compact_hg_date_value(std::string_view value) {
  const std::vector<std::string_view> words = text::split_whitespace(value);
  // Five words cover both accepted forms and keep the highest index used below, s + 3 = 4, in
  // range.
  if (words.size() < 5) return std::nullopt;
  const size_t s = looks_like_hg_weekday(words[0]) ? 1 : 0;
  const std::optional<uint32_t> month = hg_month_number(words[s]);
  const std::optional<uint32_t> day = text::parse_u32(words[s + 1]);
  if (!month || !day || !looks_like_hg_time_token(words[s + 2]) || !looks_like_hg_year(words[s + 3])) {
    return std::nullopt;
  }
  // The day was parsed to a number, so it is padded again: "Jan 2 10:00:00 2024 +0000" gives
  // "2024-01-02 10:00:00".
  return fmt::format("{}-{:02}-{:02} {}", words[s + 3], *month, *day, words[s + 2]);
}

std::optional<uint32_t> hg_month_number(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (uint32_t i = 0; i < kMonths.size(); ++i) {
    if (word == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

bool looks_like_hg_weekday(std::string_view word) {
  for (std::string_view day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
    if (word == day) return true;
  }
  return false;
}

// Tests the shape alone: "10:00:00" passes, "9:00:00" does not.
bool looks_like_hg_time_token(std::string_view word) {
  const std::vector<std::string_view> parts = text::split(word, ":");
  if (parts.size() != 3) return false;
  for (std::string_view part : parts) {
    if (part.size() != 2 || !text::is_ascii_digits(part)) return false;
  }
  return true;
}

bool looks_like_hg_year(std::string_view word) { return word.size() == 4 && text::is_ascii_digits(word); }

bool is_hg_log_compact_oneline(std::string_view text) {
  bool style = false;
  bool entry = false;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim_start(raw);
    // Skipping blank lines also makes line[0] below valid.
    if (text::is_blank(line)) continue;
    if (line.starts_with("hg log")) {
      style = style || text::contains_ignore_ascii_case(line, "--style");
      continue;
    }
    if (!text::is_ascii_digit(line[0]) || !text::contains(line, " (")) return false;
    entry = true;
  }
  // Both are needed: an echoed command with no entries, or entries with no "--style" in an echoed
  // command, give false.
  return entry && style;
}

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
