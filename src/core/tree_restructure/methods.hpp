// The entry point of the path tree: find the path on each line, decide
// whether the paths share enough to be worth a tree, then build and draw it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/tree_restructure/options.hpp"

namespace quellarix::core::tree_restructure {

// Paths deeper than this many components leave the text as it is: drawing
// them would cost time and output quadratic in the depth.
inline constexpr std::size_t kMaxTreeDepth = 128;

// The file paths of `text` (group 1 of `options.path_pattern`, first match
// per line) drawn as one tree that replaces the whole text; lines without a
// path are not carried over. A copy of the text when fewer than `min_paths`
// lines match, when the paths share fewer than `min_common_depth` leading
// components, or when a path is deeper than kMaxTreeDepth. A pattern that
// does not compile is reported as a warning and replaced by the default.
std::string restructure_as_tree(std::string_view text, const TreeRestructureOptions& options);

// The non-empty components of a path, split at "/" and "\".
std::vector<std::string_view> parse_line(std::string_view path);

}  // namespace quellarix::core::tree_restructure
