// The YAML plugin: a slice that is one YAML document is parsed, its value
// tree shortened (long sequences cut, deep nesting replaced by a marker, long
// strings and mapping keys through the dictionaries) and written back in block
// style behind a "$YAML|" line. Restoring drops that line (restoration
// expands the references); what was cut stays cut.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "plugins/yaml_plugin/document.hpp"

namespace quellarix::plugins::yaml_plugin {

class YamlPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "yaml";
  static constexpr uint8_t kPriority = 145;
  static constexpr std::string_view kDecoderLiterals[] = {"$YAML|"};
  // The tag line in front of every rewritten document.
  static constexpr std::string_view kTagLine = "$YAML|\n";

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.85 when at least 4 of the first 20 lines open with "-" or a "key:" and
  // the whole text is one YAML document.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.85f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The tag line of a rewritten document.
  std::span<const std::string_view> decoder_literals() const override { return kDecoderLiterals; }
  // The tag is a line of its own, dropped without a look at the others.
  core::plugin::DecoderReach decoder_reach() const override { return core::plugin::DecoderReach::Lines; }
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
  // The document read and written again, or the text when it is no document.
  std::string normalize(std::string_view text) const override;

  // The shortened copy of a value at `depth` (0 for the document itself).
  YamlValue compress_yaml_value_recursive(const YamlValue& value,
                                          const core::dictionary_engine::DictionaryEngine& dict,
                                          uint64_t depth) const;

  // The rewrite of a slice text: the tagged document when the text is one
  // YAML document and the rewrite is not longer, otherwise the text itself.
  // `prepared`: the text's document as detect read it (null: read it here).
  std::string compress_text(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict,
                            const YamlValue* prepared = nullptr) const;

  uint64_t max_sequence_items() const { return max_sequence_items_; }
  uint64_t long_string_limit() const { return long_string_limit_; }
  uint64_t max_depth() const { return max_depth_; }
  bool dictionary_keys() const { return dictionary_keys_; }

 private:
  uint64_t max_sequence_items_ = 50;
  uint64_t long_string_limit_ = 100;
  uint64_t max_depth_ = 20;
  bool dictionary_keys_ = true;
};

}  // namespace quellarix::plugins::yaml_plugin
