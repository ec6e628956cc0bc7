// Failure lines through the whole pipeline with the AI-compact mode on: one
// output per backend and route that ends in (or holds) a line reporting a
// failure, and that line readable in what a reader gets. The backends keep
// such lines by the kit's one rule; no row leans on the core's error net,
// which does not know every tool's wording ("cannot", "could not", a
// conflict).
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../vcs_ai_pipeline.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

struct FailureCase {
  std::string_view name;
  // The caller's route profile: 1 status, 2 log, 3 diff, 4 other (0: the
  // plugin's own choice).
  uint8_t profile;
  // The route body's mode the plugin reports.
  std::string_view mode;
  std::string_view input;
  std::string_view failure_line;
  std::string_view compact;
};

std::string plugin_mode(std::string_view text, uint8_t profile) {
  test_support::PluginHarness h = test_support::PluginHarness::with_dictionary();
  h.switches().route_capabilities = &testing::fixture_capabilities();
  h.switches().vcs_ai_compact = true;
  h.switches().vcs_ai_profile = profile;
  const VcsPlugin plugin{VcsSettings{}};
  const core::plugin::CompressResult result = h.run(plugin, text);
  return result.metadata ? result.metadata->at("mode") : std::string();
}

TEST(VcsFailureLines, EveryBackendAndRouteKeepsThem) {
  const FailureCase cases[] = {
      {"git_status", 0, "ai-compact",
       "git status\nOn branch main\nChanges not staged for commit:\n"
       "  (use \"git add <file>...\" to update what will be committed)\n\tmodified:   src/app/main.rs\n"
       "\tmodified:   src/app/lib.rs\nwarning: could not open directory 'vendor/cache/': Permission denied\n",
       "warning: could not open directory 'vendor/cache/': Permission denied",
       "git status\nBR:main\nM src/app/main.rs\nM src/app/lib.rs\n"
       "!warning: could not open directory 'vendor/cache/': Permission denied\n"},
      // A stash pop that could not restore everything: the conflict line is
      // the reader's only word of the conflict.
      {"git_stash", 0, "ai-compact-other",
       "git stash pop\nOn branch main\nChanges not staged for commit:\n"
       "  (use \"git add <file>...\" to update what will be committed)\n"
       "  (use \"git restore <file>...\" to discard changes in working directory)\n\tmodified:   src/a.rs\n"
       "\tmodified:   src/b.rs\n\nno changes added to commit (use \"git add\" and/or \"git commit -a\")\n"
       "error: could not restore untracked files from stash\nCONFLICT (content): Merge conflict in src/c.rs\n"
       "The stash entry is kept in case you need it again.\n",
       "CONFLICT (content): Merge conflict in src/c.rs",
       "git stash pop\nBR:main\nM src/a.rs\nM src/b.rs\n!error: could not restore untracked files from stash\n"
       "!CONFLICT (content): Merge conflict in src/c.rs\n"},
      {"p4_status", 1, "ai-compact",
       "p4 sync //depot/main/...\n//depot/main/a.c#3 - updating /home/ana/ws/main/a.c\n"
       "//depot/main/b.c#2 - updating /home/ana/ws/main/b.c\nCan't clobber writable file /home/ana/ws/main/b.c\n",
       "Can't clobber writable file /home/ana/ws/main/b.c",
       "p4 sync $P1/...\n[paths] $P1=//depot/main\nM:$P1/a.c\nM:$P1/b.c\n"
       "Can't clobber writable file /home/ana/ws/main/b.c\n"},
      {"p4_diff", 3, "ai-compact-diff",
       "p4 describe 12\nChange 12 by ana@ws on 2024/01/02 10:11:12\n\n\tFix the parser\n\nAffected files ...\n\n"
       "... //depot/main/a.c#4 edit\n\nDifferences ...\n\n==== //depot/main/a.c#4 (text) ====\n\n@@ -1 +1 @@\n"
       "-old\n+new\nTranslation of file content failed near line 3\n",
       "Translation of file content failed near line 3",
       "p4 describe 12\nChange 12 by ana@ws on 20240102 10:11\nCH:12 CR:20240102 OW:@ana CM: Fix the parser\n"
       "M://depot/main/a.c\nDIFF://depot/main/a.c\n@@ -1 +1 @@\n-old\n+new\n"
       "Translation of file content failed near line 3\n"},
      {"p4_log", 2, "ai-compact-log",
       "p4 submit -d 'Fix the parser'\nChange 12 created with 2 open file(s).\nSubmitting change 12.\n"
       "Locking 2 files ...\nedit //depot/main/a.c#4\nedit //depot/main/b.c#3\n"
       "Submit aborted -- fix problems then use 'p4 submit -c 12'.\n",
       "Submit aborted -- fix problems then use 'p4 submit -c 12'.",
       "p4 submit -d 'Fix the parser'\nChange 12 created with 2 open file(s).\nSubmitting change 12.\n"
       "Locking 2 files ...\nedit //depot/main/a.c#4\nedit //depot/main/b.c#3\n"
       "Submit aborted -- fix problems then use 'p4 submit -c 12'.\n"},
      {"p4_other", 4, "ai-compact-other",
       "p4 info\nPerforce client error:\n\tConnect to server failed; check $P4PORT.\n"
       "\tTCP connect to perforce.example.org:1666 failed.\n",
       "Connect to server failed; check $P4PORT.",
       "p4 info\nPerforce client error:\n\tConnect to server failed; check $P4PORT.\n"
       "\tTCP connect to perforce.example.org:1666 failed.\n"},
      {"cvs_status", 1, "ai-compact",
       "cvs status src/a.c src/gone.c\n===================================================================\n"
       "File: a.c              Status: Up-to-date\n\n   Working revision:    1.3\n"
       "   Repository revision: 1.3     /cvsroot/proj/src/a.c,v\n   Sticky Tag:          (none)\n"
       "   Sticky Date:         (none)\n   Sticky Options:      (none)\n\ncvs status: cannot find src/gone.c\n",
       "cvs status: cannot find src/gone.c",
       "cvs status src/a.c src/gone.c\nFile: a.c Status: OK\nWR: 1.3\nRR: 1.3 /cvsroot/proj/src/a.c,v\n"
       "Tag: (none)\nDate: (none)\nOpts: (none)\n!cvs status: cannot find src/gone.c\n"},
      {"cvs_diff", 3, "ai-compact-diff",
       "cvs diff -u src/a.c\nIndex: src/a.c\n"
       "===================================================================\nRCS file: /cvsroot/proj/src/a.c,v\n"
       "retrieving revision 1.2\ndiff -u -r1.2 a.c\n--- src/a.c\t2 Jan 2024 10:11:12 -0000\t1.2\n"
       "+++ src/a.c\t3 Jan 2024 09:00:00 -0000\n@@ -1 +1 @@\n-old\n+new\n"
       "cvs diff: cannot find revision control file for src/b.c\n",
       "cvs diff: cannot find revision control file for src/b.c",
       "cvs diff -u src/a.c\nrev: 1.2\nIndex: src/a.c\nRCS file: /cvsroot/proj/src/a.c,v\n"
       "retrieving revision 1.2\ndiff -u -r1.2 a.c\n+++ src/a.c\t3 Jan 2024 09:00:00 -0000\n@@ -1 +1 @@\n-old\n"
       "+new\n!cvs diff: cannot find revision control file for src/b.c\n"},
      {"cvs_log", 2, "ai-compact-log",
       "cvs log src/a.c\n\nRCS file: /cvsroot/proj/src/a.c,v\nWorking file: src/a.c\nhead: 1.3\nbranch:\n"
       "locks: strict\naccess list:\nsymbolic names:\n\tv1: 1.2\nkeyword substitution: kv\n"
       "total revisions: 3;\tselected revisions: 1\ndescription:\n----------------------------\nrevision 1.3\n"
       "date: 2024/01/02 10:11:12;  author: ana;  state: Exp;  lines: +1 -1\nFix the parser\n"
       "=============================================================================\n"
       "cvs log: warning: no revision `v9' in `/cvsroot/proj/src/b.c,v'\n",
       "cvs log: warning: no revision `v9' in `/cvsroot/proj/src/b.c,v'",
       "cvs log src/a.c\nRCS file: /cvsroot/proj/src/a.c,v\nv1: 1.2\nrevision 1.3\n"
       "date: 20240102 10:11; author: ana; state: Exp; lines: +1 -1\nFix the parser\n"
       "!cvs log: warning: no revision `v9' in `/cvsroot/proj/src/b.c,v'\n"},
      {"cvs_other", 4, "ai-compact-other",
       "cvs checkout -r v2 proj\ncvs checkout: Updating proj\nU proj/a.c\nU proj/b.c\n"
       "cvs checkout: Updating proj/docs\nU proj/docs/guide.txt\n"
       "cvs checkout: could not check out proj/docs/notes.txt\n",
       "cvs checkout: could not check out proj/docs/notes.txt",
       "cvs checkout -r v2 proj\nST:U proj/a.c\nST:U proj/b.c\nST:U proj/docs/guide.txt\n"
       "!cvs checkout: could not check out proj/docs/notes.txt\n"},
      {"bzr_status", 1, "ai-compact",
       "bzr status\nmodified:\n  src/main.c\n  docs/usage.txt\nconflicts:\n  Text conflict in src/main.c\n"
       "unknown:\n  notes.tmp\n",
       "Text conflict in src/main.c",
       "bzr status\nST:M \nsrc/main.c\ndocs/usage.txt\nconflicts:\nText conflict in src/main.c\nST:? \n"
       "notes.tmp\n"},
      {"bzr_diff", 3, "ai-compact-diff",
       "bzr diff\n=== modified file 'src/main.c'\n--- old/src/main.c\t2024-01-15 10:01:00 +0000\n"
       "+++ new/src/main.c\t2024-01-20 09:00:00 +0000\n@@ -1,1 +1,1 @@\n-int main(void) { return 0; }\n"
       "+int main(void) { return 1; }\nbzr: ERROR: Not a branch: \"/srv/bzr/other/\".\n",
       "bzr: ERROR: Not a branch: \"/srv/bzr/other/\".",
       "bzr diff\nDIFF://src/main.c\n--- old/src/main.c\t20240115 10:01 +0000\n"
       "+++ new/src/main.c\t20240120 09:00 +0000\n@@ -1,1 +1,1 @@\n-int main(void) { return 0; }\n"
       "+int main(void) { return 1; }\nbzr: ERROR: Not a branch: \"/srv/bzr/other/\".\n"},
      {"bzr_log", 2, "ai-compact-log",
       "bzr log -r 5..9\n------------------------------------------------------------\nrevno: 5\n"
       "committer: Alice Liddell <alice@example.org>\nbranch nick: trunk\n"
       "timestamp: Mon 2024-01-15 10:07:00 +0000\nmessage:\n  Build with warnings\n"
       "bzr: ERROR: Requested revision: '9' does not exist in branch: /srv/bzr/trunk/\n",
       "bzr: ERROR: Requested revision: '9' does not exist in branch: /srv/bzr/trunk/",
       "bzr log -r 5..9\nr5 Mon 20240115 10:07 +0000 OW:@Alice Liddell CM:Build with warnings\n"
       "bzr: ERROR: Requested revision: '9' does not exist in branch: /srv/bzr/trunk/\n"},
      {"bzr_other", 4, "ai-compact-other",
       "bzr revert src/main.c Makefile\n M  Makefile\n M  src/main.c\n"
       "bzr: ERROR: Path(s) are not versioned: notes.tmp\n",
       "bzr: ERROR: Path(s) are not versioned: notes.tmp",
       "bzr revert src/main.c Makefile\nM  Makefile\nM  src/main.c\n"
       "bzr: ERROR: Path(s) are not versioned: notes.tmp\n"},
      {"darcs_status", 1, "ai-compact",
       "darcs whatsnew\nhunk ./src/main.c 12\n-old line\n+new line\nhunk ./src/util.c 3\n+added line\n"
       "darcs failed:  Not a repository: /srv/darcs/other\n",
       "darcs failed:  Not a repository: /srv/darcs/other",
       "darcs whatsnew\n./src/main.c\n-old line\n+new line\n./src/util.c\n+added line\n"
       "darcs failed:  Not a repository: /srv/darcs/other\n"},
      {"darcs_diff", 3, "ai-compact-diff",
       "darcs diff\ndiff -rN -u old-repo/src/main.c new-repo/src/main.c\n--- old-repo/src/main.c\n"
       "+++ new-repo/src/main.c\n@@ -1 +1 @@\n-old\n+new\ndarcs failed:  Couldn't read patch inventory\n",
       "darcs failed:  Couldn't read patch inventory",
       "darcs diff\ndiff -rN -u old-repo/src/main.c new-repo/src/main.c\n--- old-repo/src/main.c\n"
       "+++ new-repo/src/main.c\n@@ -1 +1 @@\n-old\n+new\ndarcs failed:  Couldn't read patch inventory\n"},
      {"darcs_log", 2, "ai-compact-log",
       "darcs log --last 1\nWarning: cannot read _darcs/prefs/defaults\n"
       "patch 1f2e3d4c5b6a7988aabbccddeeff001122334455\nAuthor: ana@example.org\n"
       "Date:   Tue Jan  2 10:11:12 UTC 2024\n  * Fix the parser\n\n    M ./src/main.c -1 +1\n",
       "Warning: cannot read _darcs/prefs/defaults",
       "darcs log --last 1\nWarning: cannot read _darcs/prefs/defaults\n"
       "CR:Tue Jan  2 10:11:12 UTC 2024 OW:@ana@example.org @1f2e3d4c5b6a7988aabbccddeeff001122334455 CM:Fix the parser\n"
       "M ./src/main.c -1 +1\n"},
      {"darcs_other", 4, "ai-compact-other",
       "darcs rebase suspend\nRebasing from: 1f2e3d4c5b6a\nRebasing to: 5a6b7c8d9e0f\n"
       "Rebasing in progress: cannot apply patch 'Fix the parser'\n",
       "Rebasing in progress: cannot apply patch 'Fix the parser'",
       "darcs rebase suspend\nRebasing in progress: cannot apply patch 'Fix the parser'\n"
       "REBASE:1f2e3d4c5b6a->5a6b7c8d9e0f\n"},
      {"fossil_status", 1, "ai-compact",
       "fossil status\nrepository:   /home/ana/repos/proj.fossil\nlocal-root:   /home/ana/proj/\n"
       "checkout:     8f3a2c1d 2024-01-02 10:11:12 UTC\nEDITED     src/main.c\nADDED      docs/usage.md\n"
       "fossil status: database is locked, cannot read checkout\n",
       "fossil status: database is locked, cannot read checkout",
       "fossil status\nST:M src/main.c\nST:A docs/usage.md\n"
       "!fossil status: database is locked, cannot read checkout\n"},
      {"fossil_diff", 3, "ai-compact-diff",
       "fossil diff\nIndex: src/main.c\n==================================================================\n"
       "--- src/main.c\n+++ src/main.c\n@@ -1 +1 @@\n-old\n+new\n"
       "fossil: cannot compute difference for binary file img/logo.png\n",
       "fossil: cannot compute difference for binary file img/logo.png",
       "fossil diff\nDIFF://src/main.c\n--- src/main.c\n+++ src/main.c\n@@ -1 +1 @@\n-old\n+new\n"
       "fossil: cannot compute difference for binary file img/logo.png\n"},
      {"fossil_log", 2, "ai-compact-log",
       "fossil timeline -n 2\n=== 2024-01-02 ===\n10:11:12 [8f3a2c1d] Fix the parser (user: ana tags: trunk)\n"
       "09:00:00 [1a2b3c4d] Add tests (user: bob tags: trunk)\n"
       "fossil timeline: cannot read the repository event table\n",
       "fossil timeline: cannot read the repository event table",
       "fossil timeline -n 2\n=== 2024-01-02 ===\n10:11:12 [8f3a2c1d] Fix the parser (user: ana tags: trunk)\n"
       "09:00:00 [1a2b3c4d] Add tests (user: bob tags: trunk)\n"
       "fossil timeline: cannot read the repository event table\n"},
      {"fossil_other", 4, "ai-compact-other",
       "fossil update\nPulling from https://fossil.example.org/proj failed: connection refused\n"
       "UPDATE src/main.c\nUPDATE docs/usage.md\n",
       "Pulling from https://fossil.example.org/proj failed: connection refused",
       "fossil update\nPulling from https://fossil.example.org/proj failed: connection refused\n"
       "UPDATE src/main.c\nUPDATE docs/usage.md\n"},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EQ(plugin_mode(c.input, c.profile), c.mode) << c.name;
    const test_support::AiPipelineRun run =
        test_support::run_ai_pipeline(c.input, c.profile, testing::fixture_capabilities());
    EXPECT_EQ(run.compact, c.compact) << c.name;
    EXPECT_NE(run.compact.find(c.failure_line), std::string::npos) << c.name << "\n" << run.compact;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
