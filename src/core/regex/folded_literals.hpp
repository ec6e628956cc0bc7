// Whether a text contains one of a fixed list of literals, in one pass that
// reads 32 bytes a step where the processor has AVX2: each literal sits in
// one of eight buckets, and a bucket stands where the text's next three bytes
// could open one of its literals (a lookup of each byte's two halves in a
// table of bucket bits per position); only there are the bucket's literals
// compared. Letters match exactly or, when asked, in either ASCII case; every
// other byte only itself. The regex engine's case-insensitive mode folds
// further (the Kelvin sign is a "k"): LiteralSet decides when the two agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::regex {

// Immutable after construction; safe for concurrent use by multiple threads.
class FoldedLiteralSet {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // At least one literal; an empty one occurs in every text. With
  // `fold_ascii_case` false, letters match only as written.
  FoldedLiteralSet(std::initializer_list<std::string_view> literals);
  explicit FoldedLiteralSet(const std::vector<std::string>& literals, bool fold_ascii_case = true);

  // Whether one of the literals occurs in `text`.
  [[nodiscard]] bool contains_any(std::string_view text) const { return find_any(text) != npos; }
  // The index (in the list given) of a literal that occurs in `text`, npos
  // when none does. Which one, when several do, is left open.
  [[nodiscard]] size_t find_any(std::string_view text) const;
  // find_any one byte a step, as processors without AVX2 run it: the same
  // answer whether a literal occurs.
  [[nodiscard]] size_t find_any_bytewise(std::string_view text) const;

  // A literal as the search compares it: its bytes folded, and a case bit
  // (0x20) beside each letter that matches in either case, so a text byte
  // `b` matches the literal's byte `l` when (b | case bit) == l.
  struct Literal {
    uint64_t head = 0;       // the first eight bytes (fewer: the rest 0)
    uint64_t head_case = 0;  // their case bits
    uint64_t head_mask = 0;  // a byte of ones for each of them
    uint32_t size = 0;
    uint32_t index = 0;      // in the list given
    std::string bytes;
    std::string case_bits;
  };

  static constexpr size_t kBuckets = 8;
  static constexpr size_t kPositions = 3;

 private:
  friend struct LiteralScan;

  void build(const std::vector<std::string_view>& literals);

  bool fold_ = true;
  bool wide_ = false;  // the processor has AVX2
  size_t everywhere_ = npos;  // the index of an empty literal
  std::vector<Literal> literals_;             // by bucket
  std::array<uint32_t, kBuckets + 1> starts_{};  // bucket b holds literals_[starts_[b], starts_[b + 1])
  // The literals' first eight bytes again, four to a group, each bucket's
  // in groups of its own (the room left in its last one never matches):
  // a place is tried against four literals in one compare.
  std::vector<uint64_t> group_heads_, group_cases_, group_masks_;
  std::vector<uint32_t> group_literals_;  // the literal in each slot (padding: any, as it never matches)
  std::array<uint32_t, kBuckets + 1> group_starts_{};  // bucket b's groups, in slots of four
  // Per position of the three bytes a literal opens with, the buckets whose
  // literals may hold there a byte of this low (high) half: a byte passes a
  // bucket where both of its halves do. A literal shorter than a position
  // passes every byte there.
  alignas(32) std::array<std::array<uint8_t, 16>, kPositions> low_{};
  alignas(32) std::array<std::array<uint8_t, 16>, kPositions> high_{};
  // The same, by whole byte: exact, for the bytewise search.
  std::array<std::array<uint8_t, 256>, kPositions> bytes_{};
};

}  // namespace quellarix::core::regex
