/*
 * Checks a line converter that turns a leading bracketed timestamp into a millisecond offset and a
 * leading [Pipeline] into $PL. The first timestamp that converts becomes the base, later offsets
 * count from it, and reset() clears it, so results depend on the order of calls on one converter.
 * The table cases feed lists of lines through convert_line() and then compare both the output and
 * the base left behind. The remaining tests call the converter directly to cover the split into
 * prefixes and rest, the reset, and the form that reports an unchanged line as nullopt.
 */
#include "core/timestamp_converter/converter.hpp"

#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

namespace quellarix::core::timestamp_converter {
namespace {

// Runs lines through one fresh converter, in order, as a compression would.
std::vector<std::string> convert_all(const std::vector<std::string>& lines,
                                     TimestampConverter& conv) {
  std::vector<std::string> out;
  // Order matters: the first convertible timestamp fixes the base for the lines after it. The
  // converter belongs to the caller, which can inspect its state afterwards.
  for (const std::string& line : lines) out.push_back(conv.convert_line(line));
  return out;
}

struct SequenceCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> expected;
  std::optional<std::string> base;  // base_timestamp() afterwards
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
// name rather than as a dump of the struct. It must stay in the namespace of SequenceCase for that
// lookup to work.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class ConvertSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ConvertSequenceTest, RewritesLeadingPrefixes) {
  const SequenceCase& c = GetParam();
  TimestampConverter conv;
  conv.reset();
  // This has to run before the two state checks below, since converting the lines is what sets the
  // base.
  EXPECT_EQ(convert_all(c.lines, conv), c.expected);
  EXPECT_EQ(conv.base_timestamp(), c.base);
  // The flag and the optional must agree: a converter still awaits its base exactly when no line
  // has supplied one.
  EXPECT_EQ(conv.awaiting_base, !c.base.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertSequenceTest,
    ::testing::Values(
        SequenceCase{"base_from_first_timestamp",
                     {"[2024-05-01T10:00:00Z] start", "[2024-05-01T10:00:01.250Z]   [Pipeline] step done",
                      "[2024-05-01T10:01:00Z] later"},
                     {"[T+0ms] start", "[T+1250ms] $PL step done", "[T+60000ms] later"},
                     "2024-05-01T10:00:00+00:00"},
        SequenceCase{"lines_before_first_timestamp_untouched",
                     {"plain line", "[2024-05-01T10:00:05Z] first", "[2024-05-01T10:00:06Z] second"},
                     {"plain line", "[T+0ms] first", "[T+1000ms] second"},
                     "2024-05-01T10:00:05+00:00"},
        SequenceCase{"zoneless_timestamp_gets_z",
                     {"[2024-05-01T10:00:01] msg"}, {"[T+0ms] msg"}, "2024-05-01T10:00:01+00:00"},
        SequenceCase{"earlier_line_negative",
                     {"[2024-05-01T10:00:01.500Z] a", "[2024-05-01T10:00:00Z] b"},
                     {"[T+0ms] a", "[T+-1500ms] b"},
                     "2024-05-01T10:00:01.500+00:00"},
        SequenceCase{"sub_millisecond_truncated",
                     {"[2024-05-01T10:00:00.999999Z] a", "[2024-05-01T10:00:01.000Z] b",
                      "[2024-05-01T10:00:00.9985Z] c"},
                     {"[T+0ms] a", "[T+0ms] b", "[T+-1ms] c"},
                     "2024-05-01T10:00:00.999999+00:00"},
        SequenceCase{"across_midnight",
                     {"[2024-05-01T23:59:59.9Z] a", "[2024-05-02T00:00:00.1Z] b"},
                     {"[T+0ms] a", "[T+200ms] b"},
                     "2024-05-01T23:59:59.900+00:00"},
        SequenceCase{"numeric_offsets_never_convert",
                     {"[2024-05-01T10:00:01+02:00] a", "[2024-05-01T10:00:01-05:00] b",
                      "[2024-05-01T10:00:01+00:00] c"},
                     {"[2024-05-01T10:00:01+02:00] a", "[2024-05-01T10:00:01-05:00] b",
                      "[2024-05-01T10:00:01+00:00] c"},
                     std::nullopt},
        SequenceCase{"timestamp_alone_has_no_trailing_blank",
                     {"[2024-05-01T10:00:00Z]", "[2024-05-01T10:00:02Z]   "},
                     {"[T+0ms]", "[T+2000ms]"},
                     "2024-05-01T10:00:00+00:00"},
        SequenceCase{"timestamp_then_pipeline_alone",
                     {"[2024-05-01T10:00:00Z] [Pipeline]"}, {"[T+0ms] $PL"},
                     "2024-05-01T10:00:00+00:00"},
        SequenceCase{"unicode_white_space_after_bracket",
                     {"[2024-05-01T10:00:00Z]\t\xE3\x80\x80\xC2\xA0msg  "}, {"[T+0ms] msg  "},
                     "2024-05-01T10:00:00+00:00"},
        SequenceCase{"invalid_dates_untouched",
                     {"[2024-13-01T10:00:00Z] a", "[2024-05-01T25:00:00] b", "[2024-05-01T10:00:00zZ] c"},
                     {"[2024-13-01T10:00:00Z] a", "[2024-05-01T25:00:00] b", "[2024-05-01T10:00:00zZ] c"},
                     std::nullopt},
        SequenceCase{"bracket_text_needs_t_and_separator",
                     {"[TRACE] a message long enough", "[INFO] 2024-05-01T10:00:00Z msg",
                      "[ 2024-05-01T10:00:00Z] padded"},
                     {"[TRACE] a message long enough", "[INFO] 2024-05-01T10:00:00Z msg",
                      "[ 2024-05-01T10:00:00Z] padded"},
                     std::nullopt},
        // 28 bytes between the brackets are still read, 29 are not, even
        // though both are valid timestamps.
        SequenceCase{"bracket_length_limit",
                     {"[2024-05-01T10:00:01.1234567891] too long", "[2024-05-01T10:00:01.1234567Z] ok",
                      "[2024-05-01T10:00:01.12345678] ok"},
                     {"[2024-05-01T10:00:01.1234567891] too long", "[T+0ms] ok", "[T+0ms] ok"},
                     "2024-05-01T10:00:01.123456700+00:00"},
        SequenceCase{"pipeline_forms",
                     {"[Pipeline]", "[Pipeline]x", "[Pipeline]   x y", "[pipeline] x", "x [Pipeline] y",
                      "[Pipeline"},
                     {"$PL", "$PL x", "$PL x y", "[pipeline] x", "x [Pipeline] y", "[Pipeline"},
                     std::nullopt},
        SequenceCase{"unconverted_timestamp_hides_pipeline",
                     {"[2024-05-01T10:00:01+02:00] [Pipeline] x"},
                     {"[2024-05-01T10:00:01+02:00] [Pipeline] x"},
                     std::nullopt},
        SequenceCase{"empty_and_plain_lines", {"", " ", "no timestamp here at all"},
                     {"", " ", "no timestamp here at all"}, std::nullopt}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// One converter serves the whole test, so the base set by the first call carries over: the second
// line, half a second later, yields 500ms instead of 0ms.
TEST(ExtractPrefixesAndRest, SplitsPrefixesFromRest) {
  TimestampConverter conv;
  conv.reset();
  // Blanks between the prefixes shrink to one space and those before the rest are dropped, but the
  // trailing blanks of the rest survive. The expected value is in parentheses because the
  // preprocessor would otherwise split the macro arguments at the comma inside the braces.
  EXPECT_EQ(conv.extract_prefixes_and_rest("[2024-05-01T10:00:00Z]  [Pipeline]  step 1  "),
            (PrefixesAndRest{"[T+0ms] $PL", "step 1  "}));
  EXPECT_EQ(conv.extract_prefixes_and_rest("[2024-05-01T10:00:00.5Z] x"),
            (PrefixesAndRest{"[T+500ms]", "x"}));
  // A line that is nothing but a prefix still gives a pair, with an empty rest. That differs from
  // nullopt below, which means no prefix was found.
  EXPECT_EQ(conv.extract_prefixes_and_rest("[Pipeline]"), (PrefixesAndRest{"$PL", ""}));
  EXPECT_EQ(conv.extract_prefixes_and_rest(""), std::nullopt);
  EXPECT_EQ(conv.extract_prefixes_and_rest("plain"), std::nullopt);
}

// Follows the base through its life: absent after construction, set by the first timestamp, kept
// across a line without one, and gone again after reset().
TEST(TimestampConverterState, ResetStartsANewBase) {
  TimestampConverter conv;
  EXPECT_FALSE(conv.base_timestamp());
  conv.reset();
  EXPECT_TRUE(conv.awaiting_base);
  EXPECT_EQ(conv.convert_line("[2024-05-01T10:00:00Z] a"), "[T+0ms] a");
  EXPECT_FALSE(conv.awaiting_base);
  // A line without timestamp leaves the base alone.
  EXPECT_EQ(conv.convert_line("[Pipeline] b"), "$PL b");
  EXPECT_EQ(conv.base_timestamp(), "2024-05-01T10:00:00+00:00");

  // Without this call the 10:00:03 line below would be measured from the old base and give 3000ms
  // instead of 0ms.
  conv.reset();
  EXPECT_TRUE(conv.awaiting_base);
  EXPECT_FALSE(conv.base_timestamp());
  EXPECT_EQ(conv.convert_line("[2024-05-01T10:00:03Z] c"), "[T+0ms] c");
  EXPECT_EQ(conv.base_timestamp(), "2024-05-01T10:00:03+00:00");
}

TEST(TimestampConverterForms, BorrowedFormCopiesNothingWhenUnchanged) {
  TimestampConverter conv;
  // nullopt tells the caller to keep using its own line; a string comes back only when something
  // was rewritten.
  EXPECT_EQ(conv.convert("nothing to convert"), std::nullopt);
  EXPECT_EQ(conv.convert("[Pipeline] x"), "$PL x");
  std::string owned = "unchanged owned line";
  // Unlike convert(), this form returns a string even when nothing changed. The local is not read
  // again after the move, as its content is then unspecified.
  EXPECT_EQ(conv.convert_line(std::move(owned)), "unchanged owned line");
}

}  // namespace
}  // namespace quellarix::core::timestamp_converter
