// The az repos client's AI-compact functions: escape removal and dispatch,
// the generic line filter, listings, views, creation and deletion reports.
#include "plugins/vcs_az_plugin/methods.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"

namespace quellarix::plugins::vcs_az_plugin::methods {
namespace {

using vcs_gh_plugin::testing::hosting_capabilities;
using vcs_gh_plugin::testing::no_capabilities;

TEST(AzDispatchTest, CleansEscapesThenPicksByTheReposVerb) {
  // Under 50 bytes once cleaned: cleaned and otherwise as it is.
  EXPECT_EQ(compact_az_log_for_ai("\x1b[31maz repos list\x1b[0m\nRepository deleted: web\n", hosting_capabilities()),
            "az repos list\nRepository deleted: web\n");
  const std::string_view deletion = "az repos delete --id 0123456789\n\x1b[32mRepository deleted: web\x1b[0m\n";
  EXPECT_EQ(compact_az_log_for_ai(deletion, hosting_capabilities()), "az repos delete --id 0123456789\nD:web");
  EXPECT_EQ(compact_az_other_for_ai(deletion, hosting_capabilities()), "az repos delete --id 0123456789\nD:web");
  // Without a capability for the az word, or for other az commands: the filter.
  // (the filter drops the deletion report, and a bare command line gives the
  // cleaned text back)
  EXPECT_EQ(compact_az_dispatch(deletion, no_capabilities()),
            "az repos delete --id 0123456789\nRepository deleted: web\n");
  EXPECT_EQ(compact_az_dispatch("az pipelines list\nName: nightly build\nStatus: succeeded\n", hosting_capabilities()),
            "az pipelines list\nREPO:nightly build\nstatus:succeeded");
}

TEST(AzDispatchTest, AResultOfTheCommandAloneGivesTheCleanedTextBack) {
  const std::string_view text = "az repos list\n\x1b[1m[\x1b[0m\n]\nRepository created: nothing to show\n";
  EXPECT_EQ(compact_az_dispatch(text, no_capabilities()), "az repos list\n[\n]\nRepository created: nothing to show\n");
}

TEST(AzGenericTest, FiltersLineByLine) {
  EXPECT_EQ(compact_az_generic("az repos policy list\n[\n{\n  \"webUrl\": \"https://dev.azure.com/o/p/_git/web\",\n"
                               "},\n}\n]\nName: web\nWebUrl: https://dev.azure.com/o/p/_git/web\nSync status: ok\n"
                               "error: TF401019 not found\nRepository created: web\n\u2713 Done\n\u2713\nId:\n"
                               "az repos show\n: x\n"),
            "az repos policy list\n\"weburl\":\"https://dev.azure.com/o/p/_git/web\",\n},\nREPO:web\n"
            "URL:az:o/p/_git/web\nsync status:ok\n!error: TF401019 not found\nDone\n\nId:\naz repos show\n:x");
}

// A line a compactor drops stays, in its alert form, when it is a failure
// line by the backend kit's rule.
TEST(AzDroppedLinesTest, KeepFailures) {
  EXPECT_EQ(compact_az_generic("az repos import create\nRepository created, but the import could not start\n"
                               "Repository deleted: old\n"),
            "az repos import create\n!Repository created, but the import could not start");
  EXPECT_EQ(compact_az_show("az repos show --repository web\nWarning: the policies could not be read\nName: web\n"),
            "az repos show --repository web\n!Warning: the policies could not be read");
}

TEST(AzListTest, SummarisesTheFirstRepository) {
  const std::string_view listing =
      "az repos list\n[\n  {\n    \"name\": \"web\",\n    \"project\": {\n      \"id\": \"p1\",\n"
      "      \"name\": \"Proj\"\n    }\n  }\n]\n";
  EXPECT_EQ(compact_az_list(listing), "az repos list\nPRJ:Proj REPO:web ID:p1");
  EXPECT_EQ(compact_az_list("az repos list\n[{\"id\": \"r1\", \"name\": \"web\", \"defaultBranch\": \"refs/heads/main\","
                            " \"project\": {\"id\": \"p1\", \"name\": \"Proj\"}}]\n"),
            "az repos list\nPRJ:Proj REPO:web ID:r1 BR:refs/heads/main");
  // A project object that never closes gives no project.
  EXPECT_EQ(compact_az_list("az repos list\n{\"project\": {\"name\": \"P\"\n"), "az repos list\nREPO:P");
  EXPECT_EQ(compact_az_list("az repos list\nERROR: TF400813: failed to authorize\n"),
            "az repos list\n!ERROR: TF400813: failed to authorize");
}

TEST(AzShowTest, GivesOneFieldLine) {
  EXPECT_EQ(compact_az_show("az repos show --repository web\nRemoteUrl: https://dev.azure.com/org/p/_git/web\n"
                            "SyncStatus: Ready\nDefaultBranch: refs/heads/main\nName: web\n\"defaultBranch\": x\nweb\n"
                            "ERROR: merge conflict\n"),
            "az repos show --repository web\n!ERROR: merge conflict\n"
            "URL:az:org/p/_git/web SS:Ready BR:refs/heads/main PRJ:web");
}

TEST(AzReportTest, CreationAndDeletion) {
  EXPECT_EQ(compact_az_create("az repos create --name web\n\u2713 Repository created: web "
                              "https://dev.azure.com/org/p/_git/web\nRepository created: api\nother\n"),
            "az repos create --name web\nA:web URL:az:org/p/_git/web\nA:api\nother");
  EXPECT_EQ(compact_az_delete("az repos delete\nRepository deleted: web\nrepository deleted: web\n"),
            "az repos delete\nD:web\nrepository deleted: web");
}

TEST(AzSharedRulesTest, AlertAddressesAndJson) {
  EXPECT_EQ(map_az_alert("  push rejected"), "!push rejected");
  EXPECT_EQ(map_az_alert("!already marked: conflict"), "!already marked: conflict");
  EXPECT_EQ(map_az_alert("all good"), std::nullopt);
  // The gist and API rows are not part of this copy.
  EXPECT_EQ(abbreviate_az_url("https://dev.azure.com/o https://github.com/o https://gitlab.com/o "
                              "https://bitbucket.org/o https://gist.github.com/o"),
            "az:o gh:o gl:o bb:o https://gist.github.com/o");
  EXPECT_EQ(extract_az_json_string(R"({"id": 7, "name": "x"})", "id"), "7");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_az_plugin::methods
