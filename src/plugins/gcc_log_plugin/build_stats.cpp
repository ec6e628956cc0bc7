/*
 * Tallies the lines of a compiler build log and answers questions about repeats. classify() puts a
 * line into one counter or into the index list of its warning signature, and the fold and summary
 * calls read those, so their answers are final only once the whole slice has been classified.
 * Signatures passed to the fold calls must be spelled as gcc_warning_signature() builds them. The
 * line tests at the end read ordinary lines by hand and leave the rest to a regular expression of
 * the same meaning, so both readings have to change together.
 */
#include "plugins/gcc_log_plugin/build_stats.hpp"

#include <algorithm>
#include <iterator>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

namespace text = core::text;
using core::regex::LiteralSet;
using core::regex::Regex;
using infra_tools_common::unicode_blank_at;
using infra_tools_common::unicode_blanks_end;
using infra_tools_common::unicode_digits_end;

namespace {

// Copies shown before a repeated warning folds.
constexpr std::size_t kShownCopies = 3;

constexpr std::string_view kWarning = "warning:";
constexpr std::string_view kFlagOpen = "[-W";

const LiteralSet& ac_markers() {
  static const LiteralSet markers({"error:", "warning:", "note:", "fatal error:"});
  return markers;
}

// The line's list position of `index`, when the index is in the list.
std::optional<std::size_t> position_in(const std::vector<std::size_t>& list, std::size_t index) {
  // Binary search relies on the ascending order that classify() keeps. An index recorded twice
  // gives its first position.
  const auto it = std::lower_bound(list.begin(), list.end(), index);
  if (it == list.end() || *it != index) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

}  // namespace

void BuildStats::classify(std::string_view line, std::size_t index) {
  using core::text::sat_add;
  // The order of the tests decides, and a line is counted once. "a.c:1:2: warning: bad error:
  // text" fails the second test because it holds "warning:" and goes to the warnings, but a
  // warning line that also holds " Error " counts as an error.
  if (text::contains(line, "undefined reference")) {
    undefined_refs = sat_add(undefined_refs, 1);
  } else if ((text::contains(line, "error:") && !text::contains(line, kWarning)) ||
             text::contains(line, " Error ")) {
    errors = sat_add(errors, 1);
  } else if (text::contains(line, kWarning)) {
    std::string signature = gcc_warning_signature(line).value_or("[unknown]");
    std::vector<std::size_t>& list = warnings[std::move(signature)];
    // Kept ascending even for a caller that classifies out of line order, so
    // a position is found by binary search.
    list.insert(std::upper_bound(list.begin(), list.end(), index), index);
  } else if (text::contains(line, "note:")) {
    notes = sat_add(notes, 1);
  }
}

bool BuildStats::should_fold_warning(std::size_t index, std::string_view signature) const {
  const auto it = warnings.find(std::string(signature));
  if (it == warnings.end() || it->second.size() <= kShownCopies) return false;
  const std::optional<std::size_t> position = position_in(it->second, index);
  return position && *position >= kShownCopies;
}

std::optional<std::string> BuildStats::generate_fold_summary(std::string_view signature) const {
  const auto it = warnings.find(std::string(signature));
  if (it == warnings.end() || it->second.size() <= kShownCopies) return std::nullopt;
  // More than kShownCopies here, so the subtraction below cannot wrap: 7 lines give "first 3
  // shown, 4 suppressed".
  const std::size_t n = it->second.size();
  std::string out = "[WARNING] Same warning ";
  out.append(signature);
  out += " repeated " + std::to_string(n) + " times (first " + std::to_string(kShownCopies) +
         " shown, " + std::to_string(n - kShownCopies) + " suppressed)";
  return out;
}

bool BuildStats::has_issues() const {
  return !warnings.empty() || errors > 0 || undefined_refs > 0;
}

std::optional<std::string> BuildStats::generate_summary() const {
  if (!has_issues()) return std::nullopt;
  std::uint64_t warning_lines = 0;
  for (const auto& [signature, lines] : warnings) {
    warning_lines = core::text::sat_add(warning_lines, lines.size());
  }
  // Lists of 3 and 2 warning lines, 2 errors, 1 undefined reference and no notes give "[SUMMARY] 3
  // errors, 5 warnings"; folded copies are counted too.
  std::vector<std::string> parts;
  if (const std::uint64_t e = core::text::sat_add(errors, undefined_refs); e > 0) {
    parts.push_back(std::to_string(e) + " errors");
  }
  if (warning_lines > 0) parts.push_back(std::to_string(warning_lines) + " warnings");
  if (notes > 0) parts.push_back(std::to_string(notes) + " notes");
  std::string out = "[SUMMARY] ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += parts[i];
  }
  return out;
}

// "a.c:3:5: warning: unused variable 'x' [-Wunused-variable]" gives "[-Wunused-variable] unused
// variable 'x'".
std::optional<std::string> gcc_warning_signature(std::string_view line) {
  const std::size_t first = line.find(kWarning);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view message = line.substr(first + kWarning.size());
  if (const std::size_t second = message.find(kWarning); second != std::string_view::npos) {
    message = message.substr(0, second);
  }
  message = text::trim(message);
  if (const std::size_t flag = message.find(kFlagOpen); flag != std::string_view::npos) {
    message = text::trim(message.substr(0, flag));
  }
  std::string_view flag = "[unknown]";
  // The flag is looked for in the whole line, not in the shortened message. When its "]" is
  // missing, "[unknown]" stays although the message was already cut at "[-W": "warning: x [-Wfoo"
  // gives "[unknown] x".
  if (const std::size_t open = line.find(kFlagOpen); open != std::string_view::npos) {
    if (const std::size_t close = line.find(']', open); close != std::string_view::npos) {
      flag = line.substr(open, close - open + 1);
    }
  }
  std::string signature(flag);
  signature.push_back(' ');
  signature.append(message);
  return signature;
}

