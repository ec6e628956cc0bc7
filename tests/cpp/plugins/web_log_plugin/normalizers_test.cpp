#include "plugins/web_log_plugin/normalizers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::web_log_plugin {
namespace {

using test_support::CaseName;
using test_support::TextCase;

class WebLogCompactTimeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WebLogCompactTimeTest, Compacts) { EXPECT_EQ(compact_time(GetParam().input), GetParam().output); }

INSTANTIATE_TEST_SUITE_P(
    Times, WebLogCompactTimeTest,
    ::testing::Values(TextCase{"IsoWithFractionAndZ", "2024-01-02T03:04:05.678Z", "2024-01-02 03:04:05"},
                      TextCase{"QuotedWithOffset", "\"2024-01-02T03:04:05+08:00\"", "2024-01-02 03:04:05"},
                      // A minus sign does not end the clock.
                      TextCase{"NegativeOffsetStays", "2024-01-02T03:04:05-05:00", "2024-01-02 03:04:05-05:00"},
                      TextCase{"NcsaZoneDropped", "10/Oct/2000:13:55:36 +0000", "10/Oct/2000:13:55:36"},
                      TextCase{"NcsaOtherZoneKept", "10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:55:36 -0700"},
                      TextCase{"ChinaZoneDropped", "10/Oct/2000:13:55:36 +0800", "10/Oct/2000:13:55:36"},
                      // Every occurrence goes, but a cut never joins what it leaves into a new one.
                      TextCase{"EveryZoneOccurrenceDropped", "1 +0 +00000 +0000", "1 +00"},
                      TextCase{"JoinedZoneStays", "1 + +00000000", "1 +0000"},
                      // A closing " +0000" with another zone in front: both go.
                      TextCase{"ZonesBeforeTheClosingOne", "10/Oct/2000 +0800 +0000", "10/Oct/2000"},
                      TextCase{"UtcBeforeTheClosingZone", "1 UTC +0000", "1"},
                      TextCase{"PlusInsideTheBody", "a+b +0000", "a+b"},
                      TextCase{"UtcNameIsNoSeparator", "2024-01-02 03:04:05 UTC", "2024-01-02 03:04:05"},
                      TextCase{"EpochUnchanged", "1704164645", "1704164645"},
                      TextCase{"EmptyClockKeepsText", "2024-01-02TZ", "2024-01-02TZ"},
                      TextCase{"BlanksAroundTrimmed", "  2024-01-02T03:04:05Z ", "2024-01-02 03:04:05"}),
    CaseName{});

TEST(WebLogPathFromUrlTest, DropsSchemeAndHostOnly) {
  EXPECT_EQ(path_from_url("https://h/a/b?c"), "/a/b?c");
  EXPECT_EQ(path_from_url("http://example.com"), "/");
  EXPECT_EQ(path_from_url("HTTPS://h/a"), "HTTPS://h/a");
  EXPECT_EQ(path_from_url("  /plain?q=1 "), "/plain?q=1");
}

TEST(WebLogStatusReasonTest, KnowsOnlyItsTable) {
  EXPECT_EQ(status_reason("404"), "Not Found");
  EXPECT_EQ(status_reason("502"), "Bad Gateway");
  EXPECT_EQ(status_reason("304"), "");
  EXPECT_EQ(status_reason("418"), "");
  EXPECT_EQ(status_reason("2000"), "");
  EXPECT_EQ(status_reason(""), "");
}

