// Hashing and comparing short texts (references, words, addresses, keys)
// a word at a time, for the flat tables that look them up by the thousand:
// a text of up to sixteen bytes takes two overlapping loads, not a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quellarix::core::text {

// A hash of `w` read eight bytes at a time; a short text in two
// overlapping loads or by its first, middle and last byte. The empty text
// hashes as its length alone.
[[nodiscard]] inline uint64_t hash_text(std::string_view w) {
  const char* p = w.data();
  const size_t n = w.size();
  const auto load64 = [](const char* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  const auto load32 = [](const char* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return uint64_t{v};
  };
  uint64_t h = 0x9E3779B97F4A7C15u ^ n;
  const auto mix = [&](uint64_t v) {
    h = (h ^ v) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) mix(load64(p + i));
    mix(load64(p + n - 8));
  } else if (n >= 4) {
    mix(load32(p) | (load32(p + n - 4) << 32));
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    mix((byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1));
  }
  return h;
}

// Whether two texts are the same bytes.
[[nodiscard]] inline bool same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8 && n <= 16) {
    uint64_t x[2], y[2];
    std::memcpy(&x[0], p, 8);
    std::memcpy(&x[1], p + n - 8, 8);
    std::memcpy(&y[0], q, 8);
    std::memcpy(&y[1], q + n - 8, 8);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  if (n >= 4 && n < 8) {
    uint32_t x[2], y[2];
    std::memcpy(&x[0], p, 4);
    std::memcpy(&x[1], p + n - 4, 4);
    std::memcpy(&y[0], q, 4);
    std::memcpy(&y[1], q + n - 4, 4);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  return n == 0 || (n < 4 ? p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1] : std::memcmp(p, q, n) == 0);
}

}  // namespace quellarix::core::text
