// Database server logs (PostgreSQL, MySQL, MongoDB, Redis) turned into one
// short row per recognised line: an engine tag, the process or thread id,
// the level and a shortened message, without the timestamp. Restoration
// spells PostgreSQL and MySQL rows out again as readable lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::db_log_plugin {

class DbLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "db_log";
  static constexpr uint8_t kPriority = 165;
  static constexpr std::string_view kDecoderLiterals[] = {"PG|", "MY|"};

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // The share of the first ten lines that compact_db_line recognises, when
  // it is at least 0.3; otherwise (an empty text included) no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // Every recognised line replaced by its row, every other line and every
  // line end kept; the slice itself when the rewrite would be longer.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Rows begin "PG|", "MY|", "!PG|" or "!MY|".
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  // PostgreSQL and MySQL rows written out as "[TAG] f1 f2: f3"; every other
  // line, and every line end, unchanged. The dictionary is not used.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
};

}  // namespace quellarix::plugins::db_log_plugin
