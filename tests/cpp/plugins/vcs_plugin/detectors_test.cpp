#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

struct DetectorCase {
  const char* name;
  bool (*detector)(std::string_view);
  std::string_view text;
  bool expected;
};

void PrintTo(const DetectorCase& c, std::ostream* os) { *os << c.name; }

class BlockDetectorTest : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(BlockDetectorTest, Answers) { EXPECT_EQ(GetParam().detector(GetParam().text), GetParam().expected); }

// Without a route capability: no echoed command is recognised.
bool darcs_status(std::string_view s) { return is_darcs_status_block(s, testing::no_routes()); }

INSTANTIATE_TEST_SUITE_P(
    Git, BlockDetectorTest,
    ::testing::Values(
        DetectorCase{"status_header", is_git_status_block, "On branch main\n", true},
        DetectorCase{"status_needs_the_blank", is_git_status_block, "on branch\n", false},
        DetectorCase{"fragment_hint", is_git_status_fragment, "  (use \"git restore <file>...\")", true},
        DetectorCase{"fragment_long_form", is_git_status_fragment, "\tnew file:   src/a.c\r", true},
        DetectorCase{"fragment_short_form", is_git_status_fragment, " M src/a.c\n?? notes/todo.txt", true},
        DetectorCase{"fragment_short_form_needs_a_path", is_git_status_fragment, "M  main", false},
        DetectorCase{"name_only_block", is_git_name_only_or_status_block, "src/a.rs\n\nM\tdocs/b.md\r\n", true},
        DetectorCase{"name_only_rejects_prose", is_git_name_only_or_status_block, "src/a.rs\nhello\n", false},
        DetectorCase{"name_only_needs_a_line", is_git_name_only_or_status_block, " \n", false},
        DetectorCase{"diff_hunk", is_git_diff_block, "@@ -1,2 +1,3 @@", true},
        DetectorCase{"diff_by_names", is_git_diff_block, "A  src/new.rs", true},
        DetectorCase{"show_needs_commit_line", is_git_show_block, "diff --git a/x b/x\n 1 file changed", false},
        DetectorCase{"show_with_stat", is_git_show_block, "commit 1a2b3c4d\n 1 file changed, 2 insertions(+)", true},
        DetectorCase{"show_with_path_line", is_git_show_block, "commit abc\n\nsrc/lib.rs\n", true},
        DetectorCase{"log_seven_hex", is_git_log_block, "commit 1a2b3c4\nAuthor: x", true},
        DetectorCase{"log_six_hex", is_git_log_block, "commit 1a2b3c\nAuthor: x", false},
        DetectorCase{"log_parenthesised", is_git_log_block, "  commit (DEADBEEF)", true},
        DetectorCase{"log_capital_commit", is_git_log_block, "Commit 1a2b3c4d", false},
        DetectorCase{"log_interactive_rebase", is_git_log_block, "git rebase -i HEAD~3", true}),
    test_support::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    Svn, BlockDetectorTest,
    ::testing::Values(
        DetectorCase{"log_revision_line", is_svn_log_block, "r12 | alice | 2024-01-02 | 1 line", true},
        DetectorCase{"log_any_r_with_bar", is_svn_log_block, "  rest|of", true},
        DetectorCase{"log_capital_r", is_svn_log_block, "R1 | x", false},
        DetectorCase{"diff_index", is_svn_diff_block, "Index: trunk/a.c", true},
        DetectorCase{"info_two_keys", is_svn_info_block, "Path: .\nURL: file:///r", true},
        DetectorCase{"info_one_key", is_svn_info_block, "Path: .\n", false},
        DetectorCase{"list_directory", is_svn_list_block, "trunk/\n", true},
        DetectorCase{"list_verbose", is_svn_list_block, "- alice Jan 01 src/a.c", true},
        DetectorCase{"list_dated", is_svn_list_block, "2024-01-31 12:00 x branches/", true},
        DetectorCase{"list_bad_date", is_svn_list_block, "2024-1-31 12:00 x branches/", false},
        DetectorCase{"list_words", is_svn_list_block, "hello world", false},
        DetectorCase{"prop_block", is_svn_prop_block, "  Properties on 'a.c':", true},
        DetectorCase{"blame_line", is_svn_blame_block, "  1234 alice code", true},
        DetectorCase{"blame_two_words", is_svn_blame_block, "1234 alice", false},
        DetectorCase{"blame_mixed_word", is_svn_blame_block, "12a alice x", false},
        DetectorCase{"status_needs_a_checkout_needle", is_svn_status_block, "M  src/a.c", false},
        DetectorCase{"status_after_checkout", is_svn_status_block, "A  src/a.c\nChecked out revision 3.", true},
        DetectorCase{"status_command", is_svn_status_block, "SVN STATUS", true}),
    test_support::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    HgAndP4, BlockDetectorTest,
    ::testing::Values(
        DetectorCase{"hg_summary_anywhere", is_hg_log_block, "Summary: fixed", true},
        DetectorCase{"hg_diff_r", is_hg_diff_block, "diff -r 1a2b src/a", true},
        DetectorCase{"hg_status_line", is_hg_status_block, "M src/main.rs", true},
        DetectorCase{"hg_rename_similarity", is_hg_status_block, "R100 src/a.rs src/b.rs", false},
        DetectorCase{"hg_status_letter_alone", is_hg_status_block, "M", false},
        DetectorCase{"p4_change_line", is_p4_changes_block, " Change 12 on 2024/01/01 by bob@ws 'x'", true},
        DetectorCase{"p4_change_without_by", is_p4_changes_block, "Change 12 on 2024/01/01", false},
        DetectorCase{"p4_describe", is_p4_describe_block, "Change 12 by bob\n\nAffected files ...", true},
        DetectorCase{"p4_label", is_p4_labels_block, "Label rel-1 2024/01/01", true},
        DetectorCase{"p4_fstat", is_p4_fstat_block, "... depotFile //depot/a.c", true},
        DetectorCase{"p4_fstat_needs_a_value", is_p4_fstat_block, "... action \n", false},
        DetectorCase{"p4_where", is_p4_where_block, "//depot/a //ws/a /home/a", true},
        DetectorCase{"p4_info", is_p4_info_block, "User name: bob\nServer version: P4D/2023", true},
        DetectorCase{"p4_dirs", is_p4_dirs_block, "//depot/a\n\n//depot/b\n", true},
        DetectorCase{"p4_dirs_with_space", is_p4_dirs_block, "//depot/a\n//depot/b c\n", false},
        DetectorCase{"p4_dirs_blank_only", is_p4_dirs_block, " \n", false},
        DetectorCase{"p4_opened", is_p4_opened_block, "... //depot/a.c#3 - edit", true}),
    test_support::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    CvsBzrFossilDarcs, BlockDetectorTest,
    ::testing::Values(
        DetectorCase{"cvs_log", is_cvs_log_block, "revision 1.2\nDATE: 2024/01/01", true},
        DetectorCase{"cvs_log_case_sensitive_revision", is_cvs_log_block, "Revision 1.2\ndate: x", false},
        DetectorCase{"cvs_diff", is_cvs_diff_block, "Index: a.c\n*** a.c.orig", true},
        DetectorCase{"cvs_status_m", is_cvs_status_block, "M src/a.c", true},
        DetectorCase{"cvs_status_u", is_cvs_status_block, "U src/a.c", false},
        DetectorCase{"cvs_status_letter_alone", is_cvs_status_block, "M", false},
        DetectorCase{"bzr_log", is_bzr_log_block, "REVNO: 3\ncommitter: x", true},
        DetectorCase{"bzr_diff", is_bzr_diff_block, "=== modified file 'a'\n@@ -1 +1 @@", true},
        DetectorCase{"bzr_status", is_bzr_status_block, "modified:\n  a.c", true},
        DetectorCase{"fossil_log", is_fossil_log_block, "12:00 [abc] x (USER: bob)", true},
        DetectorCase{"fossil_diff", is_fossil_diff_block, "Index: a.c\n+++ a.c", true},
        DetectorCase{"fossil_status", is_fossil_status_block, "EDITED     src/a.c", true},
        DetectorCase{"darcs_log", is_darcs_log_block, "Author: x\nDate: y", true},
        DetectorCase{"darcs_diff", is_darcs_diff_block, "--- old\n+++ new", true},
        DetectorCase{"darcs_status", darcs_status, "A ./new.c", true},
        DetectorCase{"darcs_status_prefix_needs_more", darcs_status, "A \n", false}),
    test_support::CaseName{});