namespace {

// Lines the hand readings below take: valid UTF-8 without a line feed (the
// patterns' "^", "$" and "\s" would see past one).
bool hand_readable(std::string_view line) {
  return line.find('\n') == std::string_view::npos && (text::all_ascii(line) || text::is_valid_utf8(line));
}

// ":<digits>" from `at`; the end of the digits, or npos.
std::size_t colon_digits(std::string_view s, std::size_t at) {
  if (at >= s.size() || s[at] != ':') return std::string_view::npos;
  const std::size_t end = unicode_digits_end(s, at + 1);
  return end == at + 1 ? std::string_view::npos : end;
}

// "<digits>:<digits>:" from `at`; the end, or npos.
std::size_t line_and_column(std::string_view s, std::size_t at) {
  // "12:5: error:" read from 0 gives 5, the place after the second colon. The result can equal
  // s.size() when nothing follows.
  const std::size_t line_end = unicode_digits_end(s, at);
  if (line_end == at) return std::string_view::npos;
  const std::size_t col_end = colon_digits(s, line_end);
  if (col_end == std::string_view::npos || col_end >= s.size() || s[col_end] != ':') return std::string_view::npos;
  return col_end + 1;
}

// Blanks, then a level and ":" from `at`.
bool opens_with_level(std::string_view s, std::size_t at) {
  static constexpr std::string_view kLevels[] = {"fatal error:", "error:", "warning:", "note:"};
  const std::string_view rest = s.substr(unicode_blanks_end(s, at));
  return std::any_of(std::begin(kLevels), std::end(kLevels), [&](std::string_view l) { return rest.starts_with(l); });
}

}  // namespace

// Tries the pattern's alternatives one after another: arrow, file with position, position alone,
// bare level. A failed reading has to fall through to the next one, because the start of a line
// without a file can first pass for a file name.
bool is_gcc_diagnostic_header_line(std::string_view line) {
  static const Regex header_re(
      R"(^\s*(?:[^\s:]+:\d+:\d+:|\d+:\d+:)?\s*(?:fatal error|error|warning|note):|^\s*-->)");
  if (!hand_readable(line)) return header_re.is_match(line);
  // After the blanks: "-->", or a level behind "file:1:2:", "1:2:" or
  // nothing. The file is a run of anything but blanks and ":", which can
  // only end at one of those.
  const std::size_t start = unicode_blanks_end(line, 0);
  if (line.substr(start).starts_with("-->")) return true;
  std::size_t file_end = start;
  while (file_end < line.size() && line[file_end] != ':' && unicode_blank_at(line, file_end) == 0) {
    // Steps by whole characters, so that a blank is not looked for inside a multi-byte one; the
    // minimum of 1 keeps the loop moving.
    file_end += std::max<std::size_t>(1, text::decode_at(line, file_end).size);
  }
  if (file_end > start && file_end < line.size() && line[file_end] == ':') {
    const std::size_t after = line_and_column(line, file_end + 1);
    if (after != std::string_view::npos && opens_with_level(line, after)) return true;
  }
  // Reached by "12:5: warning:", where the reading above took "12" as the file and then found no
  // column digits.
  if (const std::size_t after = line_and_column(line, start); after != std::string_view::npos && opens_with_level(line, after)) {
    return true;
  }
  return opens_with_level(line, start);
}

bool is_gcc_diagnostic_context_line(std::string_view line) {
  static const Regex context_re(R"(^\s*(?:\d+\s+\|.*|\|.*)$)");
  if (!hand_readable(line)) return context_re.is_match(line);
  // After the blanks: "|", or digits, blanks and "|"; anything after it.
  const std::size_t start = unicode_blanks_end(line, 0);
  if (start < line.size() && line[start] == '|') return true;
  const std::size_t digits_end = unicode_digits_end(line, start);
  if (digits_end == start) return false;
  const std::size_t bar = unicode_blanks_end(line, digits_end);
  // At least one blank must stand between number and bar: "12 | x" is accepted, "12| x" is not.
  return bar > digits_end && bar < line.size() && line[bar] == '|';
}

bool has_diagnostic_marker(std::string_view text) { return ac_markers().contains_any(text); }

const Regex& ninja_progress_re() {
  static const Regex re(R"(^\[(?P<step>\d+/\d+)\]\s+(?P<msg>.+)$)");
  return re;
}

const Regex& linker_source_ref_re() {
  // The file group is greedy and reaches the last ":(" from which the rest still matches. The
  // symbol may open with a backtick or an apostrophe.
  static const Regex re(
      R"(^(?P<file>.+):\((?P<offset>[^)]+)\): undefined reference to [`'](?P<sym>[^`']+)[`'])");
  return re;
}

}  // namespace quellarix::plugins::gcc_log_plugin::methods
