/*
 * Pins down which texts the version control detectors accept and which they refuse. Table rows
 * pair a detector's function pointer with a text and the expected answer, and one parameterised
 * body runs them in four groups. The darcs status detector also takes a route context, so a small
 * wrapper binds one without routes to fit the table. The later tests cover what single rows
 * cannot: agreement with the patterns on random texts, empty input, the effect of real routes, and
 * the shared line predicates.
 */
#include <array>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

// Rows are brace-initialised by position, so inserting or reordering fields shifts the values in
// the tables. Name and text point at string literals, which live for the whole run, so gtest may
// copy a case freely.
struct DetectorCase {
  const char* name;
  // A plain function pointer has no room for extra arguments; a detector with a second parameter
  // needs a one-argument wrapper such as darcs_status.
  bool (*detector)(std::string_view);
  std::string_view text;
  bool expected;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// DetectorCase. Without it gtest would fall back to dumping the bytes of a failing row.
void PrintTo(const DetectorCase& c, std::ostream* os) { *os << c.name; }

class ContentDetectorTest : public ::testing::TestWithParam<DetectorCase> {};

// The rows run under prefixed suite names such as Git/ContentDetectorTest, while the plain tests
// further down belong to ContentDetectorTest itself, so a filter of ContentDetectorTest.* does not
// select the rows.
TEST_P(ContentDetectorTest, Answers) { EXPECT_EQ(GetParam().detector(GetParam().text), GetParam().expected); }

// Without a route capability: no echoed command is recognised.
bool darcs_status(std::string_view s) { return looks_like_darcs_status(s, testing::no_routes()); }

// Several rows sit on either side of a limit: `commit` with 1a2b3c4 (seven hex digits) is a log,
// with 1a2b3c (six) it is not. A name-only block may mix bare paths, status lines and blank lines,
// but the one prose line `hello` refuses the whole text, and blanks alone do not count as a block.
INSTANTIATE_TEST_SUITE_P(
    Git, ContentDetectorTest,
    ::testing::Values(
        DetectorCase{"status_header", looks_like_git_status, "On branch main\n", true},
        DetectorCase{"status_needs_the_blank", looks_like_git_status, "on branch\n", false},
        DetectorCase{"fragment_hint", looks_like_git_status_fragment, "  (use \"git restore <file>...\")", true},
        DetectorCase{"fragment_long_form", looks_like_git_status_fragment, "\tnew file:   src/a.c\r", true},
        DetectorCase{"fragment_short_form", looks_like_git_status_fragment, " M src/a.c\n?? notes/todo.txt", true},
        DetectorCase{"fragment_short_form_needs_a_path", looks_like_git_status_fragment, "M  main", false},
        DetectorCase{"name_only_block", looks_like_git_name_only_or_status, "src/a.rs\n\nM\tdocs/b.md\r\n", true},
        DetectorCase{"name_only_rejects_prose", looks_like_git_name_only_or_status, "src/a.rs\nhello\n", false},
        DetectorCase{"name_only_needs_a_line", looks_like_git_name_only_or_status, " \n", false},
        DetectorCase{"diff_hunk", looks_like_git_diff, "@@ -1,2 +1,3 @@", true},
        DetectorCase{"diff_by_names", looks_like_git_diff, "A  src/new.rs", true},
        DetectorCase{"show_needs_commit_line", looks_like_git_show, "diff --git a/x b/x\n 1 file changed", false},
        DetectorCase{"show_with_stat", looks_like_git_show, "commit 1a2b3c4d\n 1 file changed, 2 insertions(+)", true},
        DetectorCase{"show_with_path_line", looks_like_git_show, "commit abc\n\nsrc/lib.rs\n", true},
        DetectorCase{"log_seven_hex", looks_like_git_log, "commit 1a2b3c4\nAuthor: x", true},
        DetectorCase{"log_six_hex", looks_like_git_log, "commit 1a2b3c\nAuthor: x", false},
        DetectorCase{"log_parenthesised", looks_like_git_log, "  commit (DEADBEEF)", true},
        DetectorCase{"log_capital_commit", looks_like_git_log, "Commit 1a2b3c4d", false},
        DetectorCase{"log_interactive_rebase", looks_like_git_log, "git rebase -i HEAD~3", true}),
    test_support::CaseName{});

// Some rows fix how loose a detector is: `  rest|of` passes as a log because of its small r and
// the bar, while `R1 | x` fails on the capital. A blame line needs a number, a name and something
// after it, so `1234 alice` fails. `M  src/a.c` alone is refused as svn status, since other tools
// print the same line.
INSTANTIATE_TEST_SUITE_P(
    Svn, ContentDetectorTest,
    ::testing::Values(
        DetectorCase{"log_revision_line", looks_like_svn_log, "r12 | alice | 2024-01-02 | 1 line", true},
        DetectorCase{"log_any_r_with_bar", looks_like_svn_log, "  rest|of", true},
        DetectorCase{"log_capital_r", looks_like_svn_log, "R1 | x", false},
        DetectorCase{"diff_index", looks_like_svn_diff, "Index: trunk/a.c", true},
        DetectorCase{"info_two_keys", looks_like_svn_info, "Path: .\nURL: file:///r", true},
        DetectorCase{"info_one_key", looks_like_svn_info, "Path: .\n", false},
        DetectorCase{"list_directory", looks_like_svn_list, "trunk/\n", true},
        DetectorCase{"list_verbose", looks_like_svn_list, "- alice Jan 01 src/a.c", true},
        DetectorCase{"list_dated", looks_like_svn_list, "2024-01-31 12:00 x branches/", true},
        DetectorCase{"list_bad_date", looks_like_svn_list, "2024-1-31 12:00 x branches/", false},
        DetectorCase{"list_words", looks_like_svn_list, "hello world", false},
        DetectorCase{"prop_block", looks_like_svn_prop, "  Properties on 'a.c':", true},
        DetectorCase{"blame_line", looks_like_svn_blame, "  1234 alice code", true},
        DetectorCase{"blame_two_words", looks_like_svn_blame, "1234 alice", false},
        DetectorCase{"blame_mixed_word", looks_like_svn_blame, "12a alice x", false},
        DetectorCase{"status_needs_a_checkout_needle", looks_like_svn_status, "M  src/a.c", false},
        DetectorCase{"status_after_checkout", looks_like_svn_status, "A  src/a.c\nChecked out revision 3.", true},
        DetectorCase{"status_command", looks_like_svn_status, "SVN STATUS", true}),
    test_support::CaseName{});

// `R100 src/a.rs src/b.rs` is a rename with a similarity score as git prints it, so hg must not
// claim it. The p4 dirs detector skips blank lines but needs at least one path, and a single line
// with a space in it refuses the text.
INSTANTIATE_TEST_SUITE_P(
    HgAndP4, ContentDetectorTest,
    ::testing::Values(
        DetectorCase{"hg_summary_anywhere", looks_like_hg_log, "Summary: fixed", true},
        DetectorCase{"hg_diff_r", looks_like_hg_diff, "diff -r 1a2b src/a", true},
        DetectorCase{"hg_status_line", looks_like_hg_status, "M src/main.rs", true},
        DetectorCase{"hg_rename_similarity", looks_like_hg_status, "R100 src/a.rs src/b.rs", false},
        DetectorCase{"hg_status_letter_alone", looks_like_hg_status, "M", false},
        DetectorCase{"p4_change_line", looks_like_p4_changes, " Change 12 on 2024/01/01 by bob@ws 'x'", true},
        DetectorCase{"p4_change_without_by", looks_like_p4_changes, "Change 12 on 2024/01/01", false},
        DetectorCase{"p4_describe", looks_like_p4_describe, "Change 12 by bob\n\nAffected files ...", true},
        DetectorCase{"p4_label", looks_like_p4_labels, "Label rel-1 2024/01/01", true},
        DetectorCase{"p4_fstat", looks_like_p4_fstat, "... depotFile //depot/a.c", true},
        DetectorCase{"p4_fstat_needs_a_value", looks_like_p4_fstat, "... action \n", false},
        DetectorCase{"p4_where", looks_like_p4_where, "//depot/a //ws/a /home/a", true},
        DetectorCase{"p4_info", looks_like_p4_info, "User name: bob\nServer version: P4D/2023", true},
        DetectorCase{"p4_dirs", looks_like_p4_dirs, "//depot/a\n\n//depot/b\n", true},
        DetectorCase{"p4_dirs_with_space", looks_like_p4_dirs, "//depot/a\n//depot/b c\n", false},
        DetectorCase{"p4_dirs_blank_only", looks_like_p4_dirs, " \n", false},
        DetectorCase{"p4_opened", looks_like_p4_opened, "... //depot/a.c#3 - edit", true}),
    test_support::CaseName{});

// Letter case matters in some places and not in others: cvs log takes `DATE:` but refuses
// `Revision`, and bzr log takes `REVNO:`. `U src/a.c` is no cvs status while `M src/a.c` is.
INSTANTIATE_TEST_SUITE_P(
    CvsBzrFossilDarcs, ContentDetectorTest,
    ::testing::Values(
        DetectorCase{"cvs_log", looks_like_cvs_log, "revision 1.2\nDATE: 2024/01/01", true},
        DetectorCase{"cvs_log_case_sensitive_revision", looks_like_cvs_log, "Revision 1.2\ndate: x", false},
        DetectorCase{"cvs_diff", looks_like_cvs_diff, "Index: a.c\n*** a.c.orig", true},
        DetectorCase{"cvs_status_m", looks_like_cvs_status, "M src/a.c", true},
        DetectorCase{"cvs_status_u", looks_like_cvs_status, "U src/a.c", false},
        DetectorCase{"cvs_status_letter_alone", looks_like_cvs_status, "M", false},
        DetectorCase{"bzr_log", looks_like_bzr_log, "REVNO: 3\ncommitter: x", true},
        DetectorCase{"bzr_diff", looks_like_bzr_diff, "=== modified file 'a'\n@@ -1 +1 @@", true},
        DetectorCase{"bzr_status", looks_like_bzr_status, "modified:\n  a.c", true},
        DetectorCase{"fossil_log", looks_like_fossil_log, "12:00 [abc] x (USER: bob)", true},
        DetectorCase{"fossil_diff", looks_like_fossil_diff, "Index: a.c\n+++ a.c", true},
        DetectorCase{"fossil_status", looks_like_fossil_status, "EDITED     src/a.c", true},
        DetectorCase{"darcs_log", looks_like_darcs_log, "Author: x\nDate: y", true},
        DetectorCase{"darcs_diff", looks_like_darcs_diff, "--- old\n+++ new", true},
        DetectorCase{"darcs_status", darcs_status, "A ./new.c", true},
        DetectorCase{"darcs_status_prefix_needs_more", darcs_status, "A \n", false}),
    test_support::CaseName{});

// The status fragment detector reads plain lines by hand: held against the
// patterns asked on every line, over random texts of status words and
// letters, blanks of every kind, paths, carriage returns and bytes past ASCII.
TEST(ContentDetectorTest, StatusFragmentAnswersAsThePatterns) {
  // The slow but plain reference answer. Either pass may say yes on its own, so their order does
  // not affect the result. The first cuts carriage returns off the line's end and keeps leading
  // blanks; the second does the opposite, and a fast reader must copy both habits.
  const auto by_patterns = [](std::string_view s) {
    for (std::string_view l : core::text::each_line(s)) {
      if (patterns::status_path_re().is_match(core::text::trim_end_byte(l, '\r'))) return true;
    }
    for (std::string_view l : core::text::each_line(s)) {
      const std::optional<core::regex::Captures> caps = patterns::short_status_re().captures(core::text::trim_start(l));
      if (!caps) continue;
      const std::optional<std::string_view> path = caps->name("path");
      // A match of the short form is not enough: the captured path must also look like one.
      // Otherwise the search goes on with the next line.
      if (path && looks_like_vcs_path(*path)) return true;
    }
    return false;
  };
  const std::vector<std::string> pieces = {"modified:", "new file:", "deleted:", "renamed", "copied:", "M", "??", "A",
                                           " M", "UU", "!", "X", " ", "  ", "\t", "\v", "\r", "\n", "src/a.c",
                                           "b", "notes.txt", "/", ".", "\xC2\xA0", "\xE2\x80\x83", "\xC3\xA9",
                                           "\xFF", "x"};
  // The fixed seed and the plain remainder give the same texts on every platform, because the
  // standard fixes the output of mt19937 but not that of its distributions. Changing the pieces or
  // their order changes the texts.
  std::mt19937 rng(23);
  size_t found = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string text;
    const size_t count = 1 + rng() % 10;
    for (size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    const bool want = by_patterns(text);
    // Stops at the first disagreement and prints its text, instead of reporting up to 40000 of
    // them.
    ASSERT_EQ(looks_like_git_status_fragment(text), want) << text;
    found += want ? 1 : 0;
  }
  // Guards against an empty comparison: if hardly any text were a fragment, a detector that always
  // says no would nearly pass. More than 1000 of the 40000 texts must be positive.
  EXPECT_GT(found, 1000u);
}

TEST(ContentDetectorTest, EmptyTextIsNoBlock) {
  // The list deduces one pointer type, so its members must share the same signature; darcs_status
  // stands in for the two-argument detector here too.
  for (auto* d : {looks_like_git_status, looks_like_git_status_fragment, looks_like_git_diff, looks_like_git_show,
                  looks_like_git_log, looks_like_svn_log, looks_like_svn_diff, looks_like_svn_info,
                  looks_like_svn_list, looks_like_svn_prop, looks_like_svn_blame, looks_like_svn_status,
                  looks_like_hg_log, looks_like_hg_diff, looks_like_hg_status, looks_like_p4_changes,
                  looks_like_p4_describe, looks_like_p4_labels, looks_like_p4_fstat, looks_like_p4_where,
                  looks_like_p4_info, looks_like_p4_dirs, looks_like_p4_opened, looks_like_cvs_log,
                  looks_like_cvs_diff, looks_like_cvs_status, looks_like_bzr_log, looks_like_bzr_diff,
                  looks_like_bzr_status, looks_like_fossil_log, looks_like_fossil_diff,
                  looks_like_fossil_status, looks_like_darcs_log, looks_like_darcs_diff, darcs_status}) {
    EXPECT_FALSE(d(""));
  }
}

// The line `A ./x.c` looks like a darcs status by itself, so the text passes without routes. With
// them the echoed `darcs log` or `darcs changes` rules it out, even though `darcs whatsnew`
// follows later, while `darcs record` does not.
TEST(ContentDetectorTest, DarcsLogCommandExcludesStatus) {
  const std::string_view text = "darcs log\nA ./x.c\ndarcs whatsnew";
  const testing::Capabilities caps = {testing::vcs_capability()};
  const VcsRouteContext routes(caps);
  EXPECT_TRUE(looks_like_darcs_status(text, testing::no_routes()));
  EXPECT_FALSE(looks_like_darcs_status(text, routes));
  EXPECT_FALSE(looks_like_darcs_status("darcs changes\nA ./x.c", routes));
  EXPECT_TRUE(looks_like_darcs_status("darcs record\nA ./x.c", routes));
}

// The last argument of has_prefixed_lines is the number of lines needed. Repeats of one prefix
// count, also after leading blanks, so two `Path:` lines reach 2 and one does not. A name-status
// line needs capital letters without digits, then a path.
TEST(SharedPredicatesTest, PrefixedLinesAndNameStatusLines) {
  static constexpr std::array<std::string_view, 1> kPath = {"Path:"};
  EXPECT_TRUE(has_prefixed_lines("Path: a\n  Path: b", kPath, 2));
  EXPECT_FALSE(has_prefixed_lines("Path: a\nURL: b", kPath, 2));
  EXPECT_TRUE(looks_like_git_name_status_line("M src/a.rs"));
  EXPECT_TRUE(looks_like_git_name_status_line("AM\tsrc/a.rs extra"));
  EXPECT_FALSE(looks_like_git_name_status_line("R100 a/x b/x"));
  EXPECT_FALSE(looks_like_git_name_status_line("M"));
  EXPECT_FALSE(looks_like_git_name_status_line("m src/a.rs"));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::methods
