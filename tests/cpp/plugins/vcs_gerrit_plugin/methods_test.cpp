// The gerrit client's AI-compact functions: escape removal and dispatch,
// query, review, checkout and push compactions, the generic line filter and
// its noise test.
#include "plugins/vcs_gerrit_plugin/methods.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin::methods {
namespace {

using vcs_gh_plugin::testing::hosting_capabilities;
using vcs_gh_plugin::testing::no_capabilities;

TEST(GerritDispatchTest, FiftyBytesIsWhereCompactionStarts) {
  // 15 bytes of command line, 12 of progress line, 21 letters and a line feed make 49, one short
  // of the limit, so the "Fetching..." line stays in the answer.
  const std::string short_text = "gerrit version\nFetching...\n" + std::string(21, 'x') + "\n";
  ASSERT_EQ(short_text.size(), 49u);
  EXPECT_EQ(compact_gerrit_log_for_ai(short_text, hosting_capabilities()), short_text);
  // The size is taken after the escapes are removed: the raw text is 53 bytes, yet the cleaned 49
  // bytes come back uncompacted.
  EXPECT_EQ(compact_gerrit_log_for_ai("\x1b[1m" + short_text, hosting_capabilities()), short_text);
  const std::string long_text = "gerrit version\nFetching...\n" + std::string(22, 'x') + "\n";
  // One more letter makes 50 bytes, and the filter runs: the progress line and the final line feed
  // are gone.
  EXPECT_EQ(compact_gerrit_log_for_ai(long_text, hosting_capabilities()), "gerrit version\n" + std::string(22, 'x'));
}

TEST(GerritDispatchTest, TheEchoedCommandPicksTheCompactor) {
  const std::string_view review = "gerrit review 12,3\nCode-Review+2 (Alice)\nVerified-1 (ci)\n";
  // The vote goes before the "@" and the name in parentheses after it; Code-Review shrinks to CR
  // and Verified to V. The input is 57 bytes, so the size limit plays no part here.
  EXPECT_EQ(compact_gerrit_log_for_ai(review, hosting_capabilities()), "gerrit review 12,3: CR+2@Alice, V-1@ci");
  EXPECT_EQ(compact_gerrit_other_for_ai(review, hosting_capabilities()), "gerrit review 12,3: CR+2@Alice, V-1@ci");
  // Without a capability for the word: the filter.
  EXPECT_EQ(compact_gerrit_log_for_ai(review, no_capabilities()),
            "gerrit review 12,3\nCode-Review+2 (Alice)\nVerified-1 (ci)");
  // The same words would give a "CHG @I1a2b" record in the query compactor. Without a capability
  // the filter only trims the indentation and drops the description line as noise.
  const std::string_view query =
      "gerrit query status:open\nchange I1a2b\n  project: tools/x\n  description: x\n";
  EXPECT_EQ(compact_gerrit_log_for_ai(query, no_capabilities()),
            "gerrit query status:open\nchange I1a2b\nproject: tools/x");
}

TEST(GerritDispatchTest, AResultOfTheCommandAloneGivesTheCleanedTextBack) {
  const std::string_view text = "gerrit checkout 123\nerror: pathspec '123' did not match any file(s) known to git\n";
  // A failure line counts as a result, so the command with its marked error is returned and not
  // the input.
  EXPECT_EQ(compact_gerrit_log_for_ai(text, hosting_capabilities()),
            "gerrit checkout 123\n!error: pathspec '123' did not match any file(s) known to git");
  // The line names no branch in quotes, so the checkout compactor has nothing to report but the
  // command. The expected value is the input itself, final line feed included.
  const std::string_view nothing = "gerrit checkout 123\nSwitched to a new branch without quotes here\n";
  EXPECT_EQ(compact_gerrit_log_for_ai(nothing, hosting_capabilities()), nothing);
}

TEST(GerritQueryTest, OneLinePerChange) {
  // "owner:" has no value and leaves no field behind; the nested "name: Ann" becomes a field of
  // its own, under its own key because it has no short label. Blanks around the commas of the
  // reviewer list are closed up.
  EXPECT_EQ(compact_gerrit_query("gerrit query status:open\nchange I1a2b\n  project: tools/x\n  branch: main\n"
                                 "  owner:\n    name: Ann\n  reviewers: bob , carol\n"),
            "gerrit query status:open\nCHG @I1a2b PRJ:tools/x BR:main name:Ann RV:bob,carol");
  // A field read before any change gets a line of its own after the command, wherever the command
  // stood. The first query line wins, the empty topic and the commit message are dropped, and the
  // trailing statistics join the change still open, I2. Keys match in any case, as "OWNER" shows.
  EXPECT_EQ(compact_gerrit_query("id: early\ngerrit query x\ngerrit query y\nchange I1\n  Status: NEW\n"
                                 "  topic:\n  commit message: m\nchange I2\n  OWNER: ann\ntype: stats\nrowCount: 2\n"),
            "gerrit query x\nID:early\nCHG @I1 ST:NEW\nCHG @I2 OW:ann type:stats rowCount:2");
}

TEST(GerritQueryTest, FieldLabels) {
  // Only the blanks around list items go; an empty item keeps its place, so "a, ,b" becomes "a,,b"
  // and not "a,b".
  EXPECT_EQ(compact_query_kv("reviewers", "a, ,b"), "RV:a,,b");
  // The short label is accepted as a key too and gets the same list treatment as "reviewers".
  EXPECT_EQ(compact_query_kv("RV", "x , y"), "RV:x,y");
  EXPECT_EQ(compact_query_kv("Subject", "Fix it"), "SJ:Fix it");
  // A key without a label keeps its spelling and its case.
  EXPECT_EQ(compact_query_kv("Foo", "bar"), "Foo:bar");
}

TEST(GerritReviewTest, VotesOnOneLine) {
  // A vote needs an opening parenthesis before a closing one, so "x) (y" is passed over. "(Bob)"
  // has no vote text and gives a bare "@Bob". The failure goes on a line of its own after the
  // votes, not among them.
  EXPECT_EQ(compact_gerrit_review("Code-Review+2 (Alice)\nno parentheses\nx) (y\nremote: Processing\n"
                                  "Verified-1 (ci)\n(Bob)\nfatal: change is closed\n"),
            "CR+2@Alice, V-1@ci, @Bob\n!fatal: change is closed");
  // The last command line wins here, unlike in the query compactor, which keeps the first.
  EXPECT_EQ(compact_gerrit_review("gerrit review 1\ngerrit review 12,3\n"), "gerrit review 12,3");
  // With neither command nor votes the compactor returns an empty string; giving the input back
  // instead is left to the dispatch.
  EXPECT_EQ(compact_gerrit_review("nothing here\n"), "");
}

TEST(GerritCheckoutTest, BranchAndState) {
  // The branch follows the command after a "*", and the state line is cut down to one word in
  // parentheses.
  EXPECT_EQ(compact_gerrit_checkout("gerrit checkout 123\nSwitched to branch 'feature'\n"
                                    "Your branch is up to date with 'origin/main'.\n"),
            "gerrit checkout 123: *feature (up-to-date)");
  // Double quotes name a branch as well as single ones, and the number of commits ahead is not
  // kept.
  EXPECT_EQ(compact_gerrit_checkout("gerrit checkout 9\nSwitched to branch \"dev\"\nYour branch is ahead by 1\n"),
            "gerrit checkout 9: *dev (ahead)");
  // Brackets inside the quotes belong to the name, and a state line that is neither up to date nor
  // ahead adds no parentheses.
  EXPECT_EQ(compact_gerrit_checkout("gerrit checkout 9\nSwitched to branch '[main]'\nYour branch is fine\n"),
            "gerrit checkout 9: *[main]");
  // Without a command line the result is empty even though a branch was found.
  EXPECT_EQ(compact_gerrit_checkout("Switched to branch 'feature'\n"), "");
}

TEST(GerritPushTest, OneLineOfUpdates) {
  // An echoed git push goes through the same entry: the remote's progress and the "To" line are
  // dropped, and the blanks around the arrow are closed.
  EXPECT_EQ(compact_gerrit_log_for_ai("git push origin HEAD:refs/for/main\nremote: Processing changes: done\n"
                                      "* [new branch] HEAD -> refs/for/main\nTo ssh://host:29418/p\n",
                                      hosting_capabilities()),
            "git push origin HEAD:refs/for/main\n* [new branch] HEAD->refs/for/main");
  // An update with equal sides is written once: "refs/heads/a" on both gives "a", and a
  // refs/changes path gives "@12/3412/1". A line with two arrows is no update, and of several
  // "Pushed" lines the last one stays. Failures come before the updates, whatever their order in
  // the input.
  EXPECT_EQ(compact_gerrit_push("gerrit push\nrefs/heads/a -> refs/heads/a\n"
                                "refs/changes/12/3412/1 -> refs/changes/12/3412/1\na -> b -> c\nPushed 1\n"
                                "remote: error: x\nPushed 2\nPush to ssh://x\nhttp://x\n"
                                "fatal: Could not read from remote repository.\n"),
            "gerrit push\n!remote: error: x\n!fatal: Could not read from remote repository.\na, @12/3412/1\nPushed 2");
}

TEST(GerritGenericTest, FiltersLineByLine) {
  // Three dots at the end do not make a line noise by themselves: the 40-byte line of letters
  // stays while "Fetching..." goes. The last line, a bare ssh address, keeps its full form,
  // whereas the same address after an https one on the "URL:" line is shortened to "ssh:gr:p".
  EXPECT_EQ(compact_gerrit_generic("gerrit ls-projects\ngerrit again\ngit push x\nCounting objects: 5\n"
                                   "remote: Resolving deltas\nremote: error: denied\nFetching...\n" +
                                   std::string(37, 'y') + "...\nhttps://review.example.com/c/p/+/7\n"
                                   "URL: https://github.com/o ssh://gerrit.example.com:29418/p\nmerge conflict\n"
                                   "ssh://gerrit.example.com:29418/p\n"),
            "gerrit ls-projects\n!remote: error: denied\n" + std::string(37, 'y') +
                "...\nURL:gr:c/p/+/7\nURL:URL: gh:o ssh:gr:p\n!merge conflict\nssh://gerrit.example.com:29418/p");
}

TEST(GerritGenericTest, NoiseTest) {
  EXPECT_FALSE(is_gerrit_noise("remote: fatal x"));
  EXPECT_FALSE(is_gerrit_noise("REMOTE: Conflict"));
  // The prefix is matched in any case, and a remote line without a word of failure is noise.
  EXPECT_TRUE(is_gerrit_noise("Remote: hi"));
  EXPECT_TRUE(is_gerrit_noise("Description: x"));
  EXPECT_TRUE(is_gerrit_noise("Writing objects: 100%"));
  EXPECT_FALSE(is_gerrit_noise("hello"));
  // A failure line by the backend kit's rule is never noise, remote or not.
  EXPECT_FALSE(is_gerrit_noise("remote: Permission denied to push"));
  // The failure words outrank a progress prefix too: "Counting objects: 5" is dropped by the
  // filter, this line is not.
  EXPECT_FALSE(is_gerrit_noise("Counting objects: could not count"));
  EXPECT_FALSE(is_gerrit_noise("remote: warning: no Change-Id"));
}

// A line a compactor drops stays, in its alert form, when it is a failure
// line by the backend kit's rule.
TEST(GerritDroppedLinesTest, KeepFailures) {
  // A second gerrit line is normally dropped, as "gerrit again" is in the filter's test; "cannot"
  // keeps this one, and "refused" keeps the progress line.
  EXPECT_EQ(compact_gerrit_generic("gerrit ls-projects\ngerrit ls-projects: cannot list\nWaiting (refused)...\n"),
            "gerrit ls-projects\n!gerrit ls-projects: cannot list\n!Waiting (refused)...");
  EXPECT_EQ(compact_gerrit_push("gerrit push\nhttp://x could not be reached\na -> b -> c failed\n"),
            "gerrit push\n!http://x could not be reached\n!a -> b -> c failed");
  // Failures are gathered ahead of the records, so "Error:" stands before the change it followed
  // in the input. It has no value and would otherwise vanish like any empty field.
  EXPECT_EQ(compact_gerrit_query("gerrit query x\ngerrit query: cannot parse\nchange I1\nError:\n"),
            "gerrit query x\n!gerrit query: cannot parse\n!Error:\nCHG @I1");
}

TEST(GerritGenericTest, QuotedNamePattern) {
  // The search takes the leftmost quoted name, so 'x' is found and "y" plays no part.
  const auto caps = EXTRACT_QUOTED_RE().captures("to branch 'x' or \"y\"");
  ASSERT_TRUE(caps.has_value());
  // A single-quoted name lands in group 2 and leaves group 1 unset, not empty, so code that uses
  // the pattern has to see which group took part.
  EXPECT_FALSE(caps->get(1).has_value());
  EXPECT_EQ(caps->str(2), "x");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_gerrit_plugin::methods
