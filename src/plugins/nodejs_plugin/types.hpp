// Output of the Node.js tool chain: npm, pnpm and yarn installs, TypeScript
// and ESLint diagnostics, webpack build statistics, Jest and Vitest runs.
// Recognised blocks shrink to a few summary lines with every failure kept;
// other lines pass as they are. Nothing is restored: the summaries are final.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::nodejs_plugin {

// Stateless; every operation may run on several threads at once.
class NodeJsPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "nodejs";
  static constexpr uint8_t kPriority = 90;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.85 when the text names a Node.js tool (methods::detect_confidence);
  // Docker and Kubernetes transcripts and bare stack traces are refused.
  [[nodiscard]] float confidence_bound() const override { return 0.85f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // detect, sparing the search for the tool names when the gate entries the
  // dispatcher found hold one.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  // The block scanner over the slice, then its paths as dictionary
  // references; the slice itself when that is not shorter.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                        const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::nodejs_plugin
