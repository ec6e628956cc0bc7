// Helm command output: the release report of install, upgrade and status
// folds into one line, the resources a release made are listed once each,
// and the short outputs of rollback, repository update, dependency download,
// uninstall and version shrink to one status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::helm_plugin {

class HelmPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "helm";
  static constexpr uint8_t kPriority = 94;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "helm install", "helm upgrade",
  // "last deployed:" or `release "`; otherwise no match.
  core::plugin::DetectGate gate() const override;
  // Answers from the gate's bits when the dispatcher hands them in.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_helm: one Text
  // token, no metadata, never longer than the slice. The dictionary is not
  // used.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::helm_plugin
