/*
 * Checks which route the plugin picks for a text and what the result of a whole run then looks
 * like. A deployment pairs the plugin, under its built-in settings, with one list of capabilities.
 * The route tests settle the tool first and then call select_route, while the whole-result tests
 * run the plugin through a harness whose switches point at the same list. Some texts stand in both
 * route tables with different outcomes: "hg status" takes the line path with the built-in
 * capability alone and is a status with the fixture directory.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

using test_support::PluginHarness;
using MetadataMap = core::plugin::MetadataMap;

// The plugin with the built-in settings, and calls that bring `capabilities`
// as their run-route capabilities.
class Deployment {
 public:
  // Keeps the address of the list, so the list must outlive this object and the harnesses it hands
  // out; a temporary would leave them with a dangling pointer.
  explicit Deployment(const testing::Capabilities& capabilities)
      : capabilities_(&capabilities), routes_(capabilities) {}

  const VcsPlugin& plugin() const { return plugin_; }
  const VcsRouteContext& routes() const { return routes_; }
  // A harness whose calls carry the deployment's capabilities.
  PluginHarness harness(PluginHarness h = PluginHarness()) const {
    h.switches().route_capabilities = capabilities_;
    return h;
  }
  // The route compress takes under the profile.
  RouteChoice route_of(std::string_view text, uint8_t profile = 0) const {
    // A tool named by an explicit command comes first; classify_tool is asked only when there is
    // none. If that finds nothing either, select_route gets no tool, and a text like "\"x\nplain
    // words\n" takes the line path even under profile 1.
    std::optional<VcsTool> tool = methods::infer_tool_from_explicit_command(text, routes_);
    if (!tool) tool = plugin_.classify_tool(text, routes_);
    return plugin_.select_route(text, tool, profile, routes_);
  }

 private:
  const testing::Capabilities* capabilities_;
  VcsRouteContext routes_;
  VcsPlugin plugin_{VcsSettings{}};
};

// No route files: only the built-in fallback capability.
class BareDeployment : public Deployment {
 public:
  BareDeployment() : Deployment(bare()) {}

 private:
  // A static function rather than a member, because the base class is constructed before any
  // member of this class. The list is built on the first call and lives until the program ends, so
  // the pointer the base keeps stays valid.
  static const testing::Capabilities& bare() {
    static const testing::Capabilities caps = core::plugin_config_loader::builtin_run_route_capabilities();
    return caps;
  }
};

// The fixture route directory.
class FixtureDeployment : public Deployment {
 public:
  FixtureDeployment() : Deployment(testing::fixture_capabilities()) {}
};

// ---- Whole results ------------------------------------------------------------------

constexpr std::string_view kGitStatus =
    "git status\nOn branch main\nChanges not staged for commit:\n\tmodified:   src/main.rs\n";

// Although the harness brings a dictionary, the text comes out whole and without a header; the
// "mode" key tells it from a line-path result.
TEST(VcsCompressTest, GitStatusPassesThroughLosslessly) {
  BareDeployment d;
  PluginHarness h = d.harness(PluginHarness::with_dictionary());
  const auto result = h.run(d.plugin(), kGitStatus);
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].kind, core::compression::TokenKind::Text);
  EXPECT_EQ(result.tokens[0].str(), kGitStatus);
  EXPECT_EQ(result.metadata, (MetadataMap{{"tool", "git"}, {"mode", "lossless"}}));
  EXPECT_EQ(result.plugin_name, std::optional<std::string_view>("vcs"));
  EXPECT_EQ(d.plugin().decompress(result.tokens[0].str(), h.dictionary()), kGitStatus);
}

// git branch has no route here, so its lines go out behind a "$VCS git" header. The output ends in
// a line feed the input lacks, and there is no "mode" key.
TEST(VcsCompressTest, GitBranchTakesTheGenericLinePath) {
  BareDeployment d;
  PluginHarness h = d.harness(PluginHarness::with_dictionary());
  const auto result = h.run(d.plugin(), "git branch\n* main\n  feature-x");
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].str(), "$VCS git\ngit branch\n* main\n  feature-x\n");
  EXPECT_EQ(result.metadata, (MetadataMap{{"tool", "git"}}));
}

TEST(VcsCompressTest, EmptyInputGivesAnEmptyTextWithoutMetadataKeys) {
  BareDeployment d;
  PluginHarness h = d.harness();
  const auto result = h.run(d.plugin(), "");
  ASSERT_EQ(result.tokens.size(), 1u);
  EXPECT_EQ(result.tokens[0].str(), "");
  EXPECT_EQ(result.metadata, MetadataMap{});
}

// Rebuilding a text from its lines could drop a final carriage return, turn CRLF into LF or cut
// blank lines at the end. The inputs hold each of these, so a pass-through that worked that way
// would fail here.
TEST(VcsCompressTest, PassThroughKeepsEveryByteIncludingALoneFinalCarriageReturn) {
  BareDeployment d;
  PluginHarness h = d.harness();
  for (std::string_view text : {"git status\nOn branch main\r", "git status\r\nOn branch main\r\n",
                                "  git log\ncommit 1a2b3c4d\n\n\n", "git status\nOn branch x\r\r"}) {
    const auto result = h.run(d.plugin(), text);
    EXPECT_EQ(result.tokens[0].str(), text);
    EXPECT_EQ(result.metadata->at("mode"), "lossless");
  }
}

// Without a tool there is nothing to name in a header or a "tool" key. The line path still changes
// the text: of the two blank lines at the end one stays, while the three blanks between the words
// are kept.
TEST(VcsCompressTest, UnknownToolOnTheLinePathHasNoHeader) {
  BareDeployment d;
  PluginHarness h = d.harness();
  const auto result = h.run(d.plugin(), "\"x\nplain   words\n\n\n");
  EXPECT_EQ(result.tokens[0].str(), "\"x\nplain   words\n\n");
  EXPECT_EQ(result.metadata, MetadataMap{});
}

// The "$VCS git" header is not taken off on the way back, so a line-path result decompresses to
// its compressed form, not to the original input.
TEST(VcsCompressTest, DecompressLeavesEveryTextAlone) {
  BareDeployment d;
  const core::dictionary_engine::Dictionary dict;
  for (std::string_view text : {"$VCS git\ngit branch\n* main\n", "$P1/x\r\n", ""}) {
    EXPECT_EQ(d.plugin().decompress(text, dict), text);
  }
}

TEST(VcsCompressTest, AiCompactModeRunsTheBackendElseTheDefaultBodies) {
  BareDeployment d;
  PluginHarness h = d.harness();
  h.switches().vcs_ai_compact = true;
  const auto status = h.run(d.plugin(), kGitStatus);
  // The finishing passes give the block's final line feed back.
  EXPECT_EQ(status.tokens[0].str(), "git status\nBR:main\nM src/main.rs\n");
  EXPECT_EQ(status.metadata->at("mode"), "ai-compact");
  // Without a route the mode's generic body runs, never the line path.
  const auto branch = h.run(d.plugin(), "git branch\n* main");
  // No header and no added line feed, both of which the line path gave git branch in the test
  // further up.
  EXPECT_EQ(branch.tokens[0].str(), "git branch\n* main");
  EXPECT_EQ(branch.metadata->at("mode"), "ai-compact-generic");
}

// ---- Routes without route files ----------------------------------------------------------

struct RouteCase {
  const char* name;
  std::string_view text;
  uint8_t profile;
  RouteChoice route;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RouteCase; without it a failing case would print as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class BareRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(BareRouteTest, DetectorsDecide) {
  BareDeployment d;
  EXPECT_EQ(d.route_of(GetParam().text, GetParam().profile), GetParam().route)
      << route_choice_name(d.route_of(GetParam().text, GetParam().profile));
}

// Profiles 1 to 4 turn "git remote -v", which takes the line path under profile 0, into a status,
// log, diff or other. They do not always win: "git show" with a commit and a diff stays a log
// under profile 3, and a text without a tool stays on the line path. The status texts of svn and
// hg and the cvs update take the line path here; the fixture table below makes the same texts a
// status.
INSTANTIATE_TEST_SUITE_P(
    Cases, BareRouteTest,
    ::testing::Values(
        RouteCase{"git_status", kGitStatus, 0, RouteChoice::Status},
        RouteCase{"git_log", "git log\ncommit 1a2b3c4d\nAuthor: a\n", 0, RouteChoice::Log},
        RouteCase{"git_diff", "git diff\ndiff --git a/x b/x\n@@ -1 +1 @@\n", 0, RouteChoice::Diff},
        RouteCase{"git_show", "git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n", 0, RouteChoice::Log},
        RouteCase{"git_show_profile_three", "git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n", 3,
                  RouteChoice::Log},
        RouteCase{"git_remote", "git remote -v\norigin git@h:o/r.git (fetch)\n", 0, RouteChoice::LinePath},
        RouteCase{"profile_one_forces_status", "git remote -v\norigin x\n", 1, RouteChoice::Status},
        RouteCase{"profile_two_forces_log", "git remote -v\norigin x\n", 2, RouteChoice::Log},
        RouteCase{"profile_three_forces_diff", "git remote -v\norigin x\n", 3, RouteChoice::Diff},
        RouteCase{"profile_four_forces_other", "git remote -v\norigin x\n", 4, RouteChoice::Other},
        RouteCase{"no_tool_profile_forces_nothing", "\"x\nplain words\n", 1, RouteChoice::LinePath},
        RouteCase{"svn_diff", "svn diff\nIndex: a.c\n", 0, RouteChoice::Diff},
        RouteCase{"svn_status_needs_the_subcommand", "svn status\nM       a.c\n", 0, RouteChoice::LinePath},
        RouteCase{"svn_log_line", "svn log\nr5 | bob | date | 1 line\n", 0, RouteChoice::Log},
        RouteCase{"svn_info", "svn info\nURL: file:///r\n", 0, RouteChoice::Other},
        RouteCase{"hg_status", "hg status\nM src/a.c\n", 0, RouteChoice::LinePath},
        RouteCase{"hg_log", "hg log\nchangeset:   1:abc\n", 0, RouteChoice::Log},
        RouteCase{"hg_diff", "hg diff\ndiff -r 1a2b a.c\n", 0, RouteChoice::Diff},
        RouteCase{"p4_opened", "p4 opened\n//depot/a.c#3 - edit default change (text)\n", 0,
                  RouteChoice::Status},
        RouteCase{"p4_changes", "p4 changes\nChange 12 on 2024/01/01 by bob@ws 'x'\n", 0, RouteChoice::Log},
        RouteCase{"p4_info", "p4 info\nUser name: bob\n", 0, RouteChoice::Other},
        RouteCase{"cvs_update", "cvs update\nM a.c\n", 0, RouteChoice::LinePath},
        RouteCase{"cvs_diff", "cvs diff\nIndex: a.c\n--- a.c\n", 0, RouteChoice::Diff},
        RouteCase{"darcs_whatsnew", "darcs whatsnew\n--- old\n+++ new\n", 0, RouteChoice::Diff},
        RouteCase{"fossil_timeline", "fossil timeline\n12:00 [abc] x\n", 0, RouteChoice::LinePath}),
    test_support::CaseName{});

// The list has no command line, so the tool is passed by hand. Profile 3 gives a diff only when a
// tool is known. The suite name can be shared with the parameterised tests because those are
// registered as "Cases/BareRouteTest".
TEST(BareRouteTest, ProfileThreeTurnsANameStatusListIntoADiff) {
  BareDeployment d;
  const std::string_view names = "M  src/a.rs\n?? docs/b.md\n";
  EXPECT_EQ(d.plugin().select_route(names, VcsTool::Git, 0, d.routes()), RouteChoice::Status);
  EXPECT_EQ(d.plugin().select_route(names, VcsTool::Git, 3, d.routes()), RouteChoice::Diff);
  EXPECT_EQ(d.plugin().select_route(names, std::nullopt, 3, d.routes()), RouteChoice::LinePath);
}

// ---- Routes with the fixture route directory ---------------------------------------------------

class FixtureRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(FixtureRouteTest, CommandsAndIntentsDecide) {
  FixtureDeployment d;
  EXPECT_EQ(d.route_of(GetParam().text, GetParam().profile), GetParam().route)
      << route_choice_name(d.route_of(GetParam().text, GetParam().profile));
}

// Intents change what a command means: "git log" was a log with the built-in capability, but the
// fixture's git intents say nothing of it, so it becomes other. Profile 2, which forces a log on
// "git remote -v" above, does not alter that. An option before the subcommand does not hide it, as
// "git -C /r status" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureRouteTest,
    ::testing::Values(
        // svn intents: status, diff, log.
        RouteCase{"svn_status_by_intent", "svn status\nM       a.c\n", 0, RouteChoice::Status},
        RouteCase{"svn_log_by_intent", "svn log -l 3\nplain\n", 0, RouteChoice::Log},
        RouteCase{"svn_blame_without_intent", "svn blame a.c\n1 bob x\n", 0, RouteChoice::Other},
        // git intents: status as STATUS, stash as summary; nothing for log.
        RouteCase{"git_status_by_capitalised_intent", "git -C /r status\nnothing\n", 0, RouteChoice::Status},
        RouteCase{"git_stash_summary_is_other", "git stash list\nstash@{0}: WIP\n", 0, RouteChoice::Other},
        RouteCase{"git_log_without_intent_is_other", "git log\ncommit 1a2b3c4d\n", 0, RouteChoice::Other},
        RouteCase{"hint_beats_profile", "git log\ncommit 1a2b3c4d\n", 2, RouteChoice::Other},
        // No intents for hg, p4, cvs: their own command tests and the backends decide.
        RouteCase{"hg_status_by_subcommand", "hg status\nM src/a.c\n", 0, RouteChoice::Status},
        RouteCase{"hg_pull_is_a_log", "hg pull\npulling from x\n", 0, RouteChoice::Log},
        RouteCase{"p4_sync_is_status", "p4 sync\nnothing\n", 0, RouteChoice::Status},
        RouteCase{"p4_where_is_other", "p4 where\nx\n", 0, RouteChoice::Other},
        RouteCase{"cvs_update_by_subcommand", "cvs update\nM a.c\n", 0, RouteChoice::Status},
        RouteCase{"cvs_history_route", "cvs history -c\nM 2024-01-01 bob\n", 0, RouteChoice::CvsHistory},
        RouteCase{"alias_names_git", "g remote -v\norigin x\n", 0, RouteChoice::LinePath}),
    test_support::CaseName{});

TEST(FixtureRouteTest, StatusHintThatProfileThreeForbidsFallsToTheLinePath) {
  FixtureDeployment d;
  // "git/" still names git, and the line reads as a path: the whole text is
  // a name-status list.
  const std::string_view text = "git/ status\nM  src/a.rs\n";
  // A list without a command line became a diff under profile 3 above. Here the command gives a
  // status hint, and once the profile refuses it the route is the line path, not a diff.
  EXPECT_EQ(d.plugin().select_route(text, VcsTool::Git, 0, d.routes()), RouteChoice::Status);
  EXPECT_EQ(d.plugin().select_route(text, VcsTool::Git, 3, d.routes()), RouteChoice::LinePath);
}

// The one capability lists the git command but has no intents, so the subcommand decides. For
// rebase it outweighs the body, whose "On branch main" is also how a git status output begins. The
// list is declared before the deployment because the deployment points at it.
TEST(FixtureRouteTest, GitCommandTestsWithoutIntents) {
  const testing::Capabilities caps = {testing::vcs_capability()};
  const Deployment d(caps);
  EXPECT_EQ(d.route_of("git clean -n\nWould remove x\n"), RouteChoice::Status);
  EXPECT_EQ(d.route_of("git rebase main\nOn branch main\n"), RouteChoice::Log);
  EXPECT_EQ(d.route_of("git fetch\nFrom x\n"), RouteChoice::Log);
  EXPECT_EQ(d.route_of("git grep foo\na.c:foo\n"), RouteChoice::Other);
  EXPECT_EQ(d.route_of("git remote -v\norigin x\n"), RouteChoice::LinePath);
}

// The fixture's svn intent makes this a status, so the text is kept whole, runs of blanks
// included.
TEST(FixtureRouteTest, SvnStatusCompressesLosslessly) {
  FixtureDeployment d;
  PluginHarness h = d.harness();
  const std::string_view text = "svn status\nM       src/a.c\n?       notes.txt\n";
  const auto result = h.run(d.plugin(), text);
  EXPECT_EQ(result.tokens[0].str(), text);
  EXPECT_EQ(result.metadata, (MetadataMap{{"tool", "svn"}, {"mode", "lossless"}}));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
