// The Fossil backend of the version-control plugin: recognition of the
// fossil command an output echoes on its first non-blank line, which steers
// the plugin's choice between its status and log routes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a fossil command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "fossil". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool fossil_subcommand_is(std::string_view text,
                                        std::initializer_list<std::string_view> names,
                                        RouteCapabilities capabilities);

// log, timeline, undo, stash, merge, sync.
[[nodiscard]] bool echoes_fossil_log(std::string_view text, RouteCapabilities capabilities);
// status, changes.
[[nodiscard]] bool echoes_fossil_status(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods

// ---- AI-compact mode --------------------------------------------------------
//
// Each operation takes one whole fossil output (normally headed by its echoed
// command line) and returns its compact text. Stateless; safe on any thread.

namespace quellarix::plugins::vcs_fossil_plugin::methods {

// The parser's records in the abbreviated record style, one per line,
// trimmed; the text unchanged when the parser finds nothing.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser, std::string_view text);

// Entry points. None turns a non-empty text into the empty text: where the
// compaction leaves nothing, the text comes back unchanged.
//   status, log  the dispatcher's result under the echoed command
//   other        the dispatcher's result as it stands
//   diff         a list of changed files (status words and no diff in it)
//                through the status compactor, else the diff parser's
//                records, under the echoed command
[[nodiscard]] std::string compact_fossil_status_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_fossil_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_fossil_log_family_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_fossil_other_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_fossil_diff_for_ai(std::string_view text);

// Texts under 50 bytes stay as they are. Otherwise the echoed fossil
// subcommand picks a compactor (status and changes; undo; stash; merge;
// sync; timeline and log); any other text takes the generic line pass: the
// first "fossil " line kept, failure lines (the kit's rule) marked with
// "!", narrative and meta lines dropped, status lines mapped ("EDITED  a.c"
// -> "ST:M a.c"). No compactor here drops a failure line.
[[nodiscard]] std::string compact_fossil_dispatch(std::string_view text, RouteCapabilities capabilities);

// One command line, meta lines dropped, "EDITED  a.c" -> "ST:M a.c",
// "M  a.c" -> "M:a.c".
[[nodiscard]] std::string compact_fossil_status_cmd(std::string_view text);
// "... version 1a2b3c4d" -> "REVERT:@1a2b3c4d" beside the command lines; an
// output without such a line loses only its narrative.
[[nodiscard]] std::string compact_fossil_undo(std::string_view text);
// Every line but the narrative.
[[nodiscard]] std::string compact_fossil_stash(std::string_view text);
[[nodiscard]] std::string compact_fossil_merge(std::string_view text);
// The "Pull:" and "Push:" summaries beside the command lines; an output
// without them loses only its narrative and its lines under 5 bytes.
[[nodiscard]] std::string compact_fossil_sync(std::string_view text);
// Check-in rows of the two shapes "[{hash}] {date} {time} [{user}] {comment}"
// and "{date} {user} {hash} {comment}" as "@{hash} {time} OW:@{user}
// {comment}"; user lines and repeated command lines dropped.
[[nodiscard]] std::string compact_fossil_timeline(std::string_view text);

// "done.", "Undo successful", "Sync with ...", "Pulling from ...", "Stash
// changes:" (ASCII case ignored).
[[nodiscard]] bool is_fossil_narrative(std::string_view line);
// "repository:", "local-root:", "checkout:", "tags:", "comment:" lines.
[[nodiscard]] bool is_fossil_meta_noise(std::string_view line);
// "EDITED     src/a.c" -> "ST:M src/a.c" (EDITED, MODIFIED: M; ADDED: A;
// DELETED: D; RENAMED: R; CONFLICT: !); nullopt for any other line.
[[nodiscard]] std::optional<std::string> map_fossil_status(std::string_view line);

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
