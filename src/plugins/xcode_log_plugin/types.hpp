// Output of xcodebuild: build-step lines ("CompileC ... (in target ...)"),
// invocations of tools in the Xcode bundle or /usr/bin/, the "cd" and
// "Using response file: " lines of each step, and runs of compiler probe
// lines that read /dev/null. Each becomes a "$XC|" row whose paths and long
// argument strings go through the output dictionary; restoration rebuilds
// the rows, except the probe runs, which stay a count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::xcode_log_plugin {

// Immutable; every operation may run on several threads at once.
class XcodeLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "xcode_log";
  static constexpr uint8_t kPriority = 195;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // The share of methods::is_detect_hit lines among the first 20 that are
  // not blank; matched at 0.2.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // methods::compress_text over the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::span<const std::string_view> decoder_literals() const override;
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // Rebuilds the step, tool, cd and response-file rows; every other byte,
  // line ends included, passes unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
  // Every derived-data project folder with its hash suffix as
  // "/DerivedData/[PROJECT]/".
  std::string normalize(std::string_view text) const override;
};

}  // namespace quellarix::plugins::xcode_log_plugin
