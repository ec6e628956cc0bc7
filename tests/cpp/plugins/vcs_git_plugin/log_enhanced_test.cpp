// The log entry's graph and reflog pre-passes, its two line filters, and the
// interactive rebase summary, over hand-made and real git output.
#include "plugins/vcs_git_plugin/log_enhanced.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git_history_fixtures.hpp"
#include "plugins/vcs_git_plugin/rebase.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {
namespace {

using testing::history_fixture;

// "* a000001 c01" ... for `n` entries, under the command line.
std::string oneline_graph(int n) {
  std::string text = "git log --graph --oneline\n";
  for (int i = 1; i <= n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "* a%06d c%02d\n", i, i);
    text += line;
  }
  return text;
}

TEST(GitLogGraphTest, ElevenEntriesAreSummarised) {
  const std::string expected = "git log --graph --oneline\n[GRAPH] 11 commits (use --no-graph for details)\n"
             "a000001 c01\na000002 c02\na000003 c03\na000004 c04\na000005 c05\n"
             "a000006 c06\na000007 c07\na000008 c08\na000009 c09\na000010 c10\n"
             "... (1 more commits omitted)";
  EXPECT_EQ(compress_log_graph(oneline_graph(11)), expected);
  // Ten are listed whole.
  EXPECT_EQ(compress_log_graph(oneline_graph(10)),
            "git log --graph --oneline\na000001 c01\na000002 c02\na000003 c03\na000004 c04\na000005 c05\n"
            "a000006 c06\na000007 c07\na000008 c08\na000009 c09\na000010 c10");
}

TEST(GitLogGraphTest, OnlyTheLeadingGlyphsGo) {
  EXPECT_EQ(compress_log_graph("git log --graph\n"
                               "* 1a2b3c4 (origin/main) Fix src/a.rs\n"
                               "|\\  \n"
                               "| * 5d6e7f8 Merge a|b \\o/\n"
                               "|/\n"
                               "* 9f8e7d6\n"
                               "not a graph line\n"
                               "\n"),
            "git log --graph\n1a2b3c4 (origin/main) Fix src/a.rs\n5d6e7f8 Merge a|b \\o/");
  // Off the graph only a failure line stays, in its place among the entries
  // shown and after them.
  std::string warned = oneline_graph(11);
  warned.insert(warned.find("* a000002"), "warning: refname 'main' is ambiguous.\n");
  warned += "fatal: could not read the rest of the history\n";
  EXPECT_EQ(compress_log_graph(warned),
            "git log --graph --oneline\n[GRAPH] 11 commits (use --no-graph for details)\n"
            "a000001 c01\nwarning: refname 'main' is ambiguous.\na000002 c02\na000003 c03\na000004 c04\n"
            "a000005 c05\na000006 c06\na000007 c07\na000008 c08\na000009 c09\na000010 c10\n"
            "fatal: could not read the rest of the history\n... (1 more commits omitted)");
  // Connectors and one-word entries only: the block as it was.
  const std::string_view bare = "git log --graph\n|\\\n* 1a2b3c4\n|/\n";
  EXPECT_EQ(compress_log_graph(bare), bare);
  EXPECT_EQ(compress_log_graph("git log\nplain line\n"), "git log\nplain line\n");
  EXPECT_EQ(compress_log_graph(""), "");
}

TEST(GitLogGraphTest, RealGraphWithMerges) {
  const std::string out = compress_log_graph(history_fixture("log_graph_merges"));
  EXPECT_TRUE(out.starts_with("git log --graph --oneline --decorate main\n"
                              "[GRAPH] 20 commits (use --no-graph for details)\n"
                              "42a9206 (HEAD -> main, tag: v1.0, origin/main) Merge branch 'topic/tests'\n"
                              "3e85e49 (topic/tests) Work on tests (3)\n"))
      << out;
  EXPECT_TRUE(out.ends_with("\n... (10 more commits omitted)")) << out;
}

