// The privacy plugin: removes secrets (private keys, cloud and code-hosting
// credentials, bearer tokens, JWTs, credentials in URLs, API keys,
// secret assignments and flags) before text reaches a model, replacing each
// with a bracketed marker, and names the kinds it removed in a legend line.
// The rules themselves are the core's (core/redaction); users add patterns
// and exempt exact matches of them through two files in the working
// directory. Redaction is one-way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/redaction/redactor.hpp"
#include "core/result_nets/slice_masks.hpp"

namespace quellarix::plugins::privacy_plugin {

inline constexpr std::string_view kUserPatternFile = core::redaction::kUserPatternFile;
inline constexpr std::string_view kAllowlistFile = core::redaction::kAllowlistFile;

class PrivacyPlugin final : public core::plugin::Plugin {
 public:
  // The built-in rules plus the user files of the current working directory,
  // read now (the registry builds the plugin afresh on every call).
  PrivacyPlugin() : redactor_(core::redaction::Redactor::from_working_directory()) {}
  // The built-in rules alone: no user patterns, an empty allowlist.
  static PrivacyPlugin base() { return PrivacyPlugin(core::redaction::Redactor()); }

  static constexpr std::string_view kName = "privacy";
  static constexpr uint8_t kPriority = 0;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Matched with 1.0 exactly when redaction changes the text.
  core::plugin::DetectGate gate() const override;
  bool gate_bypassed(const core::plugin::PluginContext& ctx) const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // detect under the call's secret rules.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  // The text with every secret replaced by its marker (see
  // core::redaction::Redactor::redact). Never fails.
  std::string redact_text(std::string_view text) const;
  // The redacted text, followed by a legend line when it holds three or
  // more markers.
  std::string redact_with_legend(std::string_view text) const;

  size_t user_rule_count() const { return redactor_.user_rule_count(); }

  static std::vector<core::regex::Regex> load_custom_patterns(const std::filesystem::path& path) {
    return core::redaction::Redactor::load_patterns(path);
  }
  static std::unordered_set<std::string> load_allowlist(const std::filesystem::path& path) {
    return core::redaction::Redactor::load_allowlist(path);
  }

 private:
  explicit PrivacyPlugin(core::redaction::Redactor redactor) : redactor_(std::move(redactor)) {}
  // The call's rules when the call read them, the plugin's own otherwise.
  const core::redaction::Redactor& redactor_of(const core::plugin::PluginContext& ctx) const {
    return ctx.environment != nullptr && ctx.environment->redactor != nullptr ? *ctx.environment->redactor
                                                                                : redactor_;
  }
  // The redacted text `out`, followed by the legend line it calls for.
  static std::string with_legend(std::string out);
  // redact_text under `redactor`.
  static std::string redact_with(const core::redaction::Redactor& redactor, std::string_view text);
  // The redacted text when redaction changes `text`.
  static std::optional<std::string> redacted_if_changed(const core::redaction::Redactor& redactor,
                                                        std::string_view text);
  // The masks `redactor` puts in `text`, what they stand for with them
  // (nothing when no rule changes it); detect hands them to compress, which
  // would otherwise redact the slice a second time, and compress to the
  // slice net.
  static std::shared_ptr<const core::result_nets::SliceMasks> masks_with(const core::redaction::Redactor& redactor,
                                                                         std::string_view text);

  core::redaction::Redactor redactor_;
};

// A process-wide plugin with the built-in rules only (user files never
// apply), built once on first use and shared read-only.
const PrivacyPlugin& BUILTIN_REDACTOR();

}  // namespace quellarix::plugins::privacy_plugin
