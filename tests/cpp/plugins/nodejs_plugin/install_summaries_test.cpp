/*
 * Checks how the pnpm, yarn and npm install compressors turn a run of output lines into a short
 * summary. The cases go through one parameterized suite, where expect_block compares the summary
 * text and the number of lines it replaces, so each input also fixes where a block ends. Several
 * cases add lines after the block to show that they are left alone. A separate test looks at the
 * span reported for a block that gets no summary, which the shared check does not cover.
 */
#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "block_support.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using methods::compress_npm_install;
using methods::compress_pnpm_install;
using methods::compress_yarn_install;
using test_support::BlockCase;
using test_support::run_block;

// Stateless fixture that gives the three package managers one test body; the compressor to run is
// part of the case.
class InstallSummary : public ::testing::TestWithParam<BlockCase> {};

TEST_P(InstallSummary, SummarisesTheBlock) { test_support::expect_block(GetParam()); }

// The deprecated figure counts warning lines, not packages: in current_pnpm_with_bar the line "1
// deprecated subdependencies found" adds one, which makes 2. Later Packages and Progress lines
// replace earlier ones, so "+5 -1" wins over "+3". That case consumes 7 lines, from the first
// Progress line to the blank before "dependencies:", and its Done line lies beyond the block. A
// peer dependency warning also stops the block, so it stays readable. A lone "Packages: +1" gets
// no summary, because the header in front of it would make the text longer.
INSTANTIATE_TEST_SUITE_P(
    Pnpm, InstallSummary,
    ::testing::Values(
        BlockCase{"worked_example", compress_pnpm_install,
                  "WARN deprecated request-promise\nWARN deprecated har-validator\nPackages: +57\n"
                  "Progress: resolved 57, reused 57, downloaded 0, added 57, done\nDone in 1.2s\nnext\n",
                  "[PNPM] install deprecated=2 Packages: +57\n"
                  "Progress: resolved 57, reused 57, downloaded 0, added 57, done\nDone in 1.2s\n",
                  5},
        BlockCase{"progress_and_done_alone_give_nothing", compress_pnpm_install,
                  "Progress: resolved 3, reused 3, downloaded 0, added 3, done\nDone in 0.4s\n", std::nullopt},
        BlockCase{"peer_dependency_warning_stops_the_block", compress_pnpm_install,
                  " WARN  deprecated a@1.0.0: gone away for good\n WARN  deprecated b@1.0.0: gone away too\n"
                  " WARN  Issues with peer dependencies found\n",
                  "[PNPM] install deprecated=2\n", 2},
        BlockCase{"second_packages_line_wins", compress_pnpm_install,
                  "Lockfile is up to date, resolution step is skipped\nPackages: +3\nPackages: +5 -1\n"
                  "Progress: resolved 5, reused 5, downloaded 0, added 5, done\n",
                  "[PNPM] install deprecated=0 Packages: +5 -1\n"
                  "Progress: resolved 5, reused 5, downloaded 0, added 5, done\n",
                  4},
        BlockCase{"deprecated_in_any_letter_case", compress_pnpm_install,
                  "WARN DEPRECATED x@1 is old and unmaintained\nWARN Deprecated y@2 is old and unmaintained\n",
                  "[PNPM] install deprecated=2\n", 2},
        // pnpm 9 as it prints today: thin spaces around WARN, progress first,
        // the "+" bar under the package count, the dependency list after.
        BlockCase{"current_pnpm_with_bar", compress_pnpm_install,
                  "Progress: resolved 1, reused 0, downloaded 0, added 0\n"
                  "\u2009WARN\u2009 deprecated @old/alpha@1.0.0: alpha is no longer maintained\n"
                  "\u2009WARN\u2009 1 deprecated subdependencies found: @old/gamma@1.0.0\n"
                  "Packages: +75\n"
                  "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n"
                  "Progress: resolved 75, reused 4, downloaded 71, added 75, done\n\n"
                  "dependencies:\n+ @old/alpha 1.0.0 deprecated\n\nDone in 1.9s using pnpm v9.15.9\n",
                  "[PNPM] install deprecated=2 Packages: +75\n"
                  "Progress: resolved 75, reused 4, downloaded 71, added 75, done\n",
                  7},
        BlockCase{"summary_not_shorter_gives_nothing", compress_pnpm_install, "Packages: +1\n", std::nullopt}),
    quellarix::test_support::CaseName{});

