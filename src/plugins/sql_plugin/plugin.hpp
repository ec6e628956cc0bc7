// SQL statements and dumps: recognised by the density of statement keywords,
// compressed by shortening long INSERT value lists and, in texts above 50
// bytes, replacing string and number literals by placeholders. One-way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::sql_plugin {

// Fixed at construction; the defaults are the registered instance.
struct SqlSettings {
  // Longest INSERT value list, in bytes, that stays whole.
  uint64_t max_values_bytes = 200;
  // Shortest text, in bytes, that detect considers.
  uint64_t min_length = 20;
  // Literals become "'?'" and "?" in texts longer than 50 bytes.
  bool normalize_literals = true;
  // Secrets go through the built-in redaction rules before anything else.
  bool redact_secrets = false;
};

class SqlPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "sql";
  static constexpr uint8_t kPriority = 110;

  explicit SqlPlugin(SqlSettings settings = {}) : settings_(settings) {}

  const SqlSettings& settings() const { return settings_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // A statement keyword somewhere, then a confidence from the keyword
  // density: at least 0.4, at most 0.95 (see methods::sql_confidence).
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.95f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token with the rewritten text, even when it is longer than the
  // slice ("''" becomes "'?'"). Engine, store and arena are not used.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Query shapes: every whole number becomes "?", then every quoted run on a
  // line "'?'". The pipeline never calls it.
  std::string normalize(std::string_view text) const override;

 private:
  SqlSettings settings_;
};

}  // namespace quellarix::plugins::sql_plugin
