/*
 * Checks that terminal escape sequences, and colour codes that have lost their ESC byte, are
 * removed from text while all other bytes stay. Tables of hand-written cases go through strip_ansi
 * and strip_ansi_counted, which must agree. A second group of tests pins the two regular
 * expressions that define the stripping and builds a plain reference from them. Random texts then
 * compare strip_escape_sequences and strip_ansi with that reference, so a change to a pattern or
 * to the stripping has to be made on both sides.
 */
#include "core/utils/strip_ansi.hpp"

#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quellarix::core::utils {
namespace {

struct StripCase {
  // Also becomes the suffix of the test's name, so it must be unique within its suite and hold
  // only letters, digits and underscores.
  const char* name;
  std::string_view input;
  std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StripCase; without it a case is shown as a dump of its bytes.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripAnsiTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripAnsiTest, RemovesEscapeSequences) {
  const StripCase& c = GetParam();
  EXPECT_EQ(strip_ansi(c.input), c.expected);
  const StrippedText counted = strip_ansi_counted(c.input);
  EXPECT_EQ(counted.text, c.expected);
  // Stripping only takes bytes away, so the subtraction cannot wrap. For color_around_word, 14
  // bytes go in, 3 stay and 11 are counted.
  EXPECT_EQ(counted.removed_bytes, c.input.size() - c.expected.size());
}

// A separate literal, because a hex escape takes in every hex digit after it: "\x1Bc" would be one
// escape, while ESC "c" is two bytes. The same reason splits "\x07" from "bold" below.
#define ESC "\x1B"

INSTANTIATE_TEST_SUITE_P(
    Plain, StripAnsiTest,
    ::testing::Values(StripCase{"empty", "", ""},
                      StripCase{"no_escape_no_bracket", "plain text\nline two", "plain text\nline two"},
                      StripCase{"brackets_without_codes", "a[0] = b[i]; [x]", "a[0] = b[i]; [x]"},
                      StripCase{"utf8_untouched", "\xE2\x9C\x93 ok [\xC3\xA9]", "\xE2\x9C\x93 ok [\xC3\xA9]"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence is ESC "[", parameter bytes from "0" to "?", intermediate bytes from space to "/",
// then one final byte from "@" to "~". So "?25l" has a "?" among its parameters and "1 q" a space
// as its intermediate byte. Bytes around a sequence need not be valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Csi, StripAnsiTest,
    ::testing::Values(
        StripCase{"color_around_word", ESC "[1;31m" "red" ESC "[0m", "red"},
        StripCase{"reset_without_params", ESC "[m" "x", "x"},
        StripCase{"color_256", ESC "[38;5;208m" "orange" ESC "[39m", "orange"},
        StripCase{"truecolor", ESC "[48;2;10;20;30m" "bg", "bg"},
        StripCase{"cursor_position", "a" ESC "[10;20H" "b", "ab"},
        StripCase{"cursor_up_and_column", ESC "[2A" ESC "[1G" "line", "line"},
        StripCase{"erase_line", "progress" ESC "[2K" ESC "[0K", "progress"},
        StripCase{"private_mode", ESC "[?25l" "hidden" ESC "[?25h", "hidden"},
        StripCase{"intermediate_byte", ESC "[1 q" "cursor", "cursor"},
        StripCase{"keeps_utf8_between", ESC "[32m" "\xE2\x9C\x93" ESC "[0m passed", "\xE2\x9C\x93 passed"},
        StripCase{"invalid_utf8_around", "\xFF" ESC "[31m" "x\xC3", "\xFFx\xC3"},
        StripCase{"multiline", ESC "[31merr" ESC "[0m\n" ESC "[33mwarn" ESC "[0m\n", "err\nwarn\n"},
        // A byte outside every CSI class ends nothing: the sequence is no match.
        StripCase{"incomplete_csi", "x" ESC "[31", "x" ESC "[31"},
        StripCase{"csi_broken_by_newline", ESC "[3\n1m", ESC "[3\n1m"}),
    [](const auto& info) { return std::string(info.param.name); });

// ESC followed by "@" to "Z", "-" or "_" goes as a pair. In double_esc the first ESC has no
// introducer after it and stays, while the second starts a full sequence and goes.
INSTANTIATE_TEST_SUITE_P(
    TwoByte, StripAnsiTest,
    ::testing::Values(
        StripCase{"reverse_index", "a" ESC "Mb", "ab"},
        StripCase{"single_shift_and_csi8", ESC "N" ESC "O" ESC "@" ESC "Z", ""},
        StripCase{"dash_and_underscore", ESC "-" ESC "_x", "x"},
        // "(" , "\\", "]", "^" and lower-case letters are not introducers here.
        StripCase{"charset_select_stays", ESC "(B" "x", ESC "(B" "x"},
        StripCase{"caret_stays", ESC "^x", ESC "^x"},
        StripCase{"lowercase_stays", ESC "c" "x", ESC "c" "x"},
        StripCase{"lone_esc_in_text", "a" ESC " b", "a" ESC " b"},
        StripCase{"esc_at_end", "text" ESC, "text" ESC},
        StripCase{"esc_bracket_at_end", "text" ESC "[", "text" ESC "["},
        StripCase{"esc_before_multibyte", ESC "\xC3\xA9", ESC "\xC3\xA9"},
        StripCase{"double_esc", ESC ESC "[0m" "x", ESC "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Operating-system commands start with ESC "]" and end with BEL or with the
// string terminator ESC "\\"; neither introducer is in the pattern, so they
// pass through whole.
INSTANTIATE_TEST_SUITE_P(
    Osc, StripAnsiTest,
    ::testing::Values(
        StripCase{"title_with_bel", ESC "]0;title\x07rest", ESC "]0;title\x07rest"},
        StripCase{"hyperlink_with_st", ESC "]8;;http://x" ESC "\\link" ESC "]8;;" ESC "\\",
                  ESC "]8;;http://x" ESC "\\link" ESC "]8;;" ESC "\\"},
        StripCase{"osc_then_color", ESC "]0;t\x07" ESC "[1mbold", ESC "]0;t\x07" "bold"}),
    [](const auto& info) { return std::string(info.param.name); });

// A naked code needs at least one digit or semicolon before its "m", so in "[m[;m" the first part
// stays and "[;m" goes. In formed_by_escape_removal, taking out the escape sequence joins "[3" and
// "1m" into "[31m", which the second pass then removes.
INSTANTIATE_TEST_SUITE_P(
    NakedCodes, StripAnsiTest,
    ::testing::Values(
        StripCase{"alone", "[31m", ""},
        StripCase{"before_text", "[0mtext", "text"},
        StripCase{"around_word", "[1;32mok[0m done", "ok done"},
        StripCase{"needs_digits", "[m[;m", "[m"},
        StripCase{"not_color_final", "[31K[2J", "[31K[2J"},
        // Followed by "]": an index expression, kept.
        StripCase{"index_expression_kept", "arr[1m]", "arr[1m]"},
        StripCase{"kept_at_text_start", "[1m]", "[1m]"},
        StripCase{"kept_before_bracket_then_text", "x[1m] y", "x[1m] y"},
        // The "]" leads into another "[": two codes glued by a stray bracket.
        StripCase{"glued_codes", "[1m][0m", "]"},
        StripCase{"bracket_then_open_bracket", "[1m][", "]["},
        // Naked codes are looked for after escape sequences are gone.
        StripCase{"formed_by_escape_removal", "[3" ESC "[0m1m", ""},
        StripCase{"escape_and_naked_mixed", ESC "[1mbold[0m plain", "bold plain"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef ESC

// Comparing addresses shows that repeated calls return the same object and do not build the
// pattern again.
TEST(StripAnsiPatterns, AccessorsReturnOneSharedInstance) {
  EXPECT_EQ(&ansi_re(), &ansi_re());
  EXPECT_EQ(&naked_csi_re(), &naked_csi_re());
  EXPECT_EQ(ansi_re().pattern(), "\\x1B(?:[@-Z\\-_]|\\[[0-?]*[ -/]*[@-~])");
  EXPECT_EQ(naked_csi_re().pattern(), "\\[[0-9;]+m");
}

// The stripping as the two patterns define it: every ansi_re match removed,
// then every naked_csi_re match removed unless the "]" rule keeps it.
std::string strip_by_patterns(std::string_view text, bool naked_too) {
  const std::string without_escapes = ansi_re().replace_all_literal(text, "");
  if (!naked_too) return without_escapes;
  // A view into without_escapes; the match offsets below count bytes in this text, not in the
  // original one.
  const std::string_view rest(without_escapes);
  std::string out;
  size_t copied = 0;
  for (const regex::Match& m : naked_csi_re().find_all(rest)) {
    // The "]" saves a code unless a "[" follows it. In "arr[1m]" the match ends at 6, rest[6] is
    // "]" and the text ends there, so it is kept; in "[1m][0m" the byte after the "]" is "[", so
    // the first code goes.
    const bool kept = m.end < rest.size() && rest[m.end] == ']' &&
                      (m.end + 1 >= rest.size() || rest[m.end + 1] != '[');
    // copied stays where it is, so the kept code is copied with the text around it by the next
    // append.
    if (kept) continue;
    out.append(rest.substr(copied, m.start - copied));
    copied = m.end;
  }
  out.append(rest.substr(copied));
  return out;
}

// Random texts over the bytes the patterns care about (every class edge,
// both introducers, UTF-8 and invalid bytes) must strip exactly as the
// patterns do.
TEST(StripAnsiPatterns, ScannerAgreesWithThePatternsOnRandomTexts) {
  // Entries listed twice are drawn twice as often, and the ready-made codes make complete
  // sequences common, which single random bytes would seldom form.
  static constexpr std::string_view kBytes[] = {
      "\x1B", "\x1B", "\x1B[", "[", "[", "]", "0", "9", ";", ";", "m", "m", "?", "/", " ", "!",
      "@", "Z", "A", "-", "_", "^", "\\", "`", "~", "(", "a", "\x7F", "\n", "\x07", "\xC3\xA9",
      "\xE2\x9C\x93", "\xFF", "\x80", "\x1B]", "[1m", "[0;31m", "\x1B[0m"};
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<size_t> pick(0, std::size(kBytes) - 1);
  // Counts pieces, not bytes; 0 gives the empty text.
  std::uniform_int_distribution<size_t> length(0, 24);
  for (int round = 0; round < 40000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += kBytes[pick(random)];
    // The escape pass is compared alone first, so a failure here points to it, and one on the next
    // line to the naked codes.
    ASSERT_EQ(strip_escape_sequences(text), strip_by_patterns(text, false)) << testing::PrintToString(text);
    ASSERT_EQ(strip_ansi(text), strip_by_patterns(text, true)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quellarix::core::utils
