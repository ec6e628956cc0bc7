// Throughput and size of the Mercurial backend on multi-MB real hg output,
// with the version-control plugin's AI-compact mode off and on: the
// backend's entry point alone, the plugin alone on the whole output as one
// slice, and the whole pipeline on the sequential road (as the dispatcher
// picks plugins, and with the mode's profile naming the route).
// bench/hg_backend.py makes the outputs with hg and passes their paths in
// QX_HG_LOG_INPUT (hg log -v) and QX_HG_DIFF_INPUT (hg diff).
#include <benchmark/benchmark.h>

#include "bench_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/arena.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_hg_plugin/compactors.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace {

using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;
using quellarix::core::plugin_config_loader::RunRouteCapability;

using quellarix::bench::read_input;

// The pointer sits in a function-local static, so read_input runs on the first call and later
// calls get the same text. A null result is kept too and is not tried again, which is why
// input_or_skip tests it in every benchmark.
const std::string* hg_log() {
  static const std::string* text = read_input("QX_HG_LOG_INPUT");
  return text;
}

const std::string* hg_diff() {
  static const std::string* text = read_input("QX_HG_DIFF_INPUT");
  return text;
}

// A deployment whose route files know hg command lines.
const std::vector<RunRouteCapability>& hg_routes() {
  // Built once and kept for the life of the process, because switches_for stores the address of
  // this vector in the switches it returns.
  static const std::vector<RunRouteCapability> caps = [] {
    RunRouteCapability vcs;
    vcs.name = "vcs";
    vcs.route.command_keywords = {"hg"};
    return std::vector<RunRouteCapability>{vcs};
  }();
  return caps;
}

// `profile` 2 or 3 names the log or diff route for every slice.
quellarix::core::plugin::CallSwitches switches_for(bool ai_compact, uint8_t profile = 0) {
  quellarix::core::plugin::CallSwitches switches;
  switches.vcs_ai_compact = ai_compact;
  switches.vcs_ai_profile = profile;
  // This is a pointer to the vector, not a copy of it, so the list has to outlive every
  // CallSwitches made here. The static in hg_routes guarantees that.
  switches.route_capabilities = &hg_routes();
  return switches;
}

// Returns its argument unchanged and marks the benchmark as skipped when it is null. SkipWithError
// does not leave the calling function, so each caller must still test the result and return before
// it dereferences the text. The message names both variables, whichever input is absent.
const std::string* input_or_skip(benchmark::State& state, const std::string* text) {
  if (text == nullptr) state.SkipWithError("set QX_HG_LOG_INPUT and QX_HG_DIFF_INPUT (bench/hg_backend.py does)");
  return text;
}

// Measures plugin.compress on the whole text as one slice. The plugin, dedup engine and switches
// are made once before the loop, while the manager, dictionary and arena are new in every
// iteration, so entries added to the dictionary by one pass cannot shorten the output of the next.
void run_plugin(benchmark::State& state, const std::string* input, bool ai_compact) {
  const std::string* text = input_or_skip(state, input);
  if (text == nullptr) return;
  const quellarix::plugins::vcs_plugin::VcsPlugin plugin(quellarix::plugins::vcs_plugin::VcsSettings{});
  quellarix::core::dedup_engine::DedupEngine dedup(quellarix::core::dedup_engine::DedupConfig{});
  const quellarix::core::plugin::CallSwitches switches = switches_for(ai_compact);
  size_t out_bytes = 0;
  for (auto _ : state) {
    auto manager = std::make_shared<quellarix::core::dictionary_manager::DictionaryManager>();
    const auto dict = quellarix::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    // Declared before ctx and result, so it is destroyed after both of them at the end of the
    // iteration.
    quellarix::core::TextArena arena;
    const quellarix::core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, switches};
    quellarix::core::text_slicer::Slice slice;
    slice.content = *text;
    const auto result = plugin.compress(slice, ctx);
    // Reset in every iteration so that the counter describes one pass. Without it, three passes of
    // 2 MB output each would be reported as 6 MB and triple the ratio.
    out_bytes = 0;
    for (const auto& token : result.tokens) out_bytes += token.str().size();
    benchmark::DoNotOptimize(result);
  }
  // Throughput counts input bytes, not output bytes: 5 iterations over an 8,000,000-byte text
  // report 40,000,000 bytes processed.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text->size());
}

