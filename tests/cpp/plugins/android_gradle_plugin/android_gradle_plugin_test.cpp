/*
 * These tests pin how a Gradle console log shrinks: runs of resource warnings, environment dumps
 * and task lines each fold into one bracketed note, while failures and diagnostics stay readable.
 * The static passes are called directly to check each threshold and note format. The compress
 * helper then runs the whole plugin through the harness, where a result longer than the input
 * gives way to the input. Most limits are tested from both sides, so changing a threshold, a
 * note's wording or its field order breaks exact string comparisons here.
 */
#include "plugins/android_gradle_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::android_gradle_plugin {
namespace {

using P = AndroidGradlePlugin;
using test_support::PluginHarness;

// Builds a new harness and plugin for each call, so no result can depend on an earlier one.
std::string compress(std::string_view text) { return PluginHarness().compress_text(P{}, text); }

// The line brings its own line feed, so warnings can be joined by plain concatenation and still
// count as one per line.
std::string warning(std::string_view pkg, std::string_view type, std::string_view name) {
  return "warn: removing resource " + std::string(pkg) + ":" + std::string(type) + "/" + std::string(name) +
         " without default value.\n";
}

std::string repeated(std::string_view line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

// ---- Name, detection ----------------------------------------------------------------

TEST(AndroidGradlePluginTest, NameAndPriority) {
  const P p;
  EXPECT_EQ(p.name(), "android_gradle");
  EXPECT_EQ(p.priority(), 80);
  EXPECT_TRUE(p.next_plugins().empty());
  // Folding is one-way: a digest comes back from decompress as it stands, since the dropped lines
  // cannot be rebuilt from it.
  EXPECT_EQ(p.decompress("[GRADLE] tasks=1 executed=1", {}), "[GRADLE] tasks=1 executed=1");
}

struct DetectCase {
  const char* name;
  // A view of a string literal, so it stays valid for as long as gtest keeps the parameters.
  std::string_view text;
  bool matched;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of DetectCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class AndroidGradleDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(AndroidGradleDetectTest, LooksForThreeWords) {
  const DetectCase& c = GetParam();
  // Confidence is all or nothing: exactly 0.8 on a match and no value otherwise, never a lower
  // score.
  EXPECT_EQ(PluginHarness().detect(P{}, c.text), c.matched ? std::optional<float>(0.8f) : std::nullopt);
  if (c.matched) {
    // The gate must not be narrower than detection: a text that detect claims has to contain at
    // least one gate literal, ignoring ASCII case. Unmatched cases are not checked, because a gate
    // may open for text that detect then declines.
    bool open = false;
    for (std::string_view literal : P{}.gate().literals) open = open || core::text::contains_ignore_ascii_case(c.text, literal);
    EXPECT_TRUE(open);
  }
}

// Detection itself respects case: "gradle" matches and "Gradle" does not. "Task: build" fails
// because the colon has to stand before the task path, as in "> Task :app:assemble".
INSTANTIATE_TEST_SUITE_P(Cases, AndroidGradleDetectTest,
                         ::testing::Values(DetectCase{"gradle", "gradle", true},
                                           DetectCase{"task_line", "> Task :app:assemble", true},
                                           DetectCase{"android", "com.android.tools.build", true},
                                           DetectCase{"capital_gradle", "Gradle", false},
                                           DetectCase{"task_colon", "Task: build", false},
                                           DetectCase{"empty", "", false}),
                         test_support::CaseName{});

TEST(AndroidGradlePluginTest, RecognisesGradleLogsForItsNeighbours) {
  // A task line counts on any line and may be indented.
  for (std::string_view log : {"x\n  > Task :app:test FAILED\n", "BUILD SUCCESSFUL in 3s\n", "BUILD FAILED in 0s"}) {
    EXPECT_TRUE(P::is_gradle_log(log)) << log;
  }
  // Stricter than detection: the bare word "gradle" is not enough here. A build result has to open
  // its line and go on with " in", so both "the BUILD FAILED in 0s" and "BUILD SUCCESSFUL" alone
  // are refused.
  for (std::string_view log : {"> Task: build\n", "the BUILD FAILED in 0s\n", "BUILD SUCCESSFUL\n", "gradle\n", ""}) {
    EXPECT_FALSE(P::is_gradle_log(log)) << log;
  }
}

// ---- Resource warnings ----------------------------------------------------------------------

TEST(AndroidGradleResources, SixWarningsOfOnePackageFoldFiveStay) {
  // Five warnings are one short of the limit and come back byte for byte.
  std::string five;
  for (std::string_view name : {"a", "b", "c", "d", "e"}) five += warning("com.example.app", "string", name);
  EXPECT_EQ(P::optimize_resource_warnings(five), five);
  // The sixth warning has another resource type but the same package, and it still joins: runs are
  // grouped by package alone. The note names only the first and last resource, a and f, with the
  // total. "after" gains a line feed because this pass ends each line it writes.
  const std::string six = five + warning("com.example.app", "drawable", "f");
  EXPECT_EQ(P::optimize_resource_warnings("before\n" + six + "after"),
            "before\n"
            "[RES_WARN_AGG: warn removing resource without default value; com.example.app: [a, ..., f] (total 6)]\n"
            "after\n");
}

TEST(AndroidGradleResources, AlternatingPackagesNeverFold) {
  std::string text;
  // Eight warnings in all would pass the limit of six, but each package change starts a new run,
  // so no run grows beyond one.
  for (int i = 0; i < 8; ++i) text += warning(i % 2 ? "com.example.a" : "com.example.b", "string", "s");
  EXPECT_EQ(P::optimize_resource_warnings(text), text);
}

TEST(AndroidGradleResources, AnotherPackageEndsTheRun) {
  // The first run closes when the package changes and folds at six; the two warnings that follow
  // are a run of their own and stay. Equal names are not merged, hence "[x, ..., x]" with a total
  // of 6.
  const std::string text = repeated(warning("com.example.app", "string", "x"), 6) +
                           repeated(warning("com.example.lib", "string", "y"), 2);
  EXPECT_EQ(P::optimize_resource_warnings(text),
            "[RES_WARN_AGG: warn removing resource without default value; com.example.app: [x, ..., x] (total 6)]\n" +
                repeated(warning("com.example.lib", "string", "y"), 2));
}

// ---- Environment dumps ------------------------------------------------------------------------

std::string env_dump(int n) {
  // Gives exactly n lines: the two named variables replace VAR_2 and VAR_5 rather than being
  // added. Both appear only when n is at least 6, so env_dump(4) holds JOB_NAME but not
  // GIT_BRANCH.
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i == 2) {
      out += "JOB_NAME=shop\n";
    } else if (i == 5) {
      out += "GIT_BRANCH=main\n";
    } else {
      out += "VAR_" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    }
  }
  return out;
}

TEST(AndroidGradleEnv, EightVariablesStayNineFold) {
  // The limit lies between eight and nine variables. The "+ env" and "+ ./gradlew build" lines are
  // not of the NAME=value form, so they bound the block and stay outside the note.
  const std::string eight = "+ env\n" + env_dump(8) + "+ ./gradlew build\n";
  EXPECT_EQ(P::optimize_jenkins_env(eight), eight);
  EXPECT_EQ(P::optimize_jenkins_env("+ env\n" + env_dump(9) + "+ ./gradlew build\n"),
            "+ env\n[ENV_BLOCK: 9 vars (key_info: JOB_NAME=shop, GIT_BRANCH=main)]\n+ ./gradlew build\n");
}

TEST(AndroidGradleEnv, LowerCaseOrIndentedNamesAreNoVariables) {
  // Ten lines hold an equals sign, which would be enough to fold. The indented and the lower-case
  // name count as breaks, leaving two runs of four, both below nine.
  const std::string text = "+ env\n" + env_dump(4) + "  PATH=/usr/bin\npath=/bin\n" + env_dump(4) + "done\n";
  EXPECT_EQ(P::optimize_jenkins_env(text), text);
}

TEST(AndroidGradleEnv, BlockWithoutKeysStillFolds) {
  std::string dump;
  // None of these names is one the note reports, so the list is empty, yet its parentheses stay
  // and the format does not vary.
  for (int i = 0; i < 9; ++i) dump += "X" + std::to_string(i) + "=1\n";
  EXPECT_EQ(P::optimize_jenkins_env("start\n" + dump), "start\n[ENV_BLOCK: 9 vars (key_info: )]\n");
}

TEST(AndroidGradleEnv, DumpAloneListsEveryVariableSoTheSliceStays) {
  // With no line before the block, the note lists ordinary variables such as VAR_0 too, unlike the
  // block after "start" in the test above.
  const std::string dump = env_dump(9);
  const std::string note = P::optimize_jenkins_env(dump);
  EXPECT_TRUE(note.starts_with("[ENV_BLOCK: 9 vars (key_info: VAR_0=v0, VAR_1=v1, JOB_NAME=shop, ")) << note;
  // The pass returns its note even when that is longer than the dump. The size check comes later,
  // on the whole slice, which is why compress gives the dump back unchanged.
  EXPECT_GT(note.size(), dump.size());
  EXPECT_EQ(compress(dump), dump);
}

// ---- Whole slices -------------------------------------------------------------------------------

TEST(AndroidGradleCompress, LineEnds) {
  EXPECT_EQ(compress(""), "");
  // CRLF becomes LF even when nothing folds, and a missing final line feed is not added.
  EXPECT_EQ(compress("gradle build\r\nok\r\n"), "gradle build\nok\n");
  EXPECT_EQ(compress("gradle build\nok"), "gradle build\nok");
  const core::plugin::CompressResult r = PluginHarness().run(P{}, "gradle");
  test_support::expect_plain_text_result(r, "android_gradle");
}

TEST(AndroidGradleCompress, SixResourceWarningsGiveTheNote) {
  std::string text = "> Task :app:processDebugResources\n";
  // Six names reach the folding limit exactly. The single task line is too few for a digest, so it
  // stays above the note.
  for (std::string_view name : {"title", "body", "cta", "hint", "label", "footer"}) {
    text += warning("com.example.shop", "string", name);
  }
  EXPECT_EQ(compress(text),
            "> Task :app:processDebugResources\n"
            "[RES_WARN_AGG: warn removing resource without default value; com.example.shop: [title, ..., footer] "
            "(total 6)]\n");
}

// ---- Task digests -----------------------------------------------------------------------------------

constexpr std::string_view kFiveTasks =
    "> Task :app:preBuild UP-TO-DATE\n"
    "> Task :app:compileJava NO-SOURCE\n"
    "> Task :app:processResources\n"
    "> Task :app:compileKotlin FAILED\n"
    "> Task :app:mergeAssets UP-TO-DATE\n";

TEST(AndroidGradleDigest, FiveTasksWithFailureGiveTheSummaryAndKeepTheFailure) {
  // The counts come from the "5 actionable tasks" line: executed=2 and up_to_date=3, where
  // counting the task lines would give 1 and 2. That line does not mention no_source and failed,
  // so those are counted from the task lines. The opening line stays above the summary, while
  // blank lines and the "* Try:" advice go.
  const std::string log = "Starting a Gradle Daemon (subsequent builds will be faster)\n" + std::string(kFiveTasks) +
                          "e: file:///w/app/src/Main.kt:3:5 Unresolved reference: x\n"
                          "\n"
                          "FAILURE: Build failed with an exception.\n"
                          "\n"
                          "* What went wrong:\n"
                          "Execution failed for task ':app:compileKotlin'.\n"
                          "> Compilation error. See log for more details\n"
                          "\n"
                          "* Try:\n"
                          "> Run with --stacktrace option to get the stack trace.\n"
                          "\n"
                          "BUILD FAILED in 2s\n"
                          "5 actionable tasks: 2 executed, 3 up-to-date\n";
  EXPECT_EQ(compress(log),
            "Starting a Gradle Daemon (subsequent builds will be faster)\n"
            "[GRADLE] tasks=5 executed=2 up_to_date=3 no_source=1 failed=1\n"
            "> Task :app:compileKotlin FAILED\n"
            "e: file:///w/app/src/Main.kt:3:5 Unresolved reference: x\n"
            "FAILURE: Build failed with an exception.\n"
            "* What went wrong:\n"
            "Execution failed for task ':app:compileKotlin'.\n"
            "> Compilation error. See log for more details\n"
            "BUILD FAILED in 2s\n"
            "5 actionable tasks: 2 executed, 3 up-to-date\n");
}

TEST(AndroidGradleDigest, FourTaskLinesStayAsTheyAre) {
  // Four task lines are one short of a digest, so even "some progress", which a digest would drop,
  // stays.
  const std::string log = "> Task :a\n> Task :b\n> Task :c\n> Task :d\nsome progress\nBUILD SUCCESSFUL in 1s\n";
  EXPECT_EQ(P::optimize_generic_gradle(log), log);
}

TEST(AndroidGradleDigest, CountsTaskLinesWithoutASummaryLine) {
  // With no actionable line, the task lines are counted by their suffix: c and d have none and
  // count as executed, and 2+1+1+1+2 gives the total of 7. A failed task is not also counted as
  // executed. The repeated f line counts twice but is printed once, and the opening line loses its
  // indent.
  const std::string log =
      "  > Task :a FROM-CACHE\n> Task :b SKIPPED\n> Task :c\n> Task :d\n> Task :e UP-TO-DATE\n"
      "> Task :f FAILED\n> Task :f FAILED\nBUILD FAILED in 1s\n";
  EXPECT_EQ(P::optimize_generic_gradle(log),
            "> Task :a FROM-CACHE\n"
            "[GRADLE] tasks=7 executed=2 up_to_date=1 from_cache=1 skipped=1 failed=2\n"
            "> Task :f FAILED\n"
            "BUILD FAILED in 1s");
}

TEST(AndroidGradleDigest, FirstActionableLineSetsTheCounts) {
  // The first actionable line replaces the counted total, 12 instead of 5. The second one is not
  // added to it but stays in the digest as an ordinary line.
  const std::string log = std::string(kFiveTasks) +
                          "12 actionable tasks: 3 executed, 9 up-to-date\n"
                          "2 actionable tasks: 2 executed\n";
  const std::string digest = P::optimize_generic_gradle(log);
  EXPECT_TRUE(digest.starts_with("> Task :app:preBuild UP-TO-DATE\n"
                                 "[GRADLE] tasks=12 executed=3 up_to_date=9 no_source=1 failed=1\n"))
      << digest;
  EXPECT_NE(digest.find("\n2 actionable tasks: 2 executed"), std::string::npos);
}

TEST(AndroidGradleDigest, UnreadableSummaryCountsSkipToTheNextLine) {
  // The count in the first line is a non-ASCII digit, so that line is passed over and the next one
  // supplies 7 and 7. up_to_date is then left out, although two task lines carry that suffix: the
  // summary line's counts win even when they are zero.
  const std::string log = std::string(kFiveTasks) +
                          "1 actionable tasks: \u0663 executed\n"
                          "7 actionable tasks: 7 executed\n";
  EXPECT_NE(P::optimize_generic_gradle(log).find("[GRADLE] tasks=7 executed=7 no_source=1 failed=1\n"),
            std::string::npos);
  // A line that names no count at all differs from one with an unreadable count: it still yields a
  // summary, with zeros.
  const std::optional<P::ActionableSummary> none =
      P::parse_actionable_summary(core::text::split_lines("3 actionable tasks: none of them\n"));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->executed + none->up_to_date + none->from_cache + none->skipped, 0u);
}

