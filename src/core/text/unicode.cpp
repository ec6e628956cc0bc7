#include "core/text/unicode.hpp"

#include "core/text/ascii_scan.hpp"
#include "core/text/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

namespace quellarix::core::text {

namespace {

bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decode_at(std::string_view s, size_t i) {
  if (i >= s.size()) return {kReplacementChar, 0};
  auto* p = reinterpret_cast<const uint8_t*>(s.data() + i);
  if (*p < 0x80) return {*p, 1};
  const int32_t length = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
  int32_t next = 0;
  UChar32 c = 0;
  U8_NEXT(p, next, length, c);
  // ICU skips a whole ill-formed subsequence; we take one byte at a time so
  // that every byte stays individually addressable.
  if (c < 0) return {kReplacementChar, 1};
  return {static_cast<char32_t>(c), static_cast<size_t>(next)};
}

Decoded decode_before(std::string_view s, size_t i) {
  if (i == 0) return {kReplacementChar, 0};
  i = std::min(i, s.size());
  const size_t start = floor_char_boundary(s, i - 1);
  Decoded d = decode_at(s, start);
  // When `i` is not a boundary the character starting at `start` reaches past
  // it; only the bytes before `i` are reported, each one invalid on its own.
  if (start + d.size > i) return {kReplacementChar, 1};
  return d;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  char buf[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  out.append(buf, static_cast<size_t>(n));
}

bool is_valid_utf8(std::string_view s) { return measure_utf8(s).has_value(); }

std::optional<Utf8Measure> measure_utf8(std::string_view s) {
  // Runs of ASCII, the bulk of any log, go by in blocks; each other
  // character is decoded where it stands.
  Utf8Measure measure{s.size(), 0x7F};
  for (size_t i = detail::first_non_ascii(s, 0); i < s.size(); i = detail::first_non_ascii(s, i)) {
    const Decoded d = decode_at(s, i);
    if (d.size == 1) return std::nullopt;  // a non-ASCII single byte is always invalid
    measure.chars -= d.size - 1;
    measure.widest = std::max(measure.widest, d.value);
    i += d.size;
  }
  return measure;
}

namespace {

template <typename Unit>
void decode_utf8_into(std::string_view s, Unit* out) {
  for (size_t i = 0; i < s.size();) {
    // The run of ASCII up to the next character above it, widened unit by
    // unit (one copy for single bytes).
    const size_t run_end = detail::first_non_ascii(s, i);
    if constexpr (sizeof(Unit) == 1) {
      std::memcpy(out, s.data() + i, run_end - i);
      out += run_end - i;
    } else {
      for (size_t k = i; k < run_end; ++k) *out++ = static_cast<unsigned char>(s[k]);
    }
    if (run_end == s.size()) return;
    const Decoded d = decode_at(s, run_end);
    *out++ = static_cast<Unit>(d.value);
    i = run_end + d.size;
  }
}

}  // namespace

void decode_utf8(std::string_view s, uint8_t* out) { decode_utf8_into(s, out); }
void decode_utf8(std::string_view s, uint16_t* out) { decode_utf8_into(s, out); }
void decode_utf8(std::string_view s, uint32_t* out) { decode_utf8_into(s, out); }

bool is_char_boundary(std::string_view s, size_t i) {
  if (i == 0 || i == s.size()) return true;
  if (i > s.size()) return false;
  if (!is_continuation_byte(static_cast<unsigned char>(s[i]))) return true;
  // A continuation byte is inside a character only when a well-formed
  // sequence starting at one of the three bytes before it covers it. Such a
  // sequence begins with a lead byte, and nothing behind a lead byte or an
  // ASCII byte can reach past it.
  for (size_t back = 1; back <= 3 && back <= i; ++back) {
    const auto b = static_cast<unsigned char>(s[i - back]);
    if (is_continuation_byte(b)) continue;
    if (!U8_IS_LEAD(b)) return true;
    return decode_at(s, i - back).size <= back;
  }
  return true;
}

size_t floor_char_boundary(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  while (!is_char_boundary(s, i)) --i;
  return i;
}

size_t ceil_char_boundary(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  while (!is_char_boundary(s, i)) ++i;
  return i;
}

std::string_view truncate_bytes(std::string_view s, size_t max_bytes) {
  return s.substr(0, floor_char_boundary(s, max_bytes));
}

std::string_view take_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (; n > 0 && i < s.size(); --n) i += decode_at(s, i).size;
  return s.substr(0, i);
}

size_t char_count(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) i += decode_at(s, i).size;
  return count;
}

bool is_white_space(char32_t c) {
  // The ASCII members are stable since Unicode 1.1 and on the hot path of
  // every trim; the rest comes from ICU.
  if (c < 0x80) return core::text::is_ascii_space_byte(c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_uppercase(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

namespace {

using Utf8CaseMapper = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&,
                                icu::Edits*, UErrorCode&);

// ICU takes 32-bit lengths. Larger texts are mapped in pieces cut right after
// a line feed where there is one: a line feed is neither cased nor
// case-ignorable, so no context-sensitive rule (final sigma) looks across it.
constexpr size_t kMaxPiece = size_t{1} << 30;

std::string map_case(std::string_view s, Utf8CaseMapper mapper) {
  std::string out;
  out.reserve(s.size());
  icu::StringByteSink<std::string> sink(&out);
  while (!s.empty()) {
    size_t piece = s.size();
    if (piece > kMaxPiece) {
      const size_t nl = s.rfind('\n', kMaxPiece - 1);
      piece = nl != std::string_view::npos ? nl + 1 : floor_char_boundary(s, kMaxPiece);
    }
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale; nullptr would pick up the process default.
    mapper("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(piece)), sink, nullptr,
           status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) {
      throw std::runtime_error(std::string("ICU case mapping failed: ") + u_errorName(status));
    }
    s.remove_prefix(piece);
  }
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view s) {
  // Root-locale case mapping of ASCII is plain A-Z <-> a-z.
  if (all_ascii(s)) return ascii_lower(s);
  return map_case(s, &icu::CaseMap::utf8ToLower);
}

std::string to_upper_full(std::string_view s) {
  if (all_ascii(s)) return ascii_upper(s);
  return map_case(s, &icu::CaseMap::utf8ToUpper);
}

}  // namespace quellarix::core::text
