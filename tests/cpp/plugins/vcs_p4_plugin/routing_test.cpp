// p4 outputs through the version-control plugin with the AI-compact mode
// on: the route the plugin picks runs the Perforce router of its slot.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../vcs_ai_pipeline.hpp"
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

// The status route reads a default-change line behind the ellipsis
// character as a file line, as it does behind three dots.
TEST(P4Routing, OpenedLinesBehindEitherEllipsisThroughThePipeline) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"p4 opened\n//depot/x.c#2 - edit default change (text)\n\u2026 //depot/y.c#1 - add default change (text)\n",
       "p4 opened\nM://depot/x.c\nA://depot/y.c\n"},
      {"p4 opened\n//depot/x.c#2 - edit default change (text)\n... //depot/y.c#1 - add default change (text)\n",
       "p4 opened\nM://depot/x.c\nA://depot/y.c\n"},
  };
  for (const auto& c : cases) {
    const test_support::AiPipelineRun run =
        test_support::run_ai_pipeline(c.input, 1, vcs_plugin::testing::fixture_capabilities());
    EXPECT_EQ(run.compact, c.expected) << c.input;
    EXPECT_EQ(run.restored, c.expected) << c.input;
  }
}

// A branch definition's view names its depot prefixes locally: the names
// travel with their block, and the finishing chain neither gives a
// dictionary reference one of their names nor rewrites the block, so the
// whole document restores the view's paths.
TEST(P4Routing, ViewPathNamesRestoreThroughThePipeline) {
  struct Case {
    std::string input;
    std::string_view compact;
    std::string_view restored_view;
  };
  const std::string two_sides = "//depot/main/src/... //depot/stable/src/... //depot/main/docs/... //depot/stable/docs/...";
  // Both sides below one longer prefix, which the chain would name too.
  const std::string six_paths =
      "//depot/projects/main/src/... //depot/projects/stable/src/... //depot/projects/main/docs/... "
      "//depot/projects/stable/docs/... //depot/projects/main/lib/... //depot/projects/stable/lib/...";
  const Case cases[] = {
      {"p4 branch -o stable\nBranch stable 2024/01/15 'Release branch. '\nView: " + two_sides + "\n",
       "p4 branch -o stable\nBR:stable 20240115 'Release branch. '\n"
       "V:$P2/src/... $P1/src/... $P2/docs/... $P1/docs/...\npaths: $P1=//depot/stable; $P2=//depot/main\n",
       two_sides},
      {"p4 branch -o rel\nView: " + six_paths + "\n",
       "p4 branch -o rel\nV:$P2/src/... $P1/src/... $P2/docs/... $P1/docs/... $P2/lib/... $P1/lib/...\n"
       "paths: $P1=//depot/projects/stable; $P2=//depot/projects/main\n",
       six_paths},
  };
  for (const Case& c : cases) {
    const test_support::AiPipelineRun run =
        test_support::run_ai_pipeline(c.input, 4, vcs_plugin::testing::fixture_capabilities());
    EXPECT_EQ(run.compact, c.compact) << c.input;
    EXPECT_NE(run.restored.find("\nV:" + std::string(c.restored_view) + "\n"), std::string::npos)
        << run.compact << "\n---\n" << run.restored;
    EXPECT_EQ(run.restored.find("$P"), std::string::npos) << run.restored;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_p4_plugin
