// Newline-delimited JSON: slices whose lines are mostly JSON objects. The Go
// test runner's event stream becomes a short report (packages, failed and
// slow tests, totals); any other long stream keeps its first and last lines
// and every error line between them. Both rewrites are lossy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/types.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::ndjson_plugin {

// One line of a Go test event stream. Only "Action" is required.
struct GoTestEvent {
  std::optional<std::string> time;
  std::string action;
  std::optional<std::string> package;
  std::optional<std::string> test;
  std::optional<std::string> output;
  std::optional<double> elapsed;  // seconds
};

enum class TestStatus : uint8_t { Pass, Fail, Skip };

// The latest result of one test (a subtest "TestA/x" is a test of its own).
struct TestInfo {
  std::optional<double> elapsed;
  std::string name;
  std::vector<std::string> output;
  TestStatus status = TestStatus::Pass;
};

struct PackageInfo {
  std::string name;
  std::map<std::string, TestInfo> tests;  // ordered: the report lists tests by name
  uint64_t passed = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  // The package's own latest result (an event without "Test"), which the
  // counts leave out: a build failure has no test to count against.
  std::optional<TestStatus> package_status;
  // The package's own output lines, kept up to a cap, so that a package that
  // failed without a failed test still shows why.
  std::vector<std::string> package_output;
  uint64_t package_output_dropped = 0;

  // Records the latest result of a test; the counts follow the latest
  // result of every distinct test name.
  void update_test(std::string_view test, TestStatus status, std::optional<double> elapsed);
  // Appends an output line to a test that already reported a result.
  void add_test_output(std::string_view test, std::string_view output);
  // Keeps one of the package's own output lines, at most `cap` of them.
  void add_package_output(std::string_view output, uint64_t cap);
  // Failed as a whole while none of its tests did.
  bool failed_without_failed_test() const {
    return package_status == TestStatus::Fail && failed == 0;
  }
};

// What the Go test road reads from a stream.
struct GoTestStream {
  std::vector<GoTestEvent> events;  // in input order
  // Non-blank lines that hold no event but name an error or failure (stderr
  // of the build mixed into the stream): the report keeps them.
  std::vector<std::string_view> error_lines;
};

// Packages by name, so that the report lists them in byte order.
using PackageMap = std::map<std::string, PackageInfo>;

// Plain fields fixed when the registry builds the plugin.
struct NdjsonSwitches {
  uint64_t max_output_lines = 10;    // output lines shown under a failed test
  bool summarize_go_test = true;     // Go test streams get the report
  bool include_test_output = false;  // test output shown under failed tests
};

class NdjsonPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ndjson";
  static constexpr uint8_t kPriority = 145;
  // Streams longer than this many lines are cut to their two ends.
  static constexpr size_t kGenericLineLimit = 10;
  static constexpr size_t kGenericKeep = 5;

  explicit NdjsonPlugin(NdjsonSwitches switches = {}) : switches_(switches) {}

  const NdjsonSwitches& switches() const { return switches_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.95 for a Go test event stream, 0.85 for other NDJSON: at least two
  // non-blank lines of which at least 80% are "{...}".
  core::plugin::DetectGate gate() const override;
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  static core::plugin::Detection is_ndjson(std::string_view text);
  static bool is_go_test_json(std::string_view text);
  // The events of the stream in input order; lines without an object or
  // whose object is no event are skipped.
  static std::vector<GoTestEvent> parse_go_test_events(std::string_view text);
  // The events and the error lines that are no event, in one pass.
  static GoTestStream read_go_test_stream(std::string_view text);
  PackageMap aggregate_go_test_events(const std::vector<GoTestEvent>& events) const;
  // The report, without a final line feed. `error_lines` go between the
  // packages and the summary line.
  std::string render_go_test_summary(const PackageMap& packages,
                                     const std::vector<std::string_view>& error_lines,
                                     const core::dictionary_engine::DictionaryEngine& dict) const;
  // The first and last lines of a long stream around notes of how many lines
  // were left out; error lines between them stay in place.
  static std::string compress_generic_ndjson(std::string_view text);
  // The rewrite of one slice text: the report or the cut stream, with the
  // text's final line end, when not longer than the text; else the text.
  std::string compress_text(std::string_view text,
                            const core::dictionary_engine::DictionaryEngine& dict) const;

 private:
  NdjsonSwitches switches_;
};

}  // namespace quellarix::plugins::ndjson_plugin