TEST(BlockDetectorTest, EmptyTextIsNoBlock) {
  for (auto* d : {is_git_status_block, is_git_status_fragment, is_git_diff_block, is_git_show_block,
                  is_git_log_block, is_svn_log_block, is_svn_diff_block, is_svn_info_block,
                  is_svn_list_block, is_svn_prop_block, is_svn_blame_block, is_svn_status_block,
                  is_hg_log_block, is_hg_diff_block, is_hg_status_block, is_p4_changes_block,
                  is_p4_describe_block, is_p4_labels_block, is_p4_fstat_block, is_p4_where_block,
                  is_p4_info_block, is_p4_dirs_block, is_p4_opened_block, is_cvs_log_block,
                  is_cvs_diff_block, is_cvs_status_block, is_bzr_log_block, is_bzr_diff_block,
                  is_bzr_status_block, is_fossil_log_block, is_fossil_diff_block,
                  is_fossil_status_block, is_darcs_log_block, is_darcs_diff_block, darcs_status}) {
    EXPECT_FALSE(d(""));
  }
}

TEST(BlockDetectorTest, DarcsLogCommandExcludesStatus) {
  const std::string_view text = "darcs log\nA ./x.c\ndarcs whatsnew";
  const testing::Capabilities caps = {testing::vcs_capability()};
  const VcsRouteContext routes(caps);
  EXPECT_TRUE(is_darcs_status_block(text, testing::no_routes()));
  EXPECT_FALSE(is_darcs_status_block(text, routes));
  EXPECT_FALSE(is_darcs_status_block("darcs changes\nA ./x.c", routes));
  EXPECT_TRUE(is_darcs_status_block("darcs record\nA ./x.c", routes));
}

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
