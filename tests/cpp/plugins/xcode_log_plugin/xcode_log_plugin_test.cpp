/*
 * Tests a plugin that rewrites Xcode build log lines as short "$XC|" rows and turns those rows
 * back into lines. Detection is checked by exact scores, then by holding the hand-written line
 * readers against the regular expressions they stand in for, on randomly edited lines. Compression
 * runs with or without a dictionary in the harness. With one, the output may hold references, so
 * it has to be resolved through the dictionary of the same harness before it can be compared. The
 * last test takes two fixture logs through detection, compression and restoring.
 */
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <set>

#include "core/result_nets/references.hpp"

#include "core/text/text.hpp"
#include "plugins/xcode_log_plugin/methods.hpp"
#include "plugins/xcode_log_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::xcode_log_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::read_fixture;
using test_support::TextCase;

std::string fixture(std::string_view name) {
  return read_fixture("../fixtures/real/" + std::string(name));
}

// Stands in where the decoder asks for a dictionary but the text under test is meant to come back
// with its references untouched.
const core::dictionary_engine::Dictionary kNoDictionary;

// Compressed without a dictionary manager, so rows carry their paths and
// arguments whole.
std::string compress(std::string_view text) {
  // A new harness for each call, so no state passes from one compression to the next.
  PluginHarness h;
  return h.compress_text(XcodeLogPlugin(), text);
}

// Works in two steps: the decoder rebuilds lines from rows, then the references still in those
// lines are resolved. The dictionary has to be the one filled while this text was compressed,
// since references mean nothing outside it.
std::string restore(std::string_view text, const core::dictionary_engine::Dictionary& dict) {
  return dict.resolve_or_self(XcodeLogPlugin().decompress(text, dict));
}

TEST(XcodeLogPlugin, DescribesItself) {
  const XcodeLogPlugin plugin;
  EXPECT_EQ(plugin.name(), "xcode_log");
  EXPECT_EQ(plugin.priority(), 195);
  EXPECT_EQ(plugin.next_plugins(), std::vector<std::string_view>{"smart_path"});
  ASSERT_EQ(plugin.decoder_literals().size(), 1u);
  EXPECT_EQ(plugin.decoder_literals()[0], "$XC|");
}

// The score is the share of hits among the non-blank lines. One hit in four lines gives 0.25 and
// one in five gives 0.2, while one in six is too few and gives no score.
TEST(XcodeLogDetect, ShareOfBuildLinesAmongTheFirstTwenty) {
  PluginHarness h;
  const XcodeLogPlugin plugin;
  EXPECT_EQ(h.detect(plugin, ""), std::nullopt);
  EXPECT_EQ(h.detect(plugin, "CompileC a.o a.m normal arm64 (in target 'A' from project 'A')\n"
                             "one\ntwo\nthree\n"),
            0.25f);
  EXPECT_EQ(h.detect(plugin, "Linking x\n1\n2\n3\n4\n5\n"), std::nullopt);
  // The three blank lines do not count: one hit among five remaining lines is 0.2, not one in
  // eight.
  EXPECT_EQ(h.detect(plugin, "Linking x\n\n  \n\n1\n2\n3\n4\n"), 0.2f);
  EXPECT_EQ(h.detect(plugin, "ExecuteExternalTool /A/clang -x c -c /dev/null\nnote: x\n"), 0.5f);
  std::string late = "** BUILD SUCCEEDED **\n";
  for (int i = 0; i < 20; ++i) late += "plain\n";
  EXPECT_EQ(h.detect(plugin, late + "xcodebuild\nxcodebuild\nxcodebuild\nxcodebuild\nxcodebuild\n"),
            std::nullopt);
}

