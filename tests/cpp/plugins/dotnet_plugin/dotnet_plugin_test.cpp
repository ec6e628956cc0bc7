/*
 * Checks the .NET plugin from detection through compression to restoration and normalisation.
 * Tables of small cases pin exact results, seeded random edits compare the hand-written scanners
 * with the regular expressions they must agree with, and real outputs show that compression
 * neither grows a text nor loses its error lines. Most tests go through a fresh harness around one
 * shared constant plugin with its switches on, while the frame and error-line readers are also
 * called directly. Minimum hit counts keep the random tests from passing without having met enough
 * frames.
 */
#include <optional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/dotnet_plugin/methods.hpp"
#include "plugins/dotnet_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::dotnet_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::read_fixture;
using test_support::TextCase;

const DotNetPlugin kPlugin{true, true, true};

// Fixture names are given relative to the folder of real outputs, so the list below and the
// single-file tests share one root.
std::string fixture(std::string_view name) { return read_fixture("../fixtures/real/" + std::string(name)); }

// Each call builds its own harness, so nothing a harness might hold carries over from one
// compressed text to the next.
std::string compress(std::string_view text) { return PluginHarness().compress_text(kPlugin, text); }

// One hit is enough: a literal found in any ASCII case, or failing that a pattern that matches. A
// gate with neither literals nor patterns admits nothing.
bool gate_admits(const core::plugin::DetectGate& gate, std::string_view text) {
  for (std::string_view literal : gate.literals) {
    if (core::text::contains_ignore_ascii_case(text, literal)) return true;
  }
  for (std::string_view pattern : gate.patterns) {
    if (core::regex::Regex(pattern).is_match(text)) return true;
  }
  return false;
}

// A file added here must be detected by the plugin, pass its gate, and come out of compression no
// longer, with the same number of lines and its error lines intact, since both loops over this
// list demand that.
const std::vector<std::string_view> kFixtures = {
    "dotnet/build_cs_errors_and_nullable_warnings.txt",
    "dotnet/test_xunit_three_failures.txt",
    "dotnet/unhandled_inner_exception_program_files_x86_crlf.txt",
    "dotnet/unhandled_async_http_503.txt",
    "dotnet/aspnet_core_console_unhandled_request.txt",
    "mcs/syntax_errors_two_files.txt",
    "mcs/semantic_errors_two_files.txt",
};

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // Empty means that detection gives no answer at all, which is different from a confidence of
  // zero.
  std::optional<float> confidence;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name when a case fails,
// instead of a dump of the struct's contents.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DotNetDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DotNetDetectTest, AddsTheNamespaceFrameAndErrorSignals) {
  // The comparison is exact, without a float tolerance. That is why the table writes sums such as
  // 0.3f + 0.4f: rounding can leave such a sum one last bit away from the literal 0.7f.
  EXPECT_EQ(PluginHarness().detect(kPlugin, GetParam().text), GetParam().confidence);
}

