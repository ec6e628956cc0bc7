#include "core/regex/folded_literals.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quellarix::core::regex {

namespace {

// Windows this long or longer are indexed by their last three bytes, shorter
// ones by their last two (or the one byte a one-byte window has): three
// bytes match fewer places of ordinary text, two leave a short window a
// longer step.
constexpr size_t kLongWindow = 6;

constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> table{};
  for (size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  }
  return table;
}();

template <bool folded>
unsigned char byte_of(char c) {
  if constexpr (folded) return kFold[static_cast<unsigned char>(c)];
  return static_cast<unsigned char>(c);
}

// The table slot of the `block` bytes ending at `last`, read as they stand
// (one load): two bytes are their own slot,
// three share slots by a multiplicative hash (bytes that share one share the
// smaller shift, which only costs a step). Three-byte blocks come with
// windows of six bytes or more, so the load's extra byte before the block
// lies inside the text.
template <size_t block>
uint32_t block_index(const char* last) {
  static_assert(block == 2 || block == 3);
  if constexpr (block == 2) {
    uint16_t bytes;
    std::memcpy(&bytes, last - 1, sizeof bytes);
    return bytes;
  } else {
    uint32_t bytes;
    std::memcpy(&bytes, last - 3, sizeof bytes);
    return ((bytes >> 8) * 0x9E3779B1u) >> 16;
  }
}

uint32_t block_index(size_t block, const char* last) {
  return block == 2 ? block_index<2>(last) : block_index<3>(last);
}

// Whether `literal` (folded when `folded`) stands at the start of `at`.
template <bool folded>
bool prefix_at(std::string_view at, std::string_view literal) {
  if (at.size() < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (byte_of<folded>(at[i]) != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}

// The first window end from `end` on (the index of the window's last byte)
// whose block may end a literal's window; the text's size when none does.
// While a window lies three longest shifts (`step`) short of the text's end,
// four shifts are taken a turn with one bounds test; two while it lies one
// such shift short.
template <size_t block>
size_t next_stop(const char* data, size_t size, size_t step, size_t end, const std::vector<uint8_t>& shifts) {
  const uint8_t* const table = shifts.data();
  // Moves `at` on by its shift; false at a place where a window may end.
  const auto moved = [&](size_t& at) {
    const uint8_t shift = table[block_index<block>(data + at)];
    at += shift;
    return shift != 0;
  };
  while (end + 3 * step < size) {
    if (!moved(end) || !moved(end) || !moved(end) || !moved(end)) return end;
  }
  while (end + step < size) {
    if (!moved(end) || !moved(end)) return end;
  }
  while (end < size) {
    const uint8_t shift = shifts[block_index<block>(data + end)];
    if (shift == 0) return end;
    end += shift;
  }
  return size;
}

// The search proper; `end` walks the index of the window's last byte. The
// shift table holds every case form of the literals' blocks, so the text is
// read unfolded; only where a window may end is its block folded, to find
// the literals that end there.
template <size_t block, bool folded>
bool scan(std::string_view text, size_t window, const std::vector<uint8_t>& shifts,
          const std::vector<std::string>& literals, const std::vector<uint32_t>& ends,
          const std::vector<uint64_t>& heads) {
  const char* const data = text.data();
  const size_t step = window - block + 1;  // no shift is longer
  for (size_t end = next_stop<block>(data, text.size(), step, window - 1, shifts); end < text.size();
       end = next_stop<block>(data, text.size(), step, end + 1, shifts)) {
    // Most windows that end like a literal do not start like one: their
    // first two bytes, as the text holds them, turn them away.
    const uint32_t head = block_index<2>(data + end + 2 - window);
    if ((heads[head >> 6] >> (head & 63) & 1) == 0) continue;
    char lowered[4] = {};
    for (size_t i = 0; i < 4 && i <= end; ++i) lowered[3 - i] = static_cast<char>(byte_of<folded>(data[end - i]));
    const uint32_t slot = block_index<block>(lowered + 3);
    // Only the literals whose window ends in this slot can start here; they
    // sit together, in slot order.
    const std::string_view at = text.substr(end + 1 - window);
    for (auto i = static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), slot) - ends.begin());
         i < literals.size() && ends[i] == slot; ++i) {
      if (prefix_at<folded>(at, literals[i])) return true;
    }
  }
  return false;
}

template <bool folded>
bool scan(size_t block, std::string_view text, size_t window, const std::vector<uint8_t>& shifts,
          const std::vector<std::string>& literals, const std::vector<uint32_t>& ends,
          const std::vector<uint64_t>& heads) {
  switch (block) {
    case 2: return scan<2, folded>(text, window, shifts, literals, ends, heads);
    default: return scan<3, folded>(text, window, shifts, literals, ends, heads);
  }
}

// A block of one to three bytes laid out as block_index reads it, after
// three leading bytes of no account; `last` points at its last byte.
struct LaidBlock {
  explicit LaidBlock(std::string_view block) : size(block.size()) { std::memcpy(bytes + 3, block.data(), size); }
  const char* last() const { return bytes + 2 + size; }

  char bytes[7] = {};
  size_t size;
};

