/*
 * Copies a byte string into a new one, passing well-formed UTF-8 through unchanged and writing
 * U+FFFD for ill-formed stretches; a helper sizes what stands at one offset and the loop advances
 * by that length.
 */
#include "core/text/utf8_repair.hpp"

#include <cstdint>

namespace quellarix::core::text {

namespace {

// Length of the well-formed sequence at `i`, or 0 with `*bad` set to the
// length of the maximal invalid subpart to replace.
size_t sequence_length(std::string_view s, size_t i, size_t* bad) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  const size_t n = s.size();
  if (c < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // Only the second byte's range is narrowed, which refuses overlong forms, surrogates and
    // values past U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  size_t k = 1;
  // On a break, k counts the bytes that fitted: E2 82 41 stops at k = 2, so two bytes are replaced
  // and 41 is read next.
  for (; k <= need; ++k) {
    if (i + k >= n) break;
    const uint8_t t = b(i + k);
    const uint8_t l = k == 1 ? lo : 0x80;
    const uint8_t h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) break;
  }
  if (k > need) return need + 1;
  *bad = k;
  return 0;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad = 0;
    const size_t len = sequence_length(bytes, i, &bad);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

}  // namespace quellarix::core::text
