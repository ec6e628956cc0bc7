/*
 * Runs the hg output parsers on short texts and compares what they keep with expected lines. Each
 * table row names a shared parser object, the input and the output; expect_lines calls parse
 * through the VcsParser interface and renders the resulting document with one record per line. An
 * expected nullopt means that no document comes back at all. Because rendering hides the document
 * kind and the record types, the diff and status tests inspect those directly. The last test feeds
 * empty and blank text to a selection of the parsers.
 */
#include "plugins/vcs_hg_plugin/parsers.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hg_test_support.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

using vcs_plugin::kit::DocumentKind;
namespace record = vcs_plugin::kit::record;

// The parser is held by reference to its base class and the texts as views, so a row owns nothing:
// the parser objects must outlive it, and the texts are string literals.
struct ParserCase {
  const char* name;
  const VcsParser& parser;
  std::string_view text;
  // The records one per line; nullopt: the parser keeps nothing.
  std::optional<std::string_view> lines;
};

// One object serves many rows and tests, so what it returns must not depend on texts it parsed
// earlier.
const HgLogParser kLog;
const HgHeadsParser kHeads;
const HgIncomingParser kIncoming;
const HgDiffParser kDiff;
const HgStatusParser kStatus;
const HgCommitParser kCommit;
const HgMergeParser kMerge;
const HgUpdateParser kUpdate;
const HgBackoutParser kBackout;
const HgRollbackParser kRollback;
const HgCopyParser kCopy;
const HgMoveParser kMove;
const HgPurgeParser kPurge;
const HgPullParser kPull;
const HgPushParser kPush;
const HgCloneParser kClone;
const HgPathsParser kPaths;
const HgBranchesParser kBranches;
const HgBookmarksParser kBookmarks;
const HgTagParser kTag;
const HgPhaseParser kPhase;
const HgIdentifyParser kIdentify;
const HgSummarizeParser kSummarize;
const HgConfigParser kConfig;
const HgVerifyParser kVerify;
const HgArchiveParser kArchive;
const HgShelveParser kShelve;
const HgTransplantParser kTransplant;

// Both sides are optionals, so a missing document equals only an expected nullopt. A document
// without records would render as an empty string and fail such a row. EXPECT rather than ASSERT
// semantics let the remaining rows run after a mismatch.
void expect_lines(const ParserCase& c) {
  EXPECT_EQ(hg_test::hg_lines(c.parser.parse(c.text)), c.lines) << c.name;
}

