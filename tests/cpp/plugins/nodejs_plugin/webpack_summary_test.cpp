/*
 * Checks how compress_webpack_output folds the lines of a webpack report into a short summary.
 * Every row of one table holds a case name, the function to call, the input and the expected
 * summary, followed by the number of input lines that summary stands for. Where no summary is
 * expected, the row holds std::nullopt and no number. One parameterised test hands each row to the
 * shared block check, so a new case needs just a new row.
 */
#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "block_support.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin {
namespace {

using methods::compress_webpack_output;
using test_support::BlockCase;

class WebpackSummary : public ::testing::TestWithParam<BlockCase> {};

// The function under test travels in the row itself, so this body names no compressor and holds no
// expectation of its own.
TEST_P(WebpackSummary, SummarisesTheBlock) { test_support::expect_block(GetParam()); }

// The line count tells where the block ends: 6 of the 7 lines in the worked example, since "after"
// is no part of it, and 2 of 3 for the failed build. The time is read from whole milliseconds, so
// 1234 ms gives 1.234s, 850ms gives 0.850s and 1.2s gives none, and it is printed just beside a
// module count. At most two assets are named, with the number of the size but not its unit: 521
// bytes becomes (521). Two blanks of indent continue the block, one ends it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebpackSummary,
    ::testing::Values(
        BlockCase{"worked_example", compress_webpack_output,
                  "asset main.js 1.2 KiB [emitted] (name: main)\n"
                  "asset vendors.js 512 KiB [emitted] (name: vendors)\n"
                  "asset runtime.js 3 KiB [emitted]\n"
                  "42 modules\n"
                  "  ./src/index.js 1 KiB [built]\n"
                  "webpack 5.88.0 compiled successfully in 1234 ms\n"
                  "after\n",
                  "[WEBPACK] Built 42 modules in 1.234s (details suppressed)\n"
                  "[WEBPACK] Main assets: main.js (1.2), vendors.js (512)\n",
                  6},
        BlockCase{"time_glued_to_its_unit", compress_webpack_output,
                  "12 modules\nwebpack 5.88.0 compiled successfully in 850ms\n",
                  "[WEBPACK] Built 12 modules in 0.850s (details suppressed)\n", 2},
        BlockCase{"unreadable_time_is_left_out", compress_webpack_output,
                  "12 modules\nwebpack 5.88.0 compiled successfully in 1.2s\n",
                  "[WEBPACK] Built 12 modules (details suppressed)\n", 2},
        BlockCase{"named_module_groups_add_nothing", compress_webpack_output,
                  "asset main.js 1.2 KiB [emitted]\nruntime modules 2.5 KiB 4 modules\ncacheable modules 500 KiB\n"
                  "    + 3 hidden modules\n  ./src/a.js 1 KiB [built]\nwebpack compiled\nafter\n",
                  "[WEBPACK] Main assets: main.js (1.2)\n", 6},
        BlockCase{"assets_alone_give_no_time", compress_webpack_output,
                  "asset a.js 1 KiB\nasset b.js 2 KiB\nasset c.js 3 KiB\nasset d.js 4 KiB\n"
                  "webpack 5.88.0 compiled successfully in 99 ms\n",
                  "[WEBPACK] Main assets: a.js (1), b.js (2)\n", 5},
        BlockCase{"one_blank_indent_ends_the_block", compress_webpack_output, "asset a.js 1 KiB\n ./src/a.js 1 KiB\n",
                  "[WEBPACK] Main assets: a.js (1)\n", 1},
        BlockCase{"entry_points_belong_to_the_block", compress_webpack_output,
                  "asset app.js 12.7 KiB [emitted] (name: app)\n"
                  "Entrypoint app 13.9 KiB = src_helper_js.js 1.24 KiB app.js 12.7 KiB\n"
                  "runtime modules 9.47 KiB 14 modules\n"
                  "webpack 5.113.0 compiled successfully in 183 ms\n",
                  "[WEBPACK] Main assets: app.js (12.7)\n", 4},
        BlockCase{"compiled_line_alone_gives_nothing", compress_webpack_output,
                  "webpack 5.88.0 compiled successfully in 99 ms\n", std::nullopt},
        // A build that failed says so in its closing line and on the module
        // that failed; both stay as webpack printed them.
        BlockCase{"failed_build_keeps_its_closing_line", compress_webpack_output,
                  "asset main.js 521 bytes [emitted] [minimized] (name: main)\n"
                  "42 modules\n"
                  "webpack 5.113.0 compiled with 2 errors in 298 ms\n",
                  "[WEBPACK] Built 42 modules (details suppressed)\n[WEBPACK] Main assets: main.js (521)\n", 2},
        BlockCase{"module_with_an_error_ends_the_block", compress_webpack_output,
                  "asset main.js 521 bytes [emitted]\n"
                  "  ./src/index.js 149 bytes [built] [code generated] [1 error]\n",
                  "[WEBPACK] Main assets: main.js (521)\n", 1}),
    quellarix::test_support::CaseName{});

}  // namespace
}  // namespace quellarix::plugins::nodejs_plugin
