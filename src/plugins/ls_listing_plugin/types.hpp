// Object-store style file listings ("2024-01-31 12:00:05      1234 logs/a.log"
// a line): fields folded to single blanks, an entry count on top, and the
// lines that are no entry after the entries. Only dictionary references are
// restored; the column alignment and line order are not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::ls_listing_plugin {

class LsListingPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ls_listing";
  static constexpr uint8_t kPriority = 165;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when more than four non-blank lines are listing lines and they are
  // at least half of the non-blank lines.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // compact_listing over the text without escape sequences, with the text's
  // final line end, kept only when it does not expand the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::ls_listing_plugin
