// Backend of the version-control plugin for the Gerrit review command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "gerrit" command line is treated as git output. The rest runs in
// the AI-compact mode only: a query becomes one line per change, a review one
// line of votes, a checkout one line of branch and state, a push for review
// one line of reference updates, and any other output a line filter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// True when the text's first non-blank line, leading white space removed,
// starts with "gerrit " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool echoes_gerrit_command(std::string_view text);

// The dispatcher: escape sequences removed; a cleaned text of at most 49
// bytes as it is; else the compactor of "gerrit query/review/checkout", the
// push compaction ("gerrit push", "git push") or the line filter. A result
// that holds nothing but command lines gives the cleaned text back. May be
// longer than the text.
[[nodiscard]] std::string compact_gerrit_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_gerrit_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// Each takes the cleaned text.
[[nodiscard]] std::string compact_gerrit_query(std::string_view text);
[[nodiscard]] std::string compact_gerrit_review(std::string_view text);
[[nodiscard]] std::string compact_gerrit_checkout(std::string_view text);
[[nodiscard]] std::string compact_gerrit_push(std::string_view text);
[[nodiscard]] std::string compact_gerrit_generic(std::string_view text);

// Server chatter and echoed message parts a compactor drops: a line opening
// with "description:", "commit message:", "diff:", "labels are now set",
// "transmitting", "counting objects", "writing objects" or "remote:" (ASCII
// case ignored), unless it is a failure line by the backend kit's rule. The
// compactors keep, in its alert form, any failure line they drop otherwise.
[[nodiscard]] bool is_gerrit_noise(std::string_view line);
// The pieces of the current change joined as one output line, then emptied.
void flush_change(std::vector<std::string>& lines, std::vector<std::string>& pieces);
// One field of a query's change ("project", "tools/x" -> "PRJ:tools/x").
[[nodiscard]] std::string compact_query_kv(std::string_view key, std::string_view value);

// A quoted name: between double quotes (group 1), or between single quotes
// with optional brackets (group 2). Built once, on first use.
[[nodiscard]] const core::regex::Regex& EXTRACT_QUOTED_RE();

}  // namespace quellarix::plugins::vcs_gerrit_plugin::methods
