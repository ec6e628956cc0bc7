/*
 * Holds the number parsers, the clamping arithmetic and the counter increment to tables of inputs
 * and exact results. The parsers return an optional, so a rejected text is nullopt and cannot be
 * confused with zero. The two families treat range differently: an integer that does not fit is
 * rejected, while a floating-point value saturates to infinity or falls to zero. Table rows run
 * under SCOPED_TRACE, so a failure names its input.
 */
#include "core/text/number.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quellarix::core::text {
namespace {

using namespace std::string_view_literals;

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Texts no integer parser accepts.
constexpr std::string_view kNotIntegers[] = {
    ""sv,   "+"sv,   "-"sv,    "++5"sv,  "+-5"sv,  "-+5"sv, "--5"sv,  " 5"sv,
    "5 "sv, "5\n"sv, "0x10"sv, "1_000"sv, "1.0"sv, "1e3"sv, "١٢"sv,   "５"sv,
    "5a"sv, "a5"sv,  "\0"sv,  "5\0"sv,
};

// The sv literals carry their length, so "5\0" is two bytes; a parser that stopped at the zero
// byte would take it for 5.
TEST(ParseInteger, RejectsMalformedText) {
  for (std::string_view s : kNotIntegers) {
    // Printed in escaped form, so that control and zero bytes can be read in a failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    EXPECT_EQ(parse_u64(s), std::nullopt);
    EXPECT_EQ(parse_i64(s), std::nullopt);
    EXPECT_EQ(parse_u32(s), std::nullopt);
  }
}

// The widths have separate columns because 4294967296 fits 64 bits but not 32. Overflow is judged
// by value, not by digit count: a long run of zeros before a 1 is still 1.
TEST(ParseInteger, Unsigned) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> u64;
    std::optional<uint32_t> u32;
  };
  const Case cases[] = {
      {"0"sv, 0, 0},
      {"+5"sv, 5, 5},
      {"007"sv, 7, 7},
      {"-0"sv, std::nullopt, std::nullopt},  // no minus sign for unsigned types
      {"-5"sv, std::nullopt, std::nullopt},
      {"4294967295"sv, 4294967295u, 4294967295u},
      {"4294967296"sv, 4294967296u, std::nullopt},
      {"18446744073709551615"sv, kU64Max, std::nullopt},
      {"+18446744073709551615"sv, kU64Max, std::nullopt},
      {"18446744073709551616"sv, std::nullopt, std::nullopt},
      {"99999999999999999999999"sv, std::nullopt, std::nullopt},
      {"000000000000000000000000000001"sv, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_u64(c.text), c.u64);
    EXPECT_EQ(parse_u32(c.text), c.u32);
  }
}

// The negative range reaches one further than the positive: 9223372036854775808 is rejected, but
// with a minus sign it is kI64Min. Reading the digits into an int64_t first and negating
// afterwards would lose that value.
TEST(ParseInteger, Signed) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"0"sv, 0},
      {"-0"sv, 0},
      {"+0"sv, 0},
      {"-42"sv, -42},
      {"+42"sv, 42},
      {"9223372036854775807"sv, kI64Max},
      {"9223372036854775808"sv, std::nullopt},
      {"-9223372036854775808"sv, kI64Min},
      {"-9223372036854775809"sv, std::nullopt},
      {"18446744073709551615"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_i64(c.text), c.value);
  }
}

// Results are compared exactly, without a tolerance. A zero mantissa stays zero whatever the
// exponent, so "0.000e400" is 0 although "-1e400" is infinite.
TEST(ParseF64, Values) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view text;
    double value;
  };
  const Case cases[] = {
      {"0"sv, 0.0},
      {"1.5"sv, 1.5},
      {"+1.5"sv, 1.5},
      {"-1.5"sv, -1.5},
      {"1."sv, 1.0},
      {".5"sv, 0.5},
      {"-.5"sv, -0.5},
      {"0.1"sv, 0.1},
      {"1e3"sv, 1000.0},
      {"1E+3"sv, 1000.0},
      {"25e-1"sv, 2.5},
      {"007.50"sv, 7.5},
      {"1.7976931348623157e308"sv, std::numeric_limits<double>::max()},
      {"5e-324"sv, std::numeric_limits<double>::denorm_min()},
      {"inf"sv, inf},
      {"+INF"sv, inf},
      {"-Infinity"sv, -inf},
      // Out of range: overflow saturates to infinity, underflow to zero.
      {"1.8e308"sv, inf},
      {"-1e400"sv, -inf},
      {"123456789e99999999999999999999"sv, inf},
      {"1e-400"sv, 0.0},
      {"0.0000001e-99999999999999999999"sv, 0.0},
      {"0e99999999999999999999"sv, 0.0},
      {"0.000e400"sv, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<double> got = parse_f64(c.text);
    // Ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.value);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(*got), std::signbit(c.value));
  }
}

TEST(ParseF64, SignedZeroAndNan) {
  EXPECT_TRUE(std::signbit(*parse_f64("-0")));
  // A negative value that underflows keeps its sign and becomes -0.0.
  EXPECT_TRUE(std::signbit(*parse_f64("-1e-400")));
  EXPECT_FALSE(std::signbit(*parse_f64("+0.0")));
  for (std::string_view s : {"nan"sv, "NaN"sv, "-nan"sv, "+NAN"sv}) {
    SCOPED_TRACE(s);
    std::optional<double> got = parse_f64(s);
    ASSERT_TRUE(got.has_value());
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(*got));
  }
}

// The whole text must be a decimal number, with a digit on at least one side of the point and at
// least one after an exponent mark. strtod is looser: it takes leading blanks, hexadecimal such as
// "0x1p3", and a valid prefix of "1.5.2".
TEST(ParseF64, RejectsMalformedText) {
  for (std::string_view s :
       {""sv, "+"sv, "-"sv, "."sv, "+."sv, "e5"sv, ".e5"sv, "1e"sv, "1e+"sv, "1e-"sv, " 1"sv,
        "1 "sv, "1.5.2"sv, "+-1"sv, "--1"sv, "0x1p3"sv, "0x10"sv, "1_000"sv, "nan(1)"sv,
        "infx"sv, "infinit"sv, "in"sv, "1,5"sv, "1e5.0"sv, "١.٥"sv, "1d"sv, "1f"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    EXPECT_EQ(parse_f64(s), std::nullopt);
  }
}

// The rows sit on both sides of the limit: 2^32 * 2^32 is 2^64, one past the top, and clamps,
// while (2^32 - 1) * (2^32 + 1) is 2^64 - 1, the top itself.
TEST(SaturatingArithmetic, ClampsAtTheEdges) {
  struct Case {
    uint64_t a, b, sum, difference, product;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {2, 3, 5, 0, 6},
      {10, 3, 13, 7, 30},
      {kU64Max, 0, kU64Max, kU64Max, 0},
      {kU64Max, 1, kU64Max, kU64Max - 1, kU64Max},
      {kU64Max - 1, 1, kU64Max, kU64Max - 2, kU64Max - 1},
      {uint64_t{1} << 32, uint64_t{1} << 32, uint64_t{1} << 33, 0, kU64Max},
      {uint64_t{1} << 63, 2, (uint64_t{1} << 63) + 2, (uint64_t{1} << 63) - 2, kU64Max},
      {(uint64_t{1} << 32) - 1, (uint64_t{1} << 32) + 1, uint64_t{1} << 33, 0, kU64Max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(sat_add(c.a, c.b), c.sum);
    EXPECT_EQ(sat_add(c.b, c.a), c.sum);
    // Checked in one order only, as subtraction is not symmetric; 2 - 3 clamps to 0.
    EXPECT_EQ(sat_sub(c.a, c.b), c.difference);
    EXPECT_EQ(sat_mul(c.a, c.b), c.product);
    EXPECT_EQ(sat_mul(c.b, c.a), c.product);
  }
}

}  // namespace
}  // namespace quellarix::core::text

namespace quellarix::core::text {
namespace {

// Counters of every width stop at their top: the plugins count in int32
// and uint64, and neither may wrap to zero or to a negative count.
template <class T>
void check_saturating_increment() {
  T n = 0;
  saturating_increment(n);
  EXPECT_EQ(n, T{1});
  // Starting one below the top, the first increment must still count and the second must change
  // nothing: for uint8_t, 254 goes to 255 and stays there.
  n = std::numeric_limits<T>::max() - 1;
  saturating_increment(n);
  EXPECT_EQ(n, std::numeric_limits<T>::max());
  saturating_increment(n);
  EXPECT_EQ(n, std::numeric_limits<T>::max());
}

TEST(SaturatingIncrement, StopsAtTheTop) {
  check_saturating_increment<int32_t>();
  check_saturating_increment<uint64_t>();
  check_saturating_increment<uint8_t>();
  // Clamping applies at the top only; a negative count still moves up through zero.
  int32_t negative = -1;
  saturating_increment(negative);
  EXPECT_EQ(negative, 0);
}

}  // namespace
}  // namespace quellarix::core::text
