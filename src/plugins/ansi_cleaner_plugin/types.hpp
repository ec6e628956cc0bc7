// Removes terminal escape sequences and carriage-return redraws from a text
// and hands the cleaned text on to the smart path plugin. Its confidence
// equals the dispatcher's candidate threshold, which a candidate must exceed,
// so it only ever runs when a caller names it; restoration is the identity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::ansi_cleaner_plugin {

class AnsiCleanerPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ansi_cleaner";
  // The highest value: it loses every tie.
  static constexpr uint8_t kPriority = 255;
  static constexpr float kConfidence = 0.1f;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Matched when the text holds at least one escape sequence.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token: every kept line ends with "\n", redrawn lines show only
  // their last state, and a text that cleans away to nothing becomes a note
  // with the removed byte count. A rewrite longer than the slice is dropped.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
  // The text without escape sequences, nothing else changed.
  std::string normalize(std::string_view text) const override;
};

}  // namespace quellarix::plugins::ansi_cleaner_plugin
