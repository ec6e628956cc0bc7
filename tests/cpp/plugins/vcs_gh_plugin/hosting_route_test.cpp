// The six code-hosting clients through the version-control plugin with the
// AI-compact mode on: a route file that names their command words as git
// aliases (with intents that place their subcommands on routes) brings each
// output to its client's backend, on the route its intent names, and the
// route's finishing chain runs over the result (the input's final line feed
// kept; the lines under a hunk header keep their text).
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "hosting_test_support.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_gh_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;

// The views point at string literals, which live as long as the program, so gtest may copy and
// keep the parameters freely. A case built from a temporary string would leave them dangling.
struct RouteCase {
  const char* name;
  std::string_view input;
  std::string_view output;
  // The exact "mode" entry expected in the metadata; this is what shows which route the output
  // took, since the text alone cannot.
  std::string_view mode;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RouteCase.
// Failure messages then show the case name.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class HostingRouteTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  // Each call builds its own harness, so no switch of the first run reaches the second; the two
  // runs of a test differ in the mode alone.
  core::plugin::CompressResult run(bool mode) {
    PluginHarness h;
    // The switch holds a pointer, which stays valid because the capabilities are a function-local
    // static that outlives the harness.
    h.switches().route_capabilities = &testing::hosting_capabilities();
    h.switches().vcs_ai_compact = mode;
    return h.run(plugin_, GetParam().input);
  }

  // One plugin object serves both runs of a test, first with the mode on and then with it off;
  // gtest builds a fresh fixture for every case.
  vcs_plugin::VcsPlugin plugin_{vcs_plugin::VcsSettings{}};
};

TEST_P(HostingRouteTest, TheClientsBackendRunsInTheModeOnly) {
  const RouteCase& c = GetParam();
  const core::plugin::CompressResult on = run(true);
  // This must be an ASSERT, because the next line indexes the vector; the check on the metadata
  // below guards its dereference in the same way.
  ASSERT_EQ(on.tokens.size(), 1u);
  EXPECT_EQ(on.tokens[0].str(), c.output);
  ASSERT_TRUE(on.metadata.has_value());
  EXPECT_EQ(on.metadata->at("tool"), "git");
  EXPECT_EQ(on.metadata->at("mode"), c.mode);

  // The same input with the capabilities still loaded: naming the clients in the route file must
  // not be enough to start their backends.
  const core::plugin::CompressResult off = run(false);
  ASSERT_EQ(off.tokens.size(), 1u);
  EXPECT_NE(off.tokens[0].str(), c.output);
  // Missing metadata, a missing "mode" entry and a mode without the "ai-" prefix are all accepted.
  // The order matters, since each test guards the access in the one after it.
  EXPECT_TRUE(!off.metadata || !off.metadata->contains("mode") || !off.metadata->at("mode").starts_with("ai-"));
}

// The mode follows the route, not the client: gh, gerrit and repo appear on several routes, while
// az, glab and bitbucket have one case each on the log route. Every expected output ends in a line
// feed, which the backends' own results lack. The gh api input is exactly 50 bytes, the least that
// the gh entry compacts, so a new case should be no shorter. In the diff case the header "@@ -1,3
// +1,4 @@ int main()" loses its trailing context and becomes "@@-1,3->+1,4@@".
INSTANTIATE_TEST_SUITE_P(
    Cases, HostingRouteTest,
    ::testing::Values(
        RouteCase{"gh_pr_list_on_the_log_route",
                  "gh pr list\nShowing 2 of 2 open pull requests\n\n#12 [OPEN] Fix login  alice 2024-05-01\n",
                  "gh pr list\n#12 ST:OPEN OW:@alice CR:2024-05-01 Fix login\n", "ai-compact-log"},
        RouteCase{"gh_auth_on_the_status_route",
                  "gh auth status\ngithub.com\n  \u2713 Logged in as @alice)\n  - Token scopes: repo\n",
                  "gh auth status\nOW:@alice\ntoken scopes:repo\n", "ai-compact"},
        RouteCase{"gh_api_on_the_other_route", "gh api repos/o/r\n{\n  \"name\": \"repo1\",\n  \"id\": 5\n}\n",
                  "gh api repos/o/r\nNM:repo1 ID:5\n", "ai-compact-other"},
        RouteCase{"az_repos_delete", "az repos delete --id 0123456789\nRepository deleted: web\n",
                  "az repos delete --id 0123456789\nD:web\n", "ai-compact-log"},
        RouteCase{"glab_mr_list", "glab mr list\nID TITLE BRANCH\n!12 Fix login [opened] dev1 2024-05-01\n",
                  "glab mr list\n!12 ST:opened OW:@dev1 Fix login 2024-05-01\n", "ai-compact-log"},
        RouteCase{"bitbucket_pr_list", "bitbucket pr list\nID TITLE STATE\n1 12 Fix login flow dev1 OPEN 2024-05-01\n",
                  "bitbucket pr list\n#12 ST:OPEN OW:@dev1 Fix login flow\n", "ai-compact-log"},
        RouteCase{"gerrit_review_on_the_status_route", "gerrit review 12,3\nCode-Review+2 (Alice)\nVerified-1 (ci)\n",
                  "gerrit review 12,3: CR+2@Alice, V-1@ci\n", "ai-compact"},
        RouteCase{"gerrit_query_on_the_log_route",
                  "gerrit query status:open\nchange I1a2b\n  project: tools/x\n  branch: main\n  owner:\n"
                  "    name: Ann\n  reviewers: bob , carol\n",
                  "gerrit query status:open\nCHG @I1a2b PRJ:tools/x BR:main name:Ann RV:bob,carol\n", "ai-compact-log"},
        RouteCase{"repo_diff_on_the_diff_route",
                  "repo diff\ndiff --git a/src/a.c b/src/a.c\nindex 83db48f..bf269f4 100644\n--- a/src/a.c\n"
                  "+++ b/src/a.c\n@@ -1,3 +1,4 @@ int main()\n+    x = 1;\n",
                  "repo diff\nD:src/a.c\n@@-1,3->+1,4@@\n+x = 1;\n", "ai-compact-diff"},
        RouteCase{"repo_status_on_the_status_route",
                  "repo status\nproject frameworks/base/     branch topic (3 commits ahead)\n- Modified: a/b.c\n",
                  "repo status\nPRJ:frameworks/base BR:topic (3 commits ahead)\nM:a/b.c\n", "ai-compact"},
        RouteCase{"repo_upload_on_the_other_route",
                  "repo upload\nUpload project: frameworks/base/\n * [new branch] HEAD -> refs/for/main\n"
                  "To ssh://host:29418/p\n",
                  "repo upload\nPRJ:frameworks/base: HEAD -> refs/for/main\n", "ai-compact-other"}),
    CaseName{});

}  // namespace
}  // namespace quellarix::plugins::vcs_gh_plugin
