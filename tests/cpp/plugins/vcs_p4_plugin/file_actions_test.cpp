// The Perforce compactors of file actions: noise filter, verbose records,
// anchor guard, opened/add, sync, move/copy, submit and the revert, resolve
// and unshelve parsers. Inputs are p4's own line shapes.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "compact_cases.hpp"

#include "plugins/vcs_p4_plugin/compactors.hpp"
#include "plugins/vcs_p4_plugin/parser.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace kit = vcs_plugin::kit;

using testing::expect_cases;

// Pins how p4 output about file actions is reduced to short codes, from the small line readers up
// to whole compactors. Status sentences are filtered out, recognised file lines are rewritten, and
// unrecognised lines mostly pass through. Two rules recur in the compactors: when nothing useful
// remains the input comes back, and the first line of the input, normally the echoed command, must
// lead the result. Tables run through expect_cases_under put that command before both input and
// expectation, so their rows show only the body.
TEST(P4NarrativeNoise, StatusSentencesOnly) {
  for (std::string_view noise :
       {"Change 5 created.", "change 9 submitted.", "Shelve change 7 created.", "3 unshelved change 7",
        "Sync completed.", "Affected files ...", "Differences ...", "Shelved files ...", "Updated files",
        "12 files updated.", "2 files would be updated.", "3 files reverted.", "4 files restored.",
        "2 files resolved", "1 conflict remaining", "Opened in default change"}) {
    EXPECT_TRUE(is_p4_narrative_noise(noise)) << noise;
  }
  // Near misses that must survive the filter. File lines hold "default change" just as the
  // sentence "Opened in default change" does, and are kept behind either kind of ellipsis. Case
  // and the final full stop matter too: "Sync completed." is noise but "sync completed" is not,
  // and "2 files resolved" is noise but "2 files resolved." is not.
  for (std::string_view kept :
       {"//depot/a.c#3 - edit default change (text)", "... //depot/a.c#3 - edit default change",
        "\u2026 //depot/a.c#3 - edit default change", "\u2026//depot/a.c#3 - add default change",
        "Change 5 on 2024/01/02 by ana@ws", "sync completed", "2 files resolved.", "p4 sync"}) {
    EXPECT_FALSE(is_p4_narrative_noise(kept)) << kept;
  }
}

TEST(P4Records, VerboseStyleAndParserRunner) {
  std::string out;
  kit::display_verbose(kit::record::Author{"Author:Author: ana "}, out);
  EXPECT_EQ(out, "au:ana");
  out.clear();
  // Repeated labels are removed only when they touch. After the first "Author:" a blank follows,
  // so the second one stays as part of the value.
  kit::display_verbose(kit::record::Author{"Author: Author: ana"}, out);
  EXPECT_EQ(out, "au:Author: ana");
  out.clear();
  // An empty status leaves the path alone, with no separator before it.
  kit::display_verbose(kit::record::FileStatus{"", "//depot/a.c"}, out);
  EXPECT_EQ(out, "//depot/a.c");
  // Nothing parsed: the text itself, trailing line feed included.
  EXPECT_EQ(process_parser(parser::P4RevertParser{}, "p4 revert\n"), "p4 revert\n");
}

TEST(P4AnchorGuard, NoExemptionForTheInputItself) {
  // The arguments are the input and the compacted text. The comparison happens before the text is
  // trimmed: its first line is empty here, not "p4 x", so the command is added and appears twice.
  EXPECT_EQ(p4_anchor_guard("\n p4 x\nline", "\n p4 x\nline"), "p4 x\np4 x\nline");
  EXPECT_EQ(p4_anchor_guard("p4 x\nline", "p4 x\nline"), "p4 x\nline");
  // An empty result stays empty, so the guard never turns "nothing produced" into a lone command
  // line.
  EXPECT_EQ(p4_anchor_guard("p4 x\nline", ""), "");
  // A blank input has no first line to offer, so the result passes unchanged.
  EXPECT_EQ(p4_anchor_guard(" \n\t\n", "a"), "a");
  EXPECT_EQ(p4_anchor_guard("p4 x\nline", "  L"), "p4 x\nL");
}

