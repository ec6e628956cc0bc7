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

namespace quellarix::core::result_nets {

// A hash of a non-empty text read a word at a time: eight bytes per
// step, and a short text in two overlapping loads or its first, middle
// and last byte.
inline uint64_t hash_text(std::string_view w) {
  const char* p = w.data();
  const size_t n = w.size();
  const auto load64 = [](const char* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  const auto load32 = [](const char* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return uint64_t{v};
  };
  uint64_t h = 0x9E3779B97F4A7C15u ^ n;
  const auto mix = [&](uint64_t v) {
    h = (h ^ v) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) mix(load64(p + i));
    mix(load64(p + n - 8));
  } else if (n >= 4) {
    mix(load32(p) | (load32(p + n - 4) << 32));
  } else {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    mix((byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1));
  }
  return h;
}

// Whether two texts are the same bytes: a short text (a reference, a word)
// is told by two overlapping loads of each instead of a call.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8 && n <= 16) {
    uint64_t x[2], y[2];
    std::memcpy(&x[0], p, 8);
    std::memcpy(&x[1], p + n - 8, 8);
    std::memcpy(&y[0], q, 8);
    std::memcpy(&y[1], q + n - 8, 8);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  if (n >= 4 && n < 8) {
    uint32_t x[2], y[2];
    std::memcpy(&x[0], p, 4);
    std::memcpy(&x[1], p + n - 4, 4);
    std::memcpy(&y[0], q, 4);
    std::memcpy(&y[1], q + n - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  return n == 0 || (n < 4 ? p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1] : std::memcmp(p, q, n) == 0);
}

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
    // An empty text hashes as its length alone.
    const uint64_t h = text.empty() ? 0 : hash_text(text);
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
