// Markdown documents: recognised by a score over level-one headings, http
// links, images and list items, and compressed by dropping the HTML comments
// that open and close on one line. The rewrite is not reversible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::markdown_plugin {

struct MarkdownSwitches {
  bool strip_comments = true;
};

class MarkdownPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "markdown";
  static constexpr uint8_t kPriority = 110;

  explicit MarkdownPlugin(MarkdownSwitches switches = {}) : switches_(switches) {}

  const MarkdownSwitches& switches() const { return switches_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Heading 0.4, link 0.3, image 0.3 (an image is a link too), list item
  // 0.2; matched above 0.3 with the score capped at 1.0.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token: the text without single-line HTML comments when
  // strip_comments is on. Not held to the never-expand rule, but a document
  // that is nothing but comments comes back whole rather than empty.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Link targets' query strings shortened: "[docs](page?x=1)" becomes
  // "[docs](page?...)". The pipeline never calls it.
  std::string normalize(std::string_view text) const override;

 private:
  MarkdownSwitches switches_;
};

}  // namespace quellarix::plugins::markdown_plugin
