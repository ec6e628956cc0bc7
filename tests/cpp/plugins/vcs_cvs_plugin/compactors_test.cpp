// The CVS backend's compactors by subcommand, its dispatcher and its entry
// points, called directly.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;

// Both members view string literals, which live as long as the program, so a table of cases owns
// no text. The expected text has to match byte for byte, including whether it ends in a newline.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Takes any callable that accepts the input alone, so one table runner serves the compactors that
// need no capabilities. The dispatcher takes a second argument and is called directly instead.
template <class Compact>
void expect_cases(Compact&& compact, std::initializer_list<Case> cases) {
  // EXPECT lets the later cases run after a mismatch, and the streamed input tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(compact(c.input), c.expected) << c.input;
}

// Known states shrink (Up-to-date to OK, Locally Modified to M, Needs Patch to NP), while Needs
// Merge has no short form here and stays. Runs of blanks and tabs after a field name fold to one
// blank. Of the tag lines, "release-2   1.3" is folded but "rel   1.3" keeps its three blanks.
TEST(CvsStatusCompactor, ShortFieldNamesAndStates) {
  expect_cases(compact_cvs_status, {
      {"cvs status a.c\n===================================================================\n"
       "File: a.c             Status: Up-to-date\n\n   Working revision:    1.2\n"
       "   Repository revision: 1.2     /cvs/a.c,v\n   Sticky Tag:          (none)\n"
       "   Sticky Date:\t\t(none)\n   Sticky Options:\t(none)\n",
       "cvs status a.c\nFile: a.c Status: OK\nWR: 1.2\nRR: 1.2 /cvs/a.c,v\nTag: (none)\nDate: (none)\nOpts: (none)"},
      {"Status: Locally Modified\nStatus: Needs Patch\nStatus: Needs Merge", "Status: M\nStatus: NP\nStatus: Needs Merge"},
      // A status letter line before the colon rule; tag lines of -v.
      {"M a.c\nv1_0    (revision: 1.1)\nHEAD   1.4\nrelease-2   1.3\nrel   1.3\n",
       "ST:M a.c\nv1_0 (revision: 1.1)\nHEAD 1.4\nrelease-2 1.3\nrel   1.3"},
      // Later tool lines go unless they report trouble; noise too.
      {"cvs status\ncvs status: Examining src\ncvs status: cannot find a.c\ncvs status: Updating x\ndone\n",
       "cvs status\n!cvs status: cannot find a.c"},
      {"cvs status a.c\n", "cvs status a.c"},
  });
}

// Only the capitalised message is rewritten; the same sentence starting with "you" is dropped.
// Later tool lines such as "cvs unedit: a.c not mentioned" stay here, unlike in the status pass,
// and ordinary lines keep their inner blanks. "Done" goes, and a warning is kept behind a "!"
// mark.
TEST(CvsUneditCompactor, NoEditsMessageShortened) {
  expect_cases(compact_cvs_unedit, {
      {"cvs unedit a.c\nYou have no outstanding edits to a.c\nyou have no outstanding edits to b.c\n"
       "cvs unedit: a.c not mentioned\nDone\nkept   as is",
       "cvs unedit a.c\nNo edits: a.c\ncvs unedit: a.c not mentioned\nkept   as is"},
      {"Done\nwarning: 2 files updated\ncvs x", "!warning: 2 files updated\ncvs x"},
  });
}

