/*
 * Decides which svn command a text came from, by the command echoed on its first non-blank line or
 * by the shape of its lines. Each public detector extracts the subcommand and hands it to its
 * block function, which compares it with a word list and, except for status, falls back to
 * scanning the lines for a cue. Nothing is stored between calls. The detectors are independent and
 * can overlap: an echoed "switch" satisfies both log and status, so the order in which a caller
 * asks them matters.
 */
#include "plugins/vcs_svn_plugin/methods.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

namespace {

namespace text = core::text;
using core::plugin_config_loader::VcsCommandWords;
using Subcommand = std::optional<std::string>;

// Nullopt covers a line that did not parse, a keyword other than "svn" and a command without
// words; the last test also guards front().
Subcommand svn_subcommand(const std::optional<VcsCommandWords>& words) {
  if (!words || words->keyword != "svn" || words->words.empty()) return std::nullopt;
  return words->words.front();
}

// The result is a view into `text` and lives no longer than it.
std::string_view command_line(std::string_view text) {
  return text::trim(text::first_non_blank_line(text));
}

// False without a subcommand; the comparison is exact, so case counts.
bool is_one_of(const Subcommand& subcommand, std::initializer_list<std::string_view> words) {
  return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

template <class LineCue>
bool any_line(std::string_view text, LineCue&& cue) {
  // The whole text is split before the first test, but the search stops at the first line that
  // fits.
  const std::vector<std::string_view> lines = text::split_lines(text);
  return std::any_of(lines.begin(), lines.end(), cue);
}

bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return line.starts_with(prefix); });
}

// An entry header: "r1234 | alice | 2024-01-02 ... | 1 line".
bool is_log_cue(std::string_view raw) {
  const std::string_view line = text::trim(raw);
  return line.starts_with('r') && text::contains(line, " | ");
}

bool is_info_cue(std::string_view raw) {
  // The space after the colon is part of the prefix, so a field name with nothing after it is no
  // cue.
  return starts_with_any(text::trim_start(raw),
                         {"Path: ", "URL: ", "Relative URL: ", "Repository Root: "});
}

// A directory entry ("docs/") or a verbose entry: revision, author, size,
// date words and name.
bool is_list_cue(std::string_view raw) {
  const std::string_view line = text::trim(raw);
  if (line.empty()) return false;
  if (line.ends_with('/')) return true;
  const std::vector<std::string_view> words = text::split_whitespace(line);
  // "1234 alice 2048 Jan 15 10:30 a.c" passes with seven words. The count is tested first, so
  // front() is not reached on an empty list.
  return words.size() >= 5 && text::is_ascii_digits(words.front());
}

bool is_prop_cue(std::string_view raw) {
  return text::trim_start(raw).starts_with("Properties on ");
}

// A revision (or "-" for a line not yet committed) followed by more text; a
// lone revision number is no cue.
bool is_blame_cue(std::string_view raw) {
  // Leading white space goes first because revisions may be right-aligned; "  42 alice int x;"
  // yields "42".
  const std::string_view line = text::trim_start(raw);
  const size_t gap = text::find_white_space(line);
  if (gap == std::string_view::npos) return false;
  const std::string_view revision = line.substr(0, gap);
  // A verbose list entry starts with a revision too and passes this test, so a caller that wants
  // to tell the two apart has to ask for list before blame.
  return revision == "-" || text::is_ascii_digits(revision);
}

// The words go beyond "log": an echoed merge, commit or propset is claimed here without looking at
// its lines. Another subcommand does not rule the text out, since the cue is still tried.
bool log_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"log", "merge", "commit", "switch", "import", "propset", "relocate"}) ||
         any_line(text, is_log_cue);
}

bool info_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"info"}) || any_line(text, is_info_cue);
}

bool list_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"list"}) || any_line(text, is_list_cue);
}

// "propset" is missing here because log_block claims it; a propset text matches only through a
// "Properties on" line.
bool prop_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"proplist", "propget"}) || any_line(text, is_prop_cue);
}

bool blame_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"blame"}) || any_line(text, is_blame_cue);
}

// No line cue: only an echoed status-like command claims a text.
bool status_block(const Subcommand& sub) {
  // "switch" is also a word of log_block, so both detectors are true for it.
  return is_one_of(sub, {"st", "status", "update", "switch", "revert", "unlock", "export", "lock",
                         "resolve", "cleanup"});
}

}  // namespace

// Only the heading line is parsed, so a command echoed further down has no effect. `capabilities`
// are passed on to the command parser.
std::optional<std::string> svn_subcommand_from_raw(std::string_view text,
                                                    RouteCapabilities capabilities) {
  return svn_subcommand(core::plugin_config_loader::parse_vcs_command_words_from_line(
      command_line(text), capabilities));
}

// The word test comes first in log_block, so a text with a matching echo is not split into lines.
bool echoes_or_looks_like_svn_log(std::string_view text, RouteCapabilities capabilities) {
  return log_block(text, svn_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_svn_info(std::string_view text, RouteCapabilities capabilities) {
  return info_block(text, svn_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_svn_list(std::string_view text, RouteCapabilities capabilities) {
  return list_block(text, svn_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_svn_prop(std::string_view text, RouteCapabilities capabilities) {
  return prop_block(text, svn_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_svn_blame(std::string_view text, RouteCapabilities capabilities) {
  return blame_block(text, svn_subcommand_from_raw(text, capabilities));
}
// The text serves only to find the command; output without its echo is not recognised as status.
bool echoes_svn_status(std::string_view text, RouteCapabilities capabilities) {
  return status_block(svn_subcommand_from_raw(text, capabilities));
}

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
