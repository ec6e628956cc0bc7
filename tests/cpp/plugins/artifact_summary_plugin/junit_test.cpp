/*
 * Pins how a JUnit XML report, with log text around it, turns into short JUNIT| lines.
 * compact_artifact_summary keeps the first line, reads the tags into one running summary, then
 * writes totals, selected properties, failures, skips and the slowest case in that order. Text it
 * cannot read as a report comes back unchanged. The later tests call the helpers directly: number
 * attributes, property capture, names, one-line text and cutting. No length check applies at this
 * level, so a summary may be longer than its report.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/artifact_summary_plugin/methods.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "fixture.hpp"

namespace quellarix::plugins::artifact_summary_plugin::methods {
namespace {

using test_support::TextCase;

// ---- Whole summaries ------------------------------------------------------------

class JunitSummaryTest : public ::testing::TestWithParam<TextCase> {};

// Where there is no report to summarise, the text is expected back byte for byte, so such cases
// hold it twice. That is the result for a bare ampersand, for an end tag that matches no open one,
// for capitalised tags, and for a suite of zero tests whose only testcase sits inside an XML
// comment.
TEST_P(JunitSummaryTest, SummarisesOrGivesTheTextBack) {
  EXPECT_EQ(compact_artifact_summary(GetParam().input), GetParam().output);
}

// Totals start from what the suites state and are raised to what the cases show. In
// self_closing_suite_counts_without_naming the inner suite gives tests=2 and 0.250s, and the
// failing case lifts failures from 0 to 1; the case still belongs to "outer", as a self-closing
// suite opens nothing. Time comes from the suites alone: four timed cases leave time=0.000s when
// their suite states none. A case with no end tag ends at the next testcase tag and is held only
// if it failed, so the open passing cases give no SLOW line.
INSTANTIATE_TEST_SUITE_P(
    Cases, JunitSummaryTest,
    ::testing::Values(
        TextCase{"report_after_a_command_line",
                 "$ make test\n"
                 "<testsuite name=\"api\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"1.5\">\n"
                 "  <testcase name=\"ok\" classname=\"t.Api\"/>\n"
                 "  <testcase name=\"broken\" classname=\"t.Api\"><failure message=\"boom\">trace</failure></testcase>\n"
                 "  <testcase name=\"later\"><skipped/></testcase>\n"
                 "</testsuite>\n",
                 "$ make test\n"
                 "JUNIT|SUMMARY|suites=1 tests=3 failures=1 errors=0 skipped=1 time=1.500s\n"
                 "!JUNIT|FAIL|suite=api test=t.Api::broken time=0.000s msg=boom trace\n"
                 "JUNIT|SKIP|sample=later"},
        TextCase{"errors_reasons_and_the_slowest_case",
                 "<testsuites><testsuite name=\"s\" hostname=\"ci-7\">"
                 "<properties><property name=\"commit\" value=\"abc\"/><property name=\"commit\" value=\"def\"/>"
                 "<property name=\"os\" value=\"linux\"/><property name=\"python\" value=\"3.11\"/></properties>"
                 "<testcase name=\"a\" time=\"0.5\"><error type=\"IOError\"/>disk\n  gone</testcase>"
                 "<testcase name=\"b\" classname=\"\" time=\"2\"><skipped message=\"later\">ticket 9</skipped></testcase>"
                 "<testcase name=\"c\" time=\"2\"><skipped/></testcase>"
                 "<testcase time=\"1\"/>"
                 "</testsuite></testsuites>",
                 "<testsuites><testsuite name=\"s\" hostname=\"ci-7\"><properties><property name=\"commit\" "
                 "value=\"abc\"/><property name=\"commit\" value=\"def\"/><property name=\"os\" value=\"linux\"/>"
                 "<property name=\"python\" value=\"3.11\"/></properties><testcase name=\"a\" time=\"0.5\">"
                 "<error type=\"IOError\"/>disk\n"
                 "JUNIT|SUMMARY|suites=1 tests=4 failures=0 errors=1 skipped=2 time=0.000s\n"
                 "JUNIT|PROPS|hostname=ci-7 commit=abc python=3.11\n"
                 "!JUNIT|ERROR|suite=s test=a time=0.500s msg=IOError disk gone\n"
                 "JUNIT|SKIP|sample=b reason=later ticket 9,c\n"
                 "JUNIT|SLOW|test=b time=2.000s"},
        TextCase{"suites_without_tests_attribute_count_the_cases",
                 "<testsuite name=\"x\"><testcase name=\"a\"/><testcase name=\"b\"></testcase>"
                 "<testcase name=\"c\"/></testsuite>",
                 "<testsuite name=\"x\"><testcase name=\"a\"/><testcase name=\"b\"></testcase><testcase "
                 "name=\"c\"/></testsuite>\n"
                 "JUNIT|SUMMARY|suites=1 tests=3 failures=0 errors=0 skipped=0 time=0.000s"},
        TextCase{"no_cases_and_zero_tests_is_no_report",
                 "<testsuite name=\"x\" tests=\"0\"><!-- <testcase name=\"a\"/> --></testsuite>",
                 "<testsuite name=\"x\" tests=\"0\"><!-- <testcase name=\"a\"/> --></testsuite>"},
        TextCase{"capitalised_tags_are_not_read",
                 "<TESTSUITE tests=\"3\"><TESTCASE name=\"a\"><FAILURE/></TESTCASE></TESTSUITE>",
                 "<TESTSUITE tests=\"3\"><TESTCASE name=\"a\"><FAILURE/></TESTCASE></TESTSUITE>"},
        TextCase{"mismatched_end_tag_after_the_cases",
                 "<testsuite tests=\"1\"><testcase name=\"a\"><failure/></testcase></testsuite></testsuites>",
                 "<testsuite tests=\"1\"><testcase name=\"a\"><failure/></testcase></testsuite></testsuites>"},
        TextCase{"lone_ampersand_makes_the_document_unreadable",
                 "<testsuite><testcase name=\"a\"><failure>x & y</failure></testcase></testsuite>",
                 "<testsuite><testcase name=\"a\"><failure>x & y</failure></testcase></testsuite>"},
        TextCase{"references_dropped_in_text_decoded_in_attributes",
                 "run\n<testsuite><testcase name=\"a\"><failure message=\"a &amp; b\">c &amp; d</failure>"
                 "</testcase></testsuite>",
                 "run\n"
                 "JUNIT|SUMMARY|suites=1 tests=1 failures=1 errors=0 skipped=0 time=0.000s\n"
                 "!JUNIT|FAIL|suite=? test=a time=0.000s msg=a & b c d"},
        TextCase{"cases_without_a_suite_count_as_one_suite",
                 "report:\n<!-- from <testsuite> -->\n<testcase name=\"a\"><failure message=\"m\"/></testcase>",
                 "report:\n"
                 "JUNIT|SUMMARY|suites=1 tests=1 failures=1 errors=0 skipped=0 time=0.000s\n"
                 "!JUNIT|FAIL|suite=? test=a time=0.000s msg=m"},
        TextCase{"self_closing_suite_counts_without_naming",
                 "x\n<testsuite name=\"outer\"><testsuite name=\"inner\" tests=\"2\" time=\"0.25\"/>"
                 "<testcase name=\"a\"><failure/></testcase></testsuite>",
                 "x\n"
                 "JUNIT|SUMMARY|suites=2 tests=2 failures=1 errors=0 skipped=0 time=0.250s\n"
                 "!JUNIT|FAIL|suite=outer test=a time=0.000s msg="},
        TextCase{"text_before_the_failure_is_not_part_of_the_message",
                 "x\n<testsuite><testcase name=\"a\">setup output<failure message=\"m\"/>after"
                 "<system-out>captured</system-out></testcase></testsuite>",
                 "x\n"
                 "JUNIT|SUMMARY|suites=1 tests=1 failures=1 errors=0 skipped=0 time=0.000s\n"
                 "!JUNIT|FAIL|suite=? test=a time=0.000s msg=m after captured"},
        TextCase{"the_last_outcome_element_wins",
                 "x\n<testsuite><testcase name=\"a\"><skipped message=\"s\"/><error message=\"e\"/>"
                 "</testcase></testsuite>",
                 "x\n"
                 "JUNIT|SUMMARY|suites=1 tests=1 failures=0 errors=1 skipped=0 time=0.000s\n"
                 "!JUNIT|ERROR|suite=? test=a time=0.000s msg=e"},
        // A report cut short must not lose the failures it shows.
        TextCase{"failing_cases_left_open_are_kept",
                 "x\n<testsuite tests=\"3\"><testcase name=\"a\"><failure message=\"m\"/>"
                 "<testcase name=\"b\"><error/><testcase name=\"c\">",
                 "x\n"
                 "JUNIT|SUMMARY|suites=1 tests=3 failures=1 errors=1 skipped=0 time=0.000s\n"
                 "!JUNIT|FAIL|suite=? test=a time=0.000s msg=m\n"
                 "!JUNIT|ERROR|suite=? test=b time=0.000s msg="},
        TextCase{"passing_case_left_open_is_not_kept",
                 "x\n<testsuite tests=\"2\"><testcase name=\"a\" time=\"3\"><testcase name=\"b\" time=\"4\">",
                 "x\n"
                 "JUNIT|SUMMARY|suites=1 tests=2 failures=0 errors=0 skipped=0 time=0.000s"},
        TextCase{"xml_declaration_is_the_anchor",
                 "  <?xml version=\"1.0\"?>  \n<testsuite tests=\"1\"><testcase name=\"a\"/></testsuite>",
                 "<?xml version=\"1.0\"?>\n"
                 "JUNIT|SUMMARY|suites=1 tests=1 failures=0 errors=0 skipped=0 time=0.000s"},
        TextCase{"every_suite_hostname_but_the_first_of_each_property",
                 "x\n<testsuites><testsuite hostname=\"h1\"><testcase name=\"a\"/>"
                 "<property name=\"hostname\" value=\"p\"/></testsuite>"
                 "<testsuite hostname=\"h2\" tests=\"1\"/><testsuite hostname=\"h3\"></testsuite></testsuites>",
                 "x\n"
                 "JUNIT|SUMMARY|suites=3 tests=1 failures=0 errors=0 skipped=0 time=0.000s\n"
                 "JUNIT|PROPS|hostname=h1 hostname=h3"},
        TextCase{"equal_times_keep_the_earliest_as_slowest",
                 "x\n<testsuite><testcase name=\"a\" time=\"1\"><failure/></testcase>"
                 "<testcase name=\"b\" time=\"1\"><failure/></testcase></testsuite>",
                 "x\n"
                 "JUNIT|SUMMARY|suites=1 tests=2 failures=2 errors=0 skipped=0 time=0.000s\n"
                 "!JUNIT|FAIL|suite=? test=a time=1.000s msg=\n"
                 "!JUNIT|FAIL|suite=? test=b time=1.000s msg=\n"
                 "JUNIT|SLOW|test=a time=1.000s"}),
    test_support::CaseName{});

// The report was written by pytest, so its entities and indented tracebacks are those of a real
// run.
TEST(JunitSummaryTest, ReportsThePytestReportOfThisMachine) {
  const std::string report = test_fixture::read("pytest/pytest_junit.xml");
  // Taken from the file, so the expected text follows the report's own opening line. Without a
  // newline, find gives npos and substr takes the whole text.
  const std::string anchor = report.substr(0, report.find('\n'));
  // A failure row puts the message attribute first and the element's text after it, which is why
  // the same assertion shows up more than once. Line ends and indentation shrink to single blanks.
  // Both failing tests print 0.001s, yet just one SLOW line is written.
  EXPECT_EQ(compact_artifact_summary(report),
            anchor + "\n"
                     "JUNIT|SUMMARY|suites=1 tests=4 failures=2 errors=0 skipped=1 time=0.084s\n"
                     "JUNIT|PROPS|hostname=vm\n"
                     "!JUNIT|FAIL|suite=demo test=test_demo::test_parses_header time=0.001s "
                     "msg=AssertionError: header version mismatch assert 2 == 3 def test_parses_header(): "
                     "header = {\"version\": 2} assert header[\"version\"] == 3, \"header version mismatch\" "
                     "E AssertionError: header version mismatch E assert 2 == 3 test_demo.py:8: AssertionError\n"
                     "!JUNIT|FAIL|suite=demo test=test_demo::test_reads_config time=0.001s "
                     "msg=KeyError: 'missing key: timeout' def test_reads_config(): raise KeyError(\"missing key: "
                     "timeout\") E KeyError: 'missing key: timeout' test_demo.py:15: KeyError\n"
                     "JUNIT|SKIP|sample=test_demo::test_downloads reason=needs network "
                     "/tmp/artfx/test_demo.py:10: needs network\n"
                     "JUNIT|SLOW|test=test_demo::test_parses_header time=0.001s");
}

// Detail rows stop at ten, but the total must still give the true number.
TEST(JunitSummaryTest, ShowsTenFailuresAndCountsTheRest) {
  std::string doc = "run\n<testsuite name=\"s\" tests=\"11\" failures=\"11\">";
  // Eleven cases, t0 to t10, are one more than the detail limit.
  for (int i = 0; i < 11; ++i) {
    doc += "<testcase name=\"t" + std::to_string(i) + "\"><failure message=\"m\"/></testcase>";
  }
  doc += "</testsuite>";
  const std::string out = compact_artifact_summary(doc);
  EXPECT_NE(out.find("failures=11 "), std::string::npos);
  // t9 is the tenth and last row shown. The blank after the name makes the match cover the whole
  // name.
  EXPECT_NE(out.find("test=t9 "), std::string::npos);
  EXPECT_EQ(out.find("test=t10 "), std::string::npos);
  // Counts the rows as well, so that an eleventh under some other name would be noticed.
  EXPECT_EQ(core::text::count_occurrences(out, "!JUNIT|FAIL|"), 10u);
}

// A suite that states no counts must not make failing cases look like a
// clean run.
TEST(JunitSummaryTest, CountsNeverFallBelowTheFailingCasesHeld) {
  // The suite states nothing, so the totals can come only from its cases. Twelve failures are more
  // than the ten rows shown: a total taken from the rows would say 10.
  std::string doc = "run\n<testsuite name=\"s\">";
  for (int i = 0; i < 12; ++i) {
    doc += "<testcase name=\"t" + std::to_string(i) + "\"><failure/></testcase>";
  }
  // One error and one skip bring the cases to 12 + 1 + 1 = 14, and each must land in its own
  // total.
  doc += "<testcase name=\"e\"><error/></testcase><testcase name=\"k\"><skipped/></testcase></testsuite>";
  const std::string out = compact_artifact_summary(doc);
  EXPECT_NE(out.find("JUNIT|SUMMARY|suites=1 tests=14 failures=12 errors=1 skipped=1 "), std::string::npos) << out;
}

TEST(JunitSummaryTest, SkipSampleHoldsFourCasesAndPassesOverNoFailureSlot) {
  std::string doc = "run\n<testsuite>";
  // Six skipped cases come before the failures. If they took detail slots, only four of the ten
  // would be left for failures.
  for (int i = 0; i < 6; ++i) doc += "<testcase name=\"s" + std::to_string(i) + "\"><skipped/></testcase>";
  for (int i = 0; i < 10; ++i) doc += "<testcase name=\"f" + std::to_string(i) + "\"><failure/></testcase>";
  doc += "</testsuite>";
  const std::string out = compact_artifact_summary(doc);
  // The sample stops at s3, and no SLOW line follows it because none of the cases has a time.
  EXPECT_TRUE(out.ends_with("\nJUNIT|SKIP|sample=s0,s1,s2,s3")) << out;
  // f9 is the tenth failure, the last one the limit lets through.
  EXPECT_NE(out.find("test=f9 "), std::string::npos);
}

TEST(JunitSummaryTest, StrayErrorLinesOfTheLogAreKept) {
  // Error lines before the report follow its summary; the log after the
  // report is not the report's and stays as it was.
  const std::string doc =
      "FAILED: tests\n"
      "ERROR: fixture db not reset\n"
      "<testsuite><testcase name=\"a\"><failure message=\"m\"/></testcase></testsuite>\n"
      "make: *** [Makefile:3: test] Error 2\nFAILED: tests\nall done\n";
  // The first FAILED line is the kept opening line, so it is not written again among the stray
  // errors, while the equal line after the report stays as part of the log. The text ends in a
  // newline because that log does; a summary alone has none.
  EXPECT_EQ(compact_artifact_summary(doc),
            "FAILED: tests\n"
            "JUNIT|SUMMARY|suites=1 tests=1 failures=1 errors=0 skipped=0 time=0.000s\n"
            "!JUNIT|FAIL|suite=? test=a time=0.000s msg=m\n"
            "ERROR: fixture db not reset\n"
            "make: *** [Makefile:3: test] Error 2\nFAILED: tests\nall done\n");
}

TEST(JunitSummaryTest, RealSurefireReportNamesEveryFailingCase) {
  const std::string report = test_support::read_fixture("../fixtures/real/surefire/claims_junit_report.txt");
  const std::string out = compact_artifact_summary(report);
  // The line ends in the search text pin the whole line, so a changed total or an added field
  // would not match.
  EXPECT_NE(out.find("\nJUNIT|SUMMARY|suites=1 tests=4 failures=1 errors=1 skipped=1 time=0.087s\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\n!JUNIT|FAIL|suite=com.example.shop.CartTest test=com.example.shop.CartTest::appliesDiscount "
                     "time=0.010s msg=expected:<90> but was:<91>\n"),
            std::string::npos) << out;
  // Stops after the test name, which leaves the time and message of this row open.
  EXPECT_NE(out.find("\n!JUNIT|ERROR|suite=com.example.shop.CartTest test=com.example.shop.CartTest::rejectsNegativePrice"),
            std::string::npos);
  // Without a closing line end, more text after the reason would still match.
  EXPECT_NE(out.find("\nJUNIT|SKIP|sample=com.example.shop.CartTest::fetchesRemotePrices reason=pricing service not "
                     "mocked yet"),
            std::string::npos);
}

TEST(JunitSummaryTest, MessagesAreFlattenedAndCutAtACharacterBoundary) {
  // 258 letters and a two-byte character make 260 bytes; the tail goes past the limit.
  const std::string long_message = std::string(258, 'x') + "\xC3\xA9" + "tail";
  const std::string doc = "run\n<testsuite><testcase name=\"a\"><failure message=\"" + long_message +
                          "\"/></testcase><testcase name=\"b\"><failure>line one\r\n   line\t\ttwo</failure>"
                          "</testcase></testsuite>";
  const std::string out = compact_artifact_summary(doc);
  // The limit of 260 bytes falls right after the two-byte character, so it stays whole. The dots
  // are added on top of the limit.
  EXPECT_NE(out.find("msg=" + std::string(258, 'x') + "\xC3\xA9...\n"), std::string::npos);
  // The line end with the blanks after it becomes one blank, and so do the two tabs.
  EXPECT_NE(out.find("test=b time=0.000s msg=line one line two"), std::string::npos) << out;
  // Here the character takes bytes 260 and 261. A cut at 260 would split it and leave invalid
  // UTF-8, so the text is cut back to 259.
  const std::string cut = "run\n<testsuite><testcase name=\"a\"><failure message=\"" + std::string(259, 'x') +
                          "\xC3\xA9\"/></testcase></testsuite>";
  EXPECT_TRUE(compact_artifact_summary(cut).ends_with("msg=" + std::string(259, 'x') + "..."));
}

// ---- Helpers --------------------------------------------------------------------

struct NumberCase {
  const char* name;
  // Raw text as it follows the tag name, leading blank included.
  std::string_view attributes;
  // Expected value of the tests attribute; 0 also stands for a value that is absent or no number.
  uint64_t count;
  // Expected value of the time attribute, with the same fallback to 0.
  double time;
};

// gtest calls this through argument-dependent lookup, so a failure shows the case name and not the
// struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class JunitAttributeNumberTest : public ::testing::TestWithParam<NumberCase> {};

// One set of attributes feeds both readers, and a value that fails in one does not affect the
// other: in exponent_time, 1e3 is no whole number and gives 0, while 1e-3 reads as 0.001.
TEST_P(JunitAttributeNumberTest, ReadsOrFallsBackToZero) {
  const xml::StartTag tag{"testsuite", GetParam().attributes};
  EXPECT_EQ(attr_usize(tag, "tests"), GetParam().count);
  // No attribute name is passed: attr_f64 reads the time attribute.
  EXPECT_EQ(attr_f64(tag), GetParam().time);
}

// The whole value has to be a number: a blank beside it or a decimal comma gives 0, not the part
// that could be read. A plus sign is accepted, and character references are decoded first, which
// makes 12 out of entity_in_number. The largest count is 2^64 - 1; one more gives 0 and is not
// held at the maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, JunitAttributeNumberTest,
    ::testing::Values(NumberCase{"plain", " tests=\"12\" time=\"1.25\"", 12, 1.25},
                      NumberCase{"plus_sign", " tests=\"+3\" time=\"+2\"", 3, 2.0},
                      NumberCase{"negative", " tests=\"-3\" time=\"-0.5\"", 0, -0.5},
                      NumberCase{"exponent_time", " tests=\"1e3\" time=\"1e-3\"", 0, 0.001},
                      NumberCase{"blanks_around", " tests=\" 4\" time=\"1.5 \"", 0, 0.0},
                      NumberCase{"decimal_comma", " tests=\"4,0\" time=\"1,5\"", 0, 0.0},
                      NumberCase{"sign_alone", " tests=\"+\" time=\"-\"", 0, 0.0},
                      NumberCase{"empty", " tests=\"\" time=\"\"", 0, 0.0},
                      NumberCase{"above_64_bits", " tests=\"18446744073709551616\"", 0, 0.0},
                      NumberCase{"largest_64_bit", " tests=\"18446744073709551615\"", UINT64_MAX, 0.0},
                      NumberCase{"entity_in_number", " tests=\"&#49;2\" time=\"&#49;\"", 12, 1.0},
                      NumberCase{"absent", "", 0, 0.0}),
    test_support::CaseName{});

TEST(JunitAttributeNumberTest, ReadsInfinityAndNotANumber) {
  // Infinity is accepted with its sign, so code that uses the time may get a value that is not
  // finite.
  EXPECT_EQ(attr_f64(xml::StartTag{"t", " time=\"-INF\""}), -std::numeric_limits<double>::infinity());
  // NaN is unequal even to itself, so an equality check would fail on the right answer.
  EXPECT_TRUE(std::isnan(attr_f64(xml::StartTag{"t", " time=\"NaN\""})));
}

TEST(JunitSummaryTest, SuiteCountsSaturate) {
  // Plain 64-bit addition of the two counts would wrap round to 4.
  const std::string doc =
      "run\n<testsuite tests=\"18446744073709551615\"/><testsuite tests=\"5\"/><testcase name=\"a\"/>";
  // The sum stays at the maximum, unlike a single value above it, which reads as 0.
  EXPECT_NE(compact_artifact_summary(doc).find("tests=18446744073709551615 "), std::string::npos);
}

// The first value of a name wins within the properties. Host names stated by suites are not held
// to this: among the summary cases, h1 and h3 both appear, while a hostname property that comes
// after h1 is dropped.
TEST(JunitPropertyTest, KeepsTheFirstOfEachSelectedName) {
  JunitSummary summary;
  capture_junit_property(xml::StartTag{"property", " name=\"workflow\" value=\"ci\""}, summary);
  capture_junit_property(xml::StartTag{"property", " name=\"workflow\" value=\"other\""}, summary);
  // Names match by exact case: "commit" is taken in the summary cases, "Commit" is not.
  capture_junit_property(xml::StartTag{"property", " name=\"Commit\" value=\"x\""}, summary);
  // This property has no value attribute and adds nothing.
  capture_junit_property(xml::StartTag{"property", " name=\"pytest\""}, summary);
  // The order of the two attributes in the tag makes no difference.
  capture_junit_property(xml::StartTag{"property", " value=\"1\" name=\"hostname\""}, summary);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The vector keeps the order in which the names were first captured, and the PROPS line is just
  // as sensitive to it.
  EXPECT_EQ(summary.properties, (Pairs{{"workflow", "ci"}, {"hostname", "1"}}));
}

TEST(JunitNameTest, CompactsEmptyNamesToAQuestionMark) {
  EXPECT_EQ(compact_junit_name(""), "?");
  EXPECT_EQ(compact_junit_name("x"), "x");
  JunitCase c;
  c.name = "";
  // With no class name either, the question mark keeps the test= field from being empty.
  EXPECT_EQ(compact_test_name(c), "?");
  c.classname = "pkg.Cls";
  // A class name is enough to identify the case, so the empty name stays empty after the
  // separator.
  EXPECT_EQ(compact_test_name(c), "pkg.Cls::");
}

TEST(JunitTextHelperTest, OneLineAndTruncate) {
  // Each run of blanks, tabs and line ends becomes one blank, and runs at either end go. A message
  // therefore cannot break its row into two lines.
  EXPECT_EQ(one_line("  a\nb\r\n\tc  \t d  "), "a b c d");
  // Text of nothing but line ends becomes empty, not a single blank.
  EXPECT_EQ(one_line("\n\r"), "");
  // A text exactly as long as the limit is not cut and gets no dots.
  EXPECT_EQ(truncate("abc", 3), "abc");
  // The limit counts the kept bytes only, so with the dots the result is 6 bytes, longer than the
  // input.
  EXPECT_EQ(truncate("abcd", 3), "abc...");
  // The second character takes bytes 2 to 4 and a limit of 3 falls inside it, so only "a" is kept.
  EXPECT_EQ(truncate("a\xE2\x82\xAC", 3), "a...");
  // Empty text is within a limit of 0, so no dots are added.
  EXPECT_EQ(truncate("", 0), "");
}

TEST(JunitLooksLikeTest, NeedsASuiteAndACase) {
  // Opening marks are enough; the tags need not be complete or closed, so a report cut short is
  // still recognised.
  EXPECT_TRUE(looks_like_junit("<testsuites><testcase"));
  EXPECT_TRUE(looks_like_junit("x <testsuite name=a> <testcase/>"));
  EXPECT_FALSE(looks_like_junit("<testsuite>"));
  EXPECT_FALSE(looks_like_junit("<testcase/>"));
  EXPECT_FALSE(looks_like_junit("<TESTSUITE><TESTCASE"));  // expects lower-cased input
}

}  // namespace
}  // namespace quellarix::plugins::artifact_summary_plugin::methods
