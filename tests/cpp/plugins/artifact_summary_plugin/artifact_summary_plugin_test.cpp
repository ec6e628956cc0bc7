/*
 * Runs the artifact summary plugin as a whole, through the harness. A text is claimed with full
 * score when it shows the marks of a JUnit or SARIF report, compression then puts summary lines in
 * place of the report, and decompression expands path references. Around the summary the tests fix
 * the plugin's own rules: escape sequences go, the final newline follows the input, and the report
 * comes back unchanged when it cannot be read or would grow.
 */
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "core/dictionary_manager/manager.hpp"
#include "plugins/artifact_summary_plugin/methods.hpp"
#include "plugins/artifact_summary_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::artifact_summary_plugin {
namespace {

using test_support::PluginHarness;

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class ArtifactDetectTest : public ::testing::TestWithParam<DetectCase> {};

// The score is compared exactly, and an empty optional means the text is not claimed.
TEST_P(ArtifactDetectTest, MatchesJunitOrSarifReports) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(ArtifactSummaryPlugin{}, GetParam().text), GetParam().confidence);
}

// One mark is not enough: a suite needs a test case beside it, and JSON with only "runs" and
// "results" is refused. Letter case does not matter for either format.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtifactDetectTest,
    ::testing::Values(
        DetectCase{"junit", "<testsuite><testcase name=\"a\"/></testsuite>", 1.0f},
        DetectCase{"junit_in_capitals", "  <TESTSUITES><TestCase/>", 1.0f},
        DetectCase{"suite_without_case", "<testsuite name=\"a\"/>", std::nullopt},
        DetectCase{"sarif_by_rule_id", "{\"runs\":[{\"tool\":{},\"results\":[{\"ruleId\":\"x\"}]}]}", 1.0f},
        DetectCase{"sarif_by_name", "{\"$schema\":\"SARIF\",\"runs\":[],\"Tool\":1,\"results\":2}", 1.0f},
        DetectCase{"json_without_sarif_markers", "{\"runs\": 3, \"results\": []}", std::nullopt},
        DetectCase{"plain_log", "make: *** [all] Error 1", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

constexpr std::string_view kReport =
    "\x1b[1m$ make test\x1b[0m\n"
    "<testsuite name=\"api\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"1.5\">\n"
    "  <testcase name=\"ok\" classname=\"t.Api\" time=\"0.100\"/>\n"
    "  <testcase name=\"broken\" classname=\"t.Api\" time=\"0.250\"><failure message=\"boom\">trace\n"
    "    at t.Api.broken(Api.java:12)</failure></testcase>\n"
    "  <testcase name=\"later\" classname=\"t.Api\"><skipped/></testcase>\n"
    "</testsuite>\n";

TEST(ArtifactCompressTest, SummarisesAReportWithoutItsEscapeSequences) {
  PluginHarness harness;
  const core::plugin::CompressResult result = harness.run(ArtifactSummaryPlugin{}, kReport);
  test_support::expect_plain_text_result(result, "artifact_summary");
  // The passing case gets no row of its own. "broken" fills two, as the failure and, with 0.250s
  // over 0.100s, as the slowest; its message joins the attribute "boom" to the body on one line.
  EXPECT_EQ(result.tokens[0].str(),
            "$ make test\n"
            "JUNIT|SUMMARY|suites=1 tests=3 failures=1 errors=0 skipped=1 time=1.500s\n"
            "!JUNIT|FAIL|suite=api test=t.Api::broken time=0.250s msg=boom trace at t.Api.broken(Api.java:12)\n"
            "JUNIT|SKIP|sample=t.Api::later\n"
            "JUNIT|SLOW|test=t.Api::broken time=0.250s\n");
}

TEST(ArtifactCompressTest, EndsTheLastLineWhenTheSliceDid) {
  PluginHarness harness;
  // Drops only the last newline; the report itself stays complete.
  const std::string without = std::string(kReport.substr(0, kReport.size() - 1));
  const std::string out = harness.compress_text(ArtifactSummaryPlugin{}, without);
  EXPECT_TRUE(out.ends_with("time=0.250s")) << out;
}

TEST(ArtifactCompressTest, KeepsTheReportWhenTheSummaryWouldBeLonger) {
  PluginHarness harness;
  // The first line is kept and here it is the whole report, so a summary could only add to it.
  const std::string_view tiny = "<testsuite><testcase name=\"a\"/></testsuite>";
  EXPECT_EQ(harness.compress_text(ArtifactSummaryPlugin{}, tiny), tiny);
}

TEST(ArtifactCompressTest, GivesUnreadableReportsBackWhole) {
  PluginHarness harness;
  // The bare ampersand is not well-formed XML, so even the failure already read gives no summary.
  const std::string_view broken =
      "$ make test\n<testsuite tests=\"3\"><testcase name=\"a\"><failure>R&D</failure></testcase></testsuite>\n";
  EXPECT_EQ(harness.compress_text(ArtifactSummaryPlugin{}, broken), broken);
}

TEST(ArtifactDecompressTest, ExpandsOnlyKnownReferences) {
  core::dictionary_manager::DictionaryManager manager;
  const std::string ref = manager.get_or_add_path("/home/ci/workspace/src");
  // Taken after the path is added, so that the snapshot holds it.
  const core::dictionary_engine::Dictionary dict = manager.snapshot();
  // The reference is built in because the manager chooses it; $P999 has no entry and $5 is no
  // reference, so both stay.
  const std::string text = "!SARIF|RESULT|level=error rule=R loc=" + ref + "/a.c msg=$P999 cost $5\r\nend";
  EXPECT_EQ(test_support::restore_text(text, dict),
            "!SARIF|RESULT|level=error rule=R loc=/home/ci/workspace/src/a.c msg=$P999 cost $5\r\nend");
}

}  // namespace
}  // namespace quellarix::plugins::artifact_summary_plugin