// "Checking in a.c;" makes a.c the current file, and a line holding just a revision is remembered
// for it. The next other line writes "CM:file@revision line" and closes the file, with "?" when no
// revision was seen. In the first case the "<--" line already closes a.c, so the "new revision:"
// line after it finds no current file and is dropped. Lines that report trouble survive without a
// current file, marked "!".
TEST(CvsCommitCompactor, OneLinePerCheckedInFile) {
  expect_cases(compact_cvs_commit, {
      {"cvs commit -m x\nChecking in a.c;\n/cvs/a.c,v  <--  a.c\nnew revision: 1.2; previous revision: 1.1\ndone\n",
       "cvs commit -m x\nCM:a.c@? /cvs/a.c,v  <--  a.c"},
      {"cvs commit\nChecking in a.c;\n1.2\n/cvs/a.c,v  <--  a.c\n", "cvs commit\nCM:a.c@1.2 /cvs/a.c,v  <--  a.c"},
      {"cvs commit\nChecking in a.c;\n12\n", "cvs commit\nCM:a.c@? 12"},  // too short for a revision
      {"Checking in a.c ;;\nx y", "CM:a.c @? x y"},
      // Only the second of two files in a row can be written; a file still
      // current at the end writes nothing.
      {"Checking in a.c;\nChecking in b.c;\nline\nChecking in c.c;", "CM:b.c@? line"},
      // A refused commit keeps its reasons.
      {"cvs commit -m x a.c\ncvs commit: Up-to-date check failed for `a.c'\n"
       "cvs [commit aborted]: correct above errors first!\n",
       "cvs commit -m x a.c\n!cvs commit: Up-to-date check failed for `a.c'\n"
       "!cvs [commit aborted]: correct above errors first!"},
      {"cvs commit\n/cvs/a.c,v  <--  a.c\nnew revision: 1.3; previous revision: 1.2\n"
       "rcs: error while writing a.c\n",
       "cvs commit\n!rcs: error while writing a.c"},
  });
}

// This pass keeps little besides the command: T and M lines get the "ST:" prefix, and the W line
// and the abort message get "!". Anything else goes, even "D a.c", which looks like a status line.
TEST(CvsTagCompactor, TaggedFilesAndWhatWasNotDone) {
  expect_cases(compact_cvs_tag, {
      {"cvs tag REL_2\ncvs tag: Tagging src\nT src/a.c\nW src/b.c: tag exists\nM src/c.c\ncvs tag: Tagging lib\n"
       "other line\n",
       "cvs tag REL_2\nST:T src/a.c\n!W src/b.c: tag exists\nST:M src/c.c"},
      {"cvs tag -d REL_2\ncvs [tag aborted]: no such tag\nD a.c", "cvs tag -d REL_2\n!cvs [tag aborted]: no such tag"},
  });
}

// The administrative headers go, but the tag under "symbolic names:" stays without its tab. Eight
// dashes count as a rule and seven do not; the long "=" rule is kept. Field lines such as "date:"
// are folded, while message text keeps its blanks, and "Stop updating   caches" is not taken for
// tool noise.
TEST(CvsLogCompactor, HeadersFoldedFieldsAndDashRulesDropped) {
  expect_cases(compact_cvs_log_cmd, {
      {"cvs log a.c\n\nRCS file: /cvs/a.c,v\nWorking file: a.c\nhead: 1.2\nbranch:\nlocks: strict\naccess list:\n"
       "symbolic names:\n\tREL_1: 1.1\nkeyword substitution: kv\ntotal revisions: 2;\tselected revisions: 2\n"
       "description:\n----------------------------\nrevision 1.2\n"
       "date: 2020/01/02 10:00:00;  author: ann;  state: Exp;  lines: +1 -1\nStop updating   caches\n"
       "----------------------------\nrevision 1.1\ndate: 2020/01/01 10:00:00;  author: ann;  state: Exp;\n"
       "Initial revision\n=============================================================================\n"
       "cvs log: Logging src\n",
       "cvs log a.c\nRCS file: /cvs/a.c,v\nREL_1: 1.1\nrevision 1.2\n"
       "date: 2020/01/02 10:00:00; author: ann; state: Exp; lines: +1 -1\nStop updating   caches\nrevision 1.1\n"
       "date: 2020/01/01 10:00:00; author: ann; state: Exp;\nInitial revision\n"
       "============================================================================="},
      {"--------\n-------\nab\nU x\nDone", "-------\nab\nST:U x"},
      // The tool's later lines and noise stay when they report trouble.
      {"cvs log -r1.9 a.c\ncvs log: Logging src\ncvs log: warning: no revision `1.9' in `/cvs/a.c,v'\n"
       "Annotations for a.c failed\n",
       "cvs log -r1.9 a.c\n!cvs log: warning: no revision `1.9' in `/cvs/a.c,v'\n!Annotations for a.c failed"},
  });
}

