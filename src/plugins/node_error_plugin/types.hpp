// Node.js errors and stack traces: the "{class}: {message}" head line and the
// "at {function} ({file}:{line}:{column})" frames below it become short,
// reversible rows with their files in the path dictionary; every other line
// passes as it is. Restoration rebuilds the rows and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::node_error_plugin {

class NodeErrorPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "node_error";
  static constexpr uint8_t kPriority = 85;
  static constexpr std::string_view kDecoderLiterals[] = {"$ND|"};

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // decompress gives back every slice this plugin takes, byte for byte.
  core::plugin::Fidelity fidelity() const override { return core::plugin::Fidelity::Reversible; }
  // Over the first 10 lines: 0.8 when a head line and at least one more head
  // or frame line are among them, else the share of such lines when it is at
  // least 0.4; otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token with head and frame lines turned into rows, each line
  // keeping its own line end; the slice itself when the rows would be longer.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Every row begins "$ND|".
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // Rebuilds the rows; every other byte, line ends included, stays.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // What expanding the class of each head row and the file of each frame
  // row adds.
  std::size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
};

}  // namespace quellarix::plugins::node_error_plugin
