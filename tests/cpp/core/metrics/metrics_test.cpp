/*
 * Checks how a MetricsCollector adds up module times, plugin counters, fallback counts and error
 * logs, and how parse_outcome picks two entries from a metadata map. Each collector test builds
 * its own object, feeds it recording calls and then reads the totals through the accessors. Calls
 * that must be ignored are mixed in with those that count, so the totals prove both.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/metrics/collector.hpp"

namespace quellarix::core::metrics {
namespace {

using namespace std::chrono_literals;

TEST(MetricsCollectorTest, ModuleTimersCountFromTheLastStart) {
  MetricsCollector m;
  m.end_module("plugin_dispatcher");  // never started: nothing happens
  EXPECT_EQ(m.module_time("plugin_dispatcher"), Duration{0});
  m.start_module("plugin_dispatcher");
  std::this_thread::sleep_for(100ms);
  // Restarting must discard the first start. If it were kept, the time would be at least the 100
  // ms slept, above the 90 ms limit.
  m.start_module("plugin_dispatcher");
  m.end_module("plugin_dispatcher");
  EXPECT_LT(m.module_time("plugin_dispatcher"), Duration(90ms));
  // An unknown name is ignored even when its start and end are properly paired.
  m.start_module("not_a_module");
  m.end_module("not_a_module");
  EXPECT_EQ(m.module_time("not_a_module"), Duration{0});
}

TEST(MetricsCollectorTest, PluginCountersAndFallbacks) {
  MetricsCollector m;
  // The batch size adds to the call count, but the time is added once per batch: 2 calls and 5ns.
  m.record_plugin_detect_batch("json", 2, 5ns);
  m.record_plugin_detect_batch("json", 0, 5ns);  // empty batch ignored
  m.record_plugin_compress_batch("dispatcher_passthrough", 3, 7ns);
  m.inc_plugin_panic("json");
  m.inc_plugin_fallback_by("json", 2);
  // A zero count must not create an entry, or the map compared at the end would also hold "yaml".
  m.inc_plugin_fallback_by("yaml", 0);
  m.record_plugin_decompress("yaml", 1ns);
  const auto& stats = m.plugin_stats();
  EXPECT_EQ(stats.at("json").detect_calls, 2u);
  EXPECT_EQ(stats.at("json").detect_time, 5ns);
  EXPECT_EQ(stats.at("json").panics, 1u);
  EXPECT_EQ(stats.at("dispatcher_passthrough").compress_calls, 3u);
  EXPECT_EQ(stats.at("yaml").decompress_calls, 1u);
  EXPECT_EQ(m.plugin_fallback_counts(), (std::map<std::string, uint64_t>{{"json", 2}}));
}

TEST(MetricsCollectorTest, SwitchesTurnRecordingOff) {
  MetricsCollector off({100, false, true, true, true});
  off.inc_plugin_fallback_by("json", 1);
  off.log_plugin_error("m", std::nullopt, "k", "d", 1, 1);
  EXPECT_TRUE(off.plugin_fallback_counts().empty());
  EXPECT_TRUE(off.error_logs().empty());
  // Fallback counting needs both switches: the first flag stopped it above, and here the third
  // does so alone.
  MetricsCollector no_plugins({100, true, true, false, true});
  no_plugins.inc_plugin_fallback_by("json", 1);
  EXPECT_TRUE(no_plugins.plugin_fallback_counts().empty());
}

TEST(MetricsCollectorTest, ErrorLogIsBounded) {
  MetricsCollector m;
  // Slice ids run from 0 to 100. The last entry kept is 99, so a full log drops the newcomer and
  // not its oldest entry.
  for (int i = 0; i < 101; ++i) {
    m.log_plugin_error("plugin_dispatcher", "json", "dispatcher_degraded", "x", 1, i);
  }
  ASSERT_EQ(m.error_logs().size(), 100u);
  EXPECT_EQ(m.error_logs().back().slice_id, 99u);
  EXPECT_EQ(*m.error_logs().front().plugin, "json");
}

TEST(MetricsCollectorTest, DurationSumsSaturate) {
  // One more than the largest count cannot be represented, so the sum must stay at the maximum
  // instead of wrapping.
  EXPECT_EQ(add_duration(Duration::max(), 1ns), Duration::max());
  EXPECT_EQ(add_duration(1ns, 2ns), 3ns);
}

// The tier and reason as two searches of their own find them, whatever
// names stand around and between them.
TEST(ParseOutcomeTest, AgreesWithSeparateSearches) {
  const std::vector<std::string> names = {"parse_reason", "parse_tier", "parse_s", "parse_reasonx",
                                          "parse_tiep", "parse_tiera", "a", "z", "parse_"};
  // Each bit decides whether one name is present, so the 512 maps cover every mix. For instance,
  // subset 2 holds only parse_tier, with the value "v1", and the reason must be "unknown".
  for (uint32_t subset = 0; subset < (1u << names.size()); ++subset) {
    std::map<std::string, std::string> metadata;
    for (size_t i = 0; i < names.size(); ++i) {
      if (subset & (1u << i)) metadata.emplace(names[i], "v" + std::to_string(i));
    }
    const auto expect = [&metadata](const char* name) -> std::string_view {
      const auto it = metadata.find(name);
      // The view points at the string inside metadata, which stays unchanged for the rest of the
      // round, so it is still valid after the lambda returns.
      return it == metadata.end() ? std::string_view("unknown") : std::string_view(it->second);
    };
    const ParseOutcome outcome = parse_outcome(metadata);
    ASSERT_EQ(outcome.tier, expect("parse_tier")) << subset;
    ASSERT_EQ(outcome.reason, expect("parse_reason")) << subset;
  }
}

}  // namespace
}  // namespace quellarix::core::metrics
