// The Perforce compactors of change lists and diffs, the routers and the
// generic fallback.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "compact_cases.hpp"

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

using test_support::no_route_files;
using test_support::vcs_route_capabilities;

using testing::expect_cases;

// Pins the exact text produced when p4 change lists, revision logs, describe output and diffs are
// shortened, and the branch each router picks. Table tests hand input to a compactor through
// expect_cases, which compares the whole result, so line breaks and repeated first lines count.
// The field readers come first: each takes one value out of a change header and returns it with
// the remaining text. The router tests pass capabilities along with the text, because an echoed p4
// command is recognised only when the route files list p4.
TEST(P4ChangeFields, OnAndByInEitherOrder) {
  EXPECT_EQ(extract_change_field_on("on 2024/01/02 10:11 by bob@ws x"),
            (std::pair<std::string, std::string>{"20240102", "by bob@ws x"}));
  // Only slashes are taken out of a date: 2024/01/02 becomes 20240102, while 2024-01-02 keeps its
  // dashes. The time is dropped in both forms, also when it ends the line.
  EXPECT_EQ(extract_change_field_on("by bob@ws on 2024-01-02 10:11:12"),
            (std::pair<std::string, std::string>{"2024-01-02", "by bob@ws"}));
  EXPECT_EQ(extract_change_field_on(" no date "), (std::pair<std::string, std::string>{"", "no date"}));
  EXPECT_EQ(extract_change_field_by("by alice@ws *pending* 'Fix'"),
            (std::pair<std::string, std::string>{"alice", "*pending* 'Fix'"}));
  EXPECT_EQ(extract_change_field_by("by alice@ws"), (std::pair<std::string, std::string>{"alice", ""}));
  // An owner may be empty. The text on both sides of the "by" field is then still joined with one
  // blank, giving "x 'y'".
  EXPECT_EQ(extract_change_field_by("x by @ws 'y'"), (std::pair<std::string, std::string>{"", "x 'y'"}));
  EXPECT_EQ(extract_change_field_by("by bob"), (std::pair<std::string, std::string>{"bob", ""}));
}

TEST(P4Changes, OneLinePerChange) {
  // A change without *pending* counts as submitted, and one with no other fields, such as "Change
  // 42", still gets a line with empty values. Quotes around the description go even when the
  // closing one is absent. The command must lead the result: "\np4 changes" has nothing to
  // compact, so the input is handed back, and since it starts with an empty line the command is
  // put on top of it.
  expect_cases(compact_p4_changes_for_ai, {
      {"p4 changes -m 2\nChange 123 on 2024/01/02 by alice@ws *pending* 'Fix crash'\n"
       "Change 7 on 2024/01/02 10:11:12 by bob@ws 'Initial import '",
       "p4 changes -m 2\nCH:123 CR:20240102 OW:@alice ST:pending CM:Fix crash\n"
       "CH:7 CR:20240102 OW:@bob ST:submitted CM:Initial import"},
      // A long listing: the description lines continue the header.
      {"p4 changes -l\nChange 9 on 2024/01/02 by ana@ws\n\n\tFirst line\n\tsecond line\n",
       "p4 changes -l\nCH:9 CR:20240102 OW:@ana ST:submitted CM:First line second line"},
      {"Change 5 on 2024/01/02 by bob@ws *pending* fix later", "Change 5 on 2024/01/02 by bob@ws *pending* fix later\n"
       "CH:5 CR:20240102 OW:@bob ST:pending CM:fix later"},
      {"p4 changes\nChange 6 on 2024/01/02 by bob@ws 'Unclosed\nChange 42",
       "p4 changes\nCH:6 CR:20240102 OW:@bob ST:submitted CM:Unclosed\nCH:42 CR: OW:@ ST:submitted CM:"},
      {"p4 changes -m 5", "p4 changes -m 5"},
      {"\np4 changes", "p4 changes\np4 changes"},
      {"\np4 changes\nChange 1 on 2024/01/02 by a@w 'x'", "p4 changes\nCH:1 CR:20240102 OW:@a ST:submitted CM:x"},
  });
}

TEST(P4Filelog, OneLinePerRevision) {
  expect_cases(compact_p4_filelog_for_ai, {
      {"p4 filelog //depot/a.c\n//depot/a.c\n... #3 change 1234 edit 2024/01/02 by alice@ws\n"
       "... #2 change 1200 integrate 2024/01/01 by bob@ws\n... #1 change 1 Edit 2023/12/01 by c@w\n"
       "... #0 change 1 move/add 2023/12/01 by c@w\n... #4 change 9 edit on 2024/01/02 by a@w\n"
       "... ... branch from //depot/b.c#1",
       "p4 filelog //depot/a.c\n//depot/a.c\n#3|CH:1234|M|2024-01-02|@alice@ws\n"
       "#2|CH:1200|I|2024-01-01|@bob@ws\n#1|CH:1|M|2023-12-01|@c@w\n#0|CH:1|move/add|2023-12-01|@c@w\n"
       "... #4 change 9 edit on 2024/01/02 by a@w\n... ... branch from //depot/b.c#1"},
  });
}

