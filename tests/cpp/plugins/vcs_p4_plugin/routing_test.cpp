// p4 outputs through the version-control plugin with the AI-compact mode
// on: the route the plugin picks runs the Perforce router of its slot.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_p4_plugin {
namespace {

using test_support::PluginHarness;

struct Routed {
  std::string text;
  std::string mode;
  std::string tool;
};

Routed compress_ai(std::string_view text, uint8_t profile = 0) {
  PluginHarness h;
  h.switches().route_capabilities = &vcs_plugin::testing::fixture_capabilities();
  h.switches().vcs_ai_compact = true;
  h.switches().vcs_ai_profile = profile;
  const vcs_plugin::VcsPlugin plugin(vcs_plugin::VcsSettings{});
  const core::plugin::CompressResult result = h.run(plugin, text);
  Routed routed;
  if (result.tokens.size() == 1) routed.text = std::string(result.tokens[0].str());
  if (result.metadata) {
    if (auto it = result.metadata->find("mode"); it != result.metadata->end()) routed.mode = it->second;
    if (auto it = result.metadata->find("tool"); it != result.metadata->end()) routed.tool = it->second;
  }
  return routed;
}

TEST(P4Routing, DescribeTakesTheDiffRoute) {
  const Routed r = compress_ai(
      "p4 describe -s 123\nChange 123 by alice@ws on 2024/01/02 10:11:12\n\n\tFix crash in parser\n\n"
      "Affected files ...\n\n... //depot/main/a.c#3 edit\n\nDifferences ...\n\n"
      "==== //depot/main/a.c#3 (text) ====\n\n@@ -1 +1 @@\n-old\n+new\n");
  EXPECT_EQ(r.tool, "p4");
  EXPECT_EQ(r.mode, "ai-compact-diff");
  EXPECT_TRUE(r.text.starts_with("p4 describe -s 123\n")) << r.text;
  EXPECT_NE(r.text.find("\nCH:123 CR:20240102 OW:@alice CM: Fix crash in parser\n"), std::string::npos) << r.text;
}

TEST(P4Routing, OpenedListingTakesTheStatusRoute) {
  const Routed r = compress_ai("p4 opened\n//depot/a.c#3 - edit default change (text)\n"
                               "//depot/b.c#1 - add change 812 (text) by ana@ws\n");
  EXPECT_EQ(r.mode, "ai-compact");
  EXPECT_EQ(r.text, "p4 opened\nM://depot/a.c\nA://depot/b.c#1\n");
}

TEST(P4Routing, ProfilesForceTheLogAndOtherRoutes) {
  const Routed log = compress_ai(
      "p4 changes -m 1\nChange 7 on 2024/01/02 10:11:12 by bob@bob-build-workspace 'Initial import '\n", 2);
  EXPECT_EQ(log.mode, "ai-compact-log");
  EXPECT_EQ(log.text, "p4 changes -m 1\nCH:7 CR:20240102 OW:@bob ST:submitted CM:Initial import\n");
  // With a short client name the change line is no shorter than the header:
  // the input stands, as the finishing chain keeps the shorter text.
  constexpr std::string_view kShort = "p4 changes -m 1\nChange 7 on 2024/01/02 by bob@ws 'Initial import '\n";
  EXPECT_EQ(compress_ai(kShort, 2).text, kShort);
  const Routed tag = compress_ai("p4 tag -l beta //depot/...\nTag beta marked on 42 files.\n", 4);
  EXPECT_EQ(tag.mode, "ai-compact-other");
  EXPECT_EQ(tag.text, "p4 tag -l beta //depot/...\nTAG:beta N:42\n");
}

// A branch spec's view names its depot prefixes locally: the names travel
// with their block, so the whole document restores them.
TEST(P4Routing, ViewPathNamesRestoreThroughThePipeline) {
  const std::string view = "//depot/main/src/... //depot/stable/src/... //depot/main/docs/... //depot/stable/docs/...";
  const std::string text = "p4 branch -o stable\nBranch stable 2024/01/15 'Release branch. '\nView: " + view + "\n";
  core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
  config.switches.route_capabilities = &vcs_plugin::testing::fixture_capabilities();
  config.switches.vcs_ai_compact = true;
  config.switches.vcs_ai_profile = 4;
  core::compression_pipeline::CompressionPipeline pipeline(config, cli::app::get_plugins(),
                                                          core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  ASSERT_TRUE(output);
  std::string compact;
  for (const auto& token : output.value().tokens) compact += token.str();
  EXPECT_NE(compact.find("\nV:$P"), std::string::npos) << compact;
  EXPECT_NE(compact.find("\npaths: $P1="), std::string::npos) << compact;
  core::rehydration_pipeline::RehydrationPipeline restore(cli::app::get_plugins(), output.value().dictionary, true);
  auto restored = restore.rehydrate(output.value());
  ASSERT_TRUE(restored);
  EXPECT_NE(restored.value().find("\nV:" + view), std::string::npos) << compact << "\n---\n" << restored.value();
  EXPECT_EQ(restored.value().find("$P"), std::string::npos) << restored.value();
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin
