// Throughput of the Perforce backend's AI-compact compactors on large
// outputs built from p4's own line shapes (no Perforce client is needed):
// bytes of input per second, one thread, the compactor alone.
#include <benchmark/benchmark.h>

#include <string>

#include "core/plugin_config_loader/methods.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"

namespace {

namespace p4 = quellarix::plugins::vcs_p4_plugin::methods;

// `lines` lines made by `line(i)` under an echoed command.
template <class Line>
std::string listing(std::string_view command, size_t lines, Line&& line) {
  std::string out(command);
  out.push_back('\n');
  for (size_t i = 0; i < lines; ++i) out.append(line(i)).push_back('\n');
  return out;
}

template <class Compact>
void run(benchmark::State& state, const std::string& input, Compact&& compact) {
  for (auto _ : state) benchmark::DoNotOptimize(compact(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_P4Opened(benchmark::State& state) {
  static const std::string input = listing("p4 opened", 100'000, [](size_t i) {
    const std::string path = "//depot/main/src/module" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".c";
    return i % 3 == 0 ? path + "#3 - edit default change (text)"
                      : path + "#" + std::to_string(i % 9 + 1) + " - add change 812 (text) by ana@ana-ws";
  });
  run(state, input, p4::compact_p4_opened_for_ai);
}
BENCHMARK(BM_P4Opened);

void BM_P4Sync(benchmark::State& state) {
  static const std::string input = listing("p4 sync", 100'000, [](size_t i) {
    const std::string file = "main/src/module" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".c";
    return i % 2 == 0 ? "//depot/" + file + "#3 - updating /home/ana/ws/" + file
                      : "//depot/" + file + "#1 - added as /home/ana/ws/" + file;
  });
  run(state, input, p4::compact_p4_sync_for_ai);
}
BENCHMARK(BM_P4Sync);

}  // namespace

namespace {

void BM_P4Fstat(benchmark::State& state) {
  // About 10 MB: one nine-field block per file, as a whole-depot fstat prints.
  static const std::string input = [] {
    std::string out = "p4 fstat //depot/...\n";
    for (size_t i = 0; out.size() < 10'000'000; ++i) {
      const std::string file = "main/src/module" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".c";
      out.append("... depotFile //depot/").append(file).append("\n... clientFile /home/ana/ws/").append(file);
      out.append("\n... isMapped\n... headAction edit\n... headType text\n... headTime 1700000000\n");
      out.append("... headRev 3\n... headChange 812\n... headModTime 1699999000\n... haveRev 3\n\n");
    }
    return out;
  }();
  run(state, input, p4::compact_p4_fstat_for_ai);
}
BENCHMARK(BM_P4Fstat);

}  // namespace

namespace {

void BM_P4Describe(benchmark::State& state) {
  // About 5 MB: one change with many affected files, each with a diff.
  static const std::string input = [] {
    std::string out = "p4 describe 812\nChange 812 by ana@ana-ws on 2024/01/02 10:11:12\n\n\tFix the parser\n\n";
    std::string files = "Affected files ...\n\n";
    std::string diffs = "Differences ...\n\n";
    for (size_t i = 0; files.size() + diffs.size() < 5'000'000; ++i) {
      const std::string path = "//depot/main/src/module" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".c";
      files.append("... ").append(path).append("#3 edit\n");
      diffs.append("==== ").append(path).append("#3 (text) ====\n\n@@ -10,7 +10,7 @@\n");
      for (int k = 0; k < 6; ++k) diffs.append("   context line of the function body\n");
      diffs.append("-  return old_value;\n+  return new_value;\n\n");
    }
    return out + files + "\n" + diffs;
  }();
  run(state, input, p4::compact_p4_describe_for_ai);
}
BENCHMARK(BM_P4Describe);

void BM_P4OtherFallThrough(benchmark::State& state) {
  // No detector holds, so the router scans the text once per test (21
  // scans) before the generic fallback runs.
  static const std::string input = listing("p4 monitor show", 60'000, [](size_t i) {
    return std::to_string(1000 + i) + " R ana 00:00:0" + std::to_string(i % 10) + " monitor show worker thread";
  });
  static const auto caps = quellarix::core::plugin_config_loader::builtin_run_route_capabilities();
  run(state, input, [](std::string_view text) { return p4::compact_p4_other_for_ai(text, caps); });
}
BENCHMARK(BM_P4OtherFallThrough);

}  // namespace