TEST(P4DiffHeads, DepotPathsOnly) {
  // With a closing "====" and one depot side, the path loses its revision and file type. Two depot
  // sides, or a header with " - " but no closing mark, give DIFF2 and keep the text as it stands,
  // so "#1" survives. A header whose left side is no depot path yields nullopt, which callers can
  // tell apart from a shortened header.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"==== //depot/main/a.c#3 (text) ====", "DIFF://depot/main/a.c"},
      {"==== //depot/main/a.c#3 - /home/u/ws/main/a.c ====", "DIFF://depot/main/a.c"},
      {"==== //depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content",
       "DIFF2://depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content"},
      {"==== //depot/a.c#1 - /ws/b.c", "DIFF2://depot/a.c#1"},
      {"==== <none> - //depot/b.c#1 ====", std::nullopt},
      {"==== ====", std::nullopt},
      {"==== //depot/x ====", "DIFF://depot/x"},
      {"==== a.c - b.c ====", std::nullopt},
      {"==== //depot/a.c#1", std::nullopt},
      {"=== //depot/a.c ===", std::nullopt},
  };
  // The header text is added to the failure message, since all rows share this one assertion.
  for (const auto& [line, expected] : cases) EXPECT_EQ(compact_p4_diff_head(line), expected) << line;
}

TEST(P4ContextDiff, SeparatorRowsGo) {
  // Only the long asterisk row is removed. Hunk ranges such as "*** 1,5 ****" and a bare "***"
  // stay, and context lines lose their indentation. When the separator is all there is below the
  // command, the input comes back whole, including its final line feed.
  expect_cases(compact_p4_context_diff_for_ai, {
      {"p4 diff -dc\n==== //depot/a.c#3 - /ws/a.c ====\n***************\n*** 1,5 ****\n  ctx\n! old\n--- 1,5 ----\n! new\n***",
       "p4 diff -dc\n==== //depot/a.c#3 - /ws/a.c ====\n*** 1,5 ****\nctx\n! old\n--- 1,5 ----\n! new\n***"},
      {"p4 diff -dc\n***************\n", "p4 diff -dc\n***************\n"},
  });
}

TEST(P4Describe, ChangeAffectedFilesAndDiffs) {
  // The result depends on what came before: description lines are collected after the change
  // header, and a depot diff header switches diff mode on. There is no status field here, so
  // *pending* ends up in CM. Affected files are read with or without the leading dots, and their
  // revisions are dropped.
  expect_cases(compact_p4_describe_for_ai, {
      {"p4 describe -s 123\nChange 123 by alice@ws on 2024/01/02 10:11:12\n\n\tFix crash in parser\n\n"
       "Affected files ...\n\n... //depot/main/a.c#3 edit\n\nDifferences ...\n\n"
       "==== //depot/main/a.c#3 (text) ====\n\n@@ -1 +1 @@\n-old\n+new\n",
       "p4 describe -s 123\nCH:123 CR:20240102 OW:@alice CM: Fix crash in parser\nM://depot/main/a.c\n"
       "DIFF://depot/main/a.c\n@@ -1 +1 @@\n-old\n+new"},
      // The action word decides, not the letters of the path.
      {"Change 9 by bob@ws on 2024/01/02 10:11:12 *pending*\n... //depot/main/address.c#3 edit\n"
       "... //depot/x.c add\n//depot/gone.c#2 delete",
       "Change 9 by bob@ws on 2024/01/02 10:11:12 *pending*\nCH:9 CR:20240102 OW:@bob CM:*pending*\n"
       "M://depot/main/address.c\nA://depot/x.c\nD://depot/gone.c"},
      // "---" and "+++" go only inside a file diff; inside one, a header
      // without a depot path goes and the diff goes on.
      {"--- a\n==== //depot/a.c#1 (text) ====\n--- x\n+++ y\n  ctx\n==== <none> - //depot/b.c#1 ====\n+++ z",
       "--- a\nDIFF://depot/a.c\nctx"},
      // Outside one it leaves diff mode off.
      {"==== <none> - //depot/b.c#1 ====\n+added", "==== <none> - //depot/b.c#1 ====\n+added"},
      {"p4 describe 5", "p4 describe 5"},
  });
}

TEST(P4Generic, FallbackKeepsTheCommandAndDiffHeads) {
  // Leading dots are cut from "... bar", and file markers and status sentences are dropped. If
  // nothing is left, the input returns untouched; the last row shows that no first line is put on
  // top even when the text begins with empty lines, unlike the change list compactor.
  expect_cases(compact_p4_generic, {
      {"p4 foo\n... bar\n--- a.c\n==== //depot/a.c#3 (text) ====\nChange 5 created.", "p4 foo\nbar\nDIFF://depot/a.c"},
      {"p4 foo\np4 foo\n+++ b.c", "p4 foo\np4 foo"},
      {"Change 5 created.", "Change 5 created."},
      {"\n\nChange 5 created.\n", "\n\nChange 5 created.\n"},
  });
}

