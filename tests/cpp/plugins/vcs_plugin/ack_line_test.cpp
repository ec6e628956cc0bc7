// The acknowledgement-line chain, one table of lines: each group's rows with
// the near misses beside them, the shorter-only rule, and the guard that
// leaves echoed command lines alone.
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

// Runs single lines through the acknowledgement chain and compares the result with the exact
// expected text. A row is an AckCase, the four instantiations by rule group and the one for the
// guard feed rows to the same parameterized test, and that test holds the only call to the chain.
// Near misses expect their own input back, which pins how strict a rule is about quotes, full
// stops, spaces and word positions. Some rows also pin the order of rules, because a line that one
// rule has taken does not reach a later one. A separate test covers the length comparison by
// itself.
struct AckCase {
  // Identifies the row in test names and failure output. GoogleTest accepts letters, digits and
  // underscores in such names and wants them unique within one instantiation, so a new row needs a
  // name not yet used in its group.
  const char* name;
  std::string_view line;
  // Equal to the line where no rule may apply. An empty string here is a real result: the line
  // matched and its content is dropped.
  std::string_view expected;
};

// GoogleTest finds this overload through the namespace of AckCase, so it has to stay beside the
// type. Without it, a failing row would be printed as the raw bytes of the struct.
void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }

class AckLineTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(AckLineTest, RewritesOrKeepsTheLine) {
  // The fixture routes supply the tool words that the guard compares with the start of the line.
  // With other routes an echoed command could pass the guard and be rewritten, so the expected
  // texts hold for this context.
  EXPECT_EQ(compact_common_vcs_ack_line(GetParam().line, testing::fixture_routes()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Group1RawPrefixes, AckLineTest,
    ::testing::Values(
        // Echo rules see only lines the guard lets through: here an open quote.
        AckCase{"darcs_amend", "darcs amend -m \"x", "amend -m \"x"},
        AckCase{"amending_patch", "Amending patch for: fix", "amend: fix"},
        AckCase{"gh_pr_create_options", "gh pr create --title X --body Y", "gh pr create -t X -b Y"},
        AckCase{"gh_pr_create_bare", "gh pr create", "gh pr create"},
        AckCase{"glab_mr_create", "glab mr create --title T --target-branch main", "glab mr create -t T -b main"},
        AckCase{"az_repos_delete", "az repos delete .", "az repos del ."},
        AckCase{"az_repos_delete_yes", "az repos delete --project p --yes", "az repos del -p p -y"},
        AckCase{"labels", "Labels: bug, p1", "labels:bug, p1"},
        AckCase{"labels_without_space", "Labels:", "Labels:"},
        AckCase{"public_true", "Public: true", "public:y"},
        AckCase{"public_true_trailing_space", "Public: true ", "Public: true "},
        AckCase{"issue", "issue #12 open", "i#12 open"},
        AckCase{"glab_issue_create", "glab issue create --title T --description D", "glab issue create -t T -d D"},
        AckCase{"az_repos_create", "az repos create --name r --project p --source-control git",
                "az repos create -n r -p p -s git"},
        AckCase{"field_labels", "Assignees: bob", "asg:bob"},
        AckCase{"author", "Author: Dev One <dev@example.com>", "au:Dev One <dev@example.com>"},
        AckCase{"url", "URL: https://x/y", "url https://x/y"},
        AckCase{"reflog_checkout", "HEAD@{0}: checkout: moving from main to dev", "HEAD@{0}: co main->dev"},
        AckCase{"reflog_merge", "HEAD@{2}: commit (merge): Merge branch 'feat' into main", "HEAD@{2}: merge feat->main"},
        AckCase{"reflog_commit", "HEAD@{1}: commit: fix the parser", "HEAD@{1}: c fix the parser"},
        // A reflog line none of the splits fits goes on down the chain: the
        // " = " split of the Mercurial group takes it.
        AckCase{"reflog_other", "HEAD@{3}: reset: a = b", "HEAD@{3}: reset: a=b"}),
    test_support::CaseName{});

// The pull request and branch rules need a check mark or dash in front; without it the same words
// stay, since they could be ordinary text. A dated label is rewritten when its second word is a
// date with slashes: the spaces fold and 10:11:12 loses its seconds. Dashes in the date, or
// another word before it, leave the line alone. The project rule drops the trailing slash of the
// path and accepts the state "(clean)".
INSTANTIATE_TEST_SUITE_P(
    Group2And3, AckLineTest,
    ::testing::Values(
        AckCase{"decorated_pr", "✓ Created PR #5", "pr+ #5"},
        AckCase{"dashed_pr", "- Created PR #5", "pr+ #5"},
        AckCase{"undecorated_pr", "Created PR #5", "Created PR #5"},
        AckCase{"decorated_branch", "✓ Deleted branch feat", "del-branch feat"},
        AckCase{"decorated_unknown", "✓ Done here", "✓ Done here"},
        AckCase{"repo_status", "repo status", "repo st"},
        AckCase{"repo_modified", " - Modified: a.c", "M a.c"},
        AckCase{"project_clean", "project frameworks/base/ branch devwork (clean)", "p frameworks/base@devwork c"},
        AckCase{"project_other_state", "project frameworks/base/ branch devwork (other)",
                "project frameworks/base/ branch devwork (other)"},
        AckCase{"dated_label", "Label  2024/01/02   10:11:12 rel1 'x'", "Label 2024/01/02 10:11 rel1 'x'"},
        AckCase{"dated_label_dashes", "Label 2024-01-02 10:11:12 rel1 'x'", "Label 2024-01-02 10:11:12 rel1 'x'"},
        AckCase{"dated_label_five_words", "Label x 2024/01/02 10:11:12 rel1 'x'", "Label x 2024/01/02 10:11:12 rel1 'x'"},
        AckCase{"sync_completed", "Sync completed.", "sync done"}),
    test_support::CaseName{});

// Special rules have to win over general ones: "Merging from: x" gives "from: x", where the plain
// "Merging" rule would give "merge from: x". "Merging a = b" becomes "merge a = b" with its spaces
// intact, so a rewritten line is not passed on to the " = " rule. "p4 branches" matches as a bare
// prefix, which is why branchesX is cut too. A history record needs one letter, a dashed date and
// a fifth word; its time is dropped and its spaces fold.
INSTANTIATE_TEST_SUITE_P(
    Group4To7, AckLineTest,
    ::testing::Values(
        AckCase{"resolved_using", "//depot/a.c - resolved using 'theirs'", "resolved(theirs) //depot/a.c"},
        AckCase{"resolved_unclosed", "//depot/a.c - resolved using 'theirs", "//depot/a.c - resolved using 'theirs"},
        AckCase{"moved_from", "//depot/new.c - moved from //depot/old.c", "mv //depot/old.c -> //depot/new.c"},
        AckCase{"updated_empty_head", " - updated", "U "},
        AckCase{"opened_for_edit", "//depot/a.c#3 - opened for edit", "E //depot/a.c#3"},
        AckCase{"skipped", "a.c - skipped (binary)", "skip(binary) a.c"},
        // Command-echo rows see only what the guard lets through (an open
        // quote here); the echo itself stays, see the Guard cases.
        AckCase{"p4_branches", "p4 branches \"", "branches \""},
        AckCase{"p4_branchesx", "p4 branchesX \"", "branchesX \""},
        AckCase{"tag_marked_on", "Tag rel1 marked on 12", "tag rel1 on 12"},
        AckCase{"cvs_tagging", "cvs tag: Tagging `dir'", "tagging dir"},
        AckCase{"cvs_tagging_unclosed", "cvs tag: Tagging `dir", "cvs tag: Tagging `dir"},
        AckCase{"cvs_edit_marked", "cvs edit: `file.c' is already marked as being edited by bob", "file.c edited by bob"},
        AckCase{"cvs_history_record", "M   2024-01-02   10:11   +0000   bob", "M 2024-01-02 +0000 bob"},
        AckCase{"cvs_history_slashes", "M 2024/01/02 10:11 +0000 bob", "M 2024/01/02 10:11 +0000 bob"},
        AckCase{"cvs_history_two_letters", "MM 2024-01-02 10:11 +0000 bob", "MM 2024-01-02 10:11 +0000 bob"},
        AckCase{"cvs_history_four_words", "M 2024-01-02 10:11 +0000", "M 2024-01-02 10:11 +0000"},
        AckCase{"committed_revision", "Committed revision 5.", "r5"},
        AckCase{"committed_revision_no_stop", "Committed revision 12", "Committed revision 12"},
        AckCase{"merging_from", "Merging from: x", "from: x"},
        AckCase{"merging_range", "Merging r100 through r200 into 'x':", "merge r100..r200 into 'x':"},
        AckCase{"merging_differences", "Merging differences between repository URLs", "repo-merge"},
        AckCase{"files_updated_merged", "3 files updated, 1 files merged", "3 updated,1 merged"},
        AckCase{"files_updated_more", "3 files updated, 0 files merged, 0 files removed",
                "3 files updated, 0 files merged, 0 files removed"},
        AckCase{"push_summary", "Push: 3 commits, 1 file, 2 files", "Push: 3c,1f,2f"},
        AckCase{"depot_change", "... #3 change 123 edit on 2024/01/02 by bob@ws (text) 'desc'",
                "#3 ch123 edit on 2024/01/02 bob@ws (text) 'desc'"},
        // Matched but not shorter: the line comes back and the chain ends, so
        // the " = " row further down never sees it.
        AckCase{"pull_not_shorter", "Pull: a = b", "Pull: a = b"},
        AckCase{"merging_not_shorter", "Merging a = b", "merge a = b"},
        AckCase{"total_not_shorter", "Total 3 (delta 1)", "Total 3 (delta 1)"}),
    test_support::CaseName{});

// Only the first " = " is closed up, so "a = b = c" keeps its second one. In "Merge made by the '
// strategy." a single quote would have to serve as both the opening and the closing one, so the
// line stays. Empty names are treated differently by rule: up-to-date and unlocked accept them,
// while "tag ''" is kept. Indentation matters as well: four spaces before "This reverts" are
// trimmed, but a tab empties the line. Other indented text is trimmed unless it contains a colon.
INSTANTIATE_TEST_SUITE_P(
    Group8And9, AckLineTest,
    ::testing::Values(
        AckCase{"key_value", "key = value", "key=value"},
        AckCase{"hg_pulling", "pulling from https://hg.example/repo", "pull: https://hg.example/repo"},
        AckCase{"hg_no_changes", "no changes found", "no changes"},
        AckCase{"hg_updating_to", "updating to changeset 5:abc", "update: 5:abc"},
        AckCase{"hg_moving", "moving a.c to b.c", "mv a.c -> b.c"},
        AckCase{"components", "Components: 3 revisions, 2 files", "Components:3 revs,2 files"},
        AckCase{"bare_equals", " = ", "="},
        AckCase{"equals_twice", "a = b = c", "a=b = c"},
        AckCase{"phase_draft", "feature 3:abc (draft)", "feature 3:abc d"},
        AckCase{"parenthesis_other", "foo (bar)", "foo (bar)"},
        AckCase{"phase_only", " (draft)", " d"},
        AckCase{"copying", "copying a.txt to b.txt", "cp a.txt -> b.txt"},
        AckCase{"copying_one", "copying a.txt", "copying a.txt"},
        AckCase{"verified", "verified 42 changesets", "verified 42 csets"},
        AckCase{"verified_short", "verified changesets", "verified changesets"},
        AckCase{"svn_propset", "svn propset svn:keywords \"Id\" 'a.c", "propset svn:keywords Id 'a.c"},
        AckCase{"tag_with_rev", "tag 'rel1' rev 3", "tag:rel1 rev 3"},
        AckCase{"tag_alone", "tag 'rel1'", "tag:rel1"},
        AckCase{"tag_empty", "tag ''", "tag ''"},
        AckCase{"updating_dot", "Updating '.':", ""},
        AckCase{"sending", "Sending        foo.c", "M foo.c"},
        AckCase{"transmitting", "Transmitting file data .done", ""},
        AckCase{"indented_plain", "   indented line without colon", "indented line without colon"},
        AckCase{"indented_colon", "   indented: with colon", "   indented: with colon"},
        AckCase{"dashed_item", " - dashed item", " - dashed item"},
        AckCase{"switched_url", "Switched to new URL: x", "switched"},
        AckCase{"merge_strategy", "Merge made by the 'ort' strategy.", "merge: ort"},
        AckCase{"merge_strategy_short", "Merge made by the ' strategy.", "Merge made by the ' strategy."},
        AckCase{"up_to_date_empty", "Your branch is up to date with ''.", "up-to-date: "},
        AckCase{"switched_branch", "Switched to branch 'main'", "branch: main"},
        AckCase{"switched_branch_double_quotes", "Switched to branch \"main\"", "branch: main"},
        AckCase{"new_branch", "Switched to a new branch 'feat'", "new-branch: feat"},
        AckCase{"conflict", "CONFLICT (content): Merge conflict in a.c", "conflict(content): a.c"},
        AckCase{"auto_merging", "Auto-merging src/a.c", "auto:src/a.c"},
        AckCase{"branch_at", "* main @ 1a2b3c", "*main@1a2b3c"},
        AckCase{"reset_to_head", "Commit 'abc' reset to HEAD.", "reset: abc -> HEAD"},
        AckCase{"updated_files", "Updated 3 files.", "files: +3"},
        AckCase{"submodule_url", "Submodule 'lib' (https://x/lib.git)", "submodule: lib <https://x/lib.git>"},
        AckCase{"switched_branch_in", "Switched to branch 'main' in /wt", "branch: main @ /wt"},
        AckCase{"indented_reverts", "    This reverts commit abc.", "This reverts commit abc."},
        AckCase{"tab_reverts", "\tThis reverts commit abc.", ""},
        AckCase{"bisecting", "Bisecting: 5 revisions left to test after this (roughly 3 steps)",
                "bisecting: 5 revs left (~3 steps)"},
        AckCase{"submodule_path", "Submodule path 'lib': checked out 'abc123'", "submodule: lib @ abc123"},
        AckCase{"unlocked_empty", "'' unlocked.", "unlock "},
        AckCase{"locked_no_stop", "'a.c' locked by user 'bob'", "'a.c' locked by user 'bob'"},
        AckCase{"locked", "'a.c' locked by user 'bob'.", "lock a.c by bob"},
        AckCase{"empty", "", ""},
        AckCase{"unknown", "nothing to see here", "nothing to see here"}),
    test_support::CaseName{});

// The guard: an echoed command of a tool stays as typed, its second word
// ending in ":" marks the tool's own message instead.
INSTANTIATE_TEST_SUITE_P(
    Guard, AckLineTest,
    ::testing::Values(AckCase{"git_grep_echo", "git grep -n foo", "git grep -n foo"},
                      AckCase{"p4_branches_echo", "p4 branches", "p4 branches"},
                      AckCase{"cvs_checkout_echo", "cvs checkout src", "cvs checkout src"},
                      AckCase{"cvs_checkout_message", "cvs checkout: Updating src", "updating src"},
                      AckCase{"cvs_commit_message", "cvs checkout: Examining .", "checkout: Examining ."},
                      // Unbalanced quotes name no tool: the echo rule applies.
                      AckCase{"git_grep_open_quote", "git grep \"foo", "git g \"foo"}),
    test_support::CaseName{});

TEST(PreferShorterLineTest, EqualLengthLoses) {
  // On a tie the first argument, the original line, wins. A rewrite therefore has to save at least
  // one character, otherwise it would change the wording for no gain.
  EXPECT_EQ(prefer_shorter_line("abc", "xyz"), "abc");
  EXPECT_EQ(prefer_shorter_line("abc", "xy"), "xy");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::methods
