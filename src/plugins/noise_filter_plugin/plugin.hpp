// Output that carries little meaning per byte: binary data caught in a log,
// carriage-return progress redraws, long runs of routine tool lines
// ("Copying ...", "Installing ...") and long hexadecimal runs. One-way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::noise_filter_plugin {

// The line treatments, fixed at construction; all on in the registered instance.
struct NoiseFilterSwitches {
  bool collapse_carriage_returns = true;
  bool fold_noise_runs = true;
  bool shorten_hex_runs = true;
};

class NoiseFilterPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "noise_filter";
  static constexpr uint8_t kPriority = 200;

  explicit NoiseFilterPlugin(NoiseFilterSwitches switches = {}) : switches_(switches) {}

  const NoiseFilterSwitches& switches() const { return switches_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // The first rule that holds: a control byte in the first 1024 bytes 1.0; a
  // redraw ("\r" not before "\n") 0.7; a digit before the first "%" 0.5; the
  // share of routine lines, at least 0.4; a long hex run 0.6.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token: a binary summary line for text with a control byte,
  // else the text cleaned line by line (see methods::filter_lines). Not held
  // to the never-expand rule; never empty for a non-empty slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Bracketed percentages ("[ 45%]") become "[...%]". The pipeline never calls it.
  std::string normalize(std::string_view text) const override;

 private:
  NoiseFilterSwitches switches_;
};

}  // namespace quellarix::plugins::noise_filter_plugin
