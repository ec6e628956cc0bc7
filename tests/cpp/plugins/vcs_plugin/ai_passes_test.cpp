// The AI-compact finishing passes, each over its own inputs: the text pass,
// the two keep-the-shorter tests, byte sizes, date-times, the inline path
// dictionary and the revision markers of diffs.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

using core::dictionary_engine::DictionaryEngine;
using core::path_optimizer::methods::PathDictionaryOptions;

using test_support::TextCase;

// ---- Text pass ------------------------------------------------------------------------

std::string text_pass(std::string_view input, bool inline_spacing = false, VcsSettings settings = {}) {
  // The engine is default-built, with no manager and no stored paths behind it, so these cases see
  // only the line rules. Path shortening has its own test further down, which passes an engine
  // with a manager.
  return compact_vcs_text_with_paths(settings, input, DictionaryEngine{}, inline_spacing, testing::fixture_routes());
}

// Each case is one whole text and its expected result. The fixture holds no state, so cases can be
// added or reordered freely.
class TextPassTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextPassTest, CompactsLineByLine) { EXPECT_EQ(text_pass(GetParam().input), GetParam().output); }

// Expected texts end without a line break even where the input has one. The two remote_url cases
// belong together: a repeated "To" line goes even with another line in between, but after a
// different URL the first one is news again and stays, so the comparison is with the latest URL
// and not with all URLs seen. The dash cases mark the limit: ten equal characters make a rule that
// is dropped, nine do not, and a mix of two characters never counts here.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextPassTest,
    ::testing::Values(
        TextCase{"adjacent_duplicates", "a\na\nb\n", "a\nb"},
        TextCase{"leading_empty_lines", "\n\na\n", "a"},
        TextCase{"ten_dashes", "x\n----------\ny", "x\ny"},
        TextCase{"nine_dashes", "x\n---------\ny", "x\n---------\ny"},
        TextCase{"mixed_rule", "x\n=====-----\ny", "x\n=====-----\ny"},
        TextCase{"escape_sequences", "\x1b[32mok\x1b[0m\n", "ok"},
        TextCase{"transfer_progress",
                 "remote: Counting objects: 100% (5/5), done.\nWriting objects: 100% (3/3)\n"
                 "Total 3 (delta 1), reused 0 (delta 0)\nTotal 3 (delta 1)\n",
                 "Total 3 (delta 1)"},
        TextCase{"blank_runs_capped", "a\n\n\n\nb\n", "a\n\nb"},
        // Inside a diff the body keeps its indentation and is no
        // acknowledgement line ("key = value" would lose its blanks).
        TextCase{"diff_body", "diff --git a/x b/x\n   context\n+key = value\nkey = value\n",
                 "diff --git a/x b/x\n   context\n+key = value\nkey=value"},
        TextCase{"date_zone_offset", "Date:   Mon Jan 1 12:00:00 2024 +0800", "Date:   Mon Jan 1 12:00:00 2024"},
        TextCase{"date_zone_name", "Date: 2024-01-01 (UTC)", "Date: 2024-01-01"},
        TextCase{"date_zone_lower_case", "Date: today utc", "Date: today utc"},
        TextCase{"remote_url_repeated", "To https://x/r.git\na\nTo https://x/r.git\nb\n", "To https://x/r.git\na\nb"},
        TextCase{"remote_url_replaced", "To https://x/a.git\nTo https://x/b.git\nTo https://x/a.git\n",
                 "To https://x/a.git\nTo https://x/b.git\nTo https://x/a.git"},
        TextCase{"transmitting_dropped", "Sending a.c\nTransmitting file data .\nCommitted revision 5.\n", "M a.c\nr5"},
        TextCase{"acknowledgements", "Switched to branch 'main' in /wt\n", "branch: main @ /wt"},
        TextCase{"crlf_lines", "a\r\r\nb\r\n", "a\nb"}),
    test_support::CaseName{});

// Three empty lines go in and one comes out under both settings, so neither the switch nor the cap
// shows in the final text. A change that moves the folding of identical lines ahead of the cap, or
// removes it, shows up here.
TEST(TextPassTest, BlankRunsFollowTheSettings) {
  VcsSettings off;
  off.collapse_blank_lines = false;
  VcsSettings two;
  two.max_blank_lines = 2;
  // Identical empty lines fold in the last step whatever the cap.
  EXPECT_EQ(text_pass("a\n\n\n\nb", false, off), "a\n\nb");
  // The cap of two would leave "a", two empty lines and "b"; the two empty lines are adjacent
  // duplicates, so one remains.
  EXPECT_EQ(text_pass("a\n\n\n\nb", false, two), "a\n\nb");
}

