// Runs one output through the whole pipeline with the version-control
// plugin's AI-compact mode on -- every registered plugin, the core's nets,
// the document dictionary -- and restores the document it gives, so a test
// sees what a reader gets and what restoration makes of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix::test_support {

struct AiPipelineRun {
  // The document's tokens joined: the compact text.
  std::string compact;
  // The document restored (leniently, as an AI-compact document may keep
  // references no plugin writes back).
  std::string restored;
};

// `profile`: the caller's route profile (0: the plugin's own choice). With
// `ai_compact` false the plugin runs its ordinary, reversible mode.
inline AiPipelineRun run_ai_pipeline(std::string_view text, uint8_t profile,
                                     const std::vector<core::plugin_config_loader::RunRouteCapability>& capabilities,
                                     bool ai_compact = true) {
  core::compression_pipeline::PipelineConfig config = cli::app::standard_config();
  config.switches.route_capabilities = &capabilities;
  config.switches.vcs_ai_compact = ai_compact;
  config.switches.vcs_ai_profile = profile;
  core::compression_pipeline::CompressionPipeline pipeline(config, cli::app::get_plugins(),
                                                          core::metrics::MetricsCollector{});
  AiPipelineRun run;
  auto output = pipeline.compress_str(std::string(text));
  EXPECT_TRUE(output) << text;
  if (!output) return run;
  for (const auto& token : output.value().tokens) run.compact += token.str();
  core::rehydration_pipeline::RehydrationPipeline restore(cli::app::get_plugins(), output.value().dictionary, true);
  auto restored = restore.rehydrate(output.value());
  EXPECT_TRUE(restored) << text;
  if (restored) run.restored = std::move(restored.value());
  return run;
}

}  // namespace quellarix::test_support
