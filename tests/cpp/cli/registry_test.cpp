/*
 * Checks the plugin registry and what is built from it: registry() gives the rows, get_plugins()
 * builds a new list from the rows that have a maker, and plugin_set() hands out the one shared
 * set. The first tests compare rows, lists and set by name, order, priority and contract. The last
 * ones compress and restore real tool outputs with the shared set, against freshly built plugins
 * and then from several threads. Those tests read fixture files, found relative to
 * QX_TEST_FIXTURES.
 */
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../plugins/fixture_file.hpp"
#include "cli/app.hpp"
#include "core/compression/output.hpp"
#include "core/rehydration_pipeline/pipeline.hpp"

namespace quellarix::cli::app {
namespace {

using core::content_classifier::Category;

TEST(Registry, HoldsFortySevenSlotsWithDistinctNames) {
  const core::plugin::Registry rows = registry();
  // Fatal, because the fixed indexes below reach up to 46. A row added or removed changes this
  // count and may shift the sampled positions, so they are updated together.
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
    // A row without a maker builds nothing, so next stays where it is: with rows A, B (no maker)
    // and C, plugins[0] is held against A and plugins[1] against C.
    if (row.make == nullptr) continue;
    ASSERT_LT(next, plugins.size());
    EXPECT_EQ(plugins[next]->name(), row.name);
    EXPECT_EQ(plugins[next]->priority(), row.priority) << row.name;
    ++next;
  }
  // The loop stops at the last row, so surplus plugins at the end of the list show up only here.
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
    // Counting rows finds two rows that claim the same category, which the single name returned by
    // seed_plugin_for would not show.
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

TEST(PluginSet, HoldTheBuiltPluginsInRegistryOrderWithTheirContracts) {
  const core::plugin::PluginList fresh = get_plugins();
  // The pointer returned here is a temporary, so the reference stays valid only while the process
  // itself keeps the set alive.
  const core::plugin::PluginList& call = plugin_set()->plugins();
  ASSERT_EQ(call.size(), fresh.size());
  for (size_t i = 0; i < call.size(); ++i) {
    const core::plugin::Plugin& a = *call[i];
    const core::plugin::Plugin& b = *fresh[i];
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.priority(), b.priority()) << b.name();
    EXPECT_EQ(a.fidelity(), b.fidelity()) << b.name();
    EXPECT_EQ(a.next_plugins(), b.next_plugins()) << b.name();
    // The literals are held in locals so that begin and end come from the same range. The
    // four-iterator form of std::equal also fails when the lengths differ.
    const auto la = a.decoder_literals();
    const auto lb = b.decoder_literals();
    EXPECT_TRUE(std::equal(la.begin(), la.end(), lb.begin(), lb.end())) << b.name();
    const core::plugin::DetectGate ga = a.gate();
    const core::plugin::DetectGate gb = b.gate();
    EXPECT_EQ(ga.literals, gb.literals) << b.name();
    EXPECT_EQ(ga.patterns, gb.patterns) << b.name();
    EXPECT_EQ(ga.slice_types, gb.slice_types) << b.name();
  }
}

// Every call, compressing or restoring, is handed the one set of the
// process, and restoration runs its plugins in the set's order.
TEST(PluginSet, OneSetPerProcessForCompressionAndRestoration) {
  const auto set = plugin_set();
  EXPECT_EQ(set, plugin_set());
  const core::rehydration_pipeline::RehydrationPipeline restore(set, {}, true);
  const auto order = restore.plugins();
  // The three-iterator std::equal below does not check the length of its second range, so the size
  // is settled first.
  ASSERT_EQ(order.size(), set->size());
  EXPECT_TRUE(std::equal(order.begin(), order.end(), set->restoration_order().begin()));
}

// The name index finds every plugin, the later one of a repeated name, and
// restoration runs them by priority, the list's order breaking ties.
TEST(PluginSet, IndexesNamesAndOrdersRestorationByPriority) {
  const auto set = plugin_set();
  // Comparing addresses also shows that no name repeats in the set: find would return the later
  // plugin for the earlier index.
  for (size_t i = 0; i < set->size(); ++i) EXPECT_EQ(set->find((*set)[i].name()), &(*set)[i]);
  EXPECT_EQ(set->find("no such plugin"), nullptr);
  EXPECT_EQ(set->index_of("no such plugin"), core::plugin_dispatcher::PluginSet::npos);
  const auto order = set->restoration_order();
  ASSERT_EQ(order.size(), set->size());
  for (size_t i = 1; i < order.size(); ++i) {
    ASSERT_LE(order[i - 1]->priority(), order[i]->priority());
    if (order[i - 1]->priority() == order[i]->priority()) {
      EXPECT_LT(set->index_of(order[i - 1]->name()), set->index_of(order[i]->name()));
    }
  }
  core::plugin::PluginList twice = get_plugins();
  // The plugin moved in comes from a second list, so the first name now stands at both ends. With
  // n plugins built, the set holds n + 1 and the name must resolve to index n.
  twice.push_back(std::move(get_plugins().front()));
  const core::plugin_dispatcher::PluginSet repeated(std::move(twice));
  EXPECT_EQ(repeated.index_of(repeated[0].name()), repeated.size() - 1);
}

// The document without its clock reading.
std::string call_document(const std::string& text, std::shared_ptr<const core::plugin_dispatcher::PluginSet> plugins) {
  // Each call makes its own pipeline and metrics collector, so the plugins are the only pipeline
  // part that calls have in common.
  core::compression_pipeline::CompressionPipeline pipeline(standard_config(), std::move(plugins),
                                                           core::metrics::MetricsCollector{});
  auto output = pipeline.compress_str(text);
  EXPECT_TRUE(output);
  // The failure is already recorded above; the empty string only lets a function that returns a
  // value go on, as a fatal assertion cannot be used in one.
  if (!output) return {};
  output.value().metadata.processing_time_ms = 0;
  return core::compression::write_compression_output(output.value());
}

// Restores a text from the written document alone: the dictionary comes out of the parsed
// document, not from the call that compressed it.
std::string call_restore(const std::string& document, std::shared_ptr<const core::plugin_dispatcher::PluginSet> plugins) {
  auto read = core::compression::read_compression_output(document);
  EXPECT_TRUE(read);
  if (!read) return {};
  core::rehydration_pipeline::RehydrationPipeline restore(std::move(plugins), read.value().dictionary, true);
  auto back = restore.rehydrate(read.value());
  EXPECT_TRUE(back);
  return back ? std::move(back).value() : std::string();
}

std::vector<std::filesystem::path> real_outputs() {
  const std::filesystem::path root = std::filesystem::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real";
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  // Directory iteration has no specified order. Sorting gives runs the same sequence, and the
  // thread test the same files when it keeps only the first ones.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string read_output(const std::filesystem::path& path) {
  std::optional<std::string> text = test_support::read_file_bytes(path);
  EXPECT_TRUE(text) << path;
  return text.value_or(std::string());
}

// The process's set and fresh plugins write the same documents and restore the same
// texts, for every real tool output.
TEST(PluginSet, GiveTheDocumentsOfFreshPlugins) {
  const std::vector<std::filesystem::path> paths = real_outputs();
  // Without this floor, a nearly empty fixture directory would let the loop below pass with little
  // or nothing compared.
  ASSERT_GT(paths.size(), 20u);
  for (const auto& path : paths) {
    const std::string text = read_output(path);
    // A new set for each document means that nothing remembered from an earlier one can reach the
    // expected result.
    const std::string expected = call_document(text, std::make_shared<const core::plugin_dispatcher::PluginSet>(get_plugins()));
    const std::string got = call_document(text, plugin_set());
    EXPECT_EQ(got, expected) << path;
    EXPECT_EQ(call_restore(got, plugin_set()),
              call_restore(expected, std::make_shared<const core::plugin_dispatcher::PluginSet>(get_plugins()))) << path;
  }
}

// Several threads calling at once share the process's set and still get the
// documents and texts of a lone call.
TEST(PluginSet, SharedByThreadsGiveTheLoneCallsResults) {
  std::vector<std::filesystem::path> paths = real_outputs();
  // The minimum matters because resize to a larger count would append empty paths.
  paths.resize(std::min<size_t>(paths.size(), 24));
  std::vector<std::string> texts, expected, expected_back;
  for (const auto& path : paths) {
    texts.push_back(read_output(path));
    expected.push_back(call_document(texts.back(), plugin_set()));
    expected_back.push_back(call_restore(expected.back(), plugin_set()));
  }
  constexpr size_t kThreads = 4;
  // Sized before the threads start, so that each thread assigns to elements of its own and no
  // vector is reallocated under another thread.
  std::vector<std::string> got(texts.size()), back(texts.size());
  std::vector<std::thread> pool;
  for (size_t t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      // The indexes are dealt out in strides: with 24 texts, thread 1 takes 1, 5, 9 up to 21, and
      // no index belongs to two threads.
      for (size_t i = t; i < texts.size(); i += kThreads) {
        got[i] = call_document(texts[i], plugin_set());
        back[i] = call_restore(got[i], plugin_set());
      }
    });
  }
  for (std::thread& t : pool) t.join();
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << paths[i];
    EXPECT_EQ(back[i], expected_back[i]) << paths[i];
  }
}

}  // namespace
}  // namespace quellarix::cli::app