// The flag squeezes runs of blanks inside a line, with exceptions for lines where the width
// carries meaning: column headers, depot paths and hunk headers.
TEST(TextPassTest, InlineSpacingOnlyWithTheFlag) {
  EXPECT_EQ(text_pass("a  b", true), "a b");
  EXPECT_EQ(text_pass("a  b", false), "a  b");
  // Tabs count as blanks, and a run of them becomes one space, not one tab.
  EXPECT_EQ(text_pass("a\t\tb", true), "a b");
  // A line that reads as column titles is narrowed to two blanks between columns, not one, so
  // three become two here and the columns can still be told apart. The next check starts with two
  // and is left unchanged.
  EXPECT_EQ(text_pass("ID   STATUS   TITLE", true), "ID  STATUS  TITLE");
  EXPECT_EQ(text_pass("name  status", true), "name  status");
  // With two depot paths on one line, the double blank between them survives even with the flag
  // on.
  EXPECT_EQ(text_pass("//depot/a  //depot/b", true), "//depot/a  //depot/b");
  EXPECT_EQ(text_pass("@@ -1  +1 @@", true), "@@ -1  +1 @@");
}

// A backend's own file header is no diff header the context knows; the hunk
// header says the body follows, and its context lines keep their blank.
TEST(TextPassTest, HunkBodiesUnderBackendHeadersKeepTheirMarks) {
  // The blank before "int a;" is the mark of a context line. Stripped as indentation, the line
  // would no longer differ from text outside the hunk.
  EXPECT_EQ(text_pass("DIFF:trunk/a.c\n@@ -1,3 +1,4 @@\n int a;\n+int b;\n", false),
            "DIFF:trunk/a.c\n@@ -1,3 +1,4 @@\n int a;\n+int b;");
  // The hunk header is recognised in its tight form without blanks too. Otherwise "+x = 1;" could
  // be taken for a key and value and lose the blanks around its equal sign.
  EXPECT_EQ(text_pass("D:src/a.c\n@@-1,3->+1,4@@\n+x = 1;\n", false), "D:src/a.c\n@@-1,3->+1,4@@\n+x = 1;");
  // The counterpart: with no hunk header above it, the same leading blanks are plain indentation
  // and are removed.
  EXPECT_EQ(text_pass("notes\n  indented\n", false), "notes\nindented");
}

// The same path appears twice, once on an added line of the diff and once on a line without a diff
// mark. Only the second may become a reference, since a changed diff body would no longer show the
// real content.
TEST(TextPassTest, PathsBecomeReferencesOutsideDiffBodies) {
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>(
      core::dictionary_manager::ManagerAccess::Owned);
  const DictionaryEngine dict = DictionaryEngine::with_manager(manager);
  const std::string out = compact_vcs_text_with_paths(
      VcsSettings{}, "diff --git a/x b/x\n+/home/user/project/src/main.c\nfile /home/user/project/src/main.c\n", dict,
      false, testing::fixture_routes());
  // The search text stops at "$P" and leaves the number open, so the test does not depend on how
  // many paths get stored on the way.
  const size_t body = out.find("\n+/home/user/project/src/main.c\nfile $P");
  ASSERT_NE(body, std::string::npos) << out;
  // The reference covers a leading part of the path and the file name stays readable behind it.
  EXPECT_TRUE(out.ends_with("/main.c")) << out;
  // The offset of 10 skips the line break, the plus sign and the start of the path in the diff
  // body, whose "/home/" begins at offset 2. Any later hit would mean the second path was left in
  // full.
  EXPECT_EQ(out.find("/home/", body + 10), std::string::npos) << out;
}

// ---- Keep-the-shorter and depot pairs ------------------------------------------------------

