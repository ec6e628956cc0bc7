/*
 * Checks the block compressors for TypeScript compiler and ESLint output against literal input and
 * expected text. Both tools share one parameterized suite: a case carries its compressor, and
 * expect_block splits the input into lines, runs the compressor and compares the summary and the
 * number of lines it replaces. Where a case has no expected text, only the absence of a summary is
 * checked. Separate tests build a longer compiler report in a loop and probe the predicates that
 * recognise a diagnostic line and a file heading.
 */
#include <gtest/gtest.h>

#include <string>

#include "../plugin_harness.hpp"
#include "block_support.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using methods::compress_eslint_output;
using methods::compress_tsc_output_v2;
using test_support::BlockCase;
using test_support::run_block;

// The fixture holds no state; it lets the tsc and ESLint cases be instantiated under separate
// prefixes while they share one test body. GoogleTest needs those prefixes to differ within the
// suite.
class DiagnosticSummary : public ::testing::TestWithParam<BlockCase> {};

// The line count is compared as well as the text, because a right summary with a wrong count would
// replace too many or too few input lines. Cases without a summary return before that, so their
// count may stay at 0.
TEST_P(DiagnosticSummary, SummarisesTheBlock) { test_support::expect_block(GetParam()); }

// Four lines: a blank, the source line, the squiggles and a closing blank. Together with the
// diagnostic in front of it that makes five lines per problem. The summary drops the frame, so its
// text need not match the diagnostic it follows.
constexpr std::string_view kCodeFrame =
    "\n"
    "1 const total: number = missingThing + 1;\n"
    "                        ~~~~~~~~~~~~\n"
    "\n";

// A count of 5 is one diagnostic plus its four frame lines; 11 is two of those and the plural
// "Found 2 errors" line, which closes the block and is copied into the summary. The singular
// "Found 1 error." is left outside. A foreign line straight after the squiggles gives 4, as there
// is no closing blank to take. The header counts diagnostics by severity, so one error and one
// warning read "1 errors, 1 warnings" although the closing line speaks of 2 errors. Diagnostics
// without frames yield no summary, since nothing could be dropped.
INSTANTIATE_TEST_SUITE_P(
    Tsc, DiagnosticSummary,
    ::testing::Values(
        BlockCase{"singular_found_line_is_left", compress_tsc_output_v2,
                  "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                  "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n"
                  "Found 1 error.\n",
                  "[TSC] 1 errors, 0 warnings\nsrc/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n", 5},
        BlockCase{"plural_found_line_closes_and_stays", compress_tsc_output_v2,
                  "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                  "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n"
                  "src/a.ts:2:7 - warning TS6133: 'unused' is declared but its value is never read.\n"
                  "\n2 const unused = 1;\n        ~~~~~~\n\n"
                  "Found 2 errors in the same file, starting at: src/a.ts:1\n\nafter\n",
                  "[TSC] 1 errors, 1 warnings\nsrc/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                  "src/a.ts:2:7 - warning TS6133: 'unused' is declared but its value is never read.\n"
                  "Found 2 errors in the same file, starting at: src/a.ts:1\n",
                  11},
        BlockCase{"package_manager_line_ends_the_block", compress_tsc_output_v2,
                  "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                  "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n\n"
                  "error Command failed with exit code 2.\n",
                  "[TSC] 1 errors, 0 warnings\nsrc/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n", 5},
        // A line that is no part of a code frame ends the block, so what the
        // package manager prints after the compiler is never swallowed.
        BlockCase{"foreign_line_ends_the_block", compress_tsc_output_v2,
                  "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n"
                  "\n1 const total: number = missingThing + 1;\n                        ~~~~~~~~~~~~\n"
                  "npm error Lifecycle script `typecheck` failed with error:\n",
                  "[TSC] 1 errors, 0 warnings\nsrc/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n", 4},
        BlockCase{"lone_diagnostic_gives_nothing", compress_tsc_output_v2,
                  "src/a.ts:1:24 - error TS2304: Cannot find name 'missingThing'.\n", std::nullopt},
        BlockCase{"plain_diagnostics_have_nothing_to_drop", compress_tsc_output_v2,
                  "src/a.ts(1,24): error TS2304: Cannot find name 'missingThing'.\n"
                  "src/b.ts(2,7): error TS2322: Type 'string' is not assignable to type 'number'.\n",
                  std::nullopt}),
    quellarix::test_support::CaseName{});

