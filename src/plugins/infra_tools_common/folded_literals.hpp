// Whether a text contains one of a fixed list of literals, ASCII case
// ignored, searched by skipping: a window of the shortest literal's length
// moves by as much as its last bytes allow (the Wu-Manber scheme), so a
// long text without any of them is mostly jumped over rather than read byte
// by byte. Case folding is ASCII only: callers whose pattern folds further
// (the regex engine's case-insensitive mode also matches the Kelvin sign for
// "k") keep it for texts with bytes past ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::plugins::infra_tools_common {

// Immutable after construction; safe for concurrent use by multiple threads.
class FoldedLiteralSet {
 public:
  // Literals of three bytes or more; their letters may be in either case.
  FoldedLiteralSet(std::initializer_list<std::string_view> literals);
  explicit FoldedLiteralSet(const std::vector<std::string>& literals);

  // Whether one of the literals occurs in `text`, ASCII letters matching in
  // either case and every other byte only itself.
  [[nodiscard]] bool contains_any(std::string_view text) const;

 private:
  void build();

  std::vector<std::string> literals_;  // ASCII-lower-cased
  size_t window_ = 0;                  // the shortest literal's length
  size_t block_ = 0;                   // the window's last bytes the shifts are indexed by
  // By how far a window may move on without passing an occurrence, by the
  // slot of its last `block_` (folded) bytes; 0 where a literal's first
  // `window_` bytes may end there.
  std::vector<uint8_t> shift_;
};

}  // namespace quellarix::plugins::web_log_plugin