// The detection line test skips the two patterns on lines without their
// literals, and every test on lines without any literal a hit needs; held
// against asking each test on every line.
TEST(XcodeLogDetect, LineHitsAnswerAsThePatterns) {
  using namespace methods;
  // The slow but plain answer: every test asked of the whole line, with no shortcut by literals. A
  // new kind of line that counts as a hit has to be added here as well, or the comparison below
  // fails.
  const auto reference = [](std::string_view line) {
    return step_re().is_match(line) || tool_re().is_match(line) ||
           core::text::contains(line, "xcodebuild") || core::text::contains(line, "CompileC ") ||
           core::text::contains(line, "Linking ") || is_probe_line(line) ||
           core::text::trim_start(line).starts_with("Using response file: ");
  };
  // Starting lines of several kinds. Even "note: x", which holds nothing that counts, becomes a
  // hit once an edit inserts "xcodebuild".
  const std::vector<std::string> seeds = {
      "CompileC /b/x.o /s/x.m normal arm64 objective-c (in target 'App' from project 'App')",
      "Ld /b/App normal (in target 'App' from project 'App')",
      "    /Applications/Xcode.app/Contents/Developer/usr/bin/clang -c x.m",
      "  /usr/bin/touch -c /b/App.app", "cd /s/App", "note: x"};
  const std::vector<std::string> pieces = {"(in target", "(in targe", "/usr/bin/", "/usr/bin",
                                           "/Applications/Xcode.app/", " ", "\t", "A", "x", "\n",
                                           // The other literals a hit needs, whole and cut.
                                           "xcodebuild", "xcodebuil", "CompileC ", "CompileC", "Linking ",
                                           "/dev/null", "/dev/nul", "clang", "libtool", "error",
                                           "Using response file: "};
  // The fixed seed repeats the same random sequence on each run, so a line that fails can be met
  // again.
  std::mt19937 rng(195);
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 2000; ++i) {
      // The first round takes the seed line unedited, so the well-formed line itself is compared
      // too.
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      ASSERT_EQ(is_detect_hit(line), reference(line)) << line;
    }
  }
}

// Lines of ASCII bytes are read without the two patterns; every group
// comes out as the patterns capture it, on ASCII lines and others alike.
TEST(XcodeLogDetect, LineCapturesAreThePatterns) {
  using namespace methods;
  // Two results agree when both are empty, or when they have the same number of groups with the
  // same text at the same place.
  const auto same = [](const std::optional<core::regex::Captures>& a,
                       const std::optional<core::regex::Captures>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i) {
      if (a->get(i) != b->get(i)) return false;
      // Equal text is not enough: "App" occurs more than once in the seed lines, and a group taken
      // from the wrong occurrence would differ only in where it starts.
      if (a->group(i) && (a->group(i)->start != b->group(i)->start)) return false;
    }
    // Looking a group up by name is a separate path from looking it up by index, so the loop above
    // does not cover it.
    return a->str("src") == b->str("src") && a->str("args") == b->str("args");
  };
  const std::vector<std::string> seeds = {
      "CompileC /b/x.o /s/x.m normal arm64 objective-c (in target 'App' from project 'App')",
      "Ld /b/App normal (in target 'App' from project 'App')",
      "CpResource /b/a /s/a (in target 'App' from project 'App')",
      "PhaseScriptExecution Run\\ Script /b/Script.sh (in target 'App' from project 'App')",
      "    /Applications/Xcode.app/Contents/Developer/usr/bin/clang -c x.m",
      "  /usr/bin/touch -c /b/App.app", "/usr/bin/ditto  ", "cd /s/App"};
  // Besides cut literals, these hold white space other than the blank, a control character and
  // characters above ASCII. The last of these move a line from the hand-written reading to the
  // patterns, so both ways are compared.
  const std::vector<std::string> pieces = {"(in target", "(in targe", "/usr/bin/", "/Applications/Xcode.app/",
                                           " ", "  ", "\t", "\v", "\r", "\xC2\xA0", "\xE2\x80\xA8", "A",
                                           "Z", "x", "_", "-", "(", "\x01"};
  std::mt19937 rng(4);
  // Counts of lines that matched, needed because two empty results also compare as equal.
  size_t steps = 0;
  size_t tools = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const std::optional<core::regex::Captures> step = step_re().captures(line);
      const std::optional<core::regex::Captures> tool = tool_re().captures(line);
      steps += step ? 1 : 0;
      tools += tool ? 1 : 0;
      ASSERT_TRUE(same(step_captures(line), step)) << line;
      ASSERT_TRUE(same(tool_captures(line), tool)) << line;
    }
  }
  // Of the 24000 lines (eight seeds, 3000 rounds each) enough must really match. Otherwise the
  // loop could pass by comparing little but empty results.
  EXPECT_GT(steps, 3000u);
  EXPECT_GT(tools, 2000u);
}

