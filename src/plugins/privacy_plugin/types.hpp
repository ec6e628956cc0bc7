// The privacy plugin: removes secrets (private keys, cloud and code-hosting
// credentials, bearer tokens, JWTs, connection-URI passwords, API keys,
// secret assignments and flags) before text reaches a model, replacing each
// with a bracketed marker. Users add patterns and exempt exact matches of
// them through two files in the working directory. Redaction is one-way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::privacy_plugin {

inline constexpr std::string_view kUserPatternFile = ".quellarix-redact.toml";
inline constexpr std::string_view kAllowlistFile = ".quellarix-redact-allowlist";

class PrivacyPlugin final : public core::plugin::Plugin {
 public:
  // The built-in rules plus the user files of the current working directory,
  // read now (the registry builds the plugin afresh on every call).
  PrivacyPlugin();
  // The built-in rules alone: no user patterns, an empty allowlist.
  static PrivacyPlugin base();

  static constexpr std::string_view kName = "privacy";
  static constexpr uint8_t kPriority = 0;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Matched with 1.0 exactly when redaction changes the text.
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  // The text with every secret replaced by its marker: the built-in rules in
  // order, then each user pattern (a whole match that is an allowlist entry
  // is kept). Never fails.
  std::string redact_text(std::string_view text) const;
  // The redacted text, followed by a legend line when it holds three or
  // more markers.
  std::string redact_with_legend(std::string_view text) const;

  size_t user_rule_count() const { return user_patterns_.size(); }

  // One regular expression per entry line; entries that do not compile are
  // dropped. A missing, unreadable or non-UTF-8 file gives no patterns.
  static std::vector<core::regex::Regex> load_custom_patterns(const std::filesystem::path& path);
  // One exact text per entry line. A missing, unreadable or non-UTF-8 file
  // gives an empty set.
  static std::unordered_set<std::string> load_allowlist(const std::filesystem::path& path);

 private:
  struct BaseTag {};
  explicit PrivacyPlugin(BaseTag) {}

  std::vector<core::regex::Regex> user_patterns_;
  std::unordered_set<std::string> allowlist_;
};

// A process-wide plugin with the built-in rules only (user files never
// apply), built once on first use and shared read-only.
const PrivacyPlugin& BUILTIN_REDACTOR();

}  // namespace quellarix::plugins::privacy_plugin
