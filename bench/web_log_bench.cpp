// Throughput of the web_log plugin on a multi-MB access log: the plugin
// alone on one thread (the whole log as one slice, and cut into the
// slicer's 2000-line paragraphs), its per-line rows alone, and the whole
// pipeline on the sequential and on the parallel road. The log comes from bench/web_log_access.py,
// which passes its path in QX_WEB_LOG_INPUT.
#include <benchmark/benchmark.h>

#include "bench_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/arena.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "plugins/web_log_plugin/rows.hpp"
#include "plugins/web_log_plugin/plugin.hpp"

namespace {

using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;

// The result of the first read is cached, null included, so all benchmarks share one text and its
// address stays valid until the process ends. The slices cut in run_plugin depend on that.
const std::string* access_log() {
  static const std::string* text = quellarix::bench::read_input("QX_WEB_LOG_INPUT");

  return text;
}

// Has to be called before access_log() is dereferenced: on false the benchmark is already marked
// as skipped and the caller must return at once.
bool have_log(benchmark::State& state) {
  if (access_log() != nullptr) return true;
  state.SkipWithError("set QX_WEB_LOG_INPUT (bench/web_log_access.py writes the log and sets it)");
  return false;
}

// Pieces of at most `lines` lines each, cut after line feeds.
std::vector<std::string_view> paragraphs(std::string_view text, size_t lines) {
  // The pieces are views into `text`, which must outlive them, and joined in order they give back
  // the whole text. `lines` must be at least 1, since with 0 the inner loop would never move `end`
  // and the outer loop would not finish; run_plugin handles 0 itself.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    for (size_t n = 0; n < lines && end < text.size(); ++n) {
      const size_t lf = text.find('\n', end);
      // The line feed stays with its line, and a last line without one runs to the end of the
      // text. For "a\nb\nc" with 2 lines per piece, `end` goes 2, 4 and the first piece is
      // "a\nb\n"; the next search finds nothing, so `end` becomes 5 and the second piece is "c".
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

void run_plugin(benchmark::State& state, size_t lines_per_slice) {
  if (!have_log(state)) return;
  const std::string& text = *access_log();
  // A count of 0 stands for the whole log as one slice. The cutting is done here, ahead of the
  // loop, so it is not part of the measured time.
  const std::vector<std::string_view> slices =
      lines_per_slice == 0 ? std::vector<std::string_view>{text} : paragraphs(text, lines_per_slice);
  const quellarix::plugins::web_log_plugin::WebLogPlugin plugin;
  quellarix::core::dedup_engine::DedupEngine dedup(quellarix::core::dedup_engine::DedupConfig{});
  quellarix::core::plugin::CallSwitches switches;
  size_t out_bytes = 0;
  for (auto _ : state) {
    // New for each pass but shared by all slices of that pass. A 5000-line log cut at 2000 gives
    // slices of 2000, 2000 and 1000 lines that use one dictionary and one arena.
    auto manager = std::make_shared<quellarix::core::dictionary_manager::DictionaryManager>();
    const auto dict = quellarix::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    quellarix::core::TextArena arena;
    const quellarix::core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, switches};
    out_bytes = 0;
    for (std::string_view piece : slices) {
      quellarix::core::text_slicer::Slice slice;
      slice.content = piece;
      const auto result = plugin.compress(slice, ctx);
      // Adds up the first token of each slice, so every result must hold at least one token for
      // front() to be valid.
      out_bytes += result.tokens.front().str().size();
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text.size());
}

// The per-line rows alone: what a slice becomes when it cannot be
// aggregated (a redirect or an informational answer among its records).
void BM_WebLogRows(benchmark::State& state) {
  if (!have_log(state)) return;
  const std::string& text = *access_log();
  for (auto _ : state) {
    auto manager = std::make_shared<quellarix::core::dictionary_manager::DictionaryManager>();
    const auto dict = quellarix::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    // Building the RowPlan and writing it are both inside the timed expression, and the plan is
    // discarded at its end.
    benchmark::DoNotOptimize(quellarix::plugins::web_log_plugin::RowPlan(text).write(dict));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void run_pipeline(benchmark::State& state, bool parallel) {
  if (!have_log(state)) return;
  const std::string& text = *access_log();
  PipelineConfig config = quellarix::cli::app::standard_config();
  // The parallel run lowers the threshold to 1 MiB, which a multi-MB log exceeds; the other value
  // is out of reach for any input and keeps the run sequential.
  config.parallel_threshold_bytes = parallel ? 1048576 : UINT64_MAX;
  for (auto _ : state) {
    CompressionPipeline pipeline(config, quellarix::cli::app::plugin_set(),
                                 quellarix::core::metrics::MetricsCollector{});
    benchmark::DoNotOptimize(pipeline.compress_str(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The second argument is the number of lines per slice, with 0 meaning no cutting.
void BM_WebLogPluginWholeLog(benchmark::State& state) { run_plugin(state, 0); }
void BM_WebLogPluginParagraphs(benchmark::State& state) { run_plugin(state, 2000); }
void BM_WebLogPipelineSequential(benchmark::State& state) { run_pipeline(state, false); }
void BM_WebLogPipelineParallel(benchmark::State& state) { run_pipeline(state, true); }

BENCHMARK(BM_WebLogPluginWholeLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebLogPluginParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebLogRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebLogPipelineSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time matters most here: CPU time is by default that of the benchmark thread and would
// leave out work done on other threads.
BENCHMARK(BM_WebLogPipelineParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
