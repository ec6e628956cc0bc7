// Rendering a list of file paths as one indented tree: each directory drawn
// once with its entries below it, the rest of each path's line carried with
// its file entry. Used to shorten status listings and changed-file lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::tree_restructure {

// A run of ASCII letters, digits, "_", ".", "/", "\" and "-" ending in a dot
// and an extension, between white space or line ends; group 1 is the path.
inline constexpr std::string_view kDefaultPathPattern =
    R"((?:^|\s)([a-zA-Z0-9_./\\-]+\.[a-zA-Z0-9]+)(?:\s|$))";

// How entries are drawn: the connector in front of an entry and the
// extension its sub-entries are indented by, each for the last entry of a
// directory and for the others.
enum class TreeStyle : std::uint8_t {
  Unicode = 0,  // "├─ " / "└─ ", extension "│  " / "   "
  Ascii = 1,    // "|- " / "`- ", extension "|  " / "   "
  Indent = 2,   // two blanks for both
};

// Defaults are the values the status and changed-file compactors use.
struct TreeRestructureOptions {
  std::string path_pattern = std::string(kDefaultPathPattern);  // group 1: the path
  std::size_t min_paths = 4;         // fewer matched lines: text unchanged
  std::size_t min_common_depth = 1;  // fewer shared leading components: unchanged
  bool collapse_single_child = true;
  bool sort_children = true;
  TreeStyle style = TreeStyle::Unicode;
};

// One line that matched, as views into the text.
struct MatchedEntry {
  std::vector<std::string_view> components;  // non-empty, in order
  std::string_view text_before;              // trimmed
  std::string_view text_after;               // trimmed
};

}  // namespace quellarix::core::tree_restructure