constexpr std::string_view kFrame = "   at MyApp.Program.Main(String[] args) in C:\\src\\Program.cs:line 42\n";
constexpr std::string_view kError = "Program.cs(10,5): error CS1002: ; expected\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DotNetDetectTest,
    ::testing::Values(
        DetectCase{"namespace_alone", "System.InvalidOperationException: boom", std::nullopt},
        DetectCase{"microsoft_alone", "Microsoft.Extensions.Hosting started", std::nullopt},
        DetectCase{"frame_alone", kFrame, 0.4f},
        DetectCase{"error_line_alone", kError, 0.5f},
        DetectCase{"frame_and_namespace", "System.Exception: x\n   at A.B()\n", 0.3f + 0.4f},
        DetectCase{"frame_and_error", "at A.B()\nProgram.cs(1,2): error CS0103: x\n", 0.4f + 0.5f},
        DetectCase{"all_three", "System.Exception: x\nat A.B()\nProgram.cs(1,2): error CS0103: x\n", 1.0f},
        DetectCase{"msb_error_only", "a.targets(5,5): error MSB3073: exited with code 1", std::nullopt},
        DetectCase{"frame_with_space_before_arguments", "  at MyApp.Program.Main (System.String[] args)",
                   std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    CaseName{});

TEST(DotNetPlugin, TheGateAdmitsEveryTextTheDetectionMatches) {
  const core::plugin::DetectGate gate = kPlugin.gate();
  // The last text puts a line feed and a tab around "error": detection accepts blanks across a
  // line end there, so the gate has to as well.
  for (std::string_view text : {kFrame, kError, std::string_view("at Foo.<Main>d__0.MoveNext()"),
                                std::string_view("a.cs(1,2):\n  error\tCS1: x")}) {
    // Asserted first, because the gate only owes an answer for texts detection matches; without it
    // a text that detection stopped matching would still pass and prove nothing.
    ASSERT_TRUE(PluginHarness().detect(kPlugin, text).has_value()) << text;
    EXPECT_TRUE(gate_admits(gate, text)) << text;
  }
  for (std::string_view name : kFixtures) {
    const std::string text = fixture(name);
    ASSERT_TRUE(PluginHarness().detect(kPlugin, text).has_value()) << name;
    EXPECT_TRUE(gate_admits(gate, text)) << name;
  }
}

// The line scan in front of the frame pattern refuses no text the pattern
// finds a frame in: frames edited with blanks of every kind (line feeds
// among them, which the pattern's blanks cross), letters and brackets.
TEST(DotNetPlugin, TheFrameScanRefusesNoTextWithAFrame) {
  // The no-break space is a literal of its own because "a" is a hex digit: written in one piece,
  // the escape would swallow the first letter of "at".
  const std::vector<std::string> texts = {"   at A.B()\n", "at Foo.<Main>d__0.MoveNext()", "x\n\tat A.B(int x) in /a.cs:line 4",
                                          "that\nat\n  A.B()", "\xC2\xA0" "at A()", "data at A()"};
  const std::vector<std::string> pieces = {"at", "a", "t", " ", "\t", "\n", "\r", "\v", "\xC2\xA0", "\xE2\x80\x83",
                                           "(", ")", ".", "x", "\xC3\xA9"};
  // The fixed seed and the plain remainder, in place of a standard distribution, make the
  // generator's draws the same on every platform, so a failing round can be repeated.
  std::mt19937 rng(37);
  size_t found = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = texts[rng() % texts.size()];
    // About a quarter of the rounds keep the text unedited, so the plain forms are tried along
    // with the damaged ones.
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    // The check runs one way only. The scan may let through a text without a frame, which costs
    // just a pattern run, but refusing a text with one would lose that frame.
    if (methods::stack_frame_re().is_match(text)) {
      ++found;
      ASSERT_TRUE(methods::may_hold_stack_frame(text)) << text;
    }
  }
  // Edits that destroyed nearly all frames would leave the assertion above almost unused; this
  // floor makes that a failure.
  EXPECT_GT(found, 5000u);
}

// ---- Frames -------------------------------------------------------------------------

