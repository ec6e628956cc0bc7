// Unified diffs as git prints them: recognised by their file and hunk
// headers, and shortened by folding the unchanged context of each hunk down
// to a few lines around every change. Lossy: restoration is the identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::git_diff_plugin {

class GitDiffPlugin final : public core::plugin::Plugin {
 public:
  // The values the registry builds it with.
  static constexpr std::string_view kName = "git_diff";
  static constexpr size_t kContextLines = 1;
  static constexpr uint8_t kPriority = 160;

  // `name` must outlive the plugin (results carry it as a view); the
  // registry passes kName.
  GitDiffPlugin(std::string_view name, size_t context_lines, uint8_t priority)
      : name_(name), context_lines_(context_lines), priority_(priority) {}

  size_t context_lines() const { return context_lines_; }

  std::string_view name() const override { return name_; }
  uint8_t priority() const override { return priority_; }
  // "diff --git" 0.6, "--- a/" 0.2, "+++ b/" 0.2, a hunk header at the very
  // start of the text 0.5; matched above 0.4, the score capped at 1.0.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token (in the arena): every hunk with its context folded to
  // `context_lines` lines on each side of a change, dropped runs replaced by
  // a count; headers, changes and everything outside hunks unchanged. A
  // rewrite longer than the slice is dropped in favour of the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

 private:
  std::string_view name_;
  size_t context_lines_;
  uint8_t priority_;
};

}  // namespace quellarix::plugins::git_diff_plugin
