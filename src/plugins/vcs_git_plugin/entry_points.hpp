// The git backend's entry points for status, diff, show, blame, rm and
// checkout output in the AI-compact mode: each runs its parser through
// `process_parser`; status and the diff name lists then draw their paths as
// a tree. Each takes the whole block and returns a new text, the block
// unchanged when nothing in it is recognised. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::vcs_git_plugin::methods {

// git status: branch and file lines, four or more paths under one top
// directory drawn as a tree (lines the tree does not hold kept around it).
[[nodiscard]] std::string compact_git_status_for_ai(std::string_view text);
// git diff: "DIFF://" lines and capped hunks; the lists of --name-only and
// --name-status (named on the block's very first line) drawn as a tree.
[[nodiscard]] std::string compact_git_diff_for_ai(std::string_view text);

[[nodiscard]] std::string compact_git_rm_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_checkout_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_show_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_blame_for_ai(std::string_view text);

// The path tree of the status and name-list compactors over a rendered
// output: lines above the first path stay on top, the tree follows, then
// the other lines in their order. `output` unchanged when its paths make
// no tree.
[[nodiscard]] std::string restructure_paths_as_tree(std::string_view output);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