// Steps are counted from the "[n/m]" lines and warnings from the "warning" lines; with neither
// there is no summary. An "info" line with text is taken into the block, but a bare "info" stops
// it: two steps and "info x" make 3 lines, and the "[3/4]" line after the stop is not counted,
// hence steps=2.
INSTANTIATE_TEST_SUITE_P(
    Yarn, InstallSummary,
    ::testing::Values(
        BlockCase{
            "worked_example", compress_yarn_install,
            "yarn install\n[1/4] Resolving packages...\n[2/4] Fetching packages...\nwarning left-pad: deprecated\n"
            "[3/4] Linking dependencies...\n[4/4] Building fresh packages...\nsuccess Saved lockfile.\n"
            "Done in 5.23s.\n\nafter\n",
            "[YARN] install warnings=1 steps=4\nDone in 5.23s.\n", 8},
        BlockCase{"short_info_is_a_stop_line", compress_yarn_install,
                  "[1/4] Resolving packages...\n[2/4] Fetching packages...\ninfo x\ninfo\n[3/4] Linking...\n",
                  "[YARN] install warnings=0 steps=2\n", 3},
        BlockCase{"nothing_counted_gives_nothing", compress_yarn_install, "yarn install v1.22.22\ninfo No lockfile.\n",
                  std::nullopt}),
    quellarix::test_support::CaseName{});

// The summary hinges on an "added" line with a nonzero number: "+5" reads as 5, while "five" and 0
// give no summary. The audited part is cut out, so "added 120 packages, and audited 121 packages
// in 3s" becomes "added 120 packages in 3s", and an empty duration is dropped together with its
// "in". Three deprecations get a note, two disappear without one. The "found 0 vulnerabilities"
// line is kept and ends the block, so audit_line_ends_the_block consumes 2 lines and leaves the
// funding text. An indented "added" line stops the block before anything is collected.
INSTANTIATE_TEST_SUITE_P(
    Npm, InstallSummary,
    ::testing::Values(
        BlockCase{"worked_example", compress_npm_install,
                  "npm WARN deprecated request@2.88.2: request has been deprecated\n"
                  "npm WARN deprecated har-validator@5.1.5: this library is no longer supported\n"
                  "npm WARN deprecated uuid@3.4.0: please upgrade to version 7 or higher\n"
                  "added 120 packages, and audited 121 packages in 3s\n"
                  "14 packages are looking for funding\n  run `npm fund` for details\nfound 0 vulnerabilities\nnext\n",
                  "[NPM] 3 deprecation warnings suppressed\nadded 120 packages in 3s\nfound 0 vulnerabilities\n", 7},
        BlockCase{"current_npm_lower_case_warnings", compress_npm_install,
                  "npm warn deprecated @old/gamma@1.0.0: this package has been renamed\n"
                  "npm warn deprecated @old/delta@1.0.0: delta leaks memory under load\n"
                  "npm warn deprecated @old/beta@1.0.0: beta 1.x is deprecated\n\nadded 75 packages in 3s\n\n"
                  "18 packages are looking for funding\n  run `npm fund` for details\n",
                  "[NPM] 3 deprecation warnings suppressed\nadded 75 packages in 3s\n", 8},
        BlockCase{"two_deprecations_vanish_without_a_note", compress_npm_install,
                  "npm WARN deprecated a@1: old and unmaintained\nnpm WARN deprecated b@1: old and unmaintained\n"
                  "added 3 packages in 2s\n",
                  "added 3 packages in 2s\n", 3},
        BlockCase{"zero_added_gives_nothing", compress_npm_install,
                  "npm WARN deprecated a@1: x\nnpm WARN deprecated b@1: y\nnpm WARN deprecated c@1: z\n"
                  "added 0 packages in 1s\n",
                  std::nullopt},
        BlockCase{"plus_sign_reads", compress_npm_install, "added +5 packages\n\n14 packages are looking for funding\n",
                  "added 5 packages\n", 3},
        BlockCase{"count_in_words_does_not_read", compress_npm_install, "added five packages in 2s\n\n\n",
                  std::nullopt},
        BlockCase{"trailing_in_gives_no_duration", compress_npm_install, "added 3 packages in \n\n\n\n",
                  "added 3 packages\n", 4},
        BlockCase{"echoed_scripts_go", compress_npm_install,
                  "> pkg@1.0.0 postinstall\n> node setup.js\n\nadded 12 packages in 4s\n", "added 12 packages in 4s\n",
                  4},
        BlockCase{"indented_added_line_is_its_own_stop_line", compress_npm_install, "  added 3 packages in 2s\n",
                  std::nullopt},
        BlockCase{"audit_line_ends_the_block", compress_npm_install,
                  "added 3 packages, and audited 4 packages in 2s\nfound 0 vulnerabilities\n\n"
                  "3 packages are looking for funding\n",
                  "added 3 packages in 2s\nfound 0 vulnerabilities\n", 2}),
    quellarix::test_support::CaseName{});

// Calls run_block directly because expect_block returns early when no summary is expected and
// never looks at the span.
TEST(InstallSummarySpan, DeclinedBlockReportsHowFarItReached) {
  // The scanner skips the same compressor inside a declined block.
  const methods::BlockResult result = run_block(
      compress_npm_install, "npm warn deprecated a@1: x\nnpm warn deprecated b@1: y\n\nnpm error code E404\n");
  // There are deprecations but no "added" line before the error, so there is nothing to summarise.
  EXPECT_FALSE(result.rewrite.has_value());
  // The two warnings and the blank line make 3; the "npm error" line stops the block and is not
  // part of the span.
  EXPECT_EQ(result.span, 3u);
}

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
