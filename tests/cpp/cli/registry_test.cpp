#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli/app.hpp"

namespace quellarix::cli::app {
namespace {

// The slot index of a plugin name, or kRegistrySlots.size() when it has none.
size_t slot_of(std::string_view name) {
  for (size_t i = 0; i < kRegistrySlots.size(); ++i) {
    if (kRegistrySlots[i].name == name) return i;
  }
  return kRegistrySlots.size();
}

TEST(Registry, BuiltPluginsFollowSlotOrderWithTheirSlotPriorities) {
  const core::plugin_dispatcher::PluginList plugins = get_plugins();
  size_t previous_slot = 0;
  bool first = true;
  for (const auto& plugin : plugins) {
    const size_t slot = slot_of(plugin->name());
    ASSERT_LT(slot, kRegistrySlots.size()) << plugin->name() << " has no registry slot";
    EXPECT_TRUE(first || slot > previous_slot) << plugin->name() << " is out of slot order";
    EXPECT_EQ(plugin->priority(), kRegistrySlots[slot].priority) << plugin->name();
    previous_slot = slot;
    first = false;
  }
}

TEST(Registry, HoldsTheTextPlugins) {
  std::set<std::string> names;
  for (const auto& plugin : get_plugins()) names.emplace(plugin->name());
  for (const char* name :
       {"ansi_cleaner", "json", "markdown", "generic_text", "privacy", "smart_path", "vcs"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
}

}  // namespace
}  // namespace quellarix::cli::app
