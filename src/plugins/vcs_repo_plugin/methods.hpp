// Backend of the version-control plugin for the multi-repository tool `repo`.
// Its block detector runs on every compression: output that starts with an
// echoed "repo" command line is treated as git output. The rest runs in the
// AI-compact mode only: "repo sync" output becomes one line per moved
// project, "repo upload" one line per uploaded reference, "repo status" one
// line per project and changed file, and any other output (diffs included)
// goes through a line filter.
#pragma once

#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_repo_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "repo " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_repo_command(std::string_view text);

// The entry points of the router's routes; both are compact_repo_log_for_ai.
[[nodiscard]] std::string compact_repo_status_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_repo_other_for_ai(std::string_view text, RouteCapabilities capabilities);
// A text of at most 49 bytes as it is; else the compactor of "repo sync",
// "repo status" or "repo upload", or the line filter. A result that holds
// nothing but command lines gives the text back. May be longer than the text.
[[nodiscard]] std::string compact_repo_log_for_ai(std::string_view text, RouteCapabilities capabilities);

[[nodiscard]] std::string compact_repo_sync(std::string_view text);
[[nodiscard]] std::string compact_repo_upload(std::string_view text);
[[nodiscard]] std::string compact_repo_status_cmd(std::string_view text);
[[nodiscard]] std::string compact_repo_generic(std::string_view text);

}  // namespace quellarix::plugins::vcs_repo_plugin::methods
