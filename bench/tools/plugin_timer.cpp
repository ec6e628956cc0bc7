// Times one plugin's compress on the slices it wins in whole compressions on
// the sequential road, as the module's compress runs them: the plugin is
// wrapped in a forwarding plugin that clocks its compress calls, so dispatch,
// hints and every other plugin stay as they are.
//
//   quellarix_plugin_timer PLUGIN [--reps N] FILE...
//
// Prints, per file the plugin won slices of, the bytes of those slices, the
// compress calls and the median nanoseconds per byte over N runs; then the
// totals (sum of per-file medians over sum of bytes).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"

namespace {

using quellarix::core::compression_pipeline::CompressionPipeline;
using quellarix::core::compression_pipeline::PipelineConfig;
namespace plugin = quellarix::core::plugin;

struct Clocked {
  std::atomic<uint64_t> ns{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> calls{0};
};

// Forwards every operation to the wrapped plugin; compress is clocked.
class ClockedPlugin final : public plugin::Plugin {
 public:
  ClockedPlugin(std::unique_ptr<plugin::Plugin> inner, Clocked* clock)
      : inner_(std::move(inner)), clock_(clock) {}

  std::string_view name() const override { return inner_->name(); }
  std::uint8_t priority() const override { return inner_->priority(); }
  plugin::DetectGate gate() const override { return inner_->gate(); }
  plugin::Detection detect(const quellarix::core::text_slicer::Slice& s) const override {
    return inner_->detect(s);
  }
  plugin::Detection detect_with_context(const quellarix::core::text_slicer::Slice& s,
                                        const plugin::PluginContext& ctx) const override {
    return inner_->detect_with_context(s, ctx);
  }
  plugin::CompressResult compress(const quellarix::core::text_slicer::Slice& s,
                                  const plugin::PluginContext& ctx) const override {
    const auto start = std::chrono::steady_clock::now();
    plugin::CompressResult result = inner_->compress(s, ctx);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    clock_->ns += static_cast<uint64_t>(ns.count());
    clock_->bytes += s.content.size();
    clock_->calls += 1;
    return result;
  }
  plugin::Fidelity fidelity() const override { return inner_->fidelity(); }
  std::span<const std::string_view> decoder_literals() const override { return inner_->decoder_literals(); }
  plugin::DecoderReach decoder_reach() const override { return inner_->decoder_reach(); }
  plugin::Decoded decode(std::string_view text,
                         const quellarix::core::dictionary_engine::Dictionary& dict) const override {
    return inner_->decode(text, dict);
  }
  std::vector<std::string_view> next_plugins() const override { return inner_->next_plugins(); }
  std::string normalize(std::string_view text) const override { return inner_->normalize(text); }
  std::optional<std::string> unwrap(std::string_view text) const override { return inner_->unwrap(text); }
  std::optional<plugin::PeeledDocument> peel_document(std::string_view text) const override {
    return inner_->peel_document(text);
  }

 private:
  std::unique_ptr<plugin::Plugin> inner_;
  Clocked* clock_;
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quellarix_plugin_timer PLUGIN [--reps N] FILE...\n");
    return 2;
  }
  const std::string_view target = argv[1];
  int reps = 5;
  std::vector<const char*> files;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(argv[i]);
    }
  }
  Clocked clock;
  // A fresh pipeline per call, as the module builds one: nothing registered
  // by an earlier run changes a later one.
  const auto make_pipeline = [&]() -> std::unique_ptr<CompressionPipeline> {
    plugin::PluginList plugins = quellarix::cli::app::get_plugins();
    bool found = false;
    for (auto& p : plugins) {
      if (p->name() == target) {
        p = std::make_unique<ClockedPlugin>(std::move(p), &clock);
        found = true;
      }
    }
    if (!found) return nullptr;
    PipelineConfig config = quellarix::cli::app::standard_config();
    config.parallel_threshold_bytes = UINT64_MAX;
    return std::make_unique<CompressionPipeline>(
        config, std::move(plugins),
        quellarix::core::metrics::MetricsCollector(
            quellarix::core::metrics::MetricsConfig{100, true, true, true, true}));
  };
  if (!make_pipeline()) {
    std::fprintf(stderr, "no plugin named %s\n", argv[1]);
    return 2;
  }
  double total_ns = 0;
  uint64_t total_bytes = 0;
  for (const char* path : files) {
    const std::string text = read_file(path);
    std::vector<double> ns_runs;
    uint64_t bytes = 0;
    uint64_t calls = 0;
    for (int r = 0; r < reps; ++r) {
      clock.ns = 0;
      clock.bytes = 0;
      clock.calls = 0;
      auto output = make_pipeline()->compress_str(text);
      (void)output;
      ns_runs.push_back(static_cast<double>(clock.ns.load()));
      bytes = clock.bytes.load();
      calls = clock.calls.load();
    }
    if (bytes == 0) continue;
    const double ns = median(ns_runs);
    total_ns += ns;
    total_bytes += bytes;
    std::printf("%10llu bytes %6llu calls %8.2f ns/byte  %s\n", static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(calls), ns / static_cast<double>(bytes), path);
  }
  std::printf("TOTAL %s %llu bytes %.2f ns/byte\n", argv[1], static_cast<unsigned long long>(total_bytes),
              total_bytes ? total_ns / static_cast<double>(total_bytes) : 0.0);
  return 0;
}
