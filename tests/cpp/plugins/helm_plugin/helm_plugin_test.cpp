/*
 * Pins which texts the Helm plugin claims and how it shortens them, byte for byte. Most cases call
 * compact_helm directly: the first line heads the output, and joined report fields, a resource
 * list or a one-line count follow below it. The last tests run the plugin through the harness,
 * where more steps act around that rewrite: escape sequences are removed, the final line end is
 * put back, a rewrite longer than its input is refused and a lost error line is restored. The two
 * levels can expect different bytes for the same text, so check both when the rewrite changes.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/helm_plugin/methods.hpp"
#include "plugins/helm_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::helm_plugin {
namespace {

using methods::compact_helm;
using test_support::PluginHarness;
using test_support::TextCase;

// LAST DEPLOYED has two blanks before the time, so this text also proves that report fields are
// squeezed. CHART NAME, CHART VERSION and APP VERSION stand below NOTES: and look like report
// fields, yet none of them may reach the output.
constexpr std::string_view kInstall =
    "$ helm install web bitnami/nginx --namespace default\n"
    "NAME: web\n"
    "LAST DEPLOYED: Mon Dec 14  13:07:26 2026\n"
    "NAMESPACE: default\n"
    "STATUS: deployed\n"
    "REVISION: 1\n"
    "TEST SUITE: None\n"
    "NOTES:\n"
    "CHART NAME: nginx\n"
    "CHART VERSION: 15.1.2\n"
    "APP VERSION: 1.25.1\n"
    "\n"
    "** Please be patient while the chart is being deployed **\n"
    "NGINX can be accessed through the following DNS name from within your cluster:\n"
    "\n"
    "    web-nginx.default.svc.cluster.local (port 80)\n";

// The command line comes first, then the six fields from NAME to TEST SUITE on one line, joined by
// " | ". No line feed ends the text, because compact_helm leaves the final line end to its caller;
// the plugin test appends one before it compares.
constexpr std::string_view kInstallOut =
    "$ helm install web bitnami/nginx --namespace default\n"
    "NAME: web | LAST DEPLOYED: Mon Dec 14 13:07:26 2026 | NAMESPACE: default | STATUS: deployed | "
    "REVISION: 1 | TEST SUITE: None";

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // Absent when the plugin must leave the text alone, which is not the same as a confidence of
  // zero.
  std::optional<float> confidence;
};

// GoogleTest finds this function through the argument's namespace and prints the case name when a
// test fails. Without it the struct would be shown as raw bytes, so it has to stay in the
// namespace of DetectCase.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class HelmDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(HelmDetectTest, LooksForHelmMarks) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(HelmPlugin{}, GetParam().text), GetParam().confidence);
}

// A release line counts only with a quote after the word: Release "web" is claimed, release web is
// not. The word helm alone is not enough either, as helm list shows, while the upper-case HELM
// UPGRADE is claimed like the lower-case form.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelmDetectTest,
    ::testing::Values(DetectCase{"install", "$ helm install web ./chart", 0.9f},
                      DetectCase{"upgrade_any_case", "HELM UPGRADE --install web .", 0.9f},
                      DetectCase{"report", "NAME: web\nLAST DEPLOYED: today", 0.9f},
                      DetectCase{"quoted_release", "Release \"web\" has been upgraded.", 0.9f},
                      DetectCase{"release_without_quote", "release web uninstalled", std::nullopt},
                      DetectCase{"helm_list", "helm list -A", std::nullopt},
                      DetectCase{"plain", "hello", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The compactor -----------------------------------------------------------

class CompactHelmTest : public ::testing::TestWithParam<TextCase> {};

// No length check applies at this level, so an expected text may be longer than its input:
// anchor_is_report_line turns 40 bytes into 52, because NAME: web appears twice. The plugin test
// on longer rewrites covers what happens to such a result.
TEST_P(CompactHelmTest, FoldsReportsAndShortOutputs) {
  EXPECT_EQ(compact_helm(GetParam().input), GetParam().output);
}

// In these tables an expected text that ends in a line feed is the input given back untouched,
// because nothing in it was recognised. A real rewrite ends without one, even where the input had
// it.
INSTANTIATE_TEST_SUITE_P(
    Reports, CompactHelmTest,
    ::testing::Values(
        TextCase{"install_report_drops_notes", kInstall, kInstallOut},
        // The usual first line is itself a report line: it heads the output
        // and opens the report line too.
        TextCase{"anchor_is_report_line", "NAME: web\nSTATUS:  deployed\nREVISION: 2\n",
                 "NAME: web\nNAME: web | STATUS: deployed | REVISION: 2"},
        TextCase{"test_run_fields", "helm test web\nNAME: web\nPhase:   Succeeded\nLast Started: x\nLast Completed: y\n",
                 "helm test web\nNAME: web | Phase: Succeeded | Last Started: x | Last Completed: y"},
        TextCase{"prefixes_are_case_exact", "helm status web\nname: web\nStatus: deployed\nphase: ok\n",
                 "helm status web\nname: web\nStatus: deployed\nphase: ok\n"},
        TextCase{"short_line_without_colon_dropped", "helm status web\nNAME\nPhase\nSTATUS: deployed\n",
                 "helm status web\nSTATUS: deployed"},
        // Error lines keep their place and their blanks; a report field that
        // holds an error word is still a report field and is squeezed.
        TextCase{"error_lines_in_input_order",
                 "helm upgrade web ./chart\nNAME: web\nError:  UPGRADE FAILED:  timed out\nSTATUS:   failed\n",
                 "helm upgrade web ./chart\nNAME: web | Error:  UPGRADE FAILED:  timed out | STATUS: failed"},
        TextCase{"error_only", "$ helm install web ./chart\nError: INSTALLATION FAILED: cannot re-use a name that is still in use\n",
                 "$ helm install web ./chart\nError: INSTALLATION FAILED: cannot re-use a name that is still in use"}),
    test_support::CaseName{});

// Only the first word of a resource line is kept, whether a blank or a tab ends it and whether or
// not the line is indented. deployment/web occurs twice but is listed once, and the names are
// sorted, so configmap comes before deployment although it was printed last. With ingress and pod
// lines alone there is no RES line, and the whole text comes back.
INSTANTIATE_TEST_SUITE_P(
    Resources, CompactHelmTest,
    ::testing::Values(
        TextCase{"listed_once_in_byte_order",
                 "helm install web ./chart\nservice/web created\ndeployment/web created\n"
                 "  deployment/web configured\nsecret/db-pass\tOpaque\nconfigmap/web-env created\n",
                 "helm install web ./chart\nRES: configmap/web-env,deployment/web,secret/db-pass,service/web"},
        TextCase{"after_report", "NAME: web\nSTATUS: deployed\nservice/web created\n",
                 "NAME: web\nNAME: web | STATUS: deployed\nRES: service/web"},
        TextCase{"other_kinds_dropped", "helm install web ./chart\ningress/web created\npod/web-1 created\n",
                 "helm install web ./chart\ningress/web created\npod/web-1 created\n"}),
    test_support::CaseName{});

// A count stands in for the lines it was taken from: three "Successfully got an update" lines give
// repos=3, and "Update Complete." with none of them still gives repos=0. The count is left out as
// soon as a failure line is kept, so a partial update never reads as a full one.
INSTANTIATE_TEST_SUITE_P(
    ShortOutputs, CompactHelmTest,
    ::testing::Values(
        TextCase{"repo_update_counts_repositories",
                 "$ helm repo update\n"
                 "Hang tight while we grab the latest from your chart repositories...\n"
                 "...Successfully got an update from the \"ingress-nginx\" chart repository\n"
                 "...Successfully got an update from the \"bitnami\" chart repository\n"
                 "...Successfully got an update from the \"jetstack\" chart repository\n"
                 "Update Complete. \xE2\x8E\x88Happy Helming!\xE2\x8E\x88\n",
                 "$ helm repo update\nREPO_UPDATE: repos=3"},
        TextCase{"repo_update_without_successes", "$ helm repo update\nUpdate Complete.\n",
                 "$ helm repo update\nREPO_UPDATE: repos=0"},
        // An error line fills the report; the update count is not added.
        TextCase{"repo_update_with_error_keeps_error",
                 "$ helm repo update\n...Successfully got an update from the \"a\" chart repository\n"
                 "Error: failed to update the \"b\" repository\nUpdate Complete.\n",
                 "$ helm repo update\nError: failed to update the \"b\" repository"},
        // Helm names a repository it could not refresh without an error word;
        // counting only the successes would report the run as clean.
        TextCase{"repo_update_unreachable_repository_kept",
                 "$ helm repo update\n"
                 "...Unable to get an update from the \"stable\" chart repository (https://charts.example.com):\n"
                 "\tGet \"https://charts.example.com/index.yaml\": dial tcp: lookup charts.example.com: no such host\n"
                 "...Successfully got an update from the \"bitnami\" chart repository\n"
                 "Update Complete. Happy Helming!\n",
                 "$ helm repo update\n"
                 "...Unable to get an update from the \"stable\" chart repository (https://charts.example.com):"},
        TextCase{"dependency_downloads",
                 "$ helm dependency build ./chart\nSaving 2 charts\n"
                 "Downloading postgresql from repo https://charts.bitnami.com/bitnami\n"
                 "Downloading redis from repo https://charts.bitnami.com/bitnami\nDeleting outdated charts\n",
                 "$ helm dependency build ./chart\nDEPS: downloads=2"},
        TextCase{"uninstall_line_squeezed", "$ helm uninstall web\nrelease \"web\"   uninstalled\n",
                 "$ helm uninstall web\nrelease \"web\" uninstalled"},
        // The test on the whole text ignores case; the line search does not.
        TextCase{"uninstall_capitalised_adds_nothing", "$ helm uninstall web\nUninstalled web\n",
                 "$ helm uninstall web\nUninstalled web\n"},
        TextCase{"version_line", "$ helm version --short\nClient  Version: v3.13.2\n",
                 "$ helm version --short\nClient Version: v3.13.2"},
        // "rollback" makes the lines error lines, so the report line takes them.
        TextCase{"rollback_reported_as_lines", "$ helm rollback web 1\nRollback was a success! Happy Helming!\n",
                 "$ helm rollback web 1\n$ helm rollback web 1 | Rollback was a success! Happy Helming!"},
        TextCase{"nothing_recognised", "helm lint ./chart\n1 chart(s) linted\n", "helm lint ./chart\n1 chart(s) linted\n"},
        TextCase{"blank_text", " \n\t\n", " \n\t\n"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

// ---- The plugin --------------------------------------------------------------

TEST(HelmPlugin, InstallCompactsAfterEscapeRemovalAndKeepsTheLineEnd) {
  PluginHarness harness;
  // The bold sequence stands before the "$" of the first line. If it were not removed before the
  // rewrite, it would end up in the heading line and the comparison below would fail.
  const std::string input = "\x1b[1m" + std::string(kInstall);
  const core::plugin::CompressResult result = harness.run(HelmPlugin{}, input);
  test_support::expect_plain_text_result(result, "helm");
  // kInstall ends in a line feed and the rewrite does not, so the added "\n" proves that the
  // plugin path restores the line end of its input.
  EXPECT_EQ(result.tokens[0].str(), std::string(kInstallOut) + "\n");
}

TEST(HelmPlugin, RewriteLongerThanTheSliceLosesToIt) {
  PluginHarness harness;
  // The first text would grow by 24 bytes, as its 21-byte command line is repeated with a " | "
  // after it. The second would grow from 26 bytes to 38. In both the input has to win unchanged,
  // including whether it ends in a line feed.
  for (std::string_view text : {std::string_view("$ helm rollback web 1\nRollback was a success! Happy Helming!\n"),
                                std::string_view("NAME: web\nSTATUS: deployed"),
                                std::string_view("release \"web\" uninstalled")}) {
    EXPECT_EQ(harness.compress_text(HelmPlugin{}, text), text);
  }
}

TEST(HelmPlugin, ErrorDroppedByTheSummaryComesBack) {
  PluginHarness harness;
  // A resource line keeps only its first word; the error after it would be
  // lost without the kit's last-resort rule.
  const std::string out = harness.compress_text(
      HelmPlugin{}, "helm install web ./chart\ndeployment/web   error pulling image\nservice/web created\n"
                    "NOTES:\nThe application is starting up; watch it with kubectl get pods -w\n");
  // The restored line goes last because the RES row is not found in the input and so gives no
  // position. The two NOTES lines are needed for their length: with them the input has 155 bytes
  // against 94 here, without them only 82, and the longer rewrite would be refused.
  EXPECT_EQ(out, "helm install web ./chart\nRES: deployment/web,service/web\ndeployment/web   error pulling image\n");
}

TEST(HelmPlugin, IdentityAndRestorationOfUnknownReferences) {
  const HelmPlugin plugin;
  EXPECT_EQ(plugin.name(), "helm");
  EXPECT_EQ(plugin.priority(), 94);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // The dictionary is empty, so $P3 must stay as written. The text also shows that restoring
  // neither splits a joined report line at " | " nor changes a CRLF or adds a line end.
  EXPECT_EQ(test_support::restore_text("NAME: web | $P3\r\nno end", core::dictionary_engine::Dictionary{}),
            "NAME: web | $P3\r\nno end");
}

}  // namespace
}  // namespace quellarix::plugins::helm_plugin
