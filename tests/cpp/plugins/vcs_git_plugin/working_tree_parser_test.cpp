// The working-tree commands: rm, restore, switch, checkout, reset, clean
// and stash, each under its echoed command line.
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace working_tree_parser_test {

// The parser is held by reference because VcsParser is an abstract base and cannot be stored by
// value. It must outlive the table, so the parsers are named locals declared before it.
struct Case {
  std::string_view name;
  const vcs_plugin::kit::VcsParser& parser;
  std::string_view input;
  std::string_view output;
};

TEST(GitWorkingTreeParserTest, Forms) {
  const GitRmParser rm;
  const GitRestoreParser restore;
  const GitSwitchParser switch_;
  const GitCheckoutParser checkout;
  const GitResetParser reset;
  const GitCleanParser clean;
  const GitStashParser stash;
  // rm writes one D line for a path however often it is reported, and an unclosed "rm 'x" stays as
  // text. Its command is dropped when repeated in capitals, but restore keeps "Git restore ." and
  // drops only the lower-case form. Switch keeps the hint that checkout drops, and stars a newly
  // created branch. In clean, "Would remove" gives "?" and "Removing" gives D.
  const Case cases[] = {
      {"rm: one record per path", rm,
       "git rm -r src\nrm 'src/a.rs'\nrm 'src/a.rs'\ndeleted: src/a.rs\nremove 'src/b.rs'\nGIT RM -r src\n"
       "rm 'x\nhint: use --cached\nfatal: pathspec 'x' did not match any files\nrm 'x'\n",
       "git rm -r src\nD src/a.rs\nD src/b.rs\nrm 'x\nfatal: pathspec 'x' did not match any files\nD x"},
      {"restore", restore,
       "git restore --staged a\nRestored path:   a/b.txt\nDiscarded changes in  c.rs\nGit restore .\nok\n"
       "git restore .\n",
       "git restore --staged a\nRestored: a/b.txt\nDiscarded: c.rs\nGit restore .\nok"},
      {"switch", switch_,
       "git switch -c topic\nSwitched to a new branch 'topic'\nSwitched to branch 'main\nSwitched to branch ''\n"
       "Previous HEAD position was 1a2b3c4 Fix typo\nPrevious HEAD position was\nhint: x\n",
       "git switch -c topic\nBR:*topic\nBR:main\nBR:\nBR:prev@1a2b3c4\nPrevious HEAD position was\nhint: x"},
      {"checkout drops hints", checkout,
       "git checkout main\nSwitched to branch 'main'\nhint: x\n(use \"git push\")\nHEAD is now at 1a2b3c4 Fix\n",
       "git checkout main\nBR:main\nHEAD is now at 1a2b3c4 Fix"},
      {"reset", reset,
       "git reset HEAD\nCommit 'abc' x\nUnstaged changes after reset:\nM\tREADME.md\nM  src/lib.rs\n"
       "HEAD is now at 1a2b3c4 Fix typo\n",
       "git reset HEAD\nCH:abc\nM\tREADME.md\nM src/lib.rs\nHEAD is now at 1a2b3c4 Fix typo"},
      {"clean", clean,
       "git clean -n -d\nWould remove build/\nRemoving  tmp.log\nDry run complete\nhint: x\nkept\n",
       "git clean -n -d\n? build/\nD tmp.log\nkept"},
      {"stash pop", stash,
       "git stash pop\nOn branch main\n src/a.rs | 2 +-\n 2 files changed, 3 insertions(+)\n"
       "Changes not staged for commit:\n  (use \"git add <file>...\")\n\tmodified:   src/a.rs\n"
       "Saved working directory and index state WIP on main: 1a2b3c4 Fix\n"
       "Dropped refs/stash@{0} (4f2a9c1e)\n",
       "git stash pop\nsrc/a.rs | 2 +-\n2 files, 3 ins\nSaved working directory and index state WIP on main: 1a2b3c4 "
       "Fix\nBR:main\nM src/a.rs\nDropped refs/stash@{0} (4f2a9c1e)"},
  };
  // For stash pop the output order differs from the input order. The file statistics and the
  // "Saved" line come first, then the branch, the changed file and the "Dropped" line, although
  // "On branch main" was read before any of them. A reset row split by a tab keeps the tab, while
  // a run of blanks shrinks to one.
  for (const Case& c : cases) EXPECT_EQ(methods::process_parser(c.input, c.parser), c.output) << c.name;
}

// The command line and hints do not count as records, and neither does "No local changes to save".
// Returning the input whole keeps that last message, which would otherwise be lost behind a bare
// command line.
TEST(GitWorkingTreeParserTest, NothingRecognisedGivesTheTextBack) {
  const GitResetParser reset;
  const GitStashParser stash;
  const GitRmParser rm;
  // Pointers stand in for the parsers so that one table can hold three different classes; the
  // objects above must stay alive while it is read.
  const std::pair<const vcs_plugin::kit::VcsParser*, std::string_view> cases[] = {
      {&reset, "git reset --hard\n"},
      {&stash, "git stash\nNo local changes to save\n"},
      {&rm, "git rm x\nhint: y\n"},
  };
  for (auto [parser, input] : cases) EXPECT_EQ(methods::process_parser(input, *parser), input);
}

// The blank after "hint:" is part of the match, so "hint:x" is ordinary text. A bracketed line
// counts only when it advises a git command, which keeps other "(use ...)" lines in the output.
TEST(GitWorkingTreeParserTest, HintLines) {
  const std::pair<std::string_view, bool> cases[] = {
      {"hint: use x", true}, {"(use \"git add\")", true}, {"(use \"other\")", false}, {"hint:x", false},
  };
  for (auto [line, expected] : cases) EXPECT_EQ(is_git_hint_line(line), expected) << line;
}

}  // namespace working_tree_parser_test
}  // namespace quellarix::plugins::vcs_git_plugin::parser