// Unlike run_plugin, this goes through the complete pipeline and reports sizes in tokens, taken
// from the pipeline's own metadata, instead of bytes.
void run_pipeline(benchmark::State& state, const std::string* input, bool ai_compact, uint8_t profile = 0) {
  const std::string* text = input_or_skip(state, input);
  if (text == nullptr) return;
  PipelineConfig config = quellarix::cli::app::standard_config();
  // No input can exceed this threshold, which holds the run on the sequential road whatever the
  // size of the file.
  config.parallel_threshold_bytes = UINT64_MAX;
  config.switches = switches_for(ai_compact, profile);
  // Lives outside the loop so the counters below can read it. It holds the figures of the last
  // successful pass, or its default values if none succeeded.
  quellarix::core::compression::CompressionMetadata metadata;
  for (auto _ : state) {
    // A new pipeline is built in every iteration and its construction is timed. The plugins are
    // not rebuilt with it: plugin_set() returns the same shared set each time, and only the first
    // call in the process pays for creating it.
    CompressionPipeline pipeline(config, quellarix::cli::app::plugin_set(),
                                 quellarix::core::metrics::MetricsCollector{});
    auto output = pipeline.compress_str(*text);
    if (output) metadata = output.value().metadata;
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
  state.counters["in_tokens"] = static_cast<double>(metadata.original_tokens);
  state.counters["out_tokens"] = static_cast<double>(metadata.compressed_tokens);
  // The test avoids a division by zero when no tokens were counted. With 1000 original and 400
  // compressed tokens the ratio is 0.4, so lower means smaller output.
  state.counters["token_ratio"] =
      metadata.original_tokens == 0
          ? 0.0
          : static_cast<double>(metadata.compressed_tokens) / static_cast<double>(metadata.original_tokens);
}

// The backend's entry point alone, without the plugin's routing and
// finishing chain.
void run_entry(benchmark::State& state, const std::string* input, bool log) {
  const std::string* text = input_or_skip(state, input);
  if (text == nullptr) return;
  namespace hg = quellarix::plugins::vcs_hg_plugin::methods;
  size_t out_bytes = 0;
  for (auto _ : state) {
    // Only the log entry point takes the route list; the diff one works from the text alone.
    const std::string out = log ? hg::compact_hg_log_family_for_ai(*text, hg_routes()) : hg::compact_hg_diff_for_ai(*text);
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text->size());
}

// In all these wrappers the input is an argument, so the file is read before the timed loop
// starts.
void BM_HgLogEntryPoint(benchmark::State& state) { run_entry(state, hg_log(), true); }
void BM_HgDiffEntryPoint(benchmark::State& state) { run_entry(state, hg_diff(), false); }
void BM_HgLogPluginModeOff(benchmark::State& state) { run_plugin(state, hg_log(), false); }
void BM_HgLogPluginModeOn(benchmark::State& state) { run_plugin(state, hg_log(), true); }
void BM_HgDiffPluginModeOff(benchmark::State& state) { run_plugin(state, hg_diff(), false); }
void BM_HgDiffPluginModeOn(benchmark::State& state) { run_plugin(state, hg_diff(), true); }
void BM_HgLogPipelineModeOff(benchmark::State& state) { run_pipeline(state, hg_log(), false); }
void BM_HgLogPipelineModeOn(benchmark::State& state) { run_pipeline(state, hg_log(), true); }
void BM_HgDiffPipelineModeOff(benchmark::State& state) { run_pipeline(state, hg_diff(), false); }
void BM_HgDiffPipelineModeOn(benchmark::State& state) { run_pipeline(state, hg_diff(), true); }
// Same input and mode as BM_HgLogPipelineModeOn, with only the profile changed, so the difference
// between the two results shows the effect of naming the route.
void BM_HgLogPipelineModeOnLogProfile(benchmark::State& state) { run_pipeline(state, hg_log(), true, 2); }
void BM_HgDiffPipelineModeOnDiffProfile(benchmark::State& state) { run_pipeline(state, hg_diff(), true, 3); }

// With UseRealTime the byte rates are worked out from wall-clock time instead of the CPU time of
// the benchmark thread.
BENCHMARK(BM_HgLogEntryPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffEntryPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgLogPluginModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgLogPluginModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffPluginModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffPluginModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgLogPipelineModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgLogPipelineModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffPipelineModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffPipelineModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgLogPipelineModeOnLogProfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HgDiffPipelineModeOnDiffProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
