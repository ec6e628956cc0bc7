// Whether a text shows what a slice's masks hide: the pieces the masks stand
// for that the masked slice itself does not show, all looked for in one pass
// over the text however many there are. One long line of masked assignments
// hides a piece per value; a search per piece would read the line once per
// value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quellarix::core::result_nets {

// A piece stands in a text where it occurs and, where it opens or closes
// with a letter, digit or "_", no such byte goes on beside it there ("ab"
// does not stand in "about", "a-b" stands in "x a-b", "-b" in "a-b").
//
// The pieces are read as an Aho-Corasick automaton over the bytes and one
// more symbol, a word boundary, written between a letter, digit or "_" and
// any other byte, and before (after) a text that opens (closes) with one:
// a piece stands in a text exactly where its symbols occur among the text's.
//
// Immutable after construction; safe for concurrent use by multiple threads.
// Not copyable; movable.
class HiddenPieces {
 public:
  // The pieces (none empty) that do not stand in `masked`. Neither the
  // pieces nor `masked` need outlive the object.
  HiddenPieces(std::span<const std::string_view> pieces, std::string_view masked);

  HiddenPieces(HiddenPieces&&) noexcept = default;
  HiddenPieces& operator=(HiddenPieces&&) noexcept = default;
  HiddenPieces(const HiddenPieces&) = delete;
  HiddenPieces& operator=(const HiddenPieces&) = delete;

  // Whether one of those pieces stands in `shown`: one step a byte.
  [[nodiscard]] bool shown_in(std::string_view shown) const;

 private:
  // The automaton's state after `state` reads `symbol`.
  [[nodiscard]] uint32_t step(uint32_t state, uint32_t symbol) const;
  // The trie's edge from `node` by `symbol`, kNone when there is none.
  [[nodiscard]] uint32_t edge(uint32_t node, uint32_t symbol) const;
  // Makes `target` the trie's edge from `node` by `symbol`; returns it.
  uint32_t add_edge(uint32_t node, uint32_t target, uint32_t symbol);
  [[nodiscard]] size_t slot_of(uint64_t key) const;
  void grow();

  static constexpr uint32_t kNone = UINT32_MAX;

  // Per node: the node the longest proper suffix of its symbols leads to,
  // and whether its symbols end with a piece the masked text does not show.
  std::vector<uint32_t> fail_;
  std::vector<uint8_t> exposed_;
  // The edges out of the root by symbol; the others in an open-addressing
  // table keyed by node and symbol.
  std::vector<uint32_t> root_;
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> targets_;
  size_t edges_ = 0;
  unsigned shift_ = 60;
  bool any_ = false;  // whether some node is exposed
};

}  // namespace quellarix::core::result_nets
