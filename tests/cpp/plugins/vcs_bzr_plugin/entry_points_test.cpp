// The bzr backend's AI-compact entry points: the parser runner and its clean
// marker, the guarded compaction, the length rule, outputs taken through the
// version-control plugin with the mode on, and real bzr outputs.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_ai_route.hpp"

#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;
using vcs_plugin::testing::no_capabilities;

struct EntryCase {
  std::string_view input;
  std::string_view expected;
};

// A parser whose records all write as blanks.
class BlankRecords final : public vcs_plugin::kit::VcsParser {
 public:
  // Ignores its input and returns one record of two spaces. The document is therefore present but
  // renders as blank, which drives the runner into its clean-marker branch whatever the text says.
  std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view) const override {
    return vcs_plugin::kit::VcsDocument{{vcs_plugin::kit::record::Raw{"  "}}};
  }
};

// Three outcomes of the runner are told apart: the text itself when there is nothing to record,
// the rendered records, and the marker when the records render blank.
TEST(BzrProcessParser, RecordsTheTextOrTheCleanMarker) {
  EXPECT_EQ(process_parser(parser::BzrResolveParser{}, "bzr resolve\n"), "bzr resolve\n");
  // The runner's result holds the records alone, without the command line. Putting that line back
  // on top is the work of the entry points.
  EXPECT_EQ(process_parser(parser::BzrResolveParser{}, "bzr resolve\nResolved conflicts in:\na.c\n"),
            "ST:resolved a.c");
  // The marker goes under the first non-blank line, trimmed: the leading blank line and the spaces
  // around the command are gone, and so is the "x" below it.
  EXPECT_EQ(process_parser(BlankRecords{}, "\n  bzr resolve a.c \nx\n"), "bzr resolve a.c\nST:[CLEAN]");
  // With no non-blank line to stand on top, the heading is empty and the marker follows a bare
  // line feed.
  EXPECT_EQ(process_parser(BlankRecords{}, " \n"), "\nST:[CLEAN]");
}

TEST(BzrEntries, CleanMarkerForTheStatusFamilyOnly) {
  const auto caps = fixture_capabilities();
  // 30 bytes or more of noise under the command: marked clean.
  const std::string_view all_noise = "bzr status\nCommitted revision 7.\nCommitting to: /srv/trunk/\n";
  // The input is 11 + 22 + 27 = 60 bytes and the marked form 10 + 1 + 10 = 21, so the marker pays.
  // For the bare command further down the same 21 bytes stand against 11, and the input comes
  // back.
  EXPECT_EQ(compact_bzr_status_for_ai(all_noise, caps), "bzr status\nST:[CLEAN]");
  EXPECT_EQ(compact_bzr_status_for_ai("bzr resolve --all\nCommitted revision 7.\n", caps),
            "bzr resolve --all\nST:[CLEAN]");
  // "st" takes the generic pass but is marked all the same.
  EXPECT_EQ(compact_bzr_log_for_ai("bzr st\nCommitted revision 7.\nAll changes applied.\n", caps),
            "bzr st\nST:[CLEAN]");
  // The command alone: the marker would make it longer.
  EXPECT_EQ(compact_bzr_status_for_ai("bzr status\n", caps), "bzr status\n");
  // Without a recognised command line there is no marker.
  EXPECT_EQ(compact_bzr_status_for_ai(all_noise, no_capabilities()), "bzr status");
  // A diff is never marked.
  EXPECT_EQ(compact_bzr_diff_for_ai("bzr diff\n============================================================\n", caps),
            "bzr diff\n============================================================\n");
  // The same kind of noise under "log" leaves only the command. The marker speaks of a working
  // tree, and the marker's detector answers no for this subcommand.
  EXPECT_EQ(compact_bzr_log_for_ai("bzr log\nCommitted revision 7.\nCommitting to: /srv/trunk/\n", caps), "bzr log");
}