// With "--style" in the echoed command, an author and date shared by the entries move into one
// "OW: DT:" line on top and vanish from the entries. If the dates differ, as with 2 and 3 hours
// ago, each entry keeps its own bracket. Without "--style" the one-line form is left as plain
// text. In the block form, a "files:" line ends the changeset, and the lines after it are kept as
// they are.
TEST(HgLogParsers, ChangesetsAndTheOneLineForm) {
  const ParserCase cases[] = {
      {"style_shared_author_and_date", kLog,
       "hg log --style compact\n5:abc [tip] fix parser (Alice <alice>, 2 hours ago)\n"
       "4:def add tests (Alice <alice>, 2 hours ago)\n",
       "OW:@alice DT:2 hours ago\n5:abc tip fix parser\n4:def add tests"},
      {"style_two_dates", kLog,
       "hg log --style compact\n5:abc [tip] fix parser (Alice <alice>, 2 hours ago)\n"
       "4:def add tests (Alice <alice>, 3 hours ago)\n",
       "5:abc tip fix parser (Alice <alice>, 2 hours ago)\n4:def add tests (Alice <alice>, 3 hours ago)"},
      {"style_no_date_anywhere", kLog, "hg log --style x\n5:abc fix (Alice)\n4:def add (Alice)\n",
       "5:abc fix (Alice)\n4:def add (Alice)"},
      {"style_head_without_blank", kLog, "hg log --style x\n5:abc (a, d)\n6:def (b, d)\n", "5:abc  (a, d)\n6:def  (b, d)"},
      {"style_double_bracket_left_alone", kLog, "hg log --style x\n5 [a[b] x (a, d)\n6 y (b, d)\n",
       "5 [a[b] x (a, d)\n6 y (b, d)"},
      {"style_indented_echo_is_an_entry", kLog, "  hg log --style x\n5:abc fix (a, d)\n",
       "OW:a DT:d\nhg log --style x\n5:abc fix"},
      {"style_one_entry_takes_the_header_form", kLog,
       "hg log --style x\n5:abc fix (a, d)\n", "OW:a DT:d\n5:abc fix"},
      {"blocks_without_style", kLog,
       "hg log\n5:abc [tip] fix parser (Alice <alice>, 2 hours ago)\nchangeset: 1:ab\nsummary: s\n",
       "5:abc [tip] fix parser (Alice <alice>, 2 hours ago)\nCH:1:ab CM:s"},
      {"verbose_files_line_closes", kLog,
       "changeset:   1:ab\nuser:        bob\nfiles:       a.c b.c\ndescription:\nlonger text\n",
       "CH:1:ab OW:bob\nfiles:       a.c b.c\ndescription:\nlonger text"},
      {"heads_echo_only", kHeads, "hg heads\n", std::nullopt},
      {"incoming_banners", kIncoming,
       "hg incoming ../a\ncomparing with ../a\nsearching for changes\nchangeset:   7:2577\nuser: Dave <dave@x.org>\n",
       "CH:7:2577 OW:@dave"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
}

// The hg form needs a name that looks like a path, so "Makefile" yields no record there, whereas
// the git form keeps its header line unchanged. In dash_r_pairs the second "-r" counts both as the
// value of the first and as the flag before "x", hence "(-r x)". In a patch body the timestamp
// after the tab, the carriage return and the empty line go, but the leading blank of a context
// line stays.
TEST(HgDiffParser, HeadersBecomeDiffLines) {
  const ParserCase cases[] = {
      {"revisions", kDiff, "diff -r 1a2b3c -r 4d5e6f src/main.rs\n", "DIFF://src/main.rs (1a2b3c 4d5e6f)"},
      {"one_revision", kDiff, "diff -r 1a2b3c src/main.rs", "DIFF://src/main.rs (1a2b3c)"},
      {"dash_r_pairs", kDiff, "diff -r -r x src/a.rs", "DIFF://src/a.rs (-r x)"},
      {"no_path_no_record", kDiff, "diff -r 1a2b3c Makefile\n", std::nullopt},
      {"git", kDiff, "diff --git a/src/lib.rs b/src/lib.rs\n", "DIFF://src/lib.rs"},
      {"git_not_a_path_goes_on", kDiff, "diff --git a/Makefile b/Makefile\n", "diff --git a/Makefile b/Makefile"},
      {"patch_body", kDiff,
       "hg diff\ndiff -r 1a2b src/lib.rs\n--- a/src/lib.rs\tSat Jan 06 08:45:00 2024 +0000\n"
       "+++ b/src/lib.rs\tSat Jan 06 08:45:00 2024 +0000\n@@ -1,2 +1,2 @@\n fn keep()\r\n-old\n+new\n\nsrc/other.rs\n",
       "hg diff\nDIFF://src/lib.rs (1a2b)\n--- a/src/lib.rs\n+++ b/src/lib.rs\n@@ -1,2 +1,2 @@\n fn keep()\n-old\n+new\n"
       "src/other.rs"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
  // The input must be one that gives a document, because the optional is dereferenced without a
  // check.
  EXPECT_EQ(kDiff.parse("diff -r 1 a.rs")->kind, DocumentKind::Diff);
}

// The echoed command is dropped in any letter case and with options after it. A line such as "M
// README" is not read as a status, since README does not look like a path, but its text is still
// kept.
TEST(HgStatusParser, LettersAndPaths) {
  const ParserCase cases[] = {
      {"letters", kStatus, "hg status\nM src/lib.rs\n? docs/guide.txt\nR old.c\n",
       "M src/lib.rs\n? docs/guide.txt\nR old.c"},
      {"echo_forms", kStatus, "HG ST\nhg st -m\nhg status --all\nM a.rs\n", "M a.rs"},
      {"echo_only", kStatus, "hg st\n", std::nullopt},
      {"path_and_other", kStatus, "src/a.rs\nnothing changed\nM README\n", "src/a.rs\nnothing changed\nM README"},
      {"non_ascii_letter", kStatus, "\u00C9 a/b\n", "\u00C9 a/b"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
  const auto document = kStatus.parse("M src/lib.rs");
  // The presence of the document and the type of its first record are asserted first, because the
  // reads that follow rely on them: std::get throws when the variant holds another type.
  ASSERT_TRUE(document);
  EXPECT_EQ(document->kind, DocumentKind::StatusLike);
  ASSERT_TRUE(std::holds_alternative<record::FileStatus>(document->records[0]));
  EXPECT_EQ(std::get<record::FileStatus>(document->records[0]).status, "M");
}

// Several of these parsers depend on what came earlier. Backout turns "summary:" into "CM:" only
// after a "changeset:" line, even an empty one, so the early summary stays as written. Rollback
// drops "rollback completed" after a "rolling back to" line, but two completed lines on their own
// give two records. A prefix with nothing after it, such as "merging with", is kept as plain text.
TEST(HgWorkingCopyParsers, ShortResultLines) {
  const ParserCase cases[] = {
      {"backout", kBackout,
       "backing out changeset 7:1a2b3c\nchangeset:   8:4d5e6f\nsummary:     Backed out changeset 1a2b3c\n",
       "backout target: 7:1a2b3c\nCH:8:4d5e6f\nCM:Backed out changeset 1a2b3c"},
      {"backout_summary_before_changeset", kBackout, "summary: early\nchangeset:\nsummary: late\n",
       "summary: early\nCM:late"},
      {"backout_done", kBackout, "hg backout\nchangeset backed out\nbacked out changeset 1:ab (x)\n",
       "backed out\nbacked out"},
      {"commit", kCommit, "hg commit\ncommitting files:\nsrc/a.rs\nb.txt\ncommitting manifest\ncommitted changeset 3:abcdef\n",
       "src/a.rs\nb.txt\ncommitting manifest\nCH:3:abcdef"},
      {"commit_outside_list", kCommit, "src/a.rs\nnote: x.rs\n", "src/a.rs\nnote: x.rs"},
      {"merge", kMerge,
       "hg merge\nmerging with 5:abc.\nAuto-merging   src/a.rs \nmerge completed\n"
       "1 files updated, 0 files merged, 0 files removed, 0 files unresolved\nsrc/b.rs\n",
       "merge 5:abc\nAuto-merging src/a.rs\n1 updated, 0 merged, 0 removed, 0 unresolved\nsrc/b.rs"},
      {"merge_short_lines_stay", kMerge, "merging with\n", "merging with"},
      {"update", kUpdate, "working directory now at 4:abc...\nupdating to changeset 9\nhg update\n",
       "wd 4:abc\nupdate 9"},
      {"rollback_then_completed", kRollback, "rolling back to revision 4 (undo commit)\nrollback completed\n",
       "rollback revision 4 (undo commit)"},
      {"rollback_completed_twice", kRollback, "rollback completed\nROLLBACK COMPLETED\n", "rollback\nrollback"},
      {"copy", kCopy, "hg copy\ncopying a.txt to b.txt\ncopying a.txt\n", "copy a.txt -> b.txt\ncopying a.txt"},
      {"move", kMove, "moving src/a.rs to  src/b.rs\n", "move src/a.rs -> src/b.rs"},
      {"purge", kPurge, "removed: build/out.o\nremoved:\nremoved: x\n", "D build/out.o\nremoved:\nremoved: x"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
}

// Pull reports "no changes" only if no changesets were added, so in pull_added the earlier message
// disappears. Push keeps the first "pushing to" target and drops the second, and unlike pull it
// keeps "searching for changes". Paths leaves "default =" alone because there is no value to join.
TEST(HgTransferParsers, RemoteLines) {
  const ParserCase cases[] = {
      {"pull_no_changes", kPull, "hg pull -u\npulling from /srv/repo\nsearching for changes\nno changes found\n",
       "pull: /srv/repo\nno changes"},
      {"pull_added", kPull, "no changes found\nadded 2 changesets with 3 changes to 3 files\nupdated to 5:abc\n",
       "added 2 changesets with 3 changes to 3 files\nupdated: 5:abc"},
      {"pull_no_changes_alone", kPull, "hg pull\nno changes found\n", "no changes"},
      {"pull_bare_prefix", kPull, "pulling from\n", "pulling from"},
      {"push", kPush, "hg push\npushing to /srv/repo\nsearching for changes\npushing to /other\nno changes found\n",
       "push: /srv/repo\nsearching for changes\nno changes found"},
      {"clone", kClone,
       "hg clone /srv/repo repo\ndestination directory: repo\nrequesting all changes\nadding changesets\n"
       "updating to branch default\n3 files updated, 0 files merged, 0 files removed, 0 files unresolved\n",
       "dest: repo\nbranch: default\n3 updated, 0 merged, 0 removed, 0 unresolved"},
      {"clone_cloning_from", kClone, "Cloning from x\nfinished\n", "finished"},
      {"paths", kPaths, "hg paths\ndefault = /srv/repo\ndefault =\n  odd   line  \n",
       "default=/srv/repo\ndefault =\nodd line"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
}

// Letter case matters to summarize: "Parent:" gives "parent:" while "parent:" gives "parent=".
// Config accepts an empty value, so "ui.editor =" closes up to "ui.editor=", but an empty key
// leaves the line as it was. A tag name needs both quotes and at least one character between them.
// Branches puts "~" for "(inactive)" even on a line without aligned columns.
TEST(HgListingParsers, ColumnsClosedUp) {
  const ParserCase cases[] = {
      {"branches", kBranches,
       "hg branches\ndefault                 12:1a2b3c\nstable     8:4d5e6f (inactive)\nold    2:aaa (closed)\nsolo  word\n",
       "default 12:1a2b3c\nstable 8:4d5e6f~\nold 2:aaa (closed)\nsolo word"},
      {"branches_no_double_blank", kBranches, "one two (inactive)\n", "one two~"},
      {"bookmarks", kBookmarks, " * feature     5:abc\n   main      3:def\nno bookmarks set\nlone\n",
       "*feature 5:abc\nmain 3:def\nno bookmarks\nlone"},
      {"tag", kTag, "tag 'release-1' added\ntag 'release-1'\ntag ''\ntag 'open\n",
       "tag: release-1 added\ntag: release-1\ntag ''\ntag 'open"},
      {"phase", kPhase, "1a2b3c (public)\n5:   public\n( x)\n", "1a2b3c public\n5: public\n( x)"},
      {"identify", kIdentify, "hg identify\n522e0cc0fb34 tip\n", "522e0cc0fb34 tip"},
      {"summarize", kSummarize, "Parent: 5:abc   tip\nparent: 5:abc tip\ncommit: (clean)\nBranch:\nodd  line\n",
       "parent:5:abc tip\nparent=5:abc tip\ncommit=(clean)\nBR:\nodd line"},
      {"config", kConfig, "ui.username = alice\nui.editor =\n[ui]\n= x\n", "ui.username=alice\nui.editor=\n[ui]\n= x"},
  };
  for (const ParserCase& c : cases) expect_lines(c);
}

// In these rows a "verified" line replaces the progress lines, and a later one replaces an earlier
// one; without it, "checking files" and the error both survive. Transplant cuts the revision at
// the colon, turning "5:1a2b3c" into 5, and a line without a colon keeps its wording.
TEST(HgResultParsers, VerifyArchiveShelveTransplant) {
  const ParserCase cases[] = {
      {"verify", kVerify, "hg verify\nchecking changesets\nchecking manifests\nverified 12 changesets, 30 changes, 8 files\n",
       "verified 12 changesets, 30 changes, 8 files"},
      {"verify_last_wins", kVerify, "verified 1 changesets\nverified 2 changesets\n", "verified 2 changesets"},
      {"verify_errors_kept", kVerify, "hg verify\nchecking files\n src/a.rs@3: broken\n", "checking files\nsrc/a.rs@3: broken"},
      {"archive", kArchive, "archive created: /tmp/out.tar.gz\nfiles: 12\nsize:   12   KB\n",
       "archive:/tmp/out.tar.gz\nfiles:12\nsize:12 KB"},
      {"shelve", kShelve, "hg shelve\nshelved as default\nsrc/main.rs\nshelved as\n",
       "shelved: default\nsrc/main.rs\nshelved as"},
      {"transplant", kTransplant, "transplanting 5:1a2b3c\ntransplanting 1a2b3c\ntransplanted   to  x\ntransplanting :ab\n",
       "transplant 5\ntransplanting 1a2b3c\ntransplanted to x\ntransplant "},
  };
  for (const ParserCase& c : cases) expect_lines(c);
}

// Blank input must give no document rather than an empty one, and carriage returns and tabs count
// as blank.
TEST(HgParsers, NothingToKeepGivesNothing) {
  // Pointers are used because an array cannot hold references, and the parsers share only their
  // base type.
  const VcsParser* parsers[] = {&kLog, &kDiff, &kStatus, &kCommit, &kMerge, &kPull, &kPush, &kClone,
                                &kBranches, &kVerify, &kShelve, &kTransplant};
  for (const VcsParser* parser : parsers) {
    EXPECT_FALSE(parser->parse("").has_value());
    EXPECT_FALSE(parser->parse(" \r\n\t\n").has_value());
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_hg_plugin::parser
