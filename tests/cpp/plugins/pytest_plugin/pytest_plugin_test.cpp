/*
 * Checks how pytest output is recognised and shrunk to a line of counts, a few notes and the
 * failing tests. Detection cases come first, among them a randomised comparison of is_pytest_run
 * with an answer built from find_run. The compaction tests then go one of two ways: through
 * PluginHarness, which runs the whole plugin on fixtures or literal text, or straight into
 * compact_pytest with an empty dictionary, where the expected strings show the bare result. The
 * last tests cover dictionary codes for paths, text that holds no run, and lines that must not be
 * lost.
 */
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/pytest_plugin/methods.hpp"
#include "plugins/pytest_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::pytest_plugin {
namespace {

using methods::compact_pytest;
using test_support::PluginHarness;

// Pads to two digits, so 7 gives "test_rate_07" and 14 gives "test_rate_14". The fixed width also
// keeps one name from being a prefix of another, which matters because the caller searches with
// find.
std::string fmt_test_name(int i) { return std::string(i < 10 ? "test_rate_0" : "test_rate_") + std::to_string(i); }

// The name is appended to the directory as it stands, so callers pass a bare file name such as
// "quiet.txt".
std::string fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/pytest/" + std::string(name));
}

// Holds no line end, which is why the expected texts built on it go on with "\n".
constexpr std::string_view kHeader =
    "============================= test session starts ==============================";

// ---- Detection --------------------------------------------------------------

struct DetectCase {
  // Printed by PrintTo when a case fails. GoogleTest wants parameter names to be unique and made
  // of letters, digits and underscores, so keep new names in that form.
  const char* name;
  std::string_view text;
  // An empty optional means the plugin must not claim the text at all, which differs from claiming
  // it with a low confidence.
  std::optional<float> confidence;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class PytestDetectTest : public ::testing::TestWithParam<DetectCase> {};

// The comparison covers both the presence of a confidence and its exact float value, so the
// expected values must be float literals like 0.9f; a double 0.9 is a different number.
TEST_P(PytestDetectTest, LooksForRunnerMarksInAnyCase) {
  EXPECT_EQ(PluginHarness().detect(PytestPlugin{}, GetParam().text), GetParam().confidence);
}

// The cases come in contrasting pairs. "collected 3 items" is a run while "Collected 3 items" is
// not, although the session header matches in capitals. Three command lines around a run are still
// accepted, whereas the five non-blank lines around the run in run_among_other_output are too
// many.
INSTANTIATE_TEST_SUITE_P(
    Cases, PytestDetectTest,
    ::testing::Values(DetectCase{"session_header", "== TEST SESSION STARTS ==", 0.9f},
                      DetectCase{"collected", "collected 3 items", 0.9f},
                      DetectCase{"test_id", "a.py::Test_x PASSED", 0.9f},
                      DetectCase{"command_and_quiet_run", "$ pytest -q\n..F   [100%]\n1 failed, 2 passed in 0.1s\n",
                                 0.9f},
                      DetectCase{"three_lines_around_the_run",
                                 "$ cd app\n$ pytest\n== test session starts ==\n2 passed in 0.1s\n$ echo $?\n", 0.9f},
                      // The runner's name is no run.
                      DetectCase{"runner_name", "$ PyTest -q", std::nullopt},
                      DetectCase{"ci_step_calling_the_runner",
                                 "Run pytest -q\nInstalling dependencies\nDone in 3s\n", std::nullopt},
                      // A run among other commands belongs to the transcript.
                      DetectCase{"run_among_other_output",
                                 "$ ls\na.py\nb.py\n$ pytest\n== test session starts ==\n1 passed in 0.1s\n"
                                 "$ git status\nOn branch main\n",
                                 std::nullopt},
                      DetectCase{"collected_needs_a_count", "Collected 3 items", std::nullopt},
                      DetectCase{"collected_alone", "collected", std::nullopt},
                      DetectCase{"plain", "make: all done", std::nullopt}),
    test_support::CaseName{});

// ---- Real runs --------------------------------------------------------------

// Whether a text is a run is read from both ends without asking the lines
// between the run's first and last: held against the run's whole span and
// the non-blank lines counted around it, on random texts of run lines,
// other lines and blank ones.
TEST(PytestDetect, RunTestAnswersAsTheWholeSpan) {
  // Mixes lines a run is made of with ordinary text and three kinds of blank line (empty, spaces,
  // a tab), since blank lines must not count towards the text around a run.
  const std::vector<std::string> pieces = {"============================= test session starts ==============================",
                                           "collected 3 items", "tests/test_a.py::test_x PASSED", "tests/test_a.py .F. [100%]",
                                           "[gw0] PASSED tests/test_a.py::test_y", "= 1 failed, 2 passed in 0.1s =",
                                           "plain words", "make: ok", "", "   ", "\t", "x = 1"};
  // The fixed seed makes a failure repeatable. Taking remainders of the raw mt19937 values, rather
  // than using a distribution class, keeps the texts the same across standard libraries.
  std::mt19937 rng(41);
  size_t runs = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Gives 0 to 13 lines, so the empty text is tried as well.
    const size_t count = rng() % 14;
    for (size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()] + "\n";
    const std::vector<std::string_view> lines = core::text::split_lines(text);
    bool expected = false;
    // When find_run reports no span, expected stays false and is_pytest_run has to agree.
    if (const std::optional<methods::RunSpan> span = methods::find_run(lines)) {
      size_t around = 0;
      for (size_t k = 0; k < lines.size(); ++k) {
        if ((k < span->first || k > span->last) && !core::text::is_blank(lines[k])) ++around;
      }
      // The limit itself is still allowed; one line more makes the text something other than a
      // run.
      expected = around <= methods::kMaxLinesAroundRun;
    }
    // An assertion that ends the test, so a disagreement prints one offending text instead of
    // thousands.
    ASSERT_EQ(methods::is_pytest_run(text), expected) << text;
    runs += expected ? 1 : 0;
  }
  // Guards against an empty victory: if the random texts hardly ever formed a run, both sides
  // would agree on false and prove little. More than a tenth of the 20000 texts must be runs.
  EXPECT_GT(runs, 2000u);
}

