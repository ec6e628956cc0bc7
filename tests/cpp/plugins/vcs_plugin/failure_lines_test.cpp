// Failure lines through the whole pipeline with the AI-compact mode on: one
// output per backend, hosting client and route that ends in (or holds) a
// line reporting a failure, and that line readable in what a reader gets.
// The backends keep such lines by the kit's one rule; no row leans on the
// core's error net, which does not know every tool's wording ("cannot",
// "could not", a conflict). With the mode off every output comes back whole.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../vcs_ai_pipeline.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

// One row serves both tests: with the mode on it is checked against mode, compact and
// failure_line, with the mode off against input alone. The views own nothing, so a row may only
// point at literals or at text that lives as long as the table, as svn_blame_input does.
// Capabilities comes last because it has a default, which lets a row that suits the fixture leave
// it out.
struct FailureCase {
  // Only a label added to the messages of failed expectations. All rows run inside the same two
  // tests, so a clear and distinct name is what leads from a failure back to its row.
  std::string_view name;
  // The caller's route profile: 1 status, 2 log, 3 diff, 4 other (0: the
  // plugin's own choice).
  uint8_t profile;
  // The route body's mode the plugin reports.
  std::string_view mode;
  // The echoed command comes first, then the tool's output, ending in a newline. The expected text
  // keeps the command at its front too, though perhaps altered: p4_status shortens its path to
  // `$P1/...`, and gerrit_other joins the first result to it, so `Code-Review+2 (Alice)` ends up
  // as `: CR+2@Alice` on the command's own line.
  std::string_view input;
  // Searched for as a substring of the restored text, so it is written without what may surround
  // it: no `!` mark, no indentation, no newline. It has to be a line whose wording survives
  // unchanged. In git_cherry_pick the compact form turns `error: The following` into `!error:The
  // following` without the blank, so that line would not be found as git wrote it; the row names
  // `Aborting` instead, which keeps its spelling behind the mark.
  std::string_view failure_line;
  // Compared in full, so blanks, marks and line order are all fixed. In git_status, for example,
  // `On branch main` becomes `BR:main`, the tab and `modified:` shrink to `M`, the `(use ...)`
  // hint disappears and the warning gains a leading `!`. Not every backend adds that mark:
  // hg_status expects its `abort:` line just as it came in. A deliberate change to a backend's
  // compact form therefore has to be carried into its rows here.
  std::string_view compact;
  // The run-route capabilities: the fixture's unless a row needs the
  // hosting clients' command words or no subcommand intents.
  const testing::Capabilities* capabilities = &testing::fixture_capabilities();
};

// A "vcs" capability without intents that also knows the hosting clients,
// as aliases of git: the profile picks the route, and the clients' own
// compactors run.
const testing::Capabilities& client_capabilities() {
  // Built once, on the first call, by a lambda that runs on the spot, so the object can be filled
  // step by step and still be const afterwards. It is static because the rows store its address in
  // their capabilities field and use it long after this function has returned; a local object
  // would leave them with a dangling pointer.
  static const testing::Capabilities caps = [] {
    core::plugin_config_loader::RunRouteCapability c = testing::vcs_capability();
    // Appended to the end, so the command words that the vcs capability already has stay in force
    // and rows such as svn_merge and git_log can use these capabilities as well.
    c.route.command_keywords.insert(c.route.command_keywords.end(),
                                    {"gh", "glab", "az", "bitbucket", "gerrit", "repo"});
    // This assignment replaces the whole alias table, whereas the keywords above are only
    // extended. Both lists name the same six clients, and a row for a further client would need
    // its word in both: as a keyword to be known as a command, and as an alias to be tied to git.
    c.run_tool_aliases = {{"gh", "git"},        {"glab", "git"},   {"az", "git"},
                          {"bitbucket", "git"}, {"gerrit", "git"}, {"repo", "git"}};
    return testing::Capabilities{c};
  }();
  return caps;
}

// A blame listing long enough to be summed up, and svn's error about the
// file it could not blame.
std::string_view svn_blame_input() {
  // The table keeps only a view of this text, so the string has to be static. Returning a view of
  // a local string would compile, but the row would then point at freed memory. It is assembled in
  // code rather than written out because the listing repeats one line with a running number.
  static const std::string input = [] {
    // The command names two files: the listing below belongs to the first, the closing error to
    // the second. Both names come back in the expected text of the svn_other row.
    std::string s = "svn blame src/main.c src/gone.c\n";
    // The loop count is tied to the svn_other row. It yields `int x0 = 0;` up to `int x20 = 0;`,
    // 21 lines with the same revision and author, which the compactor folds into `[ANNOTATE] 21
    // lines (1 contributors: ana)` and `r5 @ana (21 lines)`. A different count, author or revision
    // here means changing those two expected lines as well.
    for (int i = 0; i < 21; ++i) s += "     5        ana int x" + std::to_string(i) + " = 0;\n";
    // Follows the listing without a blank line, so a summary that swallowed everything after the
    // first blame line would lose it. The row expects it unchanged below the summary and not
    // counted among the 21 lines.
    s += "svn: E195012: Unable to find repository location for 'src/gone.c' in revision 9\n";
    return s;
  }();
  return input;
}