TEST(AndroidGradleDigest, DownloadsAreCountedAndDropped) {
  // A download line is counted and dropped even when it is indented or ends in FAILED, and it does
  // not raise failed above 1. It cannot serve as the opening line either, so the first task line
  // takes that place.
  const std::string log = "Download https://repo.example/a.pom\n" + std::string(kFiveTasks) +
                          "   Download https://repo.example/b.pom not found FAILED\n"
                          "BUILD FAILED in 1s\n";
  EXPECT_EQ(P::optimize_generic_gradle(log),
            "> Task :app:preBuild UP-TO-DATE\n"
            "[GRADLE] tasks=5 executed=1 up_to_date=2 no_source=1 failed=1\n"
            "[GRADLE] downloads=2\n"
            "> Task :app:compileKotlin FAILED\n"
            "BUILD FAILED in 1s");
}

TEST(AndroidGradleDigest, KeptLinesAreTrimmedAndOnce) {
  // Lines are trimmed before they are compared, so the indented and the plain warning become one.
  // "Starting" alone keeps nothing: the line about 12 tests on a device stays, "Starting the
  // thing" goes.
  const std::string log = std::string(kFiveTasks) +
                          "   warning: unchecked call\n"
                          "warning: unchecked call\n"
                          "Starting 12 tests on Pixel_6(AVD) - 14\n"
                          "Starting the thing\n"
                          "Finished 12 tests on Pixel_6(AVD) - 14\n"
                          "compiling something\n"
                          "BUILD SUCCESSFUL in 3s\n";
  EXPECT_EQ(P::optimize_generic_gradle(log),
            "> Task :app:preBuild UP-TO-DATE\n"
            "[GRADLE] tasks=5 executed=1 up_to_date=2 no_source=1 failed=1\n"
            "> Task :app:compileKotlin FAILED\n"
            "warning: unchecked call\n"
            "Starting 12 tests on Pixel_6(AVD) - 14\n"
            "Finished 12 tests on Pixel_6(AVD) - 14\n"
            "BUILD SUCCESSFUL in 3s");
}

// A line that reports an error or failure in its own words stays in the
// digest, whatever tool printed it.
TEST(AndroidGradleDigest, ErrorLinesStay) {
  // The source excerpt under the javac error and the "3 warnings" tally are dropped, as neither
  // reports an error. "1 failed" in the test tally keeps its line but leaves the task count at
  // failed=1.
  const std::string log = std::string(kFiveTasks) +
                          "/w/src/Main.java:9: error: cannot find symbol\n"
                          "        int n = s.count(\"bolt\");\n"
                          "2 errors\n"
                          "3 warnings\n"
                          "2 tests completed, 1 failed\n"
                          "> Compilation failed; see the compiler error output for details.\n"
                          "Caused by: java.io.IOException: disk full\n"
                          "Test failure in shard 2\n";
  EXPECT_EQ(P::optimize_generic_gradle(log),
            "> Task :app:preBuild UP-TO-DATE\n"
            "[GRADLE] tasks=5 executed=1 up_to_date=2 no_source=1 failed=1\n"
            "> Task :app:compileKotlin FAILED\n"
            "/w/src/Main.java:9: error: cannot find symbol\n"
            "2 errors\n"
            "2 tests completed, 1 failed\n"
            "> Compilation failed; see the compiler error output for details.\n"
            "Caused by: java.io.IOException: disk full\n"
            "Test failure in shard 2");
}

