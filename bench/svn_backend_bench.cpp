// The svn backend on multi-MB real svn outputs (bench/svn_outputs.py makes
// them with svn and passes their paths in QX_SVN_LOG_INPUT and
// QX_SVN_DIFF_INPUT): the version-control plugin alone on the whole output,
// and the whole pipeline, each with the AI-compact mode off and on.
// Counters: out_ratio (output bytes over input bytes) and token_reduction
// (1 - output tokens over input tokens, counted as the document counts them).
#include <benchmark/benchmark.h>

#include "bench_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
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
#include "core/plugin_config_loader/methods.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace {

namespace qx = quellarix;
using qx::core::compression_pipeline::CompressionPipeline;
using qx::core::compression_pipeline::PipelineConfig;

using quellarix::bench::read_input;

// The function-local static reads the input once, on the first call, and the plugin and pipeline
// benchmarks then share that text. The call is evaluated as an argument before a runner starts its
// loop, so the read is never timed. A null pointer is passed on for the runners to test.
const std::string* svn_log() {
  static const std::string* text = read_input("QX_SVN_LOG_INPUT");
  return text;
}

const std::string* svn_diff() {
  static const std::string* text = read_input("QX_SVN_DIFF_INPUT");
  return text;
}

// A deployment whose route files recognise svn command lines.
const std::vector<qx::core::plugin_config_loader::RunRouteCapability>* svn_routes() {
  // Allocated once and never freed, because the call switches carry only this pointer: it has to
  // stay valid for as long as any plugin or pipeline call may look at the routes.
  static const auto* caps = [] {
    qx::core::plugin_config_loader::RunRouteCapability c;
    c.name = "vcs";
    c.route.command_keywords = {"svn"};
    return new std::vector<qx::core::plugin_config_loader::RunRouteCapability>{c};
  }();
  return caps;
}

// `profile` as a host sets it beside the mode: 2 log, 3 diff (the plugin
// then claims every slice of the output, not only the one its command heads).
qx::core::plugin::CallSwitches switches(bool ai_compact, uint8_t profile = 0) {
  qx::core::plugin::CallSwitches s;
  s.vcs_ai_compact = ai_compact;
  s.vcs_ai_profile = profile;
  s.route_capabilities = svn_routes();
  return s;
}

// Both token figures rest on four bytes per token, and the input's share is an integer division:
// 4,000,003 bytes count as 1,000,000 tokens, so 250,000 output tokens give a token_reduction of
// 0.75. The input must hold at least 4 bytes, since that count is the divisor.
void set_figures(benchmark::State& state, size_t in_bytes, double out_bytes, double out_tokens) {
  // Throughput is measured on input bytes, so runs whose outputs differ in size still compare over
  // the same work.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in_bytes));
  state.counters["out_ratio"] = out_bytes / static_cast<double>(in_bytes);
  state.counters["token_reduction"] = 1.0 - out_tokens / static_cast<double>(in_bytes / 4);
}

void run_plugin(benchmark::State& state, const std::string* text, bool ai_compact) {
  // The return has to follow SkipWithError and come before the loop: the library reports this
  // benchmark as failed, and the others still run.
  if (text == nullptr) {
    state.SkipWithError("run bench/svn_outputs.py (it makes the svn outputs and sets QX_SVN_*_INPUT)");
    return;
  }
  // The plugin, the dedup engine and the switches are built once, outside the timing, and serve
  // every iteration.
  const qx::plugins::vcs_plugin::VcsPlugin plugin{qx::plugins::vcs_plugin::VcsSettings{}};
  qx::core::dedup_engine::DedupEngine dedup(qx::core::dedup_engine::DedupConfig{});
  const qx::core::plugin::CallSwitches call = switches(ai_compact);
  size_t out_bytes = 0;
  for (auto _ : state) {
    // A new manager, dictionary and arena for each iteration keep entries registered by one call
    // from changing the next. Their construction and destruction therefore count in the measured
    // time.
    auto manager = std::make_shared<qx::core::dictionary_manager::DictionaryManager>();
    const auto dict = qx::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    qx::core::TextArena arena;
    const qx::core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, call};
    qx::core::text_slicer::Slice slice;
    // The whole text goes in as a single slice, so neither slicing nor plugin dispatch is part of
    // this figure.
    slice.content = *text;
    const auto result = plugin.compress(slice, ctx);
    // Only the first token's text is measured, so the result must hold at least one token. The
    // last iteration's size is the one reported.
    out_bytes = result.tokens.front().str().size();
    benchmark::DoNotOptimize(result);
  }
  // Tokens are estimated from the output bytes here, while run_pipeline takes the count from the
  // document's metadata.
  set_figures(state, text->size(), static_cast<double>(out_bytes), static_cast<double>(out_bytes / 4));
}

void run_pipeline(benchmark::State& state, const std::string* text, bool ai_compact, uint8_t profile = 0) {
  if (text == nullptr) {
    state.SkipWithError("run bench/svn_outputs.py (it makes the svn outputs and sets QX_SVN_*_INPUT)");
    return;
  }
  PipelineConfig config = qx::cli::app::standard_config();
  config.switches = switches(ai_compact, profile);
  double out_bytes = 0;
  double out_tokens = 0;
  for (auto _ : state) {
    // Built inside the loop, so each iteration pays for constructing a pipeline as well as for
    // compressing.
    CompressionPipeline pipeline(config, qx::cli::app::plugin_set(), qx::core::metrics::MetricsCollector{});
    auto output = pipeline.compress_str(*text);
    // A failed call leaves the figures of the last successful one in place; if none succeeds they
    // stay 0.
    if (output) {
      out_bytes = static_cast<double>(output->metadata.compressed_size);
      out_tokens = static_cast<double>(output->metadata.compressed_tokens);
    }
    benchmark::DoNotOptimize(output);
  }
  set_figures(state, text->size(), out_bytes, out_tokens);
}

void BM_SvnLogPluginModeOff(benchmark::State& state) { run_plugin(state, svn_log(), false); }
void BM_SvnLogPluginModeOn(benchmark::State& state) { run_plugin(state, svn_log(), true); }
void BM_SvnDiffPluginModeOff(benchmark::State& state) { run_plugin(state, svn_diff(), false); }
void BM_SvnDiffPluginModeOn(benchmark::State& state) { run_plugin(state, svn_diff(), true); }
void BM_SvnLogPipelineModeOff(benchmark::State& state) { run_pipeline(state, svn_log(), false); }
void BM_SvnLogPipelineModeOn(benchmark::State& state) { run_pipeline(state, svn_log(), true); }
// Same text and mode as the benchmark above, so the difference between the two is the effect of
// profile 2.
void BM_SvnLogPipelineModeOnLogProfile(benchmark::State& state) { run_pipeline(state, svn_log(), true, 2); }
void BM_SvnDiffPipelineModeOff(benchmark::State& state) { run_pipeline(state, svn_diff(), false); }
void BM_SvnDiffPipelineModeOn(benchmark::State& state) { run_pipeline(state, svn_diff(), true); }
void BM_SvnDiffPipelineModeOnDiffProfile(benchmark::State& state) { run_pipeline(state, svn_diff(), true, 3); }

// UseRealTime bases rates and iteration counts on wall time; the default, the main thread's CPU
// time, would miss work that a pipeline hands to other threads.
BENCHMARK(BM_SvnLogPluginModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnLogPluginModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnDiffPluginModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnDiffPluginModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnLogPipelineModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnLogPipelineModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnLogPipelineModeOnLogProfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnDiffPipelineModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnDiffPipelineModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvnDiffPipelineModeOnDiffProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
