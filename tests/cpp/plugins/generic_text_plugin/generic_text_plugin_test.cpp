/*
 * Pins how the generic text plugin cleans a slice: timestamps, tabs, trailing blanks, escape
 * sequences, progress redraws, and repeated or blank lines. The registered form runs end to end
 * through PluginHarness, while the treatments it leaves off are switched on in tests of their own.
 * Treatments that replace lines by references need a harness built with a dictionary, and a test
 * that spans several slices has to keep the same harness, because its dictionary carries what
 * earlier slices held. The repeat folding and the noise check are also called directly.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/generic_text_plugin/methods.hpp"
#include "plugins/generic_text_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::generic_text_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

class RegisteredCleanerTest : public ::testing::TestWithParam<TextCase> {};

// A plugin built without arguments carries the registered switches, which RegisteredSwitches below
// spells out. Each case gets its own harness, so nothing passes from one case to the next.
TEST_P(RegisteredCleanerTest, CleansLineByLine) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(GenericTextPlugin{}, GetParam().input), GetParam().output);
}

// The order of treatments shows in several results. Times go before repeats are counted, so three
// "retry" lines with different times fold into one with the count 3. "\xC3\x97" is the
// multiplication sign in UTF-8, and the literal is split before the digit because a hex escape
// takes in every hex digit that follows it: "\x973" would be read as one escape. Blank lines get
// no count; a run of them shrinks to one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisteredCleanerTest,
    ::testing::Values(
        TextCase{"timestamps_then_repeats", "10:00:01 retry\n10:00:02 retry\n10:00:03 retry", "retry \xC3\x97" "3"},
        TextCase{"blank_run_shrinks", "x\n\n\n\ny\n", "x\n\ny\n"},
        TextCase{"no_final_line_feed", "x", "x"},
        TextCase{"crlf_like_lf", "a\r\nb", "a\nb"},
        TextCase{"lf", "a\nb", "a\nb"},
        TextCase{"progress_redraws", "50%\r75%\rdone", "done"},
        TextCase{"iso_date_and_fraction", "2024-01-02T10:00:01.123 started", "started"},
        TextCase{"date_with_blank_and_comma_fraction", "2024-01-02 7:05:09,5\tgo", "go"},
        TextCase{"bracketed_time_left_alone", "[10:00:01] started", "[10:00:01] started"},
        // The time's digits are Unicode's, so another script's clock goes too.
        TextCase{"arabic_indic_time", "\u0661\u0660:\u0660\u0660:\u0660\u0661 started", "started"},
        TextCase{"time_only_line_becomes_empty", "a\n10:00:01\nb", "a\n\nb"},
        TextCase{"tab_inside_becomes_blank", "a\tb", "a b"},
        TextCase{"trailing_blank_and_tab", "a \t ", "a"},
        TextCase{"ruler_kept", "-----", "-----"},
        TextCase{"progress_line_kept", "45% ====>", "45% ====>"},
        // Two short equal lines may grow: the rewrite is not size-checked.
        TextCase{"two_short_equal_lines_grow", "a\na", "a \xC3\x97" "2"},
        TextCase{"repeat_needs_neighbours", "a\nb\na", "a\nb\na"},
        TextCase{"blank_lines_repeat_only_once", "a\n \n\t\nb\n", "a\n\nb\n"},
        TextCase{"escape_sequences_removed", "\x1B[32mok\x1B[0m\n", "ok\n"},
        // Only real escapes go; a colour code that lost its ESC stays.
        TextCase{"naked_colour_code_kept", "[31mred", "[31mred"},
        TextCase{"crlf_final_line_feed_kept", "a\r\nb\r\n", "a\nb\n"},
        TextCase{"lone_cr_at_end_removed", "a\nb\r", "a\nb"},
        TextCase{"whitespace_only_is_one_blank_line", "   \n", "\n"},
        // Invalid UTF-8 passes byte for byte.
        TextCase{"invalid_utf8", "\xFF\xFE abc\t\n\xC3", "\xFF\xFE abc\n\xC3"},
        // Overwriting an error line would hide a failure: the line stays whole.
        TextCase{"overwritten_error_kept", "Error: disk full\rretrying\n", "Error: disk full\rretrying\n"},
        // Text of escape sequences or redraws only would clean away to
        // nothing; a non-empty slice never comes back empty.
        TextCase{"escapes_only_come_back", "\x1B[31m\x1B[0m", "\x1B[31m\x1B[0m"},
        // One final "\r" is a line end, and one before it only returns the
        // cursor: the progress text stays; a redraw that does overwrite it
        // with nothing leaves nothing, and the slice comes back.
        TextCase{"final_cr_is_a_line_end", "50%\r", "50%"},
        TextCase{"final_carriage_returns_overwrite_nothing", "50%\r\r", "50%"},
        TextCase{"redraw_to_nothing_comes_back", "50%\r \r", "50%\r \r"},
        // A timestamp goes whole, its zone and fraction included, or stays
        // whole where more of it follows than the pattern knows.
        TextCase{"utc_zone_goes_with_the_time", "2024-01-15T10:30:45Z Run tests", "Run tests"},
        TextCase{"offset_goes_with_the_time", "2024-01-15T10:30:45+02:00 Run tests", "Run tests"},
        TextCase{"offset_without_colon", "2024-01-15 10:30:45.250-0700 Run tests", "Run tests"},
        TextCase{"time_alone_with_zone", "a\n10:30:45Z\nb", "a\n\nb"},
        TextCase{"meridiem_keeps_the_time", "10:30:45PM Run tests", "10:30:45PM Run tests"},
        TextCase{"seventh_digit_keeps_the_time", "10:30:456 Run tests", "10:30:456 Run tests"},
        TextCase{"unit_after_a_fraction_keeps_it", "10:30:45.5s elapsed", "10:30:45.5s elapsed"},
        TextCase{"empty_stays_empty", "", ""}),
    test_support::CaseName{});

TEST(GenericTextPlugin, IdentityAndPlainResult) {
  const GenericTextPlugin plugin;
  EXPECT_EQ(plugin.name(), "generic_text");
  EXPECT_EQ(plugin.priority(), 160);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // Restoring does not undo the folding: "retry" with the count 3 is not spelled out into three
  // lines, and the text $M1 stays as it is when the dictionary is empty.
  EXPECT_EQ(plugin.decompress("retry \xC3\x97" "3\n$M1", {}), "retry \xC3\x97" "3\n$M1");
  PluginHarness harness;
  test_support::expect_plain_text_result(harness.run(plugin, "a\na\n"), "generic_text");
}

// The switches are listed by hand, so a newly added one goes unnoticed here until it joins one of
// the two groups.
TEST(GenericTextPlugin, RegisteredSwitches) {
  const GenericTextSwitches s = GenericTextPlugin{}.switches();
  EXPECT_TRUE(s.collapse_blank_runs && s.trim_trailing_blanks && s.tabs_to_spaces && s.collapse_repeats &&
              s.strip_timestamps);
  EXPECT_FALSE(s.drop_noise_lines || s.dictionary_long_lines || s.dedup_lines);
}

// One flat score covers whatever holds a non-blank byte, be it a single dot or invalid UTF-8.
// Blank is meant in the Unicode sense: the fourth text is a no-break space and an ideographic
// space. The scores are compared exactly, so the f suffix matters; the double 0.11 is a different
// value.
TEST(GenericTextPlugin, DetectsAnyNonBlankText) {
  const GenericTextPlugin plugin;
  PluginHarness harness;
  EXPECT_EQ(harness.detect(plugin, "."), 0.11f);
  EXPECT_EQ(harness.detect(plugin, "\xFF"), 0.11f);
  EXPECT_EQ(harness.detect(plugin, "   \n\t"), std::nullopt);
  EXPECT_EQ(harness.detect(plugin, "\xC2\xA0\xE3\x80\x80"), std::nullopt);
  EXPECT_EQ(harness.detect(plugin, ""), std::nullopt);
}

// ---- Treatments the registered instance leaves off ------------------------------

TEST(GenericTextSwitchedOff, NoiseDroppingRemovesRulersAndBareProgress) {
  // A dropped line takes its line feed along, so the five lines become two with no blank lines
  // between them. "45% done" survives because a word follows the percentage.
  GenericTextSwitches s;
  s.drop_noise_lines = true;
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(GenericTextPlugin{s}, "-----\nstart\n45% ====>\n45% done\n=== ~~~\n"),
            "start\n45% done\n");
}

struct NoiseCase {
  const char* name;
  std::string_view line;
  bool noise;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

class IsNoiseLineTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(IsNoiseLineTest, RulersAndBareProgressOnly) {
  EXPECT_EQ(methods::is_noise_line(GetParam().line), GetParam().noise);
}

// Noise needs at least one mark: blank and empty lines do not count, so dropping noise leaves them
// to the blank-line treatment. Digits need their percent sign, and a single byte that is not a
// ruler mark, even an invalid one, keeps the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsNoiseLineTest,
    ::testing::Values(NoiseCase{"dashes", "-----", true},
                      NoiseCase{"mixed_ruler", "  === ~~~ ", true},
                      NoiseCase{"middle_dots", "\xC2\xB7\xC2\xB7\xC2\xB7", true},
                      NoiseCase{"stars_and_hashes", "*#*#", true},
                      NoiseCase{"progress", "45% ====>", true},
                      NoiseCase{"digits_without_percent", "12345", false},
                      NoiseCase{"progress_with_word", "45% done", false},
                      NoiseCase{"blank", "   ", false},
                      NoiseCase{"empty", "", false},
                      NoiseCase{"invalid_byte", "---\xFF", false}),
    test_support::CaseName{});

// Just over the 24-byte limit; the counterexample further down, "twenty-three bytes long", has 23
// bytes and falls just under it.
constexpr std::string_view kLongLine = "connection reset by peer x";  // 26 bytes

TEST(GenericTextSwitchedOff, LongLinesBecomeOneMacroReferenceAndRestore) {
  GenericTextSwitches s;
  s.collapse_repeats = false;
  s.dictionary_long_lines = true;
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string input = std::string(kLongLine) + "\nshort line\n" + std::string(kLongLine) + "\n";
  const std::string out = harness.compress_text(GenericTextPlugin{s}, input);
  // The lines are views into `out`, which therefore has to stay unchanged while they are used. The
  // final line feed ends the third line and does not open a fourth.
  const std::vector<std::string_view> lines = core::text::split_lines(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("$M"));
  EXPECT_EQ(lines[0], lines[2]);
  EXPECT_EQ(lines[1], "short line");
  // Compares the whole restored text, so the short line and the line feeds must have survived too.
  EXPECT_EQ(harness.dictionary().resolve_or_self(out), input);
}

// Each half breaks one condition and meets the other: first a long enough line without a
// dictionary, then a dictionary with a line that is too short.
TEST(GenericTextSwitchedOff, LongLinesStayWithoutADictionaryOrBelow24Bytes) {
  GenericTextSwitches s;
  s.dictionary_long_lines = true;
  PluginHarness no_manager;
  EXPECT_EQ(no_manager.compress_text(GenericTextPlugin{s}, std::string(kLongLine)), kLongLine);
  PluginHarness with_manager = PluginHarness::with_dictionary();
  EXPECT_EQ(with_manager.compress_text(GenericTextPlugin{s}, "twenty-three bytes long"), "twenty-three bytes long");
}

// Both slices go through the same harness on purpose. The first call makes the line known to the
// dictionary and leaves it readable; the second finds it there and writes a reference.
TEST(GenericTextSwitchedOff, CrossSliceDedupReplacesLaterMeetingsAndRestores) {
  GenericTextSwitches s;
  s.dedup_lines = true;
  PluginHarness harness = PluginHarness::with_dictionary();
  const GenericTextPlugin plugin{s};
  const std::string first = harness.compress_text(plugin, "worker 7 started\nidle\n");
  EXPECT_EQ(first, "worker 7 started\nidle\n");  // first meeting stays text
  const std::string second = harness.compress_text(plugin, "worker 7 started\n");
  EXPECT_TRUE(second.starts_with("$M")) << second;
  EXPECT_EQ(harness.dictionary().resolve_or_self(second), "worker 7 started\n");
}

// The same two meetings without a dictionary: the second line stays text, as a reference could not
// be resolved later.
TEST(GenericTextSwitchedOff, CrossSliceDedupNeedsADictionary) {
  GenericTextSwitches s;
  s.dedup_lines = true;
  PluginHarness harness;
  const GenericTextPlugin plugin{s};
  harness.compress_text(plugin, "worker 7 started");
  EXPECT_EQ(harness.compress_text(plugin, "worker 7 started"), "worker 7 started");
}

// Seven lines become four. The two runs of "a" are counted separately, 2 and 3, because "b" lies
// between them, and the single empty line at the end gets no count.
TEST(CollapseRepeatLines, FoldsMaximalRunsOnly) {
  EXPECT_EQ(methods::collapse_repeat_lines({"a", "a", "b", "a", "a", "a", ""}),
            (std::vector<std::string>{"a \xC3\x97" "2", "b", "a \xC3\x97" "3", ""}));
  EXPECT_TRUE(methods::collapse_repeat_lines({}).empty());
}

// ---- Hostile input --------------------------------------------------------------

TEST(GenericTextHostile, HugeLineManyBlankLinesAndLongRuns) {
  // The sizes are chosen so that work growing with the square of the input would be felt at once,
  // while the expected results match those of the small cases above. The first line is 4 MiB long.
  PluginHarness harness;
  const GenericTextPlugin plugin;
  const std::string huge(4 << 20, 'x');
  EXPECT_EQ(harness.compress_text(plugin, huge + "\t\n"), huge + "\n");

  EXPECT_EQ(harness.compress_text(plugin, "a" + std::string(200000, '\n') + "b"), "a\n\nb");

  // All 100000 lines lose their time first and are equal only then, so they fold into a single
  // line.
  std::string repeated;
  for (int i = 0; i < 100000; ++i) repeated += "12:00:00 same\n";
  EXPECT_EQ(harness.compress_text(plugin, repeated), "same \xC3\x97" "100000\n");

  // A long digit run that almost looks like a clock time.
  const std::string digits = std::string(1 << 20, '1') + ":00";
  // There is one colon in the whole text, so no hours, minutes and seconds can be found and the
  // 1048576 digits come back untouched.
  EXPECT_EQ(harness.compress_text(plugin, digits), digits);

  // Each "\r" returns the cursor over nothing, so only the text after the last one remains.
  const std::string redraws = std::string(100000, '\r') + "end";
  EXPECT_EQ(harness.compress_text(plugin, redraws), "end");
}

}  // namespace
}  // namespace quellarix::plugins::generic_text_plugin