TEST(P4Opened, ActionCodesFromTheActionWord) {
  // The revision is dropped for the default change but kept for a numbered one: "edit default
  // change" gives //depot/a.c, "edit change 812" gives //depot/a.c#3. Branch and move/delete have
  // no code, so in the default change only the path remains. A line of bare dots becomes an empty
  // line, and if that is all there is, the input is returned.
  testing::expect_cases_under("p4 opened", compact_p4_opened_for_ai, {
      {"//depot/a.c#3 - edit default change (text)", "M://depot/a.c"},
      {"//depot/a.c#3 - edit change 812 (text) by ana@ws", "M://depot/a.c#3"},
      // The path holds "add"; the action word is edit.
      {"//depot/main/address.c#3 - edit change 812 (text) by ana@ws", "M://depot/main/address.c#3"},
      {"//depot/add/x.c#1 - delete change 9 (text)", "D://depot/add/x.c#1"},
      {"//depot/n.c#1 - move/add change 9 (text)", "A://depot/n.c#1"},
      {"//depot/n.c#1 - move/delete default change (text)\n//depot/m.c#1 - add default change (text)",
       "//depot/n.c\nA://depot/m.c"},
      {"//depot/a.c#3 - branch default change (text)", "//depot/a.c"},
      {"... //depot/a.c#3 - integrate default change (text)", "I://depot/a.c"},
      {"\u2026 //depot/a.c#3 - delete change 5 (text)", "D://depot/a.c#3"},
      // Behind the ellipsis character a default-change line is a file line
      // as behind three dots.
      {"\u2026 //depot/a.c#3 - delete default change (text)", "D://depot/a.c"},
      {"\u2026//depot/a.c#3 - add default change (text)", "A://depot/a.c"},
      {"//depot/a.c#3 - edit on 2024/01/02", "M://depot/a.c"},
      {"//depot/a.c#3 edit", "M://depot/a.c"},
      {"//depot/r.c#2 move/rename", "R://depot/r.c"},
      {"//depot/a.c#3 - edit default change (text)\n...\nlocked by bob", "M://depot/a.c\n\nlocked by bob"},
      // Nothing but noise, or an empty line only: the input itself.
      {"Change 5 created.", "Change 5 created."},
      {"...", "..."},
  });
  // Without the echoed command the listing's first line goes on top.
  EXPECT_EQ(compact_p4_opened_for_ai("//depot/a.c#3 - edit default change (text)"),
            "//depot/a.c#3 - edit default change (text)\nM://depot/a.c");
}

TEST(P4Opened, ClassifierReadsTheWordAfterTheDashOrThePath) {
  EXPECT_EQ(detect_p4_opened_action_from_line("//depot/add.c#1 - edit change 3"), 'M');
  EXPECT_EQ(detect_p4_opened_action_from_line("... //depot/main/address.c#3 edit"), 'M');
  EXPECT_EQ(detect_p4_opened_action_from_line("... //depot/x.c add"), 'A');
  EXPECT_EQ(detect_p4_opened_action_from_line("//depot/x.c - move/rename"), 'R');
  // With no action word the answer falls back to M; "delete" inside the path must not count.
  EXPECT_EQ(detect_p4_opened_action_from_line("//depot/delete.c"), 'M');
}

TEST(P4Add, SimpleStatusConfirmations) {
  // Only the matching confirmation forms are rewritten, in any case, and the revision stays.
  // "opened for add" is not one of them and is left alone, as is a refusal that merely mentions
  // it.
  testing::expect_cases_under("p4 edit a.c", compact_p4_add_for_ai, {
      {"//depot/a.c#3 - opened for edit", "M://depot/a.c#3"},
      {"//depot/n.c#1 - added for add\n//depot/o.c#2 - DELETED FOR DELETE", "A://depot/n.c#1\nD://depot/o.c#2"},
      {"//depot/a.c#1 - opened for add", "//depot/a.c#1 - opened for add"},
      {"//depot/a.c#1 - can't edit (already opened for add)", "//depot/a.c#1 - can't edit (already opened for add)"},
      // Only the command and noise: the input, with its first line on top.
  });
  // Only the command and noise: the input, with its first line on top.
  EXPECT_EQ(compact_p4_add_for_ai("\np4 edit\nChange 5 created."), "p4 edit\np4 edit\nChange 5 created.");
}

