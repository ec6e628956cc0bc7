// The AI-compact route bodies. Over a stand-in backend table whose operations
// name themselves: which entry point runs for a route, tool and echoed command,
// with which mode and chain, and what the chains do with its text. Through the
// registered plugin: the modes, the generic body and the switch itself.
#include "plugins/vcs_plugin/ai_compact.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {
namespace {

// Checks in three stages how AI-compact output is made: choosing an operation, finishing its text,
// and running the registered plugin. In the first stage the table's operations put their own name
// before their input, so the returned text tells which one ran: "show x" gives "show:show x". The
// second stage calls finish on a prepared backend text, with a new dictionary for each test. The
// third sets the harness switches and reads mode, tool and text from the result. The chain comes
// from the matching row, else from the route's operations, else from the default.
template <const char* Name>
std::string named(const BackendCall& call) {
  return std::string(Name) + ":" + std::string(call.text());
}

// These names are arrays at namespace scope because a string literal cannot be a template
// argument. Each array gives its own instantiation of named, and so a plain function whose address
// fits into a backend slot.
constexpr char kShow[] = "show";
constexpr char kRestore[] = "restore";
constexpr char kCheckout[] = "checkout";
constexpr char kGitStatus[] = "git-status";
constexpr char kStash[] = "stash";
constexpr char kRebaseInteractive[] = "rebase-i";
constexpr char kRebase[] = "rebase";
constexpr char kGitLog[] = "git-log";
constexpr char kGhStatus[] = "gh-status";
constexpr char kHistory[] = "history";
constexpr char kCvsStatus[] = "cvs-status";
constexpr char kHgLog[] = "hg-log";
constexpr char kHgPull[] = "hg-pull";
constexpr char kHgClone[] = "hg-clone";

// Looks at the start of the text and at no tool, so "show git stash" is a show block while "git
// stash show" is not.
bool starts_with_show(const BackendCall& call) { return call.text().starts_with("show"); }

// True for an empty argument list, so a bare stash takes the row as well; the arguments begin
// after the subcommand. "git stash list" fails the test and falls through to the log compactor.
bool first_argument_is_not_list(const ParsedCommand& command) {
  return command.args.empty() || command.args.front() != "list";
}

// Reads the first argument alone: an "-i" further back does not count, and an empty list gives
// false.
bool interactive(const ParsedCommand& command) {
  return !command.args.empty() && (command.args.front() == "-i" || command.args.front() == "--interactive");
}

constexpr SubcommandParser kGitStatusRows[] = {
    {"restore", named<kRestore>},
    {.subcommand = "checkout", .parse = named<kCheckout>, .chain = FinishingChain::KeepShorter},
};
// Order matters because the first fitting row wins. The interactive rebase row has a condition and
// must precede the plain one, which would otherwise take "git rebase -i" too.
constexpr SubcommandParser kGitLogRows[] = {
    {"stash", named<kStash>, first_argument_is_not_list},
    {"rebase", named<kRebaseInteractive>, interactive},
    {"rebase", named<kRebase>},
};
// An absent chain is not the same as Route: pull names none and inherits SizesFirst from kHg,
// while clone names Route and so overrides it.
constexpr SubcommandParser kHgLogRows[] = {
    {"pull", named<kHgPull>},
    {.subcommand = "clone", .parse = named<kHgClone>, .chain = FinishingChain::Route},
};

// The diff slot is left empty on purpose of the cases below: "git diff" must come back unchanged
// under the diff mode.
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
// A log family whose sizes are shortened once more before the chain, for
// its rows too unless a row says otherwise.
const VcsBackend kHg{
    .tool = VcsTool::Hg,
    .client = "hg",
    .log_operations = {.parsers = kHgLogRows, .compactor = named<kHgLog>, .chain = FinishingChain::SizesFirst},
};

// Svn has no entry and kHg has no status operation, which gives the cases two different ways to
// end with the input unchanged.
constexpr const VcsBackend* kTable[] = {&kGit, &kGh, &kGlab, &kCvs, &kHg};

// A "vcs" capability that recognises the tools and clients, the clients
// being aliases of git.
const testing::Capabilities& capabilities() {
  static const testing::Capabilities caps = [] {
    // Both the keyword and the alias are needed: the keyword makes gh and glab recognised command
    // words, and the alias assigns them to git while their own client word can still select a
    // backend.
    core::plugin_config_loader::RunRouteCapability c = testing::vcs_capability();
    c.route.command_keywords.insert(c.route.command_keywords.end(), {"gh", "glab"});
    c.run_tool_aliases = {{"gh", "git"}, {"glab", "git"}};
    return testing::Capabilities{c};
  }();
  return caps;
}

const VcsRouteContext& routes() {
  // The capabilities are built inside this initialiser, so they are complete before the context
  // and are destroyed after it.
  static const VcsRouteContext r(capabilities());
  return r;
}

struct Expected {
  std::string text;
  std::string mode;
  // Rows name a chain only where it differs from Route, so a case without one still checks that no
  // other chain slipped in.
  FinishingChain chain = FinishingChain::Route;
};

struct RoutingCase {
  const char* name;
  std::string_view text;
  RouteChoice route;
  // An empty value means that no tool was recognised, which is different from a tool without a
  // backend such as Svn.
  std::optional<VcsTool::Value> tool;
  Expected expected;
};

void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }

class ChooseEntryPointTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(ChooseEntryPointTest, PicksTheOperationModeAndChain) {
  const RoutingCase& c = GetParam();
  std::optional<VcsTool> tool;
  if (c.tool) tool = VcsTool(*c.tool);
  const AiCompactOutput out = route_to_backend(kTable, BackendCall(c.text, routes()), c.route, tool);
  EXPECT_EQ(out.text, c.expected.text);
  EXPECT_EQ(out.mode, c.expected.mode);
  EXPECT_EQ(out.chain, c.expected.chain);
  // The output carries its mode twice, as text and through its body; the two must agree because
  // finishing works from the body.
  EXPECT_EQ(mode_of(out.body), out.mode);
}

// Two words take part in a choice: the tool that is passed in and the client word in the text.
// "cvs restore" under Git misses the restore row, since its client word is not git, and reaches
// the status compactor. "gh pr log" has a gh backend without a log slot, so git's compactor runs.
// Sizes shrink on the generic and tool-less log paths, 2048 / 1024 = 2K, but not on the tool-less
// Other path.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseEntryPointTest,
    ::testing::Values(
        // Without a route a show block runs a backend, whatever the tool; any
        // other text is the generic body over its shortened sizes.
        RoutingCase{"show_without_route", "show x", RouteChoice::LinePath, std::nullopt,
                    {"show:show x", "ai-compact-show-fallback"}},
        RoutingCase{"show_without_route_other_tool", "show x", RouteChoice::LinePath, VcsTool::Hg,
                    {"show:show x", "ai-compact-show-fallback"}},
        RoutingCase{"generic", "git remote -v 2048 bytes", RouteChoice::LinePath, VcsTool::Git,
                    {"git remote -v 2K", "ai-compact-generic"}},
        RoutingCase{"generic_without_tool", "hello", RouteChoice::LinePath, std::nullopt,
                    {"hello", "ai-compact-generic"}},
        // No tool: the route's mode over the input itself (its sizes shortened
        // on the log route).
        RoutingCase{"no_tool_status", "git status", RouteChoice::Status, std::nullopt, {"git status", "ai-compact"}},
        RoutingCase{"no_tool_log", "x 2048 bytes", RouteChoice::Log, std::nullopt, {"x 2K", "ai-compact-log"}},
        RoutingCase{"no_tool_other", "x 2048 bytes", RouteChoice::Other, std::nullopt,
                    {"x 2048 bytes", "ai-compact-other"}},
        // The log route's show block comes before every subcommand row.
        RoutingCase{"show_on_the_log_route", "show git stash", RouteChoice::Log, VcsTool::Git,
                    {"show:show git stash", "ai-compact-show"}},
        RoutingCase{"show_only_on_the_log_route", "show x", RouteChoice::Status, VcsTool::Git,
                    {"git-status:show x", "ai-compact"}},
        // Subcommand rows, then the route's compactor.
        RoutingCase{"subcommand_row", "git restore a.c", RouteChoice::Status, VcsTool::Git,
                    {"restore:git restore a.c", "ai-compact"}},
        RoutingCase{"row_with_its_own_chain", "git checkout dev", RouteChoice::Status, VcsTool::Git,
                    {"checkout:git checkout dev", "ai-compact", FinishingChain::KeepShorter}},
        RoutingCase{"route_compactor", "git status", RouteChoice::Status, VcsTool::Git,
                    {"git-status:git status", "ai-compact"}},
        RoutingCase{"row_argument_test_passes", "git stash show", RouteChoice::Log, VcsTool::Git,
                    {"stash:git stash show", "ai-compact-log"}},
        RoutingCase{"row_argument_test_fails", "git stash list", RouteChoice::Log, VcsTool::Git,
                    {"git-log:git stash list", "ai-compact-log"}},
        RoutingCase{"first_matching_row", "git rebase -i HEAD~2", RouteChoice::Log, VcsTool::Git,
                    {"rebase-i:git rebase -i HEAD~2", "ai-compact-log"}},
        RoutingCase{"later_row", "git rebase main", RouteChoice::Log, VcsTool::Git,
                    {"rebase:git rebase main", "ai-compact-log"}},
        // The operations' chain goes to their rows unless a row names its own.
        RoutingCase{"operations_chain", "hg log", RouteChoice::Log, VcsTool::Hg,
                    {"hg-log:hg log", "ai-compact-log", FinishingChain::SizesFirst}},
        RoutingCase{"operations_chain_to_rows", "hg pull", RouteChoice::Log, VcsTool::Hg,
                    {"hg-pull:hg pull", "ai-compact-log", FinishingChain::SizesFirst}},
        RoutingCase{"row_chain_over_operations", "hg clone x", RouteChoice::Log, VcsTool::Hg,
                    {"hg-clone:hg clone x", "ai-compact-log"}},
        // A row answers to the backend's own client word only.
        RoutingCase{"row_of_another_tool_word", "cvs restore", RouteChoice::Status, VcsTool::Git,
                    {"git-status:cvs restore", "ai-compact"}},
        // An empty slot, or a tool without a backend: the input goes on.
        RoutingCase{"empty_route_slot", "git diff", RouteChoice::Diff, VcsTool::Git, {"git diff", "ai-compact-diff"}},
        RoutingCase{"backend_without_the_route", "hg status", RouteChoice::Status, VcsTool::Hg,
                    {"hg status", "ai-compact"}},
        RoutingCase{"tool_without_backend", "svn status", RouteChoice::Status, VcsTool::Svn,
                    {"svn status", "ai-compact"}},
        // A client standing in for git takes its routes, git the others.
        RoutingCase{"client_route", "gh pr status", RouteChoice::Status, VcsTool::Git,
                    {"gh-status:gh pr status", "ai-compact"}},
        RoutingCase{"client_without_the_route", "gh pr log", RouteChoice::Log, VcsTool::Git,
                    {"git-log:gh pr log", "ai-compact-log"}},
        RoutingCase{"client_without_operations", "glab mr list", RouteChoice::Status, VcsTool::Git,
                    {"git-status:glab mr list", "ai-compact"}},
        RoutingCase{"client_of_another_tool", "gh pr status", RouteChoice::Status, VcsTool::Cvs,
                    {"cvs-status:gh pr status", "ai-compact"}},
        RoutingCase{"history_route", "cvs history -c", RouteChoice::CvsHistory, VcsTool::Cvs,
                    {"history:cvs history -c", "ai-compact-log-cvs-history"}}),
    test_support::CaseName{});

