// Times whole compressions of files on a chosen road, as the module's
// compress runs them (pipeline, plugins and document writing included), and
// counts regex searches in a build with QX_COUNT_REGEX_SEARCHES.
//
//   quellarix_road_timer [--sequential | --parallel] [--ungated] [--balance] [--chunks] [--threads N]
//                        [--reps N] [--dump DIR] FILE...
//
// --ungated asks every plugin's detect, as before gated detection.
// With --dump, each file's document is written to DIR under the file's name
// with ".json" appended.
// Prints one line per file: bytes, median milliseconds, MB/s; then the
// totals and, when the build counts, regex searches per input byte. With
// --balance, each file's line also gives the parallel road's chunk count, its
// slowest chunk's processor time over the mean, and the share of the
// compression's processor time (all threads) that the calling thread spent
// alone, outside the pool (medians over the reps); then the slowest over the
// mean of each chunk's least time over the reps. A chunk's processor time
// varies from run to run with what the other threads and the host do at the
// time (by up to twice on a shared host), so one run's slowest chunk is
// mostly its unluckiest one; the least times tell how evenly the cuts share
// the work (bench/chunk_instructions.py counts each chunk's instructions,
// which no other thread disturbs). --chunks adds a line per
// rep with every chunk's processor time in milliseconds. --threads N caps
// the pool at N threads (1 runs the chunks one after another, each on an
// otherwise idle machine; the chunks are cut alike for inputs of 40 MiB and
// more, whose piece size no longer follows the pool's size).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/compression_pipeline/road_pool.hpp"
#include "core/regex/search_counter.hpp"