TEST(AndroidGradleDigest, LongerDigestKeepsTheInput) {
  // Five task lines are enough for a digest, but with five different outcomes the summary alone
  // takes 84 bytes. With the opening and the failed line it would exceed the 97 bytes of input, so
  // this pass itself returns the input.
  const std::string log =
      "> Task :a FROM-CACHE\n> Task :b SKIPPED\n> Task :c UP-TO-DATE\n> Task :d NO-SOURCE\n> Task :e FAILED\n";
  EXPECT_EQ(P::optimize_generic_gradle(log), log);
}

TEST(AndroidGradleDigest, DiagnosticAndCiSignals) {
  for (std::string_view t : {"e: x", "java.lang.IllegalStateException: y", "at com.x.Y.z(Y.kt:3)", "D8: warning",
                             "https://scans.gradle.com/s/abc", "expected:<1> but was:<2>", "Type mismatch: x"}) {
    EXPECT_TRUE(P::is_diagnostic_detail(t)) << t;
  }
  // A Kotlin warning is no diagnostic detail, while "e:" is.
  EXPECT_FALSE(P::is_diagnostic_detail("w: unused variable"));
  for (std::string_view t : {"Run ./gradlew test", "::error file=a.kt::boom", "There were failing tests. See x",
                             "Starting 3 tests on emulator-5554", "demo.MainTest > countsTwo FAILED",
                             "Task :app:connectedAndroidTest"}) {
    EXPECT_TRUE(P::is_ci_gradle_signal(t)) << t;
  }
  // The word "Starting" needs a test run behind it to be a signal, as in "Starting 3 tests on
  // emulator-5554" above.
  EXPECT_FALSE(P::is_ci_gradle_signal("Starting a Gradle Daemon"));
}