struct DurationCase {
  const char* name;
  std::string_view input;
  std::optional<uint64_t> ms;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class WebLogParseDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(WebLogParseDurationTest, ReadsSeconds) { EXPECT_EQ(parse_duration_ms(GetParam().input), GetParam().ms); }

INSTANTIATE_TEST_SUITE_P(
    Durations, WebLogParseDurationTest,
    ::testing::Values(DurationCase{"Fraction", "0.25", 250}, DurationCase{"WithUnit", "0.25s", 250},
                      DurationCase{"Quoted", "\"0.004\"", 4}, DurationCase{"HalfRoundsAway", "0.0005", 1},
                      DurationCase{"NegativeIsZero", "-2", 0}, DurationCase{"Dash", "-", std::nullopt},
                      DurationCase{"Empty", "", std::nullopt}, DurationCase{"Millis", "12ms", std::nullopt},
                      DurationCase{"WholeSeconds", "200", 200000},
                      DurationCase{"Saturates", "1e300", std::numeric_limits<uint64_t>::max()},
                      DurationCase{"NotANumber", "nan", 0}),
    CaseName{});

TEST(WebLogCompactSpacesTest, FoldsAllWhiteSpace) {
  EXPECT_EQ(compact_spaces("\t  two \t\t words  \n"), "two words");
  EXPECT_EQ(compact_spaces("   "), "");
}

TEST(WebLogCompactSpacesTest, AgreesWithTheWhiteSpacePiecesOnRandomTexts) {
  // ASCII texts take a byte loop of their own; it must fold exactly what
  // the Unicode-aware split does (\x1c..\x1f and \x85 bytes are no blanks
  // there, a no-break space is one).
  const std::vector<std::string> alphabet = {" ", "\t", "\n", "\v", "\f", "\r", "\x1c", "\x1f", "a", "Z", "0",
                                             "\"", "-", "\xc2\xa0", "\xc2\x85", "\xe3\x80\x80", "\xc3\xa9"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const size_t pieces = rng() % 24;
    const bool ascii_only = round % 2 == 0;
    for (size_t i = 0; i < pieces; ++i) s += alphabet[rng() % (ascii_only ? 11 : alphabet.size())];
    std::string expected;
    for (std::string_view piece : core::text::split_whitespace(s)) {
      if (!expected.empty()) expected.push_back(' ');
      expected.append(piece);
    }
    ASSERT_EQ(compact_spaces(s), expected) << ::testing::PrintToString(s);
  }
}

TEST(WebLogCompactW3cTextTest, DecodesFiveUpperCaseEscapesAndPlus) {
  EXPECT_EQ(compact_w3c_text("a%2Fb+c%3D1"), "a/b c=1");
  EXPECT_EQ(compact_w3c_text("a%2fb"), "a%2fb");
  EXPECT_EQ(compact_w3c_text("Mozilla/5.0+(X11;+Linux)"), "Mozilla/5.0 (X11; Linux)");
  EXPECT_EQ(compact_w3c_text("%3A%3F%20"), ":? ");
}

TEST(WebLogSplitCsvLineTest, QuotesAndTrimming) {
  EXPECT_EQ(split_csv_line("a,\"b,c\" ,\"d\"\"e\""), (std::vector<std::string>{"a", "b,c", "d\"e"}));
  EXPECT_EQ(split_csv_line(""), std::vector<std::string>{""});
  EXPECT_EQ(split_csv_line("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_csv_line(" a , b "), (std::vector<std::string>{"a", "b"}));
}

TEST(WebLogSplitCsvLineTest, FieldCountAgreesWithTheSplit) {
  for (std::string_view line : {"a,\"b,c\" ,\"d\"\"e\"", "", "a,,b", "\"x,y", "1,2,3,4,5", "\"\"\"\",,"}) {
    EXPECT_EQ(csv_field_count(line, 100), split_csv_line(line).size()) << line;
  }
  EXPECT_EQ(csv_field_count("1,2,3,4,5", 4), 4u);
  // Random lines of quotes, commas and letters: the count the quick walk
  // gives is the split's, up to the limit.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    for (size_t len = rng() % 12; len > 0; --len) line.push_back("\",a "[rng() % 4]);
    const size_t fields = split_csv_line(line).size();
    ASSERT_EQ(csv_field_count(line, 1000), fields) << line;
    ASSERT_EQ(csv_field_count(line, 3), std::min<size_t>(fields, 3)) << line;
  }
}

TEST(WebLogCloudwatchTableNoiseTest, BordersHeadersAndBlanks) {
  EXPECT_TRUE(is_cloudwatch_table_noise("+-----+----+"));
  EXPECT_TRUE(is_cloudwatch_table_noise("|---|---|"));
  EXPECT_TRUE(is_cloudwatch_table_noise("| Timestamp | Message |"));
  EXPECT_TRUE(is_cloudwatch_table_noise(""));
  EXPECT_TRUE(is_cloudwatch_table_noise("   "));
  EXPECT_FALSE(is_cloudwatch_table_noise("| 1704164645 | GET / |"));
  EXPECT_FALSE(is_cloudwatch_table_noise("-- not a border"));
}

TEST(WebLogCompactStreamTest, ShortensTheLastPiece) {
  EXPECT_EQ(compact_stream("a/b/c/0123456789"), "a/b/01234567");
  EXPECT_EQ(compact_stream("a/b"), "a/b");
  EXPECT_EQ(compact_stream("a/b/short"), "a/b/short");
  // Byte 8 inside a two-byte character: the whole piece stays.
  EXPECT_EQ(compact_stream("a/b/1234567\xC3\xA9xyz"), "a/b/1234567\xC3\xA9xyz");
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin
