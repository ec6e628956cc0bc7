// The smart path plugin: replaces the file paths of a text by dictionary
// references. It bids high for any text with a path separator, and low for
// the outputs of compilers, build, test, container, cluster and JavaScript
// tools, which their own plugins handle better. Several plugins hand their
// results on to it. It keeps no state; restoration is the core's expansion.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::smart_path_plugin {

class SmartPathPlugin final : public core::plugin::Plugin {
 public:
  static constexpr float kHighConfidence = 0.9f;
  static constexpr float kLowConfidence = 0.15f;

  static constexpr std::string_view kName = "smart_path";
  static constexpr uint8_t kPriority = 250;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Lossy (the default): a diagnostic text is rebuilt without its gutter
  // lines, so the error net reads these results too.
  // Not matched without "/" or "\"; 0.15 for a diagnostic, a stream of JSON
  // records or another tool's output, otherwise 0.9.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return kHighConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  // Whether a line, leading white space removed, opens with "-->",
  // "warning:", "note:", "help:", "error:" or "error[".
  static bool has_diagnostic_anchor(std::string_view text);
  // Whether a line (leading white space allowed) announces the output of a
  // compiler, a build, test, container, cluster, CI or cloud tool or a
  // runtime: the output of a tool whose own plugin takes it.
  static bool is_foreign_anchor(std::string_view line);
};

}  // namespace quellarix::plugins::smart_path_plugin
