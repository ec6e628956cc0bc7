// The CVS backend in the version-control plugin with the AI-compact mode on
// (each route's operation and mode), and over real outputs of cvs 1.12
// (tests/fixtures/real/cvs, made by make_cvs_fixtures.sh there).
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_ai_route.hpp"

#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"
#include "plugins/vcs_cvs_plugin/parser.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;

using RouteCase = test_support::AiRouteCase;

void expect_routed(const RouteCase& c) { test_support::expect_ai_compact_route(c, fixture_capabilities()); }

// The finishing chain runs over each result: the echoed command on top and
// the input's final line feed.
TEST(CvsThroughThePlugin, EachRouteRunsItsOperation) {
  const RouteCase cases[] = {
      // Status route: update and edit by their parsers, the rest by the
      // status entry.
      {"cvs update\ncvs update: Updating .\nU a.c\nM   b.c\n? new.txt\n", "cvs update\nU a.c\nM b.c\n? new.txt\n",
       "ai-compact"},
      {"cvs edit a.c\ncvs edit: `a.c' is being edited by ann\n", "cvs edit a.c\nST:edited(ann) a.c\n", "ai-compact"},
      {"cvs status a.c\n===================================================================\n"
       "File: a.c             Status: Up-to-date\n\n   Working revision:    1.2\n",
       "cvs status a.c\nFile: a.c Status: OK\nWR: 1.2\n", "ai-compact"},
      // Log route: commit and tag by their parsers, log by the log entry.
      {"cvs commit -m x a.c\nChecking in a.c;\n1.2\ndone\n", "cvs commit -m x a.c\nST:1.2 a.c\ndone\n",
       "ai-compact-log"},
      {"cvs tag -F REL_2\nT a.c\ncvs tag: Tagging .\nT b.c\n", "cvs tag -F REL_2\nST:tag(REL_2) a.c\nST:tag(REL_2) b.c\n",
       "ai-compact-log"},
      {"cvs log a.c\nhead: 1.2\nlocks: strict\n----------------------------\nrevision 1.2\nFix   it\n",
       "cvs log a.c\nrevision 1.2\nFix   it\n", "ai-compact-log"},
      // Diff route.
      {"cvs diff -u a.c\nIndex: a.c\n===================================================================\n"
       "--- a.c\t1 Jan\n+++ a.c\t2 Jan\n@@ -1 +1 @@\n-x\n+y\n",
       "cvs diff -u a.c\nIndex: a.c\n+++ a.c\t2 Jan\n@@ -1 +1 @@\n-x\n+y\n", "ai-compact-diff"},
      // The history route keeps its lines for the route's own passes (which
      // shorten the date-time).
      {"cvs history -c\nM 2024-01-11 09:02 +0000 ann 1.2 a.c proj == <remote>\n",
       "cvs history -c\nM 2024-01-11 +0000 ann 1.2 a.c proj == <remote>\n", "ai-compact-log-cvs-history"},
      // The other route (by profile) takes the dispatcher without an anchor.
      {"cvs add a.c\ncvs add: scheduling file `a.c' for addition\ncvs add: use 'cvs commit' to add this file "
       "permanently\n",
       "cvs add a.c\ncvs add: scheduling file `a.c' for addition\ncvs add: use 'cvs commit' to add this file "
       "permanently\n",
       "ai-compact-other", 4},
  };
  for (const RouteCase& c : cases) expect_routed(c);
}

// ---- Real outputs of cvs 1.12 ---------------------------------------------------

