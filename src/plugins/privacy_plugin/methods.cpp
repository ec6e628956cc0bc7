#include <array>

#include "core/logging.hpp"
#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"
#include "plugins/privacy_plugin/types.hpp"

namespace quellarix::plugins::privacy_plugin {

using core::plugin::CompressResult;
using core::plugin::Detection;
using core::result_nets::SliceMasks;

namespace {

// The order in which markers are counted and named in the legend line. A
// marker of a rule missing here follows in rule order.
constexpr std::array<std::string_view, 10> kLegendOrder = {
    "[UR]", "[SEC]", "[LLMKEY]", "[AWSKEY]", "[AWSID]", "[GHTOK]", "[BEARER]", "[JWT]", "[DBCRED]", "[PK]"};

constexpr size_t kLegendThreshold = 3;

struct MarkerName {
  std::string_view marker;
  std::string_view legend;
};

// Every marker with its legend name, in legend order, each once.
const std::vector<MarkerName>& legend_markers() {
  static const std::vector<MarkerName> markers = [] {
    std::vector<MarkerName> out;
    const auto add = [&](std::string_view marker, std::string_view legend) {
      for (const MarkerName& m : out) {
        if (m.marker == marker) return;
      }
      out.push_back({marker, legend});
    };
    const auto legend_of = [](std::string_view marker) -> std::string_view {
      if (marker == core::redaction::kUserRuleMarker) return core::redaction::kUserRuleLegend;
      for (const core::redaction::Rule& rule : core::redaction::builtin_rules()) {
        if (rule.marker == marker) return rule.legend;
      }
      return {};
    };
    for (std::string_view marker : kLegendOrder) add(marker, legend_of(marker));
    for (const core::redaction::Rule& rule : core::redaction::builtin_rules()) add(rule.marker, rule.legend);
    return out;
  }();
  return markers;
}

const std::shared_ptr<spdlog::logger>& privacy_log() {
  static const std::shared_ptr<spdlog::logger> logger =
      core::logging::logger("plugins::privacy_plugin::methods");
  return logger;
}

}  // namespace

const PrivacyPlugin& BUILTIN_REDACTOR() {
  static const PrivacyPlugin redactor = PrivacyPlugin::base();
  return redactor;
}

std::string PrivacyPlugin::redact_text(std::string_view text) const { return redact_with(redactor_, text); }

std::string PrivacyPlugin::redact_with(const core::redaction::Redactor& redactor, std::string_view text) {
  std::string out = redactor.redact(text);
  // Sizes only: the matched text itself must never reach a log.
  privacy_log()->debug("redact_text: {} bytes in, {} bytes out", text.size(), out.size());
  return out;
}

std::string PrivacyPlugin::redact_with_legend(std::string_view text) const { return with_legend(redact_text(text)); }

std::string PrivacyPlugin::with_legend(std::string out) {
  size_t total = 0;
  std::string legend = "[legend]";
  for (const MarkerName& m : legend_markers()) {
    const size_t n = core::text::count_occurrences(out, m.marker);
    if (n == 0) continue;
    total += n;
    legend.append(" ").append(m.marker).append("=").append(m.legend);
  }
  if (total < kLegendThreshold) return out;
  legend += " (irreversible)";
  // The legend ends as the slice ended: a slice after this one starts a
  // line of its own.
  const std::string_view line_end = out.ends_with("\r\n") ? "\r\n" : out.ends_with('\n') ? "\n" : "";
  out.push_back('\n');
  out += legend;
  out += line_end;
  return out;
}

// The built-in rules' cues, which the redactor finds case-insensitively;
// user patterns may match anything, so a call that loaded some asks detect
// whatever the gate says.
core::plugin::DetectGate PrivacyPlugin::gate() const {
  // The built-in rules are the same for every plugin: their cues are
  // gathered once, not on each call's list.
  static const std::vector<std::string_view> cues = [] {
    std::vector<std::string_view> gathered;
    for (const core::redaction::Rule& rule : core::redaction::builtin_rules()) {
      gathered.insert(gathered.end(), rule.cues.begin(), rule.cues.end());
    }
    return gathered;
  }();
  return core::plugin::DetectGate{.literals = cues, .patterns = {core::plugin::kFoldsToAsciiLetter}};
}

bool PrivacyPlugin::gate_bypassed(const core::plugin::PluginContext& ctx) const {
  return redactor_of(ctx).user_rule_count() > 0;
}

std::optional<std::string> PrivacyPlugin::redacted_if_changed(const core::redaction::Redactor& redactor,
                                                              std::string_view text) {
  if (!redactor.may_hold_secret(text)) return std::nullopt;
  std::string redacted = redact_with(redactor, text);
  if (redacted == text) return std::nullopt;
  return redacted;
}

std::shared_ptr<const SliceMasks> PrivacyPlugin::masks_with(const core::redaction::Redactor& redactor,
                                                            std::string_view text) {
  std::shared_ptr<const SliceMasks> masks = SliceMasks::of(redactor, text);
  // Sizes only, as in redact_text.
  privacy_log()->debug("redact_text: {} bytes in, {} bytes out", text.size(),
                       masks ? masks->masked().size() : text.size());
  return masks;
}

Detection PrivacyPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (redacted_if_changed(redactor_, slice.content)) return 1.0f;
  return std::nullopt;
}

Detection PrivacyPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                             const core::plugin::PluginContext& ctx) const {
  // What the masks stand for is found with them: the slice net reads both,
  // and need not mask the slice again.
  std::shared_ptr<const SliceMasks> masks = masks_with(redactor_of(ctx), slice.content);
  if (!masks) return std::nullopt;
  return {1.0f, core::plugin::Prepared::hold(std::move(masks))};
}

CompressResult PrivacyPlugin::compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const {
  CompressResult result;
  const core::redaction::Redactor& redactor = redactor_of(ctx);
  const std::shared_ptr<const SliceMasks>* read = ctx.prepared_for<std::shared_ptr<const SliceMasks>>(slice.content);
  std::shared_ptr<const SliceMasks> masks = read != nullptr ? *read : masks_with(redactor, slice.content);
  std::string out = with_legend(masks ? masks->masked() : std::string(slice.content));
  // Sizes only, as in redact_text.
  privacy_log()->debug("compress: {} bytes in, {} bytes out", slice.content.size(), out.size());
  result.tokens.push_back(core::compression::Token::text_owned(std::move(out)));
  result.plugin_name = name();
  result.slice_masks = std::move(masks);
  result.metadata = core::plugin::MetadataMap{
      {"privacy.redacted", "true"},
      {"privacy.mode", "irreversible"},
      {"privacy.user_rule_count", std::to_string(redactor.user_rule_count())},
  };
  return result;
}

}  // namespace quellarix::plugins::privacy_plugin
