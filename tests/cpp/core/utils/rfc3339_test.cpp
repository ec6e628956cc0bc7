/*
 * Runs tables of timestamps through the RFC 3339 functions and checks the instants, texts and
 * differences that come out. Each table row is text, and parse turns it into the instant that
 * epoch_millis, format_utc or millis_between then works on, so a fault in parse shows up in the
 * other suites too. The last test skips parse and builds its instants directly, to reach seconds
 * near the int64 limits.
 */
#include "core/utils/rfc3339.hpp"

#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace quellarix::core::utils::rfc3339 {
namespace {

struct ParseCase {
  std::string_view text;
  std::optional<int64_t> epoch_ms;  // nullopt: must not parse
};

// The quotes make the empty text and the one with a trailing space visible in test output.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ParsesToEpochMillis) {
  const ParseCase& c = GetParam();
  const auto t = parse(c.text);
  if (!c.epoch_ms) {
    EXPECT_FALSE(t.has_value()) << c.text;
    return;
  }
  // An ASSERT, since the next line dereferences the optional and the test must stop here when it
  // is empty.
  ASSERT_TRUE(t.has_value()) << c.text;
  EXPECT_EQ(epoch_millis(*t), *c.epoch_ms) << c.text;
}

// Rows with an offset reach UTC by subtracting it: 12:00:01.250+02:00 and 04:30:01.250-05:30 are
// both 10:00:01.250Z, so they share 1714557601250. An offset of -00:00 counts as zero, and the "t"
// and "z" may be lower case. Instants before 1970 are negative, and years 0000 and 9999 are both
// accepted. 2000 has a February 29 because it divides by 400.
INSTANTIATE_TEST_SUITE_P(
    Valid, ParseTest,
    ::testing::Values(
        ParseCase{"1970-01-01T00:00:00Z", 0},
        ParseCase{"2024-05-01T10:00:01Z", 1714557601000},
        ParseCase{"2024-05-01T10:00:01.250Z", 1714557601250},
        ParseCase{"2024-05-01t10:00:01.250z", 1714557601250},
        ParseCase{"2024-05-01T12:00:01.250+02:00", 1714557601250},
        ParseCase{"2024-05-01T04:30:01.250-05:30", 1714557601250},
        ParseCase{"2024-05-01T10:00:01.250-00:00", 1714557601250},
        // Fraction digits past nanoseconds do not count (no rounding up).
        ParseCase{"2024-05-01T10:00:01.2509999999999Z", 1714557601250},
        ParseCase{"1969-12-31T23:59:59.999Z", -1},
        ParseCase{"2024-02-29T00:00:00Z", 1709164800000},
        ParseCase{"2000-02-29T00:00:00Z", 951782400000},
        ParseCase{"0000-01-01T00:00:00Z", -62167219200000},
        ParseCase{"9999-12-31T23:59:59.999Z", 253402300799999},
        // A leap second counts as one second after ":59".
        ParseCase{"2016-12-31T23:59:60Z", 1483228800000},
        ParseCase{"2016-12-31T23:59:60.5Z", 1483228800500}));

// Many rows sit one step past a limit: hour 24, minute 60, second 61 (60 is a leap second and
// parses above), offset hour 24 and offset minute 60. 1900 divides by 100 but not by 400, so it
// has no February 29. Fields have fixed widths, and a fraction needs a point followed by at least
// one digit.
INSTANTIATE_TEST_SUITE_P(
    Invalid, ParseTest,
    ::testing::Values(
        ParseCase{"", std::nullopt},
        ParseCase{"2024-05-01T10:00:01", std::nullopt},          // no zone
        ParseCase{"2024-05-01T10:00:01+02:00Z", std::nullopt},   // two zones
        ParseCase{"2024-05-01T10:00:01ZZ", std::nullopt},
        ParseCase{"2024-05-01T10:00:01Z ", std::nullopt},        // trailing text
        ParseCase{"2024-05-01 10:00:01Z", std::nullopt},
        ParseCase{"2024-05-01T10:00Z", std::nullopt},
        ParseCase{"2024-5-01T10:00:01Z", std::nullopt},
        ParseCase{"24-05-01T10:00:01Z", std::nullopt},
        ParseCase{"2024-05-01T10:00:01.Z", std::nullopt},
        ParseCase{"2024-05-01T10:00:01,5Z", std::nullopt},
        ParseCase{"2023-02-29T00:00:00Z", std::nullopt},
        ParseCase{"1900-02-29T00:00:00Z", std::nullopt},
        ParseCase{"2024-04-31T00:00:00Z", std::nullopt},
        ParseCase{"2024-13-01T00:00:00Z", std::nullopt},
        ParseCase{"2024-00-01T00:00:00Z", std::nullopt},
        ParseCase{"2024-05-00T00:00:00Z", std::nullopt},
        ParseCase{"2024-05-01T24:00:00Z", std::nullopt},
        ParseCase{"2024-05-01T10:60:00Z", std::nullopt},
        ParseCase{"2024-05-01T10:00:61Z", std::nullopt},
        ParseCase{"2024-05-01T10:00:01+24:00", std::nullopt},
        ParseCase{"2024-05-01T10:00:01+02:60", std::nullopt},
        ParseCase{"2024-05-01T10:00:01+0200", std::nullopt},
        ParseCase{"2024-05-01T10:00:01+02", std::nullopt},
        ParseCase{"+2024-05-01T10:00:01Z", std::nullopt},
        ParseCase{"2024-05-01T1a:00:01Z", std::nullopt}));

