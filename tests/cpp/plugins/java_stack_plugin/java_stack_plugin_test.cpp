/*
 * Checks how Java stack traces are recognised, shortened and restored. The tests call the
 * shortening steps one by one, then the rewriting of lines into $JST, $JEX and $JCB rows, and then
 * the whole plugin through a PluginHarness. The harness that compressed a text also holds the
 * packages behind its $PK references, so restoration has to be given that harness's dictionary.
 * References are numbered by first use, so tests that expect $PK1 start from a fresh harness.
 * Restoration turns rows back into lines but leaves the [DUPLICATE], [STACK], [SUPPRESSED] and
 * [SUMMARY] notes in place, so a folded trace does not return to its input.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/dictionary_engine/engine.hpp"
#include "core/timestamp_converter/converter.hpp"
#include "plugins/java_stack_plugin/methods.hpp"
#include "plugins/java_stack_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::java_stack_plugin {
namespace {

using test_support::PluginHarness;
using test_support::read_fixture;

// Builds n frames that differ only in their line number, counted from 1, so an expected text such
// as frames(20) names exactly the first twenty lines of frames(25).
std::string frames(int n, std::string_view method = "run") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // The view is copied into a string first because operator+ does not join a std::string with a
    // std::string_view in the standards up to C++23.
    out += "\tat com.acme.Worker." + std::string(method) + "(Worker.java:" + std::to_string(i + 1) + ")\n";
  }
  return out;
}

// Frames whose long package makes their rows pay for the summary line.
std::string app_frames(int n) {
  // A frame is 56 bytes here and its row with a four-byte reference is 39, so each saves 17. Two
  // of them already cover the 32 bytes of "[SUMMARY] 1 exceptions: 1 Error" with its line feed.
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Numbers start at 10 so that the lines have equal length for up to 90 frames. app_rows uses
    // the same offset, and the two must change together.
    out += "\tat org.example.app.service.Loader.load(Loader.java:" + std::to_string(i + 10) + ")\n";
  }
  return out;
}

// The rows expected for app_frames(n) when its package is written as ref. The caller passes the
// reference because its number depends on how many packages were met earlier in the text.
std::string app_rows(int n, std::string_view ref) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "$JST|" + std::string(ref) + "|Loader.load|(Loader.java:" + std::to_string(i + 10) + ")\n";
  }
  return out;
}

// Restores with a new plugin object, so a round trip has to work from the text and the dictionary
// rather than from members of the plugin that compressed. The default dictionary is empty and
// suits texts without references.
std::string restore(std::string_view text, const core::dictionary_engine::Dictionary& dict = {}) {
  return JavaStackPlugin().decompress(text, dict);
}

// ---- Identity and detection -------------------------------------------------

TEST(JavaStackPlugin, NameAndPriority) {
  const JavaStackPlugin plugin;
  EXPECT_EQ(plugin.name(), "java_stack");
  EXPECT_EQ(plugin.priority(), 86);
}

// One text and the score expected for it; nullopt means that the plugin does not claim the text.
struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// Has no members of its own; TEST_P needs the class to carry the parameter type.
class JavaStackDetect : public ::testing::TestWithParam<DetectCase> {};

// The scores are compared exactly, without a tolerance, so the cases must spell them as float
// literals: 0.9 as a double is a different value from 0.9f.
TEST_P(JavaStackDetect, Scores) {
  EXPECT_EQ(PluginHarness().detect(JavaStackPlugin(), GetParam().text), GetParam().confidence);
}

// A frame with a source location scores 0.9, while an exception head or cause without such a frame
// scores 0.95. Having both gives 0.9, so the rules are ranked and the highest score does not
// simply win. Signs of a test report or build log override even a valid frame. The case names must
// stay unique and use only letters, digits and underscores, as gtest requires of parameterized
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaStackDetect,
    ::testing::Values(
        DetectCase{"java_frame", "\tat a.b.C.m(C.java:3)\n", 0.9f},
        DetectCase{"kotlin_frame", "\tat a.b.C.m(C.kt:3)\n", 0.9f},
        // A frame with a location wins over the head words.
        DetectCase{"frame_and_head", "Exception in thread \"main\" x\n\tat a.B.m(B.java:1)\n", 0.9f},
        DetectCase{"cause_only", "Caused by: java.io.IOException\n", 0.95f},
        DetectCase{"head_only", "Exception in thread \"t1\" java.lang.Error\n", 0.95f},
        DetectCase{"at_without_location", "look at this\nand at that\n", std::nullopt},
        DetectCase{"location_without_at", "see Main.java:5\n", std::nullopt},
        // A JUnit report quotes its failures' traces; it is the report's.
        DetectCase{"junit_report_with_trace",
                   "<testsuite name=\"a.BTest\" tests=\"1\" failures=\"1\">\n"
                   "  <testcase name=\"m\" classname=\"a.BTest\">\n"
                   "    <failure message=\"x\">java.lang.AssertionError: x\n\tat a.BTest.m(BTest.java:9)\n</failure>\n"
                   "  </testcase>\n</testsuite>\n",
                   std::nullopt},
        DetectCase{"report_words_in_capitals", "<TestSuite>\n<TestCase>\n\tat a.B.m(B.java:1)\n", std::nullopt},
        DetectCase{"trace_that_mentions_a_testcase", "<testcase> failed\n\tat a.B.m(B.java:1)\n", 0.9f},
        // A build log quotes traces too; it is its build plugin's.
        DetectCase{"maven_build_log",
                   "[INFO] Building demo 1.0\n[ERROR] m(a.BTest)  <<< FAILURE!\n\tat a.BTest.m(BTest.java:9)\n",
                   std::nullopt},
        DetectCase{"gradle_build_log", "  > Task :app:test FAILED\n\tat a.BTest.m(BTest.java:9)\n", std::nullopt},
        DetectCase{"building_without_the_tag", "Building demo\n\tat a.BTest.m(BTest.java:9)\n", 0.9f},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Step 1: repeated blocks ---------------------------------------------------

TEST(JavaStackDedupe, RepeatedBlocksFoldToOneNoteWithTheirTotal) {
  const std::string block = "Exception in thread \"main\" java.lang.IllegalStateException: boom\n" + frames(2);
  // The total includes the copy that is shown: three blocks leave one block and one note saying 3,
  // not two notes or a count of 2.
  EXPECT_EQ(methods::dedupe_same_stack(block + block + block),
            block + "[DUPLICATE] Same exception occurred 3 times (first shown)\n");
  EXPECT_EQ(methods::dedupe_same_stack(block + block),
            block + "[DUPLICATE] Same exception occurred 2 times (first shown)\n");
}

TEST(JavaStackDedupe, LinesAfterABlockKeepTheirPlace) {
  const std::string block = "Exception in thread \"main\" java.lang.Error: x\n" + frames(1);
  // A block that occurs once passes through byte for byte, including the blank line that ends it.
  EXPECT_EQ(methods::dedupe_same_stack("before\n" + block + "\nafter\n"), "before\n" + block + "\nafter\n");
  // The blank line that closed a repeated block goes with it.
  EXPECT_EQ(methods::dedupe_same_stack(block + "\n" + block + "  \nafter\n"),
            block + "\n[DUPLICATE] Same exception occurred 2 times (first shown)\nafter\n");
}

TEST(JavaStackDedupe, DifferentBlocksAreAllKept) {
  const std::string a = "Exception in thread \"main\" java.lang.Error: a\n" + frames(1);
  const std::string b = "Exception in thread \"main\" java.lang.Error: b\n" + frames(1);
  // The blocks differ only in their message, which is enough to keep both. Repeats need not be
  // adjacent: the second a is folded although b stands between, and the note takes the place of
  // the repeat.
  EXPECT_EQ(methods::dedupe_same_stack(a + b + a), a + b + "[DUPLICATE] Same exception occurred 2 times (first shown)\n");
}

// ---- Step 2: deep stacks -------------------------------------------------------

TEST(JavaStackTruncate, CutsAfterTwentyFramesWithThatStacksCount) {
  const std::string head = "Exception in thread \"main\" java.lang.StackOverflowError\n";
  // The note gives the full depth, the number shown and the difference: 25 - 20 = 5.
  EXPECT_EQ(methods::truncate_deep_stack(head + frames(25)),
            head + frames(20) + "[STACK] 25 frames (first 20 shown, 5 omitted)\n");
  // Exactly twenty frames is the limit: nothing is omitted, so no note is added.
  EXPECT_EQ(methods::truncate_deep_stack(head + frames(20)), head + frames(20));
}

// A "Caused by:" line starts a new count, so the notes say 25 and 30 rather than a running total
// of 55. The "... 3 more" line is not counted as a frame. It survives the cut and follows the note
// of the stack it closes.
TEST(JavaStackTruncate, EachStackReportsItsOwnFrames) {
  const std::string head = "Exception in thread \"main\" java.lang.StackOverflowError\n";
  const std::string cause = "Caused by: java.lang.IllegalStateException: inner\n";
  EXPECT_EQ(methods::truncate_deep_stack(head + frames(25) + cause + frames(30) + "\t... 3 more\n"),
            head + frames(20) + "[STACK] 25 frames (first 20 shown, 5 omitted)\n" + cause + frames(20) +
                "[STACK] 30 frames (first 20 shown, 10 omitted)\n\t... 3 more\n");
}

TEST(JavaStackTruncate, FramesBeforeAnyHeadStay) {
  // Without a head line there is no stack to count, so even 25 frames stay.
  EXPECT_EQ(methods::truncate_deep_stack(frames(25)), frames(25));
  // A blank line ends the stack; frames after it are no longer counted.
  const std::string head = "java.lang.RuntimeException: x\n";
  // The text has 27 frames in all, yet no note appears, because the blank line separates the first
  // two from the other 25.
  EXPECT_EQ(methods::truncate_deep_stack(head + frames(2) + "\n" + frames(25)), head + frames(2) + "\n" + frames(25));
}

// ---- Step 3: suppressed sections ---------------------------------------------

TEST(JavaStackSuppressed, FirstSectionShownTheRestBehindOneNote) {
  const std::string head = "Exception in thread \"main\" java.lang.RuntimeException: close failed\n" + frames(1);
  std::string input = head;
  for (int i = 0; i < 4; ++i) {
    input += "\tSuppressed: java.lang.IllegalArgumentException: resource " + std::to_string(i) + "\n";
    input += "\t\tat com.acme.Res.close(Res.java:9)\n\t\t... 1 more\n";
  }
  // The note counts all four sections, the one shown included. It stands where the second section
  // began. The later sections lose their header and their frame, while their "... 1 more" lines
  // are passed on, which gives the three lines after the note.
  EXPECT_EQ(methods::compress_suppressed_exceptions(input),
            head +
                "\tSuppressed: java.lang.IllegalArgumentException: resource 0\n"
                "\t\tat com.acme.Res.close(Res.java:9)\n\t\t... 1 more\n"
                "[SUPPRESSED] 4 exceptions (details omitted)\n"
                "\t\t... 1 more\n\t\t... 1 more\n\t\t... 1 more\n");
}

TEST(JavaStackSuppressed, OneSectionStaysWhole) {
  const std::string input =
      "java.lang.RuntimeException: x\n\tSuppressed: java.lang.Error: y\n\t\tat a.b.C.m(C.java:1)\n\nnext\n";
  // With a single section there is nothing to fold, so no note is written, and the blank line and
  // the text after it are untouched.
  EXPECT_EQ(methods::compress_suppressed_exceptions(input), input);
}

// ---- Step 4: type summary ------------------------------------------------------

TEST(JavaStackSummary, CountsHeadTypesMostFrequentFirst) {
  const std::string input =
      "Exception in thread \"a\" java.lang.NullPointerException: x\n"
      "Exception in thread \"b\" java.lang.IllegalStateException\n"
      "Exception in thread \"c\" java.lang.NullPointerException: y\n"
      "Caused by: java.io.IOException\n";
  // Only the three head lines count. The cause is left out, so the total is 3 and IOException is
  // not listed.
  EXPECT_EQ(methods::extract_exception_summary(input),
            input + "[SUMMARY] 3 exceptions: 2 NullPointerException, 1 IllegalStateException\n");
  const std::string one_each =
      "Exception in thread \"b\" java.lang.NullPointerException\n"
      "Exception in thread \"a\" java.lang.IllegalStateException: z\n";
  // Types with equal counts are ordered by name, not by appearance: IllegalStateException comes
  // first although its head is second.
  EXPECT_EQ(methods::extract_exception_summary(one_each),
            one_each + "[SUMMARY] 2 exceptions: 1 IllegalStateException, 1 NullPointerException\n");
}

TEST(JavaStackSummary, HeadsOutsideJavaPackagesAreNotCounted) {
  const std::string input = "Exception in thread \"main\" org.acme.BadThing: x\n";
  // With no type to count, no summary line is added at all, rather than one that reports zero.
  EXPECT_EQ(methods::extract_exception_summary(input), input);
  EXPECT_EQ(methods::extract_exception_type("Exception in thread \"main\" org.acme.Bad"), std::nullopt);
  // The type is found in the middle of a line and ends at the first colon, so the later colon in
  // the message has no effect. The subpackages are dropped with the rest of the package.
  EXPECT_EQ(methods::extract_exception_type("x java.util.concurrent.TimeoutException: late: very"),
            std::optional<std::string_view>("TimeoutException"));
}

// ---- Class names and rows ------------------------------------------------------

TEST(JavaStackEncode, ClassNames) {
  // An engine without a manager hands out no references, so names stay as text.
  const core::dictionary_engine::DictionaryEngine none;
  EXPECT_EQ(methods::encode_exception_class_name("java.io.IOException", none), "java.io.IOException");
  // An empty package is dropped together with its dot.
  EXPECT_EQ(methods::encode_exception_class_name(".IOException", none), "IOException");
  const auto dict = core::dictionary_engine::DictionaryEngine::with_manager(
      std::make_shared<core::dictionary_manager::DictionaryManager>());
  // The checks on dict share one manager, so their order matters: java.io takes $PK1 here and the
  // next new name takes $PK2.
  EXPECT_EQ(methods::encode_exception_class_name("java.io.IOException", dict), "$PK1.IOException");
  // The simple name does not end like an exception: the whole name is one package reference.
  EXPECT_EQ(methods::encode_exception_class_name("java.util.Widget", dict), "$PK2");
  // Short names stay readable.
  EXPECT_EQ(methods::encode_exception_class_name("a.BadError", dict), "a.BadError");
}

TEST(JavaStackRows, FrameWithPackageBecomesARowAndComesBack) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = methods::compress_lines_to_text(
      "\tat org.example.app.Main.main(Main.java:5)\n\tat org.example.app.Main.run(Main.java:9)\n", h.dict(),
      nullptr);
  // Both frames have the same package and so share one reference. The fields are the package, the
  // class with its method, and the location in its parentheses.
  EXPECT_EQ(out, "$JST|$PK1|Main.main|(Main.java:5)\n$JST|$PK1|Main.run|(Main.java:9)\n");
  EXPECT_EQ(restore(out, h.dictionary()),
            "\tat org.example.app.Main.main(Main.java:5)\n\tat org.example.app.Main.run(Main.java:9)\n");
}

TEST(JavaStackRows, LinesWhosePartsAreMissingStay) {
  PluginHarness h = PluginHarness::with_dictionary();
  for (std::string_view line : {
           "\tat Main.main(Main.java:5)\n",                          // no package
           "\tat somewhere else\n",                                  // no "("
           "Exception in thread \"main\" org.acme.Boom: x\n",        // no "java."
           "\tCaused by:java.io.IOException\n",                      // no blank after the colon
       }) {
    // Equality also shows that no summary line was added, which matters for the head line whose
    // type lies outside the java packages.
    EXPECT_EQ(methods::compress_lines_to_text(line, h.dict(), nullptr), line);
  }
}

TEST(JavaStackRows, ABarInsideAFieldThatIsNotLastKeepsTheLine) {
  PluginHarness h = PluginHarness::with_dictionary();
  // Row fields are separated by bars, and the thread name comes before the class. A bar in it
  // would shift the fields on restoration, so this head has to stay plain text.
  const std::string head = "Exception in thread \"main|x\" java.lang.Error: x\n";
  const std::string out = methods::compress_lines_to_text(head + app_frames(6), h.dict(), nullptr);
  // The head is not turned into a row, but its type is still counted in the summary.
  EXPECT_EQ(out, head + app_rows(6, "$PK1") + "[SUMMARY] 1 exceptions: 1 Error\n");
  // The summary line is no row, so restoration keeps it and the result is the input plus that
  // line.
  EXPECT_EQ(restore(out, h.dictionary()), head + app_frames(6) + "[SUMMARY] 1 exceptions: 1 Error\n");
}

TEST(JavaStackRows, CauseWithoutMessageAndHeadRoundTrip) {
  PluginHarness h = PluginHarness::with_dictionary();
  // Covers a head with a message, a cause without one, and three packages besides the one in
  // app_frames. Before the summary, the head row costs 2 bytes and the cause and the two Main
  // frames save 26. The four service frames add 68, well above the 48 bytes of the summary line.
  const std::string input =
      "Exception in thread \"main\" java.lang.IllegalStateException: startup failed | retry later\n"
      "\tat org.example.app.Main.start(Main.java:11)\n"
      "Caused by: java.io.IOException\n"
      "\tat org.example.app.Main.load(Main.java:5)\n" +
      app_frames(4) + "\t... 1 more\n";
  const std::string out = methods::compress_lines_to_text(input, h.dict(), nullptr);
  // References follow first use: java.lang, org.example.app, java.io, then the service package,
  // and the second Main frame reuses $PK2. A cause without a message keeps its last bar, with an
  // empty field after it. The head's message may contain bars because it is the last field.
  EXPECT_EQ(out,
            "$JEX|Exception in thread \"main\" |$PK1.IllegalStateException|: startup failed | retry later\n"
            "$JST|$PK2|Main.start|(Main.java:11)\n"
            "$JCB|$PK3.IOException|\n"
            "$JST|$PK2|Main.load|(Main.java:5)\n" +
                app_rows(4, "$PK4") +
                "\t... 1 more\n"
                "[SUMMARY] 1 exceptions: 1 IllegalStateException\n");
  // The message's own bar survives restoration.
  EXPECT_EQ(restore(out, h.dictionary()), input + "[SUMMARY] 1 exceptions: 1 IllegalStateException\n");
}

TEST(JavaStackRows, WithoutADictionaryNamesStayText) {
  PluginHarness h;
  const std::string out =
      methods::compress_lines_to_text("Caused by: java.io.IOException: gone\n\tat com.acme.Io.read(Io.java:3)\n",
                                      h.dict(), nullptr);
  // Rows are written without a dictionary as well; only the package stays spelled out. That is why
  // the restoration below needs no dictionary.
  EXPECT_EQ(out, "$JCB|java.io.IOException|: gone\n$JST|com.acme|Io.read|(Io.java:3)\n");
  EXPECT_EQ(restore(out), "Caused by: java.io.IOException: gone\n\tat com.acme.Io.read(Io.java:3)\n");
}

TEST(JavaStackRows, TimestampedFrameIsConvertedNotEncoded) {
  PluginHarness h = PluginHarness::with_dictionary();
  core::timestamp_converter::TimestampConverter ts;
  ts.reset();
  // The leading timestamp keeps these frames from becoming rows, so com.acme stays text although a
  // dictionary is present. The first stamp becomes the zero point and the second, one second
  // later, reads 1000 ms. The three blanks after the bracket shrink to one.
  const std::string out = methods::compress_lines_to_text(
      "[2024-05-01T10:00:00Z]   at com.acme.Worker.run(Worker.java:1)\n"
      "[2024-05-01T10:00:01Z]   at com.acme.Worker.run(Worker.java:2)\n",
      h.dict(), &ts);
  EXPECT_EQ(out,
            "[T+0ms] at com.acme.Worker.run(Worker.java:1)\n"
            "[T+1000ms] at com.acme.Worker.run(Worker.java:2)\n");
}

// ---- Whole compression ---------------------------------------------------------

TEST(JavaStackCompress, EmptySliceGivesOneEmptyTextToken) {
  PluginHarness h = PluginHarness::with_dictionary();
  const auto result = h.run(JavaStackPlugin(), "");
  test_support::expect_plain_text_result(result, "java_stack");
  // Empty input still gives a token, so a caller finds tokens[0] here and not an empty list.
  EXPECT_EQ(result.tokens[0].str(), "");
}

TEST(JavaStackCompress, KeepsTheInputsFinalLineEnd) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = "Caused by: java.io.IOException: gone\n\tat com.acme.Io.read(Io.java:3)";
  const std::string out = h.compress_text(JavaStackPlugin(), input);
  // The last row has no line feed because the input had none. With no head line there is no
  // summary either, so this text comes back exactly.
  EXPECT_EQ(out, "$JCB|$PK1.IOException|: gone\n$JST|$PK2|Io.read|(Io.java:3)");
  EXPECT_EQ(restore(out, h.dictionary()), input);
}

TEST(JavaStackCompress, NeverLongerThanTheInput) {
  PluginHarness h;
  // A lone head line gains a summary line: the rewrite would be longer.
  const std::string input = "Exception in thread \"main\" java.lang.Error";
  // When the rewrite would be longer, the input itself comes back, without rows or notes.
  EXPECT_EQ(h.compress_text(JavaStackPlugin(), input), input);
}

TEST(JavaStackCompress, CauseAndFrameBecomeRowsWithoutAConverter) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = "Caused by: java.io.IOException: gone\n\tat com.acme.Io.read(Io.java:3)\n";
  const auto result = h.run(JavaStackPlugin(), input);
  test_support::expect_plain_text_result(result, "java_stack");
  EXPECT_EQ(result.tokens[0].str(), "$JCB|$PK1.IOException|: gone\n$JST|$PK2|Io.read|(Io.java:3)\n");
}

// ---- Restoration ---------------------------------------------------------------

TEST(JavaStackRestore, OnlyRowsChange) {
  // The dictionary is filled by hand, so restoration is checked apart from compression.
  core::dictionary_engine::Dictionary dict;
  dict.packages["$PK1"] = "org.acme";
  // A reference in ordinary text is not replaced, and both kinds of line end survive. The $JCB
  // line lacks its second field and the $JEX line its third, so neither counts as a row and both
  // stay as they are.
  EXPECT_EQ(restore("keep $PK1 here\r\n$JST|$PK1|A.b|(A.java:1)\r\n$JCB|x\n$JEX|a|b\nlast", dict),
            "keep $PK1 here\r\n\tat org.acme.A.b(A.java:1)\r\n$JCB|x\n$JEX|a|b\nlast");
  EXPECT_EQ(restore("$JST|$PK1|A.b|(A.java:1)", dict), "\tat org.acme.A.b(A.java:1)");
  EXPECT_EQ(restore("no rows\n"), "no rows\n");
}

// ---- Real JVM output -----------------------------------------------------------

TEST(JavaStackFixtures, ShortCauseChainStaysAsItIs) {
  // Its rows save less than the summary line costs.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = read_fixture("../fixtures/real/java/cause_chain.txt");
  EXPECT_EQ(h.compress_text(JavaStackPlugin(), input), input);
}

TEST(JavaStackFixtures, RepeatedCauseChainRoundTripsItsLines) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string chain = read_fixture("../fixtures/real/java/cause_chain.txt");
  // The copies are joined directly, so the next head has to end the block before it.
  const std::string input = chain + chain + chain;
  const std::string out = h.compress_text(JavaStackPlugin(), input);
  EXPECT_LT(out.size(), input.size());
  // The summary says 1 although the input has three heads: it is counted after the repeats were
  // folded.
  EXPECT_EQ(restore(out, h.dictionary()), chain +
                                              "[DUPLICATE] Same exception occurred 3 times (first shown)\n"
                                              "[SUMMARY] 1 exceptions: 1 IllegalStateException\n");
}

TEST(JavaStackFixtures, DeepRecursionIsCut) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = read_fixture("../fixtures/real/java/deep_recursion.txt");
  const std::string out = h.compress_text(JavaStackPlugin(), input);
  const std::string restored = restore(out, h.dictionary());
  // The note's position is searched for, so the test need not repeat the fixture's frames.
  const size_t note = restored.find("[STACK] 26 frames (first 20 shown, 6 omitted)\n");
  // This has to stop the test: with npos, the substr(note) call below would throw
  // std::out_of_range.
  ASSERT_NE(note, std::string::npos) << restored;
  // Lines before the note are restored byte for byte, so the same offset marks the same place in
  // the input and in the restored text.
  EXPECT_EQ(restored.substr(0, note), input.substr(0, note));
  EXPECT_EQ(restored.substr(note), "[STACK] 26 frames (first 20 shown, 6 omitted)\n"
                                   "[SUMMARY] 1 exceptions: 1 NullPointerException\n");
}

TEST(JavaStackFixtures, SuppressedSectionsFold) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = read_fixture("../fixtures/real/java/suppressed.txt");
  const std::string out = h.compress_text(JavaStackPlugin(), input);
  const std::string restored = restore(out, h.dictionary());
  // The count of 3 includes the section shown, and suppressed types do not enter the summary,
  // which lists the head's type alone.
  EXPECT_EQ(restored,
            "Exception in thread \"main\" java.lang.RuntimeException: close failed\n"
            "\tat org.example.app.Main.main(Main.java:23)\n"
            "\tSuppressed: java.lang.IllegalArgumentException: resource 0\n"
            // A suppressed frame comes back with the one tab of a frame row.
            "\tat org.example.app.Main.main(Main.java:25)\n"
            "[SUPPRESSED] 3 exceptions (details omitted)\n"
            "[SUMMARY] 1 exceptions: 1 RuntimeException\n");
}

}  // namespace
}  // namespace quellarix::plugins::java_stack_plugin
