#include "core/text/number.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#include "core/text/text.hpp"

namespace quellarix::core::text {

namespace {

template <typename T>
std::optional<T> parse_integer(std::string_view s) {
  // std::from_chars takes "-" (for signed types) but not "+", and we must
  // refuse "+-5", so the sign is checked here and the rest must start with a
  // digit.
  std::string_view body = s;
  if (!body.empty() && body[0] == '+') {
    body.remove_prefix(1);
    if (body.empty() || !is_ascii_digit(body[0])) return std::nullopt;
  } else if (std::is_signed_v<T> && !body.empty() && body[0] == '-') {
    if (body.size() < 2 || !is_ascii_digit(body[1])) return std::nullopt;
  } else if (body.empty() || !is_ascii_digit(body[0])) {
    return std::nullopt;
  }
  T value{};
  const char* end = body.data() + body.size();
  auto [ptr, ec] = std::from_chars(body.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

constexpr int64_t kExponentClamp = int64_t{1} << 40;

int64_t clamp_exponent(int64_t v) {
  return v > kExponentClamp ? kExponentClamp : (v < -kExponentClamp ? -kExponentClamp : v);
}

// Checks the digits form of the float grammar (sign already removed) and
// returns the decimal exponent of the leading significant digit (1.5e3 -> 3,
// 0.02 -> -2), clamped far beyond the double range; the lowest value for a
// zero mantissa. nullopt when the grammar does not hold.
std::optional<int64_t> decimal_magnitude(std::string_view s) {
  size_t i = 0;
  int64_t significant_int_digits = 0;
  int64_t fraction_leading_zeros = 0;
  bool seen_significant = false;
  size_t digits = 0;
  for (; i < s.size() && is_ascii_digit(s[i]); ++i, ++digits) {
    if (s[i] != '0') seen_significant = true;
    if (seen_significant) significant_int_digits = clamp_exponent(significant_int_digits + 1);
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_ascii_digit(s[i]); ++i, ++digits) {
      if (s[i] != '0') seen_significant = true;
      if (!seen_significant) fraction_leading_zeros = clamp_exponent(fraction_leading_zeros + 1);
    }
  }
  if (digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    const size_t exponent_start = i;
    for (; i < s.size() && is_ascii_digit(s[i]); ++i) {
      exponent = clamp_exponent(exponent * 10 + (s[i] - '0'));
    }
    if (i == exponent_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  // A zero mantissa is zero whatever the exponent says.
  if (!seen_significant) return -kExponentClamp;
  const int64_t lead = significant_int_digits > 0 ? significant_int_digits - 1
                                                  : -(fraction_leading_zeros + 1);
  return lead + exponent;
}

}  // namespace

std::optional<uint64_t> parse_u64(std::string_view s) { return parse_integer<uint64_t>(s); }
std::optional<int64_t> parse_i64(std::string_view s) { return parse_integer<int64_t>(s); }
std::optional<uint32_t> parse_u32(std::string_view s) { return parse_integer<uint32_t>(s); }

std::optional<double> parse_f64(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (eq_ignore_ascii_case(body, "inf") || eq_ignore_ascii_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (eq_ignore_ascii_case(body, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }
  // The grammar is checked here: std::from_chars would also take forms such
  // as "nan(...)" that are not numbers in tool output.
  const std::optional<int64_t> magnitude = decimal_magnitude(body);
  if (!magnitude) return std::nullopt;
  double value = 0;
  const char* end = body.data() + body.size();
  auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched; the decimal exponent tells which
    // side of the range the number fell off.
    value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return sign * value;
}

}  // namespace quellarix::core::text