TEST(AndroidGradleDigest, TaskSummaryLeavesZerosOut) {
  // tasks and executed are printed even at zero; the other counts appear only when they are not.
  EXPECT_EQ(P::gradle_task_summary({}), "[GRADLE] tasks=0 executed=0");
  P::TaskCounts counts;
  counts.total = 9;
  counts.executed = 1;
  counts.skipped = 2;
  counts.failed = 3;
  EXPECT_EQ(P::gradle_task_summary(counts), "[GRADLE] tasks=9 executed=1 skipped=2 failed=3");
}

TEST(AndroidGradleDigest, PushUniqueKeepsFirstOccurrences) {
  P::OutputList out;
  P::push_unique(out, "a");
  P::push_unique(out, std::string("b"));
  for (int i = 0; i < 40; ++i) P::push_unique(out, "line " + std::to_string(i % 20));
  P::push_unique(out, "a");
  ASSERT_EQ(out.lines.size(), 22u);
  EXPECT_EQ(out.lines[0], "a");
  EXPECT_EQ(out.lines[1], "b");
  EXPECT_EQ(out.lines[21], "line 19");
}

// ---- Real and hand-made builds --------------------------------------------------------------------

TEST(AndroidGradleReal, CompileFailureKeepsTheJavacErrors) {
  // The dispatcher takes the console colours off before any plugin sees the text.
  const std::string out = compress(
      core::utils::strip_ansi(test_support::read_fixture("../fixtures/real/gradle/verbose_compile_errors.txt")));
  // Each expected piece ends in a line feed, so the line must survive to its end, not just its
  // opening words. tasks=3 is the sum of executed and up_to_date; no_source and failed stand
  // beside that total.
  for (std::string_view kept :
       {"[GRADLE] tasks=3 executed=1 up_to_date=2 no_source=1 failed=1\n", "> Task :app:compileJava FAILED\n",
        "/tmp/gfx/app/src/main/java/demo/Main.java:9: error: method count in class Stock cannot be applied to given "
        "types;\n",
        "/tmp/gfx/app/src/main/java/demo/Main.java:10: error: incompatible types: int cannot be converted to String\n",
        "Execution failed for task ':app:compileJava'.\n", "BUILD FAILED in 0s\n"}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept << "\n---\n" << out;
  }
}

