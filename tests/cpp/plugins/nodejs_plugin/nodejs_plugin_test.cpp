/*
 * Tests the Node.js plugin as a whole: which texts it claims, what its compression does to a
 * slice, and how it handles real tool output. Detection cases mix a known install text with marks
 * of other tools and also check that the plugin's gate literals cover what it accepts. The
 * compression tests use small inputs for line endings, path references and restoration. The
 * fixture tests then run the full path of stripping escape sequences, detecting, compressing and
 * resolving dictionary references before they search the result. Tests of path references need the
 * harness that carries a dictionary.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/nodejs_plugin/types.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using quellarix::test_support::PluginHarness;

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  // Owned text, because many cases join kInstall with further lines; a view into such a temporary
  // would dangle once the instantiation's expression ends.
  std::string input;
  // True asks for more than a match: the exact confidence and at least one gate literal in the
  // input are checked too.
  bool matched;
};

// GoogleTest finds this overload through the namespace of the type and prints the short name
// instead of the whole input when a case fails.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

std::string lines_of(int count, std::string_view line) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    out += line;
    out += '\n';
  }
  return out;
}

// On its own this text is claimed, as the npm_install case shows. When a case adds a line and the
// plugin then refuses, the added line is the reason.
constexpr std::string_view kInstall = "npm warn deprecated a@1.0.0: gone\nadded 3 packages in 2s\n";
// A stack frame with its position in parentheses. One frame beside the install text is tolerated,
// two are refused, so the cases repeat this constant to cross that limit.
constexpr std::string_view kNodeFrame = "    at run (/srv/app/index.js:10:5)\n";

class NodeJsDetection : public ::testing::TestWithParam<DetectCase> {};

// A refused text ends the test early; a claimed one must also pass the gate check below.
TEST_P(NodeJsDetection, MatchesAtTheFixedConfidence) {
  const NodeJsPlugin plugin;
  const std::optional<float> got = PluginHarness().detect(plugin, GetParam().input);
  if (!GetParam().matched) {
    // The message is evaluated only if the expectation fails, which is just when there is a value
    // to print.
    EXPECT_FALSE(got.has_value()) << *got;
    return;
  }
  ASSERT_TRUE(got.has_value());
  // Exact comparison works because the confidence is a fixed value that does not depend on how
  // much of the text matched.
  EXPECT_EQ(*got, 0.85f);
  // The gate lets every matched text through.
  bool gated = false;
  // One literal found anywhere is enough. A text that detection accepts but that holds none of the
  // literals would be claimed here and yet be held back by the gate, so a new detection keyword
  // may need a literal as well.
  for (std::string_view literal : plugin.gate().literals) {
    gated = gated || core::text::contains_ignore_ascii_case(GetParam().input, literal);
  }
  EXPECT_TRUE(gated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeJsDetection,
    ::testing::Values(
        DetectCase{"empty", "", false}, DetectCase{"npm_install", std::string(kInstall), true},
        DetectCase{"docker_build_phrase", std::string(kInstall) + "docker build -t web .\n", false},
        DetectCase{"docker_build_in_capitals", "DOCKER BUILD\n" + std::string(kInstall), false},
        DetectCase{"image_naming_phrase", std::string(kInstall) + "#9 naming to docker.io/library/web done\n", false},
        DetectCase{"indented_docker_step", "  Step 2/7 : RUN npm ci\n" + std::string(kInstall), false},
        DetectCase{"step_without_separator", "Step 2/7\n" + std::string(kInstall), true},
        DetectCase{"kubectl_prefix_is_case_sensitive", "KUBECTL get pods\n" + std::string(kInstall), true},
        DetectCase{"indented_kubectl_refuses", "   kubectl get pods\n" + std::string(kInstall), false},
        DetectCase{"container_listing_refuses", "CONTAINER ID   IMAGE\n" + std::string(kInstall), false},
        DetectCase{"buildkit_step_refuses", "=> [internal] load .dockerignore\n" + std::string(kInstall), false},
        DetectCase{"rollout_lines_refuse",
                   "deployment.apps/web created\nstatefulset.apps/db created\n" + std::string(kInstall), false},
        DetectCase{"daemonset_refuses", "daemonset.apps/agent configured\n" + std::string(kInstall), false},
        DetectCase{"rollout_wait_refuses", "waiting for deployment \"web\"\n" + std::string(kInstall), false},
        DetectCase{"opening_inside_a_line_counts_not", "x kubectl get pods\n" + std::string(kInstall), true},
        DetectCase{"short_lines_are_skipped", "Step\n" + std::string(kInstall), true},
        DetectCase{"one_frame", std::string(kNodeFrame) + std::string(kInstall), true},
        DetectCase{"two_frames", std::string(kNodeFrame) + std::string(kNodeFrame) + std::string(kInstall), false},
        DetectCase{"two_frames_from_line_31", lines_of(30, "npm info ok") + std::string(kNodeFrame) + std::string(kNodeFrame),
                   true},
        DetectCase{"frames_without_parentheses",
                   "at /srv/app/index.js:10:5\nat /srv/app/index.js:11:5\n" + std::string(kInstall), true},
        DetectCase{"upper_case_error_is_not_a_keyword", "ERROR: x\n", false},
        DetectCase{"typescript_error_code", "ERROR TS2304\n", true},
        DetectCase{"vite_config_mention", "see vite.config.js\n", true},
        // Tool names and Docker phrases count in any ASCII case, and only
        // there: a long s is no "s" to them.
        DetectCase{"tool_name_in_mixed_case", "Running JeSt now\n", true},
        DetectCase{"docker_phrase_in_mixed_case", std::string(kInstall) + "SuccessFully Tagged web:1\n", false},
        DetectCase{"docker_phrase_with_a_long_s", std::string(kInstall) + "\u017Fuccessfully tagged web:1\n", true},
        DetectCase{"no_keyword", "hello world\n", false},
        // Jest prints frames under every failure; such a run stays this
        // plugin's, and its closing lines name no tool.
        DetectCase{"jest_failures_with_frames",
                   "FAIL src/a.test.js\n  \u25CF a \u203A b\n\n      at Object.toBe (src/a.test.js:3:54)\n"
                   "      at Object.toEqual (src/a.test.js:4:56)\n\nTest Suites: 1 failed, 1 total\n",
                   true},
        DetectCase{"passing_vitest_run", " \u2713 src/a.test.js (3 tests) 2ms\n\n Test Files  1 passed (1)\n", true},
        DetectCase{"eslint_report",
                   "/srv/a.js\n  1:1  error  'x' is not defined  no-undef\n\n"
                   "\u2716 1 problem (1 error, 0 warnings)\n",
                   true},
        DetectCase{"webpack_4_banner", "Hash: 50ff5d6b461bbec4b4cc\nVersion: webpack 4.47.0\nERROR in ./src/a.js\n",
                   false},
        DetectCase{"vite_banner", "\n  VITE v8.4.2  ready in 320 ms\n\n  \u279C  Local:   http://localhost:5199/\n",
                   false},
        DetectCase{"json_log_records",
                   "{\"level\":50,\"msg\":\"job failed\",\"err\":\"Error: ETIMEDOUT\\n    at run (/srv/a.js:5:3)\"}\n"
                   "{\"level\":30,\"msg\":\"job started\"}\n",
                   false},
        // Maven and Gradle logs quote "Error:" in Java exceptions.
        DetectCase{"maven_build_log",
                   "[INFO] Building demo 1.0\njava.lang.AssertionError: expected:<1> but was:<2>\n", false},
        DetectCase{"gradle_build_log", "> Task :app:test FAILED\njava.lang.AssertionError: expected:<1>\n", false},
        DetectCase{"pnpm_progress", "Progress: resolved 49, reused 0, downloaded 49, added 49, done\n", true}),
    quellarix::test_support::CaseName{});

// ---- Compression -----------------------------------------------------------------

TEST(NodeJsCompress, UnrecognisedTextWithoutFinalLineFeedStays) {
  // The text mentions npm but holds no block that a compressor could summarise, so it has to come
  // through unchanged.
  const NodeJsPlugin plugin;
  PluginHarness h;
  const core::plugin::CompressResult result = h.run(plugin, "npm run build\ndone");
  quellarix::test_support::expect_plain_text_result(result, "nodejs");
  // The first token holds the complete text, and no line feed has been added after "done".
  EXPECT_EQ(result.tokens[0].str(), "npm run build\ndone");
  // The same text with a final line feed keeps exactly one, so the ending follows the input in
  // both directions.
  EXPECT_EQ(h.compress_text(plugin, "npm run build\ndone\n"), "npm run build\ndone\n");
}

TEST(NodeJsCompress, CarriageReturnsGoWhenNothingElseDoes) {
  const NodeJsPlugin plugin;
  PluginHarness h;
  // Line endings are normalised even though no line is summarised or dropped: both CRLF pairs
  // become a single line feed.
  EXPECT_EQ(h.compress_text(plugin, "npm run build\r\ndone\r\n"), "npm run build\ndone\n");
}

// A summary of a slice without a final line feed does not gain one, so the
// text after the slice stays on the line where it was.
TEST(NodeJsCompress, SummaryKeepsTheMissingFinalLineFeed) {
  const NodeJsPlugin plugin;
  PluginHarness h;
  // Three deprecations are enough for the note. In the block tests the npm summaries end in a line
  // feed; here the input stops at "1s", and so must the output.
  EXPECT_EQ(h.compress_text(plugin,
                            "npm WARN deprecated a@1: old and unmaintained\nnpm WARN deprecated b@1: old and "
                            "unmaintained\nnpm WARN deprecated c@1: old and unmaintained\nadded 3 packages in 1s"),
            "[NPM] 3 deprecation warnings suppressed\nadded 3 packages in 1s");
}

// A text of nothing but dropped lines is not made to vanish.
TEST(NodeJsCompress, NeverEmptiesTheSlice) {
  const NodeJsPlugin plugin;
  PluginHarness h;
  // The check mark line is the whole input, so dropping it would leave nothing; the text is
  // returned as it came.
  EXPECT_EQ(h.compress_text(plugin, "\u2713 12 passed\n"), "\u2713 12 passed\n");
}

TEST(NodeJsCompress, PathsBecomeDictionaryReferences) {
  const NodeJsPlugin plugin;
  // A harness with a dictionary is needed here, since the test reads the references back through
  // it.
  PluginHarness h = PluginHarness::with_dictionary();
  // The frames are what makes the compiler block worth a summary; two bare diagnostics would be
  // declined for having nothing to drop, as the tsc block cases show.
  const std::string frame = "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n";
  const std::string input = "/home/dev/projects/shop/src/cart.ts:1:24 - error TS2304: Cannot find name 'a'.\n" + frame +
                            "/home/dev/projects/shop/src/order.ts:1:24 - error TS2304: Cannot find name 'b'.\n" + frame;
  const std::string out = h.compress_text(plugin, input);
  // The header has to stay literal at the very start, so the references may only affect the paths
  // after it.
  EXPECT_TRUE(out.starts_with("[TSC] 2 errors, 0 warnings\n")) << out;
  // Neither diagnostic may still spell out the shared directory, not even the one that names it
  // first.
  EXPECT_EQ(out.find("/home/dev/projects/shop/src/"), std::string::npos) << out;
  // Resolving through the same harness dictionary must bring back the second path with its
  // position, which shows that the reference leads to the right directory.
  EXPECT_NE(h.dictionary().resolve_recursive(out).find("/home/dev/projects/shop/src/order.ts:1:24"), std::string::npos);
}

// A directory named once costs a reader more as a reference with its
// legend line than written out.
TEST(NodeJsCompress, PathsNamedOnceStayWrittenOut) {
  const NodeJsPlugin plugin;
  // The dictionary is present on purpose: without one the path would stay written out anyway and
  // the test would prove nothing.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input =
      "/home/dev/projects/shop/src/cart.ts:1:24 - error TS2304: Cannot find name 'a'.\n"
      "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n";
  // The summary is still made and the four frame lines are gone; only the replacement of the
  // directory is withheld.
  EXPECT_EQ(
      h.compress_text(plugin, input),
      "[TSC] 1 errors, 0 warnings\n/home/dev/projects/shop/src/cart.ts:1:24 - error TS2304: Cannot find name 'a'.\n");
}

TEST(NodeJsCompress, RestorationLeavesTheSummaryAsItIs) {
  const NodeJsPlugin plugin;
  const std::string text = "[NPM] 3 deprecation warnings suppressed\nadded 3 packages in 1s";
  // An empty dictionary is enough, as the summary contains no references, and the text must come
  // back byte for byte.
  EXPECT_EQ(plugin.decompress(text, core::dictionary_engine::Dictionary{}), text);
  // Lossy fits this behaviour: the lines behind "3 deprecation warnings suppressed" are not in the
  // summary and cannot be rebuilt from it.
  EXPECT_EQ(plugin.fidelity(), core::plugin::Fidelity::Lossy);
}

// ---- Real output ---------------------------------------------------------------------

// A real tool output, the summary line it must open with, and what must
// survive the compression: failing test names, error locations, counts.
struct RealCase {
  const char* name;
  const char* file;  // below tests/fixtures/real
  // Looked up anywhere in the resolved output, so lines ahead of it are allowed, such as the
  // echoed npm script in tsc_through_npm_run. In webpack_failed it holds the first error message
  // instead of a bracketed header.
  std::string_view summary;
  // Each entry is searched for separately, so their order is not checked. An empty list leaves
  // only the summary to be found.
  std::vector<std::string_view> kept;
};

// Prints the name alone, so a failing case is not reported with its whole list of expected
// strings.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class NodeJsRealOutput : public ::testing::TestWithParam<RealCase> {};

// The output must be claimed, become shorter and still show what a reader needs to find the
// failures. The fixture text is stripped of escape sequences first, so coloured and plain
// recordings meet the same rules.
TEST_P(NodeJsRealOutput, CompressesAndKeepsTheFailures) {
  const NodeJsPlugin plugin;
  PluginHarness h = PluginHarness::with_dictionary();
  // The dispatcher hands plugins the slice without escape sequences.
  const std::string input = core::utils::strip_ansi(
      quellarix::test_support::read_fixture(std::string("../fixtures/real/") + GetParam().file));
  // Detection has to accept the fixture before its compression means anything, so a refusal ends
  // the test here.
  ASSERT_TRUE(h.detect(plugin, input).has_value());
  const std::string out = h.compress_text(plugin, input);
  // Size is measured before references are resolved, because resolving puts the long paths back
  // in.
  EXPECT_LT(out.size(), input.size());
  // Paths may have turned into references, so strings such as "/tmp/nodefx/proj/lint/app.js" can
  // only be looked for in the resolved text.
  const std::string readable = h.dictionary().resolve_recursive(out);
  EXPECT_NE(readable.find(GetParam().summary), std::string::npos) << readable;
  for (std::string_view kept : GetParam().kept) EXPECT_NE(readable.find(kept), std::string::npos) << kept;
}

// Header counts follow the tools: 11 errors and 5 warnings give 16 problems, and Jest's 4 passed,
// 2 failed and 1 skipped give 7. For Vitest, 3, 2 and 1 add up to 6 while the total reads 7, so
// the total is not their sum. The plain and coloured recordings of a tool share their counts, but
// the test runs differ in duration, so each has its own expected header. In pnpm_add the "Done"
// line is kept as ordinary text outside the summary. The failed webpack build must keep its error
// messages and closing line.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, NodeJsRealOutput,
    ::testing::Values(RealCase{"npm_install",
                               "npm/install_four_deprecated_express.txt",
                               "[NPM] 4 deprecation warnings suppressed\nadded 75 packages in 3s\n",
                               {}},
                      RealCase{"pnpm_add",
                               "pnpm/add_three_packages.txt",
                               "[PNPM] install deprecated=0 Packages: +49\n"
                               "Progress: resolved 49, reused 0, downloaded 49, added 49, done\n",
                               {"Done in 1.9s using pnpm v9.15.9"}},
                      RealCase{"pnpm_add_deprecated",
                               "pnpm/add_deprecated_packages.txt",
                               "[PNPM] install deprecated=4 Packages: +75\n",
                               {"+ @old/alpha 1.0.0 deprecated"}},
                      RealCase{"yarn_install",
                               "yarn/install_three_deprecation_warnings.txt",
                               "[YARN] install warnings=3 steps=4\nDone in 2.52s.\n",
                               {}},
                      RealCase{"tsc_pretty",
                               "tsc/pretty_eight_errors_color.txt",
                               "[TSC] 8 errors, 0 warnings\n",
                               {"src/broken.ts:1:30 - error TS2591", "src/broken.ts:9:27 - error TS2339",
                                "src/broken.ts:12:7 - error TS2322", "src/broken.ts:13:15 - error TS2304",
                                "src/broken.ts:18:42 - error TS2353", "src/broken.ts:21:7 - error TS2741",
                                "src/other.ts:1:14 - error TS2322", "src/other.ts:2:19 - error TS7006",
                                "Found 8 errors in 2 files."}},
                      RealCase{"tsc_through_npm_run",
                               "tsc/npm_run_typecheck_pretty.txt",
                               "[TSC] 8 errors, 0 warnings\n",
                               {"> tsc -p . --pretty", "src/other.ts:2:19 - error TS7006"}},
                      RealCase{"eslint",
                               "eslint/flat_config_eleven_errors.txt",
                               "[ESLINT] 16 problems (11 errors, 5 warnings)\n",
                               {"/tmp/nodefx/proj/lint/app.js\n", "/tmp/nodefx/proj/lint/util.js\n", "1:8   error",
                                "2:5   error", "4:9   error", "7:9   error", "7:25  error", "8:7   error",
                                "2:7   error", "4:17  error", "4:24  error", "6:10  error", "potentially fixable"}},
                      RealCase{"eslint_colour",
                               "eslint/flat_config_eleven_errors_color.txt",
                               "[ESLINT] 16 problems (11 errors, 5 warnings)\n",
                               {"6:10  error    'dead' is defined but never used"}},
                      RealCase{"jest",
                               "jest/two_failures_one_skipped.txt",
                               "[JEST] Tests: 4 passed, 2 failed, 1 skipped (7 total, 1.831)\n"
                               "[JEST] Failed suites: jt/mul.test.js (see details below)\n",
                               {"\u25CF mul \u203A multiplies 2 * 3", "\u25CF mul \u203A multiplies by zero",
                                "at Object.toBe (mul.test.js:3:54)", "at Object.toEqual (mul.test.js:4:56)",
                                "Test Suites: 1 failed, 2 passed, 3 total"}},
                      RealCase{"jest_colour",
                               "jest/two_failures_one_skipped_color.txt",
                               "[JEST] Tests: 4 passed, 2 failed, 1 skipped (7 total, 0.288)\n",
                               {"\u25CF mul \u203A multiplies by zero"}},
                      RealCase{"vitest_4",
                               "vitest/v4_two_failures_one_skipped.txt",
                               "[VITEST] Tests: 3 passed, 2 failed, 1 skipped (7 total, 456ms)\n"
                               "[VITEST] Failed: src/sub.test.js (see details below)\n",
                               {"\u00D7 subtracts", "\u00D7 to zero", "FAIL  src/sub.test.js > sub > subtracts",
                                "FAIL  src/sub.test.js > sub > to zero", "\u276F src/sub.test.js:4:47",
                                "\u276F src/sub.test.js:5:45", "Test Files  1 failed | 1 passed | 1 skipped (3)"}},
                      RealCase{"vitest_4_colour",
                               "vitest/v4_two_failures_one_skipped_color.txt",
                               "[VITEST] Tests: 3 passed, 2 failed, 1 skipped (7 total, 328ms)\n",
                               {"FAIL  src/sub.test.js > sub > to zero"}},
                      RealCase{"vitest_1",
                               "vitest/v1_two_failures_one_skipped.txt",
                               "[VITEST] Tests: 3 passed, 2 failed, 1 skipped (7 total, 845ms)\n",
                               {"\u276F src/sub.test.js > sub > subtracts", "\u2192 expected 1 to be +0",
                                "FAIL  src/sub.test.js > sub > to zero", "\u276F src/sub.test.js:5:45"}},
                      RealCase{"webpack_production",
                               "webpack/production_split_chunks.txt",
                               "[WEBPACK] Main assets: app.js (2.51), 480.js (149)\n",
                               {}},
                      RealCase{"webpack_development",
                               "webpack/development_four_assets.txt",
                               "[WEBPACK] Main assets: app.js (12.7), ok.js (6.91)\n",
                               {}},
                      RealCase{
                          "webpack_failed",
                          "webpack/build_two_modules_not_found.txt",
                          "ERROR in ./src/index.js 2:0-39\nModule not found: Error: Can't resolve './does-not-exist'",
                          {"ERROR in ./src/index.js 3:0-37", "webpack 5.113.0 compiled with 2 errors in 298 ms"}}),
    quellarix::test_support::CaseName{});

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
