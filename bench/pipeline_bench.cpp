// Whole-pipeline throughput of the sequential and the parallel road on the
// same realistic mixed log, with the full plugin set. Reports MB/s; the
// ratio of the two is the parallel road's speed-up. Also the writing of that
// log's document on its own, in MB/s of document.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"

namespace {

using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;

// Draws one of eight line shapes at a time until target bytes are reached. The seed is fixed, and
// mt19937 gives the same sequence for a seed everywhere, so both roads get identical text.
std::string mixed_log(size_t target) {
  std::mt19937 rng(42);
  std::string out;
  // The spare 256 bytes hold the last line, which may cross target, so the string does not have to
  // grow while it is filled.
  out.reserve(target + 256);
  for (size_t i = 0; out.size() < target; ++i) {
    switch (rng() % 8) {
      // Lines that carry i do not repeat, while others, such as the download line, come back word
      // for word, so the log mixes unique and repeated text.
      case 0: out += "[" + std::to_string(i) + "] compiling module_" + std::to_string(rng() % 50) + "\n"; break;
      case 1: out += "Downloading artifacts from the cache server, please wait\n"; break;
      case 2: out += "/usr/bin/gcc -DDEBUG -O2 -c src/m" + std::to_string(rng() % 30) + ".c -o build/m.o\n"; break;
      case 3: out += "cp /home/user/project/src/file" + std::to_string(rng() % 200) + ".c /tmp/out/\n"; break;
      case 4: out += "{\"level\":\"info\",\"id\":" + std::to_string(i) + ",\"msg\":\"ok\"}\n"; break;
      case 5: out += "\tat com.example.Service.method(Service.java:" + std::to_string(rng() % 400) + ")\n"; break;
      case 6: out += "warning: unused variable 'x" + std::to_string(rng() % 9) + "' [-Wunused]\n"; break;
      default: out += "line " + std::to_string(i) + " value=" + std::to_string(rng()) + "\n"; break;
    }
  }
  return out;
}

// The argument counts MiB: 8 gives a log of at least 8,388,608 bytes.
void run(benchmark::State& state, bool parallel) {
  const std::string text = mixed_log(static_cast<size_t>(state.range(0)) << 20);
  PipelineConfig config = quellarix::cli::app::standard_config();
  // Selects the road by size alone. The threshold of 1 MiB lies below both the 8 and 64 MiB
  // inputs, and no input is larger than UINT64_MAX.
  config.parallel_threshold_bytes = parallel ? 1048576 : UINT64_MAX;
  for (auto _ : state) {
    // Each pass makes its own pipeline, so the time includes setting it up and fetching the plugin
    // set.
    CompressionPipeline pipeline(config, quellarix::cli::app::plugin_set(),
                                 quellarix::core::metrics::MetricsCollector{});
    benchmark::DoNotOptimize(pipeline.compress_str(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_SequentialRoad(benchmark::State& state) { run(state, false); }
void BM_ParallelRoad(benchmark::State& state) { run(state, true); }

void BM_WriteDocument(benchmark::State& state) {
  const std::string text = mixed_log(static_cast<size_t>(state.range(0)) << 20);
  CompressionPipeline pipeline(quellarix::cli::app::standard_config(), quellarix::cli::app::plugin_set(),
                               quellarix::core::metrics::MetricsCollector{});
  // Compression runs once, outside the timing; the loop only writes its result out again.
  const auto output = pipeline.compress_str(text);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string document = quellarix::core::compression::write_compression_output(output.value());
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  // Counts the bytes of the written document, not of the log, so this rate cannot be compared
  // directly with those of the two roads.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_WriteDocument)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialRoad)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
// Rates default to the CPU time of the benchmark's own thread, which misses work done on other
// threads. Wall-clock time makes the two roads comparable.
BENCHMARK(BM_ParallelRoad)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