class XcodeRows : public ::testing::TestWithParam<TextCase> {};

// Each case: the lines, and their rows with every reference resolved.
TEST_P(XcodeRows, WritesEachLineAsItsRow) {
  // Resolving the output first lets the cases spell out whole paths, independent of which fields
  // became references and how those are named.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(XcodeLogPlugin(), GetParam().input);
  EXPECT_EQ(h.dictionary().resolve_or_self(out), GetParam().output);
}

// Fields are split by "|". CD, B and RF rows open with the number of leading white space
// characters, a tab counting as one, so four blanks before cd give "$XC|CD|4|". A C row holds
// step, output, input and note; without an input its field stays empty, which leaves "||".
// Neighbouring probe lines merge into one row with their count, and a single one gives x1. Runs of
// blanks between a command and its arguments are not kept. "-Werror=" contains "error" but does
// not hold a line back from becoming a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, XcodeRows,
    ::testing::Values(
        TextCase{"empty", "", ""},
        TextCase{"probe_run",
                 "ExecuteExternalTool /A/clang -v -E -dM -x c -c /dev/null\n"
                 "ExecuteExternalTool /A/clang -v -E -dM -x objective-c -c /dev/null\n"
                 "ExecuteExternalTool /A/libtool -V -o /dev/null\n"
                 "done\n",
                 "$XC|PROBE|x3\ndone\n"},
        TextCase{"probe_alone", "a long line before the probe\n"
                                "ExecuteExternalTool /A/clang -x c -c /dev/null\nafter\n",
                 "a long line before the probe\n$XC|PROBE|x1\nafter\n"},
        TextCase{"step_with_input",
                 "ProcessInfoPlistFile /Build/Products/App.app/Info.plist /Users/me/App/Info.plist "
                 "(in target 'App' from project 'App')\n",
                 "$XC|C|ProcessInfoPlistFile|/Build/Products/App.app/Info.plist|"
                 "/Users/me/App/Info.plist|(in target 'App' from project 'App')\n"},
        TextCase{"step_without_input",
                 "Touch   /Build/Products/App.app (in target 'App' from project 'App')\n",
                 "$XC|C|Touch|/Build/Products/App.app||(in target 'App' from project 'App')\n"},
        TextCase{"tool_and_cd_lines_keep_their_line_ends",
                 "    cd /Users/me/Projects/App\r\n"
                 "\t/usr/bin/touch   -c /Build/Products/App.app\r\n"
                 "  Using response file: /Build/Intermediates/args.resp",
                 "$XC|CD|4|/Users/me/Projects/App\r\n"
                 "$XC|B|1|/usr/bin/touch|-c /Build/Products/App.app\r\n"
                 "$XC|RF|2|/Build/Intermediates/args.resp"},
        TextCase{"repeated_cd", "    cd cd /Users/me/Projects/App\n",
                 "$XC|CD|4|/Users/me/Projects/App\n"},
        TextCase{"werror_flags_are_no_failure",
                 "  /usr/bin/clang -Werror=return-type -c /Users/me/a.m -o /Build/a.o\n"
                 "  /usr/bin/clang -Werror=return-type -c /Users/me/a.m -o /Build/a.o\n",
                 "$XC|B|2|/usr/bin/clang|-Werror=return-type -c /Users/me/a.m -o /Build/a.o\n"
                 "$XC|B|2|/usr/bin/clang|-Werror=return-type -c /Users/me/a.m -o /Build/a.o\n"}),
    CaseName{});

