/*
 * Walks the trie depth first and appends each named node's line to one output string. A node
 * derives its children's indentation from its own prefix plus the style's extension. Connectors
 * depend on which sibling comes last, so the order of the children is settled before the first is
 * drawn.
 */
#include "core/tree_restructure/render.hpp"

#include <algorithm>
#include <vector>

namespace quellarix::core::tree_restructure::render {

namespace {

struct StyleParts {
  std::string_view connector;
  std::string_view extension;
};

// A last entry hands blanks down instead of a bar, since no sibling follows below it for the bar
// to reach.
StyleParts parts_of(TreeStyle style, bool is_last) {
  switch (style) {
    case TreeStyle::Ascii:
      return is_last ? StyleParts{"`- ", "   "} : StyleParts{"|- ", "|  "};
    case TreeStyle::Indent:
      return {"  ", "  "};
    case TreeStyle::Unicode:
    default:
      return is_last ? StyleParts{"\u2514\u2500 ", "   "} : StyleParts{"\u251C\u2500 ", "\u2502  "};
  }
}

// The pointers refer to the node's own entries, so the trie must not change while they are in use.
std::vector<const trie::ChildMap::Entry*> ordered_children(const trie::TrieNode& node, bool sort) {
  std::vector<const trie::ChildMap::Entry*> children;
  children.reserve(node.children.size());
  for (const trie::ChildMap::Entry& entry : node.children.entries()) children.push_back(&entry);
  if (sort) {
    std::sort(children.begin(), children.end(), [](const auto* a, const auto* b) {
      // A path end counts as a file even when it has children. Keys are unique within one node, so
      // ties cannot arise.
      if (a->node->is_leaf != b->node->is_leaf) return !a->node->is_leaf;
      return a->key < b->key;
    });
  }
  return children;
}

}  // namespace

void render_node(const trie::TrieNode& node, std::string_view prefix, bool is_last,
                 std::string& output, TreeStyle style, bool sort) {
  std::string child_prefix(prefix);
  // The unnamed root adds neither a line nor indentation, which puts its children at the left
  // edge.
  if (!node.name.empty()) {
    const StyleParts parts = parts_of(style, is_last);
    output.append(prefix).append(parts.connector);
    if (!node.text_before.empty()) output.append(node.text_before).push_back(' ');
    output.append(node.name);
    if (!node.text_after.empty()) output.append(" ").append(node.text_after);
    output.push_back('\n');
    child_prefix.append(parts.extension);
  }
  const std::vector<const trie::ChildMap::Entry*> children = ordered_children(node, sort);
  for (std::size_t i = 0; i < children.size(); ++i) {
    render_node(*children[i]->node, child_prefix, i + 1 == children.size(), output, style, sort);
  }
}

std::string render_tree(const trie::TrieNode& root, TreeStyle style, bool sort) {
  std::string output;
  render_node(root, "", true, output, style, sort);
  return output;
}

}  // namespace quellarix::core::tree_restructure::render
