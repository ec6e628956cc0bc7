// A set of 64-bit line hashes, and a map from such hashes to small numbers,
// each in one flat array (open addressing, linear probing). The seen set
// holds one entry for nearly every distinct line of a compression, the map
// one for every line met twice; a node per entry would cost several times
// the hash itself and a heap allocation per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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

// Line hashes to the numbers of their entries (below 2^32 - 1), where the
// hashes are uniform: their low bits index the table directly.
class HashIndex64 {
 public:
  HashIndex64() = default;
  HashIndex64(const HashIndex64&) = delete;
  HashIndex64& operator=(const HashIndex64&) = delete;

  [[nodiscard]] std::optional<std::uint32_t> find(std::uint64_t hash) const {
    if (capacity_ == 0) return std::nullopt;
    for (std::size_t i = slot_of(hash);; i = next(i)) {
      if (slots_[i].entry == kEmpty) return std::nullopt;
      if (slots_[i].hash == hash) return slots_[i].entry - 1;
    }
  }

  // Adds `hash`, which the index must not hold. The table is kept at most
  // three quarters full: a probe that misses still meets an empty slot soon,
  // and a text of many repeated lines costs half the slots it would at half.
  void insert(std::uint64_t hash, std::uint32_t entry) {
    if ((size_ + 1) * 4 > capacity_ * 3) grow();
    place(hash, entry + 1);
    ++size_;
  }

  // Takes `hash` out, if the index holds it. The entries after it in its
  // run move back over the hole (no tombstones), so a lookup still stops at
  // the first empty slot.
  void erase(std::uint64_t hash) {
    if (capacity_ == 0) return;
    std::size_t hole = slot_of(hash);
    while (slots_[hole].entry != kEmpty && slots_[hole].hash != hash) hole = next(hole);
    if (slots_[hole].entry == kEmpty) return;
    for (std::size_t i = next(hole); slots_[i].entry != kEmpty; i = next(i)) {
      // An entry may fill the hole when its home slot does not lie in the
      // cyclic stretch after the hole up to it.
      const std::size_t home = slot_of(slots_[i].hash);
      const bool home_after_hole = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (home_after_hole) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole] = Slot{};
    --size_;
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr std::uint32_t kEmpty = 0;  // an entry is kept plus one
  static constexpr std::size_t kInitialCapacity = 64;

  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t entry = kEmpty;
  };

  std::size_t slot_of(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & (capacity_ - 1); }
  std::size_t next(std::size_t i) const { return (i + 1) & (capacity_ - 1); }

  void place(std::uint64_t hash, std::uint32_t kept) {
    std::size_t i = slot_of(hash);
    while (slots_[i].entry != kEmpty) i = next(i);
    slots_[i] = Slot{hash, kept};
  }

  void grow() {
    const std::size_t old_capacity = capacity_;
    std::unique_ptr<Slot[]> old = std::move(slots_);
    capacity_ = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
    slots_ = std::make_unique<Slot[]>(capacity_);
    for (std::size_t i = 0; i < old_capacity; ++i) {
      if (old[i].entry != kEmpty) place(old[i].hash, old[i].entry);
    }
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;  // zero or a power of two
  std::size_t size_ = 0;
};

}  // namespace quellarix::core::dedup_engine