// Runs the plugin alone, outside the pipeline, and returns the route mode it reports about itself.
// This tells a wrong route apart from a wrong compaction, which would both show up as unexpected
// text in the pipeline run. A result without metadata gives an empty string; no row expects that,
// so the comparison fails with the row's name instead of reading a missing value.
std::string plugin_mode(std::string_view text, uint8_t profile, const testing::Capabilities& capabilities) {
  test_support::PluginHarness h = test_support::PluginHarness::with_dictionary();
  // The harness receives an address, not a copy, so the caller's capabilities must stay alive
  // until the run below is done.
  h.switches().route_capabilities = &capabilities;
  // Fixed to true, since the modes in the table all belong to this setting. The test with the mode
  // off has no use for this helper and does not call it.
  h.switches().vcs_ai_compact = true;
  // Profiles 1 to 4 lead to `ai-compact`, `ai-compact-log`, `ai-compact-diff` and
  // `ai-compact-other` in that order. With 0 the text decides: the git_status row arrives at
  // `ai-compact`, while git_stash, whose output also opens with a branch and its changes, arrives
  // at `ai-compact-other`.
  h.switches().vcs_ai_profile = profile;
  const VcsPlugin plugin{VcsSettings{}};
  const core::plugin::CompressResult result = h.run(plugin, text);
  return result.metadata ? result.metadata->at("mode") : std::string();
}