TEST(PreferNonExpandingTest, ComparesLengthsWithoutTrailingLineBreaks) {
  // The first argument is the original, the second the candidate. Both measure 2 once trailing
  // line breaks are ignored, and a tie goes to the candidate, which is returned with its own line
  // breaks untouched.
  EXPECT_EQ(prefer_non_expanding("ab\n", "ab\n\n\n"), "ab\n\n\n");
  // 3 against 2 characters: the candidate is longer, so the original comes back, again with its
  // line break.
  EXPECT_EQ(prefer_non_expanding("ab\n", "abc"), "ab\n");
  // Carriage returns are ignored as well as newlines, so this is another tie at 2.
  EXPECT_EQ(prefer_non_expanding("ab\r\n", "xy\r\r"), "xy\r\r");
  // A candidate of line breaks alone measures 0 and wins. Callers that must not lose a text have
  // to check for an empty candidate themselves.
  EXPECT_EQ(prefer_non_expanding("a", "\n\n"), "\n\n");
}

// The result is the left and right side of " - ", trimmed, with the surrounding equal signs
// removed.
TEST(ParseP4DiffPairMarkerTest, NeedsFourEqualSignsAndARevision) {
  using Pair = std::pair<std::string, std::string>;
  // A revision on one side is enough; the local file on the right has none.
  EXPECT_EQ(parse_p4_diff_pair_marker("==== //depot/a.c#3 - /home/u/a.c ===="), Pair("//depot/a.c#3", "/home/u/a.c"));
  // Leading blanks are allowed, the closing equal signs are optional, and the revision may stand
  // on the right.
  EXPECT_EQ(parse_p4_diff_pair_marker("  ====  x - y#2  "), Pair("x", "y#2"));
  EXPECT_EQ(parse_p4_diff_pair_marker("==== a - b ===="), std::nullopt);
  EXPECT_EQ(parse_p4_diff_pair_marker("=== a#1 - b"), std::nullopt);
  // The revision sign is there, but nothing stands to the right of the dash, so no pair is formed.
  EXPECT_EQ(parse_p4_diff_pair_marker("==== #1 -  ===="), std::nullopt);
}

// ---- Sizes ------------------------------------------------------------------------------------

class HumanSizeTest : public ::testing::TestWithParam<std::pair<std::string_view, std::optional<std::string_view>>> {};

TEST_P(HumanSizeTest, Scales) {
  const std::optional<std::string> got = compact_human_size_text(GetParam().first);
  if (!GetParam().second) {
    // GoogleTest evaluates the streamed part only when the check fails. It fails only if a value
    // is present, so the dereference never touches an empty optional.
    EXPECT_EQ(got, std::nullopt) << *got;
  } else {
    // The optional is compared with a plain string, so an empty result is reported as a failed
    // check and needs no test beforehand.
    EXPECT_EQ(got, std::string(*GetParam().second));
  }
}

// Units step by 1024 and a fraction gets one decimal, rounded: 2047 / 1024 is 1.999 and gives
// 2.0K, while the exact 1024 gives 1K with no decimal. 1280 is exactly 1.25 and gives 1.2K. T is
// the largest unit, so 2^64 - 1 shows as 16777216T, and one more overflows 64 bits and gives no
// result. Without a name generator the cases are numbered by position, so inserting one renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HumanSizeTest,
    ::testing::Values(std::pair<std::string_view, std::optional<std::string_view>>{"1023", "1023B"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"0", "0B"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"1024", "1K"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"1,536", "1.5K"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"1280", "1.2K"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"1048576", "1M"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"2047", "2.0K"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"1099511627776", "1T"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"18446744073709551615", "16777216T"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"18446744073709551616", std::nullopt},
                      std::pair<std::string_view, std::optional<std::string_view>>{"+7", "7B"},
                      std::pair<std::string_view, std::optional<std::string_view>>{"-5", std::nullopt},
                      std::pair<std::string_view, std::optional<std::string_view>>{"+", std::nullopt},
                      std::pair<std::string_view, std::optional<std::string_view>>{"", std::nullopt},
                      std::pair<std::string_view, std::optional<std::string_view>>{"12a", std::nullopt}));

class SizeMentionsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SizeMentionsTest, Rewrites) { EXPECT_EQ(compact_size_mentions_for_text(GetParam().input), GetParam().output); }

// A value after a key is replaced only if the result is no longer: 100 would grow to 100B and
// stays, while 123456 / 1024 = 120.56 gives 120.6K, equally long, and is taken. A number followed
// by its unit is always rewritten in these cases if it fits 64 bits. For JSON keys the separator
// matters: blob-size matches, blob_size does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeMentionsTest,
    ::testing::Values(
        TextCase{"phrase_with_commas", "transferred 1,048,576 bytes", "transferred 1M"},
        TextCase{"phrase_short", "999 bytes and 5 b", "999B and 5B"},
        TextCase{"beyond_64_bits", "12345678901234567890123 bytes", "12345678901234567890123 bytes"},
        TextCase{"glued", "2048B", "2K"},
        TextCase{"kilobytes_no_phrase", "2048 kb", "2048 kb"},
        TextCase{"key_value", "file size: 2048", "file size: 2K"},
        TextCase{"key_value_longer", "filesize=100", "filesize=100"},
        TextCase{"key_value_same_length", "Content-Length: 123456", "Content-Length: 120.6K"},
        TextCase{"key_value_commas", "Size: 1,024", "Size: 1K"},
        TextCase{"json_member", "{\"size\": 5242880}", "{\"size\": 5M}"},
        TextCase{"json_underscore_key", "{\"blob_size\": 4096}", "{\"blob_size\": 4096}"},
        TextCase{"json_dashed_key", "{\"blob-size\": 4096}", "{\"blob-size\": 4K}"},
        TextCase{"nothing", "no sizes here", "no sizes here"}),
    test_support::CaseName{});

// ---- Date-times -------------------------------------------------------------------------------------

class ConventionsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ConventionsTest, ShortensDateTimes) {
  EXPECT_EQ(normalize_compact_vcs_conventions(GetParam().input), GetParam().output);
}

// A date is shortened only together with a time on the same line. The dashes or slashes go,
// seconds are cut off rather than rounded (10:30:45 becomes 10:30), the gap becomes one blank and
// a zone behind it stays. A date alone or a one-digit month leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConventionsTest,
    ::testing::Values(TextCase{"with_zone", "Date: 2024-01-15 10:30:45 +0800", "Date: 20240115 10:30 +0800"},
                      TextCase{"iso_t", "2024-01-15T10:30:45", "20240115 10:30"},
                      TextCase{"slashes", "2024/01/15 10:30", "20240115 10:30"},
                      TextCase{"mixed_separators_and_tab", "2024/01-15\t 10:30", "20240115 10:30"},
                      TextCase{"date_alone", "2024-01-15", "2024-01-15"},
                      TextCase{"one_digit_month", "2024-1-15 10:30", "2024-1-15 10:30"},
                      TextCase{"five_digit_year", "12024-01-15 10:30", "120240115 10:30"},
                      // A date ending one line and a time opening the next stay
                      // two lines.
                      TextCase{"line_break_between", "... 2024-01-15\n10:30 ...", "... 2024-01-15\n10:30 ..."},
                      TextCase{"empty", "", ""}),
    test_support::CaseName{});

// ---- Inline path dictionary -------------------------------------------------------------------------------

// A dictionary whose path references are numbered 1, 2, 3 ... in the order
// the paths are added.
class InlineDictionaryTest : public ::testing::Test {
 protected:
  // Returns the reference as written in texts, such as "$P1". Tests assert it because their input
  // texts spell the numbers out.
  std::string add(std::string_view path) { return manager_->get_or_add_path(path); }
  std::string run(std::string_view text, PathDictionaryOptions options = {}) {
    return append_inline_path_dictionary(text, dict_, options, testing::fixture_routes());
  }

  // Must be declared before dict_, whose initializer reads it. Both share this one manager, so a
  // path added here is known to dict_ at once. GoogleTest builds a new fixture for each test,
  // which restarts the numbering at 1.
  std::shared_ptr<core::dictionary_manager::DictionaryManager> manager_ =
      std::make_shared<core::dictionary_manager::DictionaryManager>(core::dictionary_manager::ManagerAccess::Owned);
  DictionaryEngine dict_ = DictionaryEngine::with_manager(manager_);
};

// $P1 occurs three times and earns its entry in the [paths] line; $P2 occurs once and is replaced
// by its path. In the end a reader can resolve each known reference from the text alone.
TEST_F(InlineDictionaryTest, ListsFrequentReferencesAndWritesOutRareOnes) {
  ASSERT_EQ(add("/home/user/project/src"), "$P1");
  ASSERT_EQ(add("/home/user/project/include"), "$P2");
  EXPECT_EQ(run("$P1/a.c\n$P1/b.c\n$P1/c.c\n$P2/x.h\n"),
            "[paths] $P1=/home/user/project/src\n$P1/a.c\n$P1/b.c\n$P1/c.c\n/home/user/project/include/x.h\n");
  // A reference glued to a letter is none: neither counted nor written out.
  EXPECT_EQ(run("$P2x and $P2\n"), "$P2x and /home/user/project/include\n");
}

