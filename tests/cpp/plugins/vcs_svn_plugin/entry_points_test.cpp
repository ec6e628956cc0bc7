// The svn backend's AI-compact entry points: the anchor guard, the commit,
// merge and blame summaries, the other-output routing, the info records, and
// outputs taken through the version-control plugin with the mode on.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_ai_route.hpp"

#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;

// Both views point at string literals in the tables below, which last for the whole run, so
// copying a case is cheap and owns nothing.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Renders the parsed info records without the entry point, so the expected texts below lack the
// command line that compact_svn_info_for_ai puts on top.
std::string info_lines(std::string_view text) {
  std::string out;
  // The temporary that the range is taken from lives until the loop ends, so the reference to each
  // record stays valid.
  for (const parser::VcsRecord& r : parser::compact_svn_info_records(text)) {
    // The line feed goes in front of each record after some text exists, so there is none at the
    // end, and a text without records gives an empty string.
    if (!out.empty()) out.push_back('\n');
    parser::display_svn_record(r, out);
  }
  return out;
}

// The first argument is the tool's output and the second the compacted result. The first non-blank
// line of the output, trimmed, goes on top of the result. An empty result stays empty, so a caller
// can still see that nothing was produced, and an output with only blanks leaves the result as it
// is, indentation included.
TEST(SvnAnchorGuard, PutsTheCommandOnTopUnlessThereAlready) {
  EXPECT_EQ(anchor_guard("  svn diff \nx", "DIFF:a"), "svn diff\nDIFF:a");
  EXPECT_EQ(anchor_guard("svn diff\nx", "svn diff\nDIFF:a"), "svn diff\nDIFF:a");
  EXPECT_EQ(anchor_guard("svn diff\nx", ""), "");
  EXPECT_EQ(anchor_guard(" \n", "  x"), "  x");
  // No equality test: a result equal to a text that opens with a blank
  // line still gets the command line on top.
  EXPECT_EQ(anchor_guard("\nsvn info\nzzz", "\nsvn info\nzzz"), "svn info\nsvn info\nzzz");
}

// The relative URL together with the repository root makes the full URL redundant, so that is
// dropped, as are the UUID and a schedule of "normal". "directory" is shortened to "dir", and the
// date loses its zone and the part in brackets.
TEST(SvnInfoRecords, PlainListingInFourKeyLines) {
  const std::string_view plain =
      "svn info\nPath: .\nWorking Copy Root Path: /w\nURL: file:///r/trunk\nRelative URL: ^/trunk\n"
      "Repository Root: file:///r\nRepository UUID: 0f1e\nRevision: 12\nNode Kind: directory\n"
      "Schedule: normal\nLast Changed Author: ann\nLast Changed Rev: 11\n"
      "Last Changed Date: 2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024)\n";
  EXPECT_EQ(info_lines(plain),
            "[Path] .\n[WCRoot] /w\nRelURL: ^/trunk | Repo: file:///r\n"
            "Rev: 12 | Kind: dir | Author: ann | LastRev: 11 | Date: 2024-01-02 10:00:00");
  // The entry point returns the same four lines under the echoed command.
  EXPECT_EQ(compact_svn_info_for_ai(plain),
            "svn info\n[Path] .\n[WCRoot] /w\nRelURL: ^/trunk | Repo: file:///r\n"
            "Rev: 12 | Kind: dir | Author: ann | LastRev: 11 | Date: 2024-01-02 10:00:00");
}

