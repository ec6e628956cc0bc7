// Monitor probes: a scoped probe times one coarse step and prints "[QX_MON]"
// lines to standard error under QX_MON_VERBOSE / QX_MON_MIN_MS. Also the
// process-wide table of named timing samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellarix::core::observability {

// True when QX_MON_VERBOSE is "1" or "true" in any ASCII case; read afresh.
// A probe reads both settings once, when it starts.
bool monitor_verbose();
// Smallest elapsed time (ms) whose end line is printed when not verbose.
uint64_t monitor_min_ms();
// The system's available memory in bytes (MemAvailable), fresh each call.
uint64_t available_memory_bytes();

class ScopeProbe {
 public:
  ScopeProbe(std::string_view scope, std::string_view action);
  ~ScopeProbe();
  ScopeProbe(const ScopeProbe&) = delete;
  ScopeProbe& operator=(const ScopeProbe&) = delete;

  void add_field(std::string_view key, uint64_t value);
  // The end line as it would be printed now (without the line feed).
  std::string end_text() const;

 private:
  std::string_view scope_;
  std::string_view action_;
  std::chrono::steady_clock::time_point start_;
  uint64_t mem_start_ = 0;
  // The monitor settings as they stood when the probe started.
  bool verbose_ = false;
  uint64_t min_ms_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct ProfileEntry {
  uint64_t count = 0;
  unsigned __int128 total = 0;
};

void record_profile(std::string_view name, unsigned __int128 amount);
// Adds `count` samples summing to `total` at once, for callers that tally
// locally so that hot loops on several threads do not meet at the lock.
void record_profile_batch(std::string_view name, uint64_t count, unsigned __int128 total);
// A copy of the profiler table (for inspection and tests).
std::map<std::string, ProfileEntry> profile_snapshot();

}  // namespace quellarix::core::observability