// The first line that is not empty is the echoed command, and it has to stay on top. The empty
// lines before it are dropped.
TEST_F(InlineDictionaryTest, TheLineFollowsTheEchoedCommand) {
  ASSERT_EQ(add("/home/user/project/src"), "$P1");
  EXPECT_EQ(run("\n\ngit status\n$P1/a.c\n$P1/b.c\n$P1/c.c\n"),
            "git status\n[paths] $P1=/home/user/project/src\n$P1/a.c\n$P1/b.c\n$P1/c.c\n");
}

// Each reference saves 7 characters over the 10 of the path, 14 for both, but a [paths] line would
// take 23 with its line break. Writing the path out is shorter.
TEST_F(InlineDictionaryTest, WritesOutWhenListingCostsMore) {
  ASSERT_EQ(add("/srv/a/b/c"), "$P1");
  EXPECT_EQ(run("\n$P1 x\n$P1 y\n"), "/srv/a/b/c x\n/srv/a/b/c y\n");
}

// $P1 is stored but not used in the text, so it is not listed. A full path below a listed one is
// shortened too, but only at a slash: //depot/mainline starts with the same letters as
// //depot/main and is another directory.
TEST_F(InlineDictionaryTest, AliasesDepotPathsBelowAListedPath) {
  ASSERT_EQ(add("/home/user/project/src"), "$P1");
  ASSERT_EQ(add("//depot/main"), "$P2");
  EXPECT_EQ(run("$P2 x\n$P2 y\n//depot/main/src/a.c\n//depot/mainline/x\n"),
            "[paths] $P2=//depot/main\n$P2 x\n$P2 y\n$P2/src/a.c\n//depot/mainline/x\n");
}

// Both entries are parents of //depot/main/src/a.c. The longer one must win, giving $P2/a.c and
// not $P1/src/a.c, while b.c lies only below $P1.
TEST_F(InlineDictionaryTest, TheClosestListedParentNamesADepotPath) {
  ASSERT_EQ(add("//depot/main"), "$P1");
  ASSERT_EQ(add("//depot/main/src"), "$P2");
  EXPECT_EQ(run("$P1 x\n$P1 y\n$P2 z\n$P2 w\n//depot/main/src/a.c\n//depot/main/b.c\n"),
            "[paths] $P1=//depot/main; $P2=//depot/main/src\n$P1 x\n$P1 y\n$P2 z\n$P2 w\n$P2/a.c\n$P1/b.c\n");
}

TEST_F(InlineDictionaryTest, DisabledOrWithoutReferencesLeavesTheText) {
  ASSERT_EQ(add("/home/user/project/src"), "$P1");
  PathDictionaryOptions off;
  off.enabled = false;
  // Switched off, the pass does not write references out either, so the text still needs the
  // dictionary to be understood.
  EXPECT_EQ(run("$P1 a\n", off), "$P1 a\n");
  // With no reference to handle, even the leading empty lines stay, unlike in the texts above that
  // get rewritten.
  EXPECT_EQ(run("\n\nplain text\n"), "\n\nplain text\n");
  // Unknown references stay as they are.
  EXPECT_EQ(run("$P9 a\n$P9 b\n$P9 c\n"), "$P9 a\n$P9 b\n$P9 c\n");
}

// A rare reference stored as another one plus a tail is written out before
// that other one, so both end fully written whatever the hash order.
TEST_F(InlineDictionaryTest, RareReferencesAreWrittenOutInAscendingNumber) {
  ASSERT_EQ(add("/srv/data/one"), "$P1");
  ASSERT_EQ(add("/srv/data/two"), "$P2");
  // At this point $P7 is just text inside a stored path; the number is not given out until four
  // paths later.
  ASSERT_EQ(add("/home/u/$P7/x"), "$P3");
  // These take numbers 4 to 6, so that the next path becomes $P7.
  for (std::string_view filler : {"/srv/data/four", "/srv/data/five", "/srv/data/six"}) add(filler);
  ASSERT_EQ(add("/srv/data/seven"), "$P7");
  for (int run_number = 0; run_number < 3; ++run_number) {
    // $P3 is replaced first and brings a new $P7 into the text, which the later step for $P7 then
    // replaces along with the one already there. In the opposite order the inner $P7 would remain.
    // The double slash comes from inserting an absolute path after "/home/u/".
    EXPECT_EQ(run("a $P3 b $P7 c\n"), "a /home/u//srv/data/seven/x b /srv/data/seven c\n");
  }
}

