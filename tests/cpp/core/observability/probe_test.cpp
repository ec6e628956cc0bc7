/*
 * Tests a scope probe that reports to stderr, the environment settings that silence it or make it
 * print, the profile counters, and the reading of available memory. The settings are process-wide,
 * so EnvGuard sets them for one block, and probe_output runs a single probe between the start and
 * end of a stderr capture. The memory test compares the library's figure with a separate parse of
 * /proc/meminfo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "core/observability/probe.hpp"

namespace quellarix::core::observability {
namespace {

class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied before the variable changes, because setenv and unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  // Empty means the variable was unset, which the destructor restores as unset and not as an empty
  // string.
  std::optional<std::string> old_;
};

std::string probe_output(const char* verbose, const char* min_ms, int sleep_ms) {
  EnvGuard v("QX_MON_VERBOSE", verbose);
  EnvGuard m("QX_MON_MIN_MS", min_ms);
  testing::internal::CaptureStderr();
  {
    ScopeProbe probe("stream_reader", "iter_lines");
    probe.add_field("source_size", 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
  }
  // The inner block has already destroyed the probe, so its end line is in the capture.
  return testing::internal::GetCapturedStderr();
}

TEST(ScopeProbeTest, PrintsByVerbosityAndMinimum) {
  EXPECT_EQ(probe_output(nullptr, nullptr, 0), "");
  EXPECT_EQ(probe_output("yes", nullptr, 0), "");
  const std::string all = probe_output(nullptr, "0", 0);
  // rfind with position 0 can match only at the start, so a result of 0 means "has this prefix".
  // The memory delta varies and is left out.
  EXPECT_EQ(all.rfind("[QX_MON] event=end scope=stream_reader action=iter_lines elapsed_ms=0 "
                      "mem_avail_delta_bytes=", 0), 0u);
  EXPECT_TRUE(all.ends_with(" source_size=120\n"));
  for (const char* on : {"TRUE", "1", "tRuE"}) {
    const std::string verbose = probe_output(on, nullptr, 0);
    EXPECT_EQ(verbose.rfind("[QX_MON] event=start scope=stream_reader action=iter_lines\n", 0), 0u);
    EXPECT_NE(verbose.find("event=end"), std::string::npos);
  }
}

// A probe reads both settings in one walk over the environment: names that
// only start like them do not count, and each setting is read alone.
TEST(ScopeProbeTest, ReadsOnlyItsOwnNames) {
  struct Case { const char* verbose; const char* verbose_like; const char* min_ms; const char* min_ms_like; bool prints; };
  // In the last case the probe takes about 0 ms against a minimum of 5, so it would print only if
  // a lookalike's "1" or "0" were read.
  for (const Case& c : {Case{nullptr, "1", nullptr, nullptr, false}, Case{nullptr, nullptr, nullptr, "0", false},
                        Case{"1", nullptr, "999999", nullptr, true}, Case{nullptr, nullptr, "0", "999999", true},
                        Case{"no", "1", "5", "0", false}}) {
    EnvGuard vl("QX_MON_VERBOSEX", c.verbose_like);
    EnvGuard ml("QX_MON_MIN_MSX", c.min_ms_like);
    EnvGuard other("QX_MON_", "1");
    EXPECT_EQ(!probe_output(c.verbose, c.min_ms, 0).empty(), c.prints)
        << (c.verbose ? c.verbose : "-") << " " << (c.min_ms ? c.min_ms : "-");
  }
}

TEST(ScopeProbeTest, MinimumFallsBackTo200) {
  struct Case { const char* value; uint64_t expected; };
  // The long number exceeds 64 bits and falls back to 200, while "0" is a valid minimum and is
  // kept.
  for (const Case& c : {Case{nullptr, 200}, Case{"abc", 200}, Case{"", 200}, Case{"+", 200},
                        Case{"-5", 200}, Case{"99999999999999999999999", 200}, Case{"+7", 7},
                        Case{"0", 0}}) {
    EnvGuard m("QX_MON_MIN_MS", c.value);
    EXPECT_EQ(monitor_min_ms(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(ScopeProbeTest, FieldlessEndLineEndsWithABlank) {
  ScopeProbe probe("text_slicer", "with_dict_manager");
  EXPECT_TRUE(probe.end_text().ends_with(" "));
}

TEST(ProfilerTest, AccumulatesSamples) {
  record_profile("test_sample", 5);
  record_profile("test_sample", 7);
  const auto table = profile_snapshot();
  ASSERT_TRUE(table.count("test_sample"));
  EXPECT_EQ(table.at("test_sample").count, 2u);
  EXPECT_TRUE(table.at("test_sample").total == 12);
}

// MemAvailable in bytes, read the plain way.
uint64_t meminfo_available() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") return kib * 1024;
    // Skips the rest of the row, such as the "kB" unit, so the next read starts at a key.
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

TEST(AvailableMemoryTest, ReadsTheSystemFigure) {
  const uint64_t before = meminfo_available();
  const uint64_t read = available_memory_bytes();
  const uint64_t after = meminfo_available();
  ASSERT_GT(before, 0u);
  // The figure moves a little between readings, never by this much.
  constexpr uint64_t kDrift = uint64_t{64} << 20;
  // The drift is added to the reading, since subtracting it from a small unsigned figure would
  // wrap around.
  EXPECT_GE(read + kDrift, std::min(before, after));
  EXPECT_LE(read, std::max(before, after) + kDrift);
}

}  // namespace
}  // namespace quellarix::core::observability
