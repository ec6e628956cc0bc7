#include "cli/app.hpp"

namespace quellarix::cli::app {

core::plugin_dispatcher::PluginList get_plugins() {
  core::plugin_dispatcher::PluginList plugins;
  plugins.reserve(kRegistrySlots.size());
  // Plugins join here, in slot order, as they are built.
  return plugins;
}

}  // namespace quellarix::cli::app
