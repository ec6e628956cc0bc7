// Drawing the path tree as text, one line per node, in one of three styles.
#pragma once

#include <string>
#include <string_view>

#include "core/tree_restructure/trie.hpp"
#include "core/tree_restructure/options.hpp"

namespace quellarix::core::tree_restructure::render {

// The whole tree below `root` (the root itself is not drawn). Every line
// ends with a line feed.
std::string render_tree(const trie::TrieNode& root, TreeStyle style, bool sort);

// Appends the line of `node` ("{prefix}{connector}{before }{name}{ after}")
// and then its children, indented by the style's extension. With `sort`,
// directories come before files and each group in byte order of its keys;
// otherwise children come in insertion order.
void render_node(const trie::TrieNode& node, std::string_view prefix, bool is_last,
                 std::string& output, TreeStyle style, bool sort);

}  // namespace quellarix::core::tree_restructure::render
