// Protocol-buffer compiler output: diagnostics become a count line and one
// short line per error (and per warning, up to a bound) with their paths put
// through the path dictionary; a run without diagnostics shrinks to one line
// about generated files, the descriptor set or the compiler version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::protobuf_plugin {

class ProtobufPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "protobuf";
  static constexpr uint8_t kPriority = 96;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // 0.9 when the ASCII-lower-cased text holds "protoc", ".proto:",
  // "warning: field" or `type "` and the compiler's own output is there: a
  // diagnostic at a ".proto" location, "libprotoc", "Writing descriptor
  // set", or protoc as a line's command word; otherwise no match.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_protobuf: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
};

}  // namespace quellarix::plugins::protobuf_plugin
