// The directory tree behind the rendered path tree: one node per path
// component, with folding of directory chains that hold nothing but the next
// directory. Children keep the order in which they were first seen.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quellarix::core::tree_restructure::trie {

struct TrieNode;

// Children under the component each was first inserted with, in insertion
// order; the key survives when the child's name is later folded.
class ChildMap {
 public:
  struct Entry {
    std::string key;
    std::unique_ptr<TrieNode> node;
  };

  TrieNode& find_or_insert(std::string_view key);
  // Takes out the single child (precondition: size() == 1).
  std::unique_ptr<TrieNode> release_only();

  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

// The root has an empty name and owns every other node.
struct TrieNode {
  std::string name;         // the component, or folded components joined by "/"
  std::string text_before;  // set where a path ends
  std::string text_after;
  ChildMap children;
  bool is_leaf = false;  // a path ends here (it may have children too)
};

// Adds one path; a path inserted twice keeps the texts of the later call.
void insert_path(TrieNode& root, const std::vector<std::string_view>& components,
                 std::string_view text_before, std::string_view text_after);

// Folds, below and at `node` (never at the root), every directory that is no
// path end and holds exactly one entry which is itself a directory and no
// path end: a/b/c becomes one node named "a/b/c".
void collapse_single_child(TrieNode& node);

}  // namespace quellarix::core::tree_restructure::trie
