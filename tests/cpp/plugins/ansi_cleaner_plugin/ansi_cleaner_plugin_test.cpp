#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/ansi_cleaner_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::ansi_cleaner_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

class AnsiCleanerCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(AnsiCleanerCompressTest, RemovesEscapesAndRedrawsWithoutExpanding) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(AnsiCleanerPlugin{}, GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiCleanerCompressTest,
    ::testing::Values(
        TextCase{"colour_codes", "\x1B[32mok\x1B[0m", "ok\n"},
        TextCase{"progress_redraws", "10%\r55%\r100%\n", "100%\n"},
        TextCase{"blank_redraw_dropped", "start\n10%\r   \nend\n", "start\nend\n"},
        // The note would be longer than the input, so the input stays.
        TextCase{"note_longer_than_input", "10%\r   \n", "10%\r   \n"},
        // A final "\r" overwrites nothing; a final redraw with blanks does.
        TextCase{"final_carriage_return_keeps_the_piece", "ok\ndone\r", "ok\ndone\n"},
        TextCase{"final_piece_redraws_to_nothing", "ok\ndone\r  ", "ok\n"},
        TextCase{"escapes_only_short", "\x1B[2K\x1B[1G", "\x1B[2K\x1B[1G"},
        TextCase{"plain_text_unchanged", "plain text", "plain text"},
        TextCase{"redrawn_state_trimmed", "a\n 1% \r  50%  \nb\n", "a\n50%\nb\n"},
        TextCase{"crlf_lines_become_lf", "\x1B[1ma\x1B[0m\r\nb\r\n", "a\nb\n"},
        // Two-byte escapes (ESC then "@" to "Z", "-" or "_") go too.
        TextCase{"two_byte_escape", "\x1BMup\x1B_x\n", "upx\n"},
        // A colour code without its ESC is not this plugin's business.
        TextCase{"naked_colour_code_kept", "\x1B[0m[31mred\n", "[31mred\n"},
        TextCase{"invalid_utf8_kept", "\x1B[1m\xFF\xFE\x1B[0m\n", "\xFF\xFE\n"},
        TextCase{"overwritten_error_kept", "\x1B[1mError: disk full\rok\x1B[0m\n", "Error: disk full\rok\n"},
        // Cleaned to nothing but blank: the "\r" alone would otherwise vanish.
        TextCase{"lone_carriage_return", "\r", "\r"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(AnsiCleanerPlugin, NoteReplacesTextThatCleansAwayWhenItIsShorter) {
  // 40 escape sequences of 4 bytes and a line redrawn to nothing: "x\r "
  // before the line end's own "\r\n".
  std::string input;
  for (int i = 0; i < 40; ++i) input += "\x1B[0m";
  input += "x\r \r\n";
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(AnsiCleanerPlugin{}, input), "[stripped: 165 ANSI bytes]\n");
}

TEST(AnsiCleanerPlugin, IdentityChainAndPlainResult) {
  const AnsiCleanerPlugin plugin;
  EXPECT_EQ(plugin.name(), "ansi_cleaner");
  EXPECT_EQ(plugin.priority(), 255);
  EXPECT_EQ(plugin.next_plugins(), std::vector<std::string_view>{"smart_path"});
  EXPECT_EQ(plugin.decompress("[stripped: 9 ANSI bytes]\n", {}), "[stripped: 9 ANSI bytes]\n");
  PluginHarness harness;
  test_support::expect_plain_text_result(harness.run(plugin, "\x1B[1mx"), "ansi_cleaner");
}

TEST(AnsiCleanerPlugin, DetectsAnEscapeSequenceAtTheThreshold) {
  const AnsiCleanerPlugin plugin;
  PluginHarness harness;
  EXPECT_EQ(harness.detect(plugin, "a \x1B[31mred"), 0.1f);
  EXPECT_EQ(harness.detect(plugin, "no escapes [31m"), std::nullopt);
  // A lone ESC at the end starts no sequence.
  EXPECT_EQ(harness.detect(plugin, "dangling \x1B"), std::nullopt);
}

TEST(AnsiCleanerPlugin, NormalizeRemovesEscapesOnly) {
  EXPECT_EQ(AnsiCleanerPlugin{}.normalize("\x1B[1ma\r\n[0m\tb"), "a\r\n[0m\tb");
}

TEST(AnsiCleanerHostile, LongEscapeRunsAndHugeLines) {
  PluginHarness harness;
  const AnsiCleanerPlugin plugin;
  std::string escapes;
  for (int i = 0; i < 200000; ++i) escapes += "\x1B[38;5;196m";
  EXPECT_EQ(harness.compress_text(plugin, escapes + "x\n"), "x\n");

  // An unterminated CSI: parameter bytes to the end of a huge line.
  const std::string unterminated = "\x1B[" + std::string(1 << 20, '1');
  EXPECT_EQ(harness.compress_text(plugin, unterminated), unterminated);

  const std::string redraws = std::string(1 << 20, '\r') + "end\n";
  EXPECT_EQ(harness.compress_text(plugin, redraws), "end\n");
}

}  // namespace
}  // namespace quellarix::plugins::ansi_cleaner_plugin
