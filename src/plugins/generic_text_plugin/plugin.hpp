// The fallback cleaner for any text. It claims every non-blank slice with a
// confidence just above the candidate threshold, so any plugin that knows the
// text better wins, and normalises what is left line by line: escape
// sequences, carriage-return redraws, tabs, trailing blanks, blank runs,
// leading clock times, and runs of identical lines folded to one with a count.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::generic_text_plugin {

// The line treatments, fixed at construction. The defaults are the
// registered instance; the last three treatments are built but left off there.
struct GenericTextSwitches {
  bool collapse_blank_runs = true;
  bool trim_trailing_blanks = true;
  bool tabs_to_spaces = true;
  bool collapse_repeats = true;
  bool strip_timestamps = true;
  bool drop_noise_lines = false;
  bool dictionary_long_lines = false;
  bool dedup_lines = false;
};

class GenericTextPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "generic_text";
  static constexpr uint8_t kPriority = 160;
  // Low enough that every plugin which recognises the text outranks it, just
  // above the dispatcher's candidate threshold of 0.1.
  static constexpr float kConfidence = 0.11f;

  explicit GenericTextPlugin(GenericTextSwitches switches = {}) : switches_(switches) {}

  const GenericTextSwitches& switches() const { return switches_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Matched whenever the text holds anything but white space.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token with the cleaned text. The rewrite may be longer than the
  // slice (two short equal lines gain a " ×2" suffix); it is never empty for
  // a non-empty slice. decompress stays the identity: nothing is reversible.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

 private:
  GenericTextSwitches switches_;
};

}  // namespace quellarix::plugins::generic_text_plugin