// Each line comes close to a row form but must pass through byte for byte. The cd line reports no
// failure at all: the word "error" in its path is enough to keep it.
TEST(XcodeCompress, LinesThatStayAsTheyAre) {
  // Further words before the note: no step row; failures stay readable;
  // a "|" in a path field would split the row wrongly.
  const std::string lines =
      "CompileC /P/a.o /S/a.m normal arm64 objective-c (in target 'A' from project 'A')\n"
      "    /Applications/Xcode.app/Contents/Developer/usr/bin/ld: error: undefined symbol _main\n"
      "    cd /Users/me/error-reports\n"
      "ExecuteExternalTool /A/clang -x c /dev/null: fatal error: no input\n"
      "Touch /P/a|b.app (in target 'A' from project 'A')\n";
  PluginHarness h = PluginHarness::with_dictionary();
  EXPECT_EQ(h.compress_text(XcodeLogPlugin(), lines), lines);
}

TEST(XcodeCompress, NeverLongerThanTheSlice) {
  // Without a dictionary manager a row carries its fields whole.
  EXPECT_EQ(compress("cd /a"), "cd /a");
  // The row "$XC|CD|4|/a" takes 11 bytes against the 9 of the line, so the line stays. With eight
  // blanks, as below, the line has 13 bytes and the row of 11 wins.
  EXPECT_EQ(compress("    cd /a\n"), "    cd /a\n");
  EXPECT_EQ(compress("        cd /a\n"), "$XC|CD|8|/a\n");
}

// The decoder alone, references left as written.
std::string decoded(std::string_view text) { return XcodeLogPlugin().decompress(text, kNoDictionary); }

// The indentation count becomes that many blanks, and a count that is no number, as in "$XC|B|x|",
// gives none. An empty input field vanishes together with its separating blank. The last field of
// a C row runs to the end of the line, so the "|" inside the note survives.
TEST(XcodeRestore, RebuildsItsRows) {
  EXPECT_EQ(decoded("$XC|CD|4|/Users/me/App"), "    cd /Users/me/App");
  EXPECT_EQ(decoded("$XC|RF|0|/tmp/a.resp\n"), "Using response file: /tmp/a.resp\n");
  EXPECT_EQ(decoded("$XC|B|2|/usr/bin/touch|-c /P/App.app\r\n"), "  /usr/bin/touch -c /P/App.app\r\n");
  EXPECT_EQ(decoded("$XC|B|x|/usr/bin/touch|-c\n"), "/usr/bin/touch -c\n");
  EXPECT_EQ(decoded("$XC|C|Touch|/P/App.app||(in target 'A' | B)\n"), "Touch /P/App.app (in target 'A' | B)\n");
  EXPECT_EQ(decoded("$XC|C|Ld|/P/App|normal|(in target 'A')"), "Ld /P/App normal (in target 'A')");
}

// A probe row stores only how many lines it replaced, so there is nothing to rebuild. The others
// are a C row and a CD row with too few fields, an indentation count of 99999, which is refused,
// and a row without a kind.
TEST(XcodeRestore, LeavesEverythingElseAlone) {
  const std::string others =
      "$XC|PROBE|x3\r\n$XC|C|Touch|/P/App.app\n$XC|B|99999|/usr/bin/x|y\n$XC|\n"
      "/S/a.m:3:1: error: expected ';'\r\n$XC|CD|4";
  EXPECT_EQ(decoded(others), others);
  EXPECT_EQ(decoded(""), "");
  // The decoder must also report that it changed nothing, not merely return equal text.
  EXPECT_FALSE(XcodeLogPlugin().decode(others, kNoDictionary).changed());
}

