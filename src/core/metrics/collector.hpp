// Per-compression statistics: plugin call counts and times, module timings,
// a bounded list of plugin error records. It watches the pipeline without
// changing its output; the audit record reads the fallback counts.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::metrics {

struct MetricsConfig {
  uint64_t max_error_logs = 100;
  bool enabled = true;
  bool track_modules = true;
  bool track_plugins = true;
  bool track_errors = true;
};

using Duration = std::chrono::nanoseconds;

// A plugin result's "parse_tier" and "parse_reason" in its metadata, each
// "unknown" when absent, found by one descent of the map in the common case.
struct ParseOutcome {
  std::string_view tier = "unknown";
  std::string_view reason = "unknown";
};
ParseOutcome parse_outcome(const std::map<std::string, std::string>& metadata);

struct PluginStats {
  uint64_t detect_calls = 0;
  uint64_t compress_calls = 0;
  uint64_t decompress_calls = 0;
  uint64_t panics = 0;
  uint64_t reserved = 0;  // kept for a future counter; nothing changes it
  uint64_t fallbacks = 0;
  Duration detect_time{0};
  Duration compress_time{0};
  Duration decompress_time{0};
};

struct ErrorLog {
  uint64_t occurrences = 0;
  uint64_t slice_id = 0;
  std::string module;
  std::string kind;
  std::string detail;
  std::optional<std::string> plugin;
  std::chrono::system_clock::time_point timestamp;
};

inline constexpr std::array<std::string_view, 8> kModuleNames = {
    "stream_reader", "text_slicer", "content_analyzer", "plugin_dispatcher",
    "dictionary_engine", "dedup_engine", "compression_pipeline", "rehydration_pipeline"};

class MetricsCollector {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MetricsCollector(MetricsConfig config = {});

  void start_module(std::string_view name);
  void end_module(std::string_view name);
  void record_plugin_detect_batch(std::string_view plugin, uint64_t count, Duration total);
  void record_plugin_compress_batch(std::string_view key, uint64_t count, Duration total);
  void record_plugin_decompress(std::string_view plugin, Duration elapsed);
  void inc_plugin_panic(std::string_view plugin);
  void inc_plugin_fallback_by(std::string_view key, uint64_t n);
  std::map<std::string, uint64_t> plugin_fallback_counts() const;
  void log_plugin_error(std::string_view module, std::optional<std::string_view> plugin,
                        std::string_view kind, std::string_view detail, uint64_t occurrences,
                        uint64_t slice_id);

  bool enabled() const { return config_.enabled; }
  const MetricsConfig& config() const { return config_; }
  const std::vector<ErrorLog>& error_logs() const { return error_logs_; }
  // Accumulated time of one of the eight modules; zero for other names.
  Duration module_time(std::string_view name) const;
  const std::map<std::string, PluginStats, std::less<>>& plugin_stats() const { return stats_; }
  Clock::time_point created() const { return created_; }

  uint64_t original_bytes = 0;
  uint64_t compressed_bytes = 0;
  uint64_t lines_processed = 0;

 private:
  PluginStats& stats_for(std::string_view name);

  std::vector<ErrorLog> error_logs_;
  std::array<Duration, kModuleNames.size()> module_times_{};
  Clock::time_point created_;
  MetricsConfig config_;
  std::array<std::optional<Clock::time_point>, kModuleNames.size()> started_{};
  std::map<std::string, PluginStats, std::less<>> stats_;
};

// Adds durations, saturating instead of overflowing.
Duration add_duration(Duration a, Duration b);

}  // namespace quellarix::core::metrics
