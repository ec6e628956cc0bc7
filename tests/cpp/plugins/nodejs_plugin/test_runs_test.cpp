/*
 * Checks how the Jest and Vitest compressors turn one test run into a short summary followed by
 * the details of its failures. Each case names the compressor to call, the lines it starts on, the
 * expected text and the number of input lines taken, so that the caller can go on from the right
 * line. Where the expected text is std::nullopt, the compressor declines and no line count is
 * given. Two further tests cover the predicates that tell Vitest's file and count lines from lines
 * that begin with the same marks.
 */
#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "block_support.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using methods::compress_jest_output;
using methods::compress_vitest_output;
using test_support::BlockCase;

// Both tables below run through this one suite. The prefixes Jest and Vitest keep their tests
// apart, so "worked_example" may appear in both, but a name must stay unique within one table.
class TestRunSummary : public ::testing::TestWithParam<BlockCase> {};

// The compressor is part of the case, so one body serves both tools.
TEST_P(TestRunSummary, SummarisesTheBlock) { test_support::expect_block(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Jest, TestRunSummary,
    ::testing::Values(
        BlockCase{
            "worked_example", compress_jest_output,
            "PASS src/a.test.js\nFAIL src/b.test.js\n  \u25CF sum \u203A adds\n    expect(received).toBe(expected)\n\n"
            "Test Suites: 1 failed, 1 passed, 2 total\nTests:       1 failed, 3 passed, 4 total\n"
            "Snapshots:   0 total\nTime:        1.5 s\nRan all test suites.\n\nafter\n",
            "[JEST] Tests: 3 passed, 1 failed, 0 skipped (4 total, 1.5)\n"
            "[JEST] Failed suites: src/b.test.js (see details below)\n"
            "  \u25CF sum \u203A adds\n    expect(received).toBe(expected)\n\n"
            "Test Suites: 1 failed, 1 passed, 2 total\n",
            10},
        BlockCase{"pass_inside_a_failure_is_counted_not_kept", compress_jest_output,
                  "FAIL a.test.js\n  \u25CF t\n    boom\nPASS b.test.js\n    more\n"
                  "Test Suites: 1 failed, 1 passed, 2 total\nTests: 1 failed, 1 passed, 2 total\n",
                  "[JEST] Tests: 1 passed, 1 failed, 0 skipped (2 total)\n"
                  "[JEST] Failed suites: a.test.js (see details below)\n"
                  "  \u25CF t\n    boom\n    more\nTest Suites: 1 failed, 1 passed, 2 total\n",
                  7},
        BlockCase{"indented_suite_count_is_a_detail", compress_jest_output,
                  "FAIL a.test.js\n  Test Suites: quoted in a message\nTest Suites: 1 failed, 1 total\n",
                  "[JEST] Tests: 0 passed, 1 failed, 0 skipped (0 total)\n"
                  "[JEST] Failed suites: a.test.js (see details below)\n"
                  "  Test Suites: quoted in a message\nTest Suites: 1 failed, 1 total\n",
                  3},
        BlockCase{"no_tests_line_prints_zeros", compress_jest_output, "PASS a.test.js\n",
                  "[JEST] Tests: 0 passed, 0 failed, 0 skipped (0 total)\n", 1},
        BlockCase{"bare_time_line_gives_no_time", compress_jest_output,
                  "PASS a.test.js\n\nTest Suites: 1 passed, 1 total\nTests: 2 passed, 2 total\nTime:\n",
                  "[JEST] Tests: 2 passed, 0 failed, 0 skipped (2 total)\n", 5},
        BlockCase{"blanks_between_summary_lines_go_blanks_after_stay", compress_jest_output,
                  "PASS a.test.js\nTest Suites: 1 passed, 1 total\nTests: 2 passed, 2 total\nSnapshots: 0 total\n\n"
                  "Time: 0.9 s\n\n\nnext\n",
                  "[JEST] Tests: 2 passed, 0 failed, 0 skipped (2 total, 0.9)\n", 6},
        BlockCase{"window_reads_five_lines", compress_jest_output,
                  "PASS a.test.js\nTest Suites: 1 passed, 1 total\nSnapshots: 0 total\nSnapshots: 0 total\n"
                  "Snapshots: 0 total\nSnapshots: 0 total\nRan all test suites.\nTests: 2 passed, 2 total\n",
                  "[JEST] Tests: 0 passed, 0 failed, 0 skipped (0 total)\n", 7},
        // Without Jest's own figure a run with a failed suite still reads as
        // failed: the failing tests named in the details stand in.
        BlockCase{"failure_without_totals_is_never_zero_failed", compress_jest_output,
                  "FAIL src/x.test.js\n  \u25CF suite \u203A one\n    boom\n  \u25CF suite \u203A two\n    boom\n",
                  "[JEST] Tests: 0 passed, 2 failed, 0 skipped (0 total)\n"
                  "[JEST] Failed suites: src/x.test.js (see details below)\n"
                  "  \u25CF suite \u203A one\n    boom\n  \u25CF suite \u203A two\n    boom\n",
                  5},
        BlockCase{"nothing_but_blank_lines_gives_nothing", compress_jest_output, "\n\nTest Suites: 1 total\n",
                  std::nullopt}),
    quellarix::test_support::CaseName{});

// Unlike Jest's summary, this one leaves out the skipped count and the total when there is none to
// show. Passed tests come from the "Tests" line, not from file lines: "✓ a.test.js (1 test)" alone
// yields 0 passed. Without parentheses the total is the sum of the counts, so "5 passed" gives 5.
// In the long listing the failed figure is the 1 of the "Tests" line, not the 2 of the file line;
// "×" entries stay, while indented "✓" and "↓" entries and the "[1/1]" rule go.
INSTANTIATE_TEST_SUITE_P(
    Vitest, TestRunSummary,
    ::testing::Values(
        BlockCase{"worked_example", compress_vitest_output,
                  " \u2713 src/a.test.js (3 tests) 2ms\n \u2717 src/b.test.js (2 tests | 1 failed) 5ms\n"
                  " \u2193 src/c.test.js (1 test | 1 skipped)\n FAIL  src/b.test.js > sum > adds\n"
                  "AssertionError: expected 3 to be 4\n\n Test Files  1 failed | 1 passed | 1 skipped (3)\n"
                  "      Tests  1 failed | 4 passed | 1 skipped (6)\n   Duration  1.20s\n\nafter\n",
                  "[VITEST] Tests: 4 passed, 1 failed, 1 skipped (6 total, 1.20s)\n"
                  "[VITEST] Failed: src/b.test.js (see details below)\n"
                  " \u2717 src/b.test.js (2 tests | 1 failed) 5ms\n"
                  " FAIL  src/b.test.js > sum > adds\nAssertionError: expected 3 to be 4\n\n"
                  " Test Files  1 failed | 1 passed | 1 skipped (3)\n",
                  9},
        BlockCase{"ballot_without_a_name", compress_vitest_output, " \u2713 a.test.js (1 test) 1ms\n \u2717   \n",
                  "[VITEST] Tests: 0 passed, 1 failed\n \u2717   \n", 2},
        BlockCase{"tests_line_without_parentheses", compress_vitest_output,
                  "\u2713 a.test.js (5 tests) 1ms\nTest Files  1 passed (1)\nTests  5 passed\n",
                  "[VITEST] Tests: 5 passed, 0 failed (5 total)\n", 3},
        BlockCase{"skipped_files_alone_give_nothing", compress_vitest_output,
                  "\u2193 a.test.js (1 test | 1 skipped)\n\u2193 b.test.js (1 test | 1 skipped)\n", std::nullopt},
        // Current Vitest prints the start time between the counts and the
        // duration, and "FAIL  Tests failed." in watch mode after them.
        BlockCase{"start_time_between_counts_and_duration", compress_vitest_output,
                  " \u2713 a.test.js (2 tests) 1ms\n\n Test Files  1 passed (1)\n      Tests  2 passed (2)\n"
                  "   Start at  18:57:11\n   Duration  456ms (transform 48ms)\n\n FAIL  Tests failed. Watching\n",
                  "[VITEST] Tests: 2 passed, 0 failed (2 total, 456ms)\n", 6},
        // Vitest marks a failed file with "❯" and lists its tests below it.
        BlockCase{"current_vitest_failure_listing", compress_vitest_output,
                  " \u2713 src/add.test.js (3 tests) 4ms\n"
                  " \u2193 src/skip.test.js (1 test | 1 skipped)\n"
                  " \u276F src/sub.test.js (3 tests | 2 failed | 1 skipped) 12ms\n"
                  "     \u00D7 subtracts 10ms\n"
                  "     \u2713 adds 1ms\n"
                  "     \u2193 later\n"
                  "\n"
                  "\u23AF\u23AF\u23AF Failed Tests 1 \u23AF\u23AF\u23AF\n"
                  "\n"
                  " FAIL  src/sub.test.js > sub > subtracts\n"
                  "AssertionError: expected 3 to be 2 // Object.is equality\n"
                  " \u276F src/sub.test.js:4:47\n"
                  "\u23AF\u23AF\u23AF\u23AF[1/1]\u23AF\n"
                  "\n"
                  " Test Files  1 failed | 1 passed | 1 skipped (3)\n"
                  "      Tests  1 failed | 3 passed | 2 skipped (6)\n"
                  "   Start at  18:57:11\n"
                  "   Duration  456ms (transform 48ms)\n",
                  "[VITEST] Tests: 3 passed, 1 failed, 1 skipped (6 total, 456ms)\n"
                  "[VITEST] Failed: src/sub.test.js (see details below)\n"
                  " \u276F src/sub.test.js (3 tests | 2 failed | 1 skipped) 12ms\n"
                  "     \u00D7 subtracts 10ms\n"
                  "\u23AF\u23AF\u23AF Failed Tests 1 \u23AF\u23AF\u23AF\n"
                  "\n"
                  " FAIL  src/sub.test.js > sub > subtracts\n"
                  "AssertionError: expected 3 to be 2 // Object.is equality\n"
                  " \u276F src/sub.test.js:4:47\n"
                  "\n"
                  " Test Files  1 failed | 1 passed | 1 skipped (3)\n",
                  18},
        BlockCase{"failure_without_totals_is_never_zero_failed", compress_vitest_output,
                  " \u276F src/a.test.js (2 tests | 2 failed) 3ms\n\n FAIL  src/a.test.js > one\nboom\n"
                  " FAIL  src/a.test.js > two\nboom\n",
                  "[VITEST] Tests: 0 passed, 2 failed\n[VITEST] Failed: src/a.test.js (see details below)\n"
                  " \u276F src/a.test.js (2 tests | 2 failed) 3ms\n FAIL  src/a.test.js > one\nboom\n FAIL  "
                  "src/a.test.js > two\nboom\n",
                  6}),
    quellarix::test_support::CaseName{});

// All these lines begin with the same mark, so the decision rests on what follows it. A wrong yes
// would take a stack location for a failed file, and a wrong no would lose the file's name from
// the summary.
TEST(VitestLines, TellsFileLinesFromCodeLocationsAndPrompts) {
  EXPECT_TRUE(methods::is_vitest_failed_file_line("\u276F src/b.test.js (2 tests | 1 failed) 5ms"));
  // Two spaces before the parenthesis are accepted, so the path must not be assumed to end one
  // character before it.
  EXPECT_TRUE(methods::is_vitest_failed_file_line("\u276F src/sub.test.js  (3 tests | 2 failed) 8ms"));
  // A file with a single test prints "1 test", so the singular has to match as well as the plural.
  EXPECT_TRUE(methods::is_vitest_failed_file_line("\u276F src/one.test.ts (1 test | 1 failed)"));
  // A location has a path but no test count in parentheses; it belongs to the error details.
  EXPECT_FALSE(methods::is_vitest_failed_file_line("\u276F src/sub.test.js:4:47"));
  // The word "test" is not enough: a shell prompt can show the same mark before a command.
  EXPECT_FALSE(methods::is_vitest_failed_file_line("\u276F npm test"));
  // This differs from the first accepted line in two ways: a space before the mark, and a count
  // with no failed part.
  EXPECT_FALSE(methods::is_vitest_failed_file_line(" \u276F src/b.test.js (2 tests)"));
}

// A yes does not mean the line can be dropped. Failed counts match too, and the scanner's own
// cases expect "✓ 12 passed" to go but "✗ 3 failed" to stay.
TEST(VitestLines, SummaryLineIsAMarkThenACount) {
  EXPECT_TRUE(methods::is_vitest_summary_line("\u2713 12 passed"));
  // Indentation before the mark and extra spaces before the number are both allowed here.
  EXPECT_TRUE(methods::is_vitest_summary_line("  \u2717   3 failed"));
  // The number must come straight after the mark; the 3 inside the parentheses does not count, or
  // file lines would be taken for totals.
  EXPECT_FALSE(methods::is_vitest_summary_line("\u2713 src/a.test.js (3 tests) 5ms"));
  // With nothing after the mark the answer is no, so the search for a digit has to stop at the end
  // of the line.
  EXPECT_FALSE(methods::is_vitest_summary_line("\u2713 "));
  // The skip mark is not accepted, even with a count after it.
  EXPECT_FALSE(methods::is_vitest_summary_line("\u2193 1 skipped"));
}

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
