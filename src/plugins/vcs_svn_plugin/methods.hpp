// Subversion backend of the version-control plugin: block detectors that tell
// which svn command produced an output (the plugin's router asks them on every
// compression to choose between its pass-through routes and its line path),
// and the entry points its AI-compact mode runs on a routed output.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// The subcommand of an echoed "svn ..." command line heading the text (its
// first non-blank line, trimmed), lower-cased and past global options, or
// nullopt when that line is no svn command `capabilities` know.
[[nodiscard]] std::optional<std::string> svn_subcommand_from_raw(std::string_view text,
                                                                 RouteCapabilities capabilities);

// Each detector is true when the echoed subcommand is one of its words, and
// otherwise when any one line shows its cue (case-sensitive):
//   log     log merge commit switch import propset relocate;
//           trimmed line starts with "r" and contains " | "
//   info    info; line starts (after leading white space) with "Path: ",
//           "URL: ", "Relative URL: " or "Repository Root: "
//   list    list; trimmed non-empty line ends with "/", or has five or more
//           words of which the first is ASCII digits only
//   prop    proplist propget; line starts (after leading white space) with
//           "Properties on "
//   blame   blame; line (after leading white space) holds white space and
//           what stands before it is "-" or ASCII digits only
//   status  st status update switch revert unlock export lock resolve
//           cleanup; no cue: false without one of these subcommands
// The command line is recognised against `capabilities`: the call's
// run-route capabilities.
[[nodiscard]] bool echoes_or_looks_like_svn_log(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_svn_info(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_svn_list(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_svn_prop(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_svn_blame(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_svn_status(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_svn_plugin::methods

// ---- AI-compact mode --------------------------------------------------------
//
// Each entry point takes one whole output (normally headed by its echoed
// command line) and returns its compact text, or the output unchanged when
// nothing in it is recognised. Stateless; safe on any thread.

namespace quellarix::plugins::vcs_svn_plugin::methods {

// The parser's records in svn record lines, trimmed; the text unchanged
// when the parser finds nothing.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser, std::string_view text);

// Puts the text's first non-blank line (trimmed) on top of `result` unless
// the result is empty or already starts with it.
[[nodiscard]] std::string anchor_guard(std::string_view text, std::string result);

// Under the echoed command: a parser's records (diff, info, list, prop; the
// log, or the merge summary for an echoed "svn merge").
[[nodiscard]] std::string compact_svn_diff_for_ai(std::string_view text);
[[nodiscard]] std::string compact_svn_info_for_ai(std::string_view text);
[[nodiscard]] std::string compact_svn_list_for_ai(std::string_view text);
[[nodiscard]] std::string compact_svn_prop_for_ai(std::string_view text);
[[nodiscard]] std::string compact_svn_log_for_ai(std::string_view text, RouteCapabilities capabilities);

// svn commit as its files' letters ("M a.c", "A b.c", "D c.c") and the new
// revision ("r42") under the echoed command; the tool's error and warning
// lines ("svn: E155011: ...", "svn: warning: ...") stay.
[[nodiscard]] std::string compact_svn_commit_for_ai(std::string_view text);

// The merge and blame summaries, each kept only when not longer than the
// text.
[[nodiscard]] std::string compact_svn_merge_enhanced(std::string_view text);
[[nodiscard]] std::string compact_svn_blame_for_ai(std::string_view text);

// Other svn output: by its subcommand (list, info, blame or annotate,
// propget or proplist), else by the list, blame, prop and info detectors in
// that order; unchanged when none claims it.
[[nodiscard]] std::string compact_svn_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// svn merge as "{command}\n[MERGE] r6-r9: {n} updated, {m} conflicts"
// (label "merge" without a revision range), then the conflict lines and the
// failure lines (the backend kit's rule: errors, warnings, the conflict
// summary) in input order. An output with nothing of this comes back
// unchanged.
[[nodiscard]] std::string compress_merge(std::string_view text);

// A blame listing of more than 20 lines as "[ANNOTATE] {n} lines ({k}
// contributors: {first five})" and its ten largest "r{rev} @{author} ({n}
// lines)", then the failure lines that are no blame lines (no revision or
// "-" in front); 20 blame lines or fewer come back unchanged.
[[nodiscard]] std::string compress_annotate(std::string_view text);

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
