// The AI-compact text pass: one walk over a route's lines that removes what
// carries nothing for a reader (separator rules, object-transfer progress,
// repeated remote lines, adjacent duplicates) and shortens the rest (indents,
// acknowledgement lines, paths, time zones on date lines). Diff body lines
// keep their indentation and paths: they are file content.
#include <array>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"

namespace quellarix::plugins::vcs_plugin {

namespace patterns {

const core::regex::Regex& multi_hws_re() {
  static const core::regex::Regex re(R"([ \t]{2,})");
  return re;
}

}  // namespace patterns

namespace methods {
namespace {

namespace text = core::text;

// The lines of the pass: split at "\n" (a "\r" before it goes with it), then
// every trailing "\r" removed as well.
template <class F>
void for_each_pass_line(std::string_view s, F&& f) {
  for (std::string_view line : text::each_line(s)) f(text::trim_end_byte(line, '\r'));
}

std::string_view trimmed_line_ends(std::string_view s) {
  return text::trim_end_byte(text::trim_end_byte(s, '\n'), '\r');
}

// A rule of ten or more of one of "*", "-", "=", "_".
bool is_separator_rule(std::string_view t) {
  if (t.size() < 10 || std::string_view("*-=_").find(t.front()) == std::string_view::npos) return false;
  return t.find_first_not_of(t.front()) == std::string_view::npos;
}

// The counting, compressing and delta lines of a push or fetch, with or
// without the server's "remote: " in front.
bool is_transfer_progress(std::string_view t) {
  std::string u = text::ascii_lower(t);
  std::string_view v = u;
  if (v.starts_with("remote: ")) v = text::trim(v.substr(8));
  static constexpr std::array<std::string_view, 6> kStages = {
      "enumerating objects:", "counting objects:", "compressing objects:",
      "unpacking objects:",   "writing objects:",  "resolving deltas:"};
  for (std::string_view stage : kStages) {
    if (v.starts_with(stage)) return true;
  }
  return v.starts_with("total ") && text::contains(v, "delta") && text::contains(v, "reused");
}

bool is_diff_body_line(std::string_view line, const WsContext& context) {
  return context.diff_seen && !line.empty() && (line[0] == ' ' || line[0] == '+' || line[0] == '-') &&
         !line.starts_with("+++") && !line.starts_with("---");
}

// Inline spacing of a line outside diffs: a table keeps two blanks between
// its columns, any other line gets single blanks. Lines with two "//" are
// left alone: their runs of blanks separate depot paths.
std::string normalize_inline_spacing(std::string line) {
  if (line.find('\t') == std::string::npos && line.find("  ") == std::string::npos) return line;
  for (std::string_view head : {"+++", "---", "@@", "diff --"}) {
    if (line.starts_with(head)) return line;
  }
  const std::string_view body = text::trim_start(line);
  const size_t runs = patterns::multi_hws_re().count(body);
  const std::string lower = text::ascii_lower(line);
  bool column_word = false;
  for (std::string_view word : {"id", "status", "title", "workflow"}) column_word = column_word || text::contains(lower, word);
  const bool narrow = runs == 0 || (runs == 1 && !column_word) || body.starts_with("//");
  if (narrow) {
    if (text::count_occurrences(line, "//") >= 2) return line;
    return patterns::multi_hws_re().replace_all_literal(text::replace_all(line, "\t", " "), " ");
  }
  return patterns::multi_hws_re().replace_all_literal(text::replace_all(line, "\t", "  "), "  ");
}

bool is_zone(std::string_view z) {
  if ((z.size() == 5 || z.size() == 6) && (z[0] == '+' || z[0] == '-')) {
    return z.substr(1).find_first_not_of("0123456789:") == std::string_view::npos;
  }
  if (z.size() < 2 || z.size() > 5) return false;
  for (char c : z) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// A date line without its trailing time zone ("+0800", "(UTC)").
void drop_date_zone(std::string& line) {
  static constexpr std::array<std::string_view, 4> kDateHeads = {"Date: ", "patch ", "AuthorDate: ", "CommitDate: "};
  bool date_line = false;
  for (std::string_view head : kDateHeads) date_line = date_line || line.starts_with(head);
  if (!date_line) return;
  const size_t space = line.rfind(' ');
  if (space == std::string::npos) return;
  std::string_view zone = std::string_view(line).substr(space + 1);
  while (!zone.empty() && (zone.front() == '(' || zone.front() == ')')) zone.remove_prefix(1);
  while (!zone.empty() && (zone.back() == '(' || zone.back() == ')')) zone.remove_suffix(1);
  if (!is_zone(zone)) return;
  line.resize(text::trim_end(std::string_view(line).substr(0, space)).size());
}

}  // namespace

std::string prefer_non_expanding(std::string_view input, std::string candidate) {
  if (trimmed_line_ends(candidate).size() <= trimmed_line_ends(input).size()) return candidate;
  return std::string(input);
}

std::optional<std::pair<std::string, std::string>> parse_p4_diff_pair_marker(std::string_view line) {
  std::string_view t = text::trim(line);
  if (t.size() <= 3 || !t.starts_with("====")) return std::nullopt;
  t = text::trim(text::trim_end_byte(text::trim_start_byte(t, '='), '='));
  const auto sides = text::split_once(t, " - ");
  if (!sides) return std::nullopt;
  const std::string_view left = text::trim(sides->first);
  const std::string_view right = text::trim(sides->second);
  if (left.empty() || right.empty()) return std::nullopt;
  if (left.find('#') == std::string_view::npos && right.find('#') == std::string_view::npos) return std::nullopt;
  return std::pair<std::string, std::string>(left, right);
}

std::string dedup_adjacent_lines(std::string_view s) {
  std::string out;
  std::string_view last;
  bool any = false;
  for_each_pass_line(s, [&](std::string_view line) {
    if (line == last) return;
    if (any) out.push_back('\n');
    out.append(line);
    last = line;
    any = true;
  });
  return out;
}

std::string compact_vcs_text_with_paths(const VcsSettings& settings, std::string_view input,
                                        const core::dictionary_engine::DictionaryEngine& dict,
                                        bool normalize_spacing, const VcsRouteContext& routes) {
  const std::string clean = core::utils::strip_ansi(input);
  std::string out;
  out.reserve(clean.size());
  uint64_t blank_run = 0;
  WsContext context;
  std::string last_remote;

  for_each_pass_line(clean, [&](std::string_view raw) {
    const std::string_view t = text::trim(raw);
    if (is_separator_rule(t) || is_transfer_progress(t)) return;
    const bool diff_body = is_diff_body_line(raw, context);
    update_ws_context_from_line(raw, context);
    // The backends write file headers of their own ("DIFF://a.c") and short
    // hunk headers ("@@-1,3->+1,4@@"), which the context does not know: a
    // hunk header alone says a diff body follows, so its lines keep their
    // marks and their text.
    if (raw.starts_with("@@")) context.diff_seen = true;

    std::string line(raw);
    if (!diff_body) {
      if (settings.compact_leading_ws) {
        line = compact_leading_ws_with_language_guard(line, context.python_file);
        if (normalize_spacing) line = normalize_inline_spacing(std::move(line));
      }
      line = compact_common_vcs_ack_line(line, routes);
      // "Transmitting file data ..." is svn's progress; it leaves no blank.
      if (line.empty() && text::trim_start(raw).starts_with("Transmitting file data")) return;
    }

    if (text::is_blank(line) && settings.collapse_blank_lines) {
      if (diff_body) {
        blank_run = 0;
      } else if (++blank_run > settings.max_blank_lines) {
        return;
      }
    } else {
      blank_run = 0;
    }

    if (!diff_body) {
      line = VcsPlugin::rewrite_line_with_paths(settings.dictionaryize_paths, line, dict);
      drop_date_zone(line);
    }
    if (line.starts_with("To http") || line.starts_with("From http")) {
      if (line == last_remote) return;
      last_remote = line;
    }
    out.append(line);
    out.push_back('\n');
  });
  return dedup_adjacent_lines(out);
}

}  // namespace methods
}  // namespace quellarix::plugins::vcs_plugin
