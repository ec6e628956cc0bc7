// The TOML/INI plugin: recognises configuration files by their section and
// "key =" lines, and rewrites a text that is valid TOML in the canonical form
// of the TOML writer (keys sorted, comments and alignment gone) behind a
// "$TOML|" line. INI files that are not TOML pass unchanged. Restoring drops
// the tag line; comments and key order do not come back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::toml_ini_plugin {

// A "[section]" header, optionally followed by a comment.
const core::regex::Regex& SECTION_RE();
// A bare key followed by "=".
const core::regex::Regex& KEYVAL_RE();

class TomlIniPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "toml_ini";
  static constexpr uint8_t kPriority = 145;
  static constexpr std::string_view kDecoderLiterals[] = {"$TOML|"};
  // The tag line in front of every rewritten document.
  static constexpr std::string_view kTagLine = "$TOML|\n";

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.85 when the text is configuration-like with at least `min_keys` keys,
  // unless it is a transcript (has_command_line) or an environment listing
  // that is not TOML.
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
  // The document parsed and written again, or the text when it is not TOML.
  std::string normalize(std::string_view text) const override;

  // The rewrite of a slice text: the tagged canonical form when the text is
  // TOML and the rewrite is not longer, otherwise the text itself.
  std::string compress_text(std::string_view text) const;

  uint64_t min_keys() const { return min_keys_; }

 private:
  uint64_t min_keys_ = 3;
};

}  // namespace quellarix::plugins::toml_ini_plugin
