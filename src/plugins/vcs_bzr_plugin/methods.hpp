// The Bazaar backend of the version-control plugin: recognition of the bzr
// command an output echoes on its first non-blank line, which steers the
// plugin's choice of route and the backend's clean-state marker, and the
// line compactors and entry points its AI-compact mode runs on an output.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a bzr command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "bzr". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool bzr_subcommand_is(std::string_view text,
                                     std::initializer_list<std::string_view> names,
                                     RouteCapabilities capabilities);

// status, st, resolve.
[[nodiscard]] bool echoes_bzr_status(std::string_view text, RouteCapabilities capabilities);
// log, pull, push, merge, branch, commit.
[[nodiscard]] bool echoes_bzr_log(std::string_view text, RouteCapabilities capabilities);
// Whether an output that compacts to its command line alone is marked
// clean: st, status, resolve -- the status commands, so it agrees with
// echoes_bzr_status on every input.
[[nodiscard]] bool should_append_bzr_clean_marker(std::string_view text,
                                                  RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods

// ---- AI-compact mode --------------------------------------------------------
//
// The line compactors and entry points the version-control plugin's
// AI-compact mode runs on a bzr output. A compactor reads the output's lines
// trimmed, skips blank ones, and joins what it keeps with "\n" (none after
// the last). Pure functions of their arguments: safe on any thread.

namespace quellarix::plugins::vcs_plugin::kit {
class VcsParser;
}  // namespace quellarix::plugins::vcs_plugin::kit

namespace quellarix::plugins::vcs_bzr_plugin::methods {

// Whether a line (trimmed, not empty) is chatter a summary drops: it holds
// "committing to:", "all changes applied", "revisions in branch" or
// "resolved conflicts", or begins with "committed revision", "to push to a
// branch", "bzr push", "pulled ", "branched ", "these commits are missing"
// or "you are missing" -- ASCII case ignored.
[[nodiscard]] bool is_bzr_noise(std::string_view line);

// A long-status line ("modified:", "added docs/a.txt", "renamed: a => b")
// as "ST:{tag} {rest}" with tags M, A, D, ?, R; the word's case is ignored,
// the rest keeps its own and is trimmed (the blank stays when it is empty).
// nullopt for any other line and for lines under 6 bytes.
[[nodiscard]] std::optional<std::string> map_bzr_long_status(std::string_view line);

// A long-format "bzr log" as its first non-blank line and one line per
// revision, "r{revno} {timestamp} OW:@{name} CM:{message}" (missing parts
// left out, each line trimmed), with the failure lines outside the entries
// in their places; nullopt when the text holds no "revno:" entry.
[[nodiscard]] std::optional<std::string> compact_bzr_log_structured(std::string_view text);
// The entry form, or else the lines without separator rules and noise,
// keeping the first echoed "bzr " command line. Noise is never a failure
// line (the kit's rule) in any of the compactions here.
[[nodiscard]] std::string compact_bzr_log_cmd(std::string_view text);

// The line compaction the echoed subcommand calls for: pull, push, merge,
// commit and revert their own, log the log form, status and resolve the
// status lines ("ST:M src/a.c"), anything else (including a text without a
// recognised bzr command line) the generic pass, which also marks error
// lines with "!". A text under 30 bytes comes back as it is. May return the
// empty text when every line is noise.
[[nodiscard]] std::string compact_bzr_dispatch(std::string_view text, RouteCapabilities capabilities);

// The per-subcommand compactions of compact_bzr_dispatch.
[[nodiscard]] std::string compact_bzr_pull(std::string_view text);
[[nodiscard]] std::string compact_bzr_push(std::string_view text);
[[nodiscard]] std::string compact_bzr_merge(std::string_view text);
[[nodiscard]] std::string compact_bzr_commit(std::string_view text);
[[nodiscard]] std::string compact_bzr_revert(std::string_view text);

// The parser's records in the kit's abbreviated style, one per line,
// trimmed; the text unchanged when the parser finds nothing, and
// "{first non-blank line}\nST:[CLEAN]" when its records write nothing.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser, std::string_view text);

// The entry points. Each returns a text no longer than `text` (a copy of it
// when the compaction would be longer or would leave nothing of a
// non-empty text). The status, log and diff ones keep the output's first
// non-blank line on top, and a status or resolve output that compacts to
// that line alone becomes "{line}\nST:[CLEAN]".
[[nodiscard]] std::string compact_bzr_status_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_bzr_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_bzr_log_family_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_bzr_diff_for_ai(std::string_view text, RouteCapabilities capabilities);
// The dispatcher's compaction alone: no anchor, no marker.
[[nodiscard]] std::string compact_bzr_other_for_ai(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
