// The Bazel compactor, exposed so that it can be checked apart from the
// escape removal, error-signal and never-expand steps around it.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::bazel_plugin::methods {

// The anchor line (the first non-blank line, usually the echoed command),
// then, by the first kind of output that applies:
//   a version output with a build label: "VER {label}" or
//     "VER {label} target={target}";
//   a query output listing labels: "TARGETS[{n}]: {label}, {label}, ...";
//   anything else: the lines worth keeping, their runs of blanks and tabs
//     squeezed: "Target ... up-to-date:" / "... built" headers with their
//     indented output files, the analysis, "found", elapsed-time and
//     completion notes, process counts, test verdicts (labels with PASSED or
//     FAILED) and error lines (also those inside a target's block);
//     when that keeps nothing, one line for a query ("TARGETS: {n}"), a sync
//     or a clean, or the build label line.
// The lines are joined with "\n", without a final one. A text that yields
// nothing beyond its anchor comes back unchanged. Expects a text already
// free of terminal escape sequences.
[[nodiscard]] std::string compact_bazel(std::string_view text);

}  // namespace quellarix::plugins::bazel_plugin::methods
