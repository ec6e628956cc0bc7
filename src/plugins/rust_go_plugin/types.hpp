// Console output of the Rust and Go toolchains: cargo builds and test runs,
// rustc diagnostics with their "-->" locations, cargo usage errors, go test
// runs and goroutine dumps. Runs of "Compiling" lines, warning blocks and
// test runs fold into short "[CARGO]", "[TEST]" and "[GO TEST]" notes;
// location, goroutine and frame lines keep their shape with their files
// behind path references; rustc's bare gutter lines go; an "[ERROR_STATS]"
// line counts the error codes that repeat. Only the location and frame rows
// are restored (their files resolved); the notes stay as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::rust_go_plugin {

// Immutable; every operation may run on several threads at once.
class RustGoPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "rust_go";
  static constexpr uint8_t kPriority = 185;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 1.0 for a cargo test head among the first 15 lines; otherwise the
  // points of those lines (methods::line_points) per line, matched at 0.15.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // methods::compress_text over the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }
};

}  // namespace quellarix::plugins::rust_go_plugin