TEST(CvsDispatcher, ShortTextsStayWhole) {
  // Should the helper return by value, binding the result to a const reference keeps it alive to
  // the end of the test.
  const auto& caps = fixture_capabilities();
  const std::string_view short_noise = "cvs update\ndone\ndone\ndone\ndon";  // 29 bytes
  // Pins the input just under the limit: 11 bytes of command, three "done" lines of 5 and "don"
  // make 29. The last call below adds one letter, and at 30 bytes the noise is removed.
  ASSERT_EQ(short_noise.size(), 29u);
  EXPECT_EQ(compact_cvs_dispatch(short_noise, caps), short_noise);
  EXPECT_EQ(compact_cvs_dispatch("cvs update\ndone\ndone\ndone\ndone", caps), "cvs update");
}

// A status line is a known letter, then a blank, then a path: "M  b.c" becomes "ST:M b.c". A lone
// "M", the letter X and a tab after the letter all fail that form, and those lines stay untouched.
TEST(CvsDispatcher, UpdatePass) {
  const auto& caps = fixture_capabilities();
  EXPECT_EQ(compact_cvs_dispatch("cvs update\ncvs update: Updating src\nU src/a.c\nM  b.c\ndone\n", caps),
            "cvs update\nST:U src/a.c\nST:M b.c");
  EXPECT_EQ(compact_cvs_dispatch("cvs checkout mod\nM\nX foo.c\nM\tb.c\ncvs checkout: Updating mod\n"
                                 "cvs server: conflicts found in a.c\nC a.c\n",
                                 caps),
            "cvs checkout mod\nM\nX foo.c\nM\tb.c\n!cvs server: conflicts found in a.c\nST:C a.c");
}

// A line that already starts with "!" is not marked twice, and "FAILED" counts in capitals and in
// mid-line. Eight "=" are dropped as a rule, seven stay. Log headers such as "Symbolic names:" go
// in this pass too, and remaining lines have blanks and tabs folded.
TEST(CvsDispatcher, GenericPass) {
  const auto& caps = fixture_capabilities();
  EXPECT_EQ(compact_cvs_dispatch("cvs add a.c\ncvs server: conflicts found in a.c\nError: x\n!error: x\n"
                                 "the build FAILED here\n========\n=======\nSymbolic names:\n"
                                 "keyword substitution: kv\nM\nU  a.c\nsome\t\tspaced   line\n",
                                 caps),
            "cvs add a.c\n!cvs server: conflicts found in a.c\n!Error: x\n!error: x\n!the build FAILED here\n"
            "=======\nM\nST:U a.c\nsome spaced line");
  // The first "cvs " line is the command, written as it is.
  EXPECT_EQ(compact_cvs_dispatch("cvs server: conflicts found in a.c\nnext   line\n", caps),
            "cvs server: conflicts found in a.c\nnext line");
  // Without a capability that knows cvs the subcommand is not read.
  EXPECT_EQ(compact_cvs_dispatch("cvs update\nM  b.c\nx   y z\nDone\n", vcs_plugin::testing::no_capabilities()),
            "cvs update\nST:M b.c\nx y z");
}

// Each input is longer than 30 bytes, so none is returned whole as a short text, and each expected
// line shows the rewriting of the pass its subcommand selects.
TEST(CvsDispatcher, BySubcommand) {
  const auto& caps = fixture_capabilities();
  EXPECT_EQ(compact_cvs_dispatch("cvs status\nFile: a.c             Status: Up-to-date\n", caps),
            "cvs status\nFile: a.c Status: OK");
  // "edit" shares the status rewriting: "Needs Patch" becomes "NP".
  EXPECT_EQ(compact_cvs_dispatch("cvs edit a.c\nStatus: Needs Patch\n", caps), "cvs edit a.c\nStatus: NP");
  EXPECT_EQ(compact_cvs_dispatch("cvs unedit a.c\nYou have no outstanding edits to a.c\n", caps),
            "cvs unedit a.c\nNo edits: a.c");
  EXPECT_EQ(compact_cvs_dispatch("cvs commit\nChecking in a.c;\n1.2\nok line\n", caps), "cvs commit\nCM:a.c@1.2 ok line");
  EXPECT_EQ(compact_cvs_dispatch("cvs tag -F REL_2\nT src/a.c\ncvs tag: Tagging src\n", caps),
            "cvs tag -F REL_2\nST:T src/a.c");
  EXPECT_EQ(compact_cvs_dispatch("cvs log a.c\nhead: 1.2\n--------\nrevision   1.2\n", caps),
            "cvs log a.c\nrevision 1.2");
}

