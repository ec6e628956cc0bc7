/*
 * Checks the scanner that walks a text line by line, hands runs of lines to the npm, pnpm, Jest,
 * Vitest, ESLint, TypeScript and webpack compressors, and copies the rest. Each table row pairs a
 * whole input with its exact output, so it pins down both which block claims a line and what
 * happens to the lines around it. A separate test covers a long run of lines that look like the
 * start of a block but end up copied.
 */
#include <gtest/gtest.h>

#include <string>

#include "../plugin_harness.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using methods::apply_advanced_compression;
using quellarix::test_support::CaseName;
using quellarix::test_support::TextCase;

class BlockScanner : public ::testing::TestWithParam<TextCase> {};

// The comparison is byte for byte, so a missing or extra final line feed fails the case.
TEST_P(BlockScanner, RewritesTheText) { EXPECT_EQ(apply_advanced_compression(GetParam().input), GetParam().output); }

// Copied lines lose their "\r" and gain a final line feed if they lack one, yet the empty text
// stays empty. A file path opens an ESLint block only with a problem line below it. In the last
// case three warnings become one line, "50 ms" becomes 0.050s (50 / 1000), and "2 KiB" is shown as
// the bare number 2, while the "$" lines between the blocks stay in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockScanner,
    ::testing::Values(
        TextCase{"empty", "", ""}, TextCase{"unrecognised_lines_each_end_with_a_line_feed", "a\r\nb\nc", "a\nb\nc\n"},
        // Upper-case npm warnings go to the npm block, never to pnpm's.
        TextCase{"npm_warnings_are_not_pnpm_warnings",
                 "npm WARN deprecated a@1: old and unmaintained\nnpm WARN deprecated b@1: old and unmaintained\n"
                 "npm WARN deprecated c@1: old and unmaintained\nadded 3 packages in 1s\nnext\n",
                 "[NPM] 3 deprecation warnings suppressed\nadded 3 packages in 1s\nnext\n"},
        TextCase{"pnpm_deprecation_in_any_case",
                 " WARN  DEPRECATED a@1: gone for good\n WARN  Deprecated b@1: gone for good\nnext\n",
                 "[PNPM] install deprecated=2\nnext\n"},
        TextCase{"peer_dependency_warning_is_copied", "WARN  Issues with peer dependencies found\n",
                 "WARN  Issues with peer dependencies found\n"},
        TextCase{"jest_fail_line_opens_a_block", "FAIL src/app.test.js\n",
                 "[JEST] Tests: 0 passed, 1 failed, 0 skipped (0 total)\n"
                 "[JEST] Failed suites: src/app.test.js (see details below)\n"},
        // The watch-mode closing line reports the failure: it is copied, and
        // it never opens a Jest block.
        TextCase{"watch_failure_line_is_copied", "FAIL  Tests failed. Watching for file changes...\n",
                 "FAIL  Tests failed. Watching for file changes...\n"},
        TextCase{"vitest_count_line_goes", "\u2713 12 passed\nnext\n", "next\n"},
        TextCase{"vitest_failure_count_stays", "\u2717 3 failed\nnext\n", "\u2717 3 failed\nnext\n"},
        TextCase{"vitest_file_line_opens_a_block", "\u2713 src/a.test.js (3 tests) 5ms\n",
                 "[VITEST] Tests: 0 passed, 0 failed\n"},
        TextCase{"eslint_file_line_with_a_problem",
                 "/srv/app/src/index.js\n  3:10  error  'x' is not defined  no-undef\n",
                 "[ESLINT] 1 problems (1 errors, 0 warnings)\n[ESLINT] Top errors: no-undef (1)\n"
                 "/srv/app/src/index.js\n  3:10  error  'x' is not defined  no-undef\n"},
        TextCase{"eslint_file_line_last_is_copied", "next\n/srv/app/src/index.js\n", "next\n/srv/app/src/index.js\n"},
        // Row 3 gives up (nothing added), row 4 takes the same line.
        TextCase{"declined_line_tries_the_later_rows",
                 "npm WARN deprecated x src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                 "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\nnext\n",
                 "[TSC] 1 errors, 0 warnings\n"
                 "npm WARN deprecated x src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\nnext\n"},
        TextCase{"blocks_between_copied_lines",
                 "$ npm ci\nnpm warn deprecated a@1: x\nnpm warn deprecated b@1: y\nnpm warn deprecated c@1: z\n"
                 "\nadded 9 packages in 2s\n$ npx webpack\nasset main.js 2 KiB [emitted]\n12 modules\n"
                 "webpack 5.88.0 compiled successfully in 50 ms\n$ echo done\n",
                 "$ npm ci\n[NPM] 3 deprecation warnings suppressed\nadded 9 packages in 2s\n$ npx webpack\n"
                 "[WEBPACK] Built 12 modules in 0.050s (details suppressed)\n[WEBPACK] Main assets: main.js (2)\n"
                 "$ echo done\n"}),
    CaseName{});

// A long run of lines that each start a block the compressor then declines
// comes back whole; the scanner does not retry the compressor inside it.
TEST(BlockScannerRuns, DeclinedRunsComeBackWhole) {
  // With 5000 possible block starts, trying the compressor again at each one would read about 12.5
  // million lines (5000 × 5001 / 2) instead of some 5000.
  std::string input;
  for (int k = 0; k < 5000; ++k) input += "npm warn deprecated pkg" + std::to_string(k) + "@1.0.0: gone\n";
  // The run ends in an npm error instead of an "added ... packages" line, and none of the warnings
  // before it may be summarised away.
  input += "npm error code E404\n";
  // Input and output can be equal because each line already ends in a plain line feed, so copying
  // changes nothing.
  EXPECT_EQ(apply_advanced_compression(input), input);
}

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
