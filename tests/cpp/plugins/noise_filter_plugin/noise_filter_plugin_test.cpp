/*
 * Exercises the noise filter plugin: how sure detect is of a text, what compress makes of it and
 * what normalize masks. The detect and compress tables run through a fresh PluginHarness, which
 * wraps the text in a slice and supplies the context a plugin call needs. A short hex run comes
 * back unchanged without a dictionary, so the tests on references set up a manager first. Further
 * tests hold the fast search for binary bytes against a plain one, feed very large inputs and
 * share one plugin between threads.
 */
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/noise_filter_plugin/methods.hpp"
#include "plugins/noise_filter_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::noise_filter_plugin {
namespace {

using namespace std::string_literals;
using test_support::PluginHarness;

// Owns its texts: many cases here are built from pieces.
struct TextCase {
  const char* name;
  // A string_view would dangle here: the temporaries that repeated() and operator+ return are gone
  // once the row is built, while the row lives on as a test parameter.
  std::string input;
  std::string output;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw input,
// which may hold control bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string repeated(std::string_view line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

struct DetectCase {
  const char* name;
  std::string text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class NoiseDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(NoiseDetectTest, FirstRuleThatHolds) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(NoiseFilterPlugin{}, GetParam().text), GetParam().confidence);
}

// Forty lowercase hex digits: more than the 31 that detect lets pass, and fewer than the 129 that
// compress turns into a dump marker.
const std::string kHash40 = "3f786850e387550fdab836ed7e6dc881de23001b";

// The rules are tried in order and the first that holds sets the value. Binary data gives 1.0 and
// a redraw 0.7, which also wins over the percent signs in the same text. The share of routine
// lines has a floor of 0.4: 2 of 4 lines give 0.5, while 1 of 10 gives 0.4 and not 0.1. In the
// probe cases, 1023 letters put the control byte at index 1023, the last one looked at, and 1024
// letters put it just outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseDetectTest,
    ::testing::Values(
        DetectCase{"nul_byte", "0123456789\0abc"s, 1.0f},
        DetectCase{"escape_byte_is_control", "a\x1b" "b", 1.0f},
        // A bell, a backspace or a terminal escape sequence is terminal
        // behaviour, not binary data.
        DetectCase{"bell_before_redraw", "a\rb\x07", 0.7f},
        DetectCase{"backspace", "error: disk full\b\b\n", std::nullopt},
        DetectCase{"window_title", "\x1b]0;dev@buildbox: ~/app\x07" "dev@buildbox:~/app$ ls\n", std::nullopt},
        DetectCase{"window_title_ended_by_st", "\x1b]2;build\x1b\\make: ok\n", std::nullopt},
        DetectCase{"charset_and_colour_reset", "\x1b(B\x1b[mdone\n", std::nullopt},
        DetectCase{"unterminated_title", "\x1b]0;no end\n", 1.0f},
        DetectCase{"escape_sequence_crossing_the_probe", std::string(1023, 'z') + "\x1b[31m", std::nullopt},
        // Only the first 1024 bytes are probed for binary.
        DetectCase{"control_byte_too_late", std::string(1024, 'z') + "\x01", std::nullopt},
        DetectCase{"control_byte_last_probed", std::string(1023, 'z') + "\x01", 1.0f},
        DetectCase{"tab_lf_cr_are_text", "a\tb\r\nc\n", std::nullopt},
        DetectCase{"redraw", "downloading 10%\rdownloading 60%\rdownloading 100%\n", 0.7f},
        DetectCase{"final_carriage_return", "spinner\r", 0.7f},
        DetectCase{"crlf_is_no_redraw", "a\r\n", std::nullopt},
        DetectCase{"percent_after_digit", "ratio 50%", 0.5f},
        DetectCase{"percent_after_blank", "50 %", std::nullopt},
        DetectCase{"percent_first", "%50", std::nullopt},
        // Only the first "%" is looked at.
        DetectCase{"second_percent_ignored", "a% then 5%", std::nullopt},
        DetectCase{"half_noise", "Copying a\nbuild\nInstalling b\nok\n", 0.5f},
        DetectCase{"sparse_noise_floor", "Copying a\n" + repeated("x\n", 9), 0.4f},
        DetectCase{"all_noise", "Generating a\nChecking b\nSkiped c\nskipping d", 1.0f},
        DetectCase{"noise_word_must_lead", "  Copying a\nthen Generating\n", std::nullopt},
        DetectCase{"case_sensitive", "Skipping x\nCOPYING y", std::nullopt},
        // Routine lines win over a hash that the same text holds.
        DetectCase{"noise_before_hex", "Copying " + kHash40 + "\na\nb\nc\nd\n", 0.4f},
        DetectCase{"hex_run", "commit " + kHash40, 0.6f},
        DetectCase{"hex_31_digits", "id " + std::string(31, 'a'), std::nullopt},
        DetectCase{"hex_inside_word", "g" + kHash40, std::nullopt},
        DetectCase{"plain", "hello world", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

class NoiseCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NoiseCompressTest, CleansLineByLine) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{}, GetParam().input), GetParam().output);
}

