// Machine-readable test and analysis reports pasted into a log (JUnit XML
// test reports, SARIF static-analysis logs) boiled down to an anchor line, a
// summary line and a bounded number of failure, skip and finding lines. The
// rewrite cannot be undone: restoration only expands dictionary references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"
#include "plugins/artifact_summary_plugin/reports.hpp"

namespace quellarix::plugins::artifact_summary_plugin {

class ArtifactSummaryPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "artifact_summary";
  static constexpr uint8_t kPriority = 55;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 1.0 when the text, ASCII-lower-cased, looks like a JUnit or SARIF
  // report; otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_artifact_summary:
  // one Text token, never longer than the slice, the slice's own text when
  // no report could be read.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::artifact_summary_plugin
