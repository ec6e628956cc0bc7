// The svn parsers through the backend's process_parser: output text in,
// exact record lines out (or the text unchanged when nothing is recognised).
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_svn_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {
namespace {

namespace record = vcs_plugin::kit::record;

// The expected text also tells which way the input went. Rendered records end without a newline,
// so an expected value that keeps the input's final newline means that no record was made and the
// text came back as it was.
struct Case {
  std::string_view input;
  std::string_view expected;
};

void expect_rendered(const VcsParser& parser, const Case& c) {
  EXPECT_EQ(methods::process_parser(parser, c.input), c.expected) << c.input;
}

// N is deduced from the table, so a case can be added without stating a count. Each case gets a
// newly built parser, so nothing pending from one input can reach the next.
template <class Parser, size_t N>
void expect_all(const Case (&cases)[N]) {
  for (const Case& c : cases) expect_rendered(Parser{}, c);
}

std::string shown(const VcsRecord& r) {
  std::string out;
  display_svn_record(r, out);
  return out;
}

TEST(SvnRecordDisplay, LinesOfEachVariant) {
  EXPECT_EQ(shown(record::Section{"s"}), "[s]");
  EXPECT_EQ(shown(record::Branch{"b"}), "BR:b");
  EXPECT_EQ(shown(record::FileStatus{"M", "trunk/a.c"}), "M trunk/a.c");
  // An empty status drops the letter and the blank after it, which is how a path without a known
  // action is shown.
  EXPECT_EQ(shown(record::FileStatus{"", "trunk/a.c"}), "trunk/a.c");
  EXPECT_EQ(shown(record::Tagged{"Path", "."}), "[Path] .");
  // This one record prints as two lines, so the number of records is not the number of output
  // lines.
  EXPECT_EQ(shown(record::DiffFile{"a", "b"}), "--- a\n+++ b");
  EXPECT_EQ(shown(record::Message{"fix it"}), "fix it");
  EXPECT_EQ(shown(record::Hash{"abc123"}), "CH:abc123");
  EXPECT_EQ(shown(record::Note{"n"}), "n");
  EXPECT_EQ(shown(record::Line{" x "}), " x ");
}

TEST(SvnRecordDisplay, AuthorIsTheLocalPartOfABracketedAddress) {
  // The local part is taken only from an address in angle brackets; a bare address keeps its host,
  // after any repeated "Author:" labels are removed. Brackets in the wrong order count as none,
  // and an empty local part still leaves the "OW:@" mark.
  const Case cases[] = {
      {"Author: Jane Roe <jroe@example.org>", "OW:@jroe"},
      {"Author:Author: jroe@example.org", "OW:@jroe@example.org"},
      {"X <@host>", "OW:@"},
      {"a>b<c", "OW:@a>b<c"},
      {"<plain>", "OW:@plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(record::Author{std::string(c.input)}), c.expected) << c.input;
}

TEST(SvnRecordDisplay, FiveWordDatesInYearMonthDayOrder) {
  // The month name becomes a number, the day is padded to two digits and the zone goes. In the
  // last case "two" is no month and stays as it is, while the other words just move to their
  // places: nothing checks that they are numbers. A value with fewer words is only trimmed.
  const Case cases[] = {
      {"Mon Jan 5 10:30:00 2024 +0000", "DT:2024-01-05 10:30:00"},
      {"Jan 5, 10:30:00 2024 x", "DT:2024-01-05 10:30:00"},
      {"Tue Dec 24 23:59:59 2024", "DT:2024-12-24 23:59:59"},
      {" 2024-01-15 10:30 ", "DT:2024-01-15 10:30"},
      {"one two three four five", "DT:five-two-three four"},  // only the month is looked up
  };
  for (const Case& c : cases) EXPECT_EQ(shown(record::Date{std::string(c.input)}), c.expected) << c.input;
}

TEST(SvnRecordDisplay, BlameContributorFromATallyKey) {
  // The name runs from the first "@" to the next one or the end. A key without "@" gives no value,
  // while one with nothing after it gives an empty name.
  EXPECT_EQ(annotate_contributor("r12 @jroe"), "jroe");
  EXPECT_EQ(annotate_contributor("r12 @"), "");
  EXPECT_EQ(annotate_contributor("r12 @jroe@example.org"), "jroe");
  EXPECT_EQ(annotate_contributor("r12 jroe"), std::nullopt);
}

TEST(SvnLogDates, HeaderDatesLoseZoneFractionAndSeconds) {
  // The form that starts with a weekday keeps its seconds; the forms that start with the year lose
  // theirs, together with a fraction and a zone.
  const Case cases[] = {
      {"2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024)", "2024-01-15 10:30"},
      {"Mon Jan 15 10:30:00 2024 +0000", "2024-01-15 10:30:00"},
      {"2024-01-15T10:30:00.123456Z", "2024-01-15T10:30"},
      {"2024-01-15 10:30:00.123 -0500", "2024-01-15 10:30"},
      {"2024-01-15 -0500", "2024-01-15 -0500"},  // too short to hold a zone
      {"yesterday", "yesterday"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_log_date_value(c.input), c.expected) << c.input;
  // This reader is stricter than the date display above: it refuses the day "32x", an hour of one
  // digit and a year of two digits instead of passing the words on.
  EXPECT_EQ(compact_hg_date_value("Jan 32x 10:30:00 2024 +0000"), std::nullopt);
  EXPECT_EQ(compact_hg_date_value("Sun Feb 4 1:30:00 2024 +0000"), std::nullopt);
  EXPECT_EQ(compact_hg_date_value("Feb 4 01:30:00 24 +0000"), std::nullopt);
}

// The message is shown on the header's line, ahead of the changed paths, although svn prints it
// after them. A header line is therefore not complete until the whole revision has been read.
TEST(SvnLogParser, OneLinePerRevisionWithItsMessage) {
  // Message lines are joined with a blank, and a rule of four or more dashes ends the message. A
  // line beginning with "r" is a header only with a number and the further fields: "r1 | jroe" and
  // "r | jroe | 2024-01-15" are kept as ordinary lines. Input made of rules and blank lines alone
  // yields no record and comes back unchanged.
  const Case cases[] = {
      {"------------------------------------------------------------------------\n"
       "r123 | jroe | 2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024) | 2 lines\n"
       "\n"
       "Fix the parser\n"
       "Add tests\n"
       "------------------------------------------------------------------------\n",
       "r123 | jroe | 2024-01-15 10:30 | CM:Fix the parser Add tests"},
      // Verbose: the changed paths follow the header; the message after a
      // blank line still belongs to the revision; "(" lines in the list go.
      {"r7 | ann | 2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024) | 1 line\n"
       "Changed paths:\n"
       "   M /trunk/src/main.c\n"
       "   A /trunk/src/new.c (from /trunk/src/old.c:122)\n"
       "(a stray note)\n"
       "\n"
       "Move the reader\n"
       "------------------------------------------------------------------------\n"
       "r6 | bob | 2024-01-14 09:00:00 +0000 (Sun, 14 Jan 2024) | 1 line\n"
       "\n"
       "Start\n",
       "r7 | ann | 2024-01-15 10:30 | CM:Move the reader\n"
       "M /trunk/src/main.c\n"
       "A /trunk/src/new.c (from /trunk/src/old.c:122)\n"
       "r6 | bob | 2024-01-14 09:00 | CM:Start"},
      // A message line starting with "r" that is no header opens a second
      // message segment.
      {"r5 | ann | 2024-01-15 10:30:00 +0000 | 2 lines\n\nfirst line\nrefactor the reader\n",
       "r5 | ann | 2024-01-15 10:30 | CM:first line | CM:refactor the reader"},
      // Before the first header: paths and messages; "----x" is kept, "---"
      // is an ordinary line.
      {"svn log -v\nsrc/a.c\n----x\n---\nr1 | jroe\nr | jroe | 2024-01-15\n",
       "svn log -v\nsrc/a.c\n----x\n---\nr1 | jroe\nr | jroe | 2024-01-15"},
      {"-----\n\n------------\n", "-----\n\n------------\n"},
      // svn's own error ends the message it interrupts; a failure line in
      // the changed paths stays, "(" or not, header or not.
      {"r5 | ann | 2024-01-15 10:30:00 +0000 | 1 line\n\nFix\n----\nsvn: E160006: No such revision 9\n",
       "r5 | ann | 2024-01-15 10:30 | CM:Fix\nsvn: E160006: No such revision 9"},
      {"Changed paths:\nwarning: path list cut short\nr5 | ann | 2024-01-15 | 1 line\nChanged paths:\n"
       "   M /trunk/a.c\n(cannot read the copy source of /trunk/b.c)\n\nFix\n",
       "warning: path list cut short\nr5 | ann | 2024-01-15 | CM:Fix\nM /trunk/a.c\n"
       "(cannot read the copy source of /trunk/b.c)"},
      {"", ""},
  };
  expect_all<SvnLogParser>(cases);
}

// The parser must know whether it is in a file header or in a hunk, because the same text means
// different things there. After an "Index:" line, the rule and the "---" and "+++" lines repeat
// the name and fold into "DIFF:". After "@@" a removed line whose own text is "--" also reads
// "---", and dropping it would change the diff.
TEST(SvnDiffParser, FileSectionsKeepHunksAndDropSvnHeaders) {
  const Case cases[] = {
      {"Index: trunk/a.c\n"
       "===================================================================\n"
       "--- trunk/a.c\t(revision 12)\n"
       "+++ trunk/a.c\t(working copy)\n"
       "@@ -1,3 +1,4 @@\n"
       " int a;\n"
       "+int b;\n",
       "DIFF:trunk/a.c\n@@ -1,3 +1,4 @@\n int a;\n+int b;"},
      // Inside a hunk a removed "--" (raw "---") and "-=====" are content.
      {"Index: x.sql\n"
       "===================================================================\n"
       "--- x.sql\t(revision 1)\n"
       "+++ x.sql\t(working copy)\n"
       "@@ -1,3 +1,2 @@\n"
       " select 1;\n"
       "---\n"
       "-=====\n"
       "-\n"
       "--\n",
       "DIFF:x.sql\n@@ -1,3 +1,2 @@\n select 1;\n---\n-=====\n-\n--"},
      // Outside a svn file header "---"/"+++" headers are kept, cut at the tab.
      {"--- a/x.c\t2024-01-15\n+++ b/x.c\n@@ -1 +1 @@\n--- removed\n+++x\n\\ No newline at end of file\n",
       "--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n--- removed\n+++x\n\\ No newline at end of file"},
      // The summary form and diffstat lines.
      {"M       trunk/a.c\nA       trunk/b.c\ntrunk/a.c | 12 ++++--\n"
       "3 files changed, 10 insertions(+), 2 deletions(-)\ndocs/x.md\nwhatever\n",
       "M trunk/a.c\nA trunk/b.c\ntrunk/a.c:12\n3 files changed +10 -2\ndocs/x.md\nwhatever"},
      // A context line that reads as a status line.
      {"@@ -1 +1 @@\n M notes\n", "@@ -1 +1 @@\nM notes"},
      {"====\n----\n", "====\n----\n"},
  };
  expect_all<SvnDiffParser>(cases);
}

TEST(SvnStatusParser, StatusColumnsAndChatter) {
  // The echoed command is matched in either case and dropped with the progress chatter, while a
  // line of unknown meaning is kept. The input of two echoes leaves no record at all, so it comes
  // back whole, echoes included.
  const Case cases[] = {
      {"svn status\n?       build/out.o\nM       src/x.c\nA  +    b.c\nStatus against revision:     42\n",
       "? build/out.o\nM src/x.c\nA b.c\nStatus against revision:     42"},
      {"SVN STATUS\nChecked out revision 3.\nUpdating '.':\nsrc/lib.c\n", "src/lib.c"},
      {std::string_view("svn status\nsvn status\n"), std::string_view("svn status\nsvn status\n")},
      // Chatter that reports a failure is no chatter.
      {"svn status\nChecked out revision 3, but 'src' could not be locked.\nM       a.c\n",
       "Checked out revision 3, but 'src' could not be locked.\nM a.c"},
  };
  expect_all<SvnStatusParser>(cases);
  // A path of 200 bytes or more is a detail line, not a file.
  const std::string long_path = "src/" + std::string(196, 'a');
  // 4 + 195 bytes make 199, the longest path still taken as a file.
  const std::string shorter = "src/" + std::string(195, 'a');
  EXPECT_EQ(methods::process_parser(SvnStatusParser{}, long_path), long_path);
  // The echo on the second line disappears, which shows that the path made a record: without one,
  // the whole input would have been returned.
  EXPECT_EQ(methods::process_parser(SvnStatusParser{}, shorter + "\nsvn status"), shorter);
}

TEST(SvnUpdateParser, ActionLettersRevisionsAndCounts) {
  // In the first case U and G both become M, and C becomes "!", while D stays. A bare name such as
  // README.md keeps its U and only has its blanks reduced to one. "Updating '.':" adds no line, a
  // quoted path with a slash is shown as modified, and 'sub' is no path, so its line is kept as
  // text.
  const Case cases[] = {
      {"svn update\nUpdating '.':\nU    src/main.c\nC    src/conflict.c\nD    old/x\nG    src/m.c\n"
       "Updated to revision 42.\n",
       "M src/main.c\n! src/conflict.c\nD old/x\nM src/m.c\nr42"},
      {"A    README.md\nU    README.md\nAt revision 42.\nUpdated 3 files.\n",
       "A README.md\nU README.md\nr42\n3 files"},
      {"Updating 'src/lib':\nUpdating 'sub':\n", "M src/lib\nUpdating 'sub':"},
      // A letter counts only with white space after it.
      {"Conflict discovered in file 'src/a.c'.\nUU   a.c\n",
       "Conflict discovered in file 'src/a.c'.\nUU a.c"},
      {"Summary of conflicts:\n  Text conflicts: 1\n", "Summary of conflicts:\nText conflicts: 1"},
      {"svn update\n", "svn update\n"},
  };
  expect_all<SvnUpdateParser>(cases);
}

TEST(SvnSwitchAndRelocateParsers, CompareTheReportedUrlWithTheTarget) {
  // A URL equal to the command's last word is already known and shrinks to "switched". In the
  // second case the last word is the working copy "wc", so the URL differs from the target and
  // must be written out.
  const Case switches[] = {
      {"svn switch ^/branches/b1\nU    a.c\nUpdated to revision 9.\nSwitched to new URL: ^/branches/b1\n",
       "U a.c\nr9\nswitched"},
      {"svn switch ^/branches/b1 wc\nSwitched to new URL: ^/branches/b2\nUpdating 'src/x':\n",
       "switch-url: ^/branches/b2\nM src/x"},
      {"svn switch\n", "svn switch\n"},
  };
  expect_all<SvnSwitchParser>(switches);
  // The new URL is left out only when it equals the command's target. Without an echo there is
  // nothing to compare with, so both URLs are shown, and the closing full stop stays on the
  // second. An echo with doubled blanks is not recognised as one and remains as a line.
  const Case relocations[] = {
      {"svn relocate ^/new\nRelocated '^/old' to new URL ^/new\n", "relocated: ^/old"},
      {"svn relocate ^/other\nRelocated '^/old' to new URL ^/new\n", "relocate: ^/old -> ^/new"},
      {"Relocated '^/old' to new URL ^/new.\n", "relocate: ^/old -> ^/new."},
      {"svn  relocate   x\n", "svn relocate x"},
  };
  expect_all<SvnRelocateParser>(relocations);
}

TEST(SvnSingleActionParsers, ConfirmationLines) {
  // The completion line appears twice but gives a single "ST:" mark. The exported directory is
  // shown without a letter, since svn names no action for it.
  const Case exports[] = {
      {"svn export\nExporting 'trunk/docs'\nA    trunk/docs/a.md\nExported revision 42.\nExport complete.\n"
       "Export complete.\n",
       "trunk/docs\nA trunk/docs/a.md\nr42\nST:[EXPORTED]"},
  };
  expect_all<SvnExportParser>(exports);
  // The quoted name has to pass as a path: 'notes' has no slash or dot, so its confirmation is
  // kept word for word instead of becoming an "R" line.
  const Case reverts[] = {
      {"svn revert\nReverted 'src/a.c'\nsrc/b.c\nReverted 'notes'\n", "R src/a.c\nsrc/b.c\nReverted 'notes'"},
  };
  expect_all<SvnRevertParser>(reverts);
  // Both closing phrases mean the same state, and together they give one mark.
  const Case cleanups[] = {
      {"svn  cleanup\nCleanup completed.\ncleaned up.\n", "svn cleanup\nST:[CLEANED]"},
      {"svn cleanup\n", "svn cleanup\n"},
  };
  expect_all<SvnCleanupParser>(cleanups);
  const Case resolves[] = {
      {"Resolved conflicted state of 'src/a.c'\nResolved: 'b/c.c'\nResolved conflict at 'x'\n",
       "[resolved] src/a.c\n[resolved] b/c.c\nResolved conflict at 'x'"},
  };
  expect_all<SvnResolveParser>(resolves);
  // The holder goes into the brackets, or is left out when the line names none. The warning
  // contains "locked by user" and a quoted path too, but it reports a lock that was refused;
  // shortening it to "[lock(...)]" would turn a failure into a success.
  const Case locks[] = {
      {"svn lock\n'trunk/a.c' locked by user 'jroe'.\n'trunk/b.c' locked\n'README' locked by user 'x'.\n",
       "[lock(jroe)] trunk/a.c\n[lock] trunk/b.c\n'README' locked by user 'x'."},
      {"svn: warning: W160035: Path '/trunk/a.c' is already locked by user 'ann'\n",
       "svn: warning: W160035: Path '/trunk/a.c' is already locked by user 'ann'"},
  };
  expect_all<SvnLockParser>(locks);
  // "is not locked" is an error, not a confirmation, so it must keep its full text.
  const Case unlocks[] = {{"'trunk/a.c' unlocked.\n", "[unlock] trunk/a.c"},
                          {"svn: E195013: 'wc/a.c' is not locked in this working copy\n",
                           "svn: E195013: 'wc/a.c' is not locked in this working copy"}};
  expect_all<SvnUnlockParser>(unlocks);
}

TEST(SvnListParser, EntriesWithShortSizes) {
  // Sizes are scaled by 1024: 1234 gives 1.2K, 5000 gives 4.9K and 3000 gives 2.9K, while 512
  // stays. The directory "./" has no size column, so its line is not rebuilt and keeps its inner
  // blanks, whereas a rebuilt entry has single ones.
  const Case cases[] = {
      {"svn list -v\n"
       "     16 jroe           1234 Jan 15 10:30 README.md\n"
       "     16 jroe           2048 Jan 15 10:30 a.c\n"
       "     16 jroe            512 Jan 15 10:30 b.c\n"
       "     16 jroe                 Jan 15 10:30 ./\n",
       "16 jroe 1.2K Jan 15 10:30 README.md\n16 jroe 2K Jan 15 10:30 a.c\n16 jroe 512 Jan 15 10:30 b.c\n"
       "16 jroe                 Jan 15 10:30 ./"},
      // A year in place of the time is no verbose entry: the line, or its
      // last word, is the path.
      {"     16 jroe        99 Mar 02  2023 docs/a.md\n     16 jroe        99 Mar 02  2023 notes.txt\n",
       "16 jroe        99 Mar 02  2023 docs/a.md\nnotes.txt"},
      {"Makefile\nREADME.md\nsrc/\n", "Makefile\nREADME.md\nsrc/"},
      {"- 10:30 x 4096 y\n2024-01-15 10:30 x 5000 y\n2024-01-15 x 3000 y\n",
       "- 10:30 x 4K y\n2024-01-15 10:30 x 4.9K y\n2024-01-15 x 2.9K y"},
  };
  expect_all<SvnListParser>(cases);
  // The function takes the words of a line already split. One word alone is no entry, so a plain
  // listing falls through to the path check; two or more are joined with single blanks.
  EXPECT_EQ(parse_svn_list_entry({"-"}), std::nullopt);
  EXPECT_EQ(parse_svn_list_entry({"-", "a"}), "- a");
}

TEST(SvnPropParser, OneLinePerPathWithNamesWhole) {
  // Indentation decides the role of a line under a heading: two blanks start a property and four
  // continue its value. Value lines are joined with a blank, so "*.o" and "parser" become
  // "svn:ignore=*.o parser", and a blank one adds nothing. A property without a value is shown by
  // its name alone. Blocks are written when the next heading or the end comes, through
  // flush_prop_block, which keeps properties that have no target yet.
  const Case cases[] = {
      // A name line keeps its colons; the value lines below it join it.
      {"svn proplist -v\nProperties on 'src/a.c':\n  svn:eol-style\n    native\n  svn:keywords\n    Id Rev\n",
       "PROPS:src/a.c | svn:eol-style=native; svn:keywords=Id Rev"},
      {"Properties on '.':\n  svn:ignore\n    *.o\n    parser\n    \nProperties on 'b.h':\n  svn:eol-style\n",
       "PROPS:. | svn:ignore=*.o parser\nPROPS:b.h | svn:eol-style"},
      // A refused path leaves its entries pending for the next block.
      {"Properties on 'trunk':\n  a\nProperties on 'x/y.c':\n  b\n", "PROPS:x/y.c | a; b"},
      // Outside a heading an indented "name: value" line is split.
      {"  owner: ann\n  more\nProperties on 'c.c':\n", "PROPS:c.c | owner=ann more"},
      {"property 'svn:eol-style' set on 'src/a.c'\nnative\n", "[set svn:eol-style] src/a.c\nnative"},
      {"svn propget svn:eol-style\n", "svn propget svn:eol-style\n"},
      // An indented line no property takes goes, unless it reports a failure.
      {"  cannot read the property list\n  more\nProperties on 'c.c':\n  k\n",
       "cannot read the property list\nPROPS:c.c | k"},
  };
  expect_all<SvnPropParser>(cases);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_svn_plugin::parser
