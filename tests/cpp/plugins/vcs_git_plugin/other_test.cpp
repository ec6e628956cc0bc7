// The git subcommand dispatcher, and git history and remote output taking
// its route through the version-control plugin in the AI-compact mode.
#include "plugins/vcs_git_plugin/other.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git_history_fixtures.hpp"
#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_git_plugin {
namespace {

using testing::history_fixture;

using vcs_plugin::testing::fixture_capabilities;

std::string dispatch(std::string_view text) { return methods::compact_git_other_for_ai(text, fixture_capabilities()); }

TEST(GitDispatcherTest, HelpForms) {
  // Help text loses its runs of blank lines; that shows the help compactor ran.
  for (std::string_view command : {"GIT --HELP", "git help log", "git", "git -h", "Git Help"}) {
    const std::string text = std::string(command) + "\nusage: git x\n\n\n   -a    all\n";
    EXPECT_EQ(dispatch(text), std::string(command) + "\nusage: git x\n\n-a all") << command;
  }
}

TEST(GitDispatcherTest, OtherBlocksComeBackUnchanged) {
  const std::string_view blocks[] = {
      "hg push\npushing to /srv/hg\n",
      "git status\nOn branch main\nnothing to commit, working tree clean\n",
      "git log --oneline\n1a2b3c4 x\n",
      "git frobnicate\n   spaced    out\n",
      "make all\n",
      "",
  };
  for (std::string_view block : blocks) EXPECT_EQ(dispatch(block), block) << block;
}

TEST(GitDispatcherTest, SubcommandsReachTheirCompactors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"git remote -v\norigin /srv/a (fetch)\norigin /srv/a (push)\n", "git remote -v\norigin /srv/a (fetch/push)"},
      // The tag parser drops only a command line that starts "git tag".
      {"git -C /repo tag -l\nv1\n\n", "git -C /repo tag -l\ngit -C /repo tag -l\nv1"},
      {"git stash list\nstash@{0}: WIP on main: 1a2b3c4 fix parser\n",
       "git stash list\nWIP on main: 1a2b3c4 fix parser"},
      {"git grep x\n\na:1:x\n", "git grep x\na:1:x"},
      {"git bisect bad\nBisecting: 12 revisions left to test after this (roughly 4 steps)\n",
       "git bisect bad\nBisecting: 12 left (~4)"},
      {"git worktree list\n/home/dev/shop         4f2a9c1 [main]\n/home/dev/shop-hotfix  9b8e7f6 [hotfix]\n",
       "git worktree list\n[paths] $P0=/home/dev/shop\n$P0 4f2a9c1 [main]\n$P0-hotfix 9b8e7f6 [hotfix]"},
      {"git cherry-pick x\nCONFLICT (content): Merge conflict in src/main.rs\n", "git cherry-pick x\n!CONFLICT:src/main.rs"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(dispatch(in), out) << in;
  // Without a capability that knows git only the help forms are served.
  EXPECT_EQ(methods::compact_git_other_for_ai(cases[0].first, vcs_plugin::testing::no_capabilities()),
            cases[0].first);
}

// A "vcs" capability without intents: the git backend's own detectors
// choose the route.
const vcs_plugin::testing::Capabilities& plain_vcs_capabilities() {
  static const vcs_plugin::testing::Capabilities caps{vcs_plugin::testing::vcs_capability()};
  return caps;
}

// The plugin in the AI-compact mode, with a dictionary.
struct AiCompact {
  test_support::PluginHarness harness = test_support::PluginHarness::with_dictionary();
  vcs_plugin::VcsPlugin plugin{vcs_plugin::VcsSettings{}};
  explicit AiCompact(const vcs_plugin::testing::Capabilities& caps = plain_vcs_capabilities()) {
    harness.switches().vcs_ai_compact = true;
    harness.switches().route_capabilities = &caps;
  }
  std::pair<std::string, std::string> compress(std::string_view text) {
    const core::plugin::CompressResult result = harness.run(plugin, text);
    std::string mode;
    if (result.metadata && result.metadata->contains("mode")) mode = result.metadata->at("mode");
    return {result.tokens.empty() ? "" : std::string(result.tokens[0].str()), mode};
  }
};

struct RouteCase {
  std::string_view fixture;
  std::string_view expected;
  std::string_view mode;
};

// Real outputs through the backend and the route's finishing passes (which
// shorten git's own acknowledgement lines, "Auto-merging x" to "auto:x").
TEST(GitAiCompactRouteTest, HistoryAndRemoteOutputs) {
  const RouteCase cases[] = {
      {"merge_conflict",
       "git merge conflict/a\nauto:README.md\n!CONFLICT:README.md\nauto:src/shared.rs\n!CONFLICT:src/shared.rs\n"
       "merge failed: fix conflicts then commit\n",
       "ai-compact-log"},
      {"cherry_pick_conflict",
       "git cherry-pick conflict/a~1\nauto:src/shared.rs\n!CONFLICT:src/shared.rs\n"
       "!error:could not apply c3486c4... Shared from a\n",
       "ai-compact-log"},
      {"push_rejected",
       "git push origin main\nTo /tmp/qx-git-history/origin.git\n! [rejected]        main -> main (non-fast-forward)\n"
       "error: failed to push some refs to '/tmp/qx-git-history/origin.git'\n",
       "ai-compact-log"},
      {"fetch_updates",
       "git fetch origin\nFrom /tmp/qx-git-history/origin\n57d9a29..275d3a7  main               -> origin/main\n"
       "* [new branch]      feature/remote-new -> origin/feature/remote-new\n"
       "* [new tag]         v1.1               -> v1.1\n",
       "ai-compact-log"},
      {"submodule_update",
       "git submodule update --init\nvendor/lib  (/tmp/qx-git-history/lib.git) registered for path 'vendor/lib'\n"
       "Cloning into '/tmp/qx-git-history/fresh/vendor/lib'...\ndone.\n"
       "vendor/lib @b1500983b4b51124b7c475312518662945da69b2\n",
       "ai-compact-log"},
      {"rebase_interactive_todo",
       "git rebase -i HEAD~3\n[REBASE] 3 commits (interactive mode, help suppressed)\npick 710aa18 Rebase me 1\n"
       "pick e208c62 Rebase me 2\npick b5c3fff Rebase me 3\nSuccessfully rebased and updated refs/heads/topic/rebase-i.\n",
       "ai-compact-log"},
      {"bisect_start",
       "git bisect start main main~8\nBisecting: 8 left (~3)\n[b68bcc1dbe0e431c2d69ffee65c5b7dcee8cc7f4] Work on cache (2)\n",
       "ai-compact-log"},
      {"log_graph_merges",
       "git log --graph --oneline --decorate main\n[GRAPH] 20 commits (use --no-graph for details)\n"
       "42a9206 (HEAD -> main, tag: v1.0, origin/main) Merge branch 'topic/tests'\n"
       "3e85e49 (topic/tests) Work on tests (3)\n466b4f4 Work on tests (2)\n115663e Work on tests (1)\n"
       "bd97b7b Note tests on main\n124deee Merge branch 'topic/cache'\nddb99bd (topic/cache) Work on cache (3)\n"
       "b68bcc1 Work on cache (2)\nf4bafe4 Work on cache (1)\nebc2f62 Note cache on main\n"
       "... (10 more commits omitted)\n",
       "ai-compact-log"},
      // "git stash list" is no row of the stash parser: the log entry runs,
      // and its parser reads no commit in it.
      {"stash_list",
       "git stash list\nstash@{0}: WIP on main: 2673674 Merge branch 'main' of /tmp/qx-git-history/origin\n"
       "stash@{1}: On main: first wip\n",
       "ai-compact-log"},
      {"worktree_list",
       "git worktree list\n[paths] $P0=/tmp/qx-git-history/shop\n$P0 1992317 [main]\n$P0-hotfix 1992317 [hotfix]\n"
       "$P0-review 094a030 [topic/parser]\n$P0_detached 2673674 (detached HEAD)\n",
       "ai-compact-other"},
  };
  for (const RouteCase& c : cases) {
    AiCompact ai;
    EXPECT_EQ(ai.compress(history_fixture(c.fixture)),
              (std::pair<std::string, std::string>{std::string(c.expected), std::string(c.mode)}))
        << c.fixture;
  }
}

// git grep's hits name their files as written: its row takes the short
// chain (the dispatcher's text when not longer), with no path references or
// inline dictionary; blame beside it takes the route's whole chain.
TEST(GitAiCompactRouteTest, GrepKeepsItsPathsAsWritten) {
  const std::string_view grep =
      "git grep -n parse\n/home/dev/shop/src/parser/lexer.rs:12:fn parse() {}\n"
      "/home/dev/shop/src/parser/lexer.rs:40:    parse();\n/home/dev/shop/src/parser/mod.rs:3:use parse;\n";
  AiCompact ai;
  const auto [text, mode] = ai.compress(grep);
  EXPECT_EQ(mode, "ai-compact-other");
  EXPECT_EQ(text.find("$P"), std::string::npos) << text;
  EXPECT_EQ(text.find("[paths]"), std::string::npos) << text;
  EXPECT_NE(text.find("/home/dev/shop/src/parser/lexer.rs:12:"), std::string::npos) << text;
}

TEST(GitAiCompactRouteTest, IntentsSendOtherSubcommandsToTheDispatcher) {
  // The fixture capability names intents for status and stash only, so
  // every other subcommand takes the other route, where the dispatcher
  // serves those it knows.
  const RouteCase cases[] = {
      {"remote_verbose",
       "git remote -v\nbackup /tmp/qx-git-history/origin.git (fetch/push)\n"
       "origin /tmp/qx-git-history/origin.git (fetch/push)\n",
       "ai-compact-other"},
      {"push_rejected",
       "git push origin main\nTo /tmp/qx-git-history/origin.git\n! [rejected]        main -> main (non-fast-forward)\n"
       "error: failed to push some refs to '/tmp/qx-git-history/origin.git'\n",
       "ai-compact-other"},
      // No dispatcher entry for merge: only the finishing passes touch it.
      {"merge_conflict",
       "git merge conflict/a\nauto:README.md\nCONFLICT (add/add): Merge conflict in README.md\nauto:src/shared.rs\n"
       "CONFLICT (add/add): Merge conflict in src/shared.rs\nmerge failed: fix conflicts then commit\n",
       "ai-compact-other"},
  };
  for (const RouteCase& c : cases) {
    AiCompact ai(fixture_capabilities());
    EXPECT_EQ(ai.compress(history_fixture(c.fixture)),
              (std::pair<std::string, std::string>{std::string(c.expected), std::string(c.mode)}))
        << c.fixture;
  }
}

TEST(GitAiCompactRouteTest, RebaseRowsFollowTheFirstArgument) {
  AiCompact ai;
  // Without -i the rebase parser alone runs: no summary line.
  const std::string todo = history_fixture("rebase_interactive_todo");
  const std::string plain = "git rebase HEAD~3" + todo.substr(todo.find('\n'));
  const auto [out, mode] = ai.compress(plain);
  EXPECT_EQ(out.find("[REBASE]"), std::string::npos) << out;
  EXPECT_TRUE(out.starts_with("git rebase HEAD~3\npick 710aa18 Rebase me 1\n")) << out;
  EXPECT_EQ(ai.compress("git rebase --interactive main\npick 1a2b3c4 x\n# Rebase a..b onto c (1 command)\n").first,
            "git rebase --interactive main\npick 1a2b3c4 x\n");
}

TEST(GitAiCompactRouteTest, ModeOffLeavesTheBlock) {
  test_support::PluginHarness harness;
  harness.switches().route_capabilities = &fixture_capabilities();
  const vcs_plugin::VcsPlugin plugin{vcs_plugin::VcsSettings{}};
  const std::string text = history_fixture("merge_conflict");
  const core::plugin::CompressResult result = harness.run(plugin, text);
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].str(), text);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin
