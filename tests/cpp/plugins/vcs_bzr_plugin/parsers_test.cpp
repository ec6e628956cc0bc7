// The bzr backend's parsers: diff, pull, push, merge, branch and resolve,
// each read through the backend's process_parser (records in the
// abbreviated style, one per line), and the revision count readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::parser {
namespace {

using methods::process_parser;

struct ParserCaseText {
  std::string_view input;
  std::string_view expected;
};

TEST(BzrRevisionCounts, FirstWordAfterThePrefix) {
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"Pulled 3 revisions.", 3},
      {"Pulled   +12", 12},
      {"Pulled 18446744073709551615 revisions", UINT64_MAX},
      {"Pulled 18446744073709551616 revisions", std::nullopt},
      {"Pulled many revisions.", std::nullopt},
      {"Pulled + revisions", std::nullopt},
      {"Pulled -3 revisions", std::nullopt},
      {"Pulled 3x revisions", std::nullopt},
      {"Pulled ", std::nullopt},
      {"pulled 3 revisions", std::nullopt},
  };
  for (const auto& [line, count] : cases) EXPECT_EQ(parse_bzr_revision_count_line(line, "Pulled "), count) << line;
  EXPECT_EQ(parse_bzr_total_revisions_line("Total 10 revisions"), 10u);
  EXPECT_EQ(parse_bzr_total_revisions_line("Totals 10"), std::nullopt);
}

TEST(BzrDiffParser, HeadersHunksAndSeparators) {
  struct OwnedCase {
    std::string input;
    std::string expected;
  };
  const OwnedCase cases[] = {
      {"bzr diff -r 3\n=== modified file 'src/a.c'\n--- old/src/a.c\t2024-01-15 10:01:00 +0000\n"
       "+++ new/src/a.c\t2024-01-20 09:00:00 +0000\n@@ -1,3 +1,3 @@\n int a;\n-int b;\n+int c;\n  int d;\n\n"
       "============================================================\n",
       "DIFF://src/a.c\n--- old/src/a.c\t2024-01-15 10:01:00 +0000\n+++ new/src/a.c\t2024-01-20 09:00:00 +0000\n"
       "@@ -1,3 +1,3 @@\n int a;\n-int b;\n+int c;\n  int d;"},
      // Added, removed and renamed headers are kept as they stand; a header
      // whose name is no path too.
      {"=== added file 'config.mk'\n=== renamed file 'a' => 'b'\n=== modified file ''\n"
       "=== modified file 'f(x)'\nindex 1..2\n",
       "=== added file 'config.mk'\n=== renamed file 'a' => 'b'\n=== modified file ''\n"
       "=== modified file 'f(x)'\nindex 1..2"},
      // Outside a hunk: two dashes are a line, a bare path a path line, a
      // long or colon-holding one a plain line.
      {"BZR DIFF --old x\n--\nsrc/b.c\nsrc/c.c: binary\n" + std::string(220, 'a') + ".c\n",
       "--\nsrc/b.c\nsrc/c.c: binary\n" + std::string(220, 'a') + ".c"},
      {"\n ----- \n==\n\n", "=="},
  };
  for (const OwnedCase& c : cases) EXPECT_EQ(process_parser(BzrDiffParser{}, c.input), c.expected) << c.input;
  EXPECT_EQ(BzrDiffParser{}.parse("bzr diff\n------\n\n"), std::nullopt);
  EXPECT_EQ(BzrDiffParser{}.parse("=== modified file 'a.c'\n")->kind, vcs_plugin::kit::DocumentKind::Diff);
}

