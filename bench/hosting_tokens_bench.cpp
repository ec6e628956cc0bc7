// Token reduction of the code-hosting clients' outputs (gh, az repos, glab,
// bitbucket, gerrit, repo): the transcripts in bench/hosting_transcripts go
// through the whole pipeline with the version-control plugin's AI-compact
// mode on and off, under a route file that names the clients as git aliases.
// Counters per tool and mode: tokens_in, tokens_out and reduction
// (1 - out/in). QX_HOSTING_TRANSCRIPTS and QX_HOSTING_ROUTES override where
// the transcripts and the route file are read from.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/plugin_config_loader/methods.hpp"

namespace {

namespace fs = std::filesystem;
using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;

fs::path source_dir() { return fs::path(__FILE__).parent_path().parent_path(); }

fs::path from_env(const char* name, const fs::path& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fallback;
}

const std::vector<quellarix::core::plugin_config_loader::RunRouteCapability>& route_capabilities() {
  static const auto caps = quellarix::core::plugin_config_loader::load_run_route_capabilities(
      from_env("QX_HOSTING_ROUTES", source_dir() / "tests/cpp/plugins/vcs_gh_plugin/fixtures/routes"));
  return caps;
}

// The transcripts whose file names start with the tool word and "_".
std::vector<std::string> transcripts(const std::string& tool) {
  std::vector<std::string> texts;
  const fs::path dir = from_env("QX_HOSTING_TRANSCRIPTS", source_dir() / "bench/hosting_transcripts");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.path().filename().string().starts_with(tool + "_")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

void BM_HostingTokens(benchmark::State& state, const std::string& tool, bool ai_compact) {
  const std::vector<std::string> texts = transcripts(tool);
  if (texts.empty()) {
    state.SkipWithError("no transcripts (set QX_HOSTING_TRANSCRIPTS to bench/hosting_transcripts)");
    return;
  }
  PipelineConfig config = quellarix::cli::app::standard_config();
  config.switches.vcs_ai_compact = ai_compact;
  config.switches.route_capabilities = &route_capabilities();
  uint64_t tokens_in = 0;
  uint64_t tokens_out = 0;
  for (auto _ : state) {
    tokens_in = tokens_out = 0;
    for (const std::string& text : texts) {
      CompressionPipeline pipeline(config, quellarix::cli::app::plugin_set(),
                                   quellarix::core::metrics::MetricsCollector{});
      auto output = pipeline.compress_str(text);
      if (!output) {
        state.SkipWithError("compression failed");
        return;
      }
      tokens_in += output.value().metadata.original_tokens;
      tokens_out += output.value().metadata.compressed_tokens;
    }
  }
  state.counters["tokens_in"] = static_cast<double>(tokens_in);
  state.counters["tokens_out"] = static_cast<double>(tokens_out);
  state.counters["reduction"] =
      tokens_in == 0 ? 0.0 : 1.0 - static_cast<double>(tokens_out) / static_cast<double>(tokens_in);
}

const bool registered = [] {
  for (const char* tool : {"gh", "az", "glab", "bitbucket", "gerrit", "repo"}) {
    for (const bool on : {false, true}) {
      benchmark::RegisterBenchmark((std::string("BM_HostingTokens/") + tool + (on ? "/ai_compact" : "/default")).c_str(),
                                   [tool = std::string(tool), on](benchmark::State& s) { BM_HostingTokens(s, tool, on); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
