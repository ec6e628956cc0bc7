#include <string>
#include <string_view>

#include "core/utils/roi.hpp"
#include "plugins/dotnet_plugin/methods.hpp"
#include "plugins/dotnet_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::dotnet_plugin {

core::plugin::DetectGate DotNetPlugin::gate() const {
  // A match needs a frame or a CS error line; "System." alone scores too
  // little to count.
  return {.literals = {}, .patterns = {R"(at\s+[\w.<>]+\()", R"(\(\d+,\d+\):\s+error\s+CS\d)"}};
}

core::plugin::Detection DotNetPlugin::detect(const core::text_slicer::Slice& slice) const {
  const float score = methods::detection_score(slice.content);
  if (score > 0.3f) return score;
  return std::nullopt;
}

core::plugin::CompressResult DotNetPlugin::compress(const core::text_slicer::Slice& slice,
                                                   const core::plugin::PluginContext& /*ctx*/) const {
  const std::string_view content = slice.content;
  std::string working(content);
  if (stack_traces_ && methods::stack_frame_re().is_match(content)) {
    working = methods::shorten_stack_frames(working);
  }
  if (msbuild_ && methods::msbuild_err_re().is_match(content)) {
    working = methods::respace_msbuild_errors(working);
  }
  // An empty argument list written as "(...)" is longer than "()": a trace
  // of such frames stays as it was.
  return infra_tools_common::text_result(kName, core::utils::roi::prefer_non_expanding(content, std::move(working)));
}

std::string DotNetPlugin::normalize(std::string_view text) const { return methods::mask_user_homes(text); }

}  // namespace quellarix::plugins::dotnet_plugin
