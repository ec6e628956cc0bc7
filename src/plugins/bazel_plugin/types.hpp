// Bazel console output (build, test, query, version, sync, clean): the
// echoed command, then only what a reader needs of the run: analysis and
// completion notes, process counts, test verdicts, the targets built with
// their output files, and every error line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::bazel_plugin {

class BazelPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "bazel";
  static constexpr uint8_t kPriority = 95;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.9 when the ASCII-lower-cased text holds "bazel build", "bazel test",
  // "info: analyzed" or "build completed"; otherwise no match.
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_bazel: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::bazel_plugin