TEST(P4Sync, FileLinesBecomeActionCodes) {
  // Depot lines are matched loosely and local paths strictly: "updatedx" still gives M for
  // //depot/d.c, but /ws/d.c stays as it is. Rewritten lines lose the revision and the local
  // target. An unknown verb such as "refreshing" leaves the line unchanged.
  testing::expect_cases_under("p4 sync", compact_p4_sync_for_ai, {
      {"//depot/a.c#3 - updating /ws/a.c\n//depot/b.c#1 - added as /ws/b.c\n/ws/c.c - deleted",
       "M://depot/a.c\nA://depot/b.c\nD:/ws/c.c"},
      {"//depot/d.c#2 - updatedx", "M://depot/d.c"},
      {"/ws/d.c - updatedx", "/ws/d.c - updatedx"},
      {"//depot/e.c#2 - deleted as /ws/e.c", "D://depot/e.c"},
      {"//depot/f.c#4 - refreshing /ws/f.c\nall up to date", "//depot/f.c#4 - refreshing /ws/f.c\nall up to date"},
      {"//depot/a.c#3 - updating /ws/a.c\nSync completed.\n12 files updated.", "M://depot/a.c"},
      // A pass that writes no line hands back its input.
      {"12 files updated.", "12 files updated."},
  });
}

TEST(P4MoveCopy, PairsOfPaths) {
  // The new path loses its revision and the old one keeps it. Matching is case-sensitive here,
  // although the move detector accepts any case, so a "Moved from" line can reach this compactor
  // and pass through unchanged.
  testing::expect_cases_under("p4 move old.c new.c", compact_p4_move_for_ai, {
      {"//depot/new.c#1 - moved from //depot/old.c#3", "R://depot/new.c <- //depot/old.c#3"},
      {"//depot/a.c - can't move (already opened for edit)", "//depot/a.c - can't move (already opened for edit)"},
      {"//depot/b.c#1 - Moved from //depot/a.c#1", "//depot/b.c#1 - Moved from //depot/a.c#1"},
  });
  // A pair needs exactly one arrow and depot paths on both sides; otherwise the line stays whole.
  // Both revisions are dropped, unlike in a move.
  testing::expect_cases_under("p4 copy", compact_p4_copy_for_ai, {
      {"//depot/main/a.c#3 -> //depot/rel/a.c#1", "C://depot/main/a.c -> //depot/rel/a.c"},
      {"//depot/a.c#1 -> //depot/b.c#1 -> //depot/c.c#1", "//depot/a.c#1 -> //depot/b.c#1 -> //depot/c.c#1"},
      {"/ws/a.c -> //depot/b.c", "/ws/a.c -> //depot/b.c"},
      {"", ""},
  });
}

TEST(P4Submit, ConfirmationBecomesTheChangeNumber) {
  // The first number is reported, so a change renamed from 1234 to 1240 gives SUB:1234.
  // "Submitting change 1234." is no confirmation and stays.
  testing::expect_cases_under("p4 submit", compact_p4_shelve_for_ai, {
      {"Submitting change 1234.\nedit //depot/a.c#4\nCHANGE 1234 Submitted.",
       "Submitting change 1234.\nedit //depot/a.c#4\nSUB:1234"},
      {"Change 1234 renamed change 1240 and submitted.", "SUB:1234"},
  });
  // "Change 7 created." is dropped only while another line remains below the command; when it is
  // the whole body, the input is returned.
  expect_cases(compact_p4_shelve_for_ai, {
      {"p4 shelve\nChange 7 created.\nShelving files for change 7.",
       "p4 shelve\nShelving files for change 7."},
      {"p4 submit", "p4 submit"},
      {"p4 shelve\nChange 7 created.", "p4 shelve\nChange 7 created."},
  });
  EXPECT_EQ(compact_p4_submit_for_ai("p4 submit\nCHANGE 12 SUBMITTED."), "p4 submit\nSUB:12");
}

