/*
 * Holds the plugins that get_plugins() builds against the slot table: a name must be found there,
 * with its slot's priority, after the previous plugin's slot, and three named plugins must be
 * present.
 */
#include "cli/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quellarix::cli::app {
namespace {

// The list holds only plugins that exist, each in its slot's order and with
// its slot's priority.
TEST(RegistryOrderTest, PluginsFollowTheSlotTable) {
  const core::plugin_dispatcher::PluginList plugins = get_plugins();
  ASSERT_FALSE(plugins.empty());
  size_t previous_slot = 0;
  bool first = true;
  for (const auto& plugin : plugins) {
    const auto slot = std::find_if(kRegistrySlots.begin(), kRegistrySlots.end(),
                                   [&](const RegistrySlot& s) { return s.name == plugin->name(); });
    ASSERT_NE(slot, kRegistrySlots.end()) << plugin->name();
    const size_t index = static_cast<size_t>(slot - kRegistrySlots.begin());
    EXPECT_EQ(plugin->priority(), slot->priority) << plugin->name();
    // The first plugin may sit in slot 0, which a strict comparison with the initial 0 would
    // reject. From the second on, the strict comparison also catches two plugins from one slot.
    if (!first) {
      EXPECT_GT(index, previous_slot) << plugin->name() << " is out of order";
    }
    previous_slot = index;
    first = false;
  }
}

TEST(RegistryOrderTest, TextAndDocumentPluginsAreRegistered) {
  const core::plugin_dispatcher::PluginList plugins = get_plugins();
  for (std::string_view name : {"json", "privacy", "smart_path"}) {
    EXPECT_TRUE(std::any_of(plugins.begin(), plugins.end(),
                            [&](const auto& p) { return p->name() == name; }))
        << name;
  }
}

}  // namespace
}  // namespace quellarix::cli::app