// One output per backend and route whose failure line a compactor would
// drop, or did before the backends shared the kit's rule.
std::span<const FailureCase> failure_cases() {
  // The table is static so that the returned span stays valid, and it sits inside a function so
  // that the capabilities and the blame text it calls for are built on first use, not during
  // start-up in an uncertain order. Failure lines do not always come last: darcs_log and
  // fossil_other have one right after the command, and p4_fstat has one between two records. Nor
  // do they always keep their place: gh_other ends with `cannot upload artifact dist.zip`, yet its
  // compact form puts that line above `ST:completed`. A new row should copy the real order of the
  // tool's output.
  static const FailureCase cases[] = {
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
      {"svn_status", 1, "ai-compact",
       "svn status\nM       src/main.c\n?       notes.txt\n"
       "svn: E155037: Previous operation has not finished; run 'cleanup' if it was interrupted\n",
       "svn: E155037: Previous operation has not finished; run 'cleanup' if it was interrupted",
       "svn status\nM src/main.c\n? notes.txt\n"
       "svn: E155037: Previous operation has not finished; run 'cleanup' if it was interrupted\n"},
      {"svn_diff", 3, "ai-compact-diff",
       "svn diff\nIndex: src/main.c\n===================================================================\n"
       "--- src/main.c\t(revision 4)\n+++ src/main.c\t(working copy)\n@@ -1 +1 @@\n-old\n+new\n"
       "svn: E155010: The node '/home/ana/wc/src/gone.c' was not found.\n",
       "svn: E155010: The node '/home/ana/wc/src/gone.c' was not found.",
       "svn diff\nold-rev: 4\nnew-rev: working-copy\nDIFF:src/main.c\n@@ -1 +1 @@\n-old\n+new\n"
       "svn: E155010: The node '/home/ana/wc/src/gone.c' was not found.\n"},
      // svn's error after the last entry is no line of that entry's message.
      {"svn_log", 2, "ai-compact-log",
       "svn log -r 5:9\n------------------------------------------------------------------------\n"
       "r5 | ana | 2024-01-02 10:11:12 +0000 (Tue, 02 Jan 2024) | 1 line\n\nFix the parser\n"
       "------------------------------------------------------------------------\n"
       "svn: E160006: No such revision 9\n",
       "svn: E160006: No such revision 9",
       "svn log -r 5:9\nr5 | ana | 20240102 10:11 | CM:Fix the parser\nsvn: E160006: No such revision 9\n"},
      // The conflict summary is left out of the merge summary no more.
      {"svn_merge", 2, "ai-compact-log",
       "svn merge -r 5:9 ^/trunk\n--- Merging r6 through r9 into '.':\nU    src/a.c\nU    src/b.c\nC    src/c.c\n"
       "--- Recording mergeinfo for merge of r6 through r9 into '.':\n U   .\nSummary of conflicts:\n"
       "  Text conflicts: 1\n",
       "Text conflicts: 1",
       "svn merge -r 5:9 ^/trunk\n[MERGE] r6-r9: 3 updated, 1 conflicts\nC    src/c.c\n"
       "Summary of conflicts:\n  Text conflicts: 1\n", &client_capabilities()},
      {"svn_other", 4, "ai-compact-other", svn_blame_input(),
       "svn: E195012: Unable to find repository location for 'src/gone.c' in revision 9",
       "svn blame src/main.c src/gone.c\n[ANNOTATE] 21 lines (1 contributors: ana)\nr5 @ana (21 lines)\n"
       "svn: E195012: Unable to find repository location for 'src/gone.c' in revision 9\n"},
      {"hg_status", 1, "ai-compact",
       "hg status\nM src/main.c\n? notes.txt\nabort: no repository found in '/home/ana/other' (.hg not found)!\n",
       "abort: no repository found in '/home/ana/other' (.hg not found)!",
       "hg status\nM src/main.c\n? notes.txt\n"
       "abort: no repository found in '/home/ana/other' (.hg not found)!\n"},
      {"hg_diff", 3, "ai-compact-diff",
       "hg diff\ndiff -r 1a2b3c4d5e6f src/main.c\n--- a/src/main.c\n+++ b/src/main.c\n@@ -1 +1 @@\n-old\n+new\n"
       "abort: src/gone.c: no such file in rev 1a2b3c4d5e6f\n",
       "abort: src/gone.c: no such file in rev 1a2b3c4d5e6f",
       "hg diff\ndiff -r 1a2b3c4d5e6f src/main.c\n--- a/src/main.c\n+++ b/src/main.c\n@@ -1 +1 @@\n-old\n"
       "+new\nabort: src/gone.c: no such file in rev 1a2b3c4d5e6f\n"},
      {"hg_log", 2, "ai-compact-log",
       "hg log -l 2\nchangeset:   5:1a2b3c4d5e6f\nuser:        Ana Lima <ana@example.org>\n"
       "date:        Tue Jan 02 10:11:12 2024 +0000\nsummary:     Fix the parser\n\n"
       "abort: unknown revision 'topic'!\n",
       "abort: unknown revision 'topic'!",
       "hg log -l 2\nCH:5:1a2b3c4d5e6f OW:@ana DT:20240102 10:11 CM:Fix the parser\n"
       "abort: unknown revision 'topic'!\n"},
      // The graft stopped at a conflict: the lines that say so stay in place.
      {"hg_graft", 2, "ai-compact-log",
       "hg graft -r 5 -r 6\ngrafting 5:1a2b3c4d5e6f \"Fix the parser\"\nmerging src/main.c\n"
       "warning: conflicts while merging src/main.c! (edit, then use 'hg resolve --mark')\n"
       "abort: unresolved conflicts, can't continue\n(use 'hg resolve' and 'hg graft --continue')\n",
       "abort: unresolved conflicts, can't continue",
       "hg graft -r 5 -r 6\n[GRAFT] 1 changesets grafted\n5:1a2b3c4d5e6f \"Fix the parser\"\n"
       "warning: conflicts while merging src/main.c! (edit, then use 'hg resolve --mark')\n"
       "abort: unresolved conflicts, can't continue\n"},
      {"hg_other", 4, "ai-compact-other",
       "hg purge --all\nremoved: build/out.o\nremoved: build/main.o\n"
       "warning: cannot remove build/lock: Permission denied\n",
       "warning: cannot remove build/lock: Permission denied",
       "hg purge --all\nD build/out.o\nD build/main.o\n"
       "warning: cannot remove build/lock: Permission denied\n"},
      {"git_log", 2, "ai-compact-log",
       "git log main..topic\n"
       "fatal: ambiguous argument 'main..topic': unknown revision or path not in the working tree.\n"
       "Use '--' to separate paths from revisions, like this:\n",
       "fatal: ambiguous argument 'main..topic': unknown revision or path not in the working tree.",
       "git log main..topic\n"
       "!fatal: ambiguous argument 'main..topic': unknown revision or path not in the working tree.\n",
       &client_capabilities()},
      {"git_log_graph", 2, "ai-compact-log",
       "git log --graph --format=%h%x20%s -3\n* 1a2b3c4 Fix the parser\n* 5d6e7f8 Add tests\n"
       "warning: log for 'main' only goes back to Tue, 2 Jan 2024\n",
       "warning: log for 'main' only goes back to Tue, 2 Jan 2024",
       "git log --graph --format=%h%x20%s -3\n1a2b3c4 Fix the parser\n5d6e7f8 Add tests\n"
       "!warning: log for 'main' only goes back to Tue, 2 Jan 2024\n", &client_capabilities()},
      {"git_cherry_pick", 2, "ai-compact-log",
       "git cherry-pick 1a2b3c4\nerror: The following untracked working tree files would be overwritten by merge:\n"
       "\tsrc/new.c\nPlease move or remove them before you merge.\nAborting\nfatal: cherry-pick failed\n",
       "Aborting",
       "git cherry-pick 1a2b3c4\n"
       "!error:The following untracked working tree files would be overwritten by merge:\n!Aborting\n"
       "!fatal:cherry-pick failed\n", &client_capabilities()},
      // The hosting clients: a line a pass drops (noise, a banner, an
      // unread field) stays when it reports a failure.
      {"gh_log", 2, "ai-compact-log",
       "gh pr view 12\ntitle:\tFix the parser\nstate:\tOPEN\nLabeled as bug, but could not add the label ui\n",
       "Labeled as bug, but could not add the label ui",
       "gh pr view 12\ntitle:Fix the parser\nST:OPEN\n!Labeled as bug, but could not add the label ui\n",
       &client_capabilities()},
      {"gh_other", 4, "ai-compact-other",
       "gh run view 42\nStatus: completed\nX build in 1m2s (ID 99)\n  cannot upload artifact dist.zip\n",
       "cannot upload artifact dist.zip",
       "gh run view 42\n!cannot upload artifact dist.zip\nST:completed\n", &client_capabilities()},
      {"az_log", 2, "ai-compact-log",
       "az repos import create --git-source-url https://example.org/web.git\n"
       "Repository created but not initialised: web, the import could not start\nName: web\n",
       "Repository created but not initialised: web, the import could not start",
       "az repos import create --git-source-url https://example.org/web.git\n"
       "!Repository created but not initialised: web, the import could not start\nREPO:web\n", &client_capabilities()},
      {"az_other", 4, "ai-compact-other",
       "az repos show --repository web\nName: web\nDefaultBranch: refs/heads/main\n"
       "Warning: the branch policies could not be read\n",
       "Warning: the branch policies could not be read",
       "az repos show --repository web\n!Warning: the branch policies could not be read\n"
       "BR:refs/heads/main\n", &client_capabilities()},
      {"glab_log", 2, "ai-compact-log",
       "glab mr view 12\nStatus: open\nAuthor: Ana Lima <ana>\nLabels: cannot load the labels of this project\n",
       "Labels: cannot load the labels of this project",
       "glab mr view 12\n!Labels: cannot load the labels of this project\nST:open OW:@Ana Lima\n",
       &client_capabilities()},
      {"glab_other", 4, "ai-compact-other",
       "glab mr create --fill\nCreating merge request for topic into main in ana/proj\n"
       "URL: could not reach gitlab.example.org, the request was refused\n",
       "URL: could not reach gitlab.example.org, the request was refused",
       "glab mr create --fill\n!URL: could not reach gitlab.example.org, the request was refused\n",
       &client_capabilities()},
      {"bitbucket_log", 2, "ai-compact-log",
       "bitbucket pr view 12\nState: open\nAuthor: ana\nUpdated: cannot read the update time\n",
       "Updated: cannot read the update time",
       "bitbucket pr view 12\n!Updated: cannot read the update time\nST:OPEN OW:@ana\n", &client_capabilities()},
      {"bitbucket_other", 4, "ai-compact-other",
       "bitbucket pr create --source topic\nSource: topic -> main\n"
       "https://bitbucket.example.org/ana/proj: push access denied\n",
       "https://bitbucket.example.org/ana/proj: push access denied",
       "bitbucket pr create --source topic\nSRC:topic->main\n"
       "!https://bitbucket.example.org/ana/proj: push access denied\n", &client_capabilities()},
      {"gerrit_log", 2, "ai-compact-log",
       "gerrit ls-projects --type code\ntools/x\ntools/y\nremote: Listing tools/z was refused by the server\n",
       "remote: Listing tools/z was refused by the server",
       "gerrit ls-projects --type code\ntools/x\ntools/y\nremote: Listing tools/z was refused by the server\n",
       &client_capabilities()},
      {"gerrit_other", 4, "ai-compact-other",
       "gerrit review 12,3 --code-review +2\nCode-Review+2 (Alice)\n"
       "cannot submit change 12: a Verified vote is missing\n",
       "cannot submit change 12: a Verified vote is missing",
       "gerrit review 12,3 --code-review +2: CR+2@Alice\n"
       "!cannot submit change 12: a Verified vote is missing\n", &client_capabilities()},
      {"repo_log", 2, "ai-compact-log",
       "repo sync -j4\nFetching projects: 100% (3/3), done.\nSyncing: platform/art failed, will retry\n"
       "project platform/build/: HEAD is now at 1a2b3c4 Fix the parser\n",
       "Syncing: platform/art failed, will retry",
       "repo sync -j4\nFetching projects: 100% (3/3), done.\n!Syncing: platform/art failed, will retry\n"
       "PRJ:platform/build @1a2b3c4 Fix the parser\n", &client_capabilities()},
      {"repo_other", 4, "ai-compact-other",
       "repo upload --br=topic\nUpload project: platform/build/\n"
       "To https://review.example.org/platform/build: connection refused\n",
       "To https://review.example.org/platform/build: connection refused",
       "repo upload --br=topic\n!To https://review.example.org/platform/build: connection refused\n",
       &client_capabilities()},
      // A message about a file outside its fields stays where it stood, as
      // it stands.
      {"p4_fstat", 4, "ai-compact-other",
       "p4 fstat //depot/main/...\n... depotFile //depot/main/a.c\n... headAction edit\n... headRev 3\n\n"
       "//depot/main/zz.c - no such file(s).\n... depotFile //depot/main/b.c\n... headRev 2\n",
       "//depot/main/zz.c - no such file(s).",
       "p4 fstat $P1/...\n[paths] $P1=//depot/main\nDF:$P1/a.c ACT:edit REV:3\n$P1/zz.c - no such file(s).\n"
       "DF:$P1/b.c REV:2\n"},
  };
  // The span takes its length from the array, so a new row enters both tests without a count to
  // update.
  return cases;
}