TEST(ChooseEntryPointTest, WithoutACapabilityOnlyTheRouteCompactorsRun) {
  const VcsRouteContext& bare = testing::no_routes();
  // Without a capability the echoed command is not matched to subcommand rows, and gh is not taken
  // as a client of git. The tool passed in is then all that selects the backend.
  const auto run = [&](std::string_view text, RouteChoice route) {
    return route_to_backend(kTable, BackendCall(text, bare), route, VcsTool::Git).text;
  };
  EXPECT_EQ(run("git restore a.c", RouteChoice::Status), "git-status:git restore a.c");
  EXPECT_EQ(run("gh pr status", RouteChoice::Status), "git-status:gh pr status");
  EXPECT_EQ(run("git rebase -i HEAD~2", RouteChoice::Log), "git-log:git rebase -i HEAD~2");
}

// Every registered entry point gives a text under its route's mode; a slot
// not filled yet gives the input itself.
TEST(ChooseEntryPointTest, RegisteredBackendsAnswerEveryRoute) {
  const VcsRouteContext r(capabilities());
  for (VcsTool tool : VcsTool::all()) {
    for (RouteChoice route : {RouteChoice::Status, RouteChoice::Diff, RouteChoice::Log, RouteChoice::Other,
                              RouteChoice::CvsHistory, RouteChoice::LinePath}) {
      // The texts cover a show block, a client word, the history command and empty input, so each
      // route also meets commands that do not belong to it.
      for (std::string_view text : {"git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n", "gh pr list\n",
                                    "cvs history -c\n", ""}) {
        const BackendCall call(text, r);
        const EntryPoint entry = choose_entry_point(backends(), call, route, tool);
        // An assertion and not an expectation, because the call below would go through this
        // pointer.
        ASSERT_NE(entry.operation, nullptr);
        const AiCompactOutput out = route_to_backend(backends(), call, route, tool);
        EXPECT_EQ(out.mode, mode_of(entry.body)) << tool.key() << " " << route_choice_name(route);
        // copy_of_input marks a slot without an operation, so comparing the function pointer tells
        // which results must equal the input byte for byte. A filled slot is checked for its mode
        // alone.
        if (entry.operation == copy_of_input) {
          EXPECT_EQ(out.text, text);
        }
      }
    }
  }
}

