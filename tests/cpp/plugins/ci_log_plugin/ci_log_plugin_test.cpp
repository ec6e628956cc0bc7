/*
 * Exercises the CI log plugin through its public calls, on short logs written out in the test
 * source. Detection must answer one fixed confidence or nothing, and the gate's literals must not
 * shut out texts that detection is meant to accept. Compression runs through the harness and
 * yields either a summary or the untouched text. Unwrapping strips one layer of line prefixes,
 * while peeling splits a document into a skin, made of the first line and the summary rows, and
 * the inner lines. The tests share no mutable state, so their order does not matter.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/ci_log_plugin/methods.hpp"
#include "plugins/ci_log_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ci_log_plugin {
namespace {

using test_support::PluginHarness;

// Detection results are compared with this value for exact equality, not within a tolerance, so
// the plugin has to return the very same float.
constexpr float kMatched = 0.94f;

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // The view points into a string literal, which outlives the test. Its length is taken up to the
  // first NUL, so a NUL byte inside a case would silently cut the text short.
  std::string_view text;
  // nullopt means the text must be refused outright; a low confidence would not satisfy the case.
  std::optional<float> confidence;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DetectCase. Without it a failure would dump the bytes of the struct instead of the case name.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class CiLogDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(CiLogDetectTest, NeedsAMarkOnlyCiLogsPrint) {
  PluginHarness harness;
  // Both sides are optionals, so this one comparison catches a missed match, an unwanted match and
  // a wrong confidence.
  EXPECT_EQ(harness.detect(CiLogPlugin{}, GetParam().text), GetParam().confidence);
}

// The matching cases vary where a mark stands and how it is written: after another line, behind
// two spaces, or in capitals as in "##[ERROR] x". The refused ones stay close to a real mark.
// "worker-2 exited with code 1" is refused although "Process completed with exit code 1." matches,
// and "[ci] bump version" lacks the "step:" of "[ci] step: test". When a mark is widened, add its
// nearest harmless neighbour here as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, CiLogDetectTest,
    ::testing::Values(
        DetectCase{"github_group", "::group::Build\nmake\n::endgroup::", kMatched},
        DetectCase{"github_endgroup", "x\n::endgroup::", kMatched},
        DetectCase{"github_error_command", "make\n  ::error::boom", kMatched},
        DetectCase{"gitlab_banner", "Running with gitlab-runner 17.6.0 (374d34fd)", kMatched},
        DetectCase{"gitlab_section_start", "section_start:1:build\r", kMatched},
        DetectCase{"gitlab_section_end", "section_end:1:build\r", kMatched},
        DetectCase{"gitlab_failure", "ERROR: Job failed: exit code 1", kMatched},
        DetectCase{"jenkins_pipeline", "[Pipeline] sh", kMatched},
        DetectCase{"jenkins_failure", "Finished: FAILURE", kMatched},
        DetectCase{"jenkins_unstable", "Finished: UNSTABLE", kMatched},
        DetectCase{"azure_section", "##[section]Starting: Build", kMatched},
        DetectCase{"azure_error_folded", "##[ERROR] x", kMatched},
        DetectCase{"github_step_exit", "Process completed with exit code 1.", kMatched},
        DetectCase{"circleci", "CircleCI received exit code 1", kMatched},
        DetectCase{"buildkite", "~~~ Preparing working directory (buildkite-agent)", kMatched},
        DetectCase{"teamcity", "##teamcity[blockOpened name='Unit tests']", kMatched},
        DetectCase{"travis_fold", "travis_fold:start:install", kMatched},
        DetectCase{"travis_time", "travis_time:end:0a1b:start=1,finish=2", kMatched},
        DetectCase{"travis_job", "Done. Your build exited with 1.\nTravis job failed", kMatched},
        DetectCase{"acme", "[ACME-CI] STEP deploy", kMatched},
        DetectCase{"hash_step", "### Step: Lint", kMatched},
        DetectCase{"ci_step", "[ci] step: test", kMatched},
        // Marks that shells, REPLs and commit subjects print as well.
        DetectCase{"compose_exit", "$ docker compose up\nworker-2 exited with code 1\n", std::nullopt},
        DetectCase{"commit_subject", "a1b2c3d [ci] bump version", std::nullopt},
        DetectCase{"python_prompt", ">>> [x * 2 for x in range(3)]\n[0, 2, 4]", std::nullopt},
        DetectCase{"cpp_scope", "src/net.cpp:12:5: error: 'std::error_code' was not declared", std::nullopt},
        DetectCase{"circleci_config_path", "\tmodified:   .circleci/config.yml\n", std::nullopt},
        DetectCase{"circleci_link", "Details: https://circleci.com/gh/acme/app/812", std::nullopt},
        DetectCase{"plain", "hello", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

TEST(CiLogGate, LetsThroughEverythingDetectMatches) {
  const core::plugin::DetectGate gate = CiLogPlugin{}.gate();
  ASSERT_FALSE(gate.open());
  // Only the samples in this list are covered, so a mark added to detection needs a sample here
  // too; otherwise a gate that blocks it goes unnoticed.
  for (std::string_view text : {"::group::x", "  ::error::x", "[Pipeline] sh", "Finished: FAILURE", "CircleCI",
                                "[ci] step: test", "##teamcity[blockOpened name='x']"}) {
    bool passes = false;
    for (std::string_view literal : gate.literals) {
      // One literal found in either letter case is enough to pass, so several marks can share a
      // literal.
      passes = passes || core::text::contains_ignore_ascii_case(text, literal);
    }
    EXPECT_TRUE(passes) << text;
  }
}

// ---- Compression ------------------------------------------------------------------

TEST(CiLogCompress, SummarisesTheSliceKeepingItsLineEnd) {
  std::string log = "::group::Build\n::error::Compilation failed\n";
  for (int i = 0; i < 20; ++i) log += "compiling module " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
  log += "::endgroup::\n";
  // 15 bytes for the group line, 28 for the error, 20 times 20 for the modules and 13 for the
  // endgroup line make 456. The log must be clearly longer than its summary, or compression would
  // hand it back unchanged.
  ASSERT_EQ(log.size(), 456u);
  PluginHarness harness;
  const core::plugin::CompressResult result = harness.run(CiLogPlugin{}, log);
  test_support::expect_plain_text_result(result, "ci_log");
  // l=21 is the error line plus the twenty module lines; the group and endgroup markers are not
  // counted. The message loses its "::error::" prefix, and the last row ends in a newline because
  // the log did.
  EXPECT_EQ(result.tokens[0].str(),
            "::group::Build\n"
            "CI|SUMMARY|provider=github_actions status=failed steps=1 errors=1 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=Build st=failed l=21 e=1 w=0\n"
            "!CI|ERROR|s=Build msg=Compilation failed\n");
}

// Summarising "hello" gives three lines, as the plain_text case in compaction_test.cpp shows, so
// the plugin must fall back to its input when the summary would be longer. The fallback is byte
// for byte, final newline included.
TEST(CiLogCompress, NeverLengthensTheSlice) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(CiLogPlugin{}, "hello"), "hello");
  EXPECT_EQ(harness.compress_text(CiLogPlugin{}, "::group::a\nb\n"), "::group::a\nb\n");
}

TEST(CiLogRestore, RestorationExpandsOnlyDictionaryReferences) {
  core::dictionary_engine::Dictionary dict;
  // Only $P1 gets an entry. $P9 has none and must stay as written, and the CI| rows come back as
  // they are: the log lines they replaced cannot be rebuilt from them.
  dict.paths["$P1"] = "/builds/acme/ledger";
  EXPECT_EQ(test_support::restore_text("CI|STEP|n=x st=ok\n$P1/src\n$P9\n", dict),
            "CI|STEP|n=x st=ok\n/builds/acme/ledger/src\n$P9\n");
}

// ---- Unwrapping ----------------------------------------------------------------------

struct UnwrapCase {
  const char* name;
  std::string_view text;
  // nullopt stands for a text the plugin declines to unwrap, as opposed to one returned with its
  // prefixes removed.
  std::optional<std::string_view> unwrapped;
};

void PrintTo(const UnwrapCase& c, std::ostream* os) { *os << c.name; }

class CiLogUnwrapTest : public ::testing::TestWithParam<UnwrapCase> {};

TEST_P(CiLogUnwrapTest, RemovesOneLayerOfCiPrefixes) {
  const std::optional<std::string> got = CiLogPlugin{}.unwrap(GetParam().text);
  if (GetParam().unwrapped) {
    // ASSERT leaves the test on an empty result, before the next line dereferences it.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *GetParam().unwrapped);
  } else {
    EXPECT_EQ(got, std::nullopt);
  }
}

// A layer is a leading timestamp, a leading "[Pipeline] ", or both on one line:
// "2024-01-15T10:30:45.1234567Z [Pipeline] sh" becomes "sh", but of two timestamps in a row the
// second stays. The pipeline prefix needs its exact case and its trailing space. A timestamp needs
// text after it, and one with an 18-digit fraction is not taken for a timestamp. Line ends and
// blank lines survive as they were. In multibyte_fifth_byte the fifth byte lies inside the
// three-byte check mark, so a look at a fixed offset must cope with half a character.
INSTANTIATE_TEST_SUITE_P(
    Cases, CiLogUnwrapTest,
    ::testing::Values(
        UnwrapCase{"jenkins_with_timestamps",
                   "2024-01-15T10:30:45.1234567Z [Pipeline] sh\n2024-01-15T10:30:46.0000000Z + echo hi\n"
                   "2024-01-15T10:30:46.1000000Z hi\n",
                   "sh\n+ echo hi\nhi\n"},
        UnwrapCase{"github_job",
                   "2024-01-15T10:30:45.1234567Z ##[group]Run tests\n2024-01-15T10:30:45.2234567Z Run tests\n"
                   "2024-01-15T10:30:45.3Z ##[endgroup]",
                   "##[group]Run tests\nRun tests\n##[endgroup]"},
        UnwrapCase{"line_ends_kept",
                   "2024-01-15T10:30:45Z ##[group]x\r\n\r\n  \n2024-01-15T10:30:45Z y\r\nplain\n",
                   "##[group]x\r\n\r\n  \ny\r\nplain\n"},
        UnwrapCase{"pipeline_prefix_alone", "[Pipeline] \n[Pipeline]\n[pipeline] x\n", "\n[Pipeline]\n[pipeline] x\n"},
        UnwrapCase{"pipeline_only_at_start", "x [Pipeline] y\n[Pipeline] [Pipeline] z", "x [Pipeline] y\n[Pipeline] z"},
        UnwrapCase{"zulu_at_end_of_line",
                   "##[group]x\nbuilt at 2024-01-15T10:30:45Z\n2024-01-15T10:30:45Z",
                   std::nullopt},
        UnwrapCase{"t_too_far_before_z",
                   "##[group]x\n2024-01-15T10:30:45.123456789012345678Z y", std::nullopt},
        UnwrapCase{"multibyte_fifth_byte",
                   "2024-01-15T10:30:45Z ##[group]x\n  \xE2\x9C\x93 renders\n",
                   "##[group]x\n  \xE2\x9C\x93 renders\n"},
        UnwrapCase{"one_layer_per_call",
                   "2024-01-15T10:30:45Z 2024-01-15T10:30:45Z ##[group]x",
                   "2024-01-15T10:30:45Z ##[group]x"},
        UnwrapCase{"no_prefix", "##[group]x\nplain\n", std::nullopt},
        // The marker may come lines after the first prefix, or before it.
        UnwrapCase{"marker_after_the_first_prefix",
                   "2024-01-15T10:30:45Z Run tests\nplain\n2024-01-15T10:30:46Z ##[group]x\n",
                   "Run tests\nplain\n##[group]x\n"},
        UnwrapCase{"marker_before_the_first_prefix", "##[group]x\nplain\n2024-01-15T10:30:46Z y",
                   "##[group]x\nplain\ny"},
        // A container log keeps the timestamps its lines begin with.
        UnwrapCase{"docker_logs_timestamps",
                   "2026-12-14T18:08:49.120330837Z [INFO] Starting gunicorn 23.0.0\n"
                   "2026-12-14T18:08:49.143373503Z KeyError: 'REDIS_HOST'\n",
                   std::nullopt},
        UnwrapCase{"timestamped_line_without_marker", "2024-01-15T10:30:45.1234567Z Run tests", std::nullopt},
        UnwrapCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Skin markers and peeling -----------------------------------------------------------

TEST(IsCiSkinMarker, MatchesTrimmedFoldedPrefixes) {
  // Leading spaces and letter case do not matter here: "  section_start:1:x" and "[PIPELINE] sh"
  // both count. The list is wider than what detection accepts as proof of a CI log; ">>> [x]" is a
  // marker here, while a Python prompt of that shape is refused there.
  for (std::string_view line :
       {"::endgroup::", "##[error]boom", "  section_start:1:x", "section_end:1:x", "##teamcity[x]",
        "travis_fold:end:x", "travis_time:start:x", "[PIPELINE] sh", "Finished: SUCCESS",
        "Process completed with exit code 0.", "ERROR: script returned exit code 2", "ERROR: Job failed",
        "Running with gitlab-runner 17.6.0", "Runner Image: ubuntu-24.04", "Preparing workflow directory",
        "### Step: x", ">>> [x]", "[ci] step: x", "[ACME-CI] x", "CircleCI", "buildkite-agent start"}) {
    EXPECT_TRUE(methods::is_ci_skin_marker(line)) << line;
  }
  // An error word does not make a marker: "ERROR: Job failed" counts above, "ERROR: boom" is
  // ordinary output and must not be peeled away as skin.
  for (std::string_view line : {"", "   ", "make all", "[ci] bump", "ERROR: boom"}) {
    EXPECT_FALSE(methods::is_ci_skin_marker(line)) << line;
  }
}

TEST(CiLogPeel, SplitsTheSummaryFromThePayload) {
  const std::optional<core::plugin::PeeledDocument> peeled =
      CiLogPlugin{}.peel_document("::group::Run tests\nok 1\nok 2\n::endgroup::\n");
  ASSERT_TRUE(peeled.has_value());
  // The skin opens with the log's own first line and has no final newline, nor has the inner text,
  // although the document ended in one. l=2 counts the two "ok" lines, the same ones that make up
  // the inner text.
  EXPECT_EQ(peeled->skin,
            "::group::Run tests\n"
            "CI|SUMMARY|provider=github_actions status=unknown steps=1 errors=0 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=Run tests st=ok l=2 e=0 w=0");
  EXPECT_EQ(peeled->inner, "ok 1\nok 2");
}

// Declining means no value at all, not a document with an empty half, so a caller can go on with
// the whole text.
TEST(CiLogPeel, DeclinesWhatItCannotSplit) {
  const CiLogPlugin plugin;
  EXPECT_EQ(plugin.peel_document("::group::Build"), std::nullopt);
  EXPECT_EQ(plugin.peel_document("::group::Build\n::endgroup::\n##[section]Starting: x\nRun npm test\n"),
            std::nullopt);
  // Without a CI mark the document is no job log, whatever the classifier thinks.
  EXPECT_EQ(plugin.peel_document("Run tests\nok 1\nok 2"), std::nullopt);
  EXPECT_EQ(plugin.peel_document("$ docker compose up\nworker-2 exited with code 1\nAborting\n"), std::nullopt);
  EXPECT_EQ(plugin.peel_document(""), std::nullopt);
}

TEST(CiLogPeel, ReadsATimestampedJobAndSummarisesItsOutcome) {
  const std::optional<core::plugin::PeeledDocument> peeled = CiLogPlugin{}.peel_document(
      "2026-12-14T18:02:11.9310000Z ##[group]Run make\n"
      "2026-12-14T18:02:11.9320000Z make\n"
      "2026-12-14T18:02:11.9330000Z ##[endgroup]\n"
      "2026-12-14T18:02:12.1000000Z src/calc.c:21:12: error: too many arguments to function 'apply'\n"
      "2026-12-14T18:02:12.2000000Z make: *** [Makefile:9: src/calc.o] Error 1\n");
  ASSERT_TRUE(peeled.has_value());
  // The timestamps are gone before the lines are read, from the skin as well as from the inner
  // text. The two compiler lines follow "##[endgroup]" and so belong to the default step "job",
  // which gives l=2 e=2. "Run make" is counted in steps=2 but gets no row, because it has nothing
  // to report while "job" failed.
  EXPECT_EQ(peeled->skin,
            "##[group]Run make\n"
            "CI|SUMMARY|provider=ci status=failed steps=2 errors=2 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=job st=failed l=2 e=2 w=0\n"
            "!CI|ERROR|s=job msg=src/calc.c:21:12: error: too many arguments to function 'apply'");
  EXPECT_EQ(peeled->inner,
            "make\nsrc/calc.c:21:12: error: too many arguments to function 'apply'\n"
            "make: *** [Makefile:9: src/calc.o] Error 1");
}

TEST(CiLogPeel, ReadsGitLabSectionsThroughTheirColourCodes) {
  // The input holds raw escape sequences, and neither half of the result may contain one. In these
  // literals the "[" after \x1b also ends the hex escape, which would otherwise swallow further
  // hex digits.
  const std::optional<core::plugin::PeeledDocument> peeled = CiLogPlugin{}.peel_document(
      "\x1b[0KRunning with gitlab-runner 17.6.0 (374d34fd)\x1b[0;m\n"
      "section_start:1797356407:step_script\r\x1b[0K\x1b[0K\x1b[36;1mExecuting \"step_script\" stage\x1b[0;m\n"
      "\x1b[32;1m$ cargo build --offline\x1b[0;m\n"
      "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.21s\n"
      "section_end:1797356410:step_script\r\x1b[0K\x1b[32;1mJob succeeded\x1b[0;m\n");
  ASSERT_TRUE(peeled.has_value());
  // The step takes its name from the text after the carriage return, not from the id
  // "step_script". "Job succeeded" stands behind the section end on the same line and falls to
  // "job", which therefore has two lines: the runner banner and this one.
  EXPECT_EQ(peeled->skin,
            "Running with gitlab-runner 17.6.0 (374d34fd)\n"
            "CI|SUMMARY|provider=gitlab_ci status=success steps=2 errors=0 warn=0 art=0 cache=0 retry=0\n"
            "CI|STEP|n=job st=ok l=2 e=0 w=0\n"
            "CI|STEP|n=Executing \"step_script\" stage st=ok l=2 e=0 w=0");
  EXPECT_EQ(peeled->inner,
            "$ cargo build --offline\n    Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.21s");
}

// Peeling normally drops marker lines from the inner text, but "::warning::cache upload failed"
// says that something failed, so it stays with the payload.
TEST(CiLogPeel, KeepsMarkerLinesWithErrorWordsAmongTheInnerLines) {
  const std::optional<core::plugin::PeeledDocument> peeled = CiLogPlugin{}.peel_document(
      "::group::Build\nmake all\n::warning::cache upload failed\n::endgroup::\n");
  ASSERT_TRUE(peeled.has_value());
  EXPECT_EQ(peeled->inner, "make all\n::warning::cache upload failed");
  // Such a line that is itself a CI mark would get the inner lines
  // summarised again: the document is left whole instead.
  EXPECT_EQ(CiLogPlugin{}.peel_document("[Pipeline] { (Backup)\n+ ./backup.sh\ntar: Exiting with failure status\n"
                                        "[Pipeline] }\nFinished: FAILURE\n"),
            std::nullopt);
}

}  // namespace
}  // namespace quellarix::plugins::ci_log_plugin
