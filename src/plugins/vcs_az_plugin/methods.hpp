// Backend of the version-control plugin for the Azure DevOps (az repos) command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "az" command line is treated as git output. The rest runs in the
// AI-compact mode only: repository listings and views become one field line,
// creation and deletion reports one result line, and any other az output
// goes through a line filter that marks failures with a leading "!".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_az_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "az " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_az_command(std::string_view text);

// The entry points of the router's routes: the dispatcher's result as it
// comes (it may be longer than the text).
[[nodiscard]] std::string compact_az_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_az_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// Escape sequences removed; a cleaned text under 50 bytes as it is; else the
// compactor of "az repos create/delete/show/list" or the line filter. A
// result that holds nothing but command lines gives the cleaned text back.
[[nodiscard]] std::string compact_az_dispatch(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_az_generic(std::string_view text);

// Each takes the cleaned text.
[[nodiscard]] std::string compact_az_list(std::string_view text);
[[nodiscard]] std::string compact_az_show(std::string_view text);
[[nodiscard]] std::string compact_az_create(std::string_view text);
[[nodiscard]] std::string compact_az_delete(std::string_view text);

// The line's alert form when it reports a failure.
[[nodiscard]] std::optional<std::string> map_az_alert(std::string_view line);
// The Azure DevOps, GitHub, GitLab and Bitbucket web prefixes shortened.
[[nodiscard]] std::string abbreviate_az_url(std::string_view text);
[[nodiscard]] std::optional<std::string> extract_az_json_string(std::string_view text, std::string_view key);

}  // namespace quellarix::plugins::vcs_az_plugin::methods
