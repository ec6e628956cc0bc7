// A race planted on purpose in the parallel road's pool tasks, built only
// into the thread-sanitizer build: every chunk's plugin calls bump one plain
// counter from pool threads. The sanitizer must report it; if this program
// runs clean, the suppressions (tests/cpp/tsan.supp) hide races in the
// project's own code on pool threads and the thread stage proves nothing.
#include <cstdio>
#include <memory>
#include <string>

#include "core/compression_pipeline/pipeline.hpp"

namespace {

using namespace quellarix;

// Written from every pool task without a lock: the planted race.
unsigned long unguarded_calls = 0;

class RacingPlugin final : public core::plugin::Plugin {
 public:
  std::string_view name() const override { return "pool_race_canary"; }
  uint8_t priority() const override { return 100; }
  core::plugin::Detection detect(const core::text_slicer::Slice&) const override { return 0.9f; }
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice&,
                                              const core::plugin::PluginContext&) const override {
    return 0.9f;
  }
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                        const core::plugin::PluginContext&) const override {
    ++unguarded_calls;
    core::plugin::CompressResult result;
    result.tokens.push_back(core::compression::Token::text_view(slice.content));
    result.plugin_name = name();
    return result;
  }
};

}  // namespace

int main() {
  core::compression_pipeline::PipelineConfig config;
  config.parallel_threshold_bytes = 1 << 20;
  core::plugin::PluginList plugins;
  plugins.push_back(std::make_unique<RacingPlugin>());
  core::compression_pipeline::CompressionPipeline pipeline(config, std::move(plugins),
                                                           core::metrics::MetricsCollector{});
  std::string text;
  for (unsigned i = 0; text.size() < (4u << 20); ++i) {
    text += "worker " + std::to_string(i % 97) + " finished step " + std::to_string(i) + "\n";
  }
  const auto output = pipeline.compress_str(text);
  const bool parallel = output && output.value().metadata.slice_count == 0;
  std::printf("pool race canary: %lu plugin calls, parallel road %s\n", unguarded_calls, parallel ? "ran" : "did not run");
  return parallel ? 0 : 1;
}
