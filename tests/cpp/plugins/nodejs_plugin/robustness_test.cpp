/*
 * Feeds 3000 random multi-line texts to the block scanner and to the whole plugin, and checks
 * properties that must hold whatever the text rather than exact output. One generator with a fixed
 * seed drives both the choice of lines and the damage done to them, so a failing text comes back
 * on the next run. Each text goes first to the scanner, then through a harness to the plugin's
 * compression, and last to its detection. The size checks apply to the compressed result alone;
 * the other two calls are checked only for exceptions.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"
#include "plugins/nodejs_plugin/methods.hpp"
#include "plugins/nodejs_plugin/types.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

// Texts stitched at random from the lines every block looks for, cut short,
// with odd indents, carriage returns, broken UTF-8 and numbers too large to
// read: the scanner and the plugin never throw, never grow the slice and
// never make it vanish.
TEST(NodeJsRobustness, MixedBlockLinesNeverBreakTheRewrite) {
  // Some entries are halves that form a line only when joined, such as "added " and " packages".
  // Others are malformed: "Tests )(" closes its parenthesis before opening it, so a length taken
  // between the two would be negative, and the bytes ff and fe never occur in valid UTF-8.
  const std::vector<std::string> pieces = {"npm WARN deprecated x",
                                           "npm warn deprecated y",
                                           "added 3 packages in 2s",
                                           "added ",
                                           " packages",
                                           "found 0 vulnerabilities",
                                           " WARN  deprecated z",
                                           "Packages: +3",
                                           "Progress: resolved 3",
                                           "+++",
                                           "Done in 1s",
                                           "yarn install",
                                           "warning x",
                                           "[1/4] Resolving packages",
                                           "info",
                                           "info x",
                                           "success x",
                                           "a.ts:1:2 - error TS1: x",
                                           "a.ts(1,2): error TS2: y",
                                           "Found 3 errors",
                                           "error Command failed",
                                           "/a/b.js",
                                           "  1:2  error  x  rule",
                                           "  1:2  warning  y  semi",
                                           "\u2716 3 problems",
                                           "asset a.js 1 KiB",
                                           "asset ",
                                           "42 modules",
                                           "+ modules",
                                           "webpack 5 compiled in 12ms",
                                           "webpack compiled in ",
                                           "Entrypoint x",
                                           "PASS a",
                                           "FAIL b",
                                           "FAIL",
                                           "Test Suites: 1 failed",
                                           "Tests: 1 failed, 2 passed, 3 total",
                                           "Time:",
                                           "Time: 1 s",
                                           "Snapshots:",
                                           "Ran all",
                                           "\u2713 a (1 test)",
                                           "\u2717 b",
                                           "\u2717 ",
                                           "\u2193 c",
                                           "\u276F d (2 tests | 1 failed)",
                                           "\u276F",
                                           "\u00D7 t",
                                           "\u2192 m",
                                           " FAIL  x > y",
                                           "\u23AF\u23AF Failed Tests 1 \u23AF",
                                           "\u23AF[1/2]\u23AF",
                                           "Test Files  1 failed (1)",
                                           "Tests  1 failed | 2 passed (3)",
                                           "Tests (",
                                           "Tests )(",
                                           "Duration 1s",
                                           "Start at 1",
                                           "\u2713 12 passed",
                                           "\u2717 1 failed",
                                           "",
                                           " ",
                                           "   ",
                                           "x",
                                           "\r",
                                           "\u00A0",
                                           "\xff\xfe",
                                           "(99999999999999999999999 tests)",
                                           "added 99999999999999999999999 packages"};
  // The standard fixes the output of mt19937 for a given seed, so the texts are the same on every
  // platform. Adding a piece or a draw changes the texts of the rounds that follow.
  std::mt19937 rng(7);
  const NodeJsPlugin plugin;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // The range is 0 to 29 lines, so about one round in thirty tests the empty text.
    const int n = rng() % 30;
    for (int k = 0; k < n; ++k) {
      const std::string& p = pieces[rng() % pieces.size()];
      if (rng() % 4 == 0) text += std::string(rng() % 6, ' ');
      text += p;
      // The second piece follows with no separator, so one line can match two blocks or neither:
      // "added " and " packages" give "added  packages", which has no number to read.
      if (rng() % 5 == 0) text += pieces[rng() % pieces.size()];
      text += (rng() % 10 == 0) ? "\r\n" : "\n";
    }
    // Each line ends in a line feed, so this removes just that byte: the last line is then
    // unterminated, and one that ended in "\r\n" keeps a bare "\r".
    if (rng() % 3 == 0 && !text.empty()) text.pop_back();
    std::string out;
    // The scanner's output has no size check because it ends each line with a line feed: the text
    // "x" becomes "x\n", one byte longer.
    ASSERT_NO_THROW(out = methods::apply_advanced_compression(text)) << text;
    quellarix::test_support::PluginHarness h = quellarix::test_support::PluginHarness::with_dictionary();
    std::string c;
    ASSERT_NO_THROW(c = h.compress_text(plugin, text));
    // Equal size passes, so a text handed back unchanged meets the rule.
    ASSERT_LE(c.size(), text.size());
    // Only the empty text may compress to nothing; a text of blank lines must still leave
    // something.
    if (!text.empty()) {
      ASSERT_FALSE(c.empty());
    }
    ASSERT_NO_THROW((void)plugin.detect(quellarix::test_support::slice_of(text))) << text;
  }
}

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
