// The bitbucket client's AI-compact functions: escape removal and dispatch,
// the generic line filter, listings, the pull-request view and creation.
#include "plugins/vcs_bitbucket_plugin/methods.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"

namespace quellarix::plugins::vcs_bitbucket_plugin::methods {
namespace {

using vcs_gh_plugin::testing::hosting_capabilities;
using vcs_gh_plugin::testing::no_capabilities;

// The three escapes take 5 bytes each, so the text measures 5 + 17 + 5 + 1 + 5 + 27 = 60 bytes and
// its cleaned form 45. The final line feed survives, which the list compactor would have dropped:
// only the cleaning shows in the result, although the command names a listing.
TEST(BitbucketDispatchTest, AShortCleanedTextComesBackCleaned) {
  const std::string esc = "\x1b[31m";
  const std::string body = std::string(26, 'x') + "\n";
  const std::string text = esc + "bitbucket pr list" + esc + "\n" + esc + body;
  ASSERT_EQ(text.size(), 60u);
  EXPECT_EQ(compact_bitbucket_log_for_ai(text, hosting_capabilities()), "bitbucket pr list\n" + body);
}

TEST(BitbucketDispatchTest, TheEchoedCommandPicksTheCompactor) {
  const std::string_view listing = "bitbucket pr list\nID TITLE STATE\n1 12 Fix login flow dev1 OPEN 2024-05-01\n";
  // The state word splits the row: the word before it is the owner, the words between the second
  // column and the owner are the title, and the date behind the state is dropped.
  EXPECT_EQ(compact_bitbucket_log_for_ai(listing, hosting_capabilities()),
            "bitbucket pr list\n#12 ST:OPEN OW:@dev1 Fix login flow");
  // Without a route the command picks no compactor, so the generic filter drops the column header
  // and leaves the row as it was.
  EXPECT_EQ(compact_bitbucket_other_for_ai(listing, no_capabilities()),
            "bitbucket pr list\n1 12 Fix login flow dev1 OPEN 2024-05-01");
  // Nothing but the command: the cleaned text.
  const std::string_view created = "bitbucket pr create\nPushing branch...\nhttps://bitbucket.org/w/r/pull-requests/4\n";
  EXPECT_EQ(compact_bb_dispatch(created, hosting_capabilities()), created);
}

TEST(BitbucketGenericTest, FiltersLineByLine) {
  // Rulers go from ten signs on: the one of nine stays. A header needs the known column names, so
  // "Name Status Author" passes as text.
  EXPECT_EQ(compact_bb_generic("bitbucket repo view\nbitbucket other\nError: push rejected\nPull request #12 opened\n"
                               "Description:\nID TITLE STATE\nName Status Author\n\u2713 Done\n=========\n==========\n"
                               "URL: x\nhttps://bitbucket.org/w/r\n"),
            "bitbucket repo view\nbitbucket other\n!Error: push rejected\nName Status Author\n\u2713 Done\n=========");
}

// A line a compactor drops stays, in its alert form, when it is a failure
// line by the backend kit's rule.
TEST(BitbucketDroppedLinesTest, KeepFailures) {
  EXPECT_EQ(compact_bb_generic("bitbucket repo view\nDescription: cannot render\nURL: access denied\n"
                               "ID TITLE WARNING\n"),
            "bitbucket repo view\n!Description: cannot render\n!URL: access denied\n!ID TITLE WARNING");
  // A repeated command line is normally dropped from an issue listing; the failure behind the
  // colon saves this one.
  EXPECT_EQ(compact_bb_issue_list("bitbucket issue list\n7 a open b c\nbitbucket issue list: cannot page\n"),
            "bitbucket issue list\n#7 ST:OPEN OW:@b a PRI:c\n!bitbucket issue list: cannot page");
  EXPECT_EQ(compact_bb_pr_create("bitbucket pr create\nURL: could not be shortened\n"),
            "bitbucket pr create\n!URL: could not be shortened");
  EXPECT_EQ(compact_bb_pr_view("bitbucket pr view 12\nPull request #12 cannot be loaded\nState: open\n"),
            "bitbucket pr view 12\n!Pull request #12 cannot be loaded\nST:OPEN");
}

TEST(BitbucketListTest, PullRequestRows) {
  // A row is rewritten only if its second column is a number and a title remains between that
  // number and the owner. "1 12 dev1 OPEN x" has no title and stays whole. In "1 12 Open door dev1
  // OPEN" the first "Open" belongs to the title, and the later one is the state.
  EXPECT_EQ(compact_bb_pr_list("bitbucket pr list\nbitbucket pr list\n1 12 Fix login flow dev1 OPEN 2024-05-01\n"
                               "1 12 Fix dev1 merged\n1 12 dev1 OPEN x\n1 12 OPEN a b\n1 12 a dev1 OPEN\n"
                               "1 abc Fix login dev1 OPEN\n1 12 Open door dev1 OPEN\n1 +7 a b DECLINED\n"),
            "bitbucket pr list\nbitbucket pr list\n#12 ST:OPEN OW:@dev1 Fix login flow\n#12 ST:MERGED OW:@dev1 Fix\n"
            "1 12 dev1 OPEN x\n1 12 OPEN a b\n#12 ST:OPEN OW:@dev1 a\n1 abc Fix login dev1 OPEN\n"
            "#12 ST:OPEN OW:@dev1 Open door\n#+7 ST:DECLINED OW:@b a");
}

TEST(BitbucketListTest, IssueRows) {
  // Here the number is the first column, the owner follows the state and the priority comes last.
  // An empty title is accepted and leaves two spaces before "PRI:". "new" does not count as a
  // state, and 4294967296 is one more than 32 unsigned bits hold, so both rows stay as written.
  EXPECT_EQ(compact_bb_issue_list("bitbucket issue list\n7 Crash on start open dev2 major\n7 resolved dev2 minor\n"
                                  "7 Crash new dev2 major\nbitbucket issue list\n4294967296 a open b c\n"),
            "bitbucket issue list\n#7 ST:OPEN OW:@dev2 Crash on start PRI:major\n#7 ST:RESOLVED OW:@dev2  PRI:minor\n"
            "7 Crash new dev2 major\n4294967296 a open b c");
}

TEST(BitbucketCreateTest, KeepsSourceResultAndFailures) {
  EXPECT_EQ(compact_bb_pr_create("bitbucket pr create\nSource: feature -> main\nPushing branch...\n"
                                 "\u2713 Created PR #42\nhttps://bitbucket.org/w/r/pull-requests/42\n"
                                 "error: failed to push some refs\n"),
            "bitbucket pr create\nSRC:feature->main\nCreated PR #42\n!error: failed to push some refs");
}

TEST(BitbucketViewTest, FieldsAndDescription) {
  // The fields share one line, and reviewers lose their names in brackets. Inside the description
  // the "Created:" line is skipped, the blank line joins as an empty piece (hence two spaces), and
  // "Commits" ends it, so "later line" is lost.
  EXPECT_EQ(compact_bb_pr_view("bitbucket pr view 12\nPull request #12: Fix\nState: open\nAuthor: Build Bot <bot>\n"
                               "Source: feature -> main\nReviewers: rev1 (First Reviewer), rev2\nno colon here\n"
                               "Description:\nFirst line\nCreated: 2 days ago\n\nSecond line\nCommits\nlater line\n"),
            "bitbucket pr view 12\nST:OPEN OW:@Build Bot <bot> BR:feature->main RV:rev1,rev2\n"
            "DESC: First line  Second line");
  // The state is upper-cased beyond ASCII: a bytewise conversion would leave the "ö" small.
  EXPECT_EQ(compact_bb_view_kv("State: öffen"), "ST:ÖFFEN");
  EXPECT_EQ(compact_bb_view_kv("Title: x"), std::nullopt);
  EXPECT_TRUE(is_bb_table_header("ID TITLE STATE"));
  EXPECT_FALSE(is_bb_table_header("Name Status Author"));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bitbucket_plugin::methods