// ---- Finishing chains -------------------------------------------------------------------

// The chain and common end over a stand-in backend text, with a dictionary
// that numbers path references from 1.
class FinishTest : public ::testing::Test {
 protected:
  // Skips the routing and hands finish a ready output, so body and chain can be combined freely.
  // The input still matters: it supplies the echoed command, the final line break and the length
  // that the result has to beat.
  std::string finish_as(RouteBody body, FinishingChain chain, std::string_view input, std::string backend_text) {
    const AiCompactOutput out{std::move(backend_text), std::string(mode_of(body)), body, chain};
    return finish(out, BackendCall(input, routes()), {settings_, dict_, options_});
  }

  VcsSettings settings_;
  std::shared_ptr<core::dictionary_manager::DictionaryManager> manager_ =
      std::make_shared<core::dictionary_manager::DictionaryManager>(core::dictionary_manager::ManagerAccess::Owned);
  // Built from manager_, and members are initialised in declaration order, so the manager has to
  // stay above it.
  core::dictionary_engine::DictionaryEngine dict_ = core::dictionary_engine::DictionaryEngine::with_manager(manager_);
  core::path_optimizer::methods::PathDictionaryOptions options_;
};

constexpr std::string_view kCheckoutInput =
    "git checkout dev\nM\t/home/user/project/src/a.c\nM\t/home/user/project/src/b.c\n"
    "M\t/home/user/project/src/c.c\nSwitched to branch 'dev'\n";

TEST_F(FinishTest, StatusReplacesPathsAndListsThem) {
  // The common prefix has 22 characters and "$P1" has 3, which saves 19 on each of three lines, 57
  // in all. The "[paths]" line costs 35, so 22 characters are gained. It goes below the command,
  // which has to remain the first line.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::Route, kCheckoutInput, std::string(kCheckoutInput)),
            "git checkout dev\n[paths] $P1=/home/user/project/src\nM\t$P1/a.c\nM\t$P1/b.c\nM\t$P1/c.c\n"
            "Switched to branch 'dev'\n");
}

TEST_F(FinishTest, KeepShorterSkipsThePathAndDictionarySteps) {
  // The same text as in the status test, yet no path is named: this chain compares lengths and
  // leaves out the replacement steps.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::KeepShorter, kCheckoutInput, std::string(kCheckoutInput)),
            kCheckoutInput);
  EXPECT_EQ(finish_as(RouteBody::Other, FinishingChain::KeepShorter, "git grep x\na\n", "longer than the input\n"),
            "git grep x\na\n");
}

// The block's names and the chain's references would share "$P1" (the
// pipeline test of the p4 backend shows the whole road).
TEST_F(FinishTest, ALocalPathBlockTakesOnlyTheKeepShorterTest) {
  const std::string_view input =
      "p4 branch -o rel\nView: //depot/projects/main/src/... //depot/projects/stable/src/... "
      "//depot/projects/main/docs/... //depot/projects/stable/docs/... //depot/projects/main/lib/... "
      "//depot/projects/stable/lib/...\n";
  const std::string local =
      "p4 branch -o rel\nV:$P2/src/... $P1/src/... $P2/docs/... $P1/docs/... $P2/lib/... $P1/lib/...\n"
      "paths: $P1=//depot/projects/stable; $P2=//depot/projects/main\n";
  // The rule depends on the block in the text and not on the body, so five bodies must return the
  // same result. Naming the two prefixes and writing "V:" saves 118 characters, the block costs
  // 62, and the remaining 56 let the local form pass the length test.
  for (RouteBody body : {RouteBody::Status, RouteBody::Diff, RouteBody::Log, RouteBody::Other, RouteBody::Generic}) {
    EXPECT_EQ(finish_as(body, FinishingChain::Route, input, local), local) << mode_of(body);
  }
  // Longer than the input: the input itself.
  EXPECT_EQ(finish_as(RouteBody::Other, FinishingChain::Route, "p4 x\n", "p4 x\nV:$P1\npaths: $P1=//d/e\n"),
            "p4 x\n");
}