// The lines use single blanks between fields and blanks for indentation, which is what rows can
// carry, so the round trip can be compared exactly.
TEST(XcodeRestore, RowsComeBackThroughTheDictionary) {
  const std::string lines =
      "CopySwiftLibs /Users/me/Library/Developer/Xcode/DerivedData/App-abc/Build/Products/App.app "
      "(in target 'App' from project 'App')\n"
      "    cd /Users/me/Projects/App\n"
      "    /Applications/Xcode.app/Contents/Developer/usr/bin/actool --compile /Users/me/x\n";
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(XcodeLogPlugin(), lines);
  EXPECT_LT(out.size(), lines.size());
  // Proves that the path really became a reference; with whole paths in the rows, the restore
  // below would pass without using the dictionary.
  EXPECT_TRUE(core::text::contains(out, "$XC|C|CopySwiftLibs|$P"));
  EXPECT_EQ(restore(out, h.dictionary()), lines);
}

// A folder below DerivedData written as name, hyphen and suffix becomes "[PROJECT]", so paths that
// differ only in that folder come out alike. "NoHash" has no such suffix and stays.
TEST(XcodeNormalize, DerivedDataProjectFolders) {
  EXPECT_EQ(XcodeLogPlugin().normalize(
                "/Users/me/Library/Developer/Xcode/DerivedData/Weather-gkhqbcxz/Build and "
                "/DerivedData/Other-ab12/x /DerivedData/NoHash/y"),
            "/Users/me/Library/Developer/Xcode/DerivedData/[PROJECT]/Build and "
            "/DerivedData/[PROJECT]/x /DerivedData/NoHash/y");
}

bool names_failure_words(std::string_view line) { return methods::names_failure(line); }

// One literal found anywhere in the text is enough, upper or lower case alike; a gate without
// literals admits nothing here.
bool gate_admits(const core::plugin::DetectGate& gate, std::string_view text) {
  for (std::string_view literal : gate.literals) {
    if (core::text::contains_ignore_ascii_case(text, literal)) return true;
  }
  return false;
}

// What a reader of the compact text pays: its bytes and one legend line per
// distinct entry it refers to.
size_t reader_bytes(std::string_view text, const core::dictionary_engine::Dictionary& dict) {
  std::set<std::string, std::less<>> seen;
  size_t total = text.size();
  core::result_nets::for_each_reference(text, [&](std::string_view ref) {
    // A repeated reference costs its own bytes in the text each time, but its legend line only
    // once.
    if (!seen.insert(std::string(ref)).second) return;
    // Something that looks like a reference but has no entry adds no legend line.
    if (const std::optional<std::string> value = dict.resolve(ref)) {
      total += core::result_nets::legend_line_bytes(ref, *value);
    }
  });
  return total;
}

TEST(XcodeRealOutput, ShrinksKeepsEveryDiagnosticAndRestoresTheRows) {
  for (std::string_view name :
       {"xcodebuild/build_succeeded_objc_app.txt", "xcodebuild/build_failed_compile_and_link_errors.txt"}) {
    SCOPED_TRACE(name);
    const std::string input = fixture(name);
    PluginHarness h = PluginHarness::with_dictionary();
    const XcodeLogPlugin plugin;
    EXPECT_TRUE(h.detect(plugin, input).has_value());
    EXPECT_TRUE(gate_admits(plugin.gate(), input));
    const std::string out = h.compress_text(plugin, input);
    // The size of the output alone would hide what moved into the dictionary, so the legend is
    // counted in.
    EXPECT_LT(reader_bytes(out, h.dictionary()), input.size());
    const std::string back = restore(out, h.dictionary());
    for (std::string_view line : core::text::split_lines(input)) {
      // Looked up in the compact text, not the restored one: errors and warnings have to be
      // readable without decoding.
      if (names_failure_words(line) || core::text::contains(line, "warning:")) {
        EXPECT_TRUE(core::text::contains(out, line)) << line;
      }
      // Probe lines name /dev/null and shrink to a count that cannot be undone. For that reason
      // the restored text is searched line by line instead of being compared whole.
      if (!core::text::contains(line, "/dev/null")) {
        EXPECT_TRUE(core::text::contains(back, line)) << line << "\n---\n" << back;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::xcode_log_plugin
