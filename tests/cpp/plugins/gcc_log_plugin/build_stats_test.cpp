/*
 * Checks how the lines of a compiler log are counted, folded and summed up. Lines go one at a time
 * through classify, each with its index; the counters and the warning lists keyed by signature
 * that this leaves in BuildStats are what should_fold_warning, generate_fold_summary and
 * generate_summary answer from. The signature ties the steps together: two warnings are copies of
 * each other when gcc_warning_signature gives the same text for both. The free functions that
 * recognise header lines, excerpt lines and diagnostic markers keep no state and are tested on
 * single lines.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/gcc_log_plugin/build_stats.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {
namespace {

using core::regex::Regex;
using test_support::CaseName;

// ---- Classifying lines --------------------------------------------------------

enum class Counted { Error, Warning, Note, UndefinedRef, Nothing };

// One line and the single counter it may raise; Nothing stands for a line that leaves them all at
// zero.
struct ClassifyCase {
  const char* name;
  std::string_view line;
  Counted counted;
};

class ClassifyTest : public testing::TestWithParam<ClassifyCase> {};

// All four counters are compared for every case, so a line that is counted twice fails as surely
// as one that is missed. warnings is keyed by signature, hence its size is 1 after a single
// warning line.
TEST_P(ClassifyTest, CountsTheLineOnceByTheFirstRuleThatHolds) {
  const ClassifyCase& c = GetParam();
  BuildStats stats;
  stats.classify(c.line, 0);
  EXPECT_EQ(stats.errors, c.counted == Counted::Error ? 1u : 0u);
  EXPECT_EQ(stats.warnings.size(), c.counted == Counted::Warning ? 1u : 0u);
  EXPECT_EQ(stats.notes, c.counted == Counted::Note ? 1u : 0u);
  EXPECT_EQ(stats.undefined_refs, c.counted == Counted::UndefinedRef ? 1u : 0u);
}

// The mixed lines fix the order of the rules. An undefined reference wins over "error:", and
// "warning:" wins over "error:" on the same line, but a make failure such as "Error 2" wins over
// "warning:". A capital "Error" followed by a colon counts as nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClassifyTest,
    testing::Values(
        ClassifyCase{"undefined_reference_even_with_error",
                     "main.c:(.text+0x13): undefined reference to `f' error: x", Counted::UndefinedRef},
        ClassifyCase{"error", "a.c:1:2: error: expected ';'", Counted::Error},
        ClassifyCase{"error_and_warning_is_a_warning", "a.c:1:2: warning: x error: y", Counted::Warning},
        ClassifyCase{"error_and_warning_with_make_error", "a.c: warning: x error: y Error 2",
                     Counted::Error},
        ClassifyCase{"make_failure_line", "make: *** [Makefile:4: all] Error 2", Counted::Error},
        ClassifyCase{"error_word_with_colon_only", "Error: something", Counted::Nothing},
        ClassifyCase{"note", "a.c:3:1: note: declared here", Counted::Note},
        ClassifyCase{"plain", "cc -c -o a.o a.c", Counted::Nothing}),
    CaseName{});

TEST(BuildStats, AWarningJoinsTheListOfItsSignatureInLineOrder) {
  BuildStats stats;
  stats.classify("a.c:3:7: warning: unused variable 'x' [-Wunused-variable]", 2);
  stats.classify("b.c:9:1: warning: unused variable 'x' [-Wunused-variable]", 5);
  stats.classify("b.c:10:1: warning: odd", 6);
  ASSERT_EQ(stats.warnings.size(), 2u);
  EXPECT_EQ(stats.warnings.at("[-Wunused-variable] unused variable 'x'"),
            (std::vector<std::size_t>{2, 5}));
  EXPECT_EQ(stats.warnings.at("[unknown] odd"), (std::vector<std::size_t>{6}));
}

// ---- Signatures ---------------------------------------------------------------

struct SignatureCase {
  const char* name;
  std::string_view line;
  // Empty when the line holds no warning and so has no signature.
  std::optional<std::string_view> signature;
};

class SignatureTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, IsTheFlagAndTheMessage) {
  const SignatureCase& c = GetParam();
  const std::optional<std::string> got = gcc_warning_signature(c.line);
  // Has to stop the test on a mismatch, since the comparison below dereferences both optionals
  // after testing only one of them.
  ASSERT_EQ(got.has_value(), c.signature.has_value());
  if (got) {
    EXPECT_EQ(*got, *c.signature);
  }
}

// The flag moves from the end of the line to the front. An opening "[-W" that is never closed
// gives "[unknown]", and the message still ends before it. A second "warning:" cuts the message
// too, so "first warning: second [-Wall]" leaves "[-Wall] first".
INSTANTIATE_TEST_SUITE_P(
    Lines, SignatureTest,
    testing::Values(
        SignatureCase{"flag_and_message", "foo.c:3:7: warning: unused variable 'x' [-Wunused-variable]",
                      "[-Wunused-variable] unused variable 'x'"},
        SignatureCase{"no_flag", "foo.c:9: warning: something odd", "[unknown] something odd"},
        SignatureCase{"flag_without_close", "foo.c:9: warning: odd [-Wfoo", "[unknown] odd"},
        SignatureCase{"second_warning_ends_the_message",
                      "x.c:1:1: warning: first warning: second [-Wall]", "[-Wall] first"},
        SignatureCase{"flag_with_value", "c.c:9:31: warning: format '%d' expects int [-Wformat=]",
                      "[-Wformat=] format '%d' expects int"},
        SignatureCase{"no_warning", "a.c:1:2: error: oops", std::nullopt}),
    CaseName{});

// Leaving out the position lets the same warning from different files fold together; keeping the
// flag holds apart warnings that merely share a text.
TEST(GccWarningSignature, FileAndPositionNeverEnterIt) {
  EXPECT_EQ(gcc_warning_signature("a.c:1:2: warning: w [-Wx]"),
            gcc_warning_signature("lib/b.c:40:9: warning: w [-Wx]"));
  EXPECT_NE(gcc_warning_signature("a.c:1:2: warning: w [-Wx]"),
            gcc_warning_signature("a.c:1:2: warning: w [-Wy]"));
}

// ---- Folding and notes --------------------------------------------------------

constexpr std::string_view kUnused = "a.c:3:7: warning: unused variable 'x' [-Wunused-variable]";
// The key under which classify files kUnused. The two constants must change together, or the
// folding tests look up a list that does not exist.
constexpr std::string_view kUnusedSignature = "[-Wunused-variable] unused variable 'x'";

// Classifies the same warning at the indices 0, 3, 6 and so on. The gaps leave indices such as 10
// that belong to no copy.
BuildStats with_copies(std::size_t copies) {
  BuildStats stats;
  for (std::size_t i = 0; i < copies; ++i) stats.classify(kUnused, i * 3);
  return stats;
}

// The hand readings of the header and excerpt lines decide as the patterns
// they stand for: "file:1:2:", "1:2:" or nothing before a level, a file
// run that is really a position, "-->", blanks and digits of other scripts,
// and lines with a line feed (read by the patterns themselves).
TEST(DiagnosticLines, HeaderAndExcerptReadingsAgreeWithThePatterns) {
  const Regex header(R"(^\s*(?:[^\s:]+:\d+:\d+:|\d+:\d+:)?\s*(?:fatal error|error|warning|note):|^\s*-->)");
  const Regex excerpt(R"(^\s*(?:\d+\s+\|.*|\|.*)$)");
  // A position needs both numbers and a file run without blanks, so "a.c:1: error: x" and "a
  // b.c:1:2: error: x" are no headers. In "a.c:1:2:\nerror: x" the \s* of the pattern runs across
  // the line feed, which a reading of one line alone would miss.
  const std::string_view lines[] = {
      "a.c:1:2: error: x", "src/b.cpp:10:3:  warning: w", "12:3: note: n", "12:3:4: fatal error: f",
      "  --> src/main.rs:3:1", "->", "error: plain", "note:", "a.c:1: error: x", "a.c:1:2 error: x",
      "a b.c:1:2: error: x", ":1:2: error: x", "\u00e9.c:\u0661:2:\u3000note: n", "\u3000error: e",
      "   12 |   code", "      |   ^", "1|x", "12 x |", " \u0661\u3000| y", "\u00a0|", "12  ", "",
      "|\nx", "a.c:1:2:\nerror: x", "\n-->"};
  // The expected answers come from the patterns, so a new line can be added without working out
  // its result by hand.
  for (std::string_view line : lines) {
    EXPECT_EQ(is_gcc_diagnostic_header_line(line), header.is_match(line)) << line;
    EXPECT_EQ(is_gcc_diagnostic_context_line(line), excerpt.is_match(line)) << line;
  }
}

// Three copies are all shown, so there is nothing to suppress and no note to write.
TEST(BuildStats, ThreeCopiesNeverFold) {
  const BuildStats stats = with_copies(3);
  for (std::size_t i : {0u, 3u, 6u}) EXPECT_FALSE(stats.should_fold_warning(i, kUnusedSignature));
  EXPECT_EQ(stats.generate_fold_summary(kUnusedSignature), std::nullopt);
}

// The list is 0, 3, 6, 9, 12. Index 6 is the third entry and stays; 9 and 12 come after it and
// fold.
TEST(BuildStats, FromTheFourthCopyOnTheWarningFolds) {
  const BuildStats stats = with_copies(5);
  EXPECT_FALSE(stats.should_fold_warning(6, kUnusedSignature));
  EXPECT_TRUE(stats.should_fold_warning(9, kUnusedSignature));
  EXPECT_TRUE(stats.should_fold_warning(12, kUnusedSignature));
  // An index that is not in the list, and a signature without a list.
  EXPECT_FALSE(stats.should_fold_warning(10, kUnusedSignature));
  EXPECT_FALSE(stats.should_fold_warning(9, "[-Wother] x"));
}

TEST(BuildStats, TheFoldNoteNamesTheSignatureAndTheCounts) {
  EXPECT_EQ(with_copies(4).generate_fold_summary(kUnusedSignature),
            "[WARNING] Same warning [-Wunused-variable] unused variable 'x' repeated 4 times (first 3 "
            "shown, 1 suppressed)");
}

// Folding goes by the place in the log, not by the order of the calls. Index 9 is classified first
// but ends up fourth in the list and folds, while 5 is third and stays.
TEST(BuildStats, OutOfOrderClassificationKeepsTheListAscending) {
  BuildStats stats;
  for (std::size_t i : {9u, 1u, 5u, 3u}) stats.classify(kUnused, i);
  EXPECT_EQ(stats.warnings.at(std::string(kUnusedSignature)), (std::vector<std::size_t>{1, 3, 5, 9}));
  EXPECT_TRUE(stats.should_fold_warning(9, kUnusedSignature));
  EXPECT_FALSE(stats.should_fold_warning(5, kUnusedSignature));
}

// ---- Summary ------------------------------------------------------------------

TEST(BuildStats, NotesAloneAreNoIssue) {
  // Notes appear in a summary only beside errors or warnings, as in the last test of this group.
  BuildStats stats;
  stats.classify("a.c:1:1: note: here", 0);
  EXPECT_FALSE(stats.has_issues());
  EXPECT_EQ(stats.generate_summary(), std::nullopt);
}

// Undefined references have a counter of their own, which the summary adds to the errors. The
// plural is fixed, hence "1 errors".
TEST(BuildStats, AnUndefinedReferenceCountsAsAnError) {
  BuildStats stats;
  stats.classify("/usr/bin/ld: main.o: undefined reference to `f'", 0);
  EXPECT_EQ(stats.generate_summary(), "[SUMMARY] 1 errors");
}

// Six copies and one other warning make 7, although warnings holds just two signatures. The
// compiler error and the make failure make 2 errors.
TEST(BuildStats, TheSummaryCountsWarningLinesNotSignatures) {
  BuildStats stats;
  std::size_t i = 0;
  stats.classify("a.c:1:1: error: e", i++);
  stats.classify("make: *** [all] Error 2", i++);
  for (int k = 0; k < 6; ++k) stats.classify(kUnused, i++);
  stats.classify("a.c:2:2: warning: other [-Wother]", i++);
  stats.classify("a.c:3:3: note: n", i++);
  EXPECT_EQ(stats.generate_summary(), "[SUMMARY] 2 errors, 7 warnings, 1 notes");
}

// ---- Header and excerpt lines -------------------------------------------------

struct LineKindCase {
  const char* name;
  std::string_view line;
  bool header;
  bool context;
};

class LineKindTest : public testing::TestWithParam<LineKindCase> {};

// Both functions see every line, so a header taken for an excerpt, or the reverse, fails as well.
TEST_P(LineKindTest, HeaderAndContextTests) {
  const LineKindCase& c = GetParam();
  EXPECT_EQ(is_gcc_diagnostic_header_line(c.line), c.header);
  EXPECT_EQ(is_gcc_diagnostic_context_line(c.line), c.context);
}

// A header needs a level or an arrow, which "In function" lacks, and an excerpt needs the bar, so
// a number followed by code is neither.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineKindTest,
    testing::Values(LineKindCase{"diagnostic", "a.c:3:7: warning: unused", true, false},
                    LineKindCase{"fatal", "a.c:1:10: fatal error: x.h: No such file", true, false},
                    LineKindCase{"bare_error", "error: linker failed", true, false},
                    LineKindCase{"position_only", "3:7: note: here", true, false},
                    LineKindCase{"rust_arrow", "  --> src/main.rs:4:9", true, false},
                    LineKindCase{"excerpt", "    3 |     int x;", false, true},
                    LineKindCase{"caret", "      |         ^", false, true},
                    LineKindCase{"in_function", "a.c: In function 'f':", false, false},
                    LineKindCase{"number_without_bar", "   12 int x;", false, false}),
    CaseName{});

// The colon and the lower case are both required, which is why "warning" and "Note:" are refused.
TEST(DiagnosticMarker, AnyOfTheFourTexts) {
  for (std::string_view s : {"error:", "x warning: y", "note: n", "fatal error: f"}) {
    EXPECT_TRUE(has_diagnostic_marker(s)) << s;
  }
  for (std::string_view s : {"Error 2", "warning", "Note:"}) EXPECT_FALSE(has_diagnostic_marker(s)) << s;
}

}  // namespace
}  // namespace quellarix::plugins::gcc_log_plugin::methods
