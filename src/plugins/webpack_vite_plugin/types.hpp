// webpack and Vite console output: banner lines without information
// (version, build time, hash) go, runs of hot-module updates, module lists
// and emitted-asset tables fold into one-line notes, long hexadecimal hashes
// become dictionary references, and a count of the errors and warnings seen
// closes the text. Not restored: the notes are final.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::webpack_vite_plugin {

class WebpackVitePlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "webpack_vite";
  static constexpr uint8_t kPriority = 82;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.9 for a text holding "VITE v", "ready in", "computing gzip size",
  // "Version: webpack" or "Child mini-css-extract-plugin", or a line that
  // starts with "Hash: " after blanks; else 0.7 for one holding "dist/" and
  // one of ".js", ".css", ".map"; else no match. Case-sensitive.
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // One Text token, no metadata: the rewrite of rewrite_bundler_log, or the
  // slice itself when it is shorter than 50 bytes or the rewrite (with the
  // legend lines of the references it uses) would not be shorter.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // Hashes become "[HASH]" and durations ("12ms", "1.5s") "[TIME]".
  std::string normalize(std::string_view text) const override;
};

}  // namespace quellarix::plugins::webpack_vite_plugin
