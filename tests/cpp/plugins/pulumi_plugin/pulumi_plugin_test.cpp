/*
 * Checks how Pulumi console text is recognised, shortened and restored. Two parameterised suites
 * feed pairs of text and expected answer to detection and to compact_pulumi itself. The later
 * tests send text through the whole plugin with run or compress_text, where escape removal, the
 * final line end and the choice between rewrite and input also count. kPreview and kPreviewOut
 * serve both levels. Tests that need a harness build their own, so dictionary references start
 * from one in each.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/pulumi_plugin/methods.hpp"
#include "plugins/pulumi_plugin/types.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::pulumi_plugin {
namespace {

using methods::compact_pulumi;
using test_support::PluginHarness;
using test_support::TextCase;

// The hex escapes are UTF-8 line-drawing characters. The space after each \x80 also ends the
// escape: without it the "a" of "aws" would be read as one more hex digit. The rows hold three
// "+", one "~" and one "-", matching the totals under "Resources:".
constexpr std::string_view kPreview =
    "Previewing update (dev)\n"
    "\n"
    "View in Browser (Ctrl+O): https://app.pulumi.com/acme/shop/dev/previews/0f1c2d\n"
    "\n"
    "     Type                          Name            Plan       Info\n"
    " +   pulumi:pulumi:Stack           shop-dev        create     \n"
    " +   \xE2\x94\x9C\xE2\x94\x80 aws:s3:Bucket              assets          create     \n"
    " +   \xE2\x94\x9C\xE2\x94\x80 aws:s3:Bucket              logs            create     \n"
    " ~   \xE2\x94\x9C\xE2\x94\x80 aws:s3:BucketPolicy        assets-policy   update     [diff: ~policy]\n"
    " -   \xE2\x94\x94\xE2\x94\x80 aws:sns:Topic              alerts          delete     \n"
    "\n"
    "Resources:\n"
    "    + 3 to create\n"
    "    ~ 1 to update\n"
    "    - 1 to delete\n"
    "    5 changes. 1 unchanged\n";

// Signs turn into letters (+ to A, ~ to M, - to D) and steps keep their input order after the OPS
// line. The link, the table heading, the Plan and Info columns and the count lines are gone. There
// is no final line feed, because compact_pulumi ends without one here; the whole-plugin test adds
// it.
constexpr std::string_view kPreviewOut =
    "Previewing update (dev)\n"
    "Resources:\n"
    "OPS: +3 ~1 -1\n"
    "A pulumi:pulumi:Stack shop-dev\n"
    "A aws:s3:Bucket assets\n"
    "A aws:s3:Bucket logs\n"
    "M aws:s3:BucketPolicy assets-policy\n"
    "D aws:sns:Topic alerts";

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // An empty optional means detection gives no score at all, which differs from a score of zero.
  std::optional<float> confidence;
};

// googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// DetectCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class PulumiDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(PulumiDetectTest, LooksForPulumiMarks) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(PulumiPlugin{}, GetParam().text), GetParam().confidence);
}

// A bare word is not enough: "Updating" needs the parenthesis that opens the stack name, and
// "pulumi" needs a command such as "up". The stack type matches in capitals too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PulumiDetectTest,
    ::testing::Values(DetectCase{"preview", "Previewing update (dev)", 0.9f},
                      DetectCase{"update", "Updating (prod)\n", 0.9f},
                      DetectCase{"stack_type", " +   PULUMI:PULUMI:STACK x", 0.9f},
                      DetectCase{"command", "$ pulumi up --yes", 0.9f},
                      DetectCase{"updating_without_paren", "Updating packages", std::nullopt},
                      DetectCase{"pulumi_alone", "pulumi version", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The compactor -----------------------------------------------------------

class CompactPulumiTest : public ::testing::TestWithParam<TextCase> {};

// The compactor is called without the plugin around it, so a result may be longer than its input.
// This harness has no dictionary, so types and names stay spelled out.
TEST_P(CompactPulumiTest, CountsStepsAndShortOutputs) {
  PluginHarness harness;
  EXPECT_EQ(compact_pulumi(GetParam().input, harness.dict()), GetParam().output);
}

// An expected text that still ends in a line feed marks a case where nothing was recognised and
// the input comes back whole; a rewritten text loses that line feed. The "+-" field appears in the
// OPS line just when a replacement was counted: "+-" and "-+" in one input give +-2, while plain
// updates add to "~".
INSTANTIATE_TEST_SUITE_P(
    Steps, CompactPulumiTest,
    ::testing::Values(
        TextCase{"preview_with_tree_drawing", kPreview, kPreviewOut},
        TextCase{"deeper_tree_levels",
                 "Updating (dev)\n + \xE2\x94\x82  \xE2\x94\x94\xE2\x94\x80 kubernetes:apps/v1:Deployment web created (3s)\n",
                 "Updating (dev)\nOPS: +1 ~0 -0\nA kubernetes:apps/v1:Deployment web"},
        // Count lines below "Resources:" have no type with a colon.
        TextCase{"count_lines_are_not_steps", "Updating (dev)\nResources:\n    + 2 created\n    ~ 1 updated\n",
                 "Updating (dev)\nResources:"},
        TextCase{"resources_line_squeezed", "Updating (dev)\nResources:   3 changes\n", "Updating (dev)\nResources: 3 changes"},
        TextCase{"short_resources_word_dropped", "Updating (dev)\nResources\n", "Updating (dev)\nResources\n"},
        // A step line is a step even when it reports a failure; error lines stay
        // in input order ahead of the operations line.
        TextCase{"errors_kept_in_place",
                 "Updating (dev)\n +   aws:s3:Bucket  assets  **creating failed**\nDiagnostics:\n"
                 "  aws:s3:Bucket (assets):\n    error:   BucketAlreadyExists\nResources:\n    1 unchanged\n",
                 "Updating (dev)\nerror:   BucketAlreadyExists\nResources:\nOPS: +1 ~0 -0\nA aws:s3:Bucket assets"},
        // A replacement ("+-", "-+") counts once; the create and delete halves
        // of one ("++", "--") are listed but not counted again.
        TextCase{"replacements_counted_once",
                 "Previewing update (dev)\n +-  aws:ec2:Instance  web  replace  [diff: ~ami]\n"
                 " ++  aws:ec2:Instance  db  create-replacement\n --  aws:ec2:Instance  db  delete-replaced\n"
                 " -+  aws:rds:Instance  main  replace\n"
                 " ~   aws:ec2:SecurityGroup  web-sg  update\n",
                 "Previewing update (dev)\nOPS: +0 ~1 -0 +-2\n+- aws:ec2:Instance web\n++ aws:ec2:Instance db\n"
                 "-- aws:ec2:Instance db\n-+ aws:rds:Instance main\nM aws:ec2:SecurityGroup web-sg"},
        TextCase{"only_a_replacement", "Previewing update (dev)\n+- aws:ec2:Instance web replace\n",
                 "Previewing update (dev)\nOPS: +0 ~0 -0 +-1\n+- aws:ec2:Instance web"},
        TextCase{"halves_alone_give_no_ops_line", "Previewing update (dev)\n++ aws:ec2:Instance web create-replacement\n",
                 "Previewing update (dev)\n++ aws:ec2:Instance web"},
        TextCase{"sign_needs_white_space_after", "Previewing update (dev)\n+aws:s3:Bucket assets\n",
                 "Previewing update (dev)\n+aws:s3:Bucket assets\n"}),
    test_support::CaseName{});

// The first line is kept as an anchor and the short result follows it. That is why a lone
// "v3.99.0", being both anchor and version, appears twice. OUTPUTS counts the "name : value" rows
// and not the number in the heading: the table case announces 1 but has no such row, so it gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    ShortOutputs, CompactPulumiTest,
    ::testing::Values(
        TextCase{"unchanged_line", "pulumi up --yes\n     pulumi:pulumi:Stack  shop-dev\n    2   unchanged\n",
                 "pulumi up --yes\n2 unchanged"},
        TextCase{"unchanged_any_case_without_exact_line", "pulumi up\nUNCHANGED everything\n",
                 "pulumi up\nUNCHANGED everything\n"},
        TextCase{"stack_outputs_counted",
                 "$ pulumi stack output\nCurrent stack outputs (2):\n    bucketName : assets-1a2b3c\n"
                 "    url : http://assets.example.com\n",
                 "$ pulumi stack output\nOUTPUTS: 2"},
        TextCase{"stack_outputs_table_counts_zero",
                 "$ pulumi stack output\nCurrent stack outputs (1):\n    OUTPUT      VALUE\n    bucketName  assets\n",
                 "$ pulumi stack output\nOUTPUTS: 0"},
        TextCase{"plugin_installed",
                 "$ pulumi plugin install resource aws v6.18.2\n[resource plugin aws-6.18.2] installing\n"
                 "Successfully installed plugin  aws-6.18.2\n",
                 "$ pulumi plugin install resource aws v6.18.2\nSuccessfully installed plugin aws-6.18.2"},
        TextCase{"version", "$ pulumi version\nv3.99.0\n", "$ pulumi version\nv3.99.0"},
        TextCase{"version_only_repeats_anchor", "v3.99.0", "v3.99.0\nv3.99.0"},
        TextCase{"indented_v_is_no_version", "$ pulumi about\n  v3\n", "$ pulumi about\n  v3\n"},
        TextCase{"blank_text", " \n\t\n", " \n\t\n"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(CompactPulumi, StepsGoThroughTheDictionaryAndComeBack) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string out = compact_pulumi(
      "Updating (dev)\n +   aws:s3:Bucket  assets  created\n ~   kubernetes:apps/v1:Deployment  web  updated\n",
      harness.dict());
  // $P1 stands for the type and name together, "aws:s3:Bucket assets". In the second step $P2
  // covers just "kubernetes:apps", the part ahead of the slash.
  EXPECT_EQ(out, "Updating (dev)\nOPS: +1 ~1 -0\nA $P1\nM $P2/v1:Deployment web");
  // The dictionary must be read after compaction has filled it. Restoring brings back the compact
  // text, not the input: the words "created" and "updated" stay lost.
  EXPECT_EQ(test_support::restore_text(out, harness.dictionary()),
            "Updating (dev)\nOPS: +1 ~1 -0\nA aws:s3:Bucket assets\nM kubernetes:apps/v1:Deployment web");
}

// ---- The plugin --------------------------------------------------------------

TEST(PulumiPlugin, PreviewCompactsAfterEscapeRemovalAndKeepsTheLineEnd) {
  PluginHarness harness;
  // The bold escape stands right before "Previewing", so the expected first line comes out only if
  // escapes are removed before the text is compacted.
  const std::string input = "\x1b[1m" + std::string(kPreview);
  const core::plugin::CompressResult result = harness.run(PulumiPlugin{}, input);
  test_support::expect_plain_text_result(result, "pulumi");
  EXPECT_EQ(result.tokens[0].str(), std::string(kPreviewOut) + "\n");
}

TEST(PulumiPlugin, RewriteLongerThanTheSliceLosesToIt) {
  PluginHarness harness;
  // Both texts are ones the compactor would lengthen. The first would be doubled. In the second,
  // "+" becomes "A" at equal length while the OPS line adds 14 characters, so the input is
  // returned.
  for (std::string_view text : {std::string_view("v3.99.0"), std::string_view("Updating (dev)\n+ aws:s3:Bucket a\n")}) {
    EXPECT_EQ(harness.compress_text(PulumiPlugin{}, text), text);
  }
}

TEST(PulumiPlugin, ErrorDroppedByTheSummaryComesBack) {
  PluginHarness harness;
  // The step line keeps only sign, type and name; the panic after the name
  // would be lost without the kit's last-resort rule.
  const std::string out = harness.compress_text(
      PulumiPlugin{}, "Updating (dev)\n +   aws:lambda:Function  api  creating  panic: runtime error in provider\n"
                      "View Live: https://app.pulumi.com/acme/shop/dev/updates/12\n");
  // The rescued line follows the summary with its inner spacing intact but its leading blank gone.
  // The "View Live" line reports no error and stays dropped.
  EXPECT_EQ(out, "Updating (dev)\nOPS: +1 ~0 -0\nA aws:lambda:Function api\n"
                 "+   aws:lambda:Function  api  creating  panic: runtime error in provider\n");
}

TEST(PulumiPlugin, IdentityAndRestorationOfUnknownReferences) {
  const PulumiPlugin plugin;
  EXPECT_EQ(plugin.name(), "pulumi");
  EXPECT_EQ(plugin.priority(), 92);
  EXPECT_TRUE(plugin.next_plugins().empty());
  // With an empty dictionary $P7 has no entry, so it must stay as written, as must the "\r\n" and
  // the missing final line end.
  EXPECT_EQ(test_support::restore_text("A $P7\r\nno end", core::dictionary_engine::Dictionary{}), "A $P7\r\nno end");
}

}  // namespace
}  // namespace quellarix::plugins::pulumi_plugin
