// Backend of the version-control plugin for the Bitbucket command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "bitbucket" command line is treated as git output. The rest runs in
// the AI-compact mode only: pull-request and issue listings become one line
// per row, a pull-request view one field line and one "DESC: " line, a
// creation report its result lines, and any other output a line filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_bitbucket_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "bitbucket " (case-sensitive, one ASCII space). Only that line
// is read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_bitbucket_command(std::string_view text);

// The entry points of the router's routes: the dispatcher's result as it
// comes (it may be longer than the text).
[[nodiscard]] std::string compact_bitbucket_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_bitbucket_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// Escape sequences removed; a cleaned text under 50 bytes as it is; else the
// compactor of "bitbucket pr list/view/create" or "issue list", or the line
// filter. A result that holds nothing but command lines gives the cleaned
// text back.
[[nodiscard]] std::string compact_bb_dispatch(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_bb_generic(std::string_view text);

// Each takes the cleaned text.
[[nodiscard]] std::string compact_bb_pr_list(std::string_view text);
[[nodiscard]] std::string compact_bb_pr_view(std::string_view text);
[[nodiscard]] std::string compact_bb_pr_create(std::string_view text);
[[nodiscard]] std::string compact_bb_issue_list(std::string_view text);

// At least three words of two or more capitals A-Z.
[[nodiscard]] bool is_bb_table_header(std::string_view line);
// A pull-request view's "Key: value" line as a field; nullopt for other keys.
[[nodiscard]] std::optional<std::string> compact_bb_view_kv(std::string_view line);

}  // namespace quellarix::plugins::vcs_bitbucket_plugin::methods
