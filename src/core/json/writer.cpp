#include "core/json/writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QX_JSON_AVX2 1
#endif

namespace quellarix::core::json {

namespace {

// The escape of each byte below 0x20 and of the two characters that always
// need one; 0 means the byte is copied as it is.
constexpr char kShortEscape[] = {
    0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0,
};

constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Lays out the shortest round-trip digits of a float. `sci` is the output of
// std::to_chars in scientific form ("d.ddde±xx"), which gives the shortest
// digits but always with an exponent; the layout below uses plain notation
// for magnitudes in [1e-5, 1e16) and a sign-less exponent elsewhere.
char* layout_decimal(char* out, std::string_view sci) {
  if (!sci.empty() && sci.front() == '-') {
    *out++ = '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  char digits[32];
  int n = 0;
  for (char c : mantissa) {
    if (c != '.') digits[n++] = c;
  }
  const auto put = [&out](const char* from, int count) {
    std::memcpy(out, from, static_cast<size_t>(count));
    out += count;
  };
  const auto zeros = [&out](int count) {
    std::memset(out, '0', static_cast<size_t>(count));
    out += count;
  };
  // The value is 0.d1d2...dn times 10^point.
  const int point = exponent + 1;
  if (point > 0 && point <= 16) {
    if (n <= point) {
      put(digits, n);
      zeros(point - n);
      put(".0", 2);
    } else {
      put(digits, point);
      *out++ = '.';
      put(digits + point, n - point);
    }
  } else if (point > -5 && point <= 0) {
    put("0.", 2);
    zeros(-point);
    put(digits, n);
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      put(digits + 1, n - 1);
    }
    *out++ = 'e';
    out = std::to_chars(out, out + 8, point - 1).ptr;
  }
  return out;
}

template <class Float>
char* write_float(char* out, Float value) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return layout_decimal(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

template <class Float>
void append_float(std::string& out, Float value) {
  char buf[kMaxNumberText];
  out.append(buf, write_float(buf, value));
}

// Most text needs no escape at all: eight bytes are checked at a time, and a
// word holding a quotation mark, a backslash or a control byte tells where
// the first of them stands.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// One high bit per byte that needs an escape, exact at the lowest set bit
// (a borrow can only mark bytes above one that really matches); zero when
// the word needs none.
uint64_t escape_bits(uint64_t word) {
  const uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const uint64_t quote = word ^ (kOnes * '"');
  const uint64_t backslash = word ^ (kOnes * '\\');
  const uint64_t is_quote = (quote - kOnes) & ~quote;
  const uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return (below_space | is_quote | is_backslash) & kHighs;
}

#if defined(__SSE2__)
// The bytes of a block of sixteen that need an escape, as 0xff.
__m128i escape_block(__m128i block) {
  const __m128i below_space = _mm_set1_epi8(0x1f);
  // A byte below 0x20 is one whose unsigned maximum with 0x1f is 0x1f.
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                      _mm_cmpeq_epi8(_mm_max_epu8(block, below_space), below_space));
}

__m128i load_block(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

unsigned bit_mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }
#endif

// The escape length beyond the byte itself, by byte: 1 for a two-byte
// escape, 5 for \u00xx, 0 for a byte copied as it is.
constexpr std::array<uint8_t, 256> kExtraLength = [] {
  std::array<uint8_t, 256> extra{};
  for (size_t c = 0; c < extra.size(); ++c) {
    if (!needs_escape(static_cast<unsigned char>(c))) continue;
    extra[c] = (c == '"' || c == '\\' || kShortEscape[c] != 0) ? 1 : 5;
  }
  return extra;
}();

size_t extra_length(char c) { return kExtraLength[static_cast<unsigned char>(c)]; }

}  // namespace

#if defined(QX_JSON_AVX2)
namespace {

// Read on first use, after the processor's features are known.
bool has_avx2() {
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  return kHasAvx2;
}

// The bytes of a block of thirty-two that need an escape, as 0xff.
[[gnu::target("avx2")]] __m256i escape_block32(__m256i block) {
  const __m256i below_space = _mm256_set1_epi8(0x1f);
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\\'))),
      _mm256_cmpeq_epi8(_mm256_max_epu8(block, below_space), below_space));
}

[[gnu::target("avx2")]] __m256i load_block32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// A block's bytes that need an escape and, of those, the ones written as
// \u00xx, one bit each.
struct EscapeMasks {
  unsigned escapes;
  unsigned long_escapes;
};

[[gnu::target("avx2")]] EscapeMasks escape_masks32(__m256i block) {
  const __m256i escapes = escape_block32(block);
  const __m256i below_space = _mm256_cmpeq_epi8(_mm256_max_epu8(block, _mm256_set1_epi8(0x1f)), _mm256_set1_epi8(0x1f));
  // The short escapes are the bytes 8 to 13 but 11 (see string_length).
  const __m256i from_backspace = _mm256_sub_epi8(block, _mm256_set1_epi8(8));
  const __m256i backspace_to_cr =
      _mm256_cmpeq_epi8(_mm256_max_epu8(from_backspace, _mm256_set1_epi8(5)), _mm256_set1_epi8(5));
  const __m256i short_control = _mm256_andnot_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(11)), backspace_to_cr);
  return {static_cast<unsigned>(_mm256_movemask_epi8(escapes)),
          static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(short_control, below_space)))};
}