struct FrameCase {
  const char* name;
  std::string_view line;
  // Empty means the line is not rewritten, so the caller keeps it as it stands.
  std::optional<std::string_view> frame;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class DotNetFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DotNetFrameTest, DropsTheArgumentsAndKeepsTheLocation) {
  EXPECT_EQ(methods::shorten_frame(GetParam().line), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotNetFrameTest,
    ::testing::Values(
        FrameCase{"arguments_and_location", R"(   at MyApp.Program.Main(String[] args) in C:\src\Program.cs:line 42)",
                  R"(  at MyApp.Program.Main(...) in C:\src\Program.cs:line 42)"},
        FrameCase{"no_arguments", "at Foo.Bar()", "  at Foo.Bar(...)"},
        FrameCase{"unix_location", "   at Shop.Core.Calculator.Divide(Int32 a, Int32 b) in /src/Calculator.cs:line 14",
                  "  at Shop.Core.Calculator.Divide(...) in /src/Calculator.cs:line 14"},
        FrameCase{"path_holding_parentheses",
                  R"(   at Contoso.Loader.Load(String path) in C:\Program Files (x86)\Contoso\Loader.cs:line 31)",
                  R"(  at Contoso.Loader.Load(...) in C:\Program Files (x86)\Contoso\Loader.cs:line 31)"},
        FrameCase{"arguments_holding_parentheses_without_location", "  at A.B(Func`1 f (nested))",
                  "  at A.B(...)"},
        FrameCase{"empty_file_name", "at A.B() in :line 3", "  at A.B(...)"},
        FrameCase{"text_after_the_location", "   at A.B(Int32 x) in /a.cs:line 3 [extra]",
                  "  at A.B(...) in /a.cs:line 3"},
        FrameCase{"constructor_and_state_machine", "   at Feeds.Poller.<RunAsync>d__4..ctor(Int32 n)",
                  "  at Feeds.Poller.<RunAsync>d__4..ctor(...)"},
        FrameCase{"tab_indent", "\tat A.B(Int32 x) in /a.cs:line 9", "  at A.B(...) in /a.cs:line 9"},
        FrameCase{"back_tick_in_method", "   at System.Collections.Generic.List`1.get_Item(Int32 index)",
                  std::nullopt},
        FrameCase{"generic_method_brackets", "   at System.Linq.Enumerable.Sum[TSource](IEnumerable`1 source)",
                  std::nullopt},
        FrameCase{"top_level_main", R"(   at Contoso.Program.<Main>$(String[] args) in C:\src\Program.cs:line 9)",
                  std::nullopt},
        FrameCase{"local_function", "   at Invoker.<InvokeAsync>g__Logged|17_1(ResourceInvoker invoker)",
                  std::nullopt},
        FrameCase{"exception_argument", "   at Shop.Api.ErrorHandler.Handle(Exception ex, String context)",
                  std::nullopt},
        FrameCase{"failing_test_name", "   at Shop.Tests.Cart.Checkout_Fails_WhenEmpty() in /t/CartTests.cs:line 8",
                  std::nullopt},
        FrameCase{"no_frame", "--- End of inner exception stack trace ---", std::nullopt},
        FrameCase{"word_beginning_with_at", "attempt Foo.Bar(x)", std::nullopt}),
    CaseName{});

// ---- Compression -------------------------------------------------------------------

class DotNetCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DotNetCompressTest, RewritesFramesAndErrorLines) {
  PluginHarness harness;
  const core::plugin::CompressResult result = harness.run(kPlugin, GetParam().input);
  test_support::expect_plain_text_result(result, "dotnet");
  EXPECT_EQ(result.tokens[0].str(), GetParam().output);
}