// All six diagnostics must reach the summary in their order, so a limit on shown lines, such as
// the ESLint summary applies to warnings, would fail here.
TEST(TscSummary, KeepsEveryDiagnosticLine) {
  std::string input;
  std::string diagnostics;
  // The counter becomes the line number in the location, which makes the six diagnostics distinct:
  // a lost, merged or reordered one changes the text.
  for (int k = 1; k <= 6; ++k) {
    const std::string line = "src/a.ts:" + std::to_string(k) + ":24 - error TS2304: Cannot find name 'missingThing'.\n";
    input += line;
    // The frame goes into the input alone, while the other string collects the lines that must
    // remain.
    input += kCodeFrame;
    diagnostics += line;
  }
  // The plural closing line belongs to the block, so it counts as consumed and also ends the
  // summary.
  input += "Found 6 errors in the same file, starting at: src/a.ts:1\n";
  const methods::BlockResult result = run_block(compress_tsc_output_v2, input);
  // A failed ASSERT leaves the test, which keeps the lines below from dereferencing an empty
  // optional.
  ASSERT_TRUE(result.rewrite.has_value());
  EXPECT_EQ(result.rewrite->text, "[TSC] 6 errors, 0 warnings\n" + diagnostics +
                                      "Found 6 errors in the same file, starting at: src/a.ts:1\n");
  // Six diagnostics of five lines each make 30, and the closing line makes 31.
  EXPECT_EQ(result.rewrite->lines_consumed, 31u);
}

// The pretty form writes the position as file:line:column followed by a dash, the plain form as
// file(line,column) followed by a colon. Both are accepted with a position and a severity in
// place.
TEST(TscSummary, RecognisesBothDiagnosticForms) {
  EXPECT_TRUE(methods::is_tsc_diagnostic_line("src/a.ts:3:5 - error TS2304: Cannot find name 'x'."));
  EXPECT_TRUE(methods::is_tsc_diagnostic_line("src/a.ts:3:5 - warning TS6133: 'x' is declared"));
  EXPECT_TRUE(methods::is_tsc_diagnostic_line("src/a.ts(3,5): error TS2304: Cannot find name 'x'."));
  // An error code without a file position is no diagnostic line, even though the plugin's
  // detection accepts a text that holds just this. Detection claims a text, while this predicate
  // picks out single lines.
  EXPECT_FALSE(methods::is_tsc_diagnostic_line("ERROR TS2304"));
  // A valid position is not enough: the word after it has to be a severity, and "note" does not
  // count as one.
  EXPECT_FALSE(methods::is_tsc_diagnostic_line("src/a.ts(3,5): note: nothing"));
}

