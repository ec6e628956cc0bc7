// The history-rewriting parsers (merge, rebase, cherry-pick, revert, bisect)
// as their entry points render them, and the error and progress lines they
// shorten; the conflict blocks are real git output.
#include "plugins/vcs_git_plugin/history.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git_history_fixtures.hpp"
#include "plugins/vcs_git_plugin/other.hpp"
#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin {
namespace {

using testing::history_fixture;

using methods::process_parser;

// Pins the shared shortening of failure lines, whose results turn up again in the merge, rebase,
// cherry-pick and revert tests below. A line with none of the known prefixes must come back
// untouched, so a parser can pass it lines it knows nothing about.
TEST(GitHistoryLinesTest, NormalizeErrorLine) {
  // A conflict is reduced to its path, so "Merge conflict in src/main.rs" leaves only src/main.rs
  // after the mark. Error and fatal lines keep their whole message and lose just the blank after
  // the colon.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"CONFLICT (content): Merge conflict in src/main.rs", "!CONFLICT:src/main.rs"},
      {"error: could not apply 1a2b3c4... msg", "!error:could not apply 1a2b3c4... msg"},
      {"fatal: refusing to merge unrelated histories", "!fatal:refusing to merge unrelated histories"},
      // No " in ": all after the word, trimmed; the last " in " wins.
      {"CONFLICT (rename/delete): a.rs deleted", "!CONFLICT:(rename/delete): a.rs deleted"},
      {"CONFLICT (content): Merge conflict in docs/a in b.md", "!CONFLICT:b.md"},
      {"CONFLICT", "!CONFLICT:"},
      // The blank after the colon is part of the prefix.
      {"fatal:x", "fatal:x"},
      {"error:x", "error:x"},
      {"Auto-merging a.rs", "Auto-merging a.rs"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(parser::normalize_error_line(in), out) << in;
}

// The short form needs two numbers: the revisions left and the number standing before "step" or
// "steps". If either is missing the result is nullopt rather than a half-filled line, and the
// caller decides what to do with the original.
TEST(GitHistoryLinesTest, CompactBisectingLine) {
  // In the overflow rows the oversized count is skipped and the search runs on to the step
  // estimate, so 2 serves as both numbers and gives "2 left (~2)". A leading plus sign is accepted
  // and not printed. "(roughly 3)" fails because no step word follows the number.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Bisecting: 12 revisions left to test after this (roughly 4 steps)", "Bisecting: 12 left (~4)"},
      {"Bisecting: 0 revisions left to test after this (roughly 0 steps)", "Bisecting: 0 left (~0)"},
      {"Bisecting: 2 revisions left to test after this (roughly 1 step)", "Bisecting: 2 left (~1)"},
      {"Bisecting: +7 revisions left (roughly +2 steps)", "Bisecting: 7 left (~2)"},
      {"Bisecting: a merge base must be tested", std::nullopt},
      {"Bisecting: 3 revisions left", std::nullopt},
      {"Bisecting: 3 left (roughly many steps)", std::nullopt},
      // A count too large for 64 bits is no number; the next word that is one counts.
      {"Bisecting: 99999999999999999999 left (roughly 2 steps)", "Bisecting: 2 left (~2)"},
      {"Bisecting: 99999999999999999999 left (roughly 3 steps)", "Bisecting: 3 left (~3)"},
      {"Bisecting: 3 left (roughly 3)", std::nullopt},
  };
  // Compares optionals, so a nullopt row passes only if the function returned no value; an empty
  // string would not match it.
  for (const auto& [in, out] : cases) EXPECT_EQ(parser::compact_bisecting_line(in), out) << in;
}

TEST(GitHistoryParsersTest, Merge) {
  // Only the first command line is kept: "Git Merge feature" is taken for a second one, whatever
  // its case, and dropped along with the hint. The run of blanks after "Auto-merging" shrinks to
  // one, and the closing failure sentence stays in git's words without a mark.
  EXPECT_EQ(process_parser("git merge topic\n"
                           "Git Merge feature\n"
                           "Auto-merging    src/lib.rs\n"
                           "CONFLICT (content): Merge conflict in src/lib.rs\n"
                           "hint: resolve it\n"
                           "Automatic merge failed; fix conflicts and then commit the result.\n",
                           parser::GitMergeParser{}),
            "git merge topic\nAuto-merging src/lib.rs\n!CONFLICT:src/lib.rs\n"
            "Automatic merge failed; fix conflicts and then commit the result.");
  // Two files conflict here, and each !CONFLICT line must stay directly below the Auto-merging
  // line of its own file.
  EXPECT_EQ(process_parser(history_fixture("merge_conflict"), parser::GitMergeParser{}),
            "git merge conflict/a\nAuto-merging README.md\n!CONFLICT:README.md\nAuto-merging src/shared.rs\n"
            "!CONFLICT:src/shared.rs\nAutomatic merge failed; fix conflicts and then commit the result.");
  // A fast-forward keeps its range and stat lines whole.
  EXPECT_EQ(process_parser(history_fixture("merge_fast_forward"), parser::GitMergeParser{}),
            "git merge --ff-only pick/clean\nUpdating 42a9206..57d9a29\nFast-forward\nsrc/picked.rs | 1 +\n"
            "1 file changed, 1 insertion(+)\ncreate mode 100644 src/picked.rs");
}

TEST(GitHistoryParsersTest, Rebase) {
  // "Applying:" becomes AP:, and the success line becomes OK:rebase without the ref name, while
  // the # comment goes. The error line gets the form pinned in NormalizeErrorLine.
  EXPECT_EQ(methods::compact_git_rebase_for_ai("git rebase main\n"
                                               "# comment\n"
                                               "Applying: Add parser\n"
                                               "error: could not apply 1a2b3c4... Add parser\n"
                                               "Successfully rebased and updated refs/heads/topic.\n"),
            "git rebase main\nAP:Add parser\n!error:could not apply 1a2b3c4... Add parser\nOK:rebase");
  // The carriage return of git's progress redraw stays inside its line.
  EXPECT_EQ(methods::compact_git_rebase_for_ai(history_fixture("rebase_conflict")),
            "git rebase conflict/a\nRebasing (1/2)\rAuto-merging src/shared.rs\n!CONFLICT:src/shared.rs\n"
            "!error:could not apply 6221165... Shared from b\nCould not apply 6221165... Shared from b");
}

// This parser works from a list of known lines, so a line it does not recognise is dropped unless
// it reads as a failure. That makes it stricter than the merge parser, which keeps stat lines:
// support for another kind of git line has to be added explicitly or it vanishes from the output.
TEST(GitHistoryParsersTest, CherryPickKeepsOnlyWhatItKnows) {
  // The bracketed commit line is the result and stays. The stat line and the finished progress
  // counters go; in the last case below, a "Counting objects:" line that reports a problem instead
  // of a count is kept and marked.
  EXPECT_EQ(methods::compact_git_cherry_pick_for_ai("git cherry-pick 1a2b3c4\n"
                                                    "[main 1a2b3c4] Fix typo\n"
                                                    " 1 file changed, 2 insertions(+)\n"
                                                    "Enumerating objects: 5, done.\n"
                                                    "Counting objects: 100% (5/5), done.\n"),
            "git cherry-pick 1a2b3c4\n[main 1a2b3c4] Fix typo");
  // One header per block; "To b" is then too short to keep.
  EXPECT_EQ(methods::compact_git_cherry_pick_for_ai("git cherry-pick x\nFrom a\nTo b\n"
                                                    "   1a2b3c4..5d6e7f8  main -> main\n"
                                                    "Auto-merging  a.rs\nOn branch main\n"),
            "git cherry-pick x\nFrom a\n1a2b3c4..5d6e7f8  main -> main\nAuto-merging a.rs\nOn branch main");
  EXPECT_EQ(methods::compact_git_cherry_pick_for_ai(history_fixture("cherry_pick_conflict")),
            "git cherry-pick conflict/a~1\nAuto-merging src/shared.rs\n!CONFLICT:src/shared.rs\n"
            "!error:could not apply c3486c4... Shared from a");
  // Just the command and the bracketed commit line are expected, whereas the revert parser keeps
  // the date, stat and mode lines below its commit line.
  EXPECT_EQ(methods::compact_git_cherry_pick_for_ai(history_fixture("cherry_pick_clean")),
            "git cherry-pick pick/source\n[pick/clean 57d9a29] Add picked module");
  // Of what it does not read, a failure line stays, marked; git's advice
  // does not, whatever it mentions.
  EXPECT_EQ(methods::compact_git_cherry_pick_for_ai(
                "git cherry-pick 1a2b3c4\nerror: untracked files would be overwritten by merge:\n\tsrc/new.c\n"
                "Please move or remove them before you merge.\nAborting\nhint: after resolving the conflicts\n"
                "Counting objects: cannot read pack\nfatal: cherry-pick failed\n"),
            "git cherry-pick 1a2b3c4\n!error:untracked files would be overwritten by merge:\n!Aborting\n"
            "!Counting objects: cannot read pack\n!fatal:cherry-pick failed");
}

// The parser carries state from line to line: a parent or an original date is remembered until the
// next "Reverted commit" line, which prints and uses it up. Such details must therefore come
// before the summary they belong to.
TEST(GitHistoryParsersTest, RevertNamesParentAndDateOnItsFirstSummary) {
  // The parent appears twice, once in its own note line, which is kept, and once in the summary.
  // "This reverts commit" is dropped, and the colon and the full stop at the ends of the other
  // commit lines go.
  EXPECT_EQ(methods::compact_git_revert_for_ai("git revert 1a2b3c4\n"
                                               "Reverting commit 1a2b3c4:\n"
                                               "note: with parent 9f8e7d6\n"
                                               "This reverts commit 1a2b3c4.\n"
                                               "Reverted commit 1a2b3c4.\n"),
            "git revert 1a2b3c4\nReverting commit 1a2b3c4\nnote: with parent 9f8e7d6\n"
            "Reverted commit 1a2b3c4 (parent 9f8e7d6)");
  // With both details known the date comes first, and 2024-01-15 is written as 20240115. The date
  // line itself is not repeated, and the second summary, 5d6e7f8, gets no brackets because the
  // first one has used the details up.
  EXPECT_EQ(methods::compact_git_revert_for_ai("git revert 1a2b3c4\n"
                                               "which was originally committed on 2024-01-15\n"
                                               "note: with parent 9f8e7d6\n"
                                               "Reverted commit 1a2b3c4.\n"
                                               "Reverted commit 5d6e7f8.\n"),
            "git revert 1a2b3c4\nnote: with parent 9f8e7d6\n"
            "Reverted commit 1a2b3c4 (was 20240115; parent 9f8e7d6)\nReverted commit 5d6e7f8");
  // The summary and stat lines of a real revert, and its errors.
  EXPECT_EQ(methods::compact_git_revert_for_ai(history_fixture("revert_commit")),
            "git revert --no-edit HEAD\n[revert/demo 5192604] Revert \"Add picked module\"\n"
            "Date: Mon Apr 1 19:33:20 2024 +0000\n1 file, 1 del\ndelete mode 100644 src/picked.rs");
  // Error and fatal lines are shortened here, but a conflict line stays as git wrote it;
  // normalize_error_line would have turned it into "!CONFLICT:a.rs".
  EXPECT_EQ(methods::compact_git_revert_for_ai("git revert HEAD\nerror: commit 1a2b is a merge\n"
                                               "fatal: revert failed\nCONFLICT (content): in a.rs\n"),
            "git revert HEAD\n!error:commit 1a2b is a merge\n!fatal:revert failed\nCONFLICT (content): in a.rs");
}

TEST(GitHistoryParsersTest, Bisect) {
  // Shows the fallback for compact_bisecting_line: the merge base line has no numbers, so it is
  // kept word for word instead of being lost. The branch sentence is reduced to BR:main.
  EXPECT_EQ(methods::compact_git_bisect_for_ai("git bisect good\n"
                                               "Bisecting: 0 revisions left to test after this (roughly 0 steps)\n"
                                               "We are now on branch 'main'\n"
                                               "Bisecting: a merge base must be tested\n"
                                               "HEAD is now at 1a2b3c4 Fix\n"),
            "git bisect good\nBisecting: 0 left (~0)\nBR:main\nBisecting: a merge base must be tested\n"
            "HEAD is now at 1a2b3c4 Fix");
  // The commit that git checked out for testing keeps its full forty-digit hash; it is not cut to
  // ten digits as in the log output.
  EXPECT_EQ(methods::compact_git_bisect_for_ai(history_fixture("bisect_good")),
            "git bisect good\nBisecting: 4 left (~2)\n[115663e3dac620be2411adf091678a3afe650ab6] Work on tests (1)");
}

// A block holding only a command line and lines the parser drops has no result, so the caller gets
// its text back instead of a bare header. The rebase row shows that the command is matched in any
// case, and the bisect row that leading blanks, empty lines and a carriage return do not count as
// content.
TEST(GitHistoryParsersTest, CommandAndHintLinesAloneAreNothing) {
  // These are named locals because the table below stores their addresses as base-class pointers;
  // temporaries would be gone before the loop runs.
  const parser::GitMergeParser merge;
  const parser::GitRebaseParser rebase;
  const parser::GitCherryPickParser cherry_pick;
  const parser::GitRevertParser revert;
  const parser::GitBisectParser bisect;
  const std::pair<const vcs_plugin::kit::VcsParser*, std::string_view> cases[] = {
      {&merge, "git merge x\nhint: y\n"},
      {&rebase, "GIT REBASE x\n(use \"git rebase --abort\")\n# todo\n"},
      {&cherry_pick, "git cherry-pick x\nhint: y\nremote: Total 3\nshort\n"},
      {&revert, "git revert x\nThis reverts commit 1a2b3c4.\n"},
      {&bisect, "\n  git bisect run\r\n\n"},
  };
  for (auto [p, block] : cases) {
    // parse itself must report no value, so that an empty block is told apart from one that was
    // rendered to something.
    EXPECT_FALSE(p->parse(block).has_value()) << block;
    // Without a value, process_parser hands the block back byte for byte, hints, line feeds and
    // carriage return included. This is the same path by which a lone "git diff" line keeps its
    // final line feed.
    EXPECT_EQ(process_parser(block, *p), block);
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin
