/*
 * Checks how Mercurial changeset output is turned into one line per changeset, along with the
 * helpers that work rests on. Text is first split where a changeset header is glued to other text;
 * the fields that follow a header are then gathered into its record until a line that does not
 * belong closes it. Authors are shortened to a handle and dates reordered on the way, and a value
 * the helpers cannot read stays as written. A last group covers the test that tells one-line log
 * styles from such blocks.
 */
#include "plugins/vcs_hg_plugin/changesets.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "hg_test_support.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

// Parses the text and joins the records into one string for comparison. The skip argument is the
// command echo to drop, "hg log" unless a test names another.
std::string changeset_lines(std::string_view text, std::string_view skip = "hg log") {
  const std::array<std::string_view, 1> prefixes = {skip};
  return hg_test::hg_lines(parse_hg_changeset_like_records(text, prefixes));
}

TEST(HgChangesetRecords, OneLinePerChangeset) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view lines;
  };
  const Case cases[] = {
      {"block",
       "changeset:   4:9f2c1a7b3e5d\nbranch:      stable\nuser:        Alice Example <alice>\n"
       "date:        Tue Jan 02 10:00:00 2024 +0000\nsummary:     Fix the parser\n",
       "CH:4:9f2c1a7b3e5d BR:stable OW:@alice DT:2024-01-02 10:00:00 CM:Fix the parser"},
      {"fields_in_input_order_crlf",
       "hg log -l 2\r\n\r\nchangeset:   5:0a1b\r\ntag:         tip\r\nparent:      3:77\r\nbookmark:    wip\r\n"
       "user:        bob\r\n\r\nchangeset:   4:9f2c\r\ndate:  Jan 2 10:00 2024 +0100\r\n",
       "CH:5:0a1b tag:tip parent:3:77 bookmark:wip OW:bob\nCH:4:9f2c DT:Jan 2 10:00 2024 +0100"},
      {"fields_before_a_changeset_are_lines",
       "user:        bob\ndate:        Tue Jan 02 10:00:00 2024 +0000\nchangeset:   1:ab\n",
       "user:        bob\ndate:        Tue Jan 02 10:00:00 2024 +0000\nCH:1:ab"},
      {"unlisted_field_closes_the_changeset",
       "changeset:   1:ab\nfiles:       a.c b.c\nsummary:     late\n",
       "CH:1:ab\nfiles:       a.c b.c\nsummary:     late"},
      {"glued_header_is_split",
       "fixed typo changeset:   5:0a1b2c3d4e5f\nsummary:     s\n",
       "fixed typo\nCH:5:0a1b2c3d4e5f CM:s"},
      {"banners_leave_the_changeset_open",
       "changeset:   1:ab\ncomparing with /srv/repo\nSEARCHING FOR CHANGES\nsummary:     kept\n",
       "CH:1:ab CM:kept"},
      {"loose_lines",
       "changeset:   1:ab\ndiff -r 1a2b -r 3c4d src/main.rs\n--- a/src/main.rs\tSat Jan 06\n"
       "+++ b/src/main.rs extra words\ndiff -r 1a2b README\nsrc/main.rs\nsrc/a.rs:12\n",
       "CH:1:ab\nDIFF://src/main.rs\n--- a/src/main.rs\n+++ b/src/main.rs\ndiff -r 1a2b README\nsrc/main.rs\n"
       "src/a.rs:12"},
      {"echo_dropped_any_case", "HG LOG -T x\nchangeset: 2:cd\n", "CH:2:cd"},
  };
  for (const Case& c : cases) EXPECT_EQ(changeset_lines(c.text), c.lines) << c.name;
  // The dropped echo is the prefix passed in, matched in any letter case; an input holding nothing
  // else yields no record.
  EXPECT_EQ(changeset_lines("HG HEADS -T x\nchangeset: 2:cd\n", "hg heads"), "CH:2:cd");
  EXPECT_EQ(changeset_lines("hg heads\n", "hg heads"), "");
}

TEST(HgEnforceChangesetBoundaries, SplitsOnlyBeforeRevisionNodes) {
  // A break goes in only before "changeset:" followed by a decimal number, a colon and hex digits
  // of either case. The space before the header stays ahead of the new line feed. Headers that
  // already open a line, after LF or CRLF or at the start of the text, get no second break.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"fixed typo changeset:   5:0a1b2c3d4e5f", "fixed typo \nchangeset:   5:0a1b2c3d4e5f"},
      {"a changeset:1:AB b changeset: 2:cd", "a \nchangeset:1:AB b \nchangeset: 2:cd"},
      {"see changeset: 5 for details", "see changeset: 5 for details"},
      {"x changeset: 5:xyz", "x changeset: 5:xyz"},
      {"x changeset: :ab", "x changeset: :ab"},
      {"changeset: 1:ab\nchangeset: 2:cd\r\nchangeset: 3:ef", "changeset: 1:ab\nchangeset: 2:cd\r\nchangeset: 3:ef"},
      {"x changeset:", "x changeset:"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(enforce_hg_changeset_boundaries(text), expected) << text;
}

TEST(HgExtractAuthor, ShortensToAHandle) {
  // A filled pair of angle brackets wins, cut at its "@". Otherwise the trimmed text up to its
  // first "@" is the handle, which is how "Dan <@x>" becomes "@Dan <". With neither, the trimmed
  // text comes back without an added "@", and brackets in the wrong order do not count as a pair.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Alice Example <alice@example.org>", "@alice"},
      {"Alice Example <alice>", "@alice"},
      {"<bob>", "@bob"},
      {"bob", "bob"},
      {"  Alice Example ", "Alice Example"},
      {"@bob", "@bob"},  // nothing before "@": the text itself
      {"carol@example.org", "@carol"},
      {"Dan <@x>", "@Dan <"},  // an empty handle in brackets falls through
      {"Eve <>", "Eve <>"},
      {"Fay >x< y", "Fay >x< y"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(extract_hg_author(value), expected) << value;
}

TEST(HgCompactDateValue, ReordersHgDates) {
  // Five or six words are needed: month, day, time and year, plus a weekday in front, a zone
  // behind, or both. The zone is dropped, not applied, so 10:00:00 +0100 stays 10:00:00. The day
  // is padded to two digits but not checked against the calendar: "+7" gives 07 and 123 stays 123,
  // while a number too large to hold refuses the whole date.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Tue Jan 02 10:00:00 2024 +0000", "2024-01-02 10:00:00"},
      {"Jan 2 10:00:00 2024 +0100", "2024-01-02 10:00:00"},
      {"Sat Dec +7 23:59:59 1999 -0500", "1999-12-07 23:59:59"},
      {"Mon Jan 123 10:00:00 2024 +0000", "2024-01-123 10:00:00"},
      {"Jan 2 10:00 2024 +0100", std::nullopt},
      {"Tue jan 02 10:00:00 2024 +0000", std::nullopt},
      {"Tue Jan 02 10:00:00 24 +0000", std::nullopt},
      {"Tue Jan 99999999999 10:00:00 2024 +0000", std::nullopt},
      {"Tue Jan 02 10:00:00 2024", "2024-01-02 10:00:00"},
      {"Jan 02 10:00:00 2024", std::nullopt},  // four words
      {"2 hours ago", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(compact_hg_date_value(value), expected) << value;
}

// Months count from 1 and match by exact case and length. Times need two digits in each of three
// parts, years exactly four digits.
TEST(HgDateWords, AcceptOnlyWholeWords) {
  EXPECT_EQ(hg_month_number("Jan"), 1u);
  EXPECT_EQ(hg_month_number("Dec"), 12u);
  EXPECT_EQ(hg_month_number("DEC"), std::nullopt);
  EXPECT_EQ(hg_month_number("January"), std::nullopt);
  EXPECT_TRUE(looks_like_hg_weekday("Sun"));
  EXPECT_FALSE(looks_like_hg_weekday("Sunday"));
  EXPECT_TRUE(looks_like_hg_time_token("09:05:00"));
  EXPECT_FALSE(looks_like_hg_time_token("9:05:00"));
  EXPECT_FALSE(looks_like_hg_time_token("09:05"));
  EXPECT_FALSE(looks_like_hg_time_token("09:05:00:00"));
  EXPECT_TRUE(looks_like_hg_year("2024"));
  EXPECT_FALSE(looks_like_hg_year("20245"));
  EXPECT_FALSE(looks_like_hg_year("20a4"));
}

TEST(HgIsLogCompactOneline, NeedsAStyleAndEntryLines) {
  // Three things must hold together: a line with "hg log" in lower case and "--style" in either
  // case, an entry of revision, hex node and closing parentheses, and no "changeset:" line. Their
  // order is free, as the last case shows.
  const std::pair<std::string_view, bool> cases[] = {
      {"hg log --style compact\n5:abc fix (Alice, 2 hours ago)\n", true},
      {"  HG LOG --STYLE x\n\n  4:def add (bob)\n", false},  // "hg log" is compared exactly
      {"hg log --STYLE x\n4:def add (bob)\n", true},
      {"hg log\n5:abc fix (Alice, 2 hours ago)\n", false},
      {"hg log --style x\n", false},
      {"hg log --style x\n5:abc fix (Alice)\nchangeset: 1:ab\n", false},
      {"hg log --style x\n5:abc fix\n", false},
      {"5:abc fix (a)\nhg log --style x\n", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_hg_log_compact_oneline(text), expected) << text;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_hg_plugin::parser
