/*
 * Tests a plugin that recognises Bazel output and shortens it, at three levels. Detection is asked
 * for its confidence through the harness, and the compactor is called directly with hand-written
 * logs and recorded runs. The whole plugin is then run through the harness, where the steps around
 * the compactor come into play: escape sequences, the final line break, lost error lines and the
 * fallback to the original slice. A last test expands path references through a dictionary.
 * Expected texts are compared exactly, so a changed keep rule shows up as a changed line.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/bazel_plugin/methods.hpp"
#include "plugins/bazel_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::bazel_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// Output of Bazel 4 on this machine, below tests/fixtures/real/bazel.
std::string real_output(std::string_view name) {
  // The leading "../" climbs out of the directory in which read_fixture starts, since the recorded
  // runs are shared from a folder beside it.
  return test_support::read_fixture("../fixtures/real/bazel/" + std::string(name));
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // Nullopt means that the plugin does not claim the text, which differs from claiming it with a
  // low confidence.
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class BazelDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(BazelDetectTest, LooksForTheFourPhrases) {
  PluginHarness harness;
  // The floats are compared exactly, so the expected values must be written as 0.9f; the double
  // 0.9 is a different number.
  EXPECT_EQ(harness.detect(BazelPlugin{}, GetParam().text), GetParam().confidence);
}

// Matching ignores case, as BAZEL TEST shows, and a single phrase is enough for the full 0.9. The
// word bazel alone does not do: the query command holds it and is still not claimed, although the
// compactor below has a form for queries.
INSTANTIATE_TEST_SUITE_P(
    Cases, BazelDetectTest,
    ::testing::Values(DetectCase{"build_command", "$ bazel build //app:bin", 0.9f},
                      DetectCase{"test_command_in_capitals", "$ BAZEL TEST //...", 0.9f},
                      DetectCase{"analyzed_note", "INFO: Analyzed 3 targets (0 packages loaded).", 0.9f},
                      DetectCase{"completion_note", "INFO: Build completed successfully, 5 total actions", 0.9f},
                      // Queries, versions and failed analyses carry none of the phrases.
                      DetectCase{"query_command", "$ bazel query //...\n//a:b", std::nullopt},
                      DetectCase{"failed_analysis", "FAILED: Build did NOT complete successfully", std::nullopt},
                      DetectCase{"gcc_line", "main.c:3:1: error: expected ';'", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The compactor -----------------------------------------------------------

class CompactBazelTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CompactBazelTest, KeepsWhatAReaderNeeds) {
  // The compactor is called without the plugin around it, so a shortened text ends without a line
  // break here; the plugin tests further down expect one where the slice had it.
  EXPECT_EQ(methods::compact_bazel(GetParam().input), GetParam().output);
}

// The command in the first line picks the form: a query gives a count with its labels, a version
// its label and target, and sync and clean a single fixed line. Labels are recognised after
// trimming, so two of them among Loading lines, one indented and one ending in a carriage return,
// still give TARGETS[2]. Without labels the form changes to TARGETS: 0, which tells an empty
// answer from text that was not understood. The prompt sign before the command is optional.
INSTANTIATE_TEST_SUITE_P(
    VersionAndQuery, CompactBazelTest,
    ::testing::Values(
        TextCase{"query_lists_targets", "bazel query //...\n//pkg:a\n//pkg:b\n",
                 "bazel query //...\nTARGETS[2]: //pkg:a, //pkg:b"},
        TextCase{"query_labels_trimmed_among_progress",
                 "$ bazel query //lib/...\nLoading: 0 packages loaded\n  //lib:a  \n//lib:b\r\nLoading: done\n",
                 "$ bazel query //lib/...\nTARGETS[2]: //lib:a, //lib:b"},
        TextCase{"query_without_labels_counts_none", "$ bazel query //nothing/...\nLoading: 0 packages loaded\n",
                 "$ bazel query //nothing/...\nTARGETS: 0"},
        TextCase{"version_with_target",
                 "$ bazel version\nBuild label: 7.1.0\nBuild target: bazel-out/k8-opt/bin/BazelServer_deploy.jar\n"
                 "Build time: Mon Mar 11 17:55:51 2024 (1710179751)\n",
                 "$ bazel version\nVER 7.1.0 target=bazel-out/k8-opt/bin/BazelServer_deploy.jar"},
        TextCase{"version_label_only", "$ bazel version\n  Build label: 7.1.0  \nBuild time: today\n",
                 "$ bazel version\nVER 7.1.0"},
        // Without a label the line rules run, and keep the target line.
        TextCase{"version_without_label", "$ bazel version\nBuild target: server.jar\nBuild time: today\n",
                 "$ bazel version\nBuild target: server.jar"},
        TextCase{"sync", "$ bazel sync\nLoading: 0 packages loaded\n", "$ bazel sync\nSYNC: repositories up-to-date"},
        TextCase{"clean", "$ bazel clean\nINFO: Starting clean (this may take a while).\n",
                 "$ bazel clean\nCLEAN: output base removed"}),
    test_support::CaseName{});

// Here lines are judged one by one, and a kept line is trimmed and its inner blanks squeezed to
// one. An INFO: prefix is not enough to stay: "INFO: From Compiling" goes, along with the "[12 /
// 40]" progress. Test verdicts are matched with their case, so "//pkg:lower passed" is dropped
// while "//pkg:test PASSED" stays. Inside a target block the line "not an output" is dropped
// without ending the block, which is why the indented runfiles line after it is still kept.
INSTANTIATE_TEST_SUITE_P(
    RunLines, CompactBazelTest,
    ::testing::Values(
        TextCase{"notes_squeezed_progress_dropped",
                 "$ bazel build //app\nINFO: Analyzed 3 targets (12 packages loaded,   40 targets configured).\n"
                 "INFO: From Compiling app/main.cc:\n[12 / 40] Compiling app/main.cc; 0s linux-sandbox\n"
                 "INFO: 7 processes: 4 internal, 3 linux-sandbox.\n"
                 "INFO: Build completed successfully,\t\t5 total actions\n",
                 "$ bazel build //app\nINFO: Analyzed 3 targets (12 packages loaded, 40 targets configured).\n"
                 "INFO: 7 processes: 4 internal, 3 linux-sandbox.\nINFO: Build completed successfully, 5 total actions"},
        TextCase{"found_elapsed_and_incomplete_build",
                 "bazel build //x\nINFO: Found 1 target...\nINFO: Elapsed time: 0.3s\n"
                 "INFO: Build did NOT complete successfully\n",
                 "bazel build //x\nINFO: Found 1 target...\nINFO: Elapsed time: 0.3s\n"
                 "INFO: Build did NOT complete successfully"},
        // The block of a built target: its indented output files stay, other
        // lines go, until a blank line or an "INFO:" line ends it.
        TextCase{"target_block_keeps_indented_outputs",
                 "bazel build //app:bin\nTarget //app:bin up-to-date:\n  bazel-bin/app/bin\nnot an output\n"
                 "    bazel-bin/app/bin.runfiles\nINFO: Elapsed time: 1.2s\n  indented after the block\n",
                 "bazel build //app:bin\nTarget //app:bin up-to-date:\nbazel-bin/app/bin\n"
                 "bazel-bin/app/bin.runfiles\nINFO: Elapsed time: 1.2s"},
        TextCase{"blank_line_ends_target_block",
                 "bazel build //a:b\nTarget //a:b up-to-date:\n  bazel-bin/a/b\n\n  bazel-bin/a/c\n",
                 "bazel build //a:b\nTarget //a:b up-to-date:\nbazel-bin/a/b"},
        TextCase{"target_built_header", "bazel build //a:b\nTarget //a:b built\n  bazel-bin/a/b\n",
                 "bazel build //a:b\nTarget //a:b built\nbazel-bin/a/b"},
        // An error line between a target's output files is kept, indented or not.
        TextCase{"error_inside_target_block_kept",
                 "bazel build //a:b\nTarget //a:b up-to-date:\n  bazel-bin/a/b\nERROR: linking //a:c failed\n"
                 "fatal: could not write bazel-out\n",
                 "bazel build //a:b\nTarget //a:b up-to-date:\nbazel-bin/a/b\nERROR: linking //a:c failed\n"
                 "fatal: could not write bazel-out"},
        TextCase{"test_verdicts",
                 "bazel test //...\n//pkg:test    PASSED in 0.3s\n//pkg:cached (cached) PASSED\n"
                 "//pkg:flaky FAILED\n//pkg:lower passed in 0.1s\n  //pkg:indented   FAILED in 2.0s\n",
                 "bazel test //...\n//pkg:test PASSED in 0.3s\n//pkg:cached (cached) PASSED\n//pkg:flaky FAILED\n"
                 "//pkg:indented FAILED in 2.0s"},
        TextCase{"error_words_anywhere",
                 "bazel build //x\nsrc/a.cc:1:1: error: boom\nRollback of action cache\nthread panicked\n",
                 "bazel build //x\nsrc/a.cc:1:1: error: boom\nRollback of action cache\nthread panicked"},
        TextCase{"undefined_symbols_line", "bazel build //x\nUndefined: symbol foo\nnoise\n",
                 "bazel build //x\nUndefined: symbol foo"},
        // The anchor is read like any other line.
        TextCase{"anchor_kept_twice", "INFO: Analyzed 1 target.\n", "INFO: Analyzed 1 target.\nINFO: Analyzed 1 target."}),
    test_support::CaseName{});

// When the rules keep nothing, the input comes back byte for byte rather than cut down to its
// first line. The final line break in the expected texts shows this, since a compacted text would
// end without one.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, CompactBazelTest,
    ::testing::Values(TextCase{"only_the_command", "bazel build //x\n", "bazel build //x\n"},
                      TextCase{"nothing_kept", "bazel build //x\nLoading: 3 packages\n[1 / 2] Compiling\n",
                               "bazel build //x\nLoading: 3 packages\n[1 / 2] Compiling\n"},
                      TextCase{"blank", " \n\n", " \n\n"}, TextCase{"empty", "", ""}),
    test_support::CaseName{});

// Runs of the real tool, read from the fixture named in `input`.
class RealBazelRunTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RealBazelRunTest, CompactsTheRun) {
  // The input field holds a fixture name here and not the text itself, unlike in the cases above.
  EXPECT_EQ(methods::compact_bazel(real_output(GetParam().input)), GetParam().output);
}

// Loading: survives as the first line of the build and test runs because it is the anchor;
// elsewhere such a line is dropped. The "[28 / 29]" progress line stays because it reports "1
// failed", where the plain "[12 / 40]" line above goes. Closing lines are expected twice, so
// folding equal lines together would break these cases. The query keeps its 29 labels unsorted and
// on one line.
INSTANTIATE_TEST_SUITE_P(
    RealRuns, RealBazelRunTest,
    ::testing::Values(
        TextCase{"one_target", "build_one_target_up_to_date.txt",
                 "Loading:\nINFO: Analyzed target //cc:hello (15 packages loaded, 60 targets configured).\n"
                 "INFO: Found 1 target...\nTarget //cc:hello up-to-date:\nbazel-bin/cc/hello\n"
                 "INFO: Elapsed time: 1.189s, Critical Path: 0.55s\nINFO: 7 processes: 4 internal, 3 linux-sandbox.\n"
                 "INFO: Build completed successfully, 7 total actions\n"
                 "INFO: Build completed successfully, 7 total actions"},
        TextCase{"compile_error", "build_gcc_compile_error.txt",
                 "Loading:\nINFO: Analyzed target //cc:hello (1 packages loaded, 5 targets configured).\n"
                 "INFO: Found 1 target...\n"
                 "ERROR: /tmp/bz/cc/BUILD:1:11: Compiling cc/greet.cc failed: (Exit 1): gcc failed: error executing "
                 "command /usr/bin/gcc -U_FORTIFY_SOURCE -fstack-protector -Wall -Wunused-but-set-parameter "
                 "-Wno-free-nonheap-object -fno-omit-frame-pointer '-std=c++0x' -MD -MF ... (remaining 16 "
                 "argument(s) skipped)\n"
                 "cc/greet.cc:2:69: error: 'count' was not declared in this scope\n"
                 "cc/greet.cc:3:23: error: 'undefined_fn' was not declared in this scope\n"
                 "Target //cc:hello failed to build\n"
                 "Use --verbose_failures to see the command lines of failed build steps.\n"
                 "INFO: Elapsed time: 0.545s, Critical Path: 0.21s\nINFO: 6 processes: 6 internal.\n"
                 "FAILED: Build did NOT complete successfully\nFAILED: Build did NOT complete successfully"},
        TextCase{"tests_with_one_failure", "test_three_pass_one_fail.txt",
                 "Loading:\nINFO: Analyzed 8 targets (5 packages loaded, 51 targets configured).\n"
                 "INFO: Found 4 targets and 4 test targets...\n"
                 "[28 / 29] 3 / 4 tests, 1 failed; Testing //lib:slow_test; 1s linux-sandbox\n"
                 "INFO: Elapsed time: 1.465s, Critical Path: 1.16s\nINFO: 29 processes: 12 internal, 17 linux-sandbox.\n"
                 "INFO: Build completed, 1 test FAILED, 29 total actions\n//cc:greet_test PASSED in 0.0s\n"
                 "//lib:greet_test PASSED in 0.1s\n//lib:slow_test PASSED in 1.1s\n//lib:math_test FAILED in 0.1s\n"
                 "INFO: Build completed, 1 test FAILED, 29 total actions"},
        TextCase{"query", "query_all_targets.txt",
                 "$ bazel query //...\nTARGETS[29]: //lib:slow_test, //lib:math_test, //lib:greet_test, //cc:hello, "
                 "//cc:greet_test, //cc:greet, //big:tool, //big:mods, //gen:all_parts, //gen:part9, //gen:part8, "
                 "//gen:part7, //gen:part6, //gen:part5, //gen:part4, //gen:part3, //gen:part2, //gen:part15, "
                 "//gen:part14, //gen:part13, //gen:part12, //gen:part11, //gen:part10, //gen:part1, //gen:part0, "
                 "//app:hello, //lib:config, //app:banner, //lib:version_header"},
        TextCase{"clean", "clean.txt", "$ bazel clean\nCLEAN: output base removed"}),
    test_support::CaseName{});

// ---- The whole plugin -----------------------------------------------------------

TEST(BazelPluginCompress, OneTextTokenEndingLikeTheSlice) {
  PluginHarness harness;
  // This run is made up of cached results, so it also shows that "(cached) PASSED" verdicts
  // survive the whole plugin.
  const core::plugin::CompressResult result = harness.run(BazelPlugin{}, real_output("test_cached_all_pass.txt"));
  // The shape of the result is checked first, because the next check reads tokens[0] directly.
  test_support::expect_plain_text_result(result, "bazel");
  // The same kind of text ends without a line break when it comes straight from the compactor.
  // Here the last line has one, put back to match the slice.
  EXPECT_EQ(result.tokens[0].str(),
            "Loading:\nINFO: Analyzed 3 targets (0 packages loaded, 0 targets configured).\n"
            "INFO: Found 3 test targets...\nINFO: Elapsed time: 0.168s, Critical Path: 0.01s\n"
            "INFO: Build completed successfully, 1 total action\n//cc:greet_test (cached) PASSED in 0.0s\n"
            "//lib:greet_test (cached) PASSED in 0.1s\n//lib:slow_test (cached) PASSED in 1.1s\n"
            "INFO: Build completed successfully, 1 total action\n");
}

TEST(BazelPluginCompress, ReadsThroughEscapeSequences) {
  PluginHarness harness;
  // Colour codes can stand in the middle of a phrase or before an indented line, so the rules must
  // see the text without them. The expected text has none left either: once the compaction is
  // accepted, the colours are gone for good.
  EXPECT_EQ(harness.compress_text(BazelPlugin{}, real_output("test_output_errors_color.txt")),
            "Loading:\nINFO: Analyzed 5 targets (0 packages loaded, 0 targets configured).\n"
            "INFO: Found 2 targets and 3 test targets...\nINFO: Elapsed time: 0.573s, Critical Path: 0.17s\n"
            "INFO: 2 processes: 2 linux-sandbox.\nINFO: Build completed, 1 test FAILED, 2 total actions\n"
            "//lib:greet_test (cached) PASSED in 0.1s\n//lib:slow_test (cached) PASSED in 1.1s\n"
            "//lib:math_test FAILED in 0.1s\nINFO: Build completed, 1 test FAILED, 2 total actions");
}

// The compaction runs on the text without escape sequences; when it is not
// shorter, the slice comes back as it was, escapes included.
TEST(BazelPluginCompress, LongerCompactionGivesTheSliceBack) {
  PluginHarness harness;
  // Without its colours the line has 24 characters. It is kept both as the anchor and as an INFO:
  // line, so the compaction takes 24 + 1 + 24 = 49 characters, more than the 34 of the coloured
  // slice with its line break.
  const std::string coloured = "\x1b[32mINFO: \x1b[0mAnalyzed 1 target.\n";
  EXPECT_EQ(harness.compress_text(BazelPlugin{}, coloured), coloured);
}

// A version output keeps only its label; the fatal line it dropped comes back.
TEST(BazelPluginCompress, LostErrorLineIsAppended) {
  PluginHarness harness;
  // The version form reduces this run to "VER 7.1.0", with no target= since there is no Build
  // target line. The FATAL line is indented and padded here, and is expected trimmed, after the
  // version line and followed by the line break that the slice ended with.
  const std::string run =
      "$ bazel version\nBuild label: 7.1.0\nBuild time: Mon Mar 11 17:55:51 2024 (1710179751)\n"
      "Build timestamp: 1710179751\nBuild timestamp as int: 1710179751\n"
      "  FATAL: failed to connect to the server  \n";
  EXPECT_EQ(harness.compress_text(BazelPlugin{}, run),
            "$ bazel version\nVER 7.1.0\nFATAL: failed to connect to the server\n");
}

TEST(BazelPluginCompress, NothingToKeepLeavesTheSlice) {
  PluginHarness harness;
  // The Loading line is the sole candidate and is dropped, so the compactor hands its input back
  // and the plugin must not alter it, the final line break included.
  const std::string run = "$ bazel build //x\nLoading: 0 packages loaded\n";
  EXPECT_EQ(harness.compress_text(BazelPlugin{}, run), run);
}

TEST(BazelPluginRestore, RestorationExpandsOnlyKnownReferences) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // Registering the path stores its directory as $P1 and leaves the file name readable, so $P1
  // stands for /home/dev/project/bazel-bin/app.
  const std::string path = harness.dict().add_path_layered("/home/dev/project/bazel-bin/app/bin");
  // The text restored below spells out $P1, so the test stops here if the dictionary hands out
  // another name.
  ASSERT_EQ(path, "$P1/bin");
  // $P9 was never registered and $lower is not a reference, so both must pass through as they are.
  // The carriage return must survive as well, since restoring may change nothing but known
  // references.
  EXPECT_EQ(test_support::restore_text("Target up-to-date:\r\n$P1/bin\n$P9 $lower", harness.dictionary()),
            "Target up-to-date:\r\n/home/dev/project/bazel-bin/app/bin\n$P9 $lower");
}

}  // namespace
}  // namespace quellarix::plugins::bazel_plugin
