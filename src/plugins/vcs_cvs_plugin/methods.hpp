// The CVS backend of the version-control plugin: recognition of the cvs
// command an output echoes on its first non-blank line, which steers the
// plugin's choice between its status, log and later routes, and the
// compactors its AI-compact mode runs on a routed output.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a cvs command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "cvs". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool cvs_subcommand_is(std::string_view text,
                                     std::initializer_list<std::string_view> names,
                                     RouteCapabilities capabilities);

// status, update, edit.
[[nodiscard]] bool echoes_cvs_status(std::string_view text, RouteCapabilities capabilities);
// log, commit, history, tag, annotate.
[[nodiscard]] bool echoes_cvs_log(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods

// ---- AI-compact mode --------------------------------------------------------
//
// Each entry point takes one whole output (normally headed by its echoed
// command line) and returns its compact text; an output with nothing to
// shorten comes back unchanged. The entries never return more than they got
// and never turn a non-empty output into the empty text. Stateless; safe on
// any thread.

namespace quellarix::plugins::vcs_cvs_plugin::methods {

// ---- Line tests ----

// Tabs as blanks, runs of blanks as one, trimmed at both ends.
[[nodiscard]] std::string collapse_ws(std::string_view line);
// CVS chatter without information: a "cvs ..." progress line that holds
// "updating ", "done", "Checking in ...", tagging and directory progress,
// annotation headers, "... files updated" (ASCII case ignored).
[[nodiscard]] bool is_cvs_noise(std::string_view line);
// "ST:{letter} {path}" for a line "{letter} {path}" whose letter is one of
// ? A C M P R U (the blank after it a real blank); nullopt otherwise.
[[nodiscard]] std::optional<std::string> map_cvs_status(std::string_view line);
// A fixed header field of a log listing ("head:", "symbolic names:", ...).
[[nodiscard]] bool is_cvs_log_boilerplate(std::string_view line);

// ---- Compactors by subcommand ----

// status and edit: field names shortened ("WR: 1.2", "Status: OK"), rules
// and noise dropped.
[[nodiscard]] std::string compact_cvs_status(std::string_view text);
// unedit: "No edits: {file}" for the tool's "You have no outstanding edits".
[[nodiscard]] std::string compact_cvs_unedit(std::string_view text);
// commit: one "CM:{file}@{revision} {line}" per file named by "Checking in".
[[nodiscard]] std::string compact_cvs_commit(std::string_view text);
// tag: the tagged files ("ST:T {file}").
[[nodiscard]] std::string compact_cvs_tag(std::string_view text);
// log: header fields and dash rules dropped, revision headers folded.
[[nodiscard]] std::string compact_cvs_log_cmd(std::string_view text);

// The echoed subcommand's compactor, the update pass (update, checkout) or
// the generic pass (error lines marked "!"); a text under 30 bytes comes
// back unchanged. Not length-guarded.
[[nodiscard]] std::string compact_cvs_dispatch(std::string_view text, RouteCapabilities capabilities);

// ---- Entry points ----

// The dispatch under the output's first line, kept when not longer.
[[nodiscard]] std::string compact_cvs_status_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_cvs_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_cvs_log_family_for_ai(std::string_view text, RouteCapabilities capabilities);
// The dispatch alone, kept when not longer.
[[nodiscard]] std::string compact_cvs_other_for_ai(std::string_view text, RouteCapabilities capabilities);
// The history route's text: a copy (the route's own passes shorten it).
[[nodiscard]] std::string compact_cvs_history_lines(std::string_view text);
// A diff without its "=" rules, repeated command lines and the first file
// header after each "Index:" line; under its first line, kept when not longer.
[[nodiscard]] std::string compact_cvs_diff_for_ai(std::string_view text);

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