// Two rules work together here. The first non-blank line must head the result, so it is put back
// if the compaction dropped or rewrote it; then the result is measured against the input, and the
// input is returned if nothing was saved. The order matters, because the restored line counts
// towards the length.
TEST(BzrEntries, AnchorOnTopAndNeverLonger) {
  const auto caps = fixture_capabilities();
  // A first line that the compaction drops comes back on top.
  EXPECT_EQ(compact_bzr_status_for_ai("Committing to: /srv/trunk/\nmodified src/main.c\nadded config.mk\n", caps),
            "Committing to: /srv/trunk/\nST:M src/main.c\nST:A config.mk");
  // The command already stands on top, so nothing is put back. The file header shrinks from 27 to
  // 14 bytes, and that saving, with the final line feed, lets the compacted form through.
  EXPECT_EQ(compact_bzr_diff_for_ai("bzr diff\n=== modified file 'src/a.c'\n@@ -1 +1 @@\n-a\n+b\n", caps),
            "bzr diff\nDIFF://src/a.c\n@@ -1 +1 @@\n-a\n+b");
  EXPECT_EQ(compact_bzr_diff_for_ai("\n=== modified file 'src/a.c'\n@@ -1 +1 @@\n-a\n+b\n"
                                    "============================================================\n",
                                    caps),
            "=== modified file 'src/a.c'\nDIFF://src/a.c\n@@ -1 +1 @@\n-a\n+b");
  // The header put back on top would make this one longer than it was.
  EXPECT_EQ(compact_bzr_diff_for_ai("\n\n=== modified file 'src/a.c'\n@@ -1 +1 @@\n-a\n+b\n", caps),
            "\n\n=== modified file 'src/a.c'\n@@ -1 +1 @@\n-a\n+b\n");
  // Growth is refused: the anchor put back would make the text longer.
  const std::string_view growing = "Committing to: /srv/trunk/ and more words here\nmodified a.c\n";
  EXPECT_EQ(compact_bzr_status_for_ai(growing, caps),
            "Committing to: /srv/trunk/ and more words here\nST:M a.c");
  const std::string_view tight = "Committing to: x\nmodified: a\n";
  // At 29 bytes this text comes back byte for byte, final line feed included.
  EXPECT_EQ(compact_bzr_status_for_ai(tight, caps), tight);

  // A text of noise alone never comes back empty. (The diff parser keeps
  // such lines: only the final line feed goes.)
  const std::string_view noise = "Committed revision 7.\nCommitting to: /srv/trunk/\n";
  const std::string_view blanks = "                                  \n\n";
  // The list deduces a single function pointer type, so the five entry points must keep the same
  // signature for this loop to compile.
  for (auto entry : {compact_bzr_status_for_ai, compact_bzr_log_for_ai, compact_bzr_log_family_for_ai,
                     compact_bzr_diff_for_ai, compact_bzr_other_for_ai}) {
    EXPECT_EQ(entry("", caps), "");
    if (entry != compact_bzr_diff_for_ai) {
      // The noise is 49 bytes, and its first line alone would be a shorter result. Yet when
      // nothing survives the compaction the whole input is returned, not just the restored line.
      EXPECT_EQ(entry(noise, caps), noise);
    }
    EXPECT_EQ(entry(blanks, caps), blanks);
  }
  // The diff entry point keeps both lines, so 48 bytes stand against 49 and the one byte saved is
  // enough for the new form to be taken.
  EXPECT_EQ(compact_bzr_diff_for_ai(noise, caps), noise.substr(0, noise.size() - 1));
  EXPECT_EQ(compact_bzr_other_for_ai("bzr info\nStandalone tree\n", caps), "bzr info\nStandalone tree\n");
  // The error mark costs a byte: it stays only where the compaction saved one.
  EXPECT_EQ(compact_bzr_other_for_ai("bzr: ERROR: Not a branch: \"/srv/x/\".\n", caps),
            "bzr: ERROR: Not a branch: \"/srv/x/\".\n");
  // The two leading spaces make the input 39 bytes; trimmed, marked and without its line feed it
  // has 37, so the mark stays. In the case above the sum is 37 against 37, and an equal length
  // keeps the original.
  EXPECT_EQ(compact_bzr_other_for_ai("  bzr: ERROR: Not a branch: \"/srv/x/\".\n", caps),
            "!bzr: ERROR: Not a branch: \"/srv/x/\".");
  EXPECT_EQ(compact_bzr_other_for_ai("Committed revision 7.\nCommitting to: /srv/trunk/\n", caps),
            "Committed revision 7.\nCommitting to: /srv/trunk/\n");
}

