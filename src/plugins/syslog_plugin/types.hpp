// BSD-style syslog lines ("Jan  5 10:00:00 host proc[42]: message") as
// "$SYS|time|host|proc|pid|message" rows, host and process names through the
// dictionary's macros, rebuilt into lines at restoration. Small documents can
// be peeled: their leading syslog lines become rows ahead of the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::syslog_plugin {

class SyslogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "syslog";
  static constexpr uint8_t kPriority = 160;
  static constexpr std::string_view kDecoderLiterals[] = {"$SYS|"};

  SyslogPlugin();
  static SyslogPlugin create() { return SyslogPlugin(); }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // decompress gives back every slice this plugin takes, byte for byte.
  core::plugin::Fidelity fidelity() const override { return core::plugin::Fidelity::Reversible; }
  // The share of syslog lines among the first five lines, when at least 0.5.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // Every syslog line as a row, every other line as it was, each with its own
  // line end; kept only when not longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Every row begins "$SYS|".
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // Rows back into syslog lines; every other byte unchanged.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // What expanding the host and process of each row adds.
  std::size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
  // The first line and the syslog lines that directly follow it as the
  // skin (rows with literal names); the rest of the document, from its first
  // non-syslog line on, as the inner text. Nothing when every line after
  // the first is a syslog line.
  std::optional<core::plugin::PeeledDocument> peel_document(std::string_view text) const override;

  // The syslog line pattern, compiled on first use and shared process-wide.
  const core::regex::Regex& line_pattern() const;
};

}  // namespace quellarix::plugins::syslog_plugin
