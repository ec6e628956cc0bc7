// pytest console output: the run header, the collected line, per-test result
// lines (verbose or from xdist workers), the short test summary, assertion
// details and the JUnit XML and coverage notes shrink to an anchor line, the
// collected line, one counter line, a few notes and the first failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::pytest_plugin {

class PytestPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "pytest";
  static constexpr uint8_t kPriority = 97;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "pytest", "test session
  // starts", "collected ", "short test summary info" or "::test_".
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_pytest: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::pytest_plugin
