// The patterns of the version-control plugin, compiled once per process:
// the line path rewrites with the four path patterns, the status detectors
// match the first two (each has one named group, "path"); the AI-compact
// passes share the run of blanks.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::vcs_plugin::patterns {

// A long-form status line: "\tmodified:   src/main.rs".
const core::regex::Regex& status_path_re();
// A short status line: "M  src/main.rs", "?? notes.txt".
const core::regex::Regex& short_status_re();
// A depot path after "...": "... //depot/main/a.c#3".
const core::regex::Regex& p4_path_re();
// What each of the three needs before it is run: the long form's colon,
// the short form's status letter (or blank) as the first byte, the depot
// path's dots at the start. False only where the pattern cannot match.
[[nodiscard]] bool may_match_status_path(std::string_view line);
[[nodiscard]] bool may_match_short_status(std::string_view line);
[[nodiscard]] bool may_match_p4_path(std::string_view line);
// Any path-like token; the whole match is the group.
const core::regex::Regex& generic_path_re();

// The readings of the first two and of generic_path_re by hand, for an
// ASCII line without a line feed: the "path" group the pattern captures
// (nothing where it does not match), and every match of the generic one.
[[nodiscard]] std::optional<std::string_view> read_status_path(std::string_view line);
[[nodiscard]] std::optional<std::string_view> read_short_status_path(std::string_view line);
[[nodiscard]] std::vector<core::regex::Match> read_generic_paths(std::string_view line);
// Two or more blanks or tabs in a row.
const core::regex::Regex& multi_hws_re();

}  // namespace quellarix::plugins::vcs_plugin::patterns
