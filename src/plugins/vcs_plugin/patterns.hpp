// The patterns of the version-control plugin, compiled once per process:
// the line path rewrites with the four path patterns, the status detectors
// match the first two (each has one named group, "path"); the AI-compact
// passes share the run of blanks.
#pragma once

#include "core/regex/regex.hpp"

namespace quellarix::plugins::vcs_plugin::patterns {

// A long-form status line: "\tmodified:   src/main.rs".
const core::regex::Regex& status_path_re();
// A short status line: "M  src/main.rs", "?? notes.txt".
const core::regex::Regex& short_status_re();
// A depot path after "...": "... //depot/main/a.c#3".
const core::regex::Regex& p4_path_re();
// Any path-like token; the whole match is the group.
const core::regex::Regex& generic_path_re();
// Two or more blanks or tabs in a row.
const core::regex::Regex& multi_hws_re();

}  // namespace quellarix::plugins::vcs_plugin::patterns