// Rewriting frames rejoins the whole text with line feeds and keeps only the last line's CRLF, so
// even an exception line or error line loses its carriage return. Rewriting error lines alone
// keeps each CRLF. Each "at Foo.Bar()" would go from 12 to 17 characters, so that trace is
// returned untouched. Respacing stays inside one line: a message on the next line is not pulled
// up, although detection lets blanks cross line ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, DotNetCompressTest,
    ::testing::Values(
        TextCase{"frame_with_line_feed", "   at MyApp.Program.Main(String[] args) in C:\\src\\Program.cs:line 42\n",
                 "  at MyApp.Program.Main(...) in C:\\src\\Program.cs:line 42\n"},
        TextCase{"frame_without_final_line_feed", "   at MyApp.Program.Main(String[] args) in /src/Program.cs:line 42",
                 "  at MyApp.Program.Main(...) in /src/Program.cs:line 42"},
        TextCase{"crlf_lines_become_line_feeds_but_the_last",
                 "System.Exception: boom\r\n   at A.B(String name) in /a.cs:line 1\r\n   at C.D(Int32 n)\r\n",
                 "System.Exception: boom\n  at A.B(...) in /a.cs:line 1\n  at C.D(...)\r\n"},
        TextCase{"blank_lines_stay", "x\n\n   at A.B(String name)\n\n", "x\n\n  at A.B(...)\n\n"},
        // "(...)" is longer than "()": such a trace would grow and stays as it was.
        TextCase{"empty_argument_lists_would_grow", "at Foo.Bar()\nat Foo.Baz()\n", "at Foo.Bar()\nat Foo.Baz()\n"},
        TextCase{"error_line_respaced", "Program.cs(10,5):   error   CS1002:   ; expected\n",
                 "Program.cs(10,5): error CS1002: ; expected\n"},
        TextCase{"leading_blanks_belong_to_the_file", "  1>Program.cs(10,5):  error  CS1002:  ; expected",
                 "  1>Program.cs(10,5): error CS1002: ; expected"},
        TextCase{"error_lines_keep_crlf", "a.cs(1,2):  error CS0103:  x\r\nb.cs(3,4): error  CS0029: y\r\n",
                 "a.cs(1,2): error CS0103: x\r\nb.cs(3,4): error CS0029: y\r\n"},
        TextCase{"message_on_the_next_line_is_not_joined", "a.cs(1,2): error CS1002:\n   ; expected\nb.cs(3,4): error  CS1: y\n",
                 "a.cs(1,2): error CS1002:\n   ; expected\nb.cs(3,4): error CS1: y\n"},
        TextCase{"msb_code_stays", "a.targets(5,5):  error  MSB3073:  exited\nProgram.cs(1,1):  error  CS1002:  ;\n",
                 "a.targets(5,5):  error  MSB3073:  exited\nProgram.cs(1,1): error CS1002: ;\n"},
        TextCase{"frames_and_errors_together",
                 "Program.cs(1,1):  error CS1002:  ;\r\n   at A.B(String s) in /a.cs:line 2\r\n",
                 "Program.cs(1,1): error CS1002: ;\n  at A.B(...) in /a.cs:line 2\r\n"},
        TextCase{"empty", "", ""}),
    CaseName{});

// Frames and look-alikes edited with the bytes a frame is made of: a line
// without error words is shortened exactly when it is a frame, the same way
// whether it holds only ASCII or not.
// The hand reading of an error line gives the groups the pattern captures:
// the file runs to the last "(" the rest fits behind, blanks and digits of
// other scripts count, a message may be empty, other levels and codes fail.
TEST(MsbuildErrorReading, AgreesWithThePattern) {
  // In the third line the file group is "P.cs(1,2): error CS1: m " and the code CS4, as a full
  // error fits behind the second bracket. In the fourth, "warning" spoils that later fit, so the
  // file falls back to "P.cs" with code CS1.
  const std::string_view lines[] = {
      "Program.cs(12,5): error CS1002: ; expected", "a(b).cs(1,2):  error\tCS0103: The name 'x'",
      "P.cs(1,2): error CS1: m (2,3): error CS4: n", "P.cs(1,2): error CS1: m (2,3): warning CS4: n",
      "x(1,2): error CS1: ", "(1,2): error CS12:\t", "\u00e9.cs(\u0661,2):\u3000error CS\u0662: m",
      "a.cs(1,2): warning CS1: w", "a.cs(1,2): error MSB3073: m", "a.cs(1,2):error CS1: m", "a.cs(1,): error CS1: m",
      "a.cs(1,2): error CS1:m", "(", "", "a.cs(1,2): error CS1: m\nb.cs(3,4): error CS2: n"};
  for (std::string_view line : lines) {
    const std::optional<core::regex::Captures> want = methods::msbuild_err_re().captures(line);
    const std::optional<methods::MsbuildError> got = methods::read_msbuild_error(line);
    // Past this assertion both sides are present or both are absent, so the check of the pattern's
    // result also guards the dereferences of the hand reading.
    ASSERT_EQ(want.has_value(), got.has_value()) << line;
    if (!want) continue;
    const std::string_view expected[] = {want->str("file"), want->str("line"), want->str("col"), want->str("code"),
                                         want->str("msg")};
    const std::string_view read[] = {got->file, got->line, got->col, got->code, got->msg};
    for (size_t i = 0; i < std::size(read); ++i) {
      // Equal addresses show that both readings point into the same input line. Comparing text
      // alone would miss a group taken from the wrong place with the same characters, such as a
      // "2" from another position, or an empty message placed elsewhere.
      EXPECT_EQ(expected[i].data(), read[i].data()) << line;
      EXPECT_EQ(expected[i], read[i]) << line;
    }
  }
}

