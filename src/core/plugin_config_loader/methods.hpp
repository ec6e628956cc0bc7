// Loading of run-route capabilities from route files, the built-in fallback
// capability, the process-wide capability list, and discovery of the plugin
// config and config directories. Broken route files are logged and skipped;
// nothing here ever fails.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/plugin_config_loader/run_routes.hpp"

namespace quellarix::core::plugin_config_loader {

// Target of this module's log records.
inline constexpr const char* kLogTarget = "core::plugin_config_loader::methods";

// The path of the running executable (for the Python module, the
// interpreter), or nothing when the platform cannot tell.
std::optional<std::filesystem::path> current_executable();

class PluginConfigLoader {
 public:
  // The plugin config directory: the first existing one of "./config/plugins",
  // "config/plugins", <executable dir>/config/plugins,
  // <executable dir>/../config/plugins and "../../config/plugins"; when none
  // exists, "./config/plugins". Relative candidates are relative to the
  // working directory. Recomputed on every call.
  static std::filesystem::path find_config_dir();
  // The same search for a given executable path; nullopt leaves out the two
  // candidates that need it.
  static std::filesystem::path find_config_dir_for_executable(
      const std::optional<std::filesystem::path>& executable);
  // The parent of the plugin config directory ("config" when it has none);
  // home of the classifier's feature file.
  static std::filesystem::path resolve_config_dir();
};

// The directory both process-wide capability caches load from, fixed when
// the library is built.
std::filesystem::path route_directory();

// The one built-in capability, "generic_text", marked as fallback. A fresh
// copy on every call.
std::vector<RunRouteCapability> builtin_run_route_capabilities();

// Loads every enabled capability from the "*.route.json" and "*_route.json"
// files of `directory` (the plugin config directory when none is given),
// appends the built-in fallback when no loaded record is a fallback, and sorts
// by priority, higher first, stably. Unreadable or unparsable files are
// logged as warnings ("E_PLUGIN_CONFIG_READ", "E_PLUGIN_CONFIG_PARSE") and
// skipped. The result always holds at least one fallback record.
std::vector<RunRouteCapability> load_run_route_capabilities(
    const std::optional<std::filesystem::path>& directory = std::nullopt);

// The capabilities of route_directory(), loaded on first use and shared
// read-only for the life of the process (the ROUTE_CAPABILITIES_CACHE).
// A caller that brings its own list for a call names it in the call's
// switches (CallSwitches::route_capabilities) instead.
const std::vector<RunRouteCapability>& route_capabilities_cache();

}  // namespace quellarix::core::plugin_config_loader
