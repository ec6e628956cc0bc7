// The Go test event stream: its events and the results gathered per package and test.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace quellarix::plugins::ndjson_plugin
