/*
 * Checks how Python tracebacks are recognised, turned into short "$PY|" rows and turned back. The
 * helper functions for names, deep stacks, chains and duplicates are tested directly, and the same
 * steps are then seen together through compress_text of the harness. Where a test restores text,
 * it passes the output of compress_text to decompress with the harness's dictionary, because codes
 * such as $P1 mean nothing without it. Rows must restore exactly; cut frames, duplicate notes and
 * summaries are one-way, so the tests on those count lines or compare parts.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/python_traceback_plugin/methods.hpp"
#include "plugins/python_traceback_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::python_traceback_plugin {
namespace {

using test_support::PluginHarness;

// Reads from the Python fixtures, so callers give only a file name such as "deep_stack.txt".
std::string fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/python/" + std::string(name));
}

// Counts lines, not occurrences: a line that holds the needle twice adds one. The result of the
// comparison, false or true, is added as 0 or 1.
size_t lines_containing(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (std::string_view line : core::text::each_line(text)) n += line.find(needle) != std::string_view::npos;
  return n;
}

// n frames, each with its source line, in one traceback.
std::string traceback_with_frames(int n, std::string_view exception = "ValueError: boom") {
  // Two frames give six lines: the header, two lines for each frame and the exception. Calls,
  // functions and line numbers carry the frame number, so a test can tell which frame survived,
  // and the shared path needs just one dictionary entry.
  std::string out = "Traceback (most recent call last):\n";
  for (int i = 1; i <= n; ++i) {
    out += "  File \"/srv/app/pkg/mod.py\", line " + std::to_string(i) + ", in f" + std::to_string(i) + "\n";
    out += "    call_" + std::to_string(i) + "()\n";
  }
  out += std::string(exception) + "\n";
  return out;
}

// ---- Detection --------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // An empty optional stands for a text the plugin must leave to others.
  std::optional<float> confidence;
};

// Must stay in the namespace of DetectCase for GoogleTest to find it; it makes a failed case print
// its name instead of raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class PythonTracebackDetectTest : public ::testing::TestWithParam<DetectCase> {};

// Compares the exact float as well as whether there is a confidence at all.
TEST_P(PythonTracebackDetectTest, LooksForHeaderOrFrame) {
  EXPECT_EQ(PluginHarness().detect(PythonTracebackPlugin{}, GetParam().text), GetParam().confidence);
}

// The header counts anywhere in a line but only in its exact case, and a frame line counts without
// a header. An exception line alone is not enough, since "ValueError: x" could come from any log.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonTracebackDetectTest,
    ::testing::Values(
        DetectCase{"header", "log\nTraceback (most recent call last):\n", 0.9f},
        DetectCase{"header_mid_line", "[w1] Traceback (most recent call last):", 0.9f},
        DetectCase{"frame_without_header", "  File \"a.py\", line 3, in f\n", 0.9f},
        DetectCase{"frame_needs_the_blank", "  File \"a.py\", line", std::nullopt},
        DetectCase{"header_in_other_case", "traceback (most recent call last):", std::nullopt},
        DetectCase{"plain", "ValueError: x", std::nullopt}, DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Exception names --------------------------------------------------------

TEST(PythonTracebackNames, KnownNamesAndTypes) {
  // The accepted names either end in Error, Warning or Exception, with or without a module path,
  // or are whole names such as SystemExit that have no such ending.
  for (std::string_view name : {"ValueError", "SystemExit", "KeyboardInterrupt", "GeneratorExit", "StopIteration",
                                "StopAsyncIteration", "mypkg.sub.ParseError", "UserWarning", "BaseException"}) {
    EXPECT_TRUE(methods::is_known_exception_name(name)) << name;
  }
  // Near misses: case matters, so "ERROR" fails; a blank inside rules out "except ValueError"; and
  // "x.SystemExitNow" shows that the whole names are not matched as a beginning.
  for (std::string_view name : {"", "ERROR", "mypkg.Failure", "except ValueError", "x.SystemExitNow"}) {
    EXPECT_FALSE(methods::is_known_exception_name(name)) << name;
  }
  // The name is what stands before the first colon, with the blanks around it removed, so the
  // second colon in "bad: worse" belongs to the message. Without a colon, as in the bare
  // "ValueError" below, there is no type.
  EXPECT_EQ(methods::extract_exception_type("  ValueError : bad: worse"), "ValueError");
  EXPECT_EQ(methods::extract_exception_type("DeprecationWarning: old call"), "DeprecationWarning");
  EXPECT_EQ(methods::extract_exception_type("ValueError"), std::nullopt);
  // A source line is no exception line, though a name ends in "Error".
  EXPECT_EQ(methods::extract_exception_type("    except ValueError:"), std::nullopt);
  // The text before the first colon is "ERROR", which is no known name, so a logging prefix is not
  // taken for an exception.
  EXPECT_EQ(methods::extract_exception_type("ERROR:worker:bad value"), std::nullopt);
}

// ---- Deep tracebacks --------------------------------------------------------

TEST(PythonTracebackDeepStack, RealDeepStackKeepsFifteenFramesAndEverySourceLine) {
  const std::string input = fixture("deep_stack.txt");
  // Checks the fixture before the code: with another number of frames the 15 and 6 expected below
  // would make no sense.
  ASSERT_EQ(lines_containing(input, "  File "), 21u);
  const std::string cut = methods::truncate_deep_stack(input);
  EXPECT_EQ(lines_containing(cut, "  File "), 15u);
  EXPECT_EQ(lines_containing(cut, "[STACK] 21 frames (first 15 shown, 6 omitted)"), 1u);
  // Only the "File" lines are cut. The source lines of the six omitted frames stay, so both texts
  // must have equally many.
  EXPECT_EQ(lines_containing(cut, "    return f"), lines_containing(input, "    return f"));
  EXPECT_TRUE(cut.ends_with("ValueError: depth reached\n"));
  // The note stands where the 16th frame line stood.
  const size_t note = cut.find("[STACK]");
  // Fifteen frames before the note and none after it show that the first frames are kept, not the
  // last ones.
  EXPECT_EQ(lines_containing(cut.substr(0, note), "  File "), 15u);
  EXPECT_EQ(lines_containing(cut.substr(note), "  File "), 0u);
}

TEST(PythonTracebackDeepStack, TwentyFramesBecomeRowsANoteAndAllSources) {
  PluginHarness h = PluginHarness::with_dictionary();
  // Twenty frames are five over the limit, and the dictionary lets the shared directory become
  // $P1.
  const std::string out = h.compress_text(PythonTracebackPlugin{}, traceback_with_frames(20));
  // A frame row holds the line number, the function and then the path. The source line under it is
  // not part of the row and keeps its indentation.
  EXPECT_TRUE(out.starts_with("$PY|TB\n$PY|FL|1|f1|$P1/mod.py\n    call_1()\n")) << out;
  EXPECT_EQ(lines_containing(out, "$PY|FL|"), 15u);
  EXPECT_EQ(lines_containing(out, "[STACK] 20 frames (first 15 shown, 5 omitted)"), 1u);
  // Twenty source lines against fifteen rows: the text of a cut frame's call survives even though
  // its location does not.
  EXPECT_EQ(lines_containing(out, "    call_"), 20u);
  EXPECT_TRUE(out.ends_with("    call_20()\n$PY|EX|ValueError|boom\n")) << out;
}

TEST(PythonTracebackDeepStack, NothingIsCutWithoutAReason) {
  PluginHarness h;
  // Fifteen frames: none cut.
  EXPECT_EQ(lines_containing(h.compress_text(PythonTracebackPlugin{}, traceback_with_frames(15)), "$PY|FL|"), 15u);
  // Twenty frame lines without a header: left alone.
  std::string headless = traceback_with_frames(20);
  // Drops the first line, the header, together with its line end.
  headless.erase(0, headless.find('\n') + 1);
  // Equality with the input means that the frame lines are not even turned into rows when no
  // header comes first.
  EXPECT_EQ(h.compress_text(PythonTracebackPlugin{}, headless), headless);
  // Two deep tracebacks: no frame is cut.
  const std::string two = traceback_with_frames(20) + traceback_with_frames(20);
  // Forty frames go in. Twenty rows are left, not forty, because the second ValueError is folded
  // into a note as a duplicate, and a cut would have left at most fifteen.
  EXPECT_EQ(lines_containing(h.compress_text(PythonTracebackPlugin{}, two), "$PY|FL|"), 20u);
}

TEST(PythonTracebackDeepStack, ChainMarkersStayWhenFramesAreCut) {
  std::string input = traceback_with_frames(17);
  // The markers go in front of the exception line, the one place where "ValueError" occurs, so
  // they follow the seventeen frames.
  input.insert(input.find("ValueError"), "During handling of the above exception, another exception occurred:\n"
                                         "During handling of the above exception, another exception occurred:\n");
  const std::string out = PluginHarness().compress_text(PythonTracebackPlugin{}, input);
  // Both markers must remain word for word while two of the seventeen frames are cut.
  EXPECT_EQ(lines_containing(out, "During handling"), 2u);
  EXPECT_EQ(lines_containing(out, "[STACK] 17 frames"), 1u);
  EXPECT_EQ(lines_containing(out, "[CHAINED]"), 0u);
}

// ---- Chains -----------------------------------------------------------------

TEST(PythonTracebackChains, LaterMarkersFoldIntoOneNoteThatCountsThemAll) {
  const std::string marker = "During handling of the above exception, another exception occurred:\n";
  // Three markers join four exceptions. The number in the note is that of the markers, not of the
  // exception lines.
  const std::string input = "KeyError: 'k'\n\n" + marker + "\nIndexError: x\n\n" + marker + "\nAttributeError: y\n\n" +
                            marker + "\nTraceback (most recent call last):\n  File \"a.py\", line 1, in <module>\n"
                            "TypeError: z\n";
  const std::string out = methods::compress_chained_exceptions(input);
  // The first marker stays, the second is replaced by the note and the third goes without a trace.
  // The blank lines around the third remain, which is why two empty lines precede the traceback.
  EXPECT_EQ(out, "KeyError: 'k'\n\n" + marker + "\nIndexError: x\n\n[CHAINED] 3 exceptions (see details below)\n"
                 "\nAttributeError: y\n\n\nTraceback (most recent call last):\n  File \"a.py\", line 1, in <module>\n"
                 "TypeError: z\n");
}

// ---- Several tracebacks -----------------------------------------------------

TEST(PythonTracebackDuplicates, RealLoggedDuplicatesBecomeNotesInInputOrder) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = fixture("logged_duplicates.txt");
  // The three messages differ ('x1', 'y2', 'z3'), so being similar does not require equal text.
  // The first traceback is kept as rows, the later ones shrink to numbered notes that still carry
  // their message, and each log line keeps its place before its own traceback.
  const std::string expected =
      "WARNING:worker:parsed 12\n"
      "ERROR:worker:bad value 'x1'\n"
      "$PY|TB\n"
      "$PY|FL|8|<module>|$P1/dup.py\n"
      "    parse(v)\n"
      "$PY|FL|5|parse|$P1/dup.py\n"
      "    return int(v)\n"
      "           ^^^^^^\n"
      "$PY|EX|ValueError|invalid literal for int() with base 10: 'x1'\n"
      "ERROR:worker:bad value 'y2'\n"
      "[DUPLICATE] Similar ValueError #2: ValueError: invalid literal for int() with base 10: 'y2'\n"
      "ERROR:worker:bad value 'z3'\n"
      "[DUPLICATE] Similar ValueError #3: ValueError: invalid literal for int() with base 10: 'z3'\n"
      "[SUMMARY] 3 exceptions: 3 ValueError\n";
  const std::string out = h.compress_text(PythonTracebackPlugin{}, input);
  EXPECT_EQ(out, expected);
  // The stored path has no slash at its end; the slash in "$P1/dup.py" is part of the row.
  EXPECT_EQ(h.dictionary().paths.at("$P1"), "/tmp/pytbfx");
  // The notes cannot be expanded again, so the restored text is compared only from the first
  // "Traceback" up to the second log line.
  const std::string back = PythonTracebackPlugin{}.decompress(out, h.dictionary());
  // The first traceback comes back whole; the notes and the summary stay.
  EXPECT_NE(back.find(input.substr(input.find("Traceback"), input.find("ERROR:worker:bad value 'y2'") -
                                                                input.find("Traceback"))),
            std::string::npos)
      << back;
  EXPECT_EQ(lines_containing(back, "[DUPLICATE]"), 2u);
}

TEST(PythonTracebackDuplicates, RealChainedTracebacksAreCountedByType) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = fixture("during_handling.txt");
  const std::string out = h.compress_text(PythonTracebackPlugin{}, input);
  // Each type occurs once, and the expected tie is in alphabetical order.
  EXPECT_TRUE(out.ends_with("[SUMMARY] 3 exceptions: 1 AttributeError, 1 IndexError, 1 KeyError\n")) << out;
  EXPECT_EQ(lines_containing(out, "During handling"), 2u);
  const std::string back = PythonTracebackPlugin{}.decompress(out, h.dictionary());
  // Different types are no duplicates, so nothing is folded here: all rows restore, and the
  // summary is the only addition to the input.
  EXPECT_EQ(back, input + "[SUMMARY] 3 exceptions: 1 AttributeError, 1 IndexError, 1 KeyError\n");
}

TEST(PythonTracebackDuplicates, TracebacksWithoutAKnownExceptionStayWhole) {
  // "mypkg.Failure" is not a known exception name, so there is no type by which the two blocks
  // could be called similar, and both stay.
  const std::string input =
      "Traceback (most recent call last):\n  File \"a.py\", line 1, in <module>\nmypkg.Failure: one\nafter one\n"
      "Traceback (most recent call last):\n  File \"a.py\", line 2, in <module>\nmypkg.Failure: two\nafter two\n";
  EXPECT_EQ(methods::dedupe_similar_exceptions(input), input);
}

TEST(PythonTracebackDuplicates, SummaryCountsEveryExceptionNamedLine) {
  // Holds a warning outside any traceback, another inside one and two KeyErrors, to show that the
  // summary counts lines and not blocks.
  const std::string input =
      "DeprecationWarning: old call\n"
      "Traceback (most recent call last):\n  File \"a.py\", line 1, in <module>\n"
      "UserWarning: inside\n  more\nKeyError: 'a'\n"
      "Traceback (most recent call last):\nKeyError: 'b'\n";
  // One DeprecationWarning, one UserWarning and two KeyErrors make 4. The highest count comes
  // first, although KeyError is the last type to appear in the input.
  EXPECT_EQ(methods::exception_summary(input),
            "[SUMMARY] 4 exceptions: 2 KeyError, 1 DeprecationWarning, 1 UserWarning");
  // The warning line ended the first block: the KeyError after it is plain text.
  EXPECT_EQ(methods::dedupe_similar_exceptions(input), input);
  // The line has the shape of an exception line, but "nothing" is no known name, and with a count
  // of zero there is no summary at all.
  EXPECT_EQ(methods::exception_summary("nothing: here\n"), std::nullopt);
}

// ---- Rows and restoration ---------------------------------------------------

TEST(PythonTracebackRows, CustomExceptionTypeGoesThroughThePackageDictionary) {
  // The type needs no known name here, because it ends a traceback. All of "mypkg.Failure" becomes
  // $PK1, a code separate from the path code $P1.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input =
      "Traceback (most recent call last):\n"
      "  File \"/srv/app/service/handlers.py\", line 42, in handle\n"
      "    raise Failure('boom')\n"
      "mypkg.Failure: boom | with a bar\n";
  const std::string out = h.compress_text(PythonTracebackPlugin{}, input);
  EXPECT_EQ(out,
            "$PY|TB\n$PY|FL|42|handle|$P1/handlers.py\n    raise Failure('boom')\n"
            "$PY|EX|$PK1|boom | with a bar\n");
  // The bar in the message survives because the message is the last field and runs to the end of
  // the row.
  EXPECT_EQ(PythonTracebackPlugin{}.decompress(out, h.dictionary()), input);
}

TEST(PythonTracebackRows, LinesARowCouldNotCarryBackStayAsTheyAre) {
  PluginHarness h;
  const std::string input =
      "2024-05-01 12:00:00 Traceback (most recent call last):\n"
      "[w1]  File \"a.py\", line 3, in f\n"
      "    File \"a.py\", line 4, in indented\n"
      "  File \"a.py\", line 5, in odd|name\n"
      "  File \"a.py\", line 6, in g\n"
      "ValueError: bad\n";
  const std::string out = h.compress_text(PythonTracebackPlugin{}, input);
  EXPECT_EQ(out,
            "2024-05-01 12:00:00 Traceback (most recent call last):\n"
            "[w1]  File \"a.py\", line 3, in f\n"
            "    File \"a.py\", line 4, in indented\n"
            "  File \"a.py\", line 5, in odd|name\n"
            "$PY|FL|6|g|a.py\n"
            "$PY|EX|ValueError|bad\n");
  EXPECT_EQ(PythonTracebackPlugin{}.decompress(out, h.dictionary()), input);
}

TEST(PythonTracebackRows, LineEndsSurviveTheRoundTrip) {
  PluginHarness h;
  // One input uses "\r\n" throughout; the other has no line end after its last line. Either detail
  // would be lost if lines were simply split and joined with "\n".
  for (std::string_view input : {
           std::string_view("Traceback (most recent call last):\r\n  File \"a.py\", line 3, in f\r\n"
                            "    x()\r\nValueError: bad\r\n"),
           std::string_view("Traceback (most recent call last):\n  File \"a.py\", line 3, in f\n"
                            "    x()\nValueError: bad"),
       }) {
    const std::string out = h.compress_text(PythonTracebackPlugin{}, input);
    // Makes the round trip mean something: an output equal to the input would restore trivially.
    EXPECT_LT(out.size(), input.size());
    EXPECT_EQ(PythonTracebackPlugin{}.decompress(out, h.dictionary()), input);
  }
}

TEST(PythonTracebackRows, EmptyAndUnshortenedInputComeBackAsTheyAre) {
  PluginHarness h;
  EXPECT_EQ(h.compress_text(PythonTracebackPlugin{}, ""), "");
  // Has no final line end, so adding one would also fail the comparison.
  const std::string_view plain = "no traceback here\nat all";
  EXPECT_EQ(h.compress_text(PythonTracebackPlugin{}, plain), plain);
  test_support::expect_plain_text_result(h.run(PythonTracebackPlugin{}, plain), "python_traceback");
}

TEST(PythonTracebackRestore, RowsWithPrefixesAndShortRows) {
  // Left empty, since the rows below hold no codes that would need looking up.
  const core::dictionary_engine::Dictionary dict;
  const PythonTracebackPlugin plugin;
  // A prefix goes on a line of its own; text after the header tag is dropped.
  EXPECT_EQ(plugin.decompress("log: $PY|TB extra\n", dict), "log: \nTraceback (most recent call last):\n");
  // The prefix is only blanks and a carriage return, so it gets no line of its own. The fields
  // after the type are joined again, bar included, into the message "a|b".
  EXPECT_EQ(plugin.decompress("  \r$PY|EX|ValueError|a|b\n", dict), "ValueError: a|b\n");
  // Too few fields: not a row, so the line passes unchanged.
  EXPECT_EQ(plugin.decompress("$PY|FL|3|f\nnext", dict), "$PY|FL|3|f\nnext");
  // This row has a type but no message field, so it is passed on with its "\r\n" intact.
  EXPECT_EQ(plugin.decompress("$PY|EX|x\r\n", dict), "$PY|EX|x\r\n");
  EXPECT_EQ(plugin.decompress("plain\r\ntext", dict), "plain\r\ntext");
}

TEST(PythonTracebackRestore, EmitPrefixSkipsBlankPrefixes) {
  std::string out;
  // Both calls append to the same string; as the first must leave it empty, the second check sees
  // only its own output.
  methods::emit_prefix(out, " \t\r\r");
  EXPECT_EQ(out, "");
  // The carriage returns at the end are dropped and a single "\n" takes their place.
  methods::emit_prefix(out, "pre\r\r");
  EXPECT_EQ(out, "pre\n");
}

}  // namespace
}  // namespace quellarix::plugins::python_traceback_plugin
