#include "cli/app.hpp"

#include "plugins/json_plugin/types.hpp"
#include "plugins/privacy_plugin/types.hpp"
#include "plugins/smart_path_plugin/types.hpp"

namespace quellarix::cli::app {

core::plugin_dispatcher::PluginList get_plugins() {
  core::plugin_dispatcher::PluginList plugins;
  plugins.reserve(kRegistrySlots.size());
  // Plugins join here, in slot order, as they are built.
  plugins.push_back(std::make_unique<plugins::json_plugin::JsonPlugin>());
  plugins.push_back(std::make_unique<plugins::privacy_plugin::PrivacyPlugin>());
  plugins.push_back(std::make_unique<plugins::smart_path_plugin::SmartPathPlugin>());
  return plugins;
}

}  // namespace quellarix::cli::app
