#include "plugins/web_log_plugin/folded_literals.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quellarix::plugins::web_log_plugin {

namespace {

// The bytes the shift table is indexed by: the last three of the window.
constexpr size_t kBlock = 3;

constexpr unsigned char fold(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// The table slot of three bytes folded: a multiplicative hash of them. Bytes
// that share a slot share the smaller shift, which only costs a step.
constexpr size_t block_index(const char* at) {
  const uint32_t block = static_cast<uint32_t>(fold(at[0])) << 16 | static_cast<uint32_t>(fold(at[1])) << 8 | fold(at[2]);
  return (block * 0x9E3779B1u) >> 16;
}

// Whether `literal` (folded) stands at the start of `at`, ASCII case ignored.
bool folded_prefix(std::string_view at, std::string_view literal) {
  if (at.size() < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (fold(at[i]) != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}

}  // namespace

bool all_ascii(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  uint64_t seen = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & kHighBits) == 0;
}

FoldedLiteralSet::FoldedLiteralSet(std::initializer_list<std::string_view> literals) {
  for (std::string_view literal : literals) literals_.emplace_back(literal);
  build();
}

FoldedLiteralSet::FoldedLiteralSet(const std::vector<std::string>& literals) : literals_(literals) { build(); }

void FoldedLiteralSet::build() {
  if (literals_.empty()) throw std::invalid_argument("folded literal set: no literals");
  window_ = std::numeric_limits<size_t>::max();
  for (std::string& literal : literals_) {
    if (literal.size() < kBlock) {
      throw std::invalid_argument("folded literal set: a literal shorter than three bytes");
    }
    std::transform(literal.begin(), literal.end(), literal.begin(), [](char c) { return static_cast<char>(fold(c)); });
    window_ = std::min(window_, literal.size());
  }
  // A shift is at most window_ - kBlock + 1 and must fit a byte.
  window_ = std::min<size_t>(window_, 255);
  shift_.assign(size_t{1} << 16, static_cast<uint8_t>(window_ - kBlock + 1));
  for (const std::string& literal : literals_) {
    // The block ending at byte j of the literal's first window_ bytes lies
    // window_ - 1 - j bytes before that window's end.
    for (size_t j = kBlock - 1; j < window_; ++j) {
      uint8_t& shift = shift_[block_index(literal.data() + j + 1 - kBlock)];
      shift = std::min(shift, static_cast<uint8_t>(window_ - 1 - j));
    }
  }
}

bool FoldedLiteralSet::contains_any(std::string_view text) const {
  if (text.size() < window_) return false;
  // `end` is the index of the window's last byte.
  size_t end = window_ - 1;
  while (end < text.size()) {
    const uint8_t shift = shift_[block_index(text.data() + end + 1 - kBlock)];
    if (shift != 0) {
      end += shift;
      continue;
    }
    const std::string_view at = text.substr(end + 1 - window_);
    for (const std::string& literal : literals_) {
      if (folded_prefix(at, literal)) return true;
    }
    ++end;
  }
  return false;
}

}  // namespace quellarix::plugins::web_log_plugin