// Six is the shortest run that folds; the first line stays and the note counts the other five.
const std::string kSixCopies = repeated("Copying file\n", 6);

// A redrawn line shrinks to its trimmed last state, and one whose last state is blank goes
// together with its line end, though an ordinary empty line stays. Different routine words count
// towards one run, and the note ends as the last line of the run did, so a run that closes the
// text without a line feed gets none. In error_line_breaks_run the FAILED line splits the copies
// into six, which fold, and two, which are too few.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseCompressTest,
    ::testing::Values(
        TextCase{"redraw_keeps_last_state", "downloading 10%\rdownloading 60%\rdownloading 100%\n",
                 "downloading 100%\n"},
        TextCase{"redraw_trimmed", "  a\r  step 2  \nnext\n", "step 2\nnext\n"},
        // A last line ending in a bare "\r" shows its final state, and no
        // line feed the input lacked is added.
        TextCase{"final_state_before_a_last_carriage_return", "Downloading 100% done\r", "Downloading 100% done"},
        TextCase{"progress_bar_ending_in_a_carriage_return",
                 "fetch\nDownloading 10%\rDownloading 60%\rDownloading 100% done\r",
                 "fetch\nDownloading 100% done"},
        TextCase{"blank_redraw_dropped", "Downloading\r   \r\nnext\n", "next\n"},
        // A failure that a redraw painted over stays visible.
        TextCase{"overwritten_error_kept", "error: disk full\rretrying\n", "error: disk full\rretrying\n"},
        // Nothing is left: the text comes back whole rather than empty.
        TextCase{"only_blank_redraws", "   \r", "   \r"},
        TextCase{"plain_lines_unchanged", "a\n\nb\n", "a\n\nb\n"},
        TextCase{"crlf_kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        TextCase{"no_final_line_feed_kept", "a\nb", "a\nb"},
        TextCase{"six_routine_lines_fold", repeated("Copying file\n", 6) + "done",
                 "Copying file (and 5 similar lines suppressed)\ndone"},
        TextCase{"five_routine_lines_stay", repeated("Copying file\n", 5) + "done\n",
                 repeated("Copying file\n", 5) + "done\n"},
        TextCase{"mixed_words_fold", "Generating a\nCopying b\nChecking c\nInstalling d\nSkiped e\nskipping f\nok\n",
                 "Generating a (and 5 similar lines suppressed)\nok\n"},
        TextCase{"fold_keeps_line_end", repeated("Installing x\r\n", 7),
                 "Installing x (and 6 similar lines suppressed)\r\n"},
        TextCase{"run_at_end_without_line_feed", "head\n" + repeated("Checking x\n", 5) + "Checking y",
                 "head\nChecking x (and 5 similar lines suppressed)"},
        // The first line is taken after redraw collapse; the others raw.
        TextCase{"first_line_after_redraw", "Copying 1%\rCopying 100%\n" + repeated("Copying z\n", 5),
                 "Copying 100% (and 5 similar lines suppressed)\n"},
        // A routine line that reports a failure is never folded away.
        TextCase{"error_line_breaks_run",
                 kSixCopies + "Copying b.dll FAILED\n" + repeated("Copying file\n", 2),
                 "Copying file (and 5 similar lines suppressed)\nCopying b.dll FAILED\n" +
                     repeated("Copying file\n", 2)},
        TextCase{"error_line_does_not_head_run", "Checking errors\n" + kSixCopies,
                 "Checking errors\nCopying file (and 5 similar lines suppressed)\n"},
        TextCase{"long_hex_dump", "blob " + std::string(200, 'f') + " end\n", "blob [HEX_DUMP: 200 chars] end\n"},
        // Without a dictionary manager a short hex run stays as it is.
        TextCase{"hash_without_dictionary", "commit " + kHash40 + "\n", "commit " + kHash40 + "\n"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(NoiseCompress, HexRunsBecomeReferencesUpTo128Bytes) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const NoiseFilterPlugin plugin;
  // The longest run that still becomes a reference; the run of 129 digits below becomes a dump
  // marker even though a dictionary is present.
  const std::string run128(128, 'a');
  const std::string out =
      harness.compress_text(plugin, "commit " + kHash40 + "\nblob " + run128 + "\nbig " + std::string(129, 'b') + "\n");
  // Taken after the compression, because that is what registers the references.
  const auto dictionary = harness.dictionary();
  ASSERT_TRUE(out.starts_with("commit $P")) << out;
  // Skips the 7 bytes of "commit " and stops before the line feed, which leaves the bare
  // reference.
  const std::string first_ref = out.substr(7, out.find('\n') - 7);
  EXPECT_EQ(dictionary.resolve(first_ref), std::optional<std::string>(kHash40));
  EXPECT_NE(out.find("\nblob $P"), std::string::npos) << out;
  EXPECT_EQ(out.find(run128), std::string::npos);
  EXPECT_NE(out.find("\nbig [HEX_DUMP: 129 chars]\n"), std::string::npos) << out;
  // The same hash twice gets the same reference.
  EXPECT_EQ(harness.compress_text(plugin, "x " + kHash40), "x " + first_ref);
}

TEST(NoiseCompress, BinaryTextBecomesOneSummaryLine) {
  PluginHarness harness;
  const NoiseFilterPlugin plugin;
  // Ten digits, the NUL and nine letters make the 20 bytes. The s suffix keeps them all, where a
  // conversion from a plain literal would stop at the NUL.
  EXPECT_EQ(harness.compress_text(plugin, "0123456789\0abcdefghi"s), "[BINARY_DATA: Size=20B, MD5=f14a21ad]");
  // detect looks at 1024 bytes, compress at all of them.
  const std::string late = std::string(2000, 'a') + "\x02";
  // rfind at position 0 is a test for a prefix, so the checksum is left open. The control byte
  // sits at index 2000, beyond the part that detect reads.
  EXPECT_EQ(harness.compress_text(plugin, late).rfind("[BINARY_DATA: Size=2001B, MD5=", 0), 0u);
}

TEST(NoiseCompress, BinarySummaryKeepsTextErrorLines) {
  // The size covers the whole input, 3 + 17 + 2 + 15 + 6 = 43 bytes, and not just what was
  // dropped. The ordinary lines "ok" and "plain" go, and the kept error line loses its line feed.
  PluginHarness harness;
  // The error line of text survives; the one inside the binary part does not.
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{}, "ok\nERROR: disk full\n\x00\x01 error in blob\nplain\n"s),
            "[BINARY_DATA: Size=43B, MD5=0009a35f]\nERROR: disk full");
}

