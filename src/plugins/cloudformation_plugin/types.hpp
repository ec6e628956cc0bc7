// AWS CloudFormation stack-event listings and the messages around them,
// condensed to the first line, a count per resource status, the other lines
// with blanks folded (a bounded number) and the error lines. Not reversible:
// restoration only expands dictionary references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::cloudformation_plugin {

class CloudFormationPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "cloudformation";
  static constexpr uint8_t kPriority = 93;
  static constexpr float kConfidence = 0.9f;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "cloudformation",
  // "create_in_progress" or "update_rollback"; otherwise no match.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_cloudformation.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::cloudformation_plugin
