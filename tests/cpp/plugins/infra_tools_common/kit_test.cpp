/*
 * Pins the helpers that infrastructure plugins share for shortening tool output, from single-line
 * functions up to the full compaction path. The small ones pick the heading line, spot error
 * lines, resolve carriage-return redraws, fold blanks, put a lost error line back and expand
 * dictionary references. run_compactor builds on such steps: it strips escape sequences, calls the
 * given compactor, restores a lost error line unless told to skip that, keeps the input's line
 * end, and returns the text instead when the result is empty or longer. compress_with_compactor
 * wraps that outcome in a plugin result with one token.
 */
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dictionary_engine/engine.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::infra_tools_common {
namespace {

using test_support::TextCase;

// ---- push_anchor ----------------------------------------------------------------

struct AnchorCase {
  const char* name;
  std::string_view text;
  std::optional<std::string_view> anchor;  // nothing appended when absent
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class PushAnchorTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(PushAnchorTest, AppendsFirstNonBlankLineTrimmedAfterEarlierEntries) {
  const AnchorCase& c = GetParam();
  // The list starts with an entry so that each case also proves that push_anchor appends and
  // leaves earlier entries alone, even when it finds no line to add.
  LineList lines = {"earlier"};
  push_anchor(lines, c.text);
  LineList expected = {"earlier"};
  if (c.anchor) expected.emplace_back(*c.anchor);
  EXPECT_EQ(lines, expected);
}

// White space is trimmed at both ends, and that includes the "\r" of a CRLF line end. Bytes that
// are not valid UTF-8 count as content and pass through unchanged. The literal before "deploy" is
// split because d and e are hex digits and would otherwise be read as part of the \x80 escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushAnchorTest,
    ::testing::Values(
        AnchorCase{"blank_lines_before", "\n   \n  make all  \nnext", "make all"},
        AnchorCase{"only_blank_lines", "   \n\t\n", std::nullopt},
        AnchorCase{"empty_text", "", std::nullopt},
        AnchorCase{"single_line_without_feed", "cmd", "cmd"},
        AnchorCase{"crlf_line_end", "\r\n first \r\nsecond", "first"},
        // U+00A0 and U+3000 are Unicode white space; they make a line blank.
        AnchorCase{"unicode_blank_line", "\xC2\xA0\xE3\x80\x80\n\xE3\x80\x80" "deploy\xC2\xA0", "deploy"},
        AnchorCase{"invalid_utf8_kept", "\n\xFF\xFE tail", "\xFF\xFE tail"}),
    test_support::CaseName{});

TEST(PushAnchor, HugeSingleLineIsTakenWhole) {
  const std::string line(1 << 20, 'x');
  LineList lines;
  // The text is a temporary that is gone before lines[0] is read, so the entry must own its bytes
  // and cannot be a view into the text.
  push_anchor(lines, "\n\n" + line + "\n");
  // ASSERT stops the test here on a wrong size, so lines[0] is never read from an empty list.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], line);
}

// ---- is_error_line --------------------------------------------------------------

struct ErrorLineCase {
  const char* name;
  std::string_view line;
  bool error;
};

void PrintTo(const ErrorLineCase& c, std::ostream* os) { *os << c.name; }

class IsErrorLineTest : public ::testing::TestWithParam<ErrorLineCase> {};

// The words are error, failed, fatal, panic and rollback. They match anywhere in the line, so
// "terror" counts, and so does "Errors: 0", which reports no error at all. "fail" on its own does
// not match, because the word looked for is "failed".
TEST_P(IsErrorLineTest, FindsTheFiveWordsAfterAsciiLowerCasing) {
  EXPECT_EQ(is_error_line(GetParam().line), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsErrorLineTest,
    ::testing::Values(ErrorLineCase{"errors_count", "Errors: 0", true},
                      ErrorLineCase{"rollback_upper", "ROLLBACK_COMPLETE", true},
                      ErrorLineCase{"inside_word", "terror", true},
                      ErrorLineCase{"failed_upper", "build FAILED", true},
                      ErrorLineCase{"fatal", "Fatal: bad object", true},
                      ErrorLineCase{"panic", "thread main PANICKED", true},
                      ErrorLineCase{"german_word", "Fehler", false},
                      // "\xC3\x89" is a non-ASCII capital E: it is not folded.
                      ErrorLineCase{"non_ascii_capital", "\xC3\x89RROR", false},
                      // The Kelvin sign (U+212A) must not stand for "k".
                      ErrorLineCase{"kelvin_sign_is_no_k", "rollbac\xE2\x84\xAA", false},
                      ErrorLineCase{"fail_alone", "fail", false},
                      ErrorLineCase{"empty", "", false},
                      ErrorLineCase{"invalid_utf8_around", "\xFF" "error\xFE", true}),
    test_support::CaseName{});

// ---- visible_after_redraws ------------------------------------------------------

class VisibleAfterRedrawsTest : public ::testing::TestWithParam<TextCase> {};

// The input is one line in which each "\r" starts a new state over the old one. Trailing carriage
// returns are set aside first, then the text after the last remaining one is the result:
// "10%\r100% done\r\r" gives "100% done". If an overwritten state held an error, the whole line
// stays, with its "\r".
TEST_P(VisibleAfterRedrawsTest, KeepsLastStateUnlessAnErrorWasOverwritten) {
  EXPECT_EQ(visible_after_redraws(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleAfterRedrawsTest,
    ::testing::Values(TextCase{"no_carriage_return", "plain", "plain"},
                      TextCase{"progress", "10%\r55%\r100%", "100%"},
                      // A final "\r" returns the cursor and overwrites nothing.
                      TextCase{"ends_in_carriage_return", "done\r", "done"},
                      TextCase{"progress_then_final_carriage_returns", "10%\r100% done\r\r", "100% done"},
                      TextCase{"overwritten_error_keeps_line", "Error: disk full\rretrying",
                                 "Error: disk full\rretrying"},
                      TextCase{"error_in_last_state_only", "10%\rbuild failed", "build failed"},
                      // The word is cut by the redraw, so no error was shown.
                      TextCase{"word_split_by_redraw", "err\ror", "or"}),
    test_support::CaseName{});

// ---- compact_spaces -------------------------------------------------------------

class CompactSpacesTest : public ::testing::TestWithParam<TextCase> {};

// A run of two or more blanks or tabs becomes one space, while a single tab stays a tab. A line
// feed breaks a run, so "a  \n  b" keeps one space on each side of it. At the ends of the text
// line feeds are trimmed too, which is why an all-blank text becomes empty.
TEST_P(CompactSpacesTest, TrimsAndFoldsBlankRuns) {
  EXPECT_EQ(compact_spaces(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactSpacesTest,
    ::testing::Values(TextCase{"mixed_runs", "  a   b\t\tc  ", "a b c"},
                      TextCase{"single_tab_kept", "a\tb", "a\tb"},
                      TextCase{"line_feed_kept", "a  \n  b", "a \n b"},
                      TextCase{"all_blank", " \t \n ", ""},
                      TextCase{"tab_then_blank", "a\t b", "a b"},
                      // NBSP is trimmed at the ends but is no blank inside.
                      TextCase{"nbsp_inside_kept", "\xC2\xA0x\xC2\xA0\xC2\xA0y\xC2\xA0",
                                 "x\xC2\xA0\xC2\xA0y"}),
    test_support::CaseName{});

// ---- keep_error_signal ----------------------------------------------------------

struct SignalCase {
  const char* name;
  std::string_view raw;
  std::string_view compacted;
  std::string_view expected;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class KeepErrorSignalTest : public ::testing::TestWithParam<SignalCase> {};

// A compaction that holds any signal word counts as having kept the error, even if it is only
// "errors=0" and the line itself is gone. Otherwise the first error line of the raw text is added,
// trimmed, and later ones are not.
TEST_P(KeepErrorSignalTest, AddsFirstErrorLineOnlyWhenTheCompactionLostEveryOne) {
  const SignalCase& c = GetParam();
  EXPECT_EQ(keep_error_signal(c.raw, std::string(c.compacted)), c.expected);
}

// "failed" is no signal here, although is_error_line accepts it. The later cases fix the position:
// the line goes before the first compacted row that the raw text shows only after it, and at the
// end if there is none. In row_cut_from_the_line_itself, "step two" comes from the error line and
// is ignored, while "end of the log" follows it, so the line lands between the two.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepErrorSignalTest,
    ::testing::Values(
        SignalCase{"first_error_line_trimmed", "ok\nError: disk full\nfatal: x", "summary",
                   "summary\nError: disk full"},
        SignalCase{"compacted_mentions_errors", "ok\nError: disk full", "summary errors=0",
                   "summary errors=0"},
        SignalCase{"failed_is_no_signal", "build failed", "summary", "summary"},
        SignalCase{"empty_compacted", "ok\n  PANIC at the disco  \n", "", "\nPANIC at the disco"},
        SignalCase{"no_error_in_raw", "all good", "", ""},
        SignalCase{"error_on_first_line", "fatal: not a repo\nok", "x", "x\nfatal: not a repo"},
        SignalCase{"crlf_line", "a\r\n error \r\nb", "s", "s\nerror"},
        SignalCase{"error_on_last_line_without_feed", "a\nb\nlast ERROR", "s", "s\nlast ERROR"},
        SignalCase{"non_ascii_capital_is_no_signal", "\xC3\x89RROR", "s", "s"},
        // Where the line goes back: among the rows of what came before it,
        // before the first row of a line that followed it.
        SignalCase{"before_the_row_of_the_next_line",
                   "=== session starts ===\nrootdir: /src fatal: no repo\ncollected 3 items\n",
                   "=== session starts ===\ncollected 3 items",
                   "=== session starts ===\nrootdir: /src fatal: no repo\ncollected 3 items"},
        // A row cut from a later line stands for it too.
        SignalCase{"before_a_row_cut_from_a_later_line",
                   "platform x\nrootdir: /src fatal: no repo\ncollecting ... collected 5 items\n",
                   "collected 5 items\nCOUNTS passed=5",
                   "rootdir: /src fatal: no repo\ncollected 5 items\nCOUNTS passed=5"},
        SignalCase{"after_the_rows_of_earlier_lines", "first step done\nsecond step done\n  panic: boom\n",
                   "first step done\nsecond step done", "first step done\nsecond step done\npanic: boom"},
        // A row the text shows before the line as well as after it, or one
        // cut from the line itself, tells nothing of where the line stood.
        SignalCase{"rows_shown_on_both_sides", "======== rule\nerror: x\n======== rule\n", "======== rule",
                   "======== rule\nerror: x"},
        SignalCase{"row_cut_from_the_line_itself", "step one here\nstep two panic: boom\nend of the log\n",
                   "step two\nend of the log", "step two\nstep two panic: boom\nend of the log"},
        // Rows shorter than eight bytes stand anywhere.
        SignalCase{"short_rows_place_nothing", "start\nerror: x\ndone\n", "start\ndone", "start\ndone\nerror: x"},
        SignalCase{"crlf_rows", "head line\r\nerror: x\r\ntail line here\r\n", "tail line here",
                   "error: x\ntail line here"}),
    test_support::CaseName{});

TEST(KeepErrorSignal, PlacesALinePickedFromTheTextByWhereItStands) {
  // The picked lines hold only the error line; the whole text places it.
  const std::string_view raw = "=== session starts ===\n  fatal: no repo  \ncollected 3 items\n";
  // This text already contains "errors=0", so keep_error_signal would take the error as kept and
  // add nothing. That is why the search and the placing are separate calls: lost_error_signal sees
  // only the picked lines and the rows made from them, and put_back_line gets the finished text.
  const std::string compacted = "=== session starts ===\ncollected 3 items\nCOUNTS errors=0";
  const std::optional<std::string_view> lost = lost_error_signal("  fatal: no repo  \n", "=== session starts ===");
  // Ends the test if no line was found, because the next statement dereferences the optional.
  ASSERT_EQ(lost, std::optional<std::string_view>("fatal: no repo"));
  EXPECT_EQ(put_back_line(raw, *lost, compacted),
            "=== session starts ===\nfatal: no repo\ncollected 3 items\nCOUNTS errors=0");
  // The compaction need not hold the same error line; another line with a signal word is enough.
  EXPECT_EQ(lost_error_signal("fatal: no repo\n", "fatal: other"), std::nullopt);
}

// The only error line comes after 100000 harmless ones, so the search must not stop early. The
// summary is not a row of the raw text and gives no position, so the line goes to the end, without
// its blanks.
TEST(KeepErrorSignal, FindsTheErrorLineAfterManyLines) {
  std::string raw;
  for (int i = 0; i < 100000; ++i) raw += "step " + std::to_string(i) + " ok\n";
  raw += "  error: out of memory  \n";
  EXPECT_EQ(keep_error_signal(raw, "100000 steps"), "100000 steps\nerror: out of memory");
}

// ---- decompress_with_dict -------------------------------------------------------

core::dictionary_engine::Dictionary sample_dictionary() {
  core::dictionary_engine::Dictionary dict;
  dict.paths["$P1"] = "/usr/lib/app";
  dict.packages["$PK12"] = "serde_json";
  // The value mixes a reference this dictionary knows with one it does not, so that expansion
  // inside a value can be tested for both.
  dict.macros["$M4"] = "see $P1 and $X9";
  return dict;
}

class DecompressWithDictTest : public ::testing::TestWithParam<TextCase> {};

// A reference ends where its digits end, and a letter or underscore right after them makes it
// plain text: $PK12x and $P1_a stay, while $P1.a and $P1/bin are expanded. In "$$P1" the first
// dollar sign is kept and the rest is expanded. What the dictionary does not know stays as
// written, so ordinary shell text survives.
TEST_P(DecompressWithDictTest, ExpandsKnownReferencesOnly) {
  EXPECT_EQ(decompress_with_dict(GetParam().input, sample_dictionary()), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecompressWithDictTest,
    ::testing::Values(TextCase{"unknown_stays", "$P3", "$P3"},
                      TextCase{"glued_to_a_letter", "$PK12x", "$PK12x"},
                      TextCase{"glued_to_an_underscore", "$P1_a $P1.a", "$P1_a /usr/lib/app.a"},
                      TextCase{"lower_case_letter", "$p1", "$p1"},
                      TextCase{"tag_without_digits", "$JSON|", "$JSON|"},
                      TextCase{"lone_dollar", "$", "$"},
                      TextCase{"double_dollar_keeps_first", "$$P1", "$/usr/lib/app"},
                      TextCase{"digits_only_looked_up_as_is", "$12", "$12"},
                      TextCase{"in_running_text", "at $P1/bin, pkg $PK12.", "at /usr/lib/app/bin, pkg serde_json."},
                      // The dictionary expands what it knows inside a value and
                      // leaves the unknown $X9 as written.
                      TextCase{"value_with_references", "[$M4]", "[see /usr/lib/app and $X9]"},
                      TextCase{"no_reference", "plain \xFF text", "plain \xFF text"}),
    test_support::CaseName{});

// ---- final_line_end ---------------------------------------------------------------

TEST(FinalLineEnd, TheBytesThatEndTheLastLine) {
  // Only the end of the last line is returned, and CRLF comes back as a pair. An empty result
  // means that the text stops without a line end, which tells a caller to add none.
  EXPECT_EQ(final_line_end("a\nb\n"), "\n");
  EXPECT_EQ(final_line_end("a\r\nb\r\n"), "\r\n");
  EXPECT_EQ(final_line_end("a\nb"), "");
  EXPECT_EQ(final_line_end("a\r"), "\r");  // the pipeline ends lines at a lone CR too
  EXPECT_EQ(final_line_end("\n"), "\n");
  EXPECT_EQ(final_line_end(""), "");
}

// ---- fallback_if_anchor_only ----------------------------------------------------

TEST(FallbackIfAnchorOnly, RawTextUnlessSomethingFollowsTheAnchor) {
  // With fewer than two entries there is nothing besides the heading, so the raw text comes back
  // with its line end intact. Otherwise the entries are joined by line feeds with none at the end,
  // and an empty entry becomes a blank line.
  EXPECT_EQ(fallback_if_anchor_only({"cmd"}, "raw\ntext\n"), "raw\ntext\n");
  EXPECT_EQ(fallback_if_anchor_only({}, "raw"), "raw");
  EXPECT_EQ(fallback_if_anchor_only({"cmd", "SUMMARY"}, "raw"), "cmd\nSUMMARY");
  EXPECT_EQ(fallback_if_anchor_only({"cmd", "", "x"}, "raw"), "cmd\n\nx");
}

// ---- The compactor convention ---------------------------------------------------

TEST(CompactWithAnchor, AnchorHeadsTheSummaryAndNothingFoundGivesTheTextBack) {
  const std::string text = "\n$ make all\ncc -c a.c\ncc -c b.c\n";
  const std::string summary = compact_with_anchor(text, [](std::string_view stripped, LineList& lines) {
    // The callback gets the whole text, not just what follows the heading. It has four line feeds;
    // taking off the leading blank line and the command line leaves the two compile lines.
    lines.push_back("compiled " + std::to_string(std::count(stripped.begin(), stripped.end(), '\n') - 2));
  });
  EXPECT_EQ(summary, "$ make all\ncompiled 2");
  // The text comes back with its leading blank line, so nothing is trimmed when the callback adds
  // no entry.
  EXPECT_EQ(compact_with_anchor(text, [](std::string_view, LineList&) {}), text);
}

struct ConventionCase {
  const char* name;
  std::string_view text;
  std::string_view compactor_output;  // what the toy compactor returns
  // Keep puts a lost error line back into the result; Skip leaves it out.
  ErrorSignal signal;
  std::string_view expected;
};

void PrintTo(const ConventionCase& c, std::ostream* os) { *os << c.name; }

class RunCompactorTest : public ::testing::TestWithParam<ConventionCase> {};

// The toy compactor ignores its input and returns a fixed string, so what differs from that string
// in the result was done by run_compactor itself.
TEST_P(RunCompactorTest, StripsKeepsErrorsNeverExpandsNeverEmpties) {
  const ConventionCase& c = GetParam();
  const std::string got = run_compactor(
      c.text, [&c](std::string_view) { return std::string(c.compactor_output); }, c.signal);
  EXPECT_EQ(got, c.expected);
}

// The length is checked after the error line is back. In error_line_pushes_past_input "sum" alone
// would be short enough, but with the line it has 9 bytes against 7, so the input wins. In
// lost_error_line_kept 20 bytes beat 33. The line end is added behind the restored line, and a
// summary that already ends in one does not get a second.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunCompactorTest,
    ::testing::Values(
        ConventionCase{"shorter_summary_wins_keeping_the_line_end", "line one\nline two\nline three\n",
                       "3 lines", ErrorSignal::Keep, "3 lines\n"},
        ConventionCase{"crlf_line_end_kept", "line one\r\nline two\r\nline three\r\n", "3 lines",
                       ErrorSignal::Keep, "3 lines\r\n"},
        ConventionCase{"no_line_end_none_added", "line one\nline two\nline three", "3 lines",
                       ErrorSignal::Keep, "3 lines"},
        ConventionCase{"summary_with_its_own_line_end", "line one\nline two\nline three\n", "3 lines\n",
                       ErrorSignal::Keep, "3 lines\n"},
        ConventionCase{"longer_summary_refused", "ab", "a much longer summary", ErrorSignal::Keep, "ab"},
        ConventionCase{"lost_error_line_kept", "ok\nok\nERROR: boom\nok\nok\nok\nok\nok\n", "8 lines",
                       ErrorSignal::Keep, "8 lines\nERROR: boom\n"},
        ConventionCase{"lost_error_line_dropped_on_skip", "ok\nok\nERROR: boom\nok\nok\nok\nok\nok\n",
                       "8 lines", ErrorSignal::Skip, "8 lines\n"},
        // The kept error line made the result longer than the input.
        ConventionCase{"error_line_pushes_past_input", "error\nx", "sum", ErrorSignal::Keep, "error\nx"},
        ConventionCase{"empty_result_gives_text_back", "something", "", ErrorSignal::Keep, "something"}),
    test_support::CaseName{});

// "[1m" and "[0m" lack the escape byte, as in logs where it was lost, and must be removed too. The
// text is copied into seen because the view need not outlive the call.
TEST(RunCompactor, CompactorSeesTextWithoutEscapeSequencesOrNakedCodes) {
  std::string seen;
  run_compactor("\x1B[31mred\x1B[0m and [1mbold[0m\n", [&seen](std::string_view stripped) {
    seen = std::string(stripped);
    return seen;
  });
  EXPECT_EQ(seen, "red and bold\n");
}

// Giving up inside the compactor returns the text it was handed, which is already stripped. The
// final result is therefore the input without its escape sequences, not the raw bytes.
TEST(RunCompactor, AnchorOnlyCompactorGivesTheStrippedText) {
  const std::string text = "\x1B[1mheader\x1B[0m\nbody\n";
  const std::string got = run_compactor(text, [](std::string_view stripped) {
    return compact_with_anchor(stripped, [](std::string_view, LineList&) {});
  });
  EXPECT_EQ(got, "header\nbody\n");
}

TEST(CompressWithCompactor, OneTextTokenNoMetadataAndThePluginName) {
  const core::text_slicer::Slice slice = test_support::slice_of("a\nb\nc\n");
  const auto result =
      compress_with_compactor("toy", slice, [](std::string_view) { return std::string("abc"); });
  test_support::expect_plain_text_result(result, "toy");
  // The slice has 6 bytes and "abc" with the restored line feed has 4, so the rewrite is short
  // enough to be used.
  EXPECT_EQ(result.tokens[0].str(), "abc\n");
}

// An empty rewrite is fine when the text was empty as well; otherwise the text itself is returned,
// so content never vanishes entirely.
TEST(UnlessEmptied, OnlyAnEmptyRewriteOfANonEmptyTextIsRefused) {
  EXPECT_EQ(unless_emptied("x", ""), "x");
  EXPECT_EQ(unless_emptied("", ""), "");
  EXPECT_EQ(unless_emptied("abc", "z"), "z");
}

}  // namespace
}  // namespace quellarix::plugins::infra_tools_common