// Asks three things of each row: the right route, the exact compact text, and a readable failure
// line after restoring. The expectations do not stop the loop, so one run reports every broken
// row, and a row that fails on its mode still shows its texts. When the mode is wrong, look there
// first, as a different route usually explains the other two failures.
TEST(VcsFailureLines, EveryBackendAndRouteKeepsThem) {
  for (const FailureCase& c : failure_cases()) {
    // Uses the same input, profile and capabilities as the pipeline run below; if the two calls
    // differed, the mode would say nothing about the text being compared.
    EXPECT_EQ(plugin_mode(c.input, c.profile, *c.capabilities), c.mode) << c.name;
    // The last argument is left out here, and the test below passes false for it to switch the
    // mode off. One run supplies both the compact text and the restored one, so the two checks
    // that follow speak about the same output.
    const test_support::AiPipelineRun run = test_support::run_ai_pipeline(c.input, c.profile, *c.capabilities);
    // The exact comparison alone would not prove that the failure can be read. In p4_fstat the
    // compact text holds `$P1/zz.c - no such file(s).`, where `$P1` stands for `//depot/main`. The
    // row's failure line is spelt with the full path, so the search below succeeds only if the
    // reference has been resolved in the restored text.
    EXPECT_EQ(run.compact, c.compact) << c.name;
    // What a reader gets: the tokens with the references they make.
    EXPECT_NE(run.restored.find(c.failure_line), std::string::npos) << c.name << "\n" << run.restored;
  }
}

// With the AI-compact mode off the plugin's compaction is reversible: each
// output, failure line and all, comes back byte for byte.
TEST(VcsFailureLines, EveryOutputRestoresWithTheModeOff) {
  // Equality with the input can only be asked for here, because the AI-compact mode loses text on
  // purpose: git_stash drops the sentence about the kept stash entry, and git_log drops the hint
  // about `--`. The rows' mode and compact fields describe the other setting and are not
  // consulted. The same inputs are reused so that the wordings which are hard to keep in one mode
  // are also shown to be harmless in the other.
  for (const FailureCase& c : failure_cases()) {
    // The profile and the row's capabilities are still passed although the mode is off, so false
    // is the only difference from the run in the test above.
    const test_support::AiPipelineRun run = test_support::run_ai_pipeline(c.input, c.profile, *c.capabilities, false);
    // Stricter than a search for the failure line: spacing, tabs and digits must all return. In
    // p4_diff the other mode cuts `2024/01/02 10:11:12` down to `20240102 10:11`, whereas here the
    // slashes and the seconds have to be back, along with the `====` line that the compact form
    // turns into `DIFF//depot/main/a.c`.
    EXPECT_EQ(run.restored, c.input) << c.name;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