// The expected text also fixes the order: header, collected line, counts, then the failure with
// its source line, its E lines and its location. Runs of blanks inside those lines shrink to one.
TEST(PytestCompact, RealVerboseRunCountsResultsAndKeepsTheFailure) {
  const std::string expected = std::string(kHeader) +
                               "\ncollected 6 items\n"
                               "PYTEST: passed=3 failed=1 skipped=1 errors=0 xfail=1 xpass=0\n"
                               "FAILED tests/test_calc.py::test_add_wrong\n"
                               "> assert add(2, 2) == 5\n"
                               "E assert 4 == 5\n"
                               "E + where 4 = add(2, 2)\n"
                               "tests/test_calc.py:13: AssertionError\n";
  EXPECT_EQ(PluginHarness().compress_text(PytestPlugin{}, fixture("verbose.txt")), expected);
}

TEST(PytestCompact, RealQuietRunReadsTheClosingLine) {
  // Kept in a variable because the expected first line is cut from the input itself, up to the
  // first " [100%]".
  const std::string input = fixture("quiet.txt");
  const std::string out = PluginHarness().compress_text(PytestPlugin{}, input);
  // The anchor is the first line, trimmed but otherwise as it was.
  EXPECT_EQ(out,
            input.substr(0, input.find(" [100%]")) + " [100%]\n"
            "PYTEST: passed=3 failed=1 skipped=1 errors=0 xfail=1 xpass=0\n"
            "FAILED tests/test_calc.py::test_add_wrong\n"
            "> assert add(2, 2) == 5\n"
            "E assert 4 == 5\n"
            "E + where 4 = add(2, 2)\n"
            "tests/test_calc.py:13: AssertionError\n");
}

// The report note has its place between the counts and the failures, and the path in it stays
// written out.
TEST(PytestCompact, RealJunitRunNotesTheReport) {
  const std::string out = PluginHarness().compress_text(PytestPlugin{}, fixture("junit.txt"));
  EXPECT_EQ(out, std::string(kHeader) +
                     "\ncollected 6 items\n"
                     "PYTEST: passed=3 failed=1 skipped=1 errors=0 xfail=1 xpass=0\n"
                     "JUNITXML: generated xml file: /tmp/pytfx/proj/report.xml\n"
                     "FAILED tests/test_calc.py::test_add_wrong\n"
                     "> assert add(2, 2) == 5\n"
                     "E assert 4 == 5\n"
                     "E + where 4 = add(2, 2)\n"
                     "tests/test_calc.py:13: AssertionError\n");
}

