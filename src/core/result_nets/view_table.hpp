// A set of distinct texts held as views, numbered in order of first
// appearance: one flat open-addressing table, with no node per text and a
// hash read a word at a time. The nets look texts up by the thousand (the
// lines of a rewritten slice, the words of its lines, the references of a
// result). The views must outlive the table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/text/short_text.hpp"

namespace quellarix::core::result_nets {

using text::hash_text;
using text::same_text;

// Not thread-safe. Not copyable.
class ViewTable {
 public:
  explicit ViewTable(size_t expected) {
    texts_.reserve(expected);
    unsigned bits = 4;
    while ((size_t{1} << bits) < 2 * expected) ++bits;
    shift_ = 64 - bits;
    slots_.assign(size_t{1} << bits, kEmpty);
  }
  ViewTable(const ViewTable&) = delete;
  ViewTable& operator=(const ViewTable&) = delete;
  // The number of `text`, new or not.
  uint32_t add(std::string_view text) {
    uint32_t& slot = slots_[slot_of(text)];
    if (slot == kEmpty) {
      slot = static_cast<uint32_t>(texts_.size());
      texts_.push_back(text);
      if (2 * texts_.size() > slots_.size()) grow();
      return static_cast<uint32_t>(texts_.size() - 1);
    }
    return slot;
  }
  // Adds `text`; true when it was not there yet.
  bool insert(std::string_view text) {
    const size_t before = size();
    return add(text) == before;
  }
  [[nodiscard]] bool contains(std::string_view text) const { return find(text) != kEmpty; }
  // The number of `text`, or kEmpty when it was never added.
  [[nodiscard]] uint32_t find(std::string_view text) const { return slots_[slot_of(text)]; }
  [[nodiscard]] size_t size() const { return texts_.size(); }
  // Forgets every text, keeping the room taken: a table kept for reuse
  // spares the allocations of a fresh one.
  void clear() {
    texts_.clear();
    std::fill(slots_.begin(), slots_.end(), kEmpty);
  }
  // The texts by number, in order of first appearance.
  [[nodiscard]] const std::vector<std::string_view>& texts() const { return texts_; }
  static constexpr uint32_t kEmpty = UINT32_MAX;

 private:
  size_t slot_of(std::string_view text) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t h = hash_text(text);
    for (size_t i = static_cast<size_t>((h * 0x9E3779B97F4A7C15u) >> shift_);; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty || same_text(texts_[slots_[i]], text)) return i;
    }
  }
  void grow() {
    --shift_;
    slots_.assign(slots_.size() * 2, kEmpty);
    for (size_t n = 0; n < texts_.size(); ++n) slots_[slot_of(texts_[n])] = static_cast<uint32_t>(n);
  }

  std::vector<std::string_view> texts_;  // by number
  std::vector<uint32_t> slots_;          // a text's number, or kEmpty
  unsigned shift_ = 60;
};

}  // namespace quellarix::core::result_nets
