// An echoed command line taken apart, the routes, and the run-route capabilities of a call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "core/plugin_config_loader/command_words.hpp"
#include "core/plugin_config_loader/run_routes.hpp"
#include "plugins/vcs_plugin/settings.hpp"

namespace quellarix::plugins::vcs_plugin {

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

}  // namespace quellarix::plugins::vcs_plugin
