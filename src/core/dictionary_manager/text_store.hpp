// The bytes of a dictionary manager's texts and references, which the keys
// of its maps view. A registry of a large text holds an entry for every line
// it repeats: a string per key would cost its own allocation, header and
// slack, where here the bytes lie one after another in blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quellarix::core::dictionary_manager {

// Append-only blocks that never move: a view of kept bytes stays valid until
// cut_back takes the store back before them, or the store (or the store
// that took its blocks) is dropped. Not thread-safe.
class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  TextStore(TextStore&&) noexcept = default;
  TextStore& operator=(TextStore&&) noexcept = default;

  // A copy of `text` in the store.
  [[nodiscard]] std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (blocks_.empty() || blocks_.back().size - used_ < text.size()) add_block(text.size());
    char* at = blocks_.back().bytes.get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
  }

  // What the store holds at one moment; cut_back to it drops what was kept
  // since (those views die), and the store keeps from there again.
  struct Point {
    std::size_t blocks = 0;
    std::size_t used = 0;
  };
  [[nodiscard]] Point point() const { return {blocks_.size(), used_}; }
  void cut_back(const Point& point) {
    if (point.blocks > blocks_.size()) return;
    blocks_.resize(point.blocks);
    used_ = blocks_.empty() ? 0 : point.used;
  }

  // Takes the blocks of `other`, whose views stay valid as long as this
  // store lives; new bytes go on into this store's own last block.
  void take_blocks(TextStore&& other) {
    for (Block& block : other.blocks_) taken_.push_back(std::move(block.bytes));
    for (std::unique_ptr<char[]>& bytes : other.taken_) taken_.push_back(std::move(bytes));
    other.blocks_.clear();
    other.taken_.clear();
    other.used_ = 0;
  }

  // Drops every byte: every view dies.
  void clear() {
    std::vector<Block>().swap(blocks_);
    std::vector<std::unique_ptr<char[]>>().swap(taken_);
    used_ = 0;
  }

 private:
  // Blocks grow from a small first one, so that the registry of a small
  // text costs little, up to a size whose waste at the end stays small.
  static constexpr std::size_t kFirstBlock = 256;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 16;

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  void add_block(std::size_t at_least) {
    const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().size);
    const std::size_t size = std::max(grown, at_least);
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
    used_ = 0;
  }

  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // in the last block
  // Blocks another store handed over; nothing is added to them.
  std::vector<std::unique_ptr<char[]>> taken_;
};

}  // namespace quellarix::core::dictionary_manager
