/*
 * Drives the Rust and Go plugin from end to end: its detection score, the text it compresses to,
 * and the restoration of that text through the dictionary. Small inputs pin down single rules,
 * seeded random lines hold the fast scoring to the plain patterns, and recorded tool outputs check
 * that errors and locations survive. Tests that restore compress first and then use the dictionary
 * filled by the same harness. A harness made without a dictionary leaves paths in full, which the
 * plain text comparisons count on.
 */
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/rust_go_plugin/methods.hpp"
#include "plugins/rust_go_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"
#include "plugins/rust_go_plugin/patterns.hpp"

namespace quellarix::plugins::rust_go_plugin {
namespace {

using test_support::PluginHarness;
using test_support::read_fixture;

// The name includes the tool's directory, as in go/run_panic_goroutine_dump.txt.
std::string fixture(std::string_view name) {
  return read_fixture("../fixtures/real/" + std::string(name));
}

// Adds no line end of its own, so a caller that wants lines puts one into the text. Zero or a
// negative count gives an empty string.
std::string repeated(std::string_view line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// What restoration makes of a result: the references of its rows expanded.
std::string restore(std::string_view compressed, const core::dictionary_engine::Dictionary& dict) {
  return test_support::restore_with<RustGoPlugin>(compressed, dict);
}

// A text is let through on the first literal found, whatever its ASCII case, or failing that on
// the first pattern that matches. With a literal hit no regular expression has to be built. A gate
// with both lists empty admits nothing.
bool gate_admits(const core::plugin::DetectGate& gate, std::string_view text) {
  for (std::string_view literal : gate.literals) {
    if (core::text::contains_ignore_ascii_case(text, literal)) return true;
  }
  for (std::string_view pattern : gate.patterns) {
    if (core::regex::Regex(pattern).is_match(text)) return true;
  }
  return false;
}

TEST(RustGoPlugin, DescribesItself) {
  const RustGoPlugin plugin;
  EXPECT_EQ(plugin.name(), "rust_go");
  EXPECT_EQ(plugin.priority(), 185);
  EXPECT_EQ(plugin.next_plugins(), std::vector<std::string_view>{"smart_path"});
  // Lossy, since folded runs and dropped gutter rows leave nothing behind from which they could be
  // rebuilt.
  EXPECT_EQ(plugin.fidelity(), core::plugin::Fidelity::Lossy);
}

TEST(RustGoDetect, ScoresTheFirstFifteenLines) {
  PluginHarness h;
  const RustGoPlugin plugin;
  EXPECT_EQ(h.detect(plugin, ""), std::nullopt);
  // An error code is worth 4 points and there is one line, so the ratio would be 4; the confidence
  // is bounded at 1.0.
  EXPECT_EQ(h.detect(plugin, "error[E0308]: mismatched types\n"), 1.0f);

  const std::string fourteen_plain = repeated("plain line\n", 14);
  // On the fifteenth line the head still gives full confidence: it settles the matter instead of
  // being averaged over fourteen plain lines.
  EXPECT_EQ(h.detect(plugin, fourteen_plain + "running 2 tests\n"), 1.0f);
  // One more plain line moves the head to the sixteenth place, outside the window.
  EXPECT_EQ(h.detect(plugin, fourteen_plain + "plain line\nrunning 2 tests\n"), std::nullopt);

  // The opening "error:" earns 2 points, and 2/15 is too little for an answer.
  const std::string one_error = "error: could not compile\n" + repeated("plain line\n", 14);
  EXPECT_EQ(h.detect(plugin, one_error), std::nullopt);
  // The arrow row adds 1 point, which makes 3/15 and is enough. Thirteen plain lines keep the text
  // at fifteen lines, so the divisor is the same as in the case above.
  const std::string with_arrow =
      "error: could not compile\n --> src/a.rs:1:2\n" + repeated("plain line\n", 13);
  EXPECT_EQ(h.detect(plugin, with_arrow), 3.0f / 15.0f);
}

TEST(RustGoDetect, LinePoints) {
  // The phrase is looked for with a blank in front, so at the very start of a line it earns
  // nothing.
  EXPECT_EQ(methods::line_points("test result: ok. 1 passed"), 0);
  EXPECT_EQ(methods::line_points(" test result: ok. 1 passed"), 2);
  // Two points for the warning opening and two for the phrase.
  EXPECT_EQ(methods::line_points("warning: unexpected argument"), 4);
  // An error code shuts out the points for the phrase, so this is 4 and not 6.
  EXPECT_EQ(methods::line_points("error[E0425]: unexpected argument"), 4);
  EXPECT_EQ(methods::line_points("    Finished `dev` profile [unoptimized] target(s) in 1s"), 2);
  EXPECT_EQ(methods::line_points("cargo test --lib"), 2);
  EXPECT_EQ(methods::line_points("goroutine 1 [running]:"), 1);
  EXPECT_EQ(methods::line_points("--- FAIL: TestAdd (0.00s)"), 2);
  // Each opening counts only at the very start of the line.
  for (const std::string_view opening : {"panic: ", "error:", "Usage:", "tip:", "=== RUN", "--- PASS", "PASS"}) {
    const std::string line = std::string(opening) + "x";
    EXPECT_EQ(methods::line_points(line), 2) << line;
    // A letter in front moves the opening off the start, and in the next check a letter less
    // leaves it incomplete; both must bring the score down to zero.
    EXPECT_EQ(methods::line_points("x" + line), 0) << line;
    EXPECT_EQ(methods::line_points(line.substr(0, opening.size() - 1)), 0) << line;
  }
  // Frames, arrows and progress marks, with the white space \s allows.
  EXPECT_EQ(methods::line_points("\t/src/main.go:12 +0x1d"), 1);
  EXPECT_EQ(methods::line_points("\v/src/main.go:12"), 1);
  EXPECT_EQ(methods::line_points("\xE2\x80\x83/src/main.go:12"), 1);
  EXPECT_EQ(methods::line_points("/src/main.go:12"), 0);
  EXPECT_EQ(methods::line_points("  --> src/a.rs:1:2"), 1);
  EXPECT_EQ(methods::line_points("  ..F.s 12/40"), 1);
  EXPECT_EQ(methods::line_points("x..F"), 0);
}

// The points of a line as the patterns and literals themselves give them,
// without the byte tests in front of them.
int points_by_the_patterns(std::string_view line) {
  // The sums below are the reference for methods::line_points, so a change to the scoring has to
  // be made in both places.
  const auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
  int points = 0;
  // An error code excludes the openings and the phrase in the else branch, while the tests after
  // the branch can still add to its 4 points.
  if (line.starts_with("error[E")) {
    points += 4;
  } else {
    // There are two groups of 2 points. "warning: unexpected argument" earns both and gets 4, but
    // several hits inside one group count once.
    if (line.starts_with("warning: ") || line.starts_with("panic: ")) points += 2;
    if (line.starts_with("error:") || line.starts_with("Usage:") || line.starts_with("tip:") ||
        has("unexpected argument") || (line.starts_with("cargo ") && has(" test"))) {
      points += 2;
    }
  }
  if (has(" test result:")) points += 2;
  const std::string_view indented = core::text::trim_start(line);
  // "Finished" needs its tail as well, so an ordinary sentence that opens with the word scores
  // nothing.
  if (indented.starts_with("Compiling ") || (indented.starts_with("Finished ") && has("] target(s) in"))) points += 2;
  if (dot_progress_re().is_match(core::text::trim(line))) points += 1;
  for (std::string_view p : {"=== RUN", "--- PASS", "--- FAIL", "PASS"}) {
    // No line can open with two of these, so the first hit ends the search.
    if (line.starts_with(p)) {
      points += 2;
      break;
    }
  }
  if (line.starts_with("note:")) points += 1;
  // The three patterns share a single point, however many of them match.
  if (arrow_re().is_match(line) || goroutine_re().is_match(line) || frame_re().is_match(line)) points += 1;
  return points;
}

// Lines edited with marks, blanks of every script, digits, colons and the
// literals: the byte tests in front of the patterns change no line's points.
TEST(RustGoDetect, LinePointsAsThePatternsGiveThem) {
  const std::vector<std::string> lines = {
      "\t/src/main.go:12 +0x1d", "  --> src/a.rs:1:2", "  ..F.s 12/40", "..iIsSuUeEfF", "goroutine 1 [running]:",
      "test result: ok. 1 passed", "error: unexpected argument '--x' found", "    Finished `dev` profile [x] target(s) in 1s",
      "\xE2\x80\x83/src/main.go:12", "    main.go:7: about to exit",
  };
  const std::vector<std::string> pieces = {":", "1", "\xD9\xA3", " ", "\t", "\v", "\r", "\xC2\xA0", "\xE2\x80\x83",
                                           ".", "F", "x", "a", "+0x1f", "-->", " test result:", "unexpected argument",
                                           "/", "\xFF"};
  // With a fixed seed the generator draws the same numbers on each run, so a failing line turns up
  // again.
  std::mt19937 rng(57);
  int scored = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[rng() % lines.size()];
    // About one line in four goes through unedited, which keeps complete matches among the
    // samples.
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    const int expected = points_by_the_patterns(line);
    ASSERT_EQ(methods::line_points(line), expected) << line;
    if (expected > 0) ++scored;
  }
  // Two scorers that agreed on zeros alone would prove little, so more than a quarter of the 20000
  // lines must earn points.
  EXPECT_GT(scored, 5000);
}

TEST(RustGoCompress, EmptyAndUnshortenedTextsComeBackAsTheyAre) {
  PluginHarness h;
  const RustGoPlugin plugin;
  const core::plugin::CompressResult result = h.run(plugin, "");
  test_support::expect_plain_text_result(result, "rust_go");
  // An empty text still gives one token, which holds the empty string.
  EXPECT_EQ(result.tokens[0].str(), "");
  EXPECT_EQ(h.compress_text(plugin, "note: nothing to fold"), "note: nothing to fold");
  // A path with a drive letter does not match the arrow pattern, so the row passes through
  // unchanged.
  EXPECT_EQ(h.compress_text(plugin, " --> C:\\src\\main.rs:4:18\n"), " --> C:\\src\\main.rs:4:18\n");
}

TEST(RustGoCompress, RustcErrorBlockKeepsItsMessageLocationSourceAndLabels) {
  const std::string location = " --> /home/dev/project/src/main.rs:2:18\n";
  const std::string input =
      "error[E0308]: mismatched types\n" + location +
      "  |\n"
      "2 |     let n: u32 = units::count(items);\n"
      "  |            ---   ^^^^^^^^^^^^^^^^^^^ expected `u32`, found `usize`\n"
      "  |            |\n"
      "  |            expected due to this\n"
      "  |\n";
  // With a dictionary the location's directory can be swapped for a reference, and the restoration
  // at the end needs the entries gathered here.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(RustGoPlugin(), input);
  const std::vector<std::string_view> lines = core::text::split_lines(out);
  // Eight rows become five: the two empty gutter rows and the row with a lone bar behind the
  // gutter go.
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "error[E0308]: mismatched types");
  // The directory alone turns into a reference; file name, line and column stay readable.
  EXPECT_TRUE(lines[1].starts_with(" --> $P")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("/main.rs:2:18"));
  EXPECT_EQ(lines[2], "2 |     let n: u32 = units::count(items);");
  // The gutter bar becomes a blank instead of being cut out, so the marks still stand under the
  // words they belong to. Three columns of gutter and twelve blanks came before the dashes, and
  // now there are fifteen blanks.
  EXPECT_EQ(lines[3], "               ---   ^^^^^^^^^^^^^^^^^^^ expected `u32`, found `usize`");
  EXPECT_EQ(lines[4], "               expected due to this");
  // Restoring brings back the directory, but not the dropped rows or the bars.
  EXPECT_EQ(restore(out, h.dictionary()),
            "error[E0308]: mismatched types\n" + location +
                "2 |     let n: u32 = units::count(items);\n"
                "               ---   ^^^^^^^^^^^^^^^^^^^ expected `u32`, found `usize`\n"
                "               expected due to this\n");
}

// Runs of blanks inside the rows shrink to one, and the four blanks that open the frame become a
// tab.
TEST(RustGoCompress, GoroutineAndFrameRowsNormaliseTheirWhitespace) {
  PluginHarness h;
  EXPECT_EQ(h.compress_text(RustGoPlugin(), "goroutine  7  [running]:\n    /x/y.go:3   +0x1f\n"),
            "goroutine 7 [running]:\n\t/x/y.go:3 +0x1f\n");
}

// A frame opens with any white space: a vertical tab, a no-break space or
// an ideographic space as well as a blank or a tab.
TEST(RustGoCompress, FramesOpenWithAnyWhiteSpace) {
  PluginHarness h;
  for (const std::string_view opening : {"\v", "\f", "\xC2\xA0", "\xE3\x80\x80", " \t"}) {
    const std::string text = "goroutine 7 [running]:\n" + std::string(opening) + "/x/y.go:3 +0x1f\n";
    EXPECT_EQ(h.compress_text(RustGoPlugin(), text), "goroutine 7 [running]:\n\t/x/y.go:3 +0x1f\n") << opening;
  }
}

// Both bars turn into blanks, so the caret keeps its column, and rows made of nothing but bars go.
TEST(RustGoCompress, MultiLineSpanLabelsLoseOnlyTheirBars) {
  PluginHarness h;
  EXPECT_EQ(h.compress_text(RustGoPlugin(), "  | |_____^ expected `()`, found `i32`\n  | |\n   |\n"),
            "     _____^ expected `()`, found `i32`\n");
}

TEST(RustGoCompress, StatisticsFollowTheCompactedTextWhenTheyFit) {
  // Thirty rows of 4 bytes, used twice, free 240 bytes. The statistics line takes 101 with its
  // line feed, so there is room for it.
  const std::string gutter = repeated("  |\n", 30);
  const std::string input = "error[E0308]: mismatched types\n --> src/a.rs:1:1\n" + gutter +
                            "error[E0308]: mismatched types\n --> src/a.rs:2:1\n" + gutter +
                            "error: could not compile `app` due to 2 previous errors\n";
  PluginHarness h;
  EXPECT_EQ(h.compress_text(RustGoPlugin(), input),
            "error[E0308]: mismatched types\n --> src/a.rs:1:1\n"
            "error[E0308]: mismatched types\n --> src/a.rs:2:1\n"
            "error: could not compile `app` due to 2 previous errors\n"
            "[ERROR_STATS] error[E0308] occurred 2 times; "
            "error: could not compile `app` due to 2 previous errors\n");

  // Too little saved for the statistics: the compacted text alone.
  const std::string tight = "error[E0308]: a\n  |\nerror[E0308]: b\n  |\n";
  // Dropping two gutter rows frees 8 bytes, far less than a statistics line takes.
  EXPECT_EQ(h.compress_text(RustGoPlugin(), tight), "error[E0308]: a\nerror[E0308]: b\n");
}

TEST(RustGoCompress, StatisticsCountEachLineOnceAndRepeatedCodesFirst) {
  // A line that names a code twice counts once, and a code seen on a single line is no repetition,
  // so there is nothing to report.
  EXPECT_EQ(methods::extract_error_code_stats("error[E0308] and error[E0308]\n"), std::nullopt);
  EXPECT_EQ(methods::extract_error_code_stats("error[E0308]: a\nerror[E0425]: b\n"), std::nullopt);
  // E0425 stands on three lines and E0308 on two, so E0425 leads although E0308 came first. E0277
  // appears once and is left out. The closing messages follow the counts, the indented one without
  // its indent.
  EXPECT_EQ(methods::extract_error_code_stats(
                "error[E0308]: a\nerror[E0425]: b\nerror[E0425]: c\nerror[E0308]: d\n"
                "error[E0425]: e\nerror[E0277]: f\n  error: could not compile\n"
                "For more information about this error, try `rustc --explain E0308`.\n"),
            "[ERROR_STATS] error[E0425] occurred 3 times; error[E0308] occurred 2 times; "
            "error: could not compile; "
            "For more information about this error, try `rustc --explain E0308`.");
}

TEST(RustGoCompress, LineEndsFollowTheSlice) {
  PluginHarness h;
  const std::string crates = repeated("   Compiling some_crate_name v0.1.0 (/work/crates/x)\r\n", 4);
  // The folded row ends in a bare line feed although the crates ended in carriage return and line
  // feed; the neighbours outside the fold keep their own ends.
  EXPECT_EQ(h.compress_text(RustGoPlugin(), "note: a\r\n" + crates + "done\r\n"),
            "note: a\r\n[CARGO] Compiling 4 crates (details suppressed)\ndone\r\n");
  // Cutting two bytes takes the last line end away, and the folded row must then have none either.
  const std::string no_final = crates.substr(0, crates.size() - 2);
  EXPECT_EQ(h.compress_text(RustGoPlugin(), no_final),
            "[CARGO] Compiling 4 crates (details suppressed)");
}

// An error the fold swallowed comes back at the end; a crate whose name
// holds a failure word reports nothing and stays folded.
TEST(RustGoCompress, LostErrorWordIsKept) {
  // Both members own their text, as some inputs are put together at run time and views of them
  // would dangle.
  struct Case {
    std::string input;
    std::string compact;
  };
  // Rows are split at line feeds, so in the last case the carriage return and the error behind it
  // belong to the fourth crate's line. The fold counts that line, which makes 4 crates, and then
  // puts it back without its indent. In the other cases error, fatal and panic sit inside crate
  // names, so no row returns.
  const Case cases[] = {
      {repeated("   Compiling error-chain-helpers v0.12.4\n", 4), "[CARGO] Compiling 4 crates (details suppressed)\n"},
      {"   Compiling error-chain v0.12.4\n   Compiling fatal-signals v1.0.0\n   Compiling panic_unwind v0.1.0\n",
       "[CARGO] Compiling 3 crates (details suppressed)\n"},
      // A redraw left the error on the line of the last crate.
      {repeated("   Compiling error-chain v0.12.4\n", 3) +
           "   Compiling shop v0.1.0 (/w/shop)\rerror: could not compile `shop` due to 1 previous error\n",
       "[CARGO] Compiling 4 crates (details suppressed)\n"
       "Compiling shop v0.1.0 (/w/shop)\rerror: could not compile `shop` due to 1 previous error\n"},
  };
  PluginHarness h;
  for (const Case& c : cases) EXPECT_EQ(h.compress_text(RustGoPlugin(), c.input), c.compact) << c.input;
}

TEST(RustGoRestore, RestorationResolvesTheRowsFilesAndKeepsEveryOtherByte) {
  core::dictionary_engine::Dictionary dict;
  dict.paths["$P1"] = "/tmp/fx/gopanic";
  dict.paths["$P2"] = "/home/dev/project/src";
  EXPECT_EQ(restore("\t$P1/main.go:42 +0x185\r\n  --> $P2/main.rs:2:18", dict),
            "\t/tmp/fx/gopanic/main.go:42 +0x185\r\n  --> /home/dev/project/src/main.rs:2:18");
  const std::string foreign =
      "goroutine  7   [running]:\n    a.go:12\necho $HOME\r\n  --> src/a.rs:1:1\nlast";
  // Restoration must not tidy up: the uneven blanks stay, and $HOME is no entry of the dictionary.
  EXPECT_EQ(restore(foreign, dict), foreign);
  // A reference the dictionary does not know stays as written.
  EXPECT_EQ(restore("  --> $P9/a.rs:1:1\n", dict), "  --> $P9/a.rs:1:1\n");
}

TEST(RustGoRestore, GoroutineDumpRoundTripsThroughTheDictionary) {
  const std::string dump = fixture("go/run_panic_goroutine_dump.txt");
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = h.compress_text(RustGoPlugin(), dump);
  EXPECT_LT(out.size(), dump.size());
  EXPECT_TRUE(core::text::contains(out, "goroutine 18 [chan receive]:\n"));
  // The dump comes back byte for byte although the plugin is lossy in general: what was shortened
  // here is what the dictionary can undo.
  EXPECT_EQ(restore(out, h.dictionary()), dump);
}

const std::vector<std::string_view> kFixtures = {
    "cargo/build_type_errors_and_unused_variable.txt",
    "cargo/clippy_six_warnings.txt",
    "cargo/test_three_passing.txt",
    "cargo/test_two_failures_backtrace.txt",
    "cargo/test_two_failures_one_ignored.txt",
    "cargo/usage_error_unexpected_argument.txt",
    "go/test_v_failures_subtests_skip.txt",
    "go/test_v_two_packages_pass.txt",
    "go/test_v_panic_in_test.txt",
    "go/run_panic_goroutine_dump.txt",
};

// Lines a reader needs from a toolchain's output: its errors, failures,
// panics and locations.
bool must_stay(std::string_view line) {
  // Trimming first lets indented arrows and failed Go subtests count as well.
  const std::string_view t = core::text::trim(line);
  return t.starts_with("error") || t.starts_with("-->") || t.starts_with("panic") ||
         core::text::contains(t, "panicked at") || t.starts_with("--- FAIL") ||
         core::text::contains(t, "FAILED");
}

TEST(RustGoRealOutput, DetectedShrunkAndEveryErrorLineKept) {
  const RustGoPlugin plugin;
  for (std::string_view name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string input = fixture(name);
    // A new harness without a dictionary for each fixture, so location rows keep their full paths
    // and can be looked for in the output.
    PluginHarness h;
    EXPECT_TRUE(gate_admits(plugin.gate(), input));
    EXPECT_TRUE(h.detect(plugin, input).has_value());
    const std::string out = h.compress_text(plugin, input);
    EXPECT_LE(out.size(), input.size());
    for (std::string_view line : core::text::split_lines(input)) {
      if (!must_stay(line)) continue;
      // A failed test's line may come back shortened to its name.
      const std::string_view kept = core::text::contains(line, " ... FAILED") ? line
                                    : core::text::starts_with_ignore_ascii_case(line, "--- FAIL")
                                        ? line.substr(0, line.find(" ("))
                                        : core::text::trim(line);
      // An unindented Go failure is looked for without its duration; if no bracket follows, find
      // gives npos and substr keeps the whole line. An indented subtest failure falls to the last
      // branch, so its duration must still be there.
      EXPECT_TRUE(core::text::contains(out, kept)) << line;
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::rust_go_plugin
