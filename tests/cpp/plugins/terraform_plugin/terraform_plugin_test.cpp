/*
 * Checks a plugin that condenses Terraform output to its first line, a status or plan line, one
 * lettered line per resource, error lines and a count of computed attributes. Detection, the
 * action letters and the compactor are tested on their own with tables of named cases. The
 * compactor also runs on recorded tool output. The last tests drive the whole plugin, which adds
 * colour stripping, the rule that a result is not longer than its input, and dictionary references
 * for addresses.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/terraform_plugin/methods.hpp"
#include "plugins/terraform_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::terraform_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// The view is made a string first, since operator+ does not join a literal and a string_view.
std::string fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/terraform/" + std::string(name));
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class TerraformDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(TerraformDetectTest, LooksForTerraformMarks) {
  PluginHarness harness;
  // Exact comparison of floats works here because the confidence is a fixed constant and not a
  // computed share.
  EXPECT_EQ(harness.detect(TerraformPlugin{}, GetParam().text), GetParam().confidence);
}

// The marks are matched without regard to case, and the tool's name alone is not enough:
// "terraform init" gives no confidence.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerraformDetectTest,
    ::testing::Values(DetectCase{"will_perform", "Terraform will perform the following actions:", 0.9f},
                      DetectCase{"plan_command", "$ TERRAFORM PLAN -out x", 0.9f},
                      DetectCase{"apply_command", "terraform apply", 0.9f},
                      // Any "plan:" at all, whatever the tool.
                      DetectCase{"plan_colon_anywhere", "Test plan: 3 cases", 0.9f},
                      DetectCase{"plain_word", "terraform init", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Action letters -------------------------------------------------------------

TEST(TerraformActionLetter, FirstMatchingWordWins) {
  // The words are tested in a fixed order, not by their place in the phrase, so changing that
  // order changes results: "replaced, then updated" gives M because the update words come before
  // "replaced". A phrase with none of the words gives "*".
  EXPECT_EQ(methods::action_letter("created"), "A");
  EXPECT_EQ(methods::action_letter("CREATED"), "A");
  EXPECT_EQ(methods::action_letter("destroyed"), "D");
  EXPECT_EQ(methods::action_letter("updated in-place"), "M");
  EXPECT_EQ(methods::action_letter("changed"), "M");
  EXPECT_EQ(methods::action_letter("replaced"), "R");
  EXPECT_EQ(methods::action_letter("read during apply"), "*");
  // "created" is tested before "destroyed".
  EXPECT_EQ(methods::action_letter("destroyed and then created"), "A");
  EXPECT_EQ(methods::action_letter("replaced, then updated"), "M");
}

// ---- The compactor -----------------------------------------------------------

class CompactTerraformTest : public ::testing::TestWithParam<TextCase> {};

// This harness is created without with_dictionary, and the expected texts hold the addresses
// written out in full.
TEST_P(CompactTerraformTest, KeepsActionsPlanAndErrors) {
  PluginHarness harness;
  EXPECT_EQ(methods::compact_terraform(GetParam().input, harness.dict()), GetParam().output);
}

// The first input line is kept as the heading. Of two plan summaries the later one is reported,
// here +0 ~0 -12, and each "(known after apply)" adds one to the computed count. A condensed
// result has no final newline, while an input with nothing to report comes back whole with its
// newline.
INSTANTIATE_TEST_SUITE_P(
    Listings, CompactTerraformTest,
    ::testing::Values(
        TextCase{"read_during_apply_gets_star",
                 "terraform plan\n  # data.aws_ami.ubuntu will be read during apply\n",
                 "terraform plan\n* data.aws_ami.ubuntu"},
        // A replacement is announced with "must be", not "will be".
        TextCase{"must_be_replaced_is_listed",
                 "terraform plan\n  # aws_instance.a must be replaced\n  # aws_instance.b will be created\n",
                 "terraform plan\nR aws_instance.a\nA aws_instance.b"},
        TextCase{"tainted_resource_is_listed",
                 "terraform plan\n  # aws_instance.c is tainted, so must be replaced\n",
                 "terraform plan\nR aws_instance.c"},
        TextCase{"replacement_as_requested", "terraform plan\n  # aws_instance.d will be replaced, as requested\n",
                 "terraform plan\nR aws_instance.d"},
        TextCase{"quoted_index_in_address",
                 "terraform plan\n  # module.vpc.aws_subnet.this[\"a\"] will be destroyed\n",
                 "terraform plan\nD module.vpc.aws_subnet.this[\"a\"]"},
        TextCase{"last_plan_summary_wins",
                 "terraform apply\nPlan: 3 to add, 1 to change, 0 to destroy.\n"
                 "Plan: 0 to add, 0 to change, 12 to destroy.\n",
                 "terraform apply\nPLAN: +0 ~0 -12"},
        TextCase{"plan_summary_after_a_prefix", "x\nbold Plan:  1 to add,  2 to change,  3 to destroy.",
                 "x\nPLAN: +1 ~2 -3"},
        TextCase{"computed_count_without_listing",
                 "terraform plan\n  + id = (known after apply)\n  + arn = (known after apply)\n",
                 "terraform plan\ncomputed: 2 attrs"},
        // Errors stand at their input position among the resource lines.
        TextCase{"error_between_resources",
                 "terraform apply\n  # a.b will be created\n│ Error: creating a.c: denied\n  # a.d will be destroyed\n",
                 "terraform apply\nA a.b\n│ Error: creating a.c: denied\nD a.d"},
        TextCase{"empty", "", ""},
        TextCase{"nothing_known", "terraform init\nInitializing the backend...\n",
                 "terraform init\nInitializing the backend...\n"}),
    test_support::CaseName{});

// The statuses have a rank that does not depend on input order: "No changes" beats an import
// message standing above it. A workspace switch is reported only if a line marked "*" names the
// current one. The compactor does not limit its own length: the version case grows from 33 to 35
// characters, and holding that back is left to the plugin.
INSTANTIATE_TEST_SUITE_P(
    ShortOutputs, CompactTerraformTest,
    ::testing::Values(
        TextCase{"no_changes_one_line", "No changes. Your infrastructure matches the configuration.\n",
                 "No changes. Your infrastructure matches the configuration.\nST:[CLEAN]"},
        TextCase{"import", "aws_s3_bucket.b: Importing from ID \"b\"...\nImport successful!\n",
                 "aws_s3_bucket.b: Importing from ID \"b\"...\nIMPORT: successful"},
        TextCase{"no_changes_before_import", "x\nimport successful\nNo changes.\n", "x\nST:[CLEAN]"},
        TextCase{"workspace_listing", "Switched to workspace \"prod\".\n  default\n* prod\n",
                 "Switched to workspace \"prod\".\nWS: * prod"},
        TextCase{"workspace_without_current_line", "Switched to workspace \"prod\".\n",
                 "Switched to workspace \"prod\".\n"},
        // The version line is the anchor and the status line alike.
        TextCase{"version", "Terraform v1.11.4\non linux_amd64\n", "Terraform v1.11.4\nTerraform v1.11.4"},
        TextCase{"indented_version_is_no_version", "x\n  Terraform v1.2.3\n", "x\n  Terraform v1.2.3\n"},
        TextCase{"shortest_version_line", "x\nTerraform v\n", "x\nTerraform v"}),
    test_support::CaseName{});

// Output of the real tool, read from the fixture named in `input`.
class RealTerraformRunTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RealTerraformRunTest, CompactsToActionsAndCounts) {
  PluginHarness harness;
  EXPECT_EQ(methods::compact_terraform(fixture(GetParam().input), harness.dict()), GetParam().output);
}

// The replacement run shows how letters and counts relate. Terraform counts a replacement as one
// addition and one destruction, so one D, one R and one M stand beside +1 ~1 -2.
INSTANTIATE_TEST_SUITE_P(
    RealRuns, RealTerraformRunTest,
    ::testing::Values(
        TextCase{"apply", "apply.txt",
                 "Terraform used the selected providers to generate the following execution\n"
                 "PLAN: +2 ~0 -0\nA terraform_data.logs\nA terraform_data.web\ncomputed: 5 attrs"},
        TextCase{"replace_and_destroy", "plan_replace_destroy.txt",
                 "terraform_data.logs: Refreshing state... [id=ff615580-b770-ba40-8cf7-5c15a04a585e]\n"
                 "PLAN: +1 ~1 -2\nD terraform_data.logs\nR terraform_data.rep\nM terraform_data.web\n"
                 "computed: 3 attrs"},
        TextCase{"no_changes", "no_changes.txt",
                 "terraform_data.web: Refreshing state... [id=6451fd3e-a579-51ac-6a10-6cbbdbd590be]\nST:[CLEAN]"}),
    test_support::CaseName{});

// ---- The whole plugin -----------------------------------------------------------

TEST(TerraformPluginCompress, StripsColoursFromARealPlan) {
  PluginHarness harness;
  const TerraformPlugin plugin;
  // The plugin's text ends in a newline, which the compactor's own result for such a plan does
  // not.
  EXPECT_EQ(harness.compress_text(plugin, fixture("plan_color.txt")),
            "Terraform used the selected providers to generate the following execution\n"
            "PLAN: +2 ~0 -0\nA terraform_data.logs\nA terraform_data.web\ncomputed: 5 attrs\n");
  // The fixture string is a temporary that ends with this statement, so the lines below read the
  // name and the metadata and not the tokens.
  const core::plugin::CompressResult result = harness.run(plugin, fixture("plan_color.txt"));
  EXPECT_EQ(result.plugin_name, "terraform");
  EXPECT_FALSE(result.metadata.has_value());
}

TEST(TerraformPluginCompress, KeepsTheBoxedErrorLine) {
  PluginHarness harness;
  // The top of the box is the first line of the output and is therefore kept as the heading. Only
  // the error line follows it.
  EXPECT_EQ(harness.compress_text(TerraformPlugin{}, fixture("error_color.txt")),
            "╷\n│ Error: Reference to undeclared input variable\n");
}

TEST(TerraformPluginCompress, NeverLongerThanTheSlice) {
  PluginHarness harness;
  // The compactor would repeat this line as heading and status, 35 characters for an input of 18,
  // so the plugin has to return the slice.
  const std::string version = "Terraform v1.11.4\n";
  EXPECT_EQ(harness.compress_text(TerraformPlugin{}, version), version);
}

// The two addresses share the prefix "module.net/", which must not appear in the compact text.
// Restoring resolves the references but does not undo the condensing: the result is the short
// listing, with the plan line moved above the resources, and not the original text.
TEST(TerraformPluginRoundTrip, AddressesComeBackFromTheDictionary) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const TerraformPlugin plugin;
  const std::string text =
      "terraform plan\n  # module.net/aws_vpc.main will be created\n  # module.net/aws_subnet.a will be created\n"
      "Plan: 2 to add, 0 to change, 0 to destroy.\n";
  const std::string compact = harness.compress_text(plugin, text);
  EXPECT_EQ(compact.find("module.net/"), std::string::npos) << compact;
  // The dictionary is read only now, after compression has filled it.
  EXPECT_EQ(test_support::restore_text(compact, harness.dictionary()),
            "terraform plan\nPLAN: +2 ~0 -0\nA module.net/aws_vpc.main\nA module.net/aws_subnet.a\n");
}

TEST(TerraformPluginDecompress, ExpandsOnlyReferences) {
  PluginHarness harness;
  // Nothing was compressed with this harness, so "$P4" has no entry and stays as literal text. The
  // CRLF and the missing final newline are kept as well.
  const std::string text = "terraform plan\r\nA x\n$P4 unknown";
  EXPECT_EQ(test_support::restore_text(text, harness.dictionary()), text);
}

}  // namespace
}  // namespace quellarix::plugins::terraform_plugin