TEST(AndroidGradleHandmade, JenkinsReleaseBuildFoldsEnvironmentAndTasks) {
  const std::string out =
      compress(test_support::read_fixture("../fixtures/handmade/android/jenkins_assemble_release_kotlin_errors.txt"));
  // Only five of the 13 variables are named in the note; the rest survive as the count alone.
  EXPECT_NE(out.find("[ENV_BLOCK: 13 vars (key_info: BUILD_NUMBER=418, GIT_BRANCH=origin/release/4.2, "
                     "JOB_NAME=shop-android, ANDROID_HOME=/opt/android-sdk, "
                     "WORKSPACE=/var/lib/jenkins/workspace/shop-android)]\n"),
            std::string::npos)
      << out;
  // The failed task has to follow the summary directly, so no other task line may be left between
  // them.
  EXPECT_NE(out.find("[GRADLE] tasks=19 executed=17 up_to_date=2 no_source=2 failed=1\n"
                     "> Task :app:compileReleaseKotlin FAILED\n"),
            std::string::npos);
  EXPECT_NE(out.find("Unresolved reference: discountRate\n"), std::string::npos);
  EXPECT_NE(out.find("Finished: FAILURE\n"), std::string::npos);
  // GIT_COMMIT is not among the variables the note names, so finding it would mean that lines of
  // the dump were left behind.
  EXPECT_EQ(out.find("GIT_COMMIT="), std::string::npos);
}

}  // namespace
}  // namespace quellarix::plugins::android_gradle_plugin
