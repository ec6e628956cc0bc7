// The AI-compact routing's contract, over a stand-in backend table whose
// operations name themselves: which descriptor slot runs for a route, tool
// and echoed command, with which mode, and when nothing runs.
#include "plugins/vcs_plugin/ai_compact.hpp"

#include <optional>
#include <ostream>
#include <utility>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {
namespace {

template <const char* Name>
std::string named(const BackendCall& call) {
  return std::string(Name) + ":" + std::string(call.text());
}

constexpr char kShow[] = "show";
constexpr char kRestore[] = "restore";
constexpr char kGitStatus[] = "git-status";
constexpr char kStash[] = "stash";
constexpr char kRebaseInteractive[] = "rebase-i";
constexpr char kRebase[] = "rebase";
constexpr char kGitLog[] = "git-log";
constexpr char kGhStatus[] = "gh-status";
constexpr char kHistory[] = "history";
constexpr char kCvsStatus[] = "cvs-status";

bool starts_with_show(const BackendCall& call) { return call.text().starts_with("show"); }

bool first_argument_is_not_list(const ParsedCommand& command) {
  return command.args.empty() || command.args.front() != "list";
}

bool interactive(const ParsedCommand& command) {
  return !command.args.empty() && (command.args.front() == "-i" || command.args.front() == "--interactive");
}

constexpr SubcommandParser kGitStatusRows[] = {{"restore", named<kRestore>}};
constexpr SubcommandParser kGitLogRows[] = {
    {"stash", named<kStash>, first_argument_is_not_list},
    {"rebase", named<kRebaseInteractive>, interactive},
    {"rebase", named<kRebase>},
};

const VcsBackend kGit{
    .tool = VcsTool::Git,
    .client = "git",
    .show = starts_with_show,
    .status_operations = {.parsers = kGitStatusRows, .compactor = named<kGitStatus>},
    .log_operations = {.parsers = kGitLogRows, .compactor = named<kGitLog>},
    .show_compactor = named<kShow>,
};
// A client with a status operation only: on other routes git's own run.
const VcsBackend kGh{
    .tool = VcsTool::Git,
    .client = "gh",
    .status_operations = {.compactor = named<kGhStatus>},
};
// A client without any operation yet.
const VcsBackend kGlab{.tool = VcsTool::Git, .client = "glab"};
const VcsBackend kCvs{
    .tool = VcsTool::Cvs,
    .client = "cvs",
    .history_subcommand = "history",
    .status_operations = {.compactor = named<kCvsStatus>},
    .history_operations = {.compactor = named<kHistory>},
};
// A tool whose backend has no operation at all.
const VcsBackend kHg{.tool = VcsTool::Hg, .client = "hg"};

constexpr const VcsBackend* kTable[] = {&kGit, &kGh, &kGlab, &kCvs, &kHg};

// A "vcs" capability that recognises the tools and clients, the clients
// being aliases of git.
const testing::Capabilities& capabilities() {
  static const testing::Capabilities caps = [] {
    core::plugin_config_loader::RunRouteCapability c = testing::vcs_capability();
    c.route.command_keywords.insert(c.route.command_keywords.end(), {"gh", "glab"});
    c.run_tool_aliases = {{"gh", "git"}, {"glab", "git"}};
    return testing::Capabilities{c};
  }();
  return caps;
}

struct RoutingCase {
  const char* name;
  std::string_view text;
  RouteChoice route;
  std::optional<VcsTool::Value> tool;
  // The operation's text and the mode; nullopt: nothing runs.
  std::optional<std::pair<std::string, std::string>> expected;
};

void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }

using Expected = std::pair<std::string, std::string>;

class RouteToBackendTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RouteToBackendTest, PicksTheDescriptorSlot) {
  const RoutingCase& c = GetParam();
  const VcsRouteContext routes(capabilities());
  std::optional<VcsTool> tool;
  if (c.tool) tool = VcsTool(*c.tool);
  const std::optional<AiCompactOutput> out = route_to_backend(kTable, BackendCall(c.text, routes), c.route, tool);
  if (!c.expected) {
    EXPECT_FALSE(out.has_value()) << out->text;
    return;
  }
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->text, c.expected->first);
  EXPECT_EQ(out->mode, c.expected->second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteToBackendTest,
    ::testing::Values(
        // Without a route only a show block runs a backend, whatever the tool.
        RoutingCase{"show_without_route", "show x", RouteChoice::LinePath, std::nullopt,
                    Expected{"show:show x", "ai-compact-show-fallback"}},
        RoutingCase{"show_without_route_other_tool", "show x", RouteChoice::LinePath, VcsTool::Hg,
                    Expected{"show:show x", "ai-compact-show-fallback"}},
        RoutingCase{"nothing_without_route", "git remote -v", RouteChoice::LinePath, VcsTool::Git,
                    std::nullopt},
        RoutingCase{"no_tool", "git status", RouteChoice::Status, std::nullopt, std::nullopt},
        // The log route's show block comes before every subcommand row.
        RoutingCase{"show_on_the_log_route", "show git stash", RouteChoice::Log, VcsTool::Git,
                    Expected{"show:show git stash", "ai-compact-show"}},
        RoutingCase{"show_only_on_the_log_route", "show x", RouteChoice::Status, VcsTool::Git,
                    Expected{"git-status:show x", "ai-compact"}},
        // Subcommand rows, then the route's compactor.
        RoutingCase{"subcommand_row", "git restore a.c", RouteChoice::Status, VcsTool::Git,
                    Expected{"restore:git restore a.c", "ai-compact"}},
        RoutingCase{"route_compactor", "git status", RouteChoice::Status, VcsTool::Git,
                    Expected{"git-status:git status", "ai-compact"}},
        RoutingCase{"row_argument_test_passes", "git stash show", RouteChoice::Log, VcsTool::Git,
                    Expected{"stash:git stash show", "ai-compact-log"}},
        RoutingCase{"row_argument_test_fails", "git stash list", RouteChoice::Log, VcsTool::Git,
                    Expected{"git-log:git stash list", "ai-compact-log"}},
        RoutingCase{"first_matching_row", "git rebase -i HEAD~2", RouteChoice::Log, VcsTool::Git,
                    Expected{"rebase-i:git rebase -i HEAD~2", "ai-compact-log"}},
        RoutingCase{"later_row", "git rebase main", RouteChoice::Log, VcsTool::Git,
                    Expected{"rebase:git rebase main", "ai-compact-log"}},
        // A row answers to the backend's own client word only.
        RoutingCase{"row_of_another_tool_word", "cvs restore", RouteChoice::Status, VcsTool::Git,
                    Expected{"git-status:cvs restore", "ai-compact"}},
        // An empty route slot: nothing runs.
        RoutingCase{"empty_route_slot", "git diff", RouteChoice::Diff, VcsTool::Git, std::nullopt},
        RoutingCase{"backend_without_operations", "hg status", RouteChoice::Status, VcsTool::Hg,
                    std::nullopt},
        RoutingCase{"tool_without_backend", "svn status", RouteChoice::Status, VcsTool::Svn,
                    std::nullopt},
        // A client standing in for git takes its routes, git the others.
        RoutingCase{"client_route", "gh pr status", RouteChoice::Status, VcsTool::Git,
                    Expected{"gh-status:gh pr status", "ai-compact"}},
        RoutingCase{"client_without_the_route", "gh pr log", RouteChoice::Log, VcsTool::Git,
                    Expected{"git-log:gh pr log", "ai-compact-log"}},
        RoutingCase{"client_without_operations", "glab mr list", RouteChoice::Status, VcsTool::Git,
                    Expected{"git-status:glab mr list", "ai-compact"}},
        RoutingCase{"client_of_another_tool", "gh pr status", RouteChoice::Status, VcsTool::Cvs,
                    Expected{"cvs-status:gh pr status", "ai-compact"}},
        RoutingCase{"history_route", "cvs history -c", RouteChoice::CvsHistory, VcsTool::Cvs,
                    Expected{"history:cvs history -c", "ai-compact-log-cvs-history"}}),
    test_support::CaseName{});

TEST(RouteToBackendTest, WithoutACapabilityOnlyTheRouteCompactorsRun) {
  const VcsRouteContext& routes = testing::no_routes();
  const auto run = [&](std::string_view text, RouteChoice route) {
    return route_to_backend(kTable, BackendCall(text, routes), route, VcsTool::Git);
  };
  EXPECT_EQ(run("git restore a.c", RouteChoice::Status)->text, "git-status:git restore a.c");
  EXPECT_EQ(run("gh pr status", RouteChoice::Status)->text, "git-status:gh pr status");
  EXPECT_EQ(run("git rebase -i HEAD~2", RouteChoice::Log)->text, "git-log:git rebase -i HEAD~2");
}

bool has_ai_compact_operations(const VcsBackend& b) {
  for (const RouteOperations* ops : {&b.status_operations, &b.diff_operations, &b.log_operations,
                                     &b.other_operations, &b.history_operations}) {
    if (!ops->parsers.empty() || ops->compactor != nullptr) return true;
  }
  return b.show_compactor != nullptr;
}

// A registered backend without AI-compact operations leaves every route to
// the router's default body.
TEST(RouteToBackendTest, RegisteredBackendsWithoutOperationsLeaveEveryRouteToTheRouter) {
  const VcsRouteContext routes(capabilities());
  for (VcsTool tool : VcsTool::all()) {
    const VcsBackend* own = own_backend(backends(), tool);
    if (own != nullptr && has_ai_compact_operations(*own)) continue;
    for (RouteChoice route : {RouteChoice::Status, RouteChoice::Diff, RouteChoice::Log,
                              RouteChoice::Other, RouteChoice::CvsHistory, RouteChoice::LinePath}) {
      for (std::string_view text : {"git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n", "gh pr list\n",
                                    "cvs history -c\n", ""}) {
        EXPECT_FALSE(route_to_backend(backends(), BackendCall(text, routes), route, tool))
            << tool.key() << " " << route_choice_name(route) << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::ai_compact