// A module that fails to import has no test id, so the ERROR line names the file, and the error is
// counted although no test passed or failed.
TEST(PytestCompact, RealCollectionErrorKeepsTheMissingModule) {
  const std::string out = PluginHarness().compress_text(PytestPlugin{}, fixture("errors.txt"));
  EXPECT_EQ(out, std::string(kHeader) +
                     "\ncollected 1 item / 1 error\n"
                     "PYTEST: passed=0 failed=0 skipped=0 errors=1 xfail=0 xpass=0\n"
                     "ERROR t2/test_imp.py\n"
                     "E ModuleNotFoundError: No module named 'missing_dependency_xyz'\n");
}

// ---- Counting and limits ----------------------------------------------------

TEST(PytestCompact, SummaryLineNeedsTheRunTime) {
  // An empty dictionary, so paths would stay written out and the expected strings show
  // compact_pytest alone.
  const core::dictionary_engine::DictionaryEngine none;
  // The last line, "5 passed", adds nothing: passed stays 5 and does not become 10. Warnings have
  // no field in the counts, and the result ends without a line end although the input had one.
  EXPECT_EQ(compact_pytest("pytest -q\n2 failed, 5 passed, 3 warnings in 1.20s\n5 passed\n", none),
            "pytest -q\nPYTEST: passed=5 failed=2 skipped=0 errors=0 xfail=0 xpass=0");
  // A count line without " in " is not the closing line.
  EXPECT_EQ(compact_pytest("pytest -q\n7 passed\n", none), "pytest -q\n7 passed\n");
  // A count past 64 bits counts as nothing.
  EXPECT_EQ(compact_pytest("pytest\n99999999999999999999 passed, 1 error in 2s\n", none),
            "pytest\nPYTEST: passed=0 failed=0 skipped=0 errors=1 xfail=0 xpass=0");
}

TEST(PytestCompact, RerunsAppearOnlyWhenThereAreAny) {
  const core::dictionary_engine::DictionaryEngine none;
  // The RERUN line and the "1 rerun" of the closing line describe the same event, so the result is
  // reruns=1 and not 2. The rerun test is still named below the counts.
  EXPECT_EQ(compact_pytest("pytest\nt.py::test_a RERUN\n1 passed, 1 rerun in 0.5s\n", none),
            "pytest\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0 reruns=1\nRERUN t.py::test_a");
  // With no closing line the count comes from the result line of the test itself, and the reruns
  // field is left out instead of being shown as 0.
  EXPECT_EQ(compact_pytest("pytest\nt.py::test_a PASSED\n", none),
            "pytest\nPYTEST: passed=1 failed=0 skipped=0 errors=0 xfail=0 xpass=0");
}

TEST(PytestCompact, XdistWorkersAndNotes) {
  const core::dictionary_engine::DictionaryEngine none;
  // There is no closing line here, so the counts come from the two worker lines, in which the
  // result stands before the test id instead of after it.
  const std::string input =
      "pytest -n 2 --junitxml=out.xml --cov=app\n"
      "created: 2/2 workers\n"
      "[gw0] [ 50%] PASSED tests/test_a.py::test_one\n"
      "[gw1] [100%] FAILED tests/test_a.py::test_two\n"
      "TOTAL      120     30    75%\n"
      "TOTAL lines\n"
      "FAIL Required test coverage of 80% not reached. Total coverage: 75.00%\n";
  // The command line appears twice, as the kept first line and as the JUNITXML note, because it
  // carries the --junitxml option. "TOTAL lines" has no percentage and gives no coverage note,
  // while the real TOTAL row does, with its columns pulled together.
  EXPECT_EQ(compact_pytest(input, none),
            "pytest -n 2 --junitxml=out.xml --cov=app\n"
            "PYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
            "JUNITXML: pytest -n 2 --junitxml=out.xml --cov=app\n"
            "XDIST: created: 2/2 workers\n"
            "COVERAGE: TOTAL 120 30 75%\n"
            "FAILED tests/test_a.py::test_two\n"
            "FAIL Required test coverage of 80% not reached. Total coverage: 75.00%");
}

