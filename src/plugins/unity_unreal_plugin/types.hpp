// Unity and Unreal engine logs and their build tools: Unreal's
// category-prefixed lines, Android application messages, asset-bundle
// builds, shader compilation and asset loading. Long runs of asset-loading
// lines fold into a count; GUIDs and paths become dictionary references,
// which restoration expands, while the folded runs are gone for good.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::unity_unreal_plugin {

class UnityUnrealPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "unity_unreal";
  static constexpr uint8_t kPriority = 88;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.9 for an engine mark ("LogUObject", "LogHAL", "LogLinker",
  // "FAndroidApp", "Unloading ", "Building AssetBundle", "Shader
  // compilation"); else 0.8 for "Loading" with ".uasset", ".prefab" or
  // ".mat"; else no match. Case-sensitive.
  [[nodiscard]] float confidence_bound() const override { return 0.9f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // methods::compress_engine_log with the call's dictionary engine; the
  // slice itself when that would be longer. One Text token, no metadata.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // methods::mask_ids.
  std::string normalize(std::string_view text) const override;
};

}  // namespace quellarix::plugins::unity_unreal_plugin
