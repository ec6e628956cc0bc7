/*
 * Recognises the logs of the two game engines and hands them to the log compactor. The gate and
 * detect look for fixed, case-sensitive text in the slice, and detect alone sets the confidence.
 * compress runs the log through the call's dictionary and falls back to the slice when nothing is
 * gained, while normalize masks identifiers independently of it. The literal sets are built on
 * first use and shared by later calls.
 */
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/unity_unreal_plugin/methods.hpp"
#include "plugins/unity_unreal_plugin/types.hpp"

namespace quellarix::plugins::unity_unreal_plugin {
namespace {

const core::regex::LiteralSet& engine_marks() {
  static const core::regex::LiteralSet set({"LogUObject", "LogHAL", "LogLinker", "FAndroidApp", "Unloading ",
                                            "Building AssetBundle", "Shader compilation"});
  return set;
}

const core::regex::LiteralSet& asset_extensions() {
  static const core::regex::LiteralSet set({".uasset", ".prefab", ".mat"});
  return set;
}

}  // namespace

core::plugin::DetectGate UnityUnrealPlugin::gate() const {
  // Every match holds an engine mark or "Loading" ("Unloading " holds it too).
  return {.literals = {"LogUObject", "LogHAL", "LogLinker", "FAndroidApp", "Building AssetBundle",
                       "Shader compilation", "Loading"},
          .patterns = {}};
}

core::plugin::Detection UnityUnrealPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  // Marks are tested first, so a log with both "LogLinker" and a loaded ".uasset" scores 0.9, not
  // 0.8. No score here may exceed confidence_bound().
  if (engine_marks().contains_any(content)) return 0.9f;
  // The two finds are independent: "Loading" and the extension may stand on different lines.
  if (content.find("Loading") != std::string_view::npos && asset_extensions().contains_any(content)) return 0.8f;
  return std::nullopt;
}

core::plugin::CompressResult UnityUnrealPlugin::compress(const core::text_slicer::Slice& slice,
                                                        const core::plugin::PluginContext& ctx) const {
  const std::string_view content = slice.content;
  return infra_tools_common::text_result(
      kName, core::utils::roi::prefer_non_expanding(content, methods::compress_engine_log(content, ctx.dict)));
}

std::string UnityUnrealPlugin::normalize(std::string_view text) const { return methods::mask_ids(text); }

}  // namespace quellarix::plugins::unity_unreal_plugin
