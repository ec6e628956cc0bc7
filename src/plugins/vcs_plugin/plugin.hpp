// The version-control plugin "vcs": one plugin for the output of git, svn,
// hg, p4, cvs, bzr, fossil and darcs. It recognises the tool (and often the
// subcommand) that printed a text, passes status, diff, log and similar
// outputs through byte for byte, and compacts everything else line by line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/plugin_config_loader/run_routes.hpp"
#include "core/plugin/plugin.hpp"
#include "core/result.hpp"

namespace quellarix::plugins::vcs_plugin {

// The eight tools. The order is the order in which signature scoring visits
// them, so it breaks ties between equal scores.
class VcsTool {
 public:
  enum Value : uint8_t { Git, Svn, Hg, P4, Cvs, Bzr, Fossil, Darcs };

  constexpr VcsTool(Value v) : value_(v) {}  // NOLINT: used like the enum itself
  constexpr operator Value() const { return value_; }

  // "git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs": the word the
  // plugin writes wherever it names a tool.
  std::string_view key() const;

  // The tool for a key or one of the further names "subversion", "mercurial",
  // "perforce", "bazaar"; surrounding White_Space is ignored, ASCII case too.
  static std::optional<VcsTool> from_key(std::string_view text);

  static constexpr std::array<VcsTool, 8> all() {
    return {Git, Svn, Hg, P4, Cvs, Bzr, Fossil, Darcs};
  }

 private:
  Value value_;
};

// Per-tool word lists (signatures, command whitelists). A tool may have no
// entry at all, which differs from an empty list.
using ToolTable = std::map<VcsTool::Value, std::vector<std::string>>;

ToolTable default_signatures();
ToolTable default_command_whitelists();

// Everything an override layer can change. The defaults are the built-in ones.
struct VcsSettings {
  bool dictionaryize_paths = true;
  bool compact_leading_ws = true;
  bool collapse_blank_lines = true;
  uint64_t max_blank_lines = 1;
  ToolTable signatures = default_signatures();
  ToolTable command_whitelists = default_command_whitelists();
};

// One override file. Absent scalars change nothing; map entries replace a
// tool's whole list; the map keys stay as written until they are applied.
struct VcsOverrideConfig {
  std::optional<bool> dictionaryize_paths;
  std::optional<bool> compact_leading_ws;
  std::optional<bool> collapse_blank_lines;
  std::optional<uint64_t> max_blank_lines;
  std::map<std::string, std::vector<std::string>> command_whitelists;
  std::map<std::string, std::vector<std::string>> signatures;
  bool replace_command_whitelists = false;
  bool replace_signatures = false;
};

// Where construction writes a warning: one message, without its line feed.
using WarningSink = std::function<void(std::string_view message)>;

// An echoed command line taken apart. Exists only when a run-route capability
// for "vcs" recognised the line and a subcommand was found.
struct ParsedCommand {
  std::string tool;        // the normalised command keyword, e.g. "git"
  std::string subcommand;  // lower case, after the tool's global options
  std::vector<std::string> args;

  bool operator==(const ParsedCommand&) const = default;
};

// The four named routes. Beside them the router knows the CVS-history route
// and the generic line path (RouteChoice).
enum class VcsRoute : uint8_t { Status, Diff, Log, Other };

enum class RouteChoice : uint8_t { Status, Diff, Log, Other, CvsHistory, LinePath };

std::string_view route_choice_name(RouteChoice choice);

// What the plugin knows of a call's run-route capabilities: how an echoed
// command line is recognised, the capability named or grouped "vcs" (its
// subcommand intents give route hints) and the tool aliases taken from it.
// A view: the capability list must outlive the context. process() views the
// deployment's list, loaded once from the route directory; a caller that
// brings its own list for a call names it in the call's switches.
class VcsRouteContext {
 public:
  static const VcsRouteContext& process();
  // The context of one call: its switches' list, or process() when they
  // name none. The result may refer to `routes_storage`.
  static const VcsRouteContext& of(const core::plugin::CallSwitches& switches,
                                   std::optional<VcsRouteContext>& routes_storage);

  explicit VcsRouteContext(core::plugin_config_loader::RouteCapabilities capabilities);
  // A temporary list would be gone before the context is used.
  explicit VcsRouteContext(std::vector<core::plugin_config_loader::RunRouteCapability>&&) = delete;

  [[nodiscard]] core::plugin_config_loader::RouteCapabilities capabilities() const {
    return capabilities_;
  }
  // Keyword and words of one line, as the capability list recognises it.
  [[nodiscard]] std::optional<core::plugin_config_loader::VcsCommandWords> parse_words(
      std::string_view line) const;
  // The first capability whose name or route group is exactly "vcs".
  [[nodiscard]] const core::plugin_config_loader::RunRouteCapability* capability() const {
    return vcs_capability_;
  }
  // Lower-cased alias -> tool, from the capability's run_tool_aliases.
  [[nodiscard]] const std::map<std::string, VcsTool::Value>& tool_aliases() const { return aliases_; }

 private:
  core::plugin_config_loader::RouteCapabilities capabilities_;
  const core::plugin_config_loader::RunRouteCapability* vcs_capability_ = nullptr;
  std::map<std::string, VcsTool::Value> aliases_;
};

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

  const VcsSettings& settings() const { return settings_; }

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // detect with the mode off and the process-wide run-route capabilities.
  core::plugin::DetectGate gate() const override;
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // 1.0 for any slice while the AI-compact mode is on with a forcing
  // profile; otherwise detect with the call's run-route capabilities.
  core::plugin::Detection detect_with_context(const core::text_slicer::Slice& slice,
                                              const core::plugin::PluginContext& ctx) const override;
  // One Text token and the metadata "tool" (when a tool was found) and "mode"
  // ("lossless" on a pass-through route). Never fails.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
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
  static void apply_first_valid_in_layer(VcsSettings& settings,
                                         std::span<const std::filesystem::path> candidates,
                                         std::string_view layer, const WarningSink& warn);
  static void apply_overrides(VcsSettings& settings, const VcsOverrideConfig& config,
                              const WarningSink& warn);
  // Writes the message and a line feed to standard error.
  static void warn_to_stderr(std::string_view message);

  // The line path's path rewrite of one line (a copy when `enabled` is false).
  static std::string rewrite_line_with_paths(bool enabled, std::string_view line,
                                             const core::dictionary_engine::DictionaryEngine& dict);

 private:
  // detect's answer for a text, once the AI-compact early answer is ruled out.
  core::plugin::Detection confidence(std::string_view text, const VcsRouteContext& routes) const;

  VcsSettings settings_;
};

}  // namespace quellarix::plugins::vcs_plugin
