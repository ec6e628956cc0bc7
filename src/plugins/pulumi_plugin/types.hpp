// Pulumi preview and update output: each resource step becomes a letter and
// the resource, the steps are counted per kind in one line, and the short
// outputs of a run without changes, a stack-output listing, a plugin
// installation and the version command shrink to one status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::pulumi_plugin {

class PulumiPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "pulumi";
  static constexpr uint8_t kPriority = 92;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "previewing update",
  // "updating (", "pulumi:pulumi:stack" or "pulumi up"; otherwise no match.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_pulumi: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::pulumi_plugin
