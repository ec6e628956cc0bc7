// Backend of the version-control plugin for the GitHub command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "gh" command line is treated as git output. The rest runs in the
// AI-compact mode only: listings become one line per row, creation, merge,
// run, API and login reports a few short lines, and any other gh output goes
// through a line filter that keeps failures visible with a leading "!".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_gh_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "gh " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_gh_command(std::string_view text);

// The entry points of the router's routes: the dispatcher's result when it is
// not longer than the text, else the text. `capabilities` recognise the
// echoed command line.
[[nodiscard]] std::string compact_gh_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_gh_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// A text under 50 bytes as it is; else the compactor of the echoed command
// (pr list/create/merge, run list/view, issue list/create, api, auth) or the
// generic line filter. A result that holds nothing but command lines gives
// the text back. May be longer than the text.
[[nodiscard]] std::string compact_gh_dispatch(std::string_view text, RouteCapabilities capabilities);
// The line filter for output of any other gh command.
[[nodiscard]] std::string compact_gh_generic(std::string_view text);

// "Key: value" as a short field ("Status: OPEN" -> "ST:OPEN"); nullopt
// without a colon or with an empty value.
[[nodiscard]] std::optional<std::string> compact_gh_kv(std::string_view line);
// The hosting services' web, gist and API address prefixes shortened.
[[nodiscard]] std::string abbreviate_gh_url(std::string_view text);
// A JSON field's value found by plain text search (see hosting_text.hpp).
[[nodiscard]] std::optional<std::string> extract_gh_json(std::string_view text, std::string_view key);

// ---- Subcommand compactors (each takes the whole output) ---------------------

[[nodiscard]] std::string compact_gh_pr_list(std::string_view text);
[[nodiscard]] std::string compact_gh_issue_list(std::string_view text);
// "#12 [OPEN] Fix login alice 2024-05-01" -> "#12 ST:OPEN OW:@alice CR:2024-05-01 Fix login".
[[nodiscard]] std::optional<std::string> parse_gh_pr_row(std::string_view line);
[[nodiscard]] std::string compact_gh_pr_create(std::string_view text);
[[nodiscard]] std::string compact_gh_issue_create(std::string_view text);
[[nodiscard]] std::string compact_gh_pr_merge(std::string_view text);
// The reference a creation or merge report names: from its first "#" and
// digit ("#42 (Fix #7)"), else from its last "#", else "#" and the last
// segment of its address, else the line.
[[nodiscard]] std::string compact_gh_result(std::string_view line);
[[nodiscard]] std::string compact_gh_run_list(std::string_view text);
[[nodiscard]] std::string compact_gh_run_view(std::string_view text);
[[nodiscard]] std::string compact_gh_api(std::string_view text);
[[nodiscard]] std::string compact_gh_auth(std::string_view text);

}  // namespace quellarix::plugins::vcs_gh_plugin::methods
