// Checked number parsing and saturating arithmetic. Numbers read from tool
// output go through these: the whole text must be the number (no spaces, no
// trailing bytes), and values that do not fit are refused rather than wrapped.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quellarix::core::text {

// Decimal integers: an optional sign then one or more ASCII digits. "+" is
// allowed for every type, "-" only for signed ones ("-0" is refused by the
// unsigned parsers). Empty text, a lone sign, any other byte, or a value out
// of range gives nullopt.
[[nodiscard]] std::optional<uint64_t> parse_u64(std::string_view s);
[[nodiscard]] std::optional<int64_t> parse_i64(std::string_view s);
[[nodiscard]] std::optional<uint32_t> parse_u32(std::string_view s);

// Decimal floating point: an optional sign, then "inf", "infinity" or "nan"
// (any case), or digits with an optional "." (at least one digit on either
// side) and an optional exponent ("e" or "E", optional sign, digits). The
// result is correctly rounded; magnitudes beyond the double range become
// infinity, below it zero. No hexadecimal, no "_", no surrounding spaces.
[[nodiscard]] std::optional<double> parse_f64(std::string_view s);

[[nodiscard]] constexpr uint64_t sat_add(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

[[nodiscard]] constexpr uint64_t sat_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

[[nodiscard]] constexpr uint64_t sat_mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

// One more, or the type's largest value when it is there already: a count
// read from a long input stops at the top instead of wrapping to zero.
template <std::integral T>
constexpr void saturating_increment(T& count) {
  if (count < std::numeric_limits<T>::max()) ++count;
}

}  // namespace quellarix::core::text
