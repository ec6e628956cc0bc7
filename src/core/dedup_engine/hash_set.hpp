// A set of 64-bit line hashes in one flat array (open addressing, linear
// probing). The seen set holds one entry for nearly every distinct line of a
// compression; a node per entry would cost several times the hash itself and
// a heap allocation per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quellarix::core::dedup_engine {

class HashSet64 {
 public:
  HashSet64() = default;
  HashSet64(const HashSet64&) = delete;
  HashSet64& operator=(const HashSet64&) = delete;

  // Adds the hash; false when it was already there.
  bool insert(std::uint64_t hash) {
    if (hash == kEmpty) {
      if (has_empty_key_) return false;
      has_empty_key_ = true;
      ++size_;
      return true;
    }
    if ((size_ + 1) * 2 > capacity_) grow();
    if (!place(slots_.get(), capacity_, hash)) return false;
    ++size_;
    return true;
  }

  bool contains(std::uint64_t hash) const {
    if (hash == kEmpty) return has_empty_key_;
    if (capacity_ == 0) return false;
    for (std::size_t i = slot_of(hash, capacity_);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i] == hash) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  std::size_t size() const { return size_; }

  // Drops every entry and the table's memory.
  void clear() {
    slots_.reset();
    capacity_ = 0;
    size_ = 0;
    has_empty_key_ = false;
  }

 private:
  static constexpr std::uint64_t kEmpty = 0;
  static constexpr std::size_t kInitialCapacity = 64;

  // The hashes are uniform, so their low bits index the table directly.
  static std::size_t slot_of(std::uint64_t hash, std::size_t capacity) {
    return static_cast<std::size_t>(hash) & (capacity - 1);
  }

  // Puts a non-empty hash into a table with room; false when present.
  static bool place(std::uint64_t* slots, std::size_t capacity, std::uint64_t hash) {
    for (std::size_t i = slot_of(hash, capacity);; i = (i + 1) & (capacity - 1)) {
      if (slots[i] == hash) return false;
      if (slots[i] == kEmpty) {
        slots[i] = hash;
        return true;
      }
    }
  }

  void grow() {
    const std::size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
    auto slots = std::make_unique<std::uint64_t[]>(capacity);  // zeroed: all empty
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (slots_[i] != kEmpty) place(slots.get(), capacity, slots_[i]);
    }
    slots_ = std::move(slots);
    capacity_ = capacity;
  }

  std::unique_ptr<std::uint64_t[]> slots_;
  std::size_t capacity_ = 0;  // zero or a power of two
  std::size_t size_ = 0;
  bool has_empty_key_ = false;
};

}  // namespace quellarix::core::dedup_engine
