// Whether a text contains one of a fixed list of literals, searched by
// skipping: a window of the shortest literal's length moves by as much as
// its last bytes allow (the Wu-Manber scheme), so a long text without any of
// them is mostly jumped over rather than read byte by byte. Letters match
// exactly or, when asked, in either ASCII case; every other byte only
// itself. The regex engine's case-insensitive mode folds further (the Kelvin
// sign is a "k"): LiteralSet decides when the two agree.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::regex {

// Immutable after construction; safe for concurrent use by multiple threads.
class FoldedLiteralSet {
 public:
  // At least one literal; an empty one occurs in every text. With
  // `fold_ascii_case` false, letters match only as written.
  FoldedLiteralSet(std::initializer_list<std::string_view> literals);
  explicit FoldedLiteralSet(const std::vector<std::string>& literals, bool fold_ascii_case = true);

  // Whether one of the literals occurs in `text`.
  [[nodiscard]] bool contains_any(std::string_view text) const;

 private:
  void build();

  bool fold_ = true;
  bool everywhere_ = false;  // an empty literal was given
  // Literals of one or two bytes, each case form of one with letters on its
  // own: a window that short could hardly skip, while a plain search for
  // each runs many bytes at a time.
  std::vector<std::string> short_;
  std::vector<std::string> literals_;  // the others, folded when fold_, by ends_; searched by skipping
  std::vector<uint32_t> ends_;         // each literal's slot of the block ending its first window_ bytes (folded), ascending
  size_t window_ = 0;                  // the shortest literal's length
  size_t block_ = 0;                   // the window's last bytes the shifts are indexed by
  // By how far a window may move on without passing an occurrence, by the
  // slot of its last `block_` bytes as the text holds them (every case form
  // of a literal's block has its entry); 0 where a literal's first `window_`
  // bytes may end there.
  std::vector<uint8_t> shift_;
  // A bit for each pair of bytes, as the text holds them, that a literal
  // opens with: 2^16 bits.
  std::vector<uint64_t> heads_;
};

}  // namespace quellarix::core::regex