// ---- Through the version-control plugin, mode on ------------------------------

using RouteCase = test_support::AiRouteCase;

// Fixes the deployment for the route cases. The assertions inside the shared helper leave only
// that helper when they fail, so the loops calling this go on to their next case.
void expect_routed(const RouteCase& c) { test_support::expect_ai_compact_route(c, fixture_capabilities()); }

TEST(BzrThroughThePlugin, EachRouteRunsItsOperation) {
  // The expected texts end in a line feed, unlike the results of the entry points called directly.
  // For "pull" the two count lines fold into "3/10" and move above the file list. For "branch" the
  // parser writes a line of its own, "branch ../trunk feature", and the echoed command stays above
  // it. Only the last case names a profile; the others leave the choice to the plugin.
  const RouteCase cases[] = {
      {"bzr status\nmodified:\n  src/a.c\n  src/b.c\nunknown:\n  notes.tmp\n",
       "bzr status\nST:M \nsrc/a.c\nsrc/b.c\nST:? \nnotes.tmp\n", "ai-compact"},
      // Short status lines grow by a byte each as "ST:" lines: the output
      // stays as it was.
      {"bzr status --short\n M  src/a.c\n+N  docs/b.txt\n", "bzr status --short\n M  src/a.c\n+N  docs/b.txt\n",
       "ai-compact"},
      {"bzr status\nCommitted revision 7.\nCommitting to: /srv/trunk/\n", "bzr status\nST:[CLEAN]\n", "ai-compact"},
      {"bzr resolve\nResolved conflicts in:\nsrc/a.c\nsrc/b.c\n",
       "bzr resolve\nST:resolved src/a.c\nST:resolved src/b.c\n", "ai-compact"},
      {"bzr log\n------------------------------------------------------------\nrevno: 1\n"
       "committer: Jane Roe <jane@x.org>\nbranch nick: b\ntimestamp: Mon 2024-01-15 10:30:00 +0000\n"
       "message:\n  initial import\n",
       // The finishing chain writes the date-time in its short form.
       "bzr log\nr1 Mon 20240115 10:30 +0000 OW:@Jane Roe CM:initial import\n", "ai-compact-log"},
      {"bzr pull\n M  a.c\nPulled 3 revisions.\nTotal 10 revisions\n", "bzr pull\npull 3/10 revs\nM a.c\n",
       "ai-compact-log"},
      {"bzr branch ../trunk feature\nBranched 12 revisions.\n", "bzr branch ../trunk feature\nbranch ../trunk feature\n12 revs\n",
       "ai-compact-log"},
      {"bzr diff\n=== modified file 'src/a.c'\n--- old/src/a.c\n+++ new/src/a.c\n@@ -1,2 +1,2 @@\n int a;\n-int b;\n+int c;\n",
       "bzr diff\nDIFF://src/a.c\n--- old/src/a.c\n+++ new/src/a.c\n@@ -1,2 +1,2 @@\n int a;\n-int b;\n+int c;\n",
       "ai-compact-diff"},
      {"bzr info\n  Standalone tree (format: 2a)\n  bzr: ERROR: Not a branch\n",
       "bzr info\nStandalone tree (format: 2a)\n!bzr: ERROR: Not a branch\n", "ai-compact-other", 4},
  };
  for (const RouteCase& c : cases) expect_routed(c);
}

