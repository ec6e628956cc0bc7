// The worktree list summary and the help, grep and stash compactors.
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git_history_fixtures.hpp"
#include "plugins/vcs_git_plugin/help_grep_stash.hpp"
#include "plugins/vcs_git_plugin/worktree.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {
namespace {

using testing::history_fixture;

// The shared part here is the whole of the first path, /home/dev/shop, so its row becomes "$P0"
// and the other "$P0-hotfix". The name is defined once in the "[paths]" line, which must come
// before the rows that use it. The real listing also shows an underscore following the shared
// part.
TEST(GitWorktreeTest, SharedDirectoryNamedOnce) {
  EXPECT_EQ(compact_git_worktree_for_ai("git worktree list\n"
                                        "/home/dev/shop         4f2a9c1 [main]\n"
                                        "/home/dev/shop-hotfix  9b8e7f6 [hotfix]\n"),
            "git worktree list\n[paths] $P0=/home/dev/shop\n$P0 4f2a9c1 [main]\n$P0-hotfix 9b8e7f6 [hotfix]");
  EXPECT_EQ(compact_git_worktree_for_ai(history_fixture("worktree_list")),
            "git worktree list\n[paths] $P0=/tmp/qx-git-history/shop\n$P0 1992317 [main]\n"
            "$P0-hotfix 1992317 [hotfix]\n$P0-review 094a030 [topic/parser]\n$P0_detached 2673674 (detached HEAD)");
}

// Paths are written in full when no usable shared part exists: app1 and app2 differ right after
// "/srv/app", with no separator there. The command line is put out in lower case. A single short
// worktree is returned untouched, newline included. In the last check the accented letters are the
// UTF-8 bytes C3 A9 and C3 A8, so a prefix taken byte by byte would end in the middle of a letter.
TEST(GitWorktreeTest, PlainFormAndFallbacks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // The shared part goes on with no separator.
      {"GIT WORKTREE LIST\n/srv/app1    1a2b3c4 [a]\n/srv/app2    5d6e7f8 [b]\n",
       "git worktree list\n/srv/app1 1a2b3c4 [a]\n/srv/app2 5d6e7f8 [b]"},
      // Too short a prefix.
      {"git worktree list\n/a/x    1a2b3c4 [a]\n/a/y    5d6e7f8 [b]\n",
       "git worktree list\n/a/x 1a2b3c4 [a]\n/a/y 5d6e7f8 [b]"},
      // A row of one word has no trailing blank.
      {"git worktree list\n/srv/tree/bare\n/srv/tree/bare-two          1a2b3c4 [b]\n",
       "git worktree list\n[paths] $P0=/srv/tree/bare\n$P0\n$P0-two 1a2b3c4 [b]"},
      // One short worktree: the rewrite would be longer.
      {"git worktree list\n/srv/one 1a2b3c4 [main]\n", "git worktree list\n/srv/one 1a2b3c4 [main]\n"},
      {"\n  git worktree list  \n\n", "git worktree list"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(compact_git_worktree_for_ai(in), out) << in;
  // Names that part inside an accented letter share what stands before it.
  EXPECT_EQ(compact_git_worktree_for_ai("git worktree list\n/home/dev/caf\xc3\xa9   1a2b3c4 [a]\n"
                                        "/home/dev/caf\xc3\xa8   5d6e7f8 [b]\n"),
            "git worktree list\n/home/dev/caf\xc3\xa9 1a2b3c4 [a]\n/home/dev/caf\xc3\xa8 5d6e7f8 [b]");
}

TEST(GitHelpTest, Rules) {
  // Several blank lines shrink to one, even at the start, but a text of blanks alone gives an
  // empty string and not the input. Deeply indented option lines are joined to the "usage:" line,
  // while the less indented "next line" stays separate. Lines led by spaces are trimmed and their
  // runs collapsed; a line led by a tab is left alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"para one\n\n\n\npara two\n", "para one\n\npara two"},
      {"\nfirst\n", "\nfirst"},
      {"usage: git tag [-a]\n        [-m <msg>]\n        <tagname>\n    next line\n",
       "usage: git tag [-a] [-m <msg>] <tagname>\nnext line"},
      {"Usage: git x\n   [-a]\n", "Usage: git x\n[-a]"},
      {"    -q, --quiet        be quiet   \n\t-v  tabbed\n", "-q, --quiet be quiet\n\t-v  tabbed"},
      {"\n\n  \n", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(compact_git_help_for_ai(in), out) << in;
  // The fixture is checked at its start and at one wrapped synopsis. There the first continuation
  // is joined to the "or:" line and the next begins a line of its own, so the newline before "[-u"
  // is part of what is expected.
  const std::string help = compact_git_help_for_ai(history_fixture("help_stash"));
  EXPECT_TRUE(help.starts_with("git stash -h\nusage: git stash list [<log-options>]\n"
                               "or: git stash show [-u | --include-untracked | --only-untracked]"))
      << help;
  EXPECT_NE(help.find("or: git stash [push [-p | --patch] [-S | --staged] [-k | --[no-]keep-index] [-q | --quiet]\n"
                      "[-u | --include-untracked]"),
            std::string::npos)
      << help;
}

TEST(GitGrepTest, CommandOnceAndMatchesAsPrinted) {
  // Blank lines go and the first line is trimmed, but matches keep their inner spacing, since that
  // is file content. A second command line further down stays in its place and separates the two
  // sets of matches.
  EXPECT_EQ(compact_git_grep_for_ai("\n  git grep -n TODO \n\nsrc/a.rs:3:  // TODO x\n\n"
                                    "git grep -n TODO\ndocs/b.md:1:TODO\n"),
            "git grep -n TODO\nsrc/a.rs:3:  // TODO x\ngit grep -n TODO\ndocs/b.md:1:TODO");
  EXPECT_EQ(compact_git_grep_for_ai("\n \n"), "\n \n");
  EXPECT_EQ(compact_git_grep_for_ai(""), "");
}

// compact_git_stash_for_ai hands back the same shortened form for a listing as the list function
// called directly below.
TEST(GitStashTest, ListingLosesItsReferences) {
  EXPECT_EQ(compact_git_stash_for_ai("git stash list\nstash@{0}: WIP on main: 1a2b3c4 fix parser\n"),
            "git stash list\nWIP on main: 1a2b3c4 fix parser");
  // The reference goes only in its exact form: an unclosed brace or a capital S leaves the line as
  // it was. "stash@{1}:" has nothing after it and disappears altogether, and the doubled colon
  // after stash@{4} goes with the reference. The command comes out in lower case.
  EXPECT_EQ(compact_git_stash_list_for_ai("GIT STASH LIST\nstash@{1}:\nstash@{2 broken\nStash@{3}: x\n\n"
                                          "stash@{4}:: On main: y\n"),
            "git stash list\nstash@{2 broken\nStash@{3}: x\nOn main: y");
  EXPECT_EQ(compact_git_stash_for_ai(history_fixture("stash_list")),
            "git stash list\nWIP on main: 2673674 Merge branch 'main' of /tmp/qx-git-history/origin\n"
            "On main: first wip");
  // The listing command may stand on a later line, with blanks around it and in any case. It has
  // to be the whole line, though: with an option such as --date=relative the text does not count
  // as a plain listing.
  EXPECT_TRUE(is_git_stash_list("x\n  Git Stash List \n"));
  EXPECT_FALSE(is_git_stash_list("git stash list --date=relative\n"));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin::methods
