// Throughput of the version-control plugin on real git output, with its
// AI-compact mode on beside the default mode: MB/s of VcsPlugin::compress over
// the output of `git log -p` run on this source tree (up to 8 MB), as one slice.
// The default mode passes the log route through; the AI-compact mode runs the
// route body with its finishing passes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/arena.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/plugin/plugin.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace {

using quellarix::plugins::vcs_plugin::VcsPlugin;

// The echoed command and what git prints for it in the source tree, cut to
// whole lines at `limit` bytes; empty when git cannot run there.
std::string git_output(const std::string& args, size_t limit) {
  std::string out = "git " + args + "\n";
  const std::string command = "git -C '" + std::string(QX_SOURCE_ROOT) + "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buf[1 << 16];
  size_t n = 0;
  while (out.size() < limit && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  if (out.size() > limit) out.resize(out.rfind('\n', limit) + 1);
  return out;
}

const std::string& log_patch() {
  static const std::string text = git_output("log -p --no-color", size_t{8} << 20);
  return text;
}

void run(benchmark::State& state, const std::string& text, bool ai_compact) {
  if (text.size() < (size_t{1} << 20)) {
    state.SkipWithError("no multi-MB git output: git or the repository is missing");
    return;
  }
  const VcsPlugin plugin{quellarix::plugins::vcs_plugin::VcsSettings{}};
  quellarix::core::plugin::CallSwitches switches;
  switches.vcs_ai_compact = ai_compact;
  quellarix::core::text_slicer::Slice slice;
  slice.content = text;
  size_t out_bytes = 0;
  for (auto _ : state) {
    auto manager = std::make_shared<quellarix::core::dictionary_manager::DictionaryManager>();
    const auto dict = quellarix::core::dictionary_engine::DictionaryEngine::with_manager(manager);
    quellarix::core::dedup_engine::DedupEngine dedup(quellarix::core::dedup_engine::DedupConfig{});
    quellarix::core::TextArena arena;
    const quellarix::core::plugin::PluginContext ctx{dict, dedup, arena, nullptr, switches};
    const auto result = plugin.compress(slice, ctx);
    out_bytes = result.tokens.empty() ? 0 : result.tokens[0].str().size();
    benchmark::DoNotOptimize(out_bytes);
  }
  // The token's size against the input's (dictionary entries not counted).
  state.counters["out_ratio"] = static_cast<double>(out_bytes) / static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_VcsGitLogPatch_Default(benchmark::State& state) { run(state, log_patch(), false); }
void BM_VcsGitLogPatch_AiCompact(benchmark::State& state) { run(state, log_patch(), true); }

BENCHMARK(BM_VcsGitLogPatch_Default)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VcsGitLogPatch_AiCompact)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