TEST(PytestCompact, AtMostEightNotes) {
  std::string input = "pytest\n";
  // Nine lines that each qualify as a note, one more than may be kept. The single digit at the end
  // tells them apart in the searches below.
  for (int i = 1; i <= 9; ++i) input += "scheduling tests via LoadScheduling " + std::to_string(i) + "\n";
  const std::string out = compact_pytest(input, {});
  EXPECT_NE(out.find("LoadScheduling 8"), std::string::npos);
  EXPECT_EQ(out.find("LoadScheduling 9"), std::string::npos);
}

TEST(PytestCompact, NamesFirstThenDetailsWithinTheCap) {
  std::string input = "pytest\n";
  // Eleven names and thirteen details compete for twelve places.
  for (int i = 1; i <= 11; ++i) input += "t.py::test_" + std::to_string(i) + " FAILED\n";
  for (int i = 1; i <= 13; ++i) input += "E   assert detail " + std::to_string(i) + "\n";
  const std::string out = compact_pytest(input, {});
  // Eleven names leave room for one detail.
  EXPECT_TRUE(out.ends_with("FAILED t.py::test_11\nE assert detail 1")) << out;
  // The ends_with check already rules out a later detail at the end; this one would also catch a
  // second detail placed further up.
  EXPECT_EQ(out.find("E assert detail 2"), std::string::npos);
}

TEST(PytestCompact, EveryFailingTestIsNamedEvenPastTheCap) {
  // Details come first in a run's report and the names last; the names win
  // the room, and a name is never cut.
  std::string input = "pytest -q\n";
  // These thirteen details would fill the room on their own if lines were taken in input order.
  for (int i = 1; i <= 13; ++i) input += "E   assert detail " + std::to_string(i) + "\n";
  for (int i = 1; i <= 13; ++i) input += "FAILED t.py::test_" + std::to_string(i) + " - assert\n";
  // With this error there are fourteen names, more than the twelve entries kept in the test
  // before, so the cap must give way for names.
  input += "ERROR t.py::test_db - ConnectionError\n13 failed, 1 error in 0.2s\n";
  const std::string out = compact_pytest(input, {});
  for (int i = 1; i <= 13; ++i) {
    // The line end in the needle separates test_1 from test_10 to test_13, and it also shows that
    // the reason after " - " was dropped.
    EXPECT_NE(out.find("FAILED t.py::test_" + std::to_string(i) + "\n"), std::string::npos) << i;
  }
  EXPECT_NE(out.find("ERROR t.py::test_db"), std::string::npos);
  // Once the names have used up the room, not even one detail may remain.
  EXPECT_EQ(out.find("detail"), std::string::npos);
}

TEST(PytestCompact, RealRunWithManyFailuresNamesThemAll) {
  const std::string run = test_support::read_fixture("../fixtures/real/pytest/claims_many_failures.txt");
  const std::string out = PluginHarness().compress_text(PytestPlugin{}, run);
  // Only the first four fields are compared here, so the later ones may change without failing
  // this test.
  EXPECT_NE(out.find("PYTEST: passed=1 failed=14 skipped=0 errors=1"), std::string::npos) << out;
  for (int i = 1; i <= 14; ++i) {
    const std::string name = fmt_test_name(i);
    EXPECT_NE(out.find("FAILED tests/test_rates.py::" + name), std::string::npos) << name;
  }
  EXPECT_NE(out.find("ERROR tests/test_rates.py::test_uses_db"), std::string::npos);
  // Naming all the failures must not cost the gain: the result has to stay under half the size of
  // the run.
  EXPECT_LT(out.size(), run.size() / 2);
}

// ---- Runs inside other text ---------------------------------------------------

TEST(PytestCompact, TextAroundARunStaysAsItWas) {
  const std::string transcript =
      test_support::read_fixture("../fixtures/real/bash/claims_transcript_pytest.txt");
  // The plugin gets the whole shell session, so it must find the borders of the run itself and
  // leave the rest alone.
  const std::string out = PluginHarness().compress_text(PytestPlugin{}, transcript);
  // The other commands and their output, before and after the run, whole.
  EXPECT_TRUE(out.starts_with("dev@buildbox:~/shop$ ls\nconftest.py\nshop.py\ntests\n"
                              "dev@buildbox:~/shop$ pytest tests\n"
                              "============================= test session starts ==")) << out;
  EXPECT_TRUE(out.ends_with("\ndev@buildbox:~/shop$ python3 -c 'import shop; print(shop.total([2, 3]))'\n5\n"
                            "dev@buildbox:~/shop$ \n")) << out;
  // The run between them is compacted.
  EXPECT_NE(out.find("\nPYTEST: passed=2 failed=2 skipped=0 errors=1 xfail=0 xpass=0\n"), std::string::npos);
  EXPECT_NE(out.find("\nFAILED tests/test_shop.py::test_parse_bad_qty"), std::string::npos);
  // The spaced underscores are the rule pytest draws between the entries of a traceback; finding
  // none shows that the long failure report is gone.
  EXPECT_EQ(out.find("_ _ _ _"), std::string::npos);
}