std::string real_fixture(std::string_view name) {
  std::ifstream in(std::string(QX_TEST_FIXTURES) + "/../fixtures/real/cvs/" + std::string(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CvsRealOutputs, ReadAsTheirCommandsWrote) {
  const auto& caps = fixture_capabilities();
  // A conflicting update keeps its merge lines and the conflict it found.
  EXPECT_EQ(compact_cvs_status_for_ai(real_fixture("update_conflict.txt"), caps),
            "cvs update\nST:? notes.tmp\nST:U lib/parse.c\nST:M src/main.c\n"
            "RCS file: /tmp/qx-cvs-fixtures/repo/proj/src/run.c,v\nretrieving revision 1.1.1.1\n"
            "retrieving revision 1.2\nMerging differences between 1.1.1.1 and 1.2 into run.c\n"
            "rcsmerge: warning: conflicts during merge\n!cvs update: conflicts found in src/run.c\nST:C src/run.c");
  EXPECT_EQ(parser::process_parser(parser::CvsUpdateParser{}, real_fixture("update.txt")),
            "cvs update -d\nR docs/usage.txt\nA lib/helper.c\nM lib/parse.c\nU src/main.c\nU src/run.c");
  // A refused commit keeps its reasons, however the route reads it.
  const std::string refused = real_fixture("commit_out_of_date.txt");
  EXPECT_EQ(compact_cvs_commit(refused),
            "cvs commit -m 'Start at three' src/run.c\n!cvs commit: Up-to-date check failed for `src/run.c'\n"
            "!cvs [commit aborted]: correct above errors first!");
  // Marked, the lines would be longer than the output: the entry keeps it
  // as it was.
  EXPECT_EQ(compact_cvs_log_family_for_ai(refused, caps), refused);
  EXPECT_EQ(parser::process_parser(parser::CvsCommitParser{}, real_fixture("commit_refused.txt")),
            "cvs commit -m 'Return one' src/run.c\ncvs commit: file `src/run.c' had a conflict and has not been modified\n"
            "cvs [commit aborted]: correct above errors first!");
  // cvs 1.12 writes no "Checking in" lines: the commit compactor keeps the
  // command alone; the parser keeps the lines.
  EXPECT_EQ(compact_cvs_commit(real_fixture("commit.txt")), "cvs commit -m 'Start at one' src/run.c src/main.c");
  EXPECT_EQ(parser::process_parser(parser::CvsCommitParser{}, real_fixture("commit.txt")),
            "cvs commit -m 'Start at one' src/run.c src/main.c\n"
            "/tmp/qx-cvs-fixtures/repo/proj/src/run.c,v <-- src/run.c\nnew revision: 1.3; previous revision: 1.2\n"
            "/tmp/qx-cvs-fixtures/repo/proj/src/main.c,v <-- src/main.c\nnew revision: 1.2; previous revision: 1.1");
  EXPECT_EQ(parser::process_parser(parser::CvsTagParser{}, real_fixture("tag.txt")),
            "ST:tag(REL_2) README.md\nST:tag(REL_2) lib/helper.c\nST:tag(REL_2) lib/parse.c\n"
            "ST:tag(REL_2) src/main.c\nST:tag(REL_2) src/run.c");
  EXPECT_EQ(compact_cvs_tag(real_fixture("tag_not_moving.txt")),
            "cvs tag REL_2 src/run.c\n!W src/run.c : REL_2 already exists on version 1.3 : NOT MOVING tag to version 1.4");
  EXPECT_EQ(parser::process_parser(parser::CvsEditParser{}, real_fixture("edit.txt")), "ST:edit src/main.c");
  // The working file's time is the run's own.
  const std::string behind = compact_cvs_status_for_ai(real_fixture("status_behind.txt"), caps);
  EXPECT_TRUE(behind.starts_with("cvs -q status src/run.c lib/parse.c\nFile: run.c Status: Needs Merge\nWR: 1.3 "))
      << behind;
  EXPECT_NE(behind.find("\nRR: 1.3 /tmp/qx-cvs-fixtures/repo/proj/lib/parse.c,v\n"), std::string::npos) << behind;
  EXPECT_NE(behind.find("\nFile: parse.c Status: NP\n"), std::string::npos) << behind;
  EXPECT_EQ(compact_cvs_log_family_for_ai(real_fixture("log_file.txt"), caps),
            "cvs log -r1.2: src/run.c\nRCS file: /tmp/qx-cvs-fixtures/repo/proj/src/run.c,v\nREL_2: 1.4\nREL_1: 1.2\n"
            "start: 1.1.1.1\nvendor: 1.1.1\nrevision 1.4\n"
            "date: 2024-01-14 09:02:17 +0000; author: alice; state: Exp; lines: +1 -1; commitid: qx1x4;\n"
            "Start at two\nrevision 1.3\n"
            "date: 2024-01-13 09:02:17 +0000; author: bob; state: Exp; lines: +1 -1; commitid: qx1x3;\n"
            "Start at one\nrevision 1.2\n"
            "date: 2024-01-12 09:02:17 +0000; author: alice; state: Exp; lines: +2 -1; commitid: qx1x2;\n"
            "Count in run\n=============================================================================");
  EXPECT_EQ(compact_cvs_diff_for_ai(real_fixture("diff_context.txt")),
            "cvs diff -c lib/parse.c\nIndex: lib/parse.c\nRCS file: /tmp/qx-cvs-fixtures/repo/proj/lib/parse.c,v\n"
            "retrieving revision 1.2\ndiff -c -r1.2 parse.c\n*** lib/parse.c\t15 Dec 2026 12:53:01 -0000\t1.2\n"
            "***************\n*** 1,4 ****\nint parse(const char *s) {\n!   if (!s) return -1;\nreturn s[0];\n}\n"
            "--- 1,4 ----\nint parse(const char *s) {\n!   if (!s || !*s) return -1;\nreturn s[0];\n}");
}

// Every real output, on every entry, comes back no longer than it went in and
// never empty.
TEST(CvsRealOutputs, NeverLongerNeverEmpty) {
  const auto& caps = fixture_capabilities();
  for (std::string_view name :
       {"annotate.txt", "checkout.txt", "commit.txt", "commit_add_remove.txt", "commit_out_of_date.txt",
        "commit_refused.txt", "diff_context.txt", "diff_tags.txt", "diff_unified.txt", "edit.txt", "editors.txt",
        "history.txt", "log.txt", "log_file.txt", "rdiff.txt", "remove_missing.txt", "status_behind.txt",
        "status_short.txt", "status_verbose.txt", "tag.txt", "tag_force.txt", "tag_not_moving.txt", "unedit.txt",
        "update.txt", "update_conflict.txt"}) {
    const std::string input = real_fixture(name);
    ASSERT_FALSE(input.empty()) << name;
    for (const std::string& out :
         {compact_cvs_status_for_ai(input, caps), compact_cvs_log_family_for_ai(input, caps),
          compact_cvs_other_for_ai(input, caps), compact_cvs_diff_for_ai(input)}) {
      EXPECT_FALSE(out.empty()) << name;
      EXPECT_LE(out.size(), input.size()) << name;
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
