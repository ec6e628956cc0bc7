/*
 * Keeps the running totals of plugin calls, module times and error records, and reads parse
 * outcomes out of result metadata. The recording methods first check the master switch and then
 * the switch of their own category, so a disabled collector gathers nothing through them. Plugin
 * records share one lookup by name that creates an entry on first use, while module times sit in
 * fixed slots where a start must come before its end. No method takes a lock, so threads sharing a
 * collector must order their calls themselves.
 */
#include <algorithm>
#include <limits>

#include "core/metrics/collector.hpp"

namespace quellarix::core::metrics {

Duration add_duration(Duration a, Duration b) {
  using Rep = Duration::rep;
  const Rep x = a.count(), y = b.count();
  // The room left is compared before adding, because signed overflow is undefined. With x five
  // below the maximum and y = 10, x exceeds max - 10, so the result is the maximum.
  if (y > 0 && x > std::numeric_limits<Rep>::max() - y) return Duration::max();
  if (y < 0 && x < std::numeric_limits<Rep>::min() - y) return Duration::min();
  return Duration(x + y);
}

MetricsCollector::MetricsCollector(MetricsConfig config)
    : created_(Clock::now()), config_(config) {}

PluginStats& MetricsCollector::stats_for(std::string_view name) {
  // The map's transparent comparator lets a string_view be looked up directly; a std::string is
  // built only for a new name.
  auto it = stats_.find(name);
  if (it == stats_.end()) it = stats_.emplace(std::string(name), PluginStats{}).first;
  return it->second;
}

namespace {

// The position of one of the eight modules, or kModuleNames.size().
size_t module_slot(std::string_view name) {
  return static_cast<size_t>(std::find(kModuleNames.begin(), kModuleNames.end(), name) -
                             kModuleNames.begin());
}

}  // namespace

// Only the eight modules' times are kept, so a start of any other name has
// nothing to end.
void MetricsCollector::start_module(std::string_view name) {
  if (!config_.enabled || !config_.track_modules) return;
  const size_t slot = module_slot(name);
  // A second start before the end replaces the first, so only the later span is counted.
  if (slot < kModuleNames.size()) started_[slot] = Clock::now();
}

void MetricsCollector::end_module(std::string_view name) {
  if (!config_.enabled || !config_.track_modules) return;
  const size_t slot = module_slot(name);
  if (slot >= kModuleNames.size() || !started_[slot]) return;
  const Duration elapsed = std::chrono::duration_cast<Duration>(Clock::now() - *started_[slot]);
  // Clearing the start makes a repeated end add nothing, instead of counting the same span twice.
  started_[slot].reset();
  module_times_[slot] = add_duration(module_times_[slot], elapsed);
}

Duration MetricsCollector::module_time(std::string_view name) const {
  const size_t slot = module_slot(name);
  return slot < kModuleNames.size() ? module_times_[slot] : Duration{0};
}

void MetricsCollector::record_plugin_detect_batch(std::string_view plugin, uint64_t count,
                                                  Duration total) {
  // An empty batch returns before stats_for, which would otherwise create an all-zero entry for
  // the plugin.
  if (!config_.enabled || !config_.track_plugins || count == 0) return;
  PluginStats& s = stats_for(plugin);
  s.detect_calls += count;
  s.detect_time = add_duration(s.detect_time, total);
}

void MetricsCollector::record_plugin_compress_batch(std::string_view key, uint64_t count,
                                                    Duration total) {
  if (!config_.enabled || !config_.track_plugins || count == 0) return;
  PluginStats& s = stats_for(key);
  s.compress_calls += count;
  s.compress_time = add_duration(s.compress_time, total);
}

void MetricsCollector::record_plugin_decompress(std::string_view plugin, Duration elapsed) {
  if (!config_.enabled || !config_.track_plugins) return;
  PluginStats& s = stats_for(plugin);
  s.decompress_calls += 1;
  s.decompress_time = add_duration(s.decompress_time, elapsed);
}

void MetricsCollector::inc_plugin_panic(std::string_view plugin) {
  if (!config_.enabled || !config_.track_plugins) return;
  stats_for(plugin).panics += 1;
}

void MetricsCollector::inc_plugin_fallback_by(std::string_view key, uint64_t n) {
  if (!config_.enabled || !config_.track_plugins || n == 0) return;
  stats_for(key).fallbacks += n;
}

std::map<std::string, uint64_t> MetricsCollector::plugin_fallback_counts() const {
  std::map<std::string, uint64_t> counts;
  if (!config_.enabled || !config_.track_plugins) return counts;
  for (const auto& [name, stats] : stats_) {
    // A name missing from the result therefore means no fallbacks were counted for it.
    if (stats.fallbacks != 0) counts.emplace(name, stats.fallbacks);
  }
  return counts;
}

void MetricsCollector::log_plugin_error(std::string_view module, std::optional<std::string_view> plugin,
                                        std::string_view kind, std::string_view detail,
                                        uint64_t occurrences, uint64_t slice_id) {
  if (!config_.enabled || !config_.track_errors) return;
  // Once the list is full, the earliest records stay and later ones are dropped; a limit of 0
  // keeps none.
  if (error_logs_.size() >= config_.max_error_logs) return;
  ErrorLog log;
  log.occurrences = occurrences;
  log.slice_id = slice_id;
  log.module = std::string(module);
  log.kind = std::string(kind);
  log.detail = std::string(detail);
  if (plugin) log.plugin = std::string(*plugin);
  log.timestamp = std::chrono::system_clock::now();
  error_logs_.push_back(std::move(log));
}

// The views returned point into the metadata's own strings, so the map must outlive the outcome
// and keep those entries unchanged.
ParseOutcome parse_outcome(const std::map<std::string, std::string>& metadata) {
  // The two names sort next to each other ("parse_reason" < "parse_tier")
  // unless a name falls between them, which sends the tier to a search of
  // its own.
  constexpr std::string_view kReason = "parse_reason", kTier = "parse_tier";
  ParseOutcome outcome;
  auto it = metadata.lower_bound(std::string(kReason));
  if (it != metadata.end() && it->first == kReason) {
    outcome.reason = it->second;
    ++it;
  }
  // A key such as "parse_status" sorts between the two and triggers the search; an iterator
  // already past "parse_tier" proves the tier absent without one.
  if (it != metadata.end() && std::string_view(it->first) < kTier) it = metadata.find(std::string(kTier));
  if (it != metadata.end() && it->first == kTier) outcome.tier = it->second;
  return outcome;
}

}  // namespace quellarix::core::metrics
