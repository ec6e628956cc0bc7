#include "plugins/infra_tools_common/folded_literals.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quellarix::plugins::infra_tools_common {

namespace {

// Windows this long or longer are indexed by their last three bytes, shorter
// ones by their last two: three bytes match fewer places of ordinary text,
// two leave a short window a longer step.
constexpr size_t kLongWindow = 6;

constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> table{};
  for (size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  }
  return table;
}();

unsigned char fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

// The table slot of the `block` bytes ending at `last`, folded: two bytes
// are their own slot, three share slots by a multiplicative hash (bytes that
// share one share the smaller shift, which only costs a step).
template <size_t block>
size_t block_index(const char* last) {
  if constexpr (block == 2) {
    return static_cast<size_t>(fold(last[-1])) << 8 | fold(last[0]);
  } else {
    const uint32_t bytes = static_cast<uint32_t>(fold(last[-2])) << 16 |
                           static_cast<uint32_t>(fold(last[-1])) << 8 | fold(last[0]);
    return (bytes * 0x9E3779B1u) >> 16;
  }
}

size_t block_index(size_t block, const char* last) {
  return block == 2 ? block_index<2>(last) : block_index<3>(last);
}

// Whether `literal` (folded) stands at the start of `at`, ASCII case ignored.
bool folded_prefix(std::string_view at, std::string_view literal) {
  if (at.size() < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (fold(at[i]) != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}

// The search proper; `end` walks the index of the window's last byte.
template <size_t block>
bool scan(std::string_view text, size_t window, const std::vector<uint8_t>& shifts,
          const std::vector<std::string>& literals) {
  const char* const data = text.data();
  size_t end = window - 1;
  while (end < text.size()) {
    const uint8_t shift = shifts[block_index<block>(data + end)];
    if (shift != 0) {
      end += shift;
      continue;
    }
    const std::string_view at = text.substr(end + 1 - window);
    for (const std::string& literal : literals) {
      if (folded_prefix(at, literal)) return true;
    }
    ++end;
  }
  return false;
}

}  // namespace

FoldedLiteralSet::FoldedLiteralSet(std::initializer_list<std::string_view> literals) {
  for (std::string_view literal : literals) literals_.emplace_back(literal);
  build();
}

FoldedLiteralSet::FoldedLiteralSet(const std::vector<std::string>& literals) : literals_(literals) { build(); }

void FoldedLiteralSet::build() {
  if (literals_.empty()) throw std::invalid_argument("folded literal set: no literals");
  window_ = std::numeric_limits<size_t>::max();
  for (std::string& literal : literals_) {
    if (literal.size() < 3) throw std::invalid_argument("folded literal set: a literal shorter than three bytes");
    std::transform(literal.begin(), literal.end(), literal.begin(), [](char c) { return static_cast<char>(fold(c)); });
    window_ = std::min(window_, literal.size());
  }
  // A shift is at most window_ - block_ + 1 and must fit a byte.
  window_ = std::min<size_t>(window_, 255);
  block_ = window_ >= kLongWindow ? 3 : 2;
  shift_.assign(size_t{1} << 16, static_cast<uint8_t>(window_ - block_ + 1));
  for (const std::string& literal : literals_) {
    // The block ending at byte j of the literal's first window_ bytes lies
    // window_ - 1 - j bytes before that window's end.
    for (size_t j = block_ - 1; j < window_; ++j) {
      uint8_t& shift = shift_[block_index(block_, literal.data() + j)];
      shift = std::min(shift, static_cast<uint8_t>(window_ - 1 - j));
    }
  }
}

bool FoldedLiteralSet::contains_any(std::string_view text) const {
  if (text.size() < window_) return false;
  return block_ == 2 ? scan<2>(text, window_, shift_, literals_) : scan<3>(text, window_, shift_, literals_);
}

}  // namespace quellarix::plugins::web_log_plugin