TEST_F(FinishTest, LogRunsTheTextPassOnlyOverPaths) {
  // No "/": no text pass, so the repeated line stays; sizes still shrink.
  EXPECT_EQ(finish_as(RouteBody::Log, FinishingChain::Route, "git log\na\na\n2048 bytes\n", "git log\na\na\n2048 bytes\n"),
            "git log\na\na\n2K\n");
  // The slash in "a/b" switches the text pass on, and the pass merges the repeated line.
  EXPECT_EQ(finish_as(RouteBody::Log, FinishingChain::Route, "git log\na/b\na/b\n", "git log\na/b\na/b\n"),
            "git log\na/b\n");
}

TEST_F(FinishTest, DiffPutsBackRevisionMarkers) {
  const std::string_view input = "cvs diff main.c\ndiff -u -r1.2 -r1.3 main.c\n--- main.c\n+++ main.c\n+x\n";
  // The backend text has lost the revisions, so they are read from the "-r" options in the input.
  // The added line has 17 characters and the result 36 against 68, which still passes the length
  // test.
  EXPECT_EQ(finish_as(RouteBody::Diff, FinishingChain::Route, input, "cvs diff main.c\n+x\n"),
            "cvs diff main.c\nrevs: 1.2 -> 1.3\n+x\n");
}

TEST_F(FinishTest, GenericNormalizesInlineSpacing) {
  EXPECT_EQ(finish_as(RouteBody::Generic, FinishingChain::Route, "a  b\n", "a  b\n"), "a b\n");
  // The double space survives here, which shows that folding belongs to the generic body and not
  // to the common end.
  EXPECT_EQ(finish_as(RouteBody::Other, FinishingChain::Route, "a  b\n", "a  b\n"), "a  b\n");
}

TEST_F(FinishTest, CommonEndRestoresTheCommandDatesAndFinalLineBreak) {
  // The backend text lacks both the command and the final line break, and both are taken from the
  // input. The date loses its dashes and the time its seconds.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::Route, "git status\nwhen 2024-01-15 10:30:45\n",
                      "when 2024-01-15 10:30:45"),
            "git status\nwhen 20240115 10:30\n");
  // The reverse case: the input has no final line break, so the two added by the backend are
  // removed.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::Route, "git status", "git status\n\n"), "git status");
}

TEST_F(FinishTest, ALongerBackendTextGivesTheInputBack) {
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::Route, "git status\nok\n", "git status\nok\nand much more\n"),
            "git status\nok\n");
}

TEST_F(FinishTest, SizesFirstShortensBeforeTheChainDecides) {
  // Shortened first, the backend's text is no longer than the input.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::SizesFirst, "hg x\n1048576\n", "hg x\n1048576 bytes\n"),
            "hg x\n1M\n");
  // Under Route the sizes are not shortened first, so " bytes" makes the text six characters
  // longer and the input comes back. With SizesFirst the same text is already down to "1M" when
  // the lengths are compared.
  EXPECT_EQ(finish_as(RouteBody::Status, FinishingChain::Route, "hg x\n1048576\n", "hg x\n1048576 bytes\n"),
            "hg x\n1048576\n");
}

// ---- Through the registered plugin ---------------------------------------------------------

using test_support::PluginHarness;

class AiCompactCompressTest : public ::testing::Test {
 protected:
  AiCompactCompressTest() {
    // The harness receives a pointer, so the capabilities have to outlive the runs. A test that
    // needs others replaces the pointer before its first run.
    h_.switches().route_capabilities = &testing::fixture_capabilities();
    h_.switches().vcs_ai_compact = true;
  }
  core::plugin::CompressResult run(std::string_view text) { return h_.run(plugin_, text); }

  VcsPlugin plugin_{VcsSettings{}};
  PluginHarness h_ = PluginHarness::with_dictionary();
};