TEST(DotNetPlugin, EveryFrameIsShortenedWhateverItsBlanks) {
  // Besides plain frames the list holds prose with "at" in it and lines with several closing
  // brackets, " in " parts or ":line" parts, which test where the arguments end and whether a
  // location follows. None has an error word, because such words hold a real frame back and would
  // break the equality asserted below.
  const std::vector<std::string> lines = {
      "   at App.Program.Main(String[] args) in C:\\src\\Program.cs:line 12",
      "   at System.Threading.Tasks.Task.Run()",
      "at Lib.Worker.<Start>b__0_0(Object state)",
      "Build started at 10:04.",
      "  data that matters",
      "   at A.B() in  :line 5",
      "   at A.B(x) in y) in z:line 7 ",
      "   at A.B() in :line12",
      "   at A.B(a) (b) in c:line 3:line 4",
      "\tat A.B(a)in c:line 3) in d:line x",
  };
  const std::vector<std::string> pieces = {" ", "  ", "\t", "\r", "\v", "\xC2\xA0", "\xE2\x80\x83",
                                           "a", "t", "at", "at ", "(", ")", ".", "<", ">", "_", "7",
                                           ":", ":line ", " in ", "\x1f", "\x7f"};
  std::mt19937 rng(3);
  size_t frames = 0;
  size_t ascii_lines = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    const bool frame = methods::stack_frame_re().is_match(line);
    frames += frame ? 1 : 0;
    const std::optional<std::string> shortened = methods::shorten_frame(line);
    // Checked in both directions: a frame left alone fails here just as a shortened look-alike
    // does.
    ASSERT_EQ(shortened.has_value(), frame) << line;
    // A no-break space ahead is one more leading blank to the patterns, and
    // sends the line down the Unicode road: both roads give one answer.
    if (core::text::all_ascii(line)) {
      ++ascii_lines;
      ASSERT_EQ(methods::shorten_frame("\xC2\xA0" + line), shortened) << line;
    }
  }
  // Two floors, because the comparisons cover different lines: one makes sure enough frames were
  // met, the other that the ASCII reading was compared with the Unicode one often enough.
  EXPECT_GT(frames, 3000u);
  EXPECT_GT(ascii_lines, 3000u);
}

// The first switch governs frames and the second error lines, each without touching the other's
// lines. With both off the text must come back byte for byte, including the extra blanks.
TEST(DotNetPlugin, SwitchedOffRewritesLeaveTheText) {
  const std::string text = "Program.cs(1,1):  error CS1002:  ;\n   at A.B(String s) in /a.cs:line 2\n";
  EXPECT_EQ(PluginHarness().compress_text(DotNetPlugin(false, false, true), text), text);
  EXPECT_EQ(PluginHarness().compress_text(DotNetPlugin(false, true, true), text),
            "Program.cs(1,1): error CS1002: ;\n   at A.B(String s) in /a.cs:line 2\n");
  EXPECT_EQ(PluginHarness().compress_text(DotNetPlugin(true, false, true), text),
            "Program.cs(1,1):  error CS1002:  ;\n  at A.B(...) in /a.cs:line 2\n");
}

