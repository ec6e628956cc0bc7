/*
 * Reads single lines of hg output for the parsers: it tests for paths, splits columns, shortens
 * fixed phrases and sorts patch lines into record kinds. The path test is the base of the status
 * reader, which accepts a line only when the text after the status passes it. Most functions
 * report a line they do not know with an empty result or false, so a caller can try another
 * reading. The patch classifier alone writes to its caller's list, and it adds at most one record
 * per call.
 */
#include "plugins/vcs_hg_plugin/line_readers.hpp"

#include <array>
#include <initializer_list>
#include <string>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

// Expects a non-empty `p`, since substr(1) throws on an empty one; the caller has already seen the
// leading dot.
bool is_word_after_dot(std::string_view p) {
  for (char c : p.substr(1)) {
    if (!text::is_ascii_word_byte(c)) return false;
  }
  return true;
}

bool has_ascii_letter(std::string_view p) {
  for (char c : p) {
    if (text::is_ascii_letter(c)) return true;
  }
  return false;
}

// `from` must not exceed the length of the line, or substr throws.
std::optional<std::string> status_path_after(std::string_view line, size_t from) {
  std::string_view path = text::trim(line.substr(from));
  if (!looks_like_vcs_path(path)) return std::nullopt;
  return std::string(path);
}

}  // namespace

bool looks_like_vcs_path(std::string_view token) {
  const std::string_view p = text::trim_end_byte(text::trim_start_byte(token, '"'), '"');
  if (p.find_first_of("@();=<>") != std::string_view::npos || p.starts_with("http://") ||
      p.starts_with("https://")) {
    return false;
  }
  const bool has_separator = p.find_first_of("/\\") != std::string_view::npos;
  // Turns away "..." while ".gitignore" goes on.
  if (p.starts_with('.') && !has_separator && !is_word_after_dot(p)) return false;
  static constexpr std::array<std::string_view, 8> kWebEndings = {".com", ".org", ".net", ".io",
                                                                  ".edu", ".gov", ".mil", ".int"};
  for (std::string_view ending : kWebEndings) {
    // Compares the whole token, not its ending.
    if (text::eq_ignore_ascii_case(p, ending)) return false;
  }
  if (has_separator) return true;
  // These endings pass even with blanks in the name, as in "my notes.txt"; other dotted names must
  // be free of blanks.
  for (std::string_view ending : {".rs", ".md", ".txt", ".lock"}) {
    if (p.ends_with(ending)) return true;
  }
  // The letter test keeps version numbers such as "1.2.3" from reading as files.
  if (p.find(' ') == std::string_view::npos && p.find('.') != std::string_view::npos && has_ascii_letter(p)) {
    return true;
  }
  // Still accepts dot names without letters, such as ".123".
  return p.starts_with('.');
}

std::optional<std::pair<std::string_view, std::string_view>> split_on_repeated_whitespace(
    std::string_view line) {
  bool previous_white = false;
  size_t run_start = 0;
  for (const text::CodePoint cp : text::code_points(line)) {
    const bool white = text::is_white_space(cp.value);
    if (white && previous_white) {
      // Runs at the second blank in a row, when run_start still marks the first. In "default
      // 3:abcdef" that is offset 7, so the left side is "default"; the right side starts at 9 and
      // loses its remaining blanks. Single blanks stay inside a column.
      const std::string_view left = text::trim_end(line.substr(0, run_start));
      const std::string_view right = text::trim_start(line.substr(cp.offset + cp.size));
      // An empty side ends the search at once, so an indented line with two leading blanks gives
      // nullopt.
      if (left.empty() || right.empty()) return std::nullopt;
      return std::pair{left, right};
    }
    if (white) run_start = cp.offset;
    previous_white = white;
  }
  return std::nullopt;
}

std::string compact_hg_branch_line(std::string_view line) {
  constexpr std::string_view kInactive = " (inactive)";
  if (line.size() > 10 && line.ends_with(kInactive)) {
    std::string out(line.substr(0, line.size() - kInactive.size()));
    out.push_back('~');
    return out;
  }
  return std::string(line);
}

std::optional<std::pair<char, std::string>> parse_simple_status_path(std::string_view line) {
  const std::string_view l = text::trim(line);
  // A status is one ASCII letter or sign: the first byte of "É a/b" is half
  // a character, not a status.
  if (l.size() < 4 || static_cast<unsigned char>(l[0]) >= 0x80) return std::nullopt;
  if (l[2] == ' ') {
    if (auto path = status_path_after(l, 3)) return std::pair{l[0], std::move(*path)};
  }
  if (l[1] == ' ') {
    if (auto path = status_path_after(l, 2)) return std::pair{l[0], std::move(*path)};
  }
  return std::nullopt;
}

std::optional<std::string> compact_hg_update_summary_line(std::string_view line) {
  std::string out;
  for (std::string_view part : text::split(line, ",")) {
    part = text::trim_end_byte(text::trim(part), '.');
    if (part.empty()) continue;
    const std::vector<std::string_view> words = text::split_whitespace(part);
    // One part of another shape rejects the whole line, so a half-understood summary is never
    // returned.
    if (words.size() != 3) return std::nullopt;
    const std::optional<uint64_t> count = text::parse_u64(words[0]);
    if (!count || (words[1] != "file" && words[1] != "files")) return std::nullopt;
    if (words[2] != "updated" && words[2] != "merged" && words[2] != "removed" && words[2] != "unresolved") {
      return std::nullopt;
    }
    if (!out.empty()) out.append(", ");
    out.append(std::to_string(*count)).append(" ").append(words[2]);
  }
  // Reached with nothing written when the line held only commas, dots or blanks.
  if (out.empty()) return std::nullopt;
  return out;
}

bool parse_generic_patch_or_stat_line(std::string_view raw, std::string_view trimmed,
                                      std::vector<VcsRecord>& records) {
  if (text::starts_with_any(trimmed, {"index ", "new file mode ", "deleted file mode ", "old mode ", "new mode ",
                                "similarity index ", "rename from ", "rename to ", "Binary files "})) {
    records.emplace_back(record::Raw{std::string(trimmed)});
    return true;
  }
  // Must precede the content rule below, which looks at a leading "-" or "+".
  if (text::starts_with_any(trimmed, {"--- ", "+++ ", "*** "})) {
    // The file's time stamp after the tab says nothing about the change.
    records.emplace_back(record::Raw{std::string(trimmed.substr(0, trimmed.find('\t')))});
    return true;
  }
  if (trimmed.starts_with("@@")) {
    records.emplace_back(record::Detail{std::string(trimmed)});
    return true;
  }
  // Looks at the raw line because trimming would remove the leading blank that marks unchanged
  // content.
  if (!raw.empty() && (raw[0] == ' ' || raw[0] == '+' || raw[0] == '-') && !trimmed.starts_with("+++") &&
      !trimmed.starts_with("---")) {
    records.emplace_back(record::Line{std::string(raw)});
    return true;
  }
  // Takes stat lines with no blank in front, such as "src/main.rs | 4 ++--"; an indented one has
  // already been stored as content.
  if (text::contains(trimmed, " | ") && trimmed.find_first_of("+-") != std::string_view::npos) {
    records.emplace_back(record::Note{std::string(trimmed)});
    return true;
  }
  return false;
}

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