TEST(NoiseCompress, TerminalControlsAreNoBinaryData) {
  PluginHarness harness;
  const NoiseFilterPlugin plugin;
  // Each line keeps its place and its bytes; nothing turns into a summary.
  for (const std::string& text :
       {"building\nerror: disk full\b\nnext\n"s, "\x07ready\nerror: disk full\n"s,
        "\x1b]0;dev@buildbox: ~/app\x07" "dev@buildbox:~/app$ make\nerror: disk full\n"s}) {
    EXPECT_EQ(harness.compress_text(plugin, text), text);
  }
  // A NUL beside them is binary data still, and the error line survives it.
  EXPECT_EQ(harness.compress_text(plugin, "error: disk full\b\n\x00\x01\n"s).rfind("[BINARY_DATA: Size=21B", 0), 0u);
  // The line feed at the front of the needle shows that the error has a line of its own below the
  // summary.
  EXPECT_NE(harness.compress_text(plugin, "error: disk full\b\n\x00\x01\n"s).find("\nerror: disk full"),
            std::string::npos);
}

// The binary byte is found eight bytes at a time: held against reading byte
// by byte on random texts of every control byte, escape sequences whole and
// cut, bytes past ASCII and plain text, with limits inside, at and past the
// end.
TEST(NoiseCompress, BinaryByteSearchAnswersAsTheBytewiseOne) {
  std::vector<std::string> pieces = {"text ", "a", "\x1b[31m", "\x1b[", "\x1b]0;title\x07", "\x1b]0;t\x1b\\",
                                     "\x1b(B", "\x1b=", "\x1b", "\xC3\xA9", "\xFF", "\x7F", " ", "12345678"};
  // The count-and-character form builds a string of one byte even for b = 0, which a C string
  // could not carry.
  for (int b = 0; b < 32; ++b) pieces.emplace_back(1, static_cast<char>(b));
  // The fixed seed gives the same texts on each run, so a failure can be repeated; the standard
  // lays down the output of mt19937.
  std::mt19937 rng(11);
  size_t found = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string text;
    // Between 0 and 23 pieces, so the empty text is tried as well.
    const size_t count = rng() % 24;
    for (size_t k = 0; k < count; ++k) {
      // Mostly plain text, so that whole blocks pass.
      text += rng() % 3 == 0 ? pieces[rng() % pieces.size()] : std::string(1 + rng() % 12, 'x');
    }
    // 7 and 9 lie on either side of one eight-byte block, and on a short text they reach past its
    // end. The size_t braces are needed because the list must have a single element type.
    for (const size_t limit : {std::string_view::npos, text.size(), text.size() / 2, size_t{7}, size_t{9}}) {
      const size_t want = methods::first_binary_byte_bytewise(text, limit);
      ASSERT_EQ(methods::first_binary_byte(text, limit), want) << text << " " << limit;
      found += want != std::string_view::npos ? 1 : 0;
    }
  }
  // Guards against a hollow pass: if nearly all of the 200000 comparisons matched npos with npos,
  // the positions themselves would hardly be tested.
  EXPECT_GT(found, 10000u);
}

