#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli/app.hpp"

namespace quellarix::cli::app {
namespace {

using core::content_classifier::Category;

TEST(Registry, HoldsFortySevenSlotsWithDistinctNames) {
  const core::plugin::Registry rows = registry();
  ASSERT_EQ(rows.size(), 47u);
  EXPECT_EQ(rows[0].name, "android_gradle");
  EXPECT_EQ(rows[26].name, "privacy");
  EXPECT_EQ(rows[44].name, "vcs");
  EXPECT_EQ(rows[46].name, "yaml");
  std::set<std::string_view> names;
  for (const auto& row : rows) EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

TEST(Registry, BuiltPluginsFollowTheirRowsInOrder) {
  const core::plugin::PluginList plugins = get_plugins();
  size_t next = 0;
  for (const auto& row : registry()) {
    if (row.make == nullptr) continue;
    ASSERT_LT(next, plugins.size());
    EXPECT_EQ(plugins[next]->name(), row.name);
    EXPECT_EQ(plugins[next]->priority(), row.priority) << row.name;
    ++next;
  }
  EXPECT_EQ(next, plugins.size());
}

TEST(Registry, TwoCallsBuildIndependentLists) {
  const core::plugin::PluginList a = get_plugins();
  const core::plugin::PluginList b = get_plugins();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NE(a[i].get(), b[i].get());
    EXPECT_EQ(a[i]->name(), b[i]->name());
  }
}

TEST(Registry, SeedsComeFromTheRows) {
  const core::plugin::Registry rows = registry();
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::cargo), "rust_go");
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::golang), "rust_go");
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::test), "pytest");
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::docker_k8s), "kubernetes_docker");
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::web), "webpack_vite");
  EXPECT_EQ(core::plugin::seed_plugin_for(rows, Category::generic_text), std::nullopt);
  // Every category but generic text seeds exactly one plugin.
  for (size_t i = 0; i < core::content_classifier::kCategoryCount; ++i) {
    const Category category = Category::from_index(i);
    size_t seeding = 0;
    for (const auto& row : rows) seeding += row.seeds(category) ? 1 : 0;
    EXPECT_EQ(seeding, category == Category::generic_text ? 0u : 1u) << category.name();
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