// string_length's extra bytes for a text of at least thirty-two bytes: its
// blocks of thirty-two, then its last thirty-two read as one block (which
// overlaps the ones counted) with the counted bytes' bits shifted off.
[[gnu::target("avx2,popcnt")]] size_t extra_length_avx2(std::string_view text) {
  size_t extra = 0;
  size_t from = 0;
  for (; from + 32 <= text.size(); from += 32) {
    const __m256i block = load_block32(text.data() + from);
    const __m256i escapes = escape_block32(block);
    if (_mm256_testz_si256(escapes, escapes)) continue;
    const EscapeMasks masks = escape_masks32(block);
    extra += static_cast<size_t>(__builtin_popcount(masks.escapes)) +
             4 * static_cast<size_t>(__builtin_popcount(masks.long_escapes));
  }
  if (from < text.size()) {
    const auto counted = static_cast<unsigned>(32 - (text.size() - from));
    const EscapeMasks masks = escape_masks32(load_block32(text.data() + text.size() - 32));
    extra += static_cast<size_t>(__builtin_popcount(masks.escapes >> counted)) +
             4 * static_cast<size_t>(__builtin_popcount(masks.long_escapes >> counted));
  }
  return extra;
}

}  // namespace
#endif

size_t string_length(std::string_view text) {
  size_t length = text.size() + 2;
  size_t from = 0;
#if defined(QX_JSON_AVX2)
  if (text.size() >= 32 && has_avx2()) return length + extra_length_avx2(text);
#endif
#if defined(__SSE2__)
  // Escapes are counted a block at a time: one more byte for each, four
  // more for each control byte without a short escape (\u00xx).
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i block = load_block(text.data() + from);
    const __m128i escapes = escape_block(block);
    if (bit_mask(escapes) == 0) continue;
    const __m128i below_space = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x1f)), _mm_set1_epi8(0x1f));
    // The short escapes are the bytes 8 to 13 but 11: a byte minus 8 is at
    // most 5 (unsigned) for those six.
    const __m128i from_backspace = _mm_sub_epi8(block, _mm_set1_epi8(8));
    const __m128i backspace_to_cr = _mm_cmpeq_epi8(_mm_max_epu8(from_backspace, _mm_set1_epi8(5)), _mm_set1_epi8(5));
    const __m128i short_control = _mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(11)), backspace_to_cr);
    const __m128i long_escapes = _mm_andnot_si128(short_control, below_space);
    // Each byte's extra length (0, 1 or 5), summed by the byte-sum instruction.
    const __m128i extra = _mm_or_si128(_mm_and_si128(escapes, _mm_set1_epi8(1)), _mm_and_si128(long_escapes, _mm_set1_epi8(4)));
    const __m128i sums = _mm_sad_epu8(extra, _mm_setzero_si128());
    length += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; from < text.size(); ++from) length += extra_length(text[from]);
  return length;
}

namespace {

// The escape of a byte that needs one, written at `out`.
char* put_escape(char* out, unsigned char c) {
  *out++ = '\\';
  if (c == '"' || c == '\\') {
    *out++ = static_cast<char>(c);
  } else if (kShortEscape[c] != 0) {
    *out++ = kShortEscape[c];
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = kHex[c >> 4];
    *out++ = kHex[c & 0xf];
  }
  return out;
}

#if defined(QX_JSON_AVX2)
// write_string's loop over blocks of thirty-two (see there).
[[gnu::target("avx2")]] char* write_blocks_avx2(char* out, const char*& in, const char* end) {
  while (end - in >= 32) {
    const __m256i block = load_block32(in);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
    const auto bits = static_cast<unsigned>(_mm256_movemask_epi8(escape_block32(block)));
    if (bits == 0) {
      in += 32;
      out += 32;
      continue;
    }
    const auto first = static_cast<size_t>(std::countr_zero(bits));
    out = put_escape(out + first, static_cast<unsigned char>(in[first]));
    in += first + 1;
  }
  return out;
}
#endif

}  // namespace

char* write_string(char* out, std::string_view text) {
  *out++ = '"';
  const char* in = text.data();
  const char* const end = in + text.size();
#if defined(QX_JSON_AVX2)
  if (text.size() >= 32 && has_avx2()) out = write_blocks_avx2(out, in, end);
#endif
  // While sixteen bytes of the text are left, this string's own output has
  // at least seventeen left (those bytes, escaped or not, and the closing
  // quotation mark): a whole block is stored, and the output moves on to
  // the first byte that needs an escape, which is written over it.
#if defined(__SSE2__)
  while (end - in >= 16) {
    const __m128i block = load_block(in);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned bits = bit_mask(escape_block(block));
    if (bits == 0) {
      in += 16;
      out += 16;
      continue;
    }
    const auto first = static_cast<size_t>(std::countr_zero(bits));
    out = put_escape(out + first, static_cast<unsigned char>(in[first]));
    in += first + 1;
  }
#endif
  while (end - in >= 8) {
    const uint64_t word = load_word(in);
    std::memcpy(out, &word, sizeof word);
    const uint64_t bits = escape_bits(word);
    if (bits == 0) {
      in += 8;
      out += 8;
      continue;
    }
    size_t first = 0;
    if constexpr (std::endian::native == std::endian::little) {
      first = static_cast<size_t>(std::countr_zero(bits)) >> 3;
    } else {
      while (!needs_escape(static_cast<unsigned char>(in[first]))) ++first;
    }
    out = put_escape(out + first, static_cast<unsigned char>(in[first]));
    in += first + 1;
  }
  for (; in < end; ++in) {
    const auto c = static_cast<unsigned char>(*in);
    if (needs_escape(c)) {
      out = put_escape(out, c);
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out++ = '"';
  return out;
}

void append_string(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + string_length(text));
  write_string(out.data() + at, text);
}

char* write_u64(char* out, uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

char* write_f32(char* out, float value) { return write_float(out, value); }

void append_u64(std::string& out, uint64_t value) {
  char buf[24];
  out.append(buf, write_u64(buf, value));
}

void append_i64(std::string& out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_u128(std::string& out, unsigned __int128 value) {
  // 2^128 has 39 decimal digits; fill from the end.
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(p, buf + sizeof buf);
}

void append_f32(std::string& out, float value) { append_float(out, value); }
void append_f64(std::string& out, double value) { append_float(out, value); }

}  // namespace quellarix::core::json