TEST(P4Revert, RevertedFilesAndSummaries) {
  // Reverted files use "R" with a blank and keep their revision, unlike the "R:" code of a move.
  // The summary needs a count in digits, so "three files reverted." is left alone.
  expect_cases(compact_p4_revert_for_ai, {
      {"p4 revert //...\n//depot/a.c#3 - Reverted\n3 files reverted.", "p4 revert //...\nR //depot/a.c#3\n3 reverted"},
      {"p4 revert\n//depot/a.c#3 - was edit, reverted\nthree files reverted.",
       "p4 revert\n//depot/a.c#3 - was edit, reverted\nthree files reverted."},
      {"p4 revert", "p4 revert"},
  });
}

TEST(P4Resolve, MethodsSkipsAndSummaries) {
  // The method goes in front of the path, and an empty method becomes "resolve". In the
  // capitalised row the phrase is not cut and only the outer quote is trimmed, which leaves the
  // one before yours. Lines that are not rewritten still have runs of blanks collapsed.
  testing::expect_cases_under("p4 resolve -am", compact_p4_resolve_for_ai, {
      {"//depot/a.c - resolved using \"theirs\"", "theirs: //depot/a.c"},
      {"//depot/a.c - resolved using \"\"", "resolve: //depot/a.c"},
      // Only the lower-case phrase is cut; the quotes go at both ends.
      {"//depot/a.c - Resolved using 'yours'", "Resolved using 'yours: //depot/a.c"},
      {"//depot/a.c - skipped", "skip: //depot/a.c"},
      {"/ws/a.c - merging //depot/a.c#2", "/ws/a.c - merging //depot/a.c#2"},
      {"//depot/a.c - resolved   using", "//depot/a.c - resolved using"},
      {"2 files resolved, 1 conflict remaining.", "2 resolved, 1 conflict"},
  });
}

TEST(P4Unshelve, ChangeNumbersFoldOnlyWhenRepeatedAtOnce) {
  // A change number is compared with the last one printed, not with the previous line: the second
  // "change 12" folds although a file line stands between, while 12, 34, 12 prints all three. In
  // the last row "12a" is no number, so the depot path is taken from that line instead.
  expect_cases(compact_p4_unshelve_for_ai, {
      {"p4 unshelve\nunshelved change 12\nunshelved change 34\nunshelved change 12",
       "p4 unshelve\ncommit 12\ncommit 34\ncommit 12"},
      {"p4 unshelve -s 12\nchange 12:\n//depot/a.c#3 - unshelved, opened for edit\nchange 12.",
       "p4 unshelve -s 12\ncommit 12\n//depot/a.c#3"},
      {"p4 unshelve\nsee change 12a at //depot/a.c#1\n4 files restored", "p4 unshelve\n//depot/a.c#1\n4 restored"},
  });
  // Punctuation after the number is cut, but a trailing letter rejects it, so "12:" reads as 12
  // and "12a" as nothing.
  EXPECT_EQ(parser::parse_p4_change_number("Change 12: x"), "12");
  EXPECT_EQ(parser::parse_p4_change_number("change 12a"), std::nullopt);
  EXPECT_EQ(parser::parse_p4_change_number("the change"), std::nullopt);
}

TEST(P4LineReaders, DepotSpecAndActionPath) {
  // A depot path ends at the first blank, so "//depot/a b" yields //depot/a.
  EXPECT_EQ(parser::parse_p4_depot_spec("at //depot/a b"), "//depot/a");
  EXPECT_EQ(parser::parse_p4_depot_spec("no depot"), std::nullopt);
  const auto action = parser::parse_p4_action_path_line(" a.c - reverted ");
  // Stops the test here if the line was not parsed, because the next checks dereference the
  // result.
  ASSERT_TRUE(action);
  EXPECT_EQ(action->first, "a.c");
  EXPECT_EQ(action->second, "reverted");
  // An empty path before the dash is refused rather than returned as an empty string.
  EXPECT_EQ(parser::parse_p4_action_path_line(" - x"), std::nullopt);
  // The count is joined to the word passed in, so upper-case input still gives "3 reverted".
  EXPECT_EQ(parser::compact_p4_files_summary("3 FILES REVERTED", "reverted"), "3 reverted");
  EXPECT_EQ(parser::compact_p4_files_summary("some files reverted", "reverted"), std::nullopt);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin::methods
