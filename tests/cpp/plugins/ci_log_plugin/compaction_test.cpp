/*
 * Checks the functions behind the CI log summary, called directly and without the plugin around
 * them. compact_ci_log turns a log into its first line, a summary row, up to six step rows and at
 * most one error row; most cases compare that text or search it for a fragment. The smaller
 * helpers for error lines, providers, counts and steps are then tested one by one, since their
 * answers decide what the rows say. The real job logs are read from fixture files, so those tests
 * need the fixtures in place.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/utils/strip_ansi.hpp"
#include "plugins/ci_log_plugin/methods.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ci_log_plugin::methods {
namespace {

using test_support::TextCase;

// The summary row of a compaction (its second line).
std::string summary_of(std::string_view text) {
  // Lets the status tests look at one row only, so that a word in the log's first line or in an
  // error message cannot satisfy them by accident.
  const std::string out = compact_ci_log(text);
  const size_t start = out.find("CI|SUMMARY|");
  // Blank logs come back without any summary; the empty string then fails the caller's search
  // instead of making substr throw.
  if (start == std::string::npos) return {};
  // If no newline follows, find gives npos, and the oversized length is clamped by substr to the
  // end of the text.
  return out.substr(start, out.find('\n', start) - start);
}

// ---- Whole summaries ------------------------------------------------------------

class CompactCiLogTest : public ::testing::TestWithParam<TextCase> {};

// The whole output is compared, so a change to the order of fields, the spacing or the final
// newline of any row shows up here.
TEST_P(CompactCiLogTest, SummarisesTheJob) { EXPECT_EQ(compact_ci_log(GetParam().input), GetParam().output); }

// Lines outside a group go to a step called "job", which exists only if there are such lines:
// "bye" creates it in azure_sections. A group opened twice is one step, so Lint ends with l=2 w=2
// and steps=2. t is the number of passed tests, not the total: "3 passed; 2 failed" gives t=3 f=2.
// That result line adds one to the summary's errors but leaves the step's own e at 0. In counters,
// restoring and saving together make cache=2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactCiLogTest,
    ::testing::Values(
        TextCase{"github_group_with_error",
                 "::group::Build\n::error::Compilation failed\n::endgroup::",
                 "::group::Build\n"
                 "CI|SUMMARY|provider=github_actions status=failed steps=1 errors=1 warn=0 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=Build st=failed l=1 e=1 w=0\n"
                 "!CI|ERROR|s=Build msg=Compilation failed"},
        // Nothing says the job succeeded, so it is not reported as a success.
        TextCase{"plain_text",
                 "hello",
                 "hello\n"
                 "CI|SUMMARY|provider=ci status=unknown steps=1 errors=0 warn=0 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=job st=ok l=1 e=0 w=0"},
        TextCase{"azure_sections",
                 "##[section]Starting: Build\ncompile a\ncompile b\n##[section]Finishing: Build\nbye\n",
                 "##[section]Starting: Build\n"
                 "CI|SUMMARY|provider=azure_pipelines status=unknown steps=2 errors=0 warn=0 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=Build st=ok l=2 e=0 w=0\n"
                 "CI|STEP|n=job st=ok l=1 e=0 w=0"},
        TextCase{"cargo_tests_pass",
                 "::group::Test\ntest result: ok. 12 passed; 0 failed; 0 ignored\n::endgroup::",
                 "::group::Test\n"
                 "CI|SUMMARY|provider=github_actions status=unknown steps=1 errors=0 warn=0 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=Test st=ok l=1 e=0 w=0 t=12 f=0"},
        // The status word "FAILED" holds no count; the failures are the "2".
        TextCase{"cargo_tests_fail",
                 "::group::Test\ntest result: FAILED. 3 passed; 2 failed; 0 ignored\n::endgroup::",
                 "::group::Test\n"
                 "CI|SUMMARY|provider=github_actions status=failed steps=1 errors=1 warn=0 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=Test st=failed l=1 e=0 w=0 t=3 f=2\n"
                 "!CI|ERROR|s=Test msg=test failed: passed=3 failed=2"},
        TextCase{"restarted_step_continues",
                 "::group::Lint\nwarning: unused import\n::endgroup::\n::group::Test\nok\n::endgroup::\n"
                 "::group::Lint\nwarning: line too long\n::endgroup::",
                 "::group::Lint\n"
                 "CI|SUMMARY|provider=github_actions status=unknown steps=2 errors=0 warn=2 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=Lint st=ok l=2 e=0 w=2"},
        TextCase{"warning_about_zero_errors",
                 "warning: 0 errors",
                 "warning: 0 errors\n"
                 "CI|SUMMARY|provider=ci status=unknown steps=1 errors=0 warn=1 art=0 cache=0 retry=0\n"
                 "CI|STEP|n=job st=ok l=1 e=0 w=1"},
        TextCase{"counters",
                 "Restoring cache\nUploading artifacts for successful job\nRetrying in 5 seconds\n"
                 "Saving cache for successful job\nJob succeeded",
                 "Restoring cache\n"
                 "CI|SUMMARY|provider=ci status=success steps=1 errors=0 warn=0 art=1 cache=2 retry=1\n"
                 "CI|STEP|n=job st=ok l=5 e=0 w=0"},
        TextCase{"blank_text_unchanged", "  \n\t\n", "  \n\t\n"},
        TextCase{"empty_text_unchanged", "", ""}),
    test_support::CaseName{});

TEST(CompactCiLog, ShowsAtMostSixStepsNotableOnesFirst) {
  // "start" stands before the first group, so each log has nine steps: "job" and s1 to s8.
  std::string failing = "start\n";
  std::string passing = "start\n";
  for (int i = 1; i <= 8; ++i) {
    failing += "::group::s" + std::to_string(i) + "\nerror: broken " + std::to_string(i) + "\n::endgroup::\n";
    passing += "::group::s" + std::to_string(i) + "\nfine\n::endgroup::\n";
  }
  const std::string failed_out = compact_ci_log(failing);
  // Eight steps failed, and the first six of them in log order fill the rows.
  EXPECT_NE(failed_out.find("CI|STEP|n=s6 st=failed"), std::string::npos);
  EXPECT_EQ(failed_out.find("CI|STEP|n=s7"), std::string::npos);
  EXPECT_EQ(failed_out.find("CI|STEP|n=job"), std::string::npos);  // "start" is not notable
  // Steps without a row still count in the totals.
  EXPECT_NE(failed_out.find("steps=9 errors=8"), std::string::npos);

  const std::string passed_out = compact_ci_log(passing);
  // With nothing notable the rows simply follow the log: "job" takes the first place, which leaves
  // room for s1 to s5.
  EXPECT_NE(passed_out.find("CI|STEP|n=job st=ok l=1"), std::string::npos);
  EXPECT_NE(passed_out.find("CI|STEP|n=s5 st=ok"), std::string::npos);
  EXPECT_EQ(passed_out.find("CI|STEP|n=s6"), std::string::npos);
}

TEST(CompactCiLog, ShowsTheFirstErrorAndCountsTheOthers) {
  const std::string out = compact_ci_log("::group::Build\nerror: first\nerror: second\n::endgroup::");
  EXPECT_NE(out.find("errors=2"), std::string::npos);
  EXPECT_NE(out.find("!CI|ERROR|s=Build msg=error: first"), std::string::npos);
  // The later message must not leak into any row; only the count errors=2 tells of it.
  EXPECT_EQ(out.find("second"), std::string::npos);
}

// What failed often stands at the end of the first error: the row keeps it
// whole, however long, while step names are still cut.
TEST(CompactCiLog, TheFirstErrorStaysWhole) {
  // The message is 78 characters long and the function name stands at its very end, so a cut at
  // the 64 characters allowed for a step name would lose it.
  const std::string error =
      "worker 3: panic: runtime error: invalid memory address in frobnicate_widget_v2";
  const std::string out = compact_ci_log("::group::Run the worker pool\nworker 1: started\n" + error +
                                         "\nworker 4: started\n::endgroup::");
  EXPECT_NE(out.find("\n!CI|ERROR|s=Run the worker pool msg=" + error), std::string::npos) << out;
  // The step name of 70 letters is cut to 61 plus "...", 64 in all, while the 116 characters of
  // the error message are kept in the same row.
  const std::string long_step = "::group::" + std::string(70, 's') + "\nerror: " + std::string(90, 'e') +
                                " in the last_module\n::endgroup::";
  const std::string long_out = compact_ci_log(long_step);
  EXPECT_NE(long_out.find("!CI|ERROR|s=" + std::string(61, 's') + "... msg=error: " + std::string(90, 'e') +
                          " in the last_module"),
            std::string::npos)
      << long_out;
}

// A carriage return separates the parts of a GitLab line, so one physical line can end a step and
// start the next. The fourth line closes get_sources, opens step_script and names it with the text
// after the last carriage return. Reading only the start of the line would miss the second step.
TEST(CompactCiLog, ReadsTheStepsGitLabGluesToOneLine) {
  const std::string out = compact_ci_log(
      "Running with gitlab-runner 17.6.0 (374d34fd)\n"
      "section_start:1:get_sources\rGetting source from Git repository\n"
      "Created fresh repository.\n"
      "section_end:2:get_sources\rsection_start:2:step_script\rExecuting \"step_script\" stage\n"
      "error: could not compile `ledger`\n"
      "section_end:3:step_script\rERROR: Job failed: exit code 101\n");
  // One error is the compiler's and the other is "ERROR: Job failed", which follows the section
  // end and so counts for "job". The third step is get_sources, which has nothing to report.
  EXPECT_NE(out.find("provider=gitlab_ci status=failed steps=3 errors=2"), std::string::npos) << out;
  EXPECT_NE(out.find("CI|STEP|n=Executing \"step_script\" stage st=failed l=1 e=1"), std::string::npos) << out;
  EXPECT_NE(out.find("CI|STEP|n=job st=failed l=2 e=1"), std::string::npos) << out;
  EXPECT_NE(out.find("!CI|ERROR|s=Executing \"step_script\" stage msg=error: could not compile `ledger`"),
            std::string::npos)
      << out;
}

// Job logs kept as the runners wrote them (escape sequences removed, as the
// dispatcher does before a plugin sees a slice).
TEST(CompactCiLog, ReadsTheStepsOfRealJobLogs) {
  // The expected rows hold only plain text, so the colour codes have to go first; compact_ci_log
  // is handed the log in the state a plugin would see it.
  const std::string gitlab = core::utils::strip_ansi(
      test_support::read_fixture("../fixtures/real/gitlab_ci/cargo_build_error_trace.txt"));
  // The four steps without errors get no row, yet steps=6 counts them. errors=5 is the sum of the
  // two rows, 1 and 4.
  EXPECT_EQ(compact_ci_log(gitlab),
            "Running with gitlab-runner 17.6.0 (374d34fd)\n"
            "CI|SUMMARY|provider=gitlab_ci status=failed steps=6 errors=5 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=job st=failed l=3 e=1 w=0\n"
            "CI|STEP|n=Executing \"step_script\" stage of the job script st=failed l=30 e=4 w=0\n"
            "!CI|ERROR|s=Executing \"step_script\" stage of the job script msg=error[E0308]: mismatched types");

  const std::string jenkins = test_support::read_fixture("../fixtures/real/jenkins/small_backup_stage_failure.txt");
  // The error row follows the order of the log, not the order of the step rows: "job" comes first
  // because it was opened first, but the earliest error line lies in Backup.
  EXPECT_EQ(compact_ci_log(jenkins),
            "Started by timer\n"
            "CI|SUMMARY|provider=jenkins status=failed steps=2 errors=3 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=job st=failed l=11 e=2 w=0\n"
            "CI|STEP|n=Backup st=failed l=6 e=1 w=0\n"
            "!CI|ERROR|s=Backup msg=tar: Exiting with failure status due to previous errors");

  // For this longer log only the status and the Test row are checked, so the other rows may change
  // without breaking the test. The e=6 error lines are counted apart from the f=2 failed tests.
  const std::string cargo_tests = test_support::read_fixture("../fixtures/real/jenkins/cargo_test_failure_console.txt");
  const std::string out = compact_ci_log(cargo_tests);
  EXPECT_NE(out.find("status=failed"), std::string::npos) << out;
  EXPECT_NE(out.find("CI|STEP|n=Test st=failed l=26 e=6 w=0 t=3 f=2"), std::string::npos) << out;
}

// ---- Job status --------------------------------------------------------------------

struct StatusCase {
  const char* name;
  std::string_view log;
  // Searched for as a fragment of the row, so a case that gives only "status=success" leaves the
  // counts open.
  std::string_view expected;  // the summary's status and counts, "status=... steps=... errors=..."
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class JobStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(JobStatusTest, ComesFromWhatTheLinesSay) {
  const std::string summary = summary_of(GetParam().log);
  EXPECT_NE(summary.find(GetParam().expected), std::string::npos) << summary;
}

// Error lines and status are tracked apart: "Job succeeded" after an error turns the status to
// success but leaves errors=1, whereas "0 failed" after an error changes nothing. Unstable is a
// status of its own and adds no error. A count may stand before or after its word, so "Failures:
// 1, Errors: 0" is a failure in spite of the zero, "10 failed" must not be read as a zero because
// of its last digit, and "0 tests failed" is harmless although a word stands between.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobStatusTest,
    ::testing::Values(
        // A failed job stays failed until a final status line says otherwise.
        StatusCase{"later_success_word", "error: build broke\nSuccessfully installed requests-2.32.3",
                   "status=failed steps=1 errors=1"},
        StatusCase{"later_zero_failures", "error: build broke\nTests: 12 passed, 0 failed",
                   "status=failed steps=1 errors=1"},
        StatusCase{"final_line_overrides", "error: flaky download\nJob succeeded", "status=success steps=1 errors=1"},
        StatusCase{"jenkins_final_failure", "Finished: FAILURE", "status=failed steps=1 errors=1"},
        StatusCase{"jenkins_unstable", "Finished: UNSTABLE", "status=unstable steps=1 errors=0"},
        StatusCase{"teamcity_build_status", "##teamcity[buildStatus status='SUCCESS' text='Tests passed: 40']",
                   "status=success"},
        // A zero-failure phrase neither fails nor passes a job.
        StatusCase{"zero_failures_alone", "Tests: 12 passed, 0 failed", "status=unknown steps=1 errors=0"},
        // "success" needs a line that says so.
        StatusCase{"successfully_installed", "Successfully installed requests-2.32.3", "status=unknown"},
        StatusCase{"maven_build_success", "[INFO] BUILD SUCCESS", "status=success"},
        StatusCase{"step_exit_zero", "##[group]Run make\nok\nProcess completed with exit code 0.",
                   "status=success"},
        StatusCase{"cancelled", "The operation was cancelled.", "status=canceled"},
        // Non-zero exits fail the job, whatever the code; zero does not.
        StatusCase{"exit_code_two", "##[error]Process completed with exit code 2.", "status=failed steps=1 errors=1"},
        StatusCase{"azure_quoted_code", "##[error]Bash exited with code '1'.", "status=failed steps=1 errors=1"},
        StatusCase{"travis_command_failed", "The command \"make test\" exited with 2.", "status=failed steps=1 errors=1"},
        StatusCase{"travis_command_passed", "The command \"make test\" exited with 0.", "status=success steps=1 errors=0"},
        StatusCase{"container_exit_zero", "worker-1 exited with code 0", "status=success steps=1 errors=0"},
        StatusCase{"circleci_exit", "Exited with code exit status 1", "status=failed steps=1 errors=1"},
        // A zero next to one error word does not hide another.
        StatusCase{"surefire_failures", "Tests run: 5, Failures: 1, Errors: 0, Skipped: 0",
                   "status=failed steps=1 errors=1"},
        StatusCase{"surefire_clean", "Tests run: 5, Failures: 0, Errors: 0, Skipped: 0",
                   "status=unknown steps=1 errors=0"},
        StatusCase{"ten_failed", "10 failed, 2 passed", "status=failed steps=1 errors=1"},
        StatusCase{"zero_tests_failed", "0 tests failed", "status=unknown steps=1 errors=0"}),
    test_support::CaseName{});

// ---- Error lines ---------------------------------------------------------------------

struct ErrorLineCase {
  const char* name;
  std::string_view line;
  bool error;
};

void PrintTo(const ErrorLineCase& c, std::ostream* os) { *os << c.name; }

class ErrorLineTest : public ::testing::TestWithParam<ErrorLineCase> {};

// is_ci_error_line is given text already in lower case, so the test folds the sample first; the
// samples themselves keep the capitals that tools print.
TEST_P(ErrorLineTest, CountsErrorWordsThatStandOnTheirOwn) {
  std::string folded(GetParam().line);
  // Only A to Z are changed, and bytes of multibyte characters pass through. std::tolower would
  // depend on the locale and is undefined for negative char values.
  for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  EXPECT_EQ(is_ci_error_line(folded), GetParam().error);
}

// An error word glued to a longer one does not count, as in "thiserror", "-Werror" or "nonfatal",
// nor does a file name such as "error.o". Java class names are the exception:
// "IllegalStateException" counts although the word is only its ending. Compiler help that mentions
// a panic is advice, and a count of zero reports no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLineTest,
    ::testing::Values(ErrorLineCase{"git_fatal", "fatal: not a git repository", true},
                      ErrorLineCase{"make_error", "make: *** [Makefile:9: src/calc.o] Error 1", true},
                      ErrorLineCase{"rustc_code", "error[E0308]: mismatched types", true},
                      ErrorLineCase{"clang_count", "3 errors generated.", true},
                      ErrorLineCase{"pytest_failed", "FAILED tests/test_a.py::test_b - assert 1 == 2", true},
                      ErrorLineCase{"java_exception", "java.lang.IllegalStateException: closed", true},
                      ErrorLineCase{"crate_name", "   Compiling thiserror v1.0.69", false},
                      ErrorLineCase{"werror_flag", "gcc -Wall -Werror -c -o x.o x.c", false},
                      ErrorLineCase{"file_name", "gcc -c -o src/error.o src/error.c", false},
                      ErrorLineCase{"non_fatal", "nonfatal: retrying", false},
                      ErrorLineCase{"rustc_help", "help: convert and panic if the value doesn't fit", false},
                      ErrorLineCase{"zero_errors", "0 errors, 0 warnings", false},
                      ErrorLineCase{"plain", "Compiling module 12", false}),
    test_support::CaseName{});

TEST(ErrorMessage, KeepsScopesAndTestIdsAndDropsCommandPrefixes) {
  // Compacts the line as a log of its own and returns everything from the error row on, which is
  // the last row. The step is therefore "job", and an empty string means that no error was found.
  const auto first_error = [](std::string_view line) {
    const std::string out = compact_ci_log(line);
    const size_t at = out.find("!CI|ERROR|");
    return at == std::string::npos ? std::string() : out.substr(at);
  };
  // A bare "::error::" prefix is dropped whole, but with parameters only the leading colons go, so
  // the file and line stay readable.
  EXPECT_EQ(first_error("::error file=app.js,line=3::Missing semicolon"),
            "!CI|ERROR|s=job msg=error file=app.js,line=3::Missing semicolon");
  // The "::" inside a C++ scope or a test id is no command prefix; cutting there would leave only
  // "vector<int>'" or "test_b".
  EXPECT_EQ(first_error("src/a.cpp:3:5: error: no member 'foo' in 'std::vector<int>'"),
            "!CI|ERROR|s=job msg=src/a.cpp:3:5: error: no member 'foo' in 'std::vector<int>'");
  EXPECT_EQ(first_error("FAILED tests/test_a.py::test_b - assert 1 == 2"),
            "!CI|ERROR|s=job msg=FAILED tests/test_a.py::test_b - assert 1 == 2");
  // TeamCity wraps the message in attributes, and only the value of text is shown.
  EXPECT_EQ(first_error("##teamcity[message text='Compilation error' status='ERROR']"),
            "!CI|ERROR|s=job msg=Compilation error");
  // The capital "ERROR: " at the start is removed, whereas a compiler's lower-case "error: " is
  // kept, as "msg=error: first" shows further up.
  EXPECT_EQ(first_error("ERROR: Job failed: exit code 1"), "!CI|ERROR|s=job msg=Job failed: exit code 1");
  // Runs of spaces shrink to one, so the three after "Process" become a single space.
  EXPECT_EQ(first_error("##[error]Process   completed with exit code 2."),
            "!CI|ERROR|s=job msg=Process completed with exit code 2.");
}

// ---- Providers, counts and steps -------------------------------------------------------

TEST(DetectProvider, TakesTheFirstMatchingRow) {
  // The samples are written in lower case, "[pipeline] sh" for the "[Pipeline] sh" that Jenkins
  // prints, so rows have to be matched against folded text.
  EXPECT_EQ(detect_provider("::group::build"), "github_actions");
  EXPECT_EQ(detect_provider("x\n  ::error::boom"), "github_actions");
  // The "::error" in a C++ scope is not a GitHub command, so the text falls through to the general
  // name "ci", as "hello" does below.
  EXPECT_EQ(detect_provider("std::error_code ec;"), "ci");
  EXPECT_EQ(detect_provider("running with gitlab-runner 17.6.0"), "gitlab_ci");
  EXPECT_EQ(detect_provider("[pipeline] sh"), "jenkins");
  EXPECT_EQ(detect_provider("##[section]starting: build"), "azure_pipelines");
  EXPECT_EQ(detect_provider("circleci received exit code 1"), "circleci");
  EXPECT_EQ(detect_provider("~~~ running buildkite-agent"), "buildkite");
  EXPECT_EQ(detect_provider("[build/test] run main"), "act");
  EXPECT_EQ(detect_provider("##teamcity[blockopened name='x']"), "teamcity");
  EXPECT_EQ(detect_provider("travis_fold:start:install"), "travis_ci");
  EXPECT_EQ(detect_provider("### step: lint"), "custom_ci");
  EXPECT_EQ(detect_provider("hello"), "ci");
  // GitHub's row comes first.
  EXPECT_EQ(detect_provider("::group::x\n[pipeline] sh"), "github_actions");
}

TEST(ParseCountBeforeKeyword, ReadsTheNumberThatBelongsToTheKeyword) {
  EXPECT_EQ(parse_count_before_keyword(" ok. 12 passed; 0 failed", "passed"), 12u);
  EXPECT_EQ(parse_count_before_keyword(" ok. 12 passed; 0 failed", "failed"), 0u);
  // The first "failed" is the status word and has no number before it, so the search goes on to
  // the second one and returns 2.
  EXPECT_EQ(parse_count_before_keyword(" failed. 3 passed; 2 failed; 0 ignored", "failed"), 2u);
  EXPECT_EQ(parse_count_before_keyword("3 tests passed", "passed"), 3u);
  // The 20-digit number does not fit into 64 bits and is passed over, which leaves the 7 before
  // it.
  EXPECT_EQ(parse_count_before_keyword("7 99999999999999999999 passed", "passed"), 7u);
  // nullopt says that no count was found and is different from a count of 0, which the "0 failed"
  // line above returns.
  EXPECT_EQ(parse_count_before_keyword("all passed", "passed"), std::nullopt);
  EXPECT_EQ(parse_count_before_keyword("12 ok", "passed"), std::nullopt);
}

// The returned value is the index of the step. Asking for "build" again gives 0 even after "test"
// was added, and this is how a group that is opened a second time goes on counting in its old row.
TEST(PushStep, FindsAStepByNameOrAppendsIt) {
  StepList list;
  EXPECT_EQ(push_step(list, "build"), 0u);
  EXPECT_EQ(push_step(list, "test"), 1u);
  EXPECT_EQ(push_step(list, "build"), 0u);
  // Must hold before steps[1] is read below; it also proves that the repeated name added nothing.
  ASSERT_EQ(list.steps.size(), 2u);
  EXPECT_EQ(list.steps[1].name, "test");
  EXPECT_EQ(list.steps[1].line_count, 0u);
  EXPECT_FALSE(list.steps[1].failed);
}

}  // namespace
}  // namespace quellarix::plugins::ci_log_plugin::methods
