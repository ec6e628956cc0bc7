// Compiler build logs: GCC and Clang diagnostics with their source excerpts,
// make, CMake, Ninja, CTest and GNU linker output, and listings of the
// binutils tools. Lines become short rows ("$GCC", "$MAKE", "$CMAKE",
// "$NINJA", "$CTEST", "$LD", "$SKIP"), a warning seen four times or more
// folds into one note, excerpt lines under a diagnostic become a count, and
// a "[SUMMARY]" line closes the slice; binutils listings become "$"-tagged
// rows as a whole. The rows are not restored; only the inline "paths: "
// aliases are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::gcc_log_plugin {

class GccLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "gcc_log";
  static constexpr uint8_t kPriority = 150;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // The weighted signals of methods::detection_score; matched above 0.3.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // detect, its terms answered from the gate's entries where they can be.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  // methods::compress_text over the slice, with the road's timestamp
  // converter when it has one.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::span<const std::string_view> decoder_literals() const override;
  // Undoes the inline "paths: " blocks the compressor appended; every other
  // byte passes unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
};

}  // namespace quellarix::plugins::gcc_log_plugin