TEST(DotNetPlugin, AnInnerExceptionTraceUnderProgramFilesKeepsEveryLocation) {
  const std::string text = fixture("dotnet/unhandled_inner_exception_program_files_x86_crlf.txt");
  const std::string out = compress(text);
  EXPECT_LT(out.size(), text.size());
  // The lines are views into the two strings, so both strings have to stay alive as named locals
  // while the lines are compared.
  const std::vector<std::string_view> in_lines = core::text::split_lines(text);
  const std::vector<std::string_view> out_lines = core::text::split_lines(out);
  // Has to stop the test on a mismatch, since the loop uses one index for both lists; it also
  // shows that lines are rewritten in place, never merged or dropped.
  ASSERT_EQ(out_lines.size(), in_lines.size());
  for (size_t i = 0; i < in_lines.size(); ++i) {
    const size_t in = in_lines[i].find(" in C:\\Program Files (x86)\\");
    if (in == std::string_view::npos) continue;
    // The tail from " in " onwards must survive unchanged, which fails if the bracket in "(x86)"
    // is taken for the end of the arguments.
    EXPECT_TRUE(out_lines[i].ends_with(in_lines[i].substr(in))) << out_lines[i];
  }
  // The exception lines and the inner-trace marker are no frames.
  EXPECT_EQ(out_lines[0], in_lines[0]);
  EXPECT_EQ(out_lines[1], in_lines[1]);
  // These indexes belong to the fixture's layout and must follow any change to it. The marker
  // keeps its three leading blanks, while a rewritten frame has two.
  EXPECT_EQ(out_lines[9], "   --- End of inner exception stack trace ---");
  EXPECT_EQ(out_lines[2], "  at Microsoft.Win32.SafeHandles.SafeFileHandle.CreateFile(...)");
}

TEST(DotNetPlugin, RealOutputsNeverGrowAndKeepTheirErrorLines) {
  for (std::string_view name : kFixtures) {
    const std::string text = fixture(name);
    const std::string out = compress(text);
    // Equality is allowed because a text whose rewriting would not pay is left as it was.
    EXPECT_LE(out.size(), text.size()) << name;
    EXPECT_EQ(core::text::split_lines(out).size(), core::text::split_lines(text).size()) << name;
    for (std::string_view line : core::text::split_lines(text)) {
      if (line.find("error CS") == std::string_view::npos && line.find("Exception:") == std::string_view::npos) {
        continue;
      }
      // Trimmed before the search, since a line's ending may change from CRLF to a line feed when
      // frames are rewritten.
      EXPECT_NE(out.find(core::text::trim(line)), std::string::npos) << name << ": " << line;
    }
  }
}

// ---- Restoration and normalisation -----------------------------------------------

TEST(DotNetPlugin, RestorationLeavesTheTextAsItIs) {
  // Shaped like compressed output, with a CRLF inside and no final line end, so a restoration that
  // split and rejoined lines would show up. The dropped arguments cannot be recovered from
  // "(...)", which is why the fidelity is lossy.
  const std::string text = "  at A.B(...) in /a.cs:line 2\r\nno final line feed";
  EXPECT_EQ(kPlugin.decompress(text, core::dictionary_engine::Dictionary{}), text);
  EXPECT_EQ(kPlugin.fidelity(), core::plugin::Fidelity::Lossy);
}

class DotNetNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DotNetNormalizeTest, MasksUserHomes) { EXPECT_EQ(kPlugin.normalize(GetParam().input), GetParam().output); }

// Any drive letter in either case becomes "C:", so the same path on different machines normalises
// alike. The user name must be closed by a backslash on its own line; otherwise the name in the
// fourth case would run over the line feed and take "D:" with it. Unix homes are not masked.
INSTANTIATE_TEST_SUITE_P(
    Cases, DotNetNormalizeTest,
    ::testing::Values(TextCase{"other_drive", R"(D:\Users\alice\repo\a.cs)", R"(C:\Users\[USER]\repo\a.cs)"},
                      TextCase{"lower_case_drive", R"(at x in c:\Users\bob\src\b.cs:line 3)",
                               R"(at x in C:\Users\[USER]\src\b.cs:line 3)"},
                      TextCase{"two_homes", R"(C:\Users\a\x and E:\Users\b\y)",
                               R"(C:\Users\[USER]\x and C:\Users\[USER]\y)"},
                      TextCase{"name_does_not_cross_a_line_end", "C:\\Users\\alice\nD:\\work\\a.cs",
                               "C:\\Users\\alice\nD:\\work\\a.cs"},
                      TextCase{"unix_home", "/home/alice/a.cs", "/home/alice/a.cs"}),
    CaseName{});

}  // namespace
}  // namespace quellarix::plugins::dotnet_plugin
