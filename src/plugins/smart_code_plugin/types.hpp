// Source code made shorter without losing what can be restored: runs of
// blanks become a count marker and long identifiers become package references
// of the output dictionary, while error and exception type names stay
// readable. The compact lines travel behind a "$SC|" header line that counts
// them, so restoration rewrites only this plugin's own lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::smart_code_plugin {

class SmartCodePlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "smart_code";
  static constexpr uint8_t kPriority = 200;
  static constexpr std::string_view kDecoderLiterals[] = {"$SC|"};
  static constexpr float kConfidence = 0.8f;

  SmartCodePlugin() = default;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // decompress gives back every slice this plugin takes, byte for byte.
  core::plugin::Fidelity fidelity() const override { return core::plugin::Fidelity::Reversible; }
  // 0.8 for a code or component slice, or for text holding "public class",
  // "function ", "const " or "import " in which no tool announces its own
  // output (a compiler quoting a source line); otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One owned Text token: the compact region (header and compact lines) when
  // it is not longer than the slice, otherwise the slice text itself. Long
  // identifiers are registered with DictionaryEngine::add_package.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Every region opens with its "$SC|" header line.
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Every compact region restored to the lines it was made from, line ends
  // included; all other bytes pass unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // One compact line (without its line end) read back: "$$", "$S|n" and
  // "$PKn" undone.
  std::string restore_line(std::string_view line, const core::dictionary_engine::Dictionary& dict) const;
};

}  // namespace quellarix::plugins::smart_code_plugin