// Header and top list are computed from the problem lines, and the list counts errors only:
// worked_example has eqeqeq twice and no-undef once, while the warning's no-console is absent.
// With semi and no-undef tied at 3, the first seen leads, and eqeqeq with 1 falls off the list of
// two. A plural closing line is consumed (heading, 4 problems, blank, closing: 7), a singular one
// is left. In later_errors the first five lines are the heading and four warnings; the fifth
// warning and the one in b.js are the 2 suppressed.
INSTANTIATE_TEST_SUITE_P(
    Eslint, DiagnosticSummary,
    ::testing::Values(
        BlockCase{"worked_example", compress_eslint_output,
                  "/srv/app/src/a.js\n"
                  "  1:7   error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  2:1   warning  Unexpected console statement  no-console\n"
                  "  3:9   error    'y' is not defined  no-undef\n"
                  "  5:3   error    Expected '!==' and instead saw '!='  eqeqeq\n"
                  "\n"
                  "\u2716 4 problems (3 errors, 1 warning)\n"
                  "  2 errors and 0 warnings potentially fixable with the `--fix` option.\n",
                  "[ESLINT] 4 problems (3 errors, 1 warnings)\n"
                  "[ESLINT] Top errors: eqeqeq (2), no-undef (1)\n"
                  "/srv/app/src/a.js\n"
                  "  1:7   error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  2:1   warning  Unexpected console statement  no-console\n"
                  "  3:9   error    'y' is not defined  no-undef\n"
                  "  5:3   error    Expected '!==' and instead saw '!='  eqeqeq\n",
                  7},
        BlockCase{"warnings_name_no_rule", compress_eslint_output,
                  "/srv/app/src/a.js\n  4:1  warning  Missing semicolon  semi\n",
                  "[ESLINT] 1 problems (0 errors, 1 warnings)\n/srv/app/src/a.js\n"
                  "  4:1  warning  Missing semicolon  semi\n",
                  2},
        BlockCase{"equal_counts_keep_their_first_order", compress_eslint_output,
                  "/srv/a.js\n  1:1  error  a  semi\n  2:1  error  b  no-undef\n  3:1  error  c  no-undef\n"
                  "  4:1  error  d  semi\n  5:1  error  e  eqeqeq\n  6:1  error  f  no-undef\n  7:1  error  g  semi\n",
                  "[ESLINT] 7 problems (7 errors, 0 warnings)\n[ESLINT] Top errors: semi (3), no-undef (3)\n"
                  "/srv/a.js\n  1:1  error  a  semi\n  2:1  error  b  no-undef\n  3:1  error  c  no-undef\n"
                  "  4:1  error  d  semi\n  5:1  error  e  eqeqeq\n  6:1  error  f  no-undef\n  7:1  error  g  semi\n",
                  8},
        BlockCase{"singular_closing_line_is_left", compress_eslint_output,
                  "/srv/a.js\n  1:1  error  'x' is not defined  no-undef\n\n\u2716 1 problem (1 error, 0 warnings)\n",
                  "[ESLINT] 1 problems (1 errors, 0 warnings)\n[ESLINT] Top errors: no-undef (1)\n"
                  "/srv/a.js\n  1:1  error  'x' is not defined  no-undef\n",
                  3},
        BlockCase{"missing_rule_column_counts_the_last_word", compress_eslint_output,
                  "/srv/a.ts\n  1:1  error  Parsing error: Unexpected token\n",
                  "[ESLINT] 1 problems (1 errors, 0 warnings)\n[ESLINT] Top errors: token (1)\n"
                  "/srv/a.ts\n  1:1  error  Parsing error: Unexpected token\n",
                  2},
        BlockCase{"no_counted_problem_gives_nothing", compress_eslint_output, "/srv/a.js\n  1:1  info  x  y\n",
                  std::nullopt},
        // Past the first five lines every error stays with the file it
        // belongs to; only warnings are left out, and the note counts them
        // and the errors it shows.
        BlockCase{"later_errors_keep_their_location", compress_eslint_output,
                  "/srv/a.js\n"
                  "  1:1  warning  Missing semicolon  semi\n"
                  "  2:1  warning  Missing semicolon  semi\n"
                  "  3:1  warning  Missing semicolon  semi\n"
                  "  4:1  warning  Missing semicolon  semi\n"
                  "  5:1  warning  Missing semicolon  semi\n"
                  "\n"
                  "/srv/b.js\n"
                  "  9:3  warning  Unexpected console statement  no-console\n"
                  "  9:9  error    'y' is not defined  no-undef\n"
                  "\n"
                  "\u2716 7 problems (1 error, 6 warnings)\n",
                  "[ESLINT] 7 problems (1 errors, 6 warnings)\n[ESLINT] Top errors: no-undef (1)\n"
                  "(first 1 errors shown, 2 suppressed)\n"
                  "/srv/a.js\n"
                  "  1:1  warning  Missing semicolon  semi\n"
                  "  2:1  warning  Missing semicolon  semi\n"
                  "  3:1  warning  Missing semicolon  semi\n"
                  "  4:1  warning  Missing semicolon  semi\n"
                  "/srv/b.js\n"
                  "  9:9  error    'y' is not defined  no-undef\n",
                  12},
        // Eight errors shown: the note says eight.
        BlockCase{"note_counts_the_errors_it_shows", compress_eslint_output,
                  "/srv/a.js\n"
                  "  1:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  2:1  error    'a' is not defined  no-undef\n"
                  "  3:1  warning  Missing semicolon  semi\n"
                  "  4:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  5:1  warning  Missing semicolon  semi\n"
                  "  6:1  error    'b' is not defined  no-undef\n"
                  "  7:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  8:1  error    'c' is not defined  no-undef\n"
                  "  9:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  " 10:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  " 11:1  warning  Missing semicolon  semi\n"
                  "\n"
                  "\u2716 11 problems (8 errors, 3 warnings)\n",
                  "[ESLINT] 11 problems (8 errors, 3 warnings)\n[ESLINT] Top errors: eqeqeq (5), no-undef (3)\n"
                  "(first 8 errors shown, 2 suppressed)\n"
                  "/srv/a.js\n"
                  "  1:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  2:1  error    'a' is not defined  no-undef\n"
                  "  3:1  warning  Missing semicolon  semi\n"
                  "  4:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  6:1  error    'b' is not defined  no-undef\n"
                  "  7:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  "  8:1  error    'c' is not defined  no-undef\n"
                  "  9:1  error    Expected '===' and instead saw '=='  eqeqeq\n"
                  " 10:1  error    Expected '===' and instead saw '=='  eqeqeq\n",
                  14}),
    quellarix::test_support::CaseName{});

// A heading has to be an absolute path with a script extension; the path needs no line number or
// other mark.
TEST(EslintSummary, FileHeadingsNameScriptSources) {
  EXPECT_TRUE(methods::is_eslint_file_line("/srv/app/src/a.js"));
  EXPECT_TRUE(methods::is_eslint_file_line("/srv/app/src/view.jsx"));
  EXPECT_TRUE(methods::is_eslint_file_line("/srv/app/src/a.mjs"));
  EXPECT_TRUE(methods::is_eslint_file_line("/srv/app/src/a.tsx"));
  // The same path without its leading slash is refused, so a relative path in other output does
  // not pass for a heading.
  EXPECT_FALSE(methods::is_eslint_file_line("srv/app/src/a.js"));
  EXPECT_FALSE(methods::is_eslint_file_line("/srv/app/README.md"));
}

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