// Within the counts of a hunk header every line is content, even one that
// reads like a separator rule, a header or the echoed command.
TEST(BzrDiffParser, HunkBodiesKeepEveryLine) {
  const ParserCaseText cases[] = {
      {"=== modified file 'notes.txt'\n--- old/notes.txt\n+++ new/notes.txt\n@@ -1,4 +1,3 @@\n"
       "-----------\n =====\n bzr diff\n \n\\ No newline at end of file\n+=== modified file 'x'\n"
       "------------------------------------------------------------\n",
       "DIFF://notes.txt\n--- old/notes.txt\n+++ new/notes.txt\n@@ -1,4 +1,3 @@\n-----------\n =====\n bzr diff\n"
       " \n\\ No newline at end of file\n+=== modified file 'x'"},
      // A count left out is 1; a line that is no hunk line ends the hunk.
      {"@@ -3 +3 @@\n-----\n+=====\n-----\n", "@@ -3 +3 @@\n-----\n+====="},
      {"@@ -1,9 +1,9 @@ fn\n x\n=== modified file 'b.c'\n ----\n", "@@ -1,9 +1,9 @@ fn\n x\nDIFF://b.c"},
      // A header without counts opens no hunk body.
      {"@@ x @@\n-----\n", "@@ x @@"},
  };
  for (const ParserCaseText& c : cases) EXPECT_EQ(process_parser(BzrDiffParser{}, c.input), c.expected) << c.input;
}

TEST(BzrCommandParsers, SummariesFirst) {
  struct ParserCase {
    const vcs_plugin::kit::VcsParser& parser;
    std::string_view input;
    std::string_view expected;
  };
  const BzrPullParser pull;
  const BzrPushParser push;
  const BzrMergeParser merge;
  const BzrBranchParser branch;
  const ParserCase cases[] = {
      {pull, "bzr pull\n M  a.c\nPulled 3 revisions.\nTotal 10 revisions\n", "pull 3/10 revs\nM a.c"},
      {pull, "BZR PULL\nPulled 2 revisions.\nPulled 3 revisions.\n  Now  on\trevision 6.\n", "pull 3 revs\nNow on revision 6."},
      {pull, "Total 10 revisions\n", "total 10 revs"},
      {pull, "bzr pull ../trunk\nPulled many revisions.\n", "bzr pull ../trunk\nPulled many revisions."},
      {push, "bzr push\nNo remote branch to push to.\nTo push to a branch, use:\nbzr push ../trunk\n",
       "push: no remote -> ../trunk"},
      {push, "bzr push\nNo remote branch to push to.\nTo push to a branch, use:\n", "push: no remote"},
      {push, "bzr push lp:x\nbzr push  \nPushed up to revision 8.\n", "push lp:x\nPushed up to revision 8."},
      {push, "bzr push\nCreated new branch.\n", "Created new branch."},
      {merge, "bzr merge\nMerging from: ../feature\nMerging from:  \n+N  src/a.c\nsrc/b.c\nText  conflict in a.c\n"
              "All changes applied successfully.\n",
       "merge ../feature\nMerging from:\n+N  src/a.c\nsrc/b.c\nText conflict in a.c\napplied"},
      {branch, "bzr branch ../trunk  feature\nBranched 12 revisions.\nBranched lots\n",
       "branch ../trunk  feature\n12 revs\nBranched lots"},
      {branch, "bzr branch \nbzr branch\n", "bzr branch\nbzr branch"},
  };
  for (const ParserCase& c : cases) EXPECT_EQ(process_parser(c.parser, c.input), c.expected) << c.input;
}

TEST(BzrResolveParser, PathsUnderTheHeading) {
  const ParserCaseText cases[] = {
      {"bzr resolve\nResolved conflicts in:\na.c\nbzr resolve\nsrc/b.c\n",
       "ST:resolved a.c\nST:resolved src/b.c"},
      // A line that is no path ends the list.
      {"resolved conflicts in:\na.c\n2 conflicts remain\nb.c\n", "ST:resolved a.c\n2 conflicts remain\nb.c"},
      {"a.c\n1 conflict  resolved, 0 remaining\n", "a.c\n1 conflict resolved, 0 remaining"},
      // Only the command: no records, the text comes back as it is.
      {"bzr resolve\n", "bzr resolve\n"},
  };
  for (const ParserCaseText& c : cases) EXPECT_EQ(process_parser(BzrResolveParser{}, c.input), c.expected) << c.input;
  EXPECT_EQ(BzrResolveParser{}.parse("a.c\n")->kind, vcs_plugin::kit::DocumentKind::StatusLike);
  EXPECT_EQ(BzrPullParser{}.parse("x\n")->kind, vcs_plugin::kit::DocumentKind::LogLike);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bzr_plugin::parser
