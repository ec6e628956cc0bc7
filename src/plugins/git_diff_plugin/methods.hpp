// The git diff plugin's building blocks, each a pure function of its text:
// the hunk header pattern, the detection score and the context folding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::git_diff_plugin::methods {

// `^@@ -(?P<os>\d+),(?P<ol>\d+) \+(?P<ns>\d+),(?P<nl>\d+) @@`: a hunk header
// with both line counts written out; "@@ -3 +3 @@" does not match.
const core::regex::Regex& hunk_header_re();

// The detection score, summed in 32-bit floats in this order: 0.6 for
// "diff --git" anywhere, 0.2 for "--- a/", 0.2 for "+++ b/", 0.5 when the
// text begins with a hunk header. Not capped.
float diff_score(std::string_view text);

// The text with the unchanged context of every hunk folded: around each run
// of "+"/"-" lines at most `context_lines` context lines stay on each side
// (re-indented by two blanks), and each dropped run becomes the line
// "  ... N context lines suppressed ...". Hunk headers lose their section
// heading. Every other line, and the order of all kept lines, stays as in
// the input, each with its own line end; a missing final line feed stays
// missing. A hunk ends at the next file or hunk header, at the end of the
// text, or once the line counts of its header are used up, so text after a
// diff (the next commit of a "git log -p") is never taken for context. An
// empty line inside a hunk is an empty context line (git prints them so
// with diff.suppressBlankEmpty, and copies lose the blank): it counts
// against the header's counts and, when kept, stays empty.
std::string fold_hunk_context(std::string_view text, size_t context_lines);

}  // namespace quellarix::plugins::git_diff_plugin::methods
