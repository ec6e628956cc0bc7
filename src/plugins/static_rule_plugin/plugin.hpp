// Compression by declarative rules instead of code: sections opened and
// closed by patterns, within which lines are counted into named counters,
// kept with the section's name as a tag, or dropped. The result is a "$SR|"
// summary line with the counters followed by the kept lines, or an output
// template filled with them. The registry builds it with no rules, so there
// it takes part in dispatch but never fires.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "plugins/static_rule_plugin/rules.hpp"

namespace quellarix::plugins::static_rule_plugin {

class SimpleRulePlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "static_rule";
  static constexpr uint8_t kPriority = 95;
  static constexpr float kEnterConfidence = 0.75f;
  static constexpr float kKeepConfidence = 0.45f;

  // The registry's instance: no sections, no template.
  SimpleRulePlugin() = default;
  explicit SimpleRulePlugin(StaticRuleConfig config);

  // Every pattern compiled once, in configuration order.
  static std::vector<CompiledSection> compile_sections(const std::vector<RuleSection>& sections);

  const StaticRuleConfig& config() const { return config_; }
  const std::vector<CompiledSection>& compiled() const { return compiled_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // The first section whose enter pattern occurs in the text gives 0.75;
  // failing that, one of its keep patterns gives 0.45. No sections: no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kEnterConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token with the summary or filled template, named after the
  // plugin; the text unchanged, with no plugin name, when the rules counted
  // and kept nothing. The result may be longer than the text.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // decompress keeps the default, a copy: a summary is not reversible.

 private:
  StaticRuleConfig config_;
  std::vector<CompiledSection> compiled_;
};

}  // namespace quellarix::plugins::static_rule_plugin
