// The JSON plugin: a slice that is one JSON document is rewritten as one
// compact line behind "$JSON|", long keys as macro references and long
// strings through the path dictionary; any other text passes unchanged.
// Restoring gives the compact, key-sorted document; the layout is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/json/tree.hpp"
#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::json_plugin {

// A macro or path reference ($M12, $P3) inside a restored JSON line.
const core::regex::Regex& RESTORE_TOKEN_RE();

class JsonPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kTag = "$JSON|";

  JsonPlugin();

  static constexpr std::string_view kName = "json";
  static constexpr uint8_t kPriority = 146;
  static constexpr std::string_view kDecoderLiterals[] = {"$JSON|"};

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Every compact line begins "$JSON|".
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // Each row is one line, rebuilt from that line alone.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  // What expanding the references of each compact line adds.
  std::size_t decode_price(std::string_view text, const core::dictionary_engine::Dictionary& dict) const override;

  // The shortened copy of a value: strings longer than long_string_limit go
  // through the path dictionary, object keys (when dictionary_keys is on and
  // the engine holds a manager) through the macro dictionary; arrays keep
  // every element.
  core::json::Tree compress_json_value_recursive(
      const core::json::Tree& value, const core::dictionary_engine::DictionaryEngine& dict) const;

  // The rewrite of a slice text: the "$JSON|" line when the whole text is one
  // JSON value and the line is not longer than the text, otherwise the text
  // itself.
  std::string compress_text(std::string_view text,
                            const core::dictionary_engine::DictionaryEngine& dict) const;

  uint64_t long_string_limit() const { return long_string_limit_; }
  bool dictionary_keys() const { return dictionary_keys_; }

 private:
  uint64_t long_string_limit_ = 100;
  bool dictionary_keys_ = true;
};

}  // namespace quellarix::plugins::json_plugin
