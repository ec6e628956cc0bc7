// The line patterns of the Maven plugin, compiled once per process on first
// use and shared read-only afterwards. None uses multi-line mode: applied to
// one line, "^" and "$" anchor that line; applied to a whole slice they
// anchor the slice.
#pragma once

#include "core/regex/regex.hpp"

namespace quellarix::plugins::maven_plugin::patterns {

// "[INFO] ------": a separator of five or more dashes.
const core::regex::Regex& dep_sep_re();
// A time-stamped javadoc progress line ("[...Z] Generating ....html...").
const core::regex::Regex& javadoc_re();
// An untagged "Downloading from <repo>: <url>" line; group "url".
const core::regex::Regex& download_re();
// A dependency-tree node; groups "tree", "ga", "ver" and the optional "scope".
const core::regex::Regex& dep_tree_node_re();
// "[WARNING] <file>:[<line>,<col>] <message>"; groups "file", "line", "col", "message".
const core::regex::Regex& javac_warning_re();
// "[ERROR] <file>:[<line>,<col>] <message>"; the same groups.
const core::regex::Regex& javac_error_re();
// A surefire totals line, per class or for the run; groups "run",
// "failures", "errors", "skipped". Surefire tags the line by its outcome:
// "[INFO]" when all passed, "[WARNING]" with skipped tests, "[ERROR]" with
// failures or errors.
const core::regex::Regex& test_result_re();

}  // namespace quellarix::plugins::maven_plugin::patterns
