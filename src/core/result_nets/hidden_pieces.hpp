// Whether a text shows what a slice's masks hide: the pieces the masks stand
// for that the masked slice itself does not show, all looked for in one pass
// over the text however many there are. One long line of masked assignments
// hides a piece per value; a search per piece would read the line once per
// value.
#pragma once

#include <array>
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
// A result rarely shows any of the pieces at all: shown_in first tells
// whether one stands in it, and only then is the masked text read for the
// pieces it shows itself (set_aside_shown_in), which hide nothing.
//
// Not thread-safe while set_aside_shown_in runs; shown_in may be called by
// several threads at once. Not copyable; movable.
class HiddenPieces {
 public:
  // The pieces (none empty). They need not outlive the object.
  explicit HiddenPieces(std::span<const std::string_view> pieces);

  HiddenPieces(HiddenPieces&&) noexcept = default;
  HiddenPieces& operator=(HiddenPieces&&) noexcept = default;
  HiddenPieces(const HiddenPieces&) = delete;
  HiddenPieces& operator=(const HiddenPieces&) = delete;

  // Whether one of the pieces not set aside stands in `shown`: at most one
  // step a byte, and none for a byte where no piece starts.
  [[nodiscard]] bool shown_in(std::string_view shown) const;
  // Sets aside the pieces that stand in `masked`: shown_in no longer looks
  // for them. Calls add up.
  void set_aside_shown_in(std::string_view masked);

 private:
  // Calls f(state) with the automaton's state after each symbol of `text`
  // until f returns false; false when it did. From the root, a byte where no
  // piece starts leads back to the root: such bytes are passed over.
  template <class F>
  bool walk(std::string_view text, F&& f) const;
  // Per node, from the pieces that end there and the nodes seen: whether
  // its symbols end with a piece not set aside.
  void mark_exposed();
  // The automaton's state after `state` reads `symbol`.
  [[nodiscard]] uint32_t step(uint32_t state, uint32_t symbol) const;
  // The trie's node below `node` by `symbol`, kNone when there is none.
  [[nodiscard]] uint32_t edge(uint32_t node, uint32_t symbol) const;
  // Makes a node below `node` by `symbol`; returns it.
  uint32_t add_node(uint32_t node, uint32_t symbol);
  // The slot of the edge from `node` by `symbol`: its node's, or an empty one.
  [[nodiscard]] size_t slot_of(uint32_t node, uint32_t symbol) const;
  void grow();

  static constexpr uint32_t kNone = UINT32_MAX;

  // Per node: the node above and the symbol that leads from there; the
  // node the longest proper suffix of its symbols leads to; whether a piece
  // ends there, and whether a masked text set aside showed its symbols; and
  // whether its symbols end with a piece not set aside.
  std::vector<uint32_t> parent_;
  std::vector<uint16_t> via_;
  std::vector<uint32_t> fail_;
  std::vector<uint8_t> ends_;
  std::vector<uint8_t> seen_;
  std::vector<uint8_t> exposed_;
  // The nodes by depth, the root first.
  std::vector<uint32_t> order_;
  // Per byte, whether a piece starts with it.
  std::array<bool, 256> starts_{};
  // The nodes below the root by symbol; the others in an open-addressing
  // table of node numbers, each found by its node above and its symbol.
  std::vector<uint32_t> root_;
  std::vector<uint32_t> slots_;
  unsigned shift_ = 60;
  bool any_ = false;  // whether some node is exposed
};

// Whether some piece may stand in `text`: false only where none does, as
// HiddenPieces reads "stands". A piece of letters, digits and "_" alone
// stands only as a whole word of the text, and a longer piece only where
// its first eight bytes do (after a word edge, where it opens with a word
// byte): a hash a piece, looked up once a word and at the bytes other
// pieces open with, where the automaton holds tens of bytes a byte of the
// pieces (one long line of masked values hides megabytes). The other short
// pieces are read by an automaton of their own. Most results show no piece
// of their slice's masks: they are told so without the whole automaton.
[[nodiscard]] bool may_show_any(std::span<const std::string_view> pieces, std::string_view text);

}  // namespace quellarix::core::result_nets
