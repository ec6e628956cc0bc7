/*
 * Pins down which lines the Rust and Go patterns accept and which near misses they turn away. A
 * table checks the head that opens a cargo test run, one test reads the counts out of a result
 * line, and the last one tries the regular expressions on whole lines. The near misses matter as
 * much as the hits, since a loose pattern would take ordinary output for tool output.
 */
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/rust_go_plugin/patterns.hpp"

namespace quellarix::plugins::rust_go_plugin {
namespace {

struct HeadCase {
  std::string_view line;
  bool head;
};

class CargoTestHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(CargoTestHead, OpensARunOnlyWithACountAndTheTestWord) {
  // The line goes into the failure message, as a bare true or false would not tell which row
  // broke.
  EXPECT_EQ(is_cargo_test_head(GetParam().line), GetParam().head) << GetParam().line;
}

// The count may carry a plus but no minus, and it must fit: 99999999999999999999 is more than 64
// bits can hold. Words after "tests" do not matter here, though a folding case leaves such a run
// unfolded.
INSTANTIATE_TEST_SUITE_P(Lines, CargoTestHead,
                         ::testing::Values(HeadCase{"running 3 tests", true},
                                           HeadCase{"running 1 test", true},
                                           HeadCase{"running 0 tests", true},
                                           HeadCase{"running +4 tests", true},
                                           HeadCase{"running 2 tests (filtered)", true},
                                           HeadCase{"running  5\ttests", true},
                                           HeadCase{" running 3 tests", false},
                                           HeadCase{"running -3 tests", false},
                                           HeadCase{"running tests", false},
                                           HeadCase{"running 3 benches", false},
                                           HeadCase{"running 3", false},
                                           HeadCase{"running 99999999999999999999 tests", false},
                                           HeadCase{"Running 3 tests", false}));

TEST(ParseTestResult, ReadsPassedFailedIgnoredAnywhereInTheLine) {
  EXPECT_EQ(parse_test_result("test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured"),
            (TestCounts{2, 1, 0}));
  EXPECT_EQ(parse_test_result("   ok. 10 passed;  0 failed; 3 ignored"), (TestCounts{10, 0, 3}));
  // Without an ignored count the result is nothing, not a partial set with a zero filled in.
  EXPECT_EQ(parse_test_result("test result: ok. 2 passed; 1 failed; finished"), std::nullopt);
  // One more than the largest 64-bit unsigned value, 18446744073709551615, so the count is refused
  // instead of wrapping round to 0.
  EXPECT_EQ(parse_test_result("18446744073709551616 passed; 0 failed; 0 ignored"), std::nullopt);
}

TEST(RustGoPatterns, MatchWholeLinesOnly) {
  EXPECT_TRUE(arrow_re().is_match(" --> src/main.rs:4:18"));
  EXPECT_TRUE(arrow_re().is_match("  --> app/src/main.rs:13:18"));
  EXPECT_FALSE(arrow_re().is_match(" --> C:\\src\\main.rs:4:18"));
  EXPECT_FALSE(arrow_re().is_match(" --> src/main.rs:4:18 extra"));
  EXPECT_TRUE(goroutine_re().is_match("goroutine 18 [chan receive]:"));
  EXPECT_FALSE(goroutine_re().is_match("goroutine 18 [chan receive]"));
  EXPECT_TRUE(frame_re().is_match("\t/tmp/app/main.go:42 +0x185"));
  EXPECT_TRUE(frame_re().is_match("\t/tmp/app/main.go:29"));
  EXPECT_FALSE(frame_re().is_match("/tmp/app/main.go:29"));
  // A Go test's log line also names a file and a position, but the message behind them rules it
  // out as a frame.
  EXPECT_FALSE(frame_re().is_match("    calc_test.go:7: Add(1, 2) = 4; want 3"));
  EXPECT_TRUE(dot_progress_re().is_match("..F.i 12/40"));
  EXPECT_FALSE(dot_progress_re().is_match("..x"));
  EXPECT_TRUE(warn_render_noise_re().is_match("  |     ^^^^^^"));
  // A gutter with nothing behind it is noise even when it carries a number; label text after the
  // carets, as in the next check, makes the row worth keeping.
  EXPECT_TRUE(warn_render_noise_re().is_match("2 |"));
  EXPECT_FALSE(warn_render_noise_re().is_match("  |     ^^^ help: prefix it"));
}

}  // namespace
}  // namespace quellarix::plugins::rust_go_plugin