// The entries check the result of a pass before returning it, so a caller gets the input back when
// compaction would lengthen or empty it.
TEST(CvsEntries, AnchorLengthGuardAndNeverEmpty) {
  const auto& caps = fixture_capabilities();
  // A first line the pass drops comes back on top.
  EXPECT_EQ(compact_cvs_status_for_ai("Done\nsome   line  with   blanks   in it\nmore    text\n", caps),
            "Done\nsome line with blanks in it\nmore text");
  // The other entry adds no anchor.
  EXPECT_EQ(compact_cvs_other_for_ai("Done\nsome   line  with   blanks   in it\nmore    text\n", caps),
            "some line with blanks in it\nmore text");
  // Longer than the input: the input.
  const std::string_view marked = "Error: x\nError: y\nError: z\nError: w\n";
  // Four lines of 9 bytes make 36. With a "!" on each and no final newline the result would be 39,
  // so the input is returned unmarked.
  EXPECT_EQ(compact_cvs_other_for_ai(marked, caps), marked);
  // A pass that keeps nothing: the input, never the empty text.
  const std::string_view all_noise = "done\nDone\ndone\nDone\ndone\nDone\ndone\n";
  // At 35 bytes this is past the short-text limit, so the noise rules do run and leave nothing.
  EXPECT_EQ(compact_cvs_other_for_ai(all_noise, caps), all_noise);
  // The anchor does not count as kept text: the whole input comes back, not just its first line.
  EXPECT_EQ(compact_cvs_status_for_ai(all_noise, caps), all_noise);
  EXPECT_EQ(compact_cvs_log_family_for_ai("cvs log a.c\nhead: 1.2\n----------\nMessage\n", caps),
            "cvs log a.c\nMessage");
  EXPECT_EQ(compact_cvs_log_for_ai("", caps), "");
  // History text is returned unchanged down to its final newline, and its "M" line gets no "ST:"
  // prefix.
  EXPECT_EQ(compact_cvs_history_lines("cvs history -c\nM 2024-01-11 ann 1.2 a.c\n"),
            "cvs history -c\nM 2024-01-11 ann 1.2 a.c\n");
}

// Each "Index:" line allows one "---" header to be dropped. After "Index: b.c" that is "--- b.c",
// so the later "--- not a header" stays. The 30-byte limit of the dispatcher does not apply here:
// the shorter "Index: a" input still loses its blank lines.
TEST(CvsDiff, IndexBlocksLoseTheirRuleAndOldHeader) {
  expect_cases(compact_cvs_diff_for_ai, {
      {"cvs diff -u a.c\nIndex: a.c\n"
       "===================================================================\n"
       "RCS file: /cvs/a.c,v\nretrieving revision 1.1\ndiff -u -r1.1 a.c\n--- a.c 1 Jan\n+++ a.c 2 Jan\n"
       "@@ -1 +1 @@\n-x\n+y\n",
       "cvs diff -u a.c\nIndex: a.c\nRCS file: /cvs/a.c,v\nretrieving revision 1.1\ndiff -u -r1.1 a.c\n"
       "+++ a.c 2 Jan\n@@ -1 +1 @@\n-x\n+y"},
      // Context diffs keep the asterisk header; each Index drops again;
      // later command lines go, trouble stays; a short "=" run stays.
      {"cvs diff -c\nIndex: a.c\n*** a.c 1 Jan\n--- a.c 2 Jan\n  same\n! changed\ncvs diff: Diffing lib\n"
       "cvs diff: cannot find b.c\nIndex: b.c\n--- b.c\n+++ b.c\n=======\n--- not a header\n",
       "cvs diff -c\nIndex: a.c\n*** a.c 1 Jan\nsame\n! changed\n!cvs diff: cannot find b.c\nIndex: b.c\n+++ b.c\n"
       "=======\n--- not a header"},
      // No Index line: both headers stay.
      {"--- a.c\n+++ a.c\n@@ -1 +1 @@\n-x\n+y", "--- a.c\n+++ a.c\n@@ -1 +1 @@\n-x\n+y"},
      // A first line the pass drops comes back on top when that is not longer.
      {"========\n\n\n\n\n\n\n\n\nIndex: a\n", "========\nIndex: a"},
      // Nothing written: the input.
      {"========\n========\n", "========\n========\n"},
      {"", ""},
  });
}

}  // namespace
}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
