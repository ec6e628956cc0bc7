/*
 * Checks how NodeErrorPlugin recognises Node stack traces, turns head and frame lines into $ND
 * rows and rebuilds the original lines from them. Tables of cases cover detection, the encoding of
 * single lines and the decoding of single rows; the compression tests then join these steps and
 * demand the input back byte for byte. A dictionary that is filled while compressing has to be
 * read afterwards and handed to the restoring side, since the rows may hold references to it.
 * Lines that fit no row pass through unchanged in both directions.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/node_error_plugin/methods.hpp"
#include "plugins/node_error_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::node_error_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::TextCase;

// What `node src/main.js` printed for a property read on undefined.
constexpr std::string_view kTrace =
    "TypeError: Cannot read properties of undefined (reading 'name')\n"
    "    at findUser (/tmp/nodefx/app/src/services/user.js:2:26)\n"
    "    at /tmp/nodefx/app/src/main.js:2:19\n"
    "    at Array.forEach (<anonymous>)\n"
    "    at Object.<anonymous> (/tmp/nodefx/app/src/main.js:2:5)\n"
    "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\n"
    "    at Function.executeUserEntryPoint [as runMain] (node:internal/modules/run_main:164:12)\n"
    "    at node:internal/main/run_main_module:28:49\n"
    "\n"
    "Node.js v20.20.2\n";

// Nothing is put between the copies, so the line must bring its own line feed, as kFrame and
// kOther do.
std::string repeat_line(std::string_view line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string text;
  // Empty means that the plugin does not claim the text.
  std::optional<float> confidence;
};

// GoogleTest finds this overload through the namespace of DetectCase, so it must stay beside the
// type. Failure messages then show the case name in place of the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class NodeErrorDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(NodeErrorDetectTest, ScoresHeadAndFrameLinesOfTheFirstTen) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(NodeErrorPlugin{}, GetParam().text), GetParam().confidence);
}

constexpr std::string_view kFrame = "    at run (/srv/app/index.js:3:9)\n";
constexpr std::string_view kOther = "some other line\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeErrorDetectTest,
    ::testing::Values(
        DetectCase{"real_trace", std::string(kTrace), 0.8f},
        DetectCase{"lone_head_line", "RangeError: Invalid array length", 1.0f},
        // Two matching lines of six would share only 0.33; a head line among them
        // is enough.
        DetectCase{"head_with_one_frame", "TypeError: x\n    at f (a.js:1:2)\nok\nok\nok\nok", 0.8f},
        DetectCase{"bare_error_is_no_head", "Error: x\nTypeError: x\nok\nok\nok\nok", std::nullopt},
        DetectCase{"four_frames_of_ten", repeat_line(kFrame, 4) + repeat_line(kOther, 6), 0.4f},
        DetectCase{"three_frames_of_ten", repeat_line(kFrame, 3) + repeat_line(kOther, 7), std::nullopt},
        DetectCase{"trace_after_line_ten", repeat_line(kOther, 10) + std::string(kTrace), std::nullopt},
        DetectCase{"frames_only", repeat_line(kFrame, 2), 1.0f},
        DetectCase{"indented_head", "  TypeError: x", std::nullopt},
        DetectCase{"bare_error_class", "Error: boom", std::nullopt},
        // `throw new Error(...)` prints the bare class; a frame below makes
        // it a head, so the 0.8 rule holds for two matching lines.
        DetectCase{"bare_error_with_frame", "Error: boom\n    at run (/srv/app/index.js:3:9)\nok\nok\nok\nok", 0.8f},
        DetectCase{"bare_error_frame_after_blank", "Error: boom\n\n    at run (/srv/app/index.js:3:9)\nok\nok\nok",
                   std::nullopt},
        DetectCase{"bare_error_on_line_ten", repeat_line(kOther, 8) + "    at f (a.js:1:2)\nError: boom\n" +
                                                 std::string(kFrame),
                   0.8f},
        // Node prints socket errors with frames the frame rows do not take.
        DetectCase{"bare_error_above_an_oncomplete_frame",
                   "Error: connect ECONNREFUSED 127.0.0.1:5432\n"
                   "    at TCPConnectWrap.afterConnect [as oncomplete] (node:net:1555:16)\n"
                   "    at Pool.connect (/srv/app/src/db/pool.js:21:14)\n  errno: -111,\n}\n",
                   0.8f},
        DetectCase{"bare_error_above_unindented_at", "Error: boom\nat the end of the day\nok\nok\nok\nok",
                   std::nullopt},
        DetectCase{"other_tool_error_lines", "Error: INSTALLATION FAILED: chart not found\nError: exit 1\n",
                   std::nullopt},
        DetectCase{"warning_with_process_prefix", "(node:19176) ExperimentalWarning: fetch", 1.0f},
        DetectCase{"empty", "", std::nullopt},
        DetectCase{"plain", "hello\nworld\n", std::nullopt}),
    CaseName{});

// ---- Rows, line by line, without a dictionary ---------------------------------

class NodeErrorLineTest : public ::testing::TestWithParam<TextCase> {};

// An empty expected output stands for "no row". The two cannot be confused, because a row begins
// with $ND and so is not empty.
TEST_P(NodeErrorLineTest, EncodesHeadAndFrameLines) {
  PluginHarness harness;
  // This harness has no dictionary, so file names appear in the rows in full.
  const std::optional<std::string> row = methods::encode_line(GetParam().input, harness.dict());
  if (GetParam().output.empty()) {
    EXPECT_EQ(row, std::nullopt);
  } else {
    EXPECT_EQ(row, std::optional<std::string>(GetParam().output));
  }
}

// Bars may occur in a message because it is the last field and takes the rest of the row. In a
// function or file name a bar would shift the later fields, so such frames are refused. The
// position is read from the end, which leaves the colon of a Windows drive in the file name. A
// bare "Error:" gets no row here, since a single line cannot show whether a frame follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeErrorLineTest,
    ::testing::Values(
        TextCase{"head", "TypeError: x is not a function", "$ND|EX|TypeError|x is not a function"},
        TextCase{"exception_class", "AbortException: stop", "$ND|EX|AbortException|stop"},
        TextCase{"named_warning_class", "DeprecationWarning: old", "$ND|EX|DeprecationWarning|old"},
        TextCase{"message_with_bar", "SyntaxError: a|b|c", "$ND|EX|SyntaxError|a|b|c"},
        TextCase{"empty_message", "TypeError: ", "$ND|EX|TypeError|"},
        TextCase{"four_blank_frame", "    at run (/srv/app/index.js:3:9)", "$ND|FL|4|run|/srv/app/index.js|3|9"},
        TextCase{"two_blank_anonymous", "  at Array.forEach (<anonymous>)",
                 "$ND|FL|\"  \"|Array.forEach|<anonymous>"},
        TextCase{"unindented_frame", "at f (a.js:1:2)", "$ND|FL|\"\"|f|a.js|1|2"},
        TextCase{"tab_indented_frame", "\tat f (a.js:1:2)", "$ND|FL|\"\t\"|f|a.js|1|2"},
        TextCase{"windows_drive", "    at f (C:\\app\\a.js:1:2)", "$ND|FL|4|f|C:\\app\\a.js|1|2"},
        TextCase{"file_without_position", "    at f (native)", "$ND|FL|4|f|native"},
        // Lines the patterns do not take.
        TextCase{"blank_after_parenthesis", "    at f (a.js:1:2) ", ""},
        TextCase{"async_frame", "    at async Promise.all (index 0)", ""},
        TextCase{"frame_without_parentheses", "    at /srv/app/main.js:2:19", ""},
        TextCase{"node_internal_file", "    at Module._compile (node:internal/modules/cjs/loader:1521:14)", ""},
        TextCase{"indented_head", "  TypeError: x", ""},
        TextCase{"bare_error_class", "Error: boom", ""},
        TextCase{"bare_error_frame_line_alone", "Error: boom", ""},
        TextCase{"lower_case_class", "typeError: x", ""},
        // Lines a row could not give back whole stay as written.
        TextCase{"process_prefix", "(node:19176) DeprecationWarning: old", ""},
        TextCase{"bar_in_function", "    at a|b (a.js:1:2)", ""},
        TextCase{"bar_in_file", "    at f (a|b.js:1:2)", ""}),
    CaseName{});

// Exactly four blanks have the short code 4; other indentation is written out in quotes, so tabs
// and odd widths come back unchanged.
TEST(NodeErrorIndentation, CodesAndBack) {
  EXPECT_EQ(methods::indentation_code("    "), "4");
  EXPECT_EQ(methods::indentation_code("  "), "\"  \"");
  EXPECT_EQ(methods::indentation_code(""), "\"\"");
  EXPECT_EQ(methods::indentation_code("     "), "\"     \"");
  // The list includes the empty string, the widths next to four and mixed tabs, so that a code
  // which merely stored a width would fail.
  for (std::string_view indentation : {"", " ", "  ", "    ", "      ", "\t", " \t "}) {
    EXPECT_EQ(methods::indentation_from_code(methods::indentation_code(indentation)), indentation);
  }
}

// ---- Compression ----------------------------------------------------------------

TEST(NodeErrorCompress, PutsFilesInTheDictionaryAndRestoresEveryByte) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const NodeErrorPlugin plugin;
  const auto result = harness.run(plugin, kTrace);
  test_support::expect_plain_text_result(result, "node_error");
  const std::string out(result.tokens[0].str());
  // References are numbered as directories first appear: services becomes $P1, and src, met later
  // in an encodable frame, $P2. The frame without parentheses also names src, but it stays as
  // written and adds nothing. The text <anonymous> stays as it is.
  EXPECT_EQ(out,
            "$ND|EX|TypeError|Cannot read properties of undefined (reading 'name')\n"
            "$ND|FL|4|findUser|$P1/user.js|2|26\n"
            "    at /tmp/nodefx/app/src/main.js:2:19\n"
            "$ND|FL|4|Array.forEach|<anonymous>\n"
            "$ND|FL|4|Object.<anonymous>|$P2/main.js|2|5\n"
            "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\n"
            "    at Function.executeUserEntryPoint [as runMain] (node:internal/modules/run_main:164:12)\n"
            "    at node:internal/main/run_main_module:28:49\n"
            "\n"
            "Node.js v20.20.2\n");
  // Taken after the run, because compressing is what adds the entries.
  const auto dict = harness.dictionary();
  EXPECT_EQ(dict.resolve_or_self("$P1"), "/tmp/nodefx/app/src/services");
  EXPECT_EQ(dict.resolve_or_self("$P2"), "/tmp/nodefx/app/src");
  EXPECT_EQ(plugin.decompress(out, dict), kTrace);
}

TEST(NodeErrorCompress, KeepsEachLineEndAndAMissingFinalLineFeed) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const NodeErrorPlugin plugin;
  // The input mixes both kinds of line end and has none after the last line. A plugin that chose
  // one style for the whole text would fail the comparison.
  const std::string input =
      "RangeError: Maximum call stack size exceeded\r\n"
      "    at recurse (/srv/app/lib/deep/recurse.js:4:10)\r\n"
      "    at recurse (/srv/app/lib/deep/recurse.js:5:12)\n"
      "    at recurse (/srv/app/lib/deep/recurse.js:5:12)";
  const std::string out = harness.compress_text(plugin, input);
  // A frame row is as long as its line apart from the reference, which puts 3 bytes in place of
  // the 17 of /srv/app/lib/deep. The three frames save 42 bytes in this way, which outweighs the
  // longer head row.
  EXPECT_EQ(out,
            "$ND|EX|RangeError|Maximum call stack size exceeded\r\n"
            "$ND|FL|4|recurse|$P1/recurse.js|4|10\r\n"
            "$ND|FL|4|recurse|$P1/recurse.js|5|12\n"
            "$ND|FL|4|recurse|$P1/recurse.js|5|12");
  EXPECT_EQ(plugin.decompress(out, harness.dictionary()), input);
}

// The bare class depends on the line below it, which encode_line cannot see, so this is tested
// through a run over a whole trace. The same prefix occurs twice, once above a frame and once at
// the end.
TEST(NodeErrorCompress, ABareErrorHeadAboveFramesBecomesAHeadRowAndRestores) {
  const std::string trace =
      "Error: connect ECONNREFUSED 127.0.0.1:5432\n"
      "    at connect (/srv/app/src/db.js:14:11)\n"
      "    at main (/srv/app/src/index.js:3:9)\n"
      "Error: exit 1\n";
  PluginHarness harness = PluginHarness::with_dictionary();
  const core::plugin::CompressResult r = harness.run(NodeErrorPlugin{}, trace);
  const std::string text(r.tokens.at(0).str());
  EXPECT_TRUE(text.starts_with("$ND|EX|Error|connect ECONNREFUSED 127.0.0.1:5432\n")) << text;
  // No frame follows the last "Error:" line: it stays as written.
  EXPECT_TRUE(text.ends_with("\nError: exit 1\n")) << text;
  const core::dictionary_engine::Dictionary dict = harness.dictionary();
  // Decoding needs no look at neighbouring lines: the row names the class, and the line left as
  // written passes through.
  EXPECT_EQ(NodeErrorPlugin{}.decompress(text, dict), trace);
}

TEST(NodeErrorCompress, OtherWarningClassesBecomePackageReferences) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::optional<std::string> row =
      methods::encode_line("ExperimentalWarning: The fetch API is experimental", harness.dict());
  // Fatal, because the next lines dereference the row.
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(row->starts_with("$ND|EX|$PK")) << *row;
  // The dictionary is fetched after the encoding, so it holds the entry that the class name was
  // given.
  EXPECT_EQ(methods::decode_row(*row, harness.dictionary()),
            std::optional<std::string>("ExperimentalWarning: The fetch API is experimental"));

  // Without a manager the class goes into the row as it is.
  PluginHarness bare;
  EXPECT_EQ(methods::encode_line("ExperimentalWarning: x", bare.dict()),
            std::optional<std::string>("$ND|EX|ExperimentalWarning|x"));
}

TEST(NodeErrorCompress, KeepsTheProcessPrefixOfAWarning) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // Detection accepts a warning with this prefix, but a row has no field for the process number.
  // The line therefore stays whole, and being detected does not mean being rewritten.
  const std::string input =
      "(node:19176) ExperimentalWarning: The fetch API is experimental\n"
      "(Use `node --trace-warnings ...` to show where the warning was created)\n";
  EXPECT_EQ(harness.compress_text(NodeErrorPlugin{}, input), input);
}

TEST(NodeErrorCompress, ARewriteThatWouldGrowGivesTheSliceBack) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // A head row is five bytes longer than its line; a lone one never pays.
  for (std::string_view input : {"TypeError: x is not a function\n", "TypeError: x", "no trace here\n"}) {
    // The last input holds nothing that fits a row, so it comes back for that reason; the first
    // two come back because their head row would be longer.
    EXPECT_EQ(harness.compress_text(NodeErrorPlugin{}, input), input);
  }
}

// Lines that fit no row can still hold full paths when the text is handed on, such as the frames
// without parentheses in kTrace.
TEST(NodeErrorPlugin, HandsItsTextOnToThePathPlugin) {
  const NodeErrorPlugin plugin;
  EXPECT_EQ(plugin.name(), "node_error");
  EXPECT_EQ(plugin.priority(), 85);
  // Fatal, so that the index below stays inside the list.
  ASSERT_EQ(plugin.next_plugins().size(), 1u);
  EXPECT_EQ(plugin.next_plugins()[0], "smart_path");
}

// ---- Restoration ----------------------------------------------------------------

class NodeErrorDecompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NodeErrorDecompressTest, RebuildsRowsAndLeavesTheRest) {
  // With an empty dictionary no reference can be resolved, so these cases test the rebuilding of
  // rows alone.
  const core::dictionary_engine::Dictionary empty;
  EXPECT_EQ(NodeErrorPlugin{}.decompress(GetParam().input, empty), GetParam().output);
}

// A frame row needs seven parts for a position; with six, the lone number is dropped and the file
// stands without one. An unknown reference stays in the line, but the row around it is still
// rebuilt. Rows that are too short, or do not start their line, are left untouched, so ordinary
// text that contains the tag is not damaged. A lone carriage return does not end a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeErrorDecompressTest,
    ::testing::Values(
        TextCase{"head_row", "$ND|EX|TypeError|x\n", "TypeError: x\n"},
        TextCase{"message_with_bars", "$ND|EX|SyntaxError|a|b|c\n", "SyntaxError: a|b|c\n"},
        TextCase{"position_row", "$ND|FL|4|f|a.js|1|2\n", "    at f (a.js:1:2)\n"},
        TextCase{"quoted_indentation", "$ND|FL|\"  \"|f|<anonymous>\n", "  at f (<anonymous>)\n"},
        TextCase{"six_parts_has_no_position", "$ND|FL|4|f|a.js|1\n", "    at f (a.js)\n"},
        TextCase{"unknown_reference_stays", "$ND|FL|4|f|$P9/a.js|1|2", "    at f ($P9/a.js:1:2)"},
        TextCase{"head_row_too_short", "$ND|EX|TypeError\n", "$ND|EX|TypeError\n"},
        TextCase{"frame_row_too_short", "$ND|FL|4|f\n", "$ND|FL|4|f\n"},
        TextCase{"bare_tag", "$ND|FL|", "$ND|FL|"},
        TextCase{"row_not_at_line_start", " $ND|EX|TypeError|x\n", " $ND|EX|TypeError|x\n"},
        TextCase{"crlf_and_no_final_line_feed", "a\r\n$ND|EX|TypeError|x\r\nb", "a\r\nTypeError: x\r\nb"},
        TextCase{"lone_carriage_returns_stay", "a\rb\n\r\n", "a\rb\n\r\n"},
        TextCase{"empty", "", ""}),
    CaseName{});

}  // namespace
}  // namespace quellarix::plugins::node_error_plugin