TEST(PytestCompact, TextWithoutARunComesBackWhole) {
  PluginHarness h;
  // Both texts hold lines that look like parts of a failure report, one starting with "ERROR" and
  // one with ">". With no run around them they must not be picked out, and the result equals the
  // input to the last byte.
  for (std::string_view text : {"dev@box:~$ make\nERROR: missing target\n", "$ ls\n> notes\n"}) {
    EXPECT_EQ(h.compress_text(PytestPlugin{}, text), text);
  }
}

// ---- Test ids, fallback and restoration -------------------------------------

TEST(PytestCompact, TestIdPathsGoThroughTheDictionary) {
  PluginHarness h = PluginHarness::with_dictionary();
  // Only the directory is replaced: "services/billing" becomes $P1, while the file name, class and
  // test stay readable. An id without a path, as in the next check, passes unchanged.
  EXPECT_EQ(methods::compact_test_id("services/billing/test_api.py::TestApi::test_get", h.dict()),
            "$P1/test_api.py::TestApi::test_get");
  EXPECT_EQ(methods::compact_test_id("test_plain", h.dict()), "test_plain");
  const std::string_view input =
      "pytest -v\nservices/billing/test_api.py::TestApi::test_get FAILED\n"
      "services/billing/test_api.py::TestApi::test_put PASSED\n1 failed, 1 passed in 3.1s\n";
  const std::string out = h.compress_text(PytestPlugin{}, input);
  EXPECT_EQ(out, "pytest -v\nPYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
                 "FAILED $P1/test_api.py::TestApi::test_get\n");
  // Restoring expands the codes but does not bring back what was dropped: the passed test remains
  // only as a number in the counts.
  EXPECT_EQ(test_support::restore_text(out, h.dictionary()),
            "pytest -v\nPYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0\n"
            "FAILED services/billing/test_api.py::TestApi::test_get\n");
}

TEST(PytestCompact, HeaderOnlyComesBackWithoutEscapes) {
  PluginHarness h;
  // There is nothing to count here, yet the terminal escapes are still removed, so a text without
  // results is not simply handed back raw.
  EXPECT_EQ(h.compress_text(PytestPlugin{}, "\x1b[1m== test session starts ==\x1b[0m\n"),
            "== test session starts ==\n");
  EXPECT_EQ(h.compress_text(PytestPlugin{}, "== test session starts =="), "== test session starts ==");
  test_support::expect_plain_text_result(h.run(PytestPlugin{}, "pytest"), "pytest");
}

TEST(PytestCompact, LostErrorWordIsKept) {
  PluginHarness h;
  // The INTERNALERROR line belongs to no test and changes no count, so it would vanish without a
  // trace if only results were kept.
  const std::string_view input =
      "pytest\nINTERNALERROR> something broke in a plugin\ntests/unit/test_a.py::test_a PASSED\n"
      "tests/unit/test_a.py::test_b PASSED\ntests/unit/test_a.py::test_c PASSED\n";
  // Through the plugin the output ends with a line end like its input, unlike the direct
  // compact_pytest results above.
  EXPECT_EQ(h.compress_text(PytestPlugin{}, input),
            "pytest\nPYTEST: passed=3 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n"
            "INTERNALERROR> something broke in a plugin\n");
  // A failure word in a test file's or a test's name reports nothing.
  EXPECT_EQ(h.compress_text(PytestPlugin{}, "pytest\ntests/test_error_handling.py::test_retry PASSED\n"
                                            "tests/test_error_handling.py::test_fatal_signal PASSED\n"
                                            "tests/test_orders.py::test_total PASSED\n"),
            "pytest\nPYTEST: passed=3 failed=0 skipped=0 errors=0 xfail=0 xpass=0\n");
}

}  // namespace
}  // namespace quellarix::plugins::pytest_plugin