TEST(P4Routers, FixedOrderOfTests) {
  // The same text is routed with both capability sets below: with this one the echoed command can
  // choose the branch, with the bare one only line shapes can.
  const auto vcs = vcs_route_capabilities();
  const auto bare = no_route_files();
  // fstat beats info; a line that is no field stays as it stands, after
  // the block it follows.
  EXPECT_EQ(compact_p4_other_for_ai("... depotFile //d/a.c\nUser name: ana", bare),
            "... depotFile //d/a.c\n//d/a.c\nUser name: ana");
  EXPECT_EQ(compact_p4_other_for_ai("p4 info\nUser name: ana", bare), "p4 info\nUser: ana");
  // An integrate listing is a files block on the other route ...
  constexpr std::string_view kIntegrate = "p4 integrate //depot/main/... //depot/rel/...\n"
                                          "//depot/rel/a.c#1 - branch/sync from //depot/main/a.c#1";
  EXPECT_EQ(compact_p4_other_for_ai(kIntegrate, vcs), kIntegrate);
  // Plain depot paths have no shape of their own, so the dirs command alone selects the grouping
  // under the common root //depot/main/. The bare run that follows leaves the same listing as it
  // is.
  EXPECT_EQ(compact_p4_other_for_ai("p4 dirs //depot/*\n//depot/main/src\n//depot/main/doc", vcs),
            "p4 dirs //depot/*\nroot: //depot/main/\nsrc\ndoc\n");
  EXPECT_EQ(compact_p4_other_for_ai("p4 dirs //depot/*\n//depot/main/src\n//depot/main/doc", bare),
            "p4 dirs //depot/*\n//depot/main/src\n//depot/main/doc");
  // No detector claims this text, so it reaches the generic fallback, which strips the dots and
  // drops the "---" line.
  EXPECT_EQ(compact_p4_other_for_ai("p4 foo\n... bar\n--- a.c", bare), "p4 foo\nbar");
  // ... and reaches the copy compactor on the status route only through its
  // command.
  EXPECT_EQ(compact_p4_status_for_ai("p4 integrate\n//depot/main/a.c#3 -> //depot/rel/a.c#1 - x -> y", vcs),
            "p4 integrate\n//depot/main/a.c#3 -> //depot/rel/a.c#1 - x -> y");
  EXPECT_EQ(compact_p4_status_for_ai("p4 integrate\n//depot/a.c#1 - integrate from //depot/b.c#1", vcs),
            "p4 integrate\n//depot/a.c#1 - integrate from //depot/b.c#1");
  EXPECT_EQ(compact_p4_status_for_ai("p4 integrate\n//depot/a.c#1 - integrate from //depot/b.c#1", bare),
            "p4 integrate\n//depot/a.c#1 - integrate from //depot/b.c#1");
  // opened beats sync.
  EXPECT_EQ(compact_p4_status_for_ai("p4 x\n//depot/a.c#3 - edit default change (text)\n//depot/b.c#1 - updated", bare),
            "p4 x\nM://depot/a.c\nM://depot/b.c#1");
  // This shows which compactor ran above: sync drops the revision and prints //depot/b.c, while
  // opened keeps it and prints //depot/b.c#1 for the same line.
  EXPECT_EQ(compact_p4_status_for_ai("p4 x\n//depot/b.c#1 - updated", bare), "p4 x\nM://depot/b.c");
  // labels wins the log route; submit takes the submit compactor unless an
  // earlier test holds; anything else the changes compactor.
  EXPECT_EQ(compact_p4_log_family_for_ai("p4 x\nLabel beta 2024/01/15 'Built by ci '\nChange 3 on 2024/01/02 by a@w", bare),
            "p4 x\nLabel beta 2024/01/15 Built by ci\nChange 3 on 2024/01/02 by a@w");
  EXPECT_EQ(compact_p4_log_family_for_ai("p4 submit\nChange 12 submitted.", vcs), "p4 submit\nSUB:12");
  // Without route files the submit command goes unnoticed. The text then falls through to the
  // changes compactor, which finds no change header and returns the input.
  EXPECT_EQ(compact_p4_log_family_for_ai("p4 submit\nChange 12 submitted.", bare), "p4 submit\nChange 12 submitted.");
  EXPECT_EQ(compact_p4_log_family_for_ai("p4 submit\nShelve change 12 created.", vcs),
            "p4 submit\nShelve change 12 created.");
  // With no command line, the header itself is the first line and is kept above its short form.
  EXPECT_EQ(compact_p4_log_family_for_ai("Change 3 on 2024/01/02 by a@w 'x'", bare),
            "Change 3 on 2024/01/02 by a@w 'x'\nCH:3 CR:20240102 OW:@a ST:submitted CM:x");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin::methods