uint32_t slot_of(std::string_view block) {
  const LaidBlock laid(block);
  return block_index(laid.size, laid.last());
}

// Calls f(last) with every form of `block` the text may hold: each lower-case
// letter in either case when `fold`, the block as it is otherwise.
template <typename F>
void for_each_case_form(std::string_view block, bool fold, F&& f) {
  LaidBlock laid(block);
  std::vector<size_t> letters;
  for (size_t i = 0; fold && i < block.size(); ++i) {
    if (block[i] >= 'a' && block[i] <= 'z') letters.push_back(3 + i);
  }
  for (size_t form = 0; form < (size_t{1} << letters.size()); ++form) {
    for (size_t k = 0; k < letters.size(); ++k) {
      const char lower = block[letters[k] - 3];
      laid.bytes[letters[k]] = (form >> k & 1) != 0 ? static_cast<char>(lower - ('a' - 'A')) : lower;
    }
    f(laid.last());
  }
}

}  // namespace

FoldedLiteralSet::FoldedLiteralSet(std::initializer_list<std::string_view> literals) {
  for (std::string_view literal : literals) literals_.emplace_back(literal);
  build();
}

FoldedLiteralSet::FoldedLiteralSet(const std::vector<std::string>& literals, bool fold_ascii_case)
    : fold_(fold_ascii_case), literals_(literals) {
  build();
}

void FoldedLiteralSet::build() {
  if (literals_.empty()) throw std::invalid_argument("folded literal set: no literals");
  const auto stays_itself = [&](const std::string& literal) {
    return !fold_ || std::none_of(literal.begin(), literal.end(),
                                  [](char c) { return byte_of<true>(c) != static_cast<unsigned char>(c) ||
                                                      (c >= 'a' && c <= 'z'); });
  };
  std::vector<std::string> skipped;
  for (std::string& literal : literals_) {
    if (literal.empty()) everywhere_ = true;
    if (literal.size() >= 3) {
      skipped.push_back(std::move(literal));
    } else if (stays_itself(literal)) {
      short_.push_back(std::move(literal));
    } else {
      // Each case form of a short literal with letters is searched as it
      // stands: left among the others it would cut the window to its own
      // one or two bytes, and the skipping search would read every byte.
      std::string folded(literal.size(), '\0');
      std::transform(literal.begin(), literal.end(), folded.begin(),
                     [](char c) { return static_cast<char>(byte_of<true>(c)); });
      for_each_case_form(folded, true, [&](const char* last) {
        short_.emplace_back(last + 1 - folded.size(), folded.size());
      });
    }
  }
  // Repeats would only be searched again.
  std::sort(short_.begin(), short_.end());
  short_.erase(std::unique(short_.begin(), short_.end()), short_.end());
  literals_ = std::move(skipped);
  if (everywhere_ || literals_.empty()) return;
  window_ = std::numeric_limits<size_t>::max();
  for (std::string& literal : literals_) {
    if (fold_) {
      std::transform(literal.begin(), literal.end(), literal.begin(),
                     [](char c) { return static_cast<char>(byte_of<true>(c)); });
    }
    window_ = std::min(window_, literal.size());
  }
  // A shift is at most window_ - block_ + 1 and must fit a byte.
  window_ = std::min<size_t>(window_, 255);
  // Every literal left has three bytes at least: shorter ones are searched
  // apart above.
  block_ = window_ >= kLongWindow ? 3 : 2;
  shift_.assign(size_t{1} << 16, static_cast<uint8_t>(window_ - block_ + 1));
  heads_.assign((size_t{1} << 16) / 64, 0);
  std::vector<std::pair<uint32_t, std::string>> by_end;
  for (std::string& literal : literals_) {
    // The block ending at byte j of the literal's first window_ bytes lies
    // window_ - 1 - j bytes before that window's end; the text may hold it
    // in any case form.
    for (size_t j = block_ - 1; j < window_; ++j) {
      const uint8_t to_end = static_cast<uint8_t>(window_ - 1 - j);
      for_each_case_form(std::string_view(literal).substr(j + 1 - block_, block_), fold_, [&](const char* last) {
        uint8_t& shift = shift_[block_index(block_, last)];
        shift = std::min(shift, to_end);
      });
    }
    for_each_case_form(std::string_view(literal).substr(0, 2), fold_, [&](const char* last) {
      const uint32_t head = block_index<2>(last);
      heads_[head >> 6] |= uint64_t{1} << (head & 63);
    });
    by_end.emplace_back(slot_of(std::string_view(literal).substr(window_ - block_, block_)), std::move(literal));
  }
  std::stable_sort(by_end.begin(), by_end.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  literals_.clear();
  ends_.clear();
  for (auto& [end, literal] : by_end) {
    ends_.push_back(end);
    literals_.push_back(std::move(literal));
  }
}

bool FoldedLiteralSet::contains_any(std::string_view text) const {
  if (everywhere_) return true;
  for (const std::string& literal : short_) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  if (literals_.empty() || text.size() < window_) return false;
  return fold_ ? scan<true>(block_, text, window_, shift_, literals_, ends_, heads_)
               : scan<false>(block_, text, window_, shift_, literals_, ends_, heads_);
}

}  // namespace quellarix::core::regex