namespace {

using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;
namespace search_counter = quellarix::core::regex::search_counter;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::chrono::nanoseconds cpu_clock(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The slowest of `ms` over their mean; 0 when there are none.
double slowest_over_mean(const std::vector<double>& ms) {
  double slowest = 0, total = 0;
  for (const double t : ms) {
    slowest = std::max(slowest, t);
    total += t;
  }
  return total > 0 ? slowest * static_cast<double>(ms.size()) / total : 0;
}

// What --balance reports of one call.
struct RoadFigures {
  size_t chunks = 0;
  double balance = 0;  // slowest chunk over the mean
  double alone = 0;    // the calling thread's time outside the pool over the process's
  std::vector<double> chunk_ms;  // every chunk's processor time
};

// One call as the module makes it, on the road `threshold` selects; the
// document's JSON text. With `figures`, what the compression did on which
// thread.
std::string compress_once(const std::string& text, uint64_t threshold, bool gated, RoadFigures* figures = nullptr) {
  PipelineConfig config = quellarix::cli::app::standard_config();
  config.parallel_threshold_bytes = threshold;
  config.gated_detection = gated;
  CompressionPipeline pipeline(config, quellarix::cli::app::plugin_set(),
                               quellarix::core::metrics::MetricsCollector(
                                   quellarix::core::metrics::MetricsConfig{100, true, true, true, true}));
  namespace road = quellarix::core::compression_pipeline;
  const auto process_start = cpu_clock(CLOCK_PROCESS_CPUTIME_ID);
  const auto thread_start = cpu_clock(CLOCK_THREAD_CPUTIME_ID);
  const auto pool_start = road::time_in_pool();
  auto output = pipeline.compress_str(text);
  const auto alone = cpu_clock(CLOCK_THREAD_CPUTIME_ID) - thread_start - (road::time_in_pool() - pool_start);
  const auto process = cpu_clock(CLOCK_PROCESS_CPUTIME_ID) - process_start;
  if (figures != nullptr) {
    figures->chunks = pipeline.chunk_times().size();
    figures->chunk_ms.clear();
    for (const auto& t : pipeline.chunk_times()) {
      figures->chunk_ms.push_back(std::chrono::duration<double, std::milli>(t).count());
    }
    figures->balance = slowest_over_mean(figures->chunk_ms);
    figures->alone = process.count() > 0 ? static_cast<double>(alone.count()) / static_cast<double>(process.count()) : 0;
  }
  return output ? quellarix::core::compression::write_compression_output(output.value()) : std::string();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t threshold = 1048576;
  bool gated = true;
  int reps = 5;
  bool balance = false;
  bool chunk_lines = false;
  size_t threads = 0;
  std::string dump;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sequential") == 0) {
      threshold = UINT64_MAX;
    } else if (std::strcmp(argv[i], "--parallel") == 0) {
      threshold = 1;
    } else if (std::strcmp(argv[i], "--balance") == 0) {
      balance = true;
    } else if (std::strcmp(argv[i], "--chunks") == 0) {
      chunk_lines = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--ungated") == 0) {
      gated = false;
    } else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dump = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  std::optional<tbb::global_control> pool_cap;
  if (threads > 0) pool_cap.emplace(tbb::global_control::max_allowed_parallelism, threads);
  // The counted (and dumped) call of every file first; then the timed calls
  // in rounds over all files, as a caller with many different texts makes
  // them: a file timed again and again in a row would find every cache that
  // keeps the last text's answer warm for it.
  uint64_t searches = 0;
  std::vector<std::string> texts;
  for (const char* path : files) {
    texts.push_back(read_file(path));
    search_counter::reset();
    const std::string document = compress_once(texts.back(), threshold, gated);
    searches += search_counter::total();
    if (!dump.empty()) {
      std::string name(path);
      name = name.substr(name.find_last_of('/') + 1);
      std::ofstream(dump + "/" + name + ".json", std::ios::binary) << document;
    }
  }
  std::vector<std::vector<double>> times(files.size()), balances(files.size()), alone(files.size());
  std::vector<size_t> chunks(files.size(), 0);
  std::vector<std::vector<double>> least(files.size());  // each chunk's least time over the reps
  for (int r = 0; r < reps; ++r) {
    for (size_t f = 0; f < files.size(); ++f) {
      RoadFigures figures;
      const auto start = std::chrono::steady_clock::now();
      compress_once(texts[f], threshold, gated, &figures);
      times[f].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      chunks[f] = figures.chunks;
      balances[f].push_back(figures.balance);
      alone[f].push_back(figures.alone);
      if (least[f].size() != figures.chunk_ms.size()) least[f].assign(figures.chunk_ms.size(), 0);
      for (size_t c = 0; c < figures.chunk_ms.size(); ++c) {
        least[f][c] = r == 0 ? figures.chunk_ms[c] : std::min(least[f][c], figures.chunk_ms[c]);
      }
      if (chunk_lines && !figures.chunk_ms.empty()) {
        std::printf("CHUNKS");
        for (const double ms : figures.chunk_ms) std::printf(" %.1f", ms);
        std::printf("  %s\n", files[f]);
      }
    }
  }
  uint64_t total_bytes = 0;
  double total_ms = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    const double ms = median(times[f]);
    total_bytes += texts[f].size();
    total_ms += ms;
    std::printf("%10zu bytes %10.3f ms %8.2f MB/s  %s\n", texts[f].size(), ms,
                ms > 0 ? static_cast<double>(texts[f].size()) / 1e3 / ms : 0.0, files[f]);
    if (balance && chunks[f] > 0) {
      std::printf("BALANCE %zu chunks, slowest/mean %.2f, calling thread alone %.1f%%, "
                  "slowest/mean of each chunk's least time %.2f  %s\n",
                  chunks[f], median(balances[f]), 100 * median(alone[f]), slowest_over_mean(least[f]), files[f]);
    }
  }
  std::printf("TOTAL %llu bytes %.3f ms %.2f MB/s\n", static_cast<unsigned long long>(total_bytes), total_ms,
              total_ms > 0 ? static_cast<double>(total_bytes) / 1e3 / total_ms : 0.0);
  if (search_counter::enabled()) {
    std::printf("REGEX_SEARCHES %llu per_byte %.4f\n", static_cast<unsigned long long>(searches),
                total_bytes ? static_cast<double>(searches) / static_cast<double>(total_bytes) : 0.0);
  }
  return 0;
}