// A kind of "file" and a schedule of "normal" count as the ordinary case and are left out, while
// "add" is shown.
TEST(SvnInfoRecords, PlainFormKindsOtherKeysAndTwoTargets) {
  // Without a relative URL the full one is kept. Sizes are divided by 1024, so 2048 gives 2K and
  // 1536 bytes gives 1.5K, but "12kb" is no plain number and stays. With two targets the later
  // Path and Revision replace the earlier ones, whereas keys without a form of their own, such as
  // Name, are all listed.
  const Case cases[] = {
      {"Path: a\nNode Kind: file\nSchedule: add\n", "[Path] a\nSched: add"},
      {"Node Kind: Symlink\nURL: file:///r/x\n", "URL: file:///r/x\nKind: link"},
      {"Lock Created Date: 2024-01-02 10:00:00 +0000\nSize: 2048\nFile Size: 1536 bytes\nSize: 12kb\n"
       "Checksum: abc\n",
       "Lock Created Date: 2024-01-02 10:00:00 | Size: 2K | File Size: 1.5K | Size: 12kb | Checksum: abc"},
      {"URL:\nno colon here\nhttps://host/x: y\n", "URL: | no colon here | https://host/x: y"},
      {"Path: a\nRevision: 1\nPath: b\nRevision: 2\nName: a\nName: b\n",
       "[Path] b\nRev: 2\nName: a | Name: b"},
      {"svn info\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(info_lines(c.input), c.expected) << c.input;
}

// The revision attribute has two meanings: on the entry element it becomes Rev, on the commit
// element CommitRev.
TEST(SvnInfoRecords, XmlForm) {
  const std::string_view xml =
      "svn info --xml\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info>\n"
      "<entry kind=\"dir\" path=\".\" revision=\"12\">\n<url>file:///r/trunk</url>\n"
      "<relative-url>^/trunk</relative-url>\n<repository>\n<root>file:///r</root>\n"
      "<uuid>0123456789ab</uuid>\n</repository>\n<wc-info>\n<wcroot>/w</wcroot>\n"
      "<depth>infinity</depth>\n</wc-info>\n<commit revision=\"11\">\n<author>ann</author>\n"
      "<date>2024-01-02T10:00:00.000000Z</date>\n</commit>\n</entry>\n</info>\n";
  // The UUID is cut to its first eight characters, and the seven-character one in the next check
  // yields nothing. Unlike the plain form, the XML form keeps its date whole.
  EXPECT_EQ(info_lines(xml),
            "[Path] .\n[WCRoot] /w\nURL: file:///r/trunk | Repo: file:///r\n"
            "Rev: 12 | Kind: dir | Depth: infinity | UUID: 01234567\n"
            "CommitRev: 11 | Author: ann | Date: 2024-01-02T10:00:00.000000Z\n"
            "<relative-url>^/trunk</relative-url>");
  // A plain command line with an "<info>" line reads as XML too; without
  // any command line the same lines read as plain "key: value" lines.
  EXPECT_EQ(info_lines("svn info\n<info>\n<uuid>0123456</uuid>\n</info>"), "");
  EXPECT_EQ(info_lines("<info>\n<url>x</url>\n</info>"), "<info> | <url>x</url> | </info>");
  // Attributes on lines of their own set nothing and stay as other lines.
  EXPECT_EQ(info_lines("svn info --xml\n<entry\n   kind=\"dir\"\n   path=\".\">\n</entry>"),
            "kind=\"dir\"");  // 'path=".">' is markup by its closing ">"
}

// The verbs turn into status letters: Sending gives M, Adding gives A and Deleting gives D.
// Progress lines about the transfer and the transaction are dropped.
TEST(SvnCommit, FilesAndTheNewRevisionUnderTheCommand) {
  // "Committed revision" counts only with digits and the full stop. In the fourth case one line
  // lacks the number and the other the stop, so nothing is recognised and the input comes back
  // whole, with its final line feed. A case where something was recognised ends without one. The
  // capitals of "SVN COMMIT" are kept as typed.
  const Case cases[] = {
      {"svn commit -m msg\nSending        a.c\nAdding         b.c\nDeleting       c.c\n"
       "Transmitting file data ...done\nCommitting transaction...\nCommitted revision 42.\n",
       "svn commit -m msg\nM a.c\nA b.c\nD c.c\nr42"},
      // An out-of-date commit keeps the tool's error lines.
      {"svn commit -m x\nSending        a.c\nsvn: E155011: Commit failed (details follow):\n"
       "svn: E160028: File '/trunk/a.c' is out of date\nsvn: warning: W000001: note\n",
       "svn commit -m x\nM a.c\nsvn: E155011: Commit failed (details follow):\n"
       "svn: E160028: File '/trunk/a.c' is out of date\nsvn: warning: W000001: note"},
      {"svn commit -m msg\nsvn: E155011: Commit failed\n", "svn commit -m msg\nsvn: E155011: Commit failed"},
      {"svn commit\nCommitted revision .\nCommitted revision 7\n",
       "svn commit\nCommitted revision .\nCommitted revision 7\n"},
      {"SVN COMMIT\nSending a\n", "SVN COMMIT\nM a"},
      {"\nzzz\n", "zzz\nzzz\n"},  // nothing yielded: the copy, under its first line
  };
  for (const Case& c : cases) EXPECT_EQ(compact_svn_commit_for_ai(c.input), c.expected) << c.input;
}

// The summary carries a single range: the last complete "--- Merging" header sets it, and a header
// without its "into" part changes nothing.
TEST(SvnMergeSummary, RangeCountsConflictsAndErrors) {
  // A header with one revision, such as r7, has no range to show and gets the word "merge"
  // instead. Conflict lines are counted and also kept with their own spacing, indented ones
  // included. In the fourth case the two file lines "U a" and "G m" give a count of one. An added
  // file, "A b", does not raise the updated count.
  const Case cases[] = {
      {"svn merge -r 5:9 ^/trunk\n--- Merging r6 through r9 into '.':\nU    a.c\nU    b.c\nC    c.c\n"
       "Summary of conflicts:\n  Text conflicts: 1\n",
       "svn merge -r 5:9 ^/trunk\n[MERGE] r6-r9: 2 updated, 1 conflicts\nC    c.c\nSummary of conflicts:\n"
       "  Text conflicts: 1"},
      {"svn merge ^/b\n--- Merging r7 into '.':\nU    a.c\n  C    x.c\n",
       "svn merge ^/b\n[MERGE] merge: 1 updated, 1 conflicts\n  C    x.c"},
      {"svn merge\n--- Merging r1 through r2 into '.':\n--- Merging r6 through r9\nU a\n",
       "svn merge\n[MERGE] r1-r2: 1 updated, 0 conflicts"},
      {"svn merge\n--- Merging r1 through r2 into '.':\nU a\n--- Merging r6 through r9 into 'b':\nG    m\n",
       "svn merge\n[MERGE] r6-r9: 1 updated, 0 conflicts"},
      {"svn merge\n--- Merging r1 through r2 into 'x':\nC a\nsvn: E155015: One or more conflicts\n",
       "svn merge\n[MERGE] r1-r2: 0 updated, 1 conflicts\nC a\nsvn: E155015: One or more conflicts"},
      // Failure lines and conflicts in input order; svn's coded error names
      // no failure word.
      {"svn merge\n--- Merging r1 through r2 into 'x':\nsvn: E155010: The node 'y' was not found.\nC a\n"
       "Skipped 'z': cannot merge into a locally deleted path\nA b\n",
       "svn merge\n[MERGE] r1-r2: 0 updated, 1 conflicts\nsvn: E155010: The node 'y' was not found.\nC a\n"
       "Skipped 'z': cannot merge into a locally deleted path"},
      // Nothing recognised: the output stays whole.
      {"svn merge ^/b\nsvn: E195016: Merge tracking not allowed\nmore\n",
       "svn merge ^/b\nsvn: E195016: Merge tracking not allowed\nmore\n"},
      {"\n--- Merging r1 through r2 into '.':\n", "[MERGE] r1-r2: 0 updated, 0 conflicts"},
      {"", ""},
  };
  // compress_merge is called directly here, so a summary is expected even where it is longer than
  // the input.
  for (const Case& c : cases) EXPECT_EQ(compress_merge(c.input), c.expected) << c.input;
  // The entry points keep the shorter of summary and text.
  const std::string_view tiny = "svn merge\n--- Merging r1 through r2 into '.':\n";
  // The tiny text has 46 bytes, final line feed included, and its summary would take 47, so the
  // text itself is returned.
  EXPECT_EQ(compact_svn_merge_enhanced(tiny), tiny);
  EXPECT_EQ(compact_svn_merge_enhanced(cases[0].input), cases[0].expected);
}

// Each generated line has revision 12 and the same author, so a listing of any length falls under
// one tally key. The command line takes 14 bytes with its line feed, which is the number the
// callers below cut off with substr.
std::string blame_of(int lines, std::string_view author = "ann") {
  std::string out = "svn blame a.c\n";
  for (int i = 0; i < lines; ++i) out += "    12 " + std::string(author) + " line " + std::to_string(i) + "\n";
  return out;
}

// Twenty blame lines stay as they are, and the twenty-first turns the listing into a tally. The
// tally is kept per pair of revision and author, as in "r12 @ann".
TEST(SvnBlameSummary, LongListingsBecomeContributorCounts) {
  EXPECT_EQ(compact_svn_blame_for_ai(blame_of(20)), blame_of(20));
  EXPECT_EQ(compact_svn_blame_for_ai(blame_of(21)),
            "svn blame a.c\n[ANNOTATE] 21 lines (1 contributors: ann)\nr12 @ann (21 lines)");
  // svn's error is no blame line: it stays after the tally. A blame line
  // whose code says "error" is counted like any other.
  EXPECT_EQ(compact_svn_blame_for_ai(blame_of(20) + "    12 ann throw error;\n" +
                                     "svn: E195012: Unable to find repository location for 'b.c'\n"),
            "svn blame a.c\n[ANNOTATE] 21 lines (1 contributors: ann)\nr12 @ann (21 lines)\n"
            "svn: E195012: Unable to find repository location for 'b.c'");
  // A blank head line goes with the final trim; lines of one word and blank
  // lines are not counted.
  EXPECT_EQ(compress_annotate("\n" + blame_of(21).substr(14) + "12\n\n"),
            "[ANNOTATE] 21 lines (1 contributors: ann)\nr12 @ann (21 lines)");

  // Twelve keys: the ten largest, equal counts in byte order, then the rest
  // counted; an e-mail author lists only its local part.
  std::string many = "svn blame b.c\n";
  // Twelve revisions with two lines each, plus one extra for revision 9, give the 25 lines of the
  // expected header.
  for (int rev = 1; rev <= 12; ++rev) {
    // The third line for revision 9 puts it on top; all others tie at two, so byte order decides
    // and r10, r11 and r12 come before r2.
    for (int i = 0; i < (rev == 9 ? 3 : 2); ++i) {
      // The remainder by 7 gives the names u0 to u6, which repeat from revision 8 on; with bob
      // that makes 8 contributors, of whom the header lists the first five. In the tally line bob
      // keeps his full address.
      many += std::to_string(rev) + " " + (rev == 10 ? "bob@x.org" : "u" + std::to_string(rev % 7)) + " x\n";
    }
  }
  // Neither the blank line nor the lone "12" counts, so the total stays at 25.
  many += "\n 12\n";
  // Ten of the twelve keys are shown, and the closing "2 more" stands for r7 and r8. It counts
  // keys, not people: both belong to authors already in the header.
  EXPECT_EQ(compress_annotate(many),
            "svn blame b.c\n[ANNOTATE] 25 lines (8 contributors: bob, u0, u1, u2, u3)\n"
            "r9 @u2 (3 lines)\nr1 @u1 (2 lines)\nr10 @bob@x.org (2 lines)\nr11 @u4 (2 lines)\n"
            "r12 @u5 (2 lines)\nr2 @u2 (2 lines)\nr3 @u3 (2 lines)\nr4 @u4 (2 lines)\nr5 @u5 (2 lines)\n"
            "r6 @u6 (2 lines)\n... and 2 more contributors");
}

TEST(SvnOtherOutput, RoutedBySubcommandThenByShape) {
  const auto caps = fixture_capabilities();
  // Puts "svn annotate" in place of the generated command line but keeps all 21 blame lines, one
  // more than the number that would be left alone.
  const std::string long_blame = "svn annotate a.c\n" + blame_of(21).substr(std::string_view("svn blame a.c\n").size());
  EXPECT_EQ(compact_svn_other_for_ai(long_blame, caps),
            "svn annotate a.c\n[ANNOTATE] 21 lines (1 contributors: ann)\nr12 @ann (21 lines)");
  // No command is echoed here, so the names ending in a slash mark the text as a listing. Only the
  // final line feed goes.
  EXPECT_EQ(compact_svn_other_for_ai("src/\nlib/\nMakefile\n", caps), "src/\nlib/\nMakefile");
  EXPECT_EQ(compact_svn_other_for_ai("svn propget x\nProperties on 'a/b.c':\n  k\n", caps),
            "svn propget x\nPROPS:a/b.c | k");
  // Again the shape decides: the "URL:" line leads to the info records.
  EXPECT_EQ(compact_svn_other_for_ai("URL: file:///r\nRevision: 3\n", caps), "URL: file:///r\nRev: 3");
  // A command with no compaction of its own returns the text unchanged, down to the last line
  // feed.
  EXPECT_EQ(compact_svn_other_for_ai("svn cat a.c\nhello\n", caps), "svn cat a.c\nhello\n");
}

// The log entry point also receives merge output, because the log detector claims that word, and
// must pass it on to the merge summary.
TEST(SvnLogEntry, MergeGoesToTheSummary) {
  const auto caps = fixture_capabilities();
  EXPECT_EQ(compact_svn_log_for_ai("svn merge ^/b\n--- Merging r1 through r9 into '.':\nU    a.c\nU    b.c\n", caps),
            "svn merge ^/b\n[MERGE] r1-r9: 2 updated, 0 conflicts");
  // Called directly, the date is cut to the minute but keeps its dashes; the finishing chain of
  // the plugin later writes it without them.
  EXPECT_EQ(compact_svn_log_for_ai("svn log\nr1 | ann | 2024-01-15 10:30:00 +0000 | 1 line\n\nStart\n", caps),
            "svn log\nr1 | ann | 2024-01-15 10:30 | CM:Start");
}

// ---- Through the version-control plugin, mode on ------------------------------

using RouteCase = test_support::AiRouteCase;

// A deployment whose "vcs" capability names the tools but fixes no route
// per subcommand: the detectors choose.
const vcs_plugin::testing::Capabilities& detector_routes() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid for each case.
  static const vcs_plugin::testing::Capabilities caps = {vcs_plugin::testing::vcs_capability()};
  return caps;
}

// The third member of a case names the route expected to have produced the text, so a right text
// from the wrong route still fails.
void expect_routed(const RouteCase& c, const vcs_plugin::testing::Capabilities& capabilities) {
  test_support::expect_ai_compact_route(c, capabilities);
}

// The finishing chain runs over each result: the echoed command on top, the
// input's final line feed, short sortable date-times, the diff's revisions.
TEST(SvnThroughThePlugin, EachRouteRunsItsOperation) {
  // No route is fixed per subcommand here, so the last column shows what the detectors chose:
  // update and lock go with status, commit and merge with the log, and blame with the other
  // outputs. The final line feed that the entry points drop is back in each expected text.
  const RouteCase by_detectors[] = {
      {"svn update\nUpdating '.':\nU    src/main.c\nC    src/conflict.c\nUpdated to revision 42.\n",
       "svn update\nM src/main.c\n! src/conflict.c\nr42\n", "ai-compact"},
      {"svn lock a.c\n'trunk/a.c' locked by user 'jroe'.\n", "svn lock a.c\n[lock(jroe)] trunk/a.c\n", "ai-compact"},
      {"svn commit -m msg\nSending        a.c\nAdding         b.c\nDeleting       c.c\n"
       "Transmitting file data ...done\nCommitting transaction...\nCommitted revision 42.\n",
       "svn commit -m msg\nM a.c\nA b.c\nD c.c\nr42\n", "ai-compact-log"},
      {"svn merge -r 5:9 ^/trunk\n--- Merging r6 through r9 into '.':\nU    a.c\nU    b.c\nC    c.c\n"
       "Summary of conflicts:\n  Text conflicts: 1\n",
       "svn merge -r 5:9 ^/trunk\n[MERGE] r6-r9: 2 updated, 1 conflicts\nC    c.c\nSummary of conflicts:\n"
       "  Text conflicts: 1\n",
       "ai-compact-log"},
      {"svn blame a.c\n" + std::string(blame_of(21)).substr(14),
       "svn blame a.c\n[ANNOTATE] 21 lines (1 contributors: ann)\nr12 @ann (21 lines)\n", "ai-compact-other"},
  };
  for (const RouteCase& c : by_detectors) expect_routed(c, detector_routes());

  // The vcs tests' route files fix the route of svn status, diff and log;
  // every other svn subcommand takes the other route.
  const RouteCase by_route_files[] = {
      {"svn status\nM       a.c\nA  +    b.c\n", "svn status\nM a.c\nA b.c\n", "ai-compact"},
      {"svn diff\nIndex: trunk/a.c\n===================================================================\n"
       "--- trunk/a.c\t(revision 12)\n+++ trunk/a.c\t(working copy)\n@@ -1,3 +1,4 @@\n int a;\n+int b;\n",
       "svn diff\nold-rev: 12\nnew-rev: working-copy\nDIFF:trunk/a.c\n@@ -1,3 +1,4 @@\n int a;\n+int b;\n", "ai-compact-diff"},
      {"svn log\n------------------------------------------------------------------------\n"
       "r123 | jroe | 2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024) | 2 lines\n\nFix the parser\nAdd tests\n"
       "------------------------------------------------------------------------\n",
       "svn log\nr123 | jroe | 20240115 10:30 | CM:Fix the parser Add tests\n", "ai-compact-log"},
      {"svn proplist -v\nProperties on 'src/a.c':\n  svn:eol-style\n    native\n",
       "svn proplist -v\nPROPS:src/a.c | svn:eol-style=native\n", "ai-compact-other"},
  };
  // With fixed routes the diff gains the old-rev and new-rev lines taken from its file headers,
  // and the log date reads 20240115 instead of the dashed form that the direct call gives.
  for (const RouteCase& c : by_route_files) expect_routed(c, fixture_capabilities());
}

// ---- Real outputs of svn 1.14 (tests/fixtures/real/svn) -------------------------

std::string real_fixture(std::string_view name) {
  // Binary mode hands the recorded bytes to the parsers without any change of line ends on
  // platforms that translate them.
  std::ifstream in(std::string(QX_TEST_FIXTURES) + "/../fixtures/real/svn/" + std::string(name), std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened inserts nothing, so the function returns an empty string instead
  // of reporting an error; the comparison with the expected text is what then fails.
  s << in.rdbuf();
  return s.str();
}

TEST(SvnRealOutputs, ReadAsTheirCommandsWrote) {
  const auto caps = fixture_capabilities();
  // Just the opening and two later entries of this log are compared, and the full result is
  // printed when one of them does not match.
  const std::string log = compact_svn_log_for_ai(real_fixture("log_verbose.txt"), caps);
  EXPECT_TRUE(log.starts_with("svn log -v file:///tmp/qx-svn-fixtures/repo\n"
                              "r10 | alice | 2024-01-19 09:10 | CM:Return -3 on a short read\n"
                              "M /trunk/parser.c\n"))
      << log;
  // A copied path names its source and revision in brackets, which links the added USAGE.md with
  // the deletion of usage.txt on the next line.
  EXPECT_NE(log.find("r6 | carol | 2024-01-15 09:06 | CM:Rename the usage notes\n"
                     "A /trunk/docs/USAGE.md (from /trunk/docs/usage.txt:5)\nD /trunk/docs/usage.txt\n"),
            std::string::npos)
      << log;
  // A message of several lines is joined with blanks into one, so the subject runs straight into
  // the next sentence.
  EXPECT_NE(log.find("r2 | alice | 2024-01-11 09:02 | CM:Add the record parser It reads pairs of numbers from a "
                     "stream.\n"),
            std::string::npos)
      << log;

  // The expected paths stand in ascending byte order, which puts the capital M of Makefile before
  // the lower-case names. The conflict appears as "!".
  EXPECT_EQ(process_parser(parser::SvnStatusParser{}, real_fixture("status_copy.txt")),
            "D Makefile\n! docs/USAGE.md\nA limits.c\n? notes.tmp\nM parser.c\nA parser_copy.h");
  EXPECT_EQ(process_parser(parser::SvnUpdateParser{}, real_fixture("update_conflict.txt")),
            // Top-level names hold a dot but no "/": the action column takes them
            // for sentences, and the status column keeps svn's own letters.
            "U README.md\nC parser.c\nr11\nSummary of conflicts:\nText conflicts: 1");
  // The conflict line and svn's own closing summary both follow the counts, with their spacing
  // unchanged.
  EXPECT_EQ(compact_svn_merge_enhanced(real_fixture("merge_conflict.txt")),
            "svn merge file:///tmp/qx-svn-fixtures/repo/branches/triples .\n"
            "[MERGE] r5-r10: 2 updated, 1 conflicts\nC    parser.c\nSummary of conflicts:\n  Text conflicts: 1");
  // Nothing was committed, so there is no revision line; the three error lines follow the file in
  // the order svn printed them.
  EXPECT_EQ(compact_svn_commit_for_ai(real_fixture("commit_out_of_date.txt")),
            "svn commit -m 'Stale edit' README.md\nM README.md\n"
            "svn: E155011: Commit failed (details follow):\n"
            "svn: E155011: File '/tmp/qx-svn-fixtures/wc/README.md' is out of date\n"
            "svn: E160028: File '/trunk/README.md' is out of date");
  // The quoted message with its comma stays as typed, because the command line is copied and not
  // rebuilt.
  EXPECT_EQ(compact_svn_commit_for_ai(real_fixture("commit.txt")),
            "svn commit -m 'Add limits, drop the Makefile'\nD Makefile\nA limits.h\nM parser.c\nr13");
  // A value of several lines is joined with a blank, as in "*.o parser", and several properties of
  // one path are separated by semicolons.
  EXPECT_EQ(compact_svn_prop_for_ai(real_fixture("proplist_verbose.txt")),
            "svn proplist -v -R\nPROPS:. | svn:ignore=*.o parser\n"
            "PROPS:parser.c | svn:eol-style=native; svn:keywords=Id Rev\nPROPS:parser.h | svn:eol-style=native");
  // The lock form carries the owner's name in brackets; the unlock form below has no name to show.
  EXPECT_EQ(process_parser(parser::SvnLockParser{}, real_fixture("lock.txt")),
            "svn lock -m 'Editing the table' table.c parser.h\n[lock(alice)] parser.h\n[lock(alice)] table.c");
  EXPECT_EQ(process_parser(parser::SvnUnlockParser{}, real_fixture("unlock.txt")),
            "svn unlock table.c parser.h\n[unlock] parser.h\n[unlock] table.c");
  // Called directly, the result has no revision lines, as those come from the plugin's finishing
  // chain. The property section is kept, and parser_copy.h, which has no hunk, is still named by
  // its DIFF line.
  EXPECT_EQ(compact_svn_diff_for_ai(real_fixture("diff_working_copy.txt")),
            "svn diff\nDIFF:Makefile\n@@ -1,2 +0,0 @@\n-all:\n-\tcc -o parser parser.c\n"
            "DIFF:limits.c\n@@ -0,0 +1 @@\n+const int LIMIT = 4;\nProperty changes on: limits.c\n"
            "___________________________________________________________________\nAdded: svn:mime-type\n"
            "## -0,0 +1 ##\n+text/x-csrc\n\\ No newline at end of property\n"
            "DIFF:parser.c\n@@ -11,5 +11,5 @@\n   }\n   out->a = a;\n   out->b = b;\n-  return 1;\n+  return 2;\n }\n"
            "DIFF:parser_copy.h");
  EXPECT_EQ(compact_svn_log_for_ai(real_fixture("log_plain_limit.txt"), caps),
            "svn log -l 3 file:///tmp/qx-svn-fixtures/repo/trunk\n"
            "r10 | alice | 2024-01-19 09:10 | CM:Return -3 on a short read\n"
            "r6 | carol | 2024-01-15 09:06 | CM:Rename the usage notes\n"
            "r4 | bob | 2024-01-13 09:04 | CM:Count the fields read");
  // The large size is shortened to 13.6K and its row closed up, while the row with 46 bytes keeps
  // the padding between its columns.
  const std::string list = compact_svn_list_for_ai(real_fixture("list_verbose.txt"));
  EXPECT_NE(list.find("\n14 alice 13.6K Dec 15 12:09 trunk/data/numbers.txt\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\n3 bob                46 Jan 12  2024 trunk/parser.h"), std::string::npos) << list;
  EXPECT_EQ(compact_svn_prop_for_ai(real_fixture("propset.txt")),
            "svn propset svn:eol-style LF limits.h\n[set svn:eol-style] limits.h");
  // The first 179 bytes end right after "Date: ", so the recorded time is left out of the
  // comparison. No Kind is shown, as the target is an ordinary file.
  EXPECT_EQ(compact_svn_info_for_ai(real_fixture("info_plain.txt")).substr(0, 179),
            "svn info parser.c\n[Path] parser.c\n[WCRoot] /tmp/qx-svn-fixtures/wc\n"
            "RelURL: ^/trunk/parser.c | Repo: file:///tmp/qx-svn-fixtures/repo\n"
            "Rev: 14 | Author: alice | LastRev: 13 | Date: ");
  // The table has 23 lines, 9 and 7 and 7, which is above the limit of 20, so it is tallied; the
  // two equal counts stand in byte order of their revisions.
  const std::string blame = compact_svn_blame_for_ai(real_fixture("blame_table.txt"));
  EXPECT_EQ(blame,
            "svn blame table.c\n[ANNOTATE] 23 lines (3 contributors: alice, bob, carol)\n"
            "r16 @bob (9 lines)\nr15 @alice (7 lines)\nr17 @carol (7 lines)");
  // Refused locks and unlocks say so; their quoted paths are no lock lines.
  EXPECT_EQ(process_parser(parser::SvnLockParser{}, real_fixture("lock_taken.txt")),
            "svn lock table.c\nsvn: warning: W160035: Path '/trunk/table.c' is already locked by user 'alice' in filesystem "
            "'6b1f3c2e-9d4a-4c1e-8f00-5a7e2d9c1b34'\nsvn: E200009: One or more locks could not be obtained");
  EXPECT_EQ(process_parser(parser::SvnUnlockParser{}, real_fixture("unlock_not_locked.txt")),
            "svn unlock table.c\nsvn: E195013: '/tmp/qx-svn-fixtures/wc/table.c' is not locked in this working copy");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_svn_plugin::methods
