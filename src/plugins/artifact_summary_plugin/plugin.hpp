// Machine-readable test and analysis reports pasted into a log (JUnit XML
// test reports, SARIF static-analysis logs) boiled down to an anchor line, a
// summary line and a bounded number of failure, skip and finding lines. The
// rewrite cannot be undone: restoration only expands dictionary references.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plugin/plugin.hpp"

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

class ArtifactSummaryPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "artifact_summary";
  static constexpr uint8_t kPriority = 55;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 1.0 when the text, ASCII-lower-cased, looks like a JUnit or SARIF
  // report; otherwise no match.
  core::plugin::DetectGate gate() const override;
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_artifact_summary:
  // one Text token, never longer than the slice, the slice's own text when
  // no report could be read.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::artifact_summary_plugin