// ---- Revision markers ------------------------------------------------------------------------------------

struct MarkerCase {
  const char* name;
  // The backend's output before compaction, the source from which markers are read.
  std::string_view raw;
  // The shortened text, which may have lost the revisions and is searched for markers already
  // present.
  std::string_view compacted;
  std::string_view expected;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of MarkerCase.
// Failure messages then show the case name in place of the raw bytes of the struct.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class DiffMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(DiffMarkerTest, PutsBackMissingMarkers) {
  EXPECT_EQ(restore_diff_markers(GetParam().raw, GetParam().compacted, testing::fixture_routes()), GetParam().expected);
}

// Markers go below the echoed command if the compacted text still starts with it, and on top if
// the command was lost. If the raw text has no command, they follow the first line. A blank
// compacted text is replaced by the markers alone. A marker is added once, and not at all if the
// text already has it in any letter case. A single -r gives no marker because a pair needs both
// revisions.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffMarkerTest,
    ::testing::Values(
        MarkerCase{"revision_pair_after_command", "cvs diff main.c\nIndex: main.c\ndiff -u -r1.2 -r1.3 main.c\n",
                   "cvs diff main.c\n--- main.c\n+++ main.c", "cvs diff main.c\nrevs: 1.2 -> 1.3\n--- main.c\n+++ main.c"},
        MarkerCase{"one_revision_only", "cvs diff x\ndiff -r 1.2 main.c\n", "cvs diff x\nbody", "cvs diff x\nbody"},
        MarkerCase{"svn_sides", "svn diff\n--- a.c\t(revision 41)\n+++ a.c\t(working copy)\n", "svn diff\nM a.c",
                   "svn diff\nold-rev: 41\nnew-rev: working-copy\nM a.c"},
        MarkerCase{"retrieving", "cvs diff\nRetrieving revision 1.5\n", "cvs diff\nx", "cvs diff\nrev: 1.5\nx"},
        MarkerCase{"change_header", "p4 describe 12\nChange 12  on 2024/01/02   by dev\n", "p4 describe 12\nx",
                   "p4 describe 12\nChange 12 on 2024/01/02 by dev\nx"},
        MarkerCase{"already_shown_other_case", "cvs diff\nRetrieving revision 1.5\n", "cvs diff\nREV: 1.5",
                   "cvs diff\nREV: 1.5"},
        MarkerCase{"same_marker_twice", "cvs diff\nRetrieving revision 1.5\nretrieving revision 1.5\n", "cvs diff",
                   "cvs diff\nrev: 1.5"},
        MarkerCase{"no_command", "Retrieving revision 1.5\n", "first\nsecond", "first\nrev: 1.5\nsecond"},
        MarkerCase{"command_lost", "cvs diff\nRetrieving revision 1.5\n", "body", "rev: 1.5\nbody"},
        MarkerCase{"blank_compacted", "cvs diff\nRetrieving revision 1.5\nold revision: 7\n", "  \n",
                   "rev: 1.5\nold-rev: 7"},
        MarkerCase{"nothing_to_mark", "git diff\n+a\n", "git diff\n+a", "git diff\n+a"}),
    test_support::CaseName{});

// A plain TEST does not use the fixture class of the same name; the parameterized cases run under
// the prefix "Cases/", so the two do not clash.
TEST(DiffMarkerTest, DepotPairLineGivesItsPair) {
  const std::string raw = "p4 diff2 //depot/a.c //depot/b.c\n==== //depot/a.c#3 (text) - //depot/b.c#1 (text) ==== content\n";
  // The line is split at " - " and the rest is kept as it stands, file types included. The second
  // "====" is not at the end of the line here, so it and the word behind it stay with the right
  // side.
  EXPECT_EQ(restore_diff_markers(raw, "p4 diff2 //depot/a.c //depot/b.c\nchanged", testing::fixture_routes()),
            "p4 diff2 //depot/a.c //depot/b.c\nrevs: //depot/a.c#3 (text) -> //depot/b.c#1 (text) ==== content\nchanged");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::methods
