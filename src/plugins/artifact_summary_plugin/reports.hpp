// What one JUnit test report and one SARIF analysis log say, as the summaries keep it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellarix::plugins::artifact_summary_plugin {

enum class JunitStatus : uint8_t { Passed, Failure, Error, Skipped };

// One test case. The summary keeps only the cases that did not pass.
struct JunitCase {
  std::string suite;      // enclosing suite's name when the case started; may be empty
  std::string name;       // "unknown" when the case has no name
  std::string classname;  // empty when absent
  // The message (else type) attribute of the last failure, error or skipped
  // element, then every text piece that followed it inside the case.
  std::string message;
  double time = 0.0;  // seconds; 0 when absent or not a number
  JunitStatus status = JunitStatus::Passed;
};

// What one JUnit document says. Counts saturate rather than wrap.
struct JunitSummary {
  std::vector<JunitCase> cases;  // the cases that did not pass, in document order
  std::vector<std::pair<std::string, std::string>> properties;  // selected run properties
  // Error lines of the surrounding log (text outside every element) that no
  // summary line stands for; they are kept after the summary.
  std::vector<std::string> stray_error_lines;
  uint64_t suites = 0;
  uint64_t tests = 0;
  uint64_t failures = 0;
  uint64_t errors = 0;
  uint64_t skipped = 0;
  double time = 0.0;
};

// One SARIF result, as the finding lines show it.
struct SarifFinding {
  std::optional<uint64_t> line;  // start line of the first location
  std::string level;             // lower-cased; "warning" when absent
  std::string rule;              // "unknown" when absent
  std::string location;          // first location's artifact address; "?" when absent
  std::string message;           // white space folded
};

// What one SARIF document says.
struct SarifSummary {
  std::vector<std::string> tools;            // distinct tool names, first appearance first
  std::vector<SarifFinding> findings;        // the document's first results (at most 12)
  std::vector<std::string> failed_commands;  // command lines of the first failed invocations (at most 3)
  uint64_t runs = 0;
  uint64_t results = 0;
  uint64_t error = 0;
  uint64_t warning = 0;
  uint64_t note = 0;
  uint64_t none = 0;
  std::map<std::string, uint64_t, std::less<>> rule_counts;  // by identifier, byte order
  uint64_t invocations_ok = 0;
  uint64_t invocations_failed = 0;
};

}  // namespace quellarix::plugins::artifact_summary_plugin