// ---- Real outputs of brz 3.3 (tests/fixtures/real/bzr) ---------------------------

std::string real_fixture(std::string_view name) {
  // Binary mode keeps the line ends as they are stored, which matters because the expected texts
  // are compared byte for byte. A name that cannot be opened reads as an empty string, with no
  // error raised here.
  std::ifstream in(std::string(QX_TEST_FIXTURES) + "/../fixtures/real/bzr/" + std::string(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the stored outputs in two groups: first through whole entry points, which need the
// deployment to recognise the command, then through single parsers, which take the text alone.
// Dates keep their long form in both, because the plugin's finishing chain has no part in these
// calls.
TEST(BzrRealOutputs, ReadAsTheirCommandsWrote) {
  const auto caps = fixture_capabilities();
  struct Entry {
    std::string_view fixture;
    // Names the entry point to call, which need not match the command: the generic one also gets
    // "status", "merge" and "revert" outputs.
    std::string (*entry)(std::string_view, RouteCapabilities);
    // Owns its text, because one row expects the content of a fixture, read into a temporary
    // string. A view of it would dangle once the table is built.
    std::string expected;
  };
  const Entry entries[] = {
      {"log.txt", compact_bzr_log_for_ai,
       // A blank line inside a message ends its entry.
       "bzr log\n"
       "r6 Tue 2024-01-16 09:00:00 +0000 OW:@Alice Liddell CM:Move the readme, add build flags\n"
       "r5 Mon 2024-01-15 10:07:00 +0000 OW:@Carol King CM:Build with warnings\n"
       "r4 Mon 2024-01-15 10:04:00 +0000 OW:@Alice Liddell CM:Say what a record is\n"
       "r3 Mon 2024-01-15 10:03:00 +0000 OW:@Carol King CM:Document the usage\n"
       "r2 Mon 2024-01-15 10:02:00 +0000 OW:@Bob Stone CM:Add the record parser\n"
       "r1 Mon 2024-01-15 10:01:00 +0000 OW:@Alice Liddell CM:Initial import"},
      // A tag, a branch nick and file names with failure words in them.
      {"log_names.txt", compact_bzr_log_for_ai,
       "bzr log\nr2 Mon 2024-01-15 10:14:00 +0000 OW:@Alice Liddell CM:Ship the error pages\n"
       "r1 Mon 2024-01-15 10:13:00 +0000 OW:@Alice Liddell CM:Add the error handler"},
      {"st_names.txt", compact_bzr_status_for_ai, "bzr st -S\n?   notes_error.txt\nM  src/error_handler.rs"},
      {"log_merges.txt", compact_bzr_log_family_for_ai,
       "bzr log -n0 -r 7\n"
       "r7 [merge] Mon 2024-01-15 10:10:00 +0000 OW:@Alice Liddell CM:Merge the list parser\n"
       "r4.1.2 Mon 2024-01-15 10:06:00 +0000 OW:@Bob Stone CM:Document -a\n"
       "r4.1.1 Mon 2024-01-15 10:05:00 +0000 OW:@Bob Stone CM:Parse a whole list"},
      {"log_line.txt", compact_bzr_log_for_ai,
       "bzr log --line -l 3\n6: Alice Liddell 2024-01-16 Move the readme, add build flags\n"
       "5: Carol King 2024-01-15 Build with warnings\n4: Alice Liddell 2024-01-15 {v0.1} Say what a record is"},
      {"diff.txt", compact_bzr_diff_for_ai,
       "bzr diff\n=== renamed file 'README.md' => 'README.txt'\n=== removed file 'TODO'\n"
       "--- old/TODO\t2024-01-15 10:01:00 +0000\n+++ new/TODO\t1970-01-01 00:00:00 +0000\n@@ -1,1 +0,0 @@\n"
       "-write the parser\n=== added file 'config.mk'\n--- old/config.mk\t1970-01-01 00:00:00 +0000\n"
       "+++ new/config.mk\t2024-01-20 09:00:00 +0000\n@@ -0,0 +1,1 @@\n+CFLAGS = -O2\nDIFF://src/main.c\n"
       "--- old/src/main.c\t2024-01-15 10:01:00 +0000\n+++ new/src/main.c\t2024-01-20 09:00:00 +0000\n"
       "@@ -1,1 +1,1 @@\n-int main(void) { return 0; }\n+int main(void) { return 1; }"},
      {"status_long.txt", compact_bzr_status_for_ai,
       "bzr status\nST:D \nTODO\nST:A \nconfig.mk\nST:R \nREADME.md => README.txt\nST:M \nsrc/main.c\nST:? \n"
       "notes.tmp"},
      {"status_conflict.txt", compact_bzr_status_for_ai,
       "bzr status\nST:M \ndocs/usage.txt\nsrc/main.c\nST:? \nsrc/main.c.BASE\nsrc/main.c.OTHER\n"
       "src/main.c.THIS\nconflicts:\nText conflict in src/main.c\n"
       "pending merge tips: (use -v to see all merge revisions)\nCarol King 2024-01-15 Return 2"},
      // Each short status line would grow by a byte: the output stays.
      {"status_short.txt", compact_bzr_status_for_ai, real_fixture("status_short.txt")},
      // "st" takes the generic pass, which leaves short status lines alone.
      {"st_short.txt", compact_bzr_status_for_ai,
       "bzr st -S\nR   README.md => README.txt\n-D  TODO\n+N  config.mk\n?   notes.tmp\nM  src/main.c"},
      // A clean tree prints nothing: the command alone comes back.
      {"status_clean.txt", compact_bzr_status_for_ai, "bzr status\n"},
      {"commit.txt", compact_bzr_log_family_for_ai,
       "bzr commit --commit-time '2024-01-16 09:00:00 +0000' -m 'Move the readme, add build flags'\n"
       "ST:R README.md => README.txt\nST:D TODO\nST:A config.mk"},
      {"revert.txt", compact_bzr_other_for_ai, "bzr revert src/main.c Makefile\nM  Makefile\nM  src/main.c"},
      {"merge_conflict.txt", compact_bzr_other_for_ai,
       "bzr merge ../rival\nM  docs/usage.txt\nM  src/main.c\nText conflict in src/main.c\n1 conflicts encountered."},
      {"push_again.txt", compact_bzr_log_family_for_ai,
       "bzr push\nUsing saved push location: /tmp/qx-bzr-fixtures/published/\nPushed up to revision 8."},
      // The status and revert compactions keep brz's error lines as they
      // stand (only the generic pass marks them).
      {"status_not_a_branch.txt", compact_bzr_other_for_ai,
       "bzr status\nbrz: ERROR: Not a branch: \"/tmp/qx-bzr-fixtures/plain/\"."},
      {"revert_again.txt", compact_bzr_other_for_ai,
       "bzr revert src/main.c notes.tmp\nbrz: ERROR: Path(s) are not versioned: notes.tmp"},
  };
  // The fixture name goes into the failure message, as the table rows carry no other label, and a
  // mismatch does not stop the remaining rows.
  for (const Entry& e : entries) EXPECT_EQ(e.entry(real_fixture(e.fixture), caps), e.expected) << e.fixture;

  struct Parsed {
    std::string_view fixture;
    // Held by reference to the base class, so that rows with different parser types fit one table.
    // The named parsers below are declared before the table and outlive it.
    const vcs_plugin::kit::VcsParser& parser;
    std::string_view expected;
  };
  const parser::BzrPullParser pull;
  const parser::BzrPushParser push;
  const parser::BzrMergeParser merge;
  const parser::BzrBranchParser branch;
  const parser::BzrResolveParser resolve;
  // These are bare parser results, with neither the restored command line nor the length check.
  // That is why "push" and "branch" open with the parser's own line, without "bzr", and why the
  // error line of the failed push carries no "!" mark.
  const Parsed parsed[] = {
      {"pull.txt", pull,
       "bzr pull -d mirror trunk\nM Makefile\nR README.md => README.txt\n-D TODO\n+N config.mk\n"
       "All changes applied successfully.\nNow on revision 6."},
      {"pull_uptodate.txt", pull, "bzr pull -d mirror trunk\nNo revisions or tags to pull."},
      {"push.txt", push, "push ../published\nCreated new branch."},
      {"push_no_location.txt", push, "push -d lonely\nbrz: ERROR: No push location known or specified."},
      {"merge.txt", merge, "bzr merge ../feature\nM  docs/usage.txt\nM  src/parser.c\nM  src/parser.h\napplied"},
      {"branch.txt", branch, "branch trunk feature\n4 revs"},
      {"resolve.txt", resolve, "bzr resolve src/main.c\n1 conflict resolved, 0 remaining"},
  };
  for (const Parsed& p : parsed) EXPECT_EQ(process_parser(p.parser, real_fixture(p.fixture)), p.expected) << p.fixture;
}

// Takes some of the same fixtures the whole way. The difference from the direct calls is the
// finishing: "2024-01-16 09:00:00" becomes "20240116 09:00", losing dashes and seconds but not the
// zone, and a line feed closes the text. Diff headers get the same treatment behind their tab.
TEST(BzrRealOutputs, ThroughThePlugin) {
  const std::string log = real_fixture("log.txt");
  const std::string diff = real_fixture("diff.txt");
  // This output holds no date-time, so the expected text equals the pull parser's own result above
  // plus the closing line feed.
  const std::string pull = real_fixture("pull.txt");
  // The finishing chain writes date-times in their short form.
  const RouteCase cases[] = {
      {log,
       "bzr log\nr6 Tue 20240116 09:00 +0000 OW:@Alice Liddell CM:Move the readme, add build flags\n"
       "r5 Mon 20240115 10:07 +0000 OW:@Carol King CM:Build with warnings\n"
       "r4 Mon 20240115 10:04 +0000 OW:@Alice Liddell CM:Say what a record is\n"
       "r3 Mon 20240115 10:03 +0000 OW:@Carol King CM:Document the usage\n"
       "r2 Mon 20240115 10:02 +0000 OW:@Bob Stone CM:Add the record parser\n"
       "r1 Mon 20240115 10:01 +0000 OW:@Alice Liddell CM:Initial import\n",
       "ai-compact-log"},
      {real_fixture("log_names.txt"),
       "bzr log\nr2 Mon 20240115 10:14 +0000 OW:@Alice Liddell CM:Ship the error pages\n"
       "r1 Mon 20240115 10:13 +0000 OW:@Alice Liddell CM:Add the error handler\n",
       "ai-compact-log"},
      {diff,
       "bzr diff\n=== renamed file 'README.md' => 'README.txt'\n=== removed file 'TODO'\n"
       "--- old/TODO\t20240115 10:01 +0000\n+++ new/TODO\t19700101 00:00 +0000\n@@ -1,1 +0,0 @@\n"
       "-write the parser\n=== added file 'config.mk'\n--- old/config.mk\t19700101 00:00 +0000\n"
       "+++ new/config.mk\t20240120 09:00 +0000\n@@ -0,0 +1,1 @@\n+CFLAGS = -O2\nDIFF://src/main.c\n"
       "--- old/src/main.c\t20240115 10:01 +0000\n+++ new/src/main.c\t20240120 09:00 +0000\n@@ -1,1 +1,1 @@\n"
       "-int main(void) { return 0; }\n+int main(void) { return 1; }\n",
       "ai-compact-diff"},
      {pull,
       "bzr pull -d mirror trunk\nM Makefile\nR README.md => README.txt\n-D TODO\n+N config.mk\n"
       "All changes applied successfully.\nNow on revision 6.\n",
       "ai-compact-log"},
  };
  for (const RouteCase& c : cases) expect_routed(c);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
