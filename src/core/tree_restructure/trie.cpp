/*
 * Grows the tree one component at a time, then shortens its directory chains. In a child map the
 * vector owns the nodes and keeps their order, while the index maps a key to its position there.
 * Nodes sit behind pointers, so references to them survive growth of the vector.
 */
#include "core/tree_restructure/trie.hpp"

#include <utility>

namespace quellarix::core::tree_restructure::trie {

TrieNode& ChildMap::find_or_insert(std::string_view key) {
  if (auto found = index_.find(key); found != index_.end()) return *entries_[found->second].node;
  auto node = std::make_unique<TrieNode>();
  node->name = std::string(key);
  // The size before the push is the position the new entry will take.
  index_.emplace(std::string(key), entries_.size());
  entries_.push_back(Entry{std::string(key), std::move(node)});
  return *entries_.back().node;
}

std::unique_ptr<TrieNode> ChildMap::release_only() {
  std::unique_ptr<TrieNode> only = std::move(entries_.front().node);
  entries_.clear();
  index_.clear();
  return only;
}

void insert_path(TrieNode& root, const std::vector<std::string_view>& components,
                 std::string_view text_before, std::string_view text_after) {
  // Without this the root itself would be marked as a path end.
  if (components.empty()) return;
  TrieNode* node = &root;
  for (std::string_view component : components) node = &node->children.find_or_insert(component);
  node->is_leaf = true;
  node->text_before = std::string(text_before);
  node->text_after = std::string(text_after);
}

void collapse_single_child(TrieNode& node) {
  // Children fold first, so in a/b/c/x.txt b becomes "b/c" before a takes it in as "a/b/c".
  for (const ChildMap::Entry& entry : node.children.entries()) collapse_single_child(*entry.node);
  if (node.name.empty()) return;
  while (!node.is_leaf && node.children.size() == 1 &&
         !node.children.entries().front().node->is_leaf) {
    // Holding the child here keeps its own children alive until they are moved up.
    std::unique_ptr<TrieNode> only = node.children.release_only();
    node.name.append("/").append(only->name);
    node.children = std::move(only->children);
  }
}

}  // namespace quellarix::core::tree_restructure::trie