TEST_F(AiCompactCompressTest, RoutesCarryTheirModes) {
  // With no capabilities the routes have to be found from the text itself, so these modes do not
  // depend on configured hints.
  h_.switches().route_capabilities = &testing::no_capabilities();
  const auto status = run("git status\nOn branch main\nChanges not staged for commit:\n\tmodified:   src/main.rs\n");
  EXPECT_EQ(status.metadata->at("mode"), "ai-compact");
  EXPECT_EQ(status.metadata->at("tool"), "git");
  EXPECT_EQ(run("git log\ncommit 1a2b3c4d\nAuthor: a\n").metadata->at("mode"), "ai-compact-log");
  EXPECT_EQ(run("git show\ncommit 1a2b3c4d\ndiff --git a/x b/x\n").metadata->at("mode"), "ai-compact-show");
  EXPECT_EQ(run("git diff\ndiff --git a/x b/x\n@@ -1 +1 @@\n").metadata->at("mode"), "ai-compact-diff");
}

TEST_F(AiCompactCompressTest, NoRouteIsTheGenericBodyNeverTheLinePath) {
  h_.switches().route_capabilities = &testing::no_capabilities();
  const auto branch = run("git branch\n* main\n  dev  old\n");
  EXPECT_EQ(branch.metadata->at("mode"), "ai-compact-generic");
  // The generic body trims the indentation as well as the double space inside the line.
  EXPECT_EQ(branch.tokens[0].str(), "git branch\n* main\ndev old\n");
  const auto plain = run("some words  here\n");
  EXPECT_EQ(plain.metadata->at("mode"), "ai-compact-generic");
  EXPECT_EQ(plain.tokens[0].str().find("$VCS"), std::string_view::npos);
}

// A command the capability knows whose word is no tool: its hint picks the
// route, and the input goes on under that route's mode.
TEST_F(AiCompactCompressTest, NoToolKeepsTheInputUnderTheRouteMode) {
  core::plugin_config_loader::RunRouteCapability c = testing::vcs_capability({{"tool9", {{"log", "log"}}}});
  c.route.command_keywords.push_back("tool9");
  // A named local and not a temporary, because the switch below keeps its address until the runs
  // are done.
  const testing::Capabilities caps{c};
  h_.switches().route_capabilities = &caps;
  const auto log = run("tool9 log\nsent 2048 bytes\n");
  EXPECT_EQ(log.metadata->at("mode"), "ai-compact-log");
  EXPECT_EQ(log.metadata->count("tool"), 0u);
  EXPECT_EQ(log.tokens[0].str(), "tool9 log\nsent 2K\n");
  // The capability has a hint for "log" and none for "push", so a known command word without a
  // hint ends on the other route.
  const auto other = run("tool9 push\nsent 2048 bytes\n");
  EXPECT_EQ(other.metadata->at("mode"), "ai-compact-other");
}

TEST_F(AiCompactCompressTest, ModeOffRunsNoBackendWhateverTheProfile) {
  h_.switches().vcs_ai_compact = false;
  // The date and the run of empty lines are things that compact processing could shorten, so
  // unchanged text shows that none of it ran.
  constexpr std::string_view kStatus = "git status\nOn branch main\nDate: 2024-01-15 10:30:45\n\n\n\n";
  for (uint8_t profile : {0, 1, 2, 3, 4, 5}) {
    h_.switches().vcs_ai_profile = profile;
    const auto result = run(kStatus);
    EXPECT_EQ(result.tokens[0].str(), kStatus) << int(profile);
    EXPECT_EQ(result.metadata->at("mode"), "lossless") << int(profile);
  }
}

// A real push: its ref lines stay, its object-transfer progress goes.
TEST_F(AiCompactCompressTest, RealPushKeepsRefsAndDropsTransferProgress) {
  const testing::Capabilities caps{testing::vcs_capability()};
  h_.switches().route_capabilities = &caps;
  const std::string push = test_support::read_fixture("../fixtures/real/git/push_progress_transcript.txt");
  const auto result = run(push);
  // A view into the token held by result, which therefore has to stay alive through the checks
  // below.
  const std::string_view out = result.tokens[0].str();
  EXPECT_EQ(result.metadata->at("mode"), "ai-compact-log");
  EXPECT_LT(out.size(), push.size());
  EXPECT_TRUE(out.starts_with("git push --progress origin main feature/parser v1.0\n")) << out;
  // The refs are searched for one by one and the text is not compared as a whole, so the layout
  // around them may change while losing a pushed ref still fails.
  for (std::string_view ref : {"main -> main", "feature/parser -> feature/parser", "v1.0 -> v1.0"}) {
    EXPECT_NE(out.find(ref), std::string_view::npos) << ref << "\n" << out;
  }
  for (std::string_view progress : {"Enumerating objects", "Counting objects", "Compressing objects",
                                    "Writing objects", "Total 52"}) {
    EXPECT_EQ(out.find(progress), std::string_view::npos) << progress << "\n" << out;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::ai_compact