struct FormatCase {
  std::string_view input;
  std::string_view formatted;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.input; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, FormatsInUtcWithNumericOffset) {
  const FormatCase& c = GetParam();
  const auto t = parse(c.input);
  ASSERT_TRUE(t.has_value()) << c.input;
  EXPECT_EQ(format_utc(*t), c.formatted);
  // The formatted text reads back to the same instant.
  EXPECT_EQ(parse(c.formatted), t);
}

// The fraction is written with 0, 3, 6 or 9 digits, the fewest that lose nothing: .250000 becomes
// .250, while .1234 needs six and becomes .123400. The offset is written as +00:00 even for input
// ending in "Z", and the date moves with the conversion, as 01:30+02:00 is 23:30 of the day
// before. The leap second still prints as :60, though its epoch value is that of half a second
// into 2017.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(
        FormatCase{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00+00:00"},
        FormatCase{"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00+00:00"},
        FormatCase{"2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00.500+00:00"},
        FormatCase{"2024-05-01T10:00:00.250000Z", "2024-05-01T10:00:00.250+00:00"},
        FormatCase{"2024-05-01T10:00:00.1234Z", "2024-05-01T10:00:00.123400+00:00"},
        FormatCase{"2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001+00:00"},
        FormatCase{"2024-05-01T10:00:00.123456789Z", "2024-05-01T10:00:00.123456789+00:00"},
        FormatCase{"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001+00:00"},
        FormatCase{"2024-05-01T01:30:00+02:00", "2024-04-30T23:30:00+00:00"},
        FormatCase{"2024-12-31T22:00:00-03:00", "2025-01-01T01:00:00+00:00"},
        FormatCase{"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00"},
        FormatCase{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00+00:00"},
        FormatCase{"2016-12-31T23:59:60.5Z", "2016-12-31T23:59:60.500+00:00"}));

// The difference is to minus from, so millis is negative when to is the earlier instant.
struct DiffCase {
  std::string_view from;
  std::string_view to;
  int64_t millis;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.from << " -> " << c.to; }

class MillisBetweenTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(MillisBetweenTest, TruncatesTowardZero) {
  const DiffCase& c = GetParam();
  const auto from = parse(c.from);
  const auto to = parse(c.to);
  ASSERT_TRUE(from && to);
  EXPECT_EQ(millis_between(*from, *to), c.millis) << c.from << " -> " << c.to;
}

// 999.9 ms gives 999 and -999.9 ms gives -999, where rounding down would give -1000. The rows
// across a second boundary need the whole difference before truncation: -1 s plus 499.9 ms is
// -500.1 ms, hence -500, while truncating the parts first would give -1000 + 499 = -501. The last
// row spans the lowest and highest instants of the Valid table.
INSTANTIATE_TEST_SUITE_P(
    Cases, MillisBetweenTest,
    ::testing::Values(
        DiffCase{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", 0},
        DiffCase{"2024-05-01T10:00:00Z", "2024-05-01T10:00:01.250Z", 1250},
        DiffCase{"2024-05-01T10:00:01.5Z", "2024-05-01T10:00:00Z", -1500},
        DiffCase{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.9999Z", 999},
        DiffCase{"2024-05-01T10:00:00.9999Z", "2024-05-01T10:00:00Z", -999},
        // -500.1 ms and +500.1 ms across a second boundary.
        DiffCase{"2024-05-01T10:00:00Z", "2024-05-01T09:59:59.4999Z", -500},
        DiffCase{"2024-05-01T09:59:59.4999Z", "2024-05-01T10:00:00Z", 500},
        DiffCase{"2024-05-01T10:00:00.0000005Z", "2024-05-01T10:00:00Z", 0},
        DiffCase{"2024-05-01T23:59:59.9Z", "2024-05-02T00:00:00.1Z", 200},
        DiffCase{"0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999Z", 315569519999999}));

TEST(MillisBetweenSaturation, ClampsAtTheInt64Limits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Built from seconds and nanoseconds directly, as a four-digit year gets no further than
  // 253402300799 seconds.
  const UtcTime far_future{kMax, 999'999'999};
  const UtcTime far_past{kMin, 0};
  // Here even the difference in seconds does not fit in int64, before any scaling to milliseconds,
  // so the result must clamp and not wrap.
  EXPECT_EQ(millis_between(far_past, far_future), kMax);
  EXPECT_EQ(millis_between(far_future, far_past), kMin);
  EXPECT_EQ(epoch_millis(far_future), kMax);
  // kMax / 1000 is the largest count of whole seconds whose milliseconds still fit, so this result
  // must be exact and not clamped.
  EXPECT_EQ(epoch_millis(UtcTime{kMax / 1000, 0}), (kMax / 1000) * 1000);
}

}  // namespace
}  // namespace quellarix::core::utils::rfc3339
