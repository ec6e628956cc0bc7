// The version-control plugin "vcs": one plugin for the output of git, svn,
// hg, p4, cvs, bzr, fossil and darcs. It recognises the tool (and often the
// subcommand) that printed a text, passes status, diff, log and similar
// outputs through byte for byte, and compacts everything else line by line.
// In the AI-compact mode (a caller's switch) every output goes to the backend
// of its tool and through the finishing passes instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/result.hpp"
#include "plugins/vcs_plugin/route.hpp"
#include "plugins/vcs_plugin/settings.hpp"

namespace quellarix::plugins::vcs_plugin {

class VcsPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "vcs";
  static constexpr uint8_t kPriority = 150;

  // The registered plugin: built-in settings changed by the override layers
  // ("config/" and ".quellarix/" below the working directory, then the file
  // named by QUELLARIX_VCS_CONFIG), read afresh on every construction;
  // problems become warnings on standard error.
  VcsPlugin();
  // Fixed settings, no files read.
  explicit VcsPlugin(VcsSettings settings);
  // The plugin every call shares: the built-in settings, which the override
  // layers a call reads (read_surroundings) replace for that call.
  static std::unique_ptr<VcsPlugin> process_wide();
  // The layered settings below `working_dir` and from `env_value`, warnings
  // to standard error.
  static std::shared_ptr<const VcsSettings> settings_for_call(const std::optional<std::filesystem::path>& working_dir,
                                                              std::optional<std::string_view> env_value);

  const VcsSettings& settings() const { return *settings_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // detect with the mode off and the process-wide run-route capabilities.
  core::plugin::DetectGate gate() const override;
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // 1.0 for any slice while the AI-compact mode is on with a forcing
  // profile; otherwise detect with the call's run-route capabilities.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  // One Text token and the metadata "tool" (when a tool was found) and "mode"
  // ("lossless" on a pass-through route; with the AI-compact mode on, the
  // route body's mode, see ai_compact.hpp). Never fails.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The settings the override layers make for the call: a VcsSettings.
  std::shared_ptr<const void> read_surroundings() const override;
  // decompress and normalize keep the defaults: a copy of the text. The
  // pass-through routes are the input itself, and the "$VCS" header cannot be
  // told apart from the same line inside a passed-through output, so removing
  // it could break a byte-for-byte route.

  // ---- Tool classification and detection --------------------------------
  // Each reads echoed command lines through `routes`: the call's run-route
  // capabilities.

  [[nodiscard]] std::optional<VcsTool> classify_tool(std::string_view text,
                                                     const VcsRouteContext& routes) const;
  // The tool's whitelist, or nullptr when the table has no entry for it.
  [[nodiscard]] const std::vector<std::string>* commands_for(VcsTool tool) const;
  // The route the router takes for a text whose tool is `tool`, under the
  // AI profile `profile` (already reduced: 5 and above count as 0).
  [[nodiscard]] RouteChoice select_route(std::string_view text, std::optional<VcsTool> tool,
                                         uint8_t profile, const VcsRouteContext& routes) const;

  // ---- Construction, one step at a time -----------------------------------

  // The settings the registered plugin starts from, changed by the "repo" and
  // "local" layers below `working_dir` (skipped when absent) and by the file
  // `env_value` names (QUELLARIX_VCS_CONFIG, skipped when absent or blank).
  static VcsSettings settings_from_layers(const std::optional<std::filesystem::path>& working_dir,
                                          std::optional<std::string_view> env_value,
                                          const WarningSink& warn);
  // One override file, JSON or TOML by its extension; the error text otherwise.
  static core::Result<VcsOverrideConfig, std::string> read_override_file(
      const std::filesystem::path& path);
  // The first candidate that exists and reads applies; the layer ends there.
  static void apply_first_valid_in_layer(std::shared_ptr<const VcsSettings>& settings,
                                         std::span<const std::filesystem::path> candidates,
                                         std::string_view layer, const WarningSink& warn);
  static void apply_overrides(VcsSettings& settings, const VcsOverrideConfig& config,
                              const WarningSink& warn);
  // A copy of `base` with the file's overrides applied.
  static std::shared_ptr<const VcsSettings> overridden(const VcsSettings& base, const VcsOverrideConfig& config,
                                                       const WarningSink& warn);
  // Writes the message and a line feed to standard error.
  static void warn_to_stderr(std::string_view message);

  // The line path's path rewrite of one line (a copy when `enabled` is false).
  static std::string rewrite_line_with_paths(bool enabled, std::string_view line,
                                             const core::dictionary_engine::DictionaryEngine& dict);

 private:
  // settings_from_layers, sharing the built-in settings when no layer changes them.
  static std::shared_ptr<const VcsSettings> layered_settings(const std::optional<std::filesystem::path>& working_dir,
                                                             std::optional<std::string_view> env_value,
                                                             const WarningSink& warn);
  // detect's answer for a text, once the AI-compact early answer is ruled out.
  static core::plugin::Detection confidence(std::string_view text, const VcsRouteContext& routes,
                                            const VcsSettings& settings);
  static std::optional<VcsTool> classify_tool(std::string_view text, const VcsRouteContext& routes,
                                              const VcsSettings& settings);
  static const std::vector<std::string>* commands_for(VcsTool tool, const VcsSettings& settings);
  // The settings the call read, the plugin's own when it read none.
  const VcsSettings& settings_of(const core::plugin::PluginContext& ctx) const;
  struct BuiltIn {};
  explicit VcsPlugin(BuiltIn);

  // Shared by every plugin built while no override layer applies.
  std::shared_ptr<const VcsSettings> settings_;
};

}  // namespace quellarix::plugins::vcs_plugin
