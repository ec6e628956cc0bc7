// XML and HTML markup: recognised by its tags and a first markup event that
// reads cleanly, and compressed by removing the white space that stands
// between one tag and the next. Lossy for that white space; the result goes
// on to the smart path plugin.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::xml_html_plugin {

class XmlHtmlPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "xml_html";
  static constexpr uint8_t kPriority = 140;
  static constexpr float kConfidence = 0.8f;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Within the first 1000 bytes: at least two "<", two ">" and one "</", and
  // a first markup event that reads without error.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token: every ">", white space, "<" run joined to "><".
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
};

}  // namespace quellarix::plugins::xml_html_plugin
