// The git backend's log route on a multi-MB real `git log --stat`: the
// version-control plugin over the whole log as one slice with the AI-compact
// mode on and off, and the log entry point alone. A full-format log with
// stat lines also reads as git show output, so on the plugin's log route the
// show compactor takes it ("ai-compact-show"); the entry point's figure is
// the log compactor's. The log comes from bench/git_log_stat.py, which
// passes its path in QX_GIT_LOG_INPUT.
#include <benchmark/benchmark.h>

#include "bench_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/arena.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_git_plugin/log_enhanced.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace {

namespace qx = quellarix;

const std::string* git_log() {
  static const std::string* text = quellarix::bench::read_input("QX_GIT_LOG_INPUT");

  return text;
}

bool have_log(benchmark::State& state) {
  if (git_log() != nullptr) return true;
  state.SkipWithError("set QX_GIT_LOG_INPUT (bench/git_log_stat.py writes the log and sets it)");
  return false;
}

// A deployment's "vcs" capability that knows the git command word.
const std::vector<qx::core::plugin_config_loader::RunRouteCapability>& vcs_capabilities() {
  static const auto caps = [] {
    qx::core::plugin_config_loader::RunRouteCapability c;
    c.name = "vcs";
    c.route.command_keywords = {"git"};
    return std::vector<qx::core::plugin_config_loader::RunRouteCapability>{c};
  }();
  return caps;
}

void report(benchmark::State& state, size_t in_bytes, size_t out_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in_bytes));
  const double ratio = static_cast<double>(out_bytes) / static_cast<double>(in_bytes);
  state.counters["out_ratio"] = ratio;
  // Estimated tokens are bytes / 4 on both sides.
  state.counters["token_reduction"] = static_cast<double>(in_bytes / 4 - out_bytes / 4) / static_cast<double>(in_bytes / 4);
}

void run_plugin(benchmark::State& state, bool ai_compact) {
  if (!have_log(state)) return;
  const std::string& text = *git_log();
  const qx::plugins::vcs_plugin::VcsPlugin plugin{qx::plugins::vcs_plugin::VcsSettings{}};
  qx::core::dedup_engine::DedupEngine dedup(qx::core::dedup_engine::DedupConfig{});
  qx::core::plugin::CallSwitches switches;
  switches.vcs_ai_compact = ai_compact;
  switches.route_capabilities = &vcs_capabilities();
  size_t out_bytes = 0;
  for (auto _ : state) {
    auto manager = std::make_shared<qx::core::dictionary_manager::DictionaryManager>();
    const auto dict = qx::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    qx::core::TextArena arena;
    const qx::core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, switches};
    qx::core::text_slicer::Slice slice;
    slice.content = text;
    const auto result = plugin.compress(slice, ctx);
    out_bytes = result.tokens.front().str().size();
    benchmark::DoNotOptimize(result);
  }
  report(state, text.size(), out_bytes);
}

void BM_GitLogRouteModeOn(benchmark::State& state) { run_plugin(state, true); }
void BM_GitLogRouteModeOff(benchmark::State& state) { run_plugin(state, false); }

void BM_GitLogEntryPoint(benchmark::State& state) {
  if (!have_log(state)) return;
  const std::string& text = *git_log();
  size_t out_bytes = 0;
  for (auto _ : state) {
    const std::string out = qx::plugins::vcs_git_plugin::methods::compact_git_log_enhanced(text);
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  report(state, text.size(), out_bytes);
}

BENCHMARK(BM_GitLogRouteModeOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitLogRouteModeOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitLogEntryPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
