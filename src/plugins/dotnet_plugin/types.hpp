// .NET build and run output: MSBuild compiler errors with CS codes and .NET
// exception stack traces. Frames lose their argument lists and compiler
// error lines get one canonical spacing; nothing is kept to restore, so
// restoration leaves the text as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::dotnet_plugin {

class DotNetPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "dotnet";
  static constexpr uint8_t kPriority = 120;

  // `stack_traces` and `msbuild` switch the two rewrites of `compress`;
  // `extra` is carried for the registry and read by no operation.
  DotNetPlugin(bool stack_traces, bool msbuild, bool extra)
      : stack_traces_(stack_traces), msbuild_(msbuild), extra_(extra) {}

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // methods::detection_score; matched above 0.3, so naming "System." types
  // alone is not enough.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The frames shortened (methods::shorten_stack_frames) when the slice
  // holds one, then the CS error lines respaced (methods::respace_msbuild_errors)
  // when it holds one; the slice itself when that would be longer. One Text
  // token, no metadata.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // methods::mask_user_homes.
  std::string normalize(std::string_view text) const override;

  bool stack_traces_enabled() const { return stack_traces_; }
  bool msbuild_enabled() const { return msbuild_; }
  bool extra_enabled() const { return extra_; }

 private:
  bool stack_traces_;
  bool msbuild_;
  bool extra_;
};

}  // namespace quellarix::plugins::dotnet_plugin
