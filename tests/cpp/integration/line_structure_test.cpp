// With every slice passing through (no plugins), compress followed by
// restore gives the input back byte for byte on every road: line feeds,
// blank runs, carriage returns, a missing final line feed, repeated lines and
// paragraphs cut at their line limit included.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/compression_pipeline/pipeline.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix {
namespace {

using core::compression_pipeline::CompressionPipeline;
using core::compression_pipeline::PipelineConfig;

std::string generated_input(std::mt19937& rng) {
  static const char* kEnds[] = {"\n", "\n", "\n", "\r\n", "\r"};
  std::string out;
  const size_t lines = rng() % 3 == 0 ? 2100 + rng() % 300 : rng() % 400;  // some pass 2000 lines
  for (size_t i = 0; i < lines; ++i) {
    switch (rng() % 7) {
      case 0: break;                                                   // blank line
      case 1: out += "the same repeated line of text"; break;         // de-duplicated
      case 2: out += "  indented continuation " + std::to_string(i); break;
      case 3: out += std::string(rng() % 200, 'x'); break;
      case 4: out += "\t\x01 odd bytes \xC3\xA9 \xE6\x97\xA5"; break;
      default: out += "line " + std::to_string(i) + " of the document"; break;
    }
    out += kEnds[rng() % 5];
  }
  if (!out.empty() && rng() % 2 == 0) out.pop_back();  // no final line feed
  return out;
}

std::string pass_through_round_trip(const std::string& text, uint64_t parallel_threshold) {
  PipelineConfig config;
  config.parallel_threshold_bytes = parallel_threshold;
  CompressionPipeline pipeline(config, core::plugin::PluginList{}, core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  core::rehydration_pipeline::RehydrationPipeline restore(core::plugin::PluginList{}, output.value().dictionary, true);
  return restore.rehydrate(output.value()).value();
}

TEST(LineStructureTest, PassThroughRestoresEveryInputExactly) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 150; ++i) {
    const std::string text = generated_input(rng);
    ASSERT_EQ(pass_through_round_trip(text, 1048576), text) << "input " << i << " of " << text.size() << " bytes";
    // A small threshold sends the same text through the parallel road.
    if (text.size() >= 2048) {
      ASSERT_EQ(pass_through_round_trip(text, 4096), text) << "parallel, input " << i;
    }
  }
}

}  // namespace
}  // namespace quellarix
