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

namespace quellarix::core::json {

namespace {

// The escape of each byte below 0x20 and of the two characters that always
// need one; 0 means the byte is copied as it is.
constexpr char kShortEscape[] = {
    0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0,
};

constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// memcpy, for a count that may be zero with a null source (an empty view).
char* copy_bytes(char* out, const char* from, size_t count) {
  if (count != 0) std::memcpy(out, from, count);
  return out + count;
}

// Lays out the shortest round-trip digits of a float. `sci` is the output of
// std::to_chars in scientific form ("d.ddde±xx"), which gives the shortest
// digits but always with an exponent; the layout below uses plain notation
// for magnitudes in [1e-5, 1e16) and a sign-less exponent elsewhere.
void layout_decimal(std::string& out, std::string_view sci) {
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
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
  // The value is 0.d1d2...dn times 10^point.
  const int point = exponent + 1;
  std::string_view d(digits, static_cast<size_t>(n));
  if (point > 0 && point <= 16) {
    if (n <= point) {
      out += d;
      out.append(static_cast<size_t>(point - n), '0');
      out += ".0";
    } else {
      out += d.substr(0, static_cast<size_t>(point));
      out += '.';
      out += d.substr(static_cast<size_t>(point));
    }
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += d;
  } else {
    out += d.front();
    if (n > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += 'e';
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, point - 1);
    out.append(buf, r.ptr);
  }
}

template <class Float>
void append_float(std::string& out, Float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  layout_decimal(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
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

// The position of the first byte from `from` on that needs an escape, or the
// text's size. Blocks of sixteen bytes, then words of eight, are read whole;
// in one that holds such a byte, its lowest marked byte is the first (the
// bytes lie in memory order, lowest first).
size_t next_escape(const char* data, size_t size, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const unsigned bits = bit_mask(escape_block(load_block(data + i)));
    if (bits != 0) return i + static_cast<size_t>(std::countr_zero(bits));
  }
#endif
  for (; i + 8 <= size; i += 8) {
    const uint64_t bits = escape_bits(load_word(data + i));
    if (bits == 0) continue;
    if constexpr (std::endian::native == std::endian::little) return i + (static_cast<size_t>(std::countr_zero(bits)) >> 3);
    break;
  }
  for (; i < size; ++i) {
    if (needs_escape(static_cast<unsigned char>(data[i]))) return i;
  }
  return size;
}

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

size_t string_length(std::string_view text) {
  size_t length = text.size() + 2;
  size_t from = 0;
#if defined(__SSE2__)
  // Escapes are counted a block at a time: one more byte for each, four
  // more for each control byte without a short escape (\u00xx).
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i block = load_block(text.data() + from);
    const __m128i escapes = escape_block(block);
    if (bit_mask(escapes) == 0) continue;
    const __m128i below_space = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x1f)), _mm_set1_epi8(0x1f));
    __m128i short_control = _mm_setzero_si128();
    for (const char c : {'\b', '\t', '\n', '\f', '\r'}) {
      short_control = _mm_or_si128(short_control, _mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
    }
    const __m128i long_escapes = _mm_andnot_si128(short_control, below_space);
    // Each byte's extra length (0, 1 or 5), summed by the byte-sum instruction.
    const __m128i extra = _mm_or_si128(_mm_and_si128(escapes, _mm_set1_epi8(1)), _mm_and_si128(long_escapes, _mm_set1_epi8(4)));
    const __m128i sums = _mm_sad_epu8(extra, _mm_setzero_si128());
    length += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (size_t at = next_escape(text.data(), text.size(), from); at < text.size();
       at = next_escape(text.data(), text.size(), at + 1)) {
    length += extra_length(text[at]);
  }
  return length;
}

char* write_string(char* out, std::string_view text) {
  *out++ = '"';
  const char* const data = text.data();
  size_t run = 0;
  for (size_t at = next_escape(data, text.size(), 0); at < text.size(); at = next_escape(data, text.size(), at + 1)) {
    const auto c = static_cast<unsigned char>(data[at]);
    out = copy_bytes(out, data + run, at - run);
    run = at + 1;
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
  }
  out = copy_bytes(out, data + run, text.size() - run);
  *out++ = '"';
  return out;
}

void append_string(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + string_length(text));
  write_string(out.data() + at, text);
}

void append_u64(std::string& out, uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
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