TEST(NoiseCompress, SwitchesTurnTreatmentsOff) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // One part for each switch: a redraw, a run that is long enough to fold and a hex run too long
  // for a reference.
  const std::string text = "a\rb\n" + kSixCopies + "h " + std::string(200, 'c') + "\n";
  // The inner braces fill the switches by name and leave the others at their default, which is on.
  // Each of the three results therefore differs from full treatment in one part alone.
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{{.collapse_carriage_returns = false}}, text),
            "a\rb\nCopying file (and 5 similar lines suppressed)\nh [HEX_DUMP: 200 chars]\n");
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{{.fold_noise_runs = false}}, text),
            "b\n" + kSixCopies + "h [HEX_DUMP: 200 chars]\n");
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{{.shorten_hex_runs = false}}, text),
            "b\nCopying file (and 5 similar lines suppressed)\nh " + std::string(200, 'c') + "\n");
}

TEST(NoiseFilterPlugin, IdentityAndPlainResult) {
  const NoiseFilterPlugin plugin;
  EXPECT_EQ(plugin.name(), "noise_filter");
  EXPECT_EQ(plugin.priority(), 200);
  EXPECT_TRUE(plugin.switches().collapse_carriage_returns);
  EXPECT_TRUE(plugin.switches().fold_noise_runs);
  EXPECT_TRUE(plugin.switches().shorten_hex_runs);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // The digits behind a dump marker are gone for good, so decompress hands the marker back as it
  // stands, line end included.
  EXPECT_EQ(plugin.decompress("[HEX_DUMP: 3 chars]\r\n", {}), "[HEX_DUMP: 3 chars]\r\n");
  PluginHarness harness;
  test_support::expect_plain_text_result(harness.run(plugin, "a\rb"), "noise_filter");
}

class NoiseNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NoiseNormalizeTest, BracketedPercentages) {
  EXPECT_EQ(NoiseFilterPlugin{}.normalize(GetParam().input), GetParam().output);
}

// Blanks may stand after the opening bracket and after the percent sign, but not between number
// and sign. A percentage outside brackets is left alone, as the 45% in the last row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseNormalizeTest,
    ::testing::Values(TextCase{"padded", "[ 45% ] done", "[...%] done"},
                      TextCase{"tight", "[100%]", "[...%]"},
                      TextCase{"blank_after_number_not_allowed", "[45 %]", "[45 %]"},
                      TextCase{"not_a_number", "[x%] 45%", "[x%] 45%"}),
    test_support::CaseName{});

TEST(NoiseHostile, LongRunsAndLinesStayLinear) {
  PluginHarness harness;
  const NoiseFilterPlugin plugin;
  // Work that grew with the square of the line count would need some 40 billion steps here and
  // show up as a stall.
  const std::string run = repeated("Copying a\n", 200000);
  EXPECT_EQ(harness.compress_text(plugin, run), "Copying a (and 199999 similar lines suppressed)\n");
  const std::string redraws = repeated("x\r", 200000) + "final\n";
  EXPECT_EQ(harness.compress_text(plugin, redraws), "final\n");
  const std::string hex(1 << 20, 'e');
  EXPECT_EQ(harness.compress_text(plugin, hex), "[HEX_DUMP: 1048576 chars]");
}

// One plugin and one dictionary shared by the threads of a compression, each
// thread with its own arena and store, as on the parallel road.
TEST(NoiseConcurrency, ThreadsShareOnePluginAndDictionary) {
  const NoiseFilterPlugin plugin;
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const auto dict = core::dictionary_engine::DictionaryEngine::with_manager(manager);
  const std::string text = repeated("commit " + kHash40 + "\n", 50) + repeated("Copying x\n", 10);
  // Sized before the threads start and not resized after, so each thread can write its own slot
  // without a lock.
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < outputs.size(); ++t) {
    // t is captured by value because the loop changes it while the thread runs; the objects taken
    // by reference outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      core::TextArena arena;
      core::dedup_engine::DedupEngine dedup{core::dedup_engine::DedupConfig{}};
      const core::plugin::CallSwitches switches;
      const core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, switches};
      for (int round = 0; round < 20; ++round) {
        const auto result = plugin.compress(test_support::slice_of(text), ctx);
        // Copied into a string that the test owns, because the arena ends with the thread.
        outputs[t] = std::string(result.tokens.at(0).str());
      }
    });
  }
  // The outputs may be read only after each thread has been joined; before that the reads would
  // race with the writes.
  for (std::thread& thread : threads) thread.join();
  // Whichever thread registers the hash first, all eight must print the same $P1, since the
  // manager gives one hash one reference. The ten routine lines leave one line and a count of
  // nine.
  const std::string expected = repeated("commit $P1\n", 50) + "Copying x (and 9 similar lines suppressed)\n";
  for (const std::string& out : outputs) EXPECT_EQ(out, expected);
  EXPECT_EQ(manager->snapshot().resolve("$P1"), std::optional<std::string>(kHash40));
}

TEST(NoiseHostile, InvalidUtf8LinesKeepTheirBytes) {
  PluginHarness harness;
  // The stray bytes sit next to a redraw and a hex run, so both treatments must cut around them
  // without repairing or dropping any that remain.
  const std::string text = "\xFF\xFE x\r\xC3 y\n" + std::string(200, 'a') + " \xE2\x82\n";
  EXPECT_EQ(harness.compress_text(NoiseFilterPlugin{}, text), "\xC3 y\n[HEX_DUMP: 200 chars] \xE2\x82\n");
}

}  // namespace
}  // namespace quellarix::plugins::noise_filter_plugin
