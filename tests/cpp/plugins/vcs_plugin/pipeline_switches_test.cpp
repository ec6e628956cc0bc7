// The caller's switches reach the version-control plugin on the parallel
// road: a 4 MiB input is cut into chunks that run on the pool's threads, and
// every call of the plugin must see the route capabilities and AI-compact
// switches the caller set in PipelineConfig::switches, never another
// thread's or the process-wide ones.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/compression_pipeline/pipeline.hpp"
#include "core/metrics/collector.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "core/stream_reader/reader.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace pipeline = core::compression_pipeline;
using Capabilities = testing::Capabilities;

// What one plugin call saw of its call's switches.
struct Seen {
  const Capabilities* capabilities = nullptr;
  bool ai_compact = false;
  uint8_t ai_profile = 0;
  bool with_context = false;
  bool compress = false;
  bool line_path = false;  // the result starts with the line path's header
};

// The version-control plugin, noting the switches of every call it gets.
class RecordingVcsPlugin final : public core::plugin::Plugin {
 public:
  std::string_view name() const override { return inner_.name(); }
  uint8_t priority() const override { return inner_.priority(); }
  core::plugin::DetectGate gate() const override { return inner_.gate(); }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override {
    note(Seen{});
    return inner_.detect(slice);
  }
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override {
    note(seen(ctx));
    return inner_.detect_with_context(slice, ctx);
  }
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                        const core::plugin::PluginContext& ctx) const override {
    Seen s = seen(ctx);
    s.compress = true;
    core::plugin::CompressResult result = inner_.compress(slice, ctx);
    s.line_path = !result.tokens.empty() && result.tokens.front().str().starts_with("$VCS svn\n");
    note(s);
    return result;
  }

  std::vector<Seen> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static Seen seen(const core::plugin::PluginContext& ctx) {
    return {ctx.switches.route_capabilities, ctx.switches.vcs_ai_compact, ctx.switches.vcs_ai_profile,
            true, false, false};
  }
  void note(Seen s) const {
    std::lock_guard lock(mutex_);
    calls_.push_back(s);
  }

  VcsPlugin inner_{VcsSettings{}};
  mutable std::mutex mutex_;
  mutable std::vector<Seen> calls_;
};

// Paragraphs of echoed "svn status" output with distinct paths, to 4 MiB.
std::string svn_status_outputs() {
  std::string text;
  for (int i = 0; text.size() < 4 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i);
    text += "svn status\nM       src/module" + n + "/main.c\n?       notes" + n + ".txt\n\n";
  }
  return text;
}

std::string joined(const core::compression::TokenList& tokens) {
  std::string out;
  for (const auto& t : tokens) out += t.str();
  return out;
}

struct Outcome {
  core::compression::CompressionOutput output;
  std::vector<Seen> calls;

  size_t compress_calls() const {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const Seen& s) { return s.compress; }));
  }
};

Outcome compress(const std::string& text, const core::plugin::CallSwitches& switches) {
  auto plugin = std::make_unique<RecordingVcsPlugin>();
  const RecordingVcsPlugin& recorder = *plugin;
  core::plugin::PluginList plugins;
  plugins.push_back(std::move(plugin));
  pipeline::PipelineConfig config;
  config.switches = switches;
  pipeline::CompressionPipeline p(config, std::move(plugins), core::metrics::MetricsCollector{});
  Outcome run{p.compress_stream(core::stream_reader::StreamReader::from_str_owned(text)), {}};
  run.calls = recorder.calls();
  return run;
}

TEST(PipelineSwitchesTest, EveryCallOnTheParallelRoadSeesTheCallersSwitches) {
  const std::string text = svn_status_outputs();
  // The fixture routes recognise svn commands and name "svn status" a status.
  const Capabilities& caps = testing::fixture_capabilities();
  core::plugin::CallSwitches switches = pipeline::default_call_switches();
  switches.route_capabilities = &caps;
  switches.vcs_ai_compact = true;
  switches.vcs_ai_profile = 5;  // seen, but counts as no profile

  const Outcome run = compress(text, switches);
  EXPECT_EQ(run.output.metadata.slice_count, 0u) << "not the parallel road";
  ASSERT_GT(run.compress_calls(), 100u);
  for (const Seen& s : run.calls) {
    ASSERT_TRUE(s.with_context) << "a call without the call's context";
    ASSERT_EQ(s.capabilities, &caps);
    ASSERT_TRUE(s.ai_compact);
    ASSERT_EQ(s.ai_profile, 5);
  }
  // Under the caller's capabilities every status output passes through.
  const std::string out = joined(run.output.tokens);
  EXPECT_EQ(out.find("$VCS"), std::string::npos);
}

TEST(PipelineSwitchesTest, UnderCapabilitiesWithoutSvnTheSameOutputsTakeTheLinePath) {
  // The control for the test above: slices that start with the echoed
  // command do reach the plugin, and capabilities that know no svn command
  // send them down the line path.
  const Capabilities bare = core::plugin_config_loader::builtin_run_route_capabilities();
  core::plugin::CallSwitches switches = pipeline::default_call_switches();
  switches.route_capabilities = &bare;
  const Outcome run = compress(svn_status_outputs(), switches);
  ASSERT_GT(run.compress_calls(), 100u);
  for (const Seen& s : run.calls) {
    ASSERT_TRUE(s.with_context);
    ASSERT_EQ(s.capabilities, &bare);
    ASSERT_FALSE(s.ai_compact);
  }
  EXPECT_TRUE(std::any_of(run.calls.begin(), run.calls.end(), [](const Seen& s) { return s.line_path; }));
  // The header makes these short outputs longer: they stay as they were.
  EXPECT_EQ(joined(run.output.tokens).find("$VCS svn\n"), std::string::npos);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
