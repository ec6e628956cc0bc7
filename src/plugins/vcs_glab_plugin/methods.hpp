// Backend of the version-control plugin for the GitLab command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "glab" command line is treated as git output. The rest runs in the
// AI-compact mode only: merge-request and issue listings become one line per
// row, views one field line and one "DESC: " line, creation reports one
// result line, and any other glab output goes through a line filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_glab_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "glab " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_glab_command(std::string_view text);

// The entry points of the router's routes: the dispatcher's result when it is
// not longer than the text, else the text.
[[nodiscard]] std::string compact_glab_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_glab_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// A text under 50 bytes as it is; else the compactor of "glab mr/issue
// list/view/create" or the line filter. A result that holds nothing but
// command lines gives the text back.
[[nodiscard]] std::string compact_glab_dispatch(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_glab_generic(std::string_view text);

[[nodiscard]] std::string compact_glab_mr_list(std::string_view text);
[[nodiscard]] std::string compact_glab_mr_view(std::string_view text);
[[nodiscard]] std::string compact_glab_mr_create(std::string_view text);
[[nodiscard]] std::string compact_glab_issue_list(std::string_view text);
[[nodiscard]] std::string compact_glab_issue_view(std::string_view text);
[[nodiscard]] std::string compact_glab_issue_create(std::string_view text);

// Line tests and field readers (one trimmed line each).
[[nodiscard]] bool line_has_preserved_keyword(std::string_view line);
[[nodiscard]] bool is_glab_view_noise(std::string_view line);
[[nodiscard]] bool is_glab_desc_boundary(std::string_view line);
[[nodiscard]] bool is_glab_table_header(std::string_view line);
// "!" and an unsigned 32-bit number as written ("!+7"); nullopt otherwise.
[[nodiscard]] std::optional<std::string> parse_glab_mr_id(std::string_view line);
[[nodiscard]] std::optional<std::string> compact_glab_view_kv(std::string_view line);
// "!12 Fix login [opened] dev1 2024-05-01" -> "!12 ST:opened OW:@dev1 Fix login 2024-05-01".
[[nodiscard]] std::optional<std::string> parse_glab_mr_row(std::string_view line);

}  // namespace quellarix::plugins::vcs_glab_plugin::methods
