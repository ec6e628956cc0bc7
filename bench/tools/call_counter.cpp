// Whole library calls as the module makes them (compress: pipeline, plugins
// and document writing; decompress: document reading and restoration), for
// instruction counts under callgrind (bench/call_instructions.py) and, run
// plainly, for the wall clock of the small call.
//
//   quellarix_call_counter [--reps N] --small FILE  FILE...
//
// Under `valgrind --tool=callgrind --collect-atstart=no` the tool collects
// only its measured sections and dumps each under its own name:
//   "pass"             compress plus decompress of every FILE, once, after a
//                      warm-up pass over the same files;
//   "small_compress"   one compress of the --small text after the first;
//   "small_decompress" one decompress of that call's document.
// Outside valgrind the markers do nothing; the tool then prints the median
// wall-clock milliseconds of N small calls after the first (compress and
// decompress apart) and checks that every file's document restores.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "module_calls.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace {

using quellarix::bench::compress_call;
using quellarix::bench::read_file;

// The module's decompress: the restored text, nullopt on an error.
std::optional<std::string> decompress_call(const std::string& json) {
  auto read = quellarix::core::compression::read_compression_output(json);
  if (!read) return std::nullopt;
  auto& output = read.value();
  quellarix::core::rehydration_pipeline::RehydrationPipeline pipeline(quellarix::cli::app::plugin_set(),
                                                                      std::move(output.dictionary), /*lenient=*/true);
  auto restored = pipeline.rehydrate(output);
  if (!restored) return std::nullopt;
  return std::move(restored).value();
}

// One call of each kind per text; the number of documents that did not
// restore their text (a sanity figure: the measured work must be the real one).
size_t whole_pass(const std::vector<std::string>& texts) {
  size_t unrestored = 0;
  for (const auto& text : texts) {
    const auto restored = decompress_call(compress_call(text));
    if (!restored || *restored != text) ++unrestored;
  }
  return unrestored;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 301;
  const char* small_path = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--small") == 0 && i + 1 < argc) {
      small_path = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (small_path == nullptr) {
    std::fprintf(stderr, "usage: quellarix_call_counter [--reps N] --small FILE FILE...\n");
    return 2;
  }
  std::vector<std::string> texts;
  for (const char* path : files) texts.push_back(read_file(path));

  whole_pass(texts);  // warm-up: process-wide tables, patterns, the plugin set
  CALLGRIND_TOGGLE_COLLECT;
  const size_t unrestored = whole_pass(texts);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("pass");

  const std::string small = read_file(small_path);
  const std::string first_document = compress_call(small);
  (void)decompress_call(first_document);
  CALLGRIND_TOGGLE_COLLECT;
  const std::string document = compress_call(small);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("small_compress");
  CALLGRIND_TOGGLE_COLLECT;
  const auto restored = decompress_call(document);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("small_decompress");

  std::vector<double> compress_ms, decompress_ms;
  for (int r = 0; r < reps; ++r) {
    auto start = std::chrono::steady_clock::now();
    const std::string again = compress_call(small);
    compress_ms.push_back(since_ms(start));
    start = std::chrono::steady_clock::now();
    (void)decompress_call(again);
    decompress_ms.push_back(since_ms(start));
  }
  std::printf("FILES %zu bytes %zu unrestored %zu\n", texts.size(),
              [&] {
                size_t n = 0;
                for (const auto& t : texts) n += t.size();
                return n;
              }(),
              unrestored);
  std::printf("SMALL %zu bytes restored %s\n", small.size(), restored && *restored == small ? "yes" : "no");
  std::printf("SMALL_COMPRESS_MS %.4f\n", median(compress_ms));
  std::printf("SMALL_DECOMPRESS_MS %.4f\n", median(decompress_ms));
  return 0;
}
