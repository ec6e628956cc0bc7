// Where the first byte from 0x80 up stands in a text: the step that the
// UTF-8 check and the ASCII test share. Logs are nearly all ASCII, so most of
// a text goes by in 64-byte blocks, each tested with one byte mask.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellarix::core::text::detail {

// The offset of the first byte of `s` at or after `i` that is 0x80 or above,
// or s.size() when there is none.
[[nodiscard]] inline std::size_t first_non_ascii(std::string_view s, std::size_t i) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  if (i >= n) return n;
#if defined(__SSE2__)
  if (n >= 16) {
    while (n - i >= 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
      i += 64;
    }
    while (n - i >= 16) {
      const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 16;
    }
    if (i == n) return n;
    // The last sixteen bytes, overlapping bytes before `i` (whose bits are
    // dropped): the first bit left is the first byte wanted.
    const std::size_t base = n - 16;
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + base)))) &
        (~0u << (i - base));
    return mask == 0 ? n : base + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t word;
    while (n - i >= 8) {
      std::memcpy(&word, p + i, sizeof word);
      if ((word & kHighBits) != 0) return i + static_cast<std::size_t>(std::countr_zero(word & kHighBits)) / 8;
      i += 8;
    }
    if (i == n) return n;
    if (n >= 8) {
      // The last eight bytes, overlapping as above.
      const std::size_t base = n - 8;
      std::memcpy(&word, p + base, sizeof word);
      const std::uint64_t high = word & kHighBits & (~std::uint64_t{0} << (8 * (i - base)));
      return high == 0 ? n : base + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return i;
  }
  return n;
}

}  // namespace quellarix::core::text::detail
