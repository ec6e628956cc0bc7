/*
 * Holds the folding of cargo and go output to exact texts: a table of inputs goes through
 * apply_advanced_compression, and what comes back must match byte for byte. The rows walk through
 * compiling runs, warning blocks, Rust test runs and Go test runs, with failures, captured output
 * and panics that have to survive the fold. A separate test calls the compiling fold by itself on
 * lines split beforehand, to see how many of them it claims. No state is carried from one case to
 * the next.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/rust_go_plugin/folding.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::rust_go_plugin {
namespace {

using test_support::CaseName;
using test_support::TextCase;

// The fixture is empty, since the folding is a free function and needs no set-up. Deriving from
// TestWithParam is what lets GetParam reach the row under test.
class RustGoFolding : public ::testing::TestWithParam<TextCase> {};

// Input and output are compared as whole strings, so a lost line feed, a stray blank or a changed
// carriage return fails the row. The function is given the text and nothing else, so a path such
// as parser/src/lib.rs must come out as written.
TEST_P(RustGoFolding, RewritesTheText) {
  EXPECT_EQ(apply_advanced_compression(GetParam().input), GetParam().output);
}

// Counts come from the best source in the run. In result_line_wins_over_names one FAILED name is
// seen, yet the result line's 1 passed and 3 failed are reported. In run_ends_at_captured_output
// the stdout header closes the run first, so the names a, b and c give 2 passed and 1 failed, and
// the later result line stays as text. The quiet marks ..F.i hold three dots, one F and one i: 3
// passed, 1 failed, 1 ignored. Go subtests add nothing: TestTable with one failing and one passing
// subtest makes 0 passed, 1 failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustGoFolding,
    ::testing::Values(
        TextCase{"empty", "", ""},
        TextCase{"plain_lines_keep_their_ends", "a\r\nb\nc", "a\r\nb\nc"},
        TextCase{"one_compiling_line", "   Compiling units v0.1.0 (/w/units)\n",
                 "[CARGO] Compiling 1 crates (details suppressed)\n"},
        TextCase{"compiling_run_takes_finished",
                 "   Compiling a v0.1.0\n   Compiling b v0.1.0\n"
                 "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.5s\nnext\n",
                 "[CARGO] Compiling 2 crates (details suppressed)\n"
                 "[CARGO] Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.5s\nnext\n"},
        TextCase{"finished_alone_passes", "x\n    Finished dev\n", "x\n    Finished dev\n"},
        TextCase{"a_line_between_makes_two_runs",
                 "   Compiling a v0.1.0\nwarning-free\n   Compiling b v0.1.0\n",
                 "[CARGO] Compiling 1 crates (details suppressed)\nwarning-free\n"
                 "[CARGO] Compiling 1 crates (details suppressed)\n"},
        TextCase{"warning_block",
                 "warning: unused variable: `unused`  \n"
                 " --> parser/src/lib.rs:2:9\n"
                 "  |\n"
                 "2 |     let unused = 5;\n"
                 "  |         ^^^^^^\n"
                 "  |         ^^^^^^ help: if this is intentional, prefix it with an underscore\n"
                 "  |\n"
                 "  = note: `#[warn(unused_variables)]` on by default\n"
                 "  = help: remove it\n"
                 "\n"
                 "after\n",
                 "warning: unused variable: `unused`\n"
                 " --> parser/src/lib.rs:2:9\n"
                 "2 |     let unused = 5;\n"
                 "  |         ^^^^^^ help: if this is intentional, prefix it with an underscore\n"
                 "  = note: `#[warn(unused_variables)]` on by default\n"
                 "  = help: remove it\n"
                 "\n"
                 "after\n"},
        TextCase{"two_warnings_without_blank_are_one_block",
                 "warning: one\n  |\nwarning: two\n  = note: n\n",
                 "warning: one\nwarning: two\n  = note: n\n"},
        TextCase{"three_passing_tests",
                 "running 3 tests\n"
                 "test tests::a ... ok\ntest tests::b ... ok\ntest tests::c ... ok\n\n"
                 "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n"
                 "\n",
                 "[TEST] Running 3 tests\n[TEST] 3 passed, 0 failed, 0 ignored\n\n"},
        TextCase{"run_ends_at_captured_output",
                 "running 3 tests\n"
                 "test a ... ok\ntest b ... FAILED\ntest c ... ok\n\nfailures:\n\n"
                 "---- b stdout ----\n"
                 "test result: FAILED. 2 passed; 1 failed; 0 ignored\n",
                 "[TEST] Running 3 tests\n[TEST] 2 passed, 1 failed, 0 ignored (details below)\n"
                 "test b ... FAILED\n"
                 "---- b stdout ----\n"
                 "test result: FAILED. 2 passed; 1 failed; 0 ignored\n"},
        TextCase{"ignored_tests_are_no_passes",
                 "running 3 tests\ntest a ... ignored\ntest b ... ok\ntest c ... FAILED\nend\n",
                 "[TEST] Running 3 tests\n[TEST] 1 passed, 1 failed, 1 ignored (details below)\n"
                 "test c ... FAILED\nend\n"},
        TextCase{"result_line_wins_over_names",
                 "running 4 tests\ntest a ... FAILED\n"
                 "test result: FAILED. 1 passed; 3 failed; 0 ignored\n",
                 "[TEST] Running 4 tests\n[TEST] 1 passed, 3 failed, 0 ignored (details below)\n"
                 "test a ... FAILED\n"},
        TextCase{"quiet_marks", "running 5 tests\n..F.i\n---- b stdout ----\n",
                 "[TEST] Running 5 tests\n[TEST] 3 passed, 1 failed, 1 ignored\n"
                 "---- b stdout ----\n"},
        TextCase{"panic_inside_a_run_stays",
                 "running 2 tests\n"
                 "thread 'b' panicked at src/lib.rs:9:5:\n"
                 "test a ... ok\ntest b ... FAILED\n",
                 "[TEST] Running 2 tests\n[TEST] 1 passed, 1 failed, 0 ignored (details below)\n"
                 "test b ... FAILED\nthread 'b' panicked at src/lib.rs:9:5:\n"},
        TextCase{"head_with_words_after_tests_folds_nothing",
                 "running 2 tests (filtered)\ntest a ... ok\n",
                 "running 2 tests (filtered)\ntest a ... ok\n"},
        TextCase{"go_run_ok_duration",
                 "=== RUN   TestMax\n--- PASS: TestMax (0.00s)\n"
                 "ok  \texample.com/m\t0.009s\nrest\n",
                 "[GO TEST] 1 passed, 0 failed (0.009s)\nrest\n"},
        TextCase{"go_run_keeps_failure_reasons",
                 "=== RUN   TestAdd\n"
                 "    calc_test.go:7: Add(1, 2) = 4; want 3\n"
                 "--- FAIL: TestAdd (0.00s)\n"
                 "=== RUN   TestSub\n"
                 "    calc_test.go:30: just a log line\n"
                 "--- PASS: TestSub (0.00s)\n"
                 "FAIL\n"
                 "FAIL\texample.com/gocalc\t0.008s\n",
                 "[GO TEST] 1 passed, 1 failed\n"
                 "=== RUN   TestAdd\n"
                 "    calc_test.go:7: Add(1, 2) = 4; want 3\n"
                 "--- FAIL: TestAdd\n"
                 "FAIL\texample.com/gocalc\t0.008s\n"},
        TextCase{"go_subtests_are_not_counted_but_their_failures_stay",
                 "=== RUN   TestTable\n=== RUN   TestTable/add\n"
                 "    calc_test.go:23: Add(1, 1) = 3; want 2\n"
                 "=== RUN   TestTable/sub\n"
                 "--- FAIL: TestTable (0.00s)\n"
                 "    --- FAIL: TestTable/add (0.00s)\n"
                 "    --- PASS: TestTable/sub (0.00s)\n"
                 "FAIL\n",
                 "[GO TEST] 0 passed, 1 failed\n"
                 "=== RUN   TestTable\n"
                 "    calc_test.go:23: Add(1, 1) = 3; want 2\n"
                 "--- FAIL: TestTable\n"
                 "    --- FAIL: TestTable/add (0.00s)\n"},
        TextCase{"go_run_that_failed_without_a_failed_test",
                 "=== RUN   TestExit\n    x_test.go:4: about to exit\nFAIL\texample.com/x\t0.01s\n",
                 "[GO TEST] 0 passed, 0 failed\n    x_test.go:4: about to exit\n"
                 "FAIL\texample.com/x\t0.01s\n"},
        TextCase{"go_run_ends_at_a_panic",
                 "=== RUN   TestDiv\n--- FAIL: TestDiv (0.00s)\npanic: runtime error\n",
                 "[GO TEST] 0 passed, 1 failed\n=== RUN   TestDiv\n--- FAIL: TestDiv\n"
                 "panic: runtime error\n"}),
    CaseName{});

// Tests the fold below the text level. The consumed count says how many lines the fold stands for,
// and zero means that no run starts at the first line given. A wrong number would point short of
// the run's end or past it.
TEST(FoldCargoCompiling, CountsTheRunAndTheFinishedLine) {
  // Three lines, with their line ends kept. The text is a string literal, so it outlives views
  // into it.
  const std::vector<core::text::LineWithEnd> lines =
      core::text::split_lines_with_ends("  Compiling a\n  Compiling b\n  Finished x\n");
  // The vector is passed as a view that starts at the first Compiling line, where a run can open.
  const Fold fold = fold_cargo_compiling(lines);
  // Two Compiling lines and the Finished line that closes them make 3.
  EXPECT_EQ(fold.consumed, 3u);
  // From index 2 the view holds the Finished line alone. It can close a run but not open one, so
  // nothing is consumed; the row finished_alone_passes shows the same rule on text.
  EXPECT_EQ(fold_cargo_compiling(Lines(lines).subspan(2)).consumed, 0u);
}

}  // namespace
}  // namespace quellarix::plugins::rust_go_plugin
