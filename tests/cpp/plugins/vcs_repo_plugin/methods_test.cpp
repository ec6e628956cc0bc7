// The repo tool's AI-compact functions: dispatch, sync, upload and status
// compactions and the generic filter that also shortens diffs.
#include "plugins/vcs_repo_plugin/methods.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"

namespace quellarix::plugins::vcs_repo_plugin::methods {
namespace {

using vcs_gh_plugin::testing::hosting_capabilities;
using vcs_gh_plugin::testing::no_capabilities;

// The fourth line's trailing "int main()" and the blanks after the added line's plus sign are both
// absent from the results expected below, so this text covers header and body shortening at once.
constexpr std::string_view kDiff =
    "repo diff\ndiff --git a/src/a.c b/src/a.c\nindex 83db48f..bf269f4 100644\n--- a/src/a.c\n+++ b/src/a.c\n"
    "@@ -1,3 +1,4 @@ int main()\n+    x = 1;\n";

// The same diff goes through two different entry points, once with capabilities and once without,
// and both must give the same text.
TEST(RepoDispatchTest, DiffOutputTakesTheFilter) {
  EXPECT_EQ(compact_repo_other_for_ai(kDiff, hosting_capabilities()), "repo diff\nD:src/a.c\n@@-1,3->+1,4@@\n+x = 1;");
  EXPECT_EQ(compact_repo_status_for_ai(kDiff, no_capabilities()), "repo diff\nD:src/a.c\n@@-1,3->+1,4@@\n+x = 1;");
}

// The limit is in bytes: 10 for the command line, 12 for the progress line, 4 for the escape
// sequence, 22 letters and a line feed make 49, which come back untouched. One more letter makes
// 50, and the progress line goes.
TEST(RepoDispatchTest, FortyNineBytesStayAndEscapesAreKept) {
  const std::string text = "repo sync\nSyncing: 1%\n\x1b[1m" + std::string(22, 'x') + "\n";
  ASSERT_EQ(text.size(), 49u);
  EXPECT_EQ(compact_repo_log_for_ai(text, hosting_capabilities()), text);
  const std::string longer = "repo sync\nSyncing: 1%\n\x1b[1m" + std::string(23, 'x') + "\n";
  EXPECT_EQ(compact_repo_log_for_ai(longer, hosting_capabilities()), "repo sync\n\x1b[1m" + std::string(23, 'x'));
}

// The text has 70 bytes, so it is not kept for being short. Dropping its progress lines would
// leave the bare command, and then the whole input is returned, final line feed included.
TEST(RepoDispatchTest, AResultOfTheCommandAloneGivesTheInputBack) {
  const std::string_view text = "repo sync -j8\nDownloading project a\nSyncing: 100% (3/3)\nSyncing done.\n";
  EXPECT_EQ(compact_repo_log_for_ai(text, hosting_capabilities()), text);
}

// Alert lines gain a "!", but one that already opens with it gets no second. Bare "-" and "+"
// lines survive, and "@@ @@" without ranges comes out as six at signs. "SYNCING DONE." goes here
// despite its capitals.
TEST(RepoGenericTest, FiltersLineByLine) {
  EXPECT_EQ(compact_repo_generic("repo forall -c git log\nFetching project platform/build\nSyncing: 100% (3/3)\n"
                                 "repo: warning: x\nRepo initialized in /w\nhttps://host/x\nlisting projects ...\n"
                                 "SYNCING DONE.\n-\n+\n-   old line\n@@ @@\n@@no space\ndiff --git a/x\n"
                                 "Error: merge conflict\n! failed already\nrepo sync -j4\n"),
            "repo forall -c git log\nFetching project platform/build\n!repo: warning: x\n-\n+\n-old line\n@@@@@@\n"
            "@@no space\ndiff --git a/x\n!Error: merge conflict\n! failed already\nrepo sync -j4");
}

// Unlike the generic filter, the closing line must match exactly: "syncing done." and a longer
// sentence both stay. A project line without a HEAD part is kept as it stands, and the repeated
// command line is dropped.
TEST(RepoSyncTest, OneLinePerMovedProject) {
  EXPECT_EQ(compact_repo_sync("repo sync -j4\nDownloading x\nSyncing: 5%\n"
                              "project build/make/: HEAD is now at 1a2b3c4 Fix\nproject x/\nSyncing done.\n"
                              "syncing done.\nSyncing done. All projects.\nrepo sync\n"),
            "repo sync -j4\nPRJ:build/make @1a2b3c4 Fix\nproject x/\nsyncing done.\nSyncing done. All projects.");
  // A dropped line that is a failure line by the backend kit's rule stays,
  // in its alert form.
  EXPECT_EQ(compact_repo_sync("repo sync\nSyncing: platform/art failed\nrepo sync: cannot lock the manifest\n"),
            "repo sync\n!Syncing: platform/art failed\n!repo sync: cannot lock the manifest");
}

// A reference line takes its project from the "Upload project:" line before it, whose closing
// slash is cut.
TEST(RepoUploadTest, OneLinePerReference) {
  EXPECT_EQ(compact_repo_upload("repo upload\nUpload project: frameworks/base/\n * [new branch] HEAD -> refs/for/main\n"
                                "To ssh://host:29418/p\n2 projects uploaded.\nother\n"),
            "repo upload\nPRJ:frameworks/base: HEAD -> refs/for/main\nother");
  // With no project line before it, the reference has no name to carry and stays unchanged.
  EXPECT_EQ(compact_repo_upload("repo upload\n* [new branch] HEAD -> refs/for/main\n"),
            "repo upload\n* [new branch] HEAD -> refs/for/main");
  // Lines of the kinds dropped above stay, marked with "!", when they report a failure.
  EXPECT_EQ(compact_repo_upload("repo upload\nTo ssh://host:29418/p: connection refused\n"
                                "0 of 2 projects uploaded, 2 failed; 0 projects uploaded.\n"),
            "repo upload\n!To ssh://host:29418/p: connection refused\n"
            "!0 of 2 projects uploaded, 2 failed; 0 projects uploaded.");
}

// A project line needs a branch to be rewritten, so "project z/" stays as it is. The "- Copied:"
// line yields nothing, while the double dash keeps its line out of the file forms.
TEST(RepoStatusTest, ProjectsAndFiles) {
  EXPECT_EQ(compact_repo_status_cmd("repo status\nproject frameworks/base/     branch topic (3 commits ahead)\n"
                                    "project x/ branch main\n- Modified: a/b.c\n- Copied: a\n-  Added:  x\n"
                                    "-- Added: x\n- Deleted: y\n- error: cannot stat q\nproject z/\nrepo status\n"),
            "repo status\nPRJ:frameworks/base BR:topic (3 commits ahead)\nPRJ:x BR:main\nM:a/b.c\nA:x\n"
            "-- Added: x\nD:y\n!- error: cannot stat q\nproject z/");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_repo_plugin::methods
