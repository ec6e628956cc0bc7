// Terraform plan and apply output: each resource block header becomes an
// action letter and its address, attribute lines known only after apply are
// counted, the plan summary becomes one line, and error lines stay; short
// outputs (no changes, import, workspace switch, version) become one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::terraform_plugin {

class TerraformPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "terraform";
  static constexpr uint8_t kPriority = 90;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "terraform will perform",
  // "terraform plan", "terraform apply" or "plan:"; otherwise no match.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_terraform: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::terraform_plugin