TEST(GitLogEntryTest, PrePassNotesOutliveTheLogParser) {
  // The log parser keeps commits only; the counts of what the pre-pass left
  // out stay, and the decorations keep their slashes.
  const std::string out = compact_git_log_enhanced(history_fixture("log_graph_merges"));
  EXPECT_TRUE(out.starts_with("git log --graph --oneline --decorate main\n"
                              "[GRAPH] 20 commits (use --no-graph for details)\n"))
      << out;
  EXPECT_NE(out.find("(HEAD -> main, tag: v1.0, origin/main) Merge branch 'topic/tests'"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\n... (10 more commits omitted)")) << out;

  // In the full format the omission line is no message text of the last
  // commit shown.
  const std::string full = compact_git_log_enhanced(history_fixture("log_graph_full"));
  EXPECT_TRUE(full.starts_with("git log --graph --stat -n 4 main\n[GRAPH] 23 commits (use --no-graph for details)\n"))
      << full;
  EXPECT_TRUE(full.ends_with(" Work on tests (3)\n... (13 more commits omitted)")) << full;

  const std::string reflog = compact_git_log_enhanced(history_fixture("reflog_long"));
  EXPECT_TRUE(reflog.starts_with("git reflog\n[REFLOG] 44 entries (first 20 shown, 24 omitted)\n")) << reflog;
  EXPECT_EQ(reflog.find("HEAD@{20}"), std::string::npos) << reflog;
}

TEST(GitReflogTest, MoreThanTwentyEntriesAreSummarised) {
  std::string text = "git reflog\n";
  for (int i = 0; i < 21; ++i) text += "1a2b3c4 HEAD@{" + std::to_string(i) + "}: checkout: moving\n";
  const std::string out = compress_reflog(text);
  EXPECT_TRUE(out.starts_with("git reflog\n[REFLOG] 21 entries (first 20 shown, 1 omitted)\n"
                              "1a2b3c4 HEAD@{0}: checkout: moving\n"))
      << out;
  EXPECT_TRUE(out.ends_with("1a2b3c4 HEAD@{19}: checkout: moving")) << out;
  EXPECT_EQ(out.find("HEAD@{20}"), std::string::npos);
  // Twenty: unchanged.
  const std::string twenty = text.substr(0, text.rfind("1a2b3c4 HEAD@{20}"));
  EXPECT_EQ(compress_reflog(twenty), twenty);
  // A failure line stays past the entries left out.
  EXPECT_TRUE(compress_reflog(text + "warning: log for 'HEAD' is incomplete\n")
                  .ends_with("1a2b3c4 HEAD@{19}: checkout: moving\nwarning: log for 'HEAD' is incomplete"));

  const std::string long_reflog = history_fixture("reflog_long");
  const std::string summary = compress_reflog(long_reflog);
  EXPECT_TRUE(summary.starts_with("git reflog\n[REFLOG] 44 entries (first 20 shown, 24 omitted)\n")) << summary;
}

TEST(GitLogEntryTest, PrePassesFollowTheFirstLine) {
  // A blank first line: neither pre-pass runs, and the log parser does not
  // read graph remnants; nothing shorter, so the block comes back.
  const std::string graph = "\n" + oneline_graph(12);
  EXPECT_EQ(compact_git_log_enhanced(graph).find("[GRAPH]"), std::string::npos);
  // "--graph" wins over "reflog".
  std::string both = "git log --graph --walk-reflogs\n";
  for (int i = 0; i < 25; ++i) both += "* 1a2b3c4 HEAD@{" + std::to_string(i) + "}: x\n";
  EXPECT_NE(compact_git_log_enhanced(both).find("[GRAPH] 25 commits"), std::string::npos);
  EXPECT_EQ(compact_git_log_enhanced(both).find("[REFLOG]"), std::string::npos);
  // Never longer than the block.
  for (std::string_view name : {"log_graph_merges", "log_graph_full", "reflog_long"}) {
    const std::string text = history_fixture(name);
    EXPECT_LE(compact_git_log_enhanced(text).size(), text.size()) << name;
  }
  EXPECT_EQ(compact_git_log_enhanced(""), "");
}

TEST(GitLogEntryTest, Filters) {
  EXPECT_EQ(compact_git_rebase_todo_for_ai("a\n  # note\n\nb"), "a\n\nb\n");
  EXPECT_EQ(compact_git_rebase_todo_for_ai("# one\n  #two\n"), "# one\n  #two\n");
  EXPECT_EQ(compact_git_rebase_todo_for_ai(""), "");
  EXPECT_EQ(compact_redundant_git_tag_commands_for_ai("x\n  GIT TAG \ngit tag -l\ngit tag"), "x\ngit tag -l\n");
  EXPECT_EQ(compact_redundant_git_tag_commands_for_ai("git tag\n"), "git tag\n");
}

// The todo list of an interactive rebase with three picks.
constexpr std::string_view kTodo =
    "git rebase -i HEAD~3\n"
    "pick 1a2b3c4 Add parser\n"
    "pick 5d6e7f8 Add tests\n"
    "  pick 9f8e7d6 Fix typo\n"
    "\n"
    "# Rebase 0a1b2c3..9f8e7d6 onto 0a1b2c3 (3 commands)\n"
    "#\n"
    "# Commands:\n"
    "# p, pick <commit> = use commit\n"
    "   # indented comment\n";

TEST(GitRebaseInteractiveTest, SummaryLineAndPicks) {
  EXPECT_EQ(compress_rebase_interactive(kTodo),
            "git rebase -i HEAD~3\n[REBASE] 3 commits (interactive mode, help suppressed)\n"
            "pick 1a2b3c4 Add parser\npick 5d6e7f8 Add tests\n  pick 9f8e7d6 Fix typo");
  EXPECT_EQ(compact_git_rebase_enhanced(kTodo),
            "git rebase -i HEAD~3\n[REBASE] 3 commits (interactive mode, help suppressed)\n"
            "pick 1a2b3c4 Add parser\npick 5d6e7f8 Add tests\npick 9f8e7d6 Fix typo");
}

TEST(GitRebaseInteractiveTest, Counts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Singular: no " commands)", dropped like any comment.
      {"git rebase -i\npick a x\n# Rebase a..b onto c (1 command)\n", "git rebase -i\npick a x"},
      {"git rebase -i\npick a x\n# Rebase a..b onto c (0 commands)\n", "git rebase -i\npick a x"},
      {"git rebase -i\npick a x\n# Rebase a..b onto c (+2 commands)\n",
       "git rebase -i\n[REBASE] 2 commits (interactive mode, help suppressed)\npick a x"},
      {"git rebase -i\npick a x\n# Rebase a..b onto c (two commands)\n", "git rebase -i\npick a x"},
      {"git rebase -i\npick a x\n# Rebase a..b onto c (-2 commands)\n", "git rebase -i\npick a x"},
      // A later summary overrides; one without "(" keeps the count.
      {"git rebase -i\n# Rebase x (5 commands)\n# Rebase y (7 commands)\n# Rebase z commands)\npick a x\n",
       "git rebase -i\n[REBASE] 7 commits (interactive mode, help suppressed)\npick a x"},
      // A blank header goes with the final trim.
      {"  \npick a x\n# Rebase y (2 commands)\n",
       "[REBASE] 2 commits (interactive mode, help suppressed)\npick a x"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(compress_rebase_interactive(in), out) << in;
}

TEST(GitRebaseInteractiveTest, RealTodoList) {
  EXPECT_EQ(compact_git_rebase_enhanced(history_fixture("rebase_interactive_todo")),
            "git rebase -i HEAD~3\n[REBASE] 3 commits (interactive mode, help suppressed)\n"
            "pick 710aa18 Rebase me 1\npick e208c62 Rebase me 2\npick b5c3fff Rebase me 3\n"
            "\x1b[KSuccessfully rebased and updated refs/heads/topic/rebase-i.");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin::methods
