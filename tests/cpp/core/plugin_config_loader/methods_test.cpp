/*
 * Runs the loader against real directories: fixture folders for fixed sets of route files and
 * temporary ones for cases built on the spot. The loading tests follow a directory through file
 * selection, parsing, dropping of disabled records, the built-in fallback and sorting by priority,
 * with LogCapture showing which files were reported. The later tests check where the configuration
 * directory is looked for, which depends on the working directory and the executable's path, and
 * that the cache hands out one shared list.
 */
#include "core/plugin_config_loader/methods.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quellarix::core::plugin_config_loader {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::CwdGuard;
using testing::fixture_dir;
using testing::LogCapture;
using testing::TempDir;

// Keeps the order of the records, so comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<RunRouteCapability>& caps) {
  std::vector<std::string> out;
  for (const RunRouteCapability& c : caps) out.push_back(c.name);
  return out;
}

// The order in which the directory lists its route files, which is the
// reading order the loader must keep among equal priorities.
std::vector<std::string> listing_order(const fs::path& dir, std::string_view prefix) {
  std::vector<std::string> out;
  // The standard leaves the order of directory_iterator unspecified, so it can't be written into a
  // test. The comparison relies on an unchanged directory being listed the same way twice; no file
  // may be added between this call and the load.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Cuts at the first dot, so r7.route.json becomes r7. A test that compares this with record
    // names needs files named after their records.
    if (name.starts_with(prefix)) out.push_back(name.substr(0, name.find('.')));
  }
  return out;
}

TEST(BuiltinRunRouteCapabilities, IsTheGenericTextFallback) {
  std::vector<RunRouteCapability> caps = builtin_run_route_capabilities();
  ASSERT_EQ(caps.size(), 1u);
  RunRouteCapability expected;
  expected.name = "generic_text";
  // Below the default priority of 10, so in the descending order the fallback comes after records
  // that leave their priority out.
  expected.priority = 0;
  expected.route.route_group = "generic";
  expected.is_fallback = true;
  EXPECT_EQ(caps[0], expected);
  // A fresh copy each time: changing one leaves the next untouched.
  caps[0].name = "changed";
  EXPECT_EQ(builtin_run_route_capabilities()[0].name, "generic_text");
}

TEST(LoadRunRouteCapabilities, MissingOrEmptyDirectoryGivesOnlyTheBuiltin) {
  TempDir tmp;
  // Must exist before the loads, or their records would be missed and the final check would prove
  // nothing.
  LogCapture log;
  EXPECT_EQ(load_run_route_capabilities(tmp.path() / "absent"), builtin_run_route_capabilities());
  EXPECT_EQ(load_run_route_capabilities(tmp.path()), builtin_run_route_capabilities());
  // A regular file where the directory should be is just as quiet.
  EXPECT_EQ(load_run_route_capabilities(tmp.write("plain.txt", "x")), builtin_run_route_capabilities());
  EXPECT_THAT(log.records(), IsEmpty());
}

TEST(LoadRunRouteCapabilities, ReadsAFullVcsRouteFile) {
  std::vector<RunRouteCapability> caps = load_run_route_capabilities(fixture_dir("vcs"));
  // Higher priorities come first, so cmake_build must have at least the 50 of vcs. The index used
  // below depends on this order.
  EXPECT_THAT(names(caps), ElementsAre("cmake_build", "vcs", "generic_text"));
  const RunRouteCapability& vcs = caps[1];
  EXPECT_EQ(vcs.priority, 50u);
  EXPECT_EQ(vcs.route.route_group, "vcs");
  EXPECT_EQ(vcs.route.command_keywords, (std::vector<std::string>{"git", "svn", "HG"}));
  EXPECT_EQ(vcs.run_parse_hints.at("git").options_with_value,
            (std::vector<std::string>{"-c", "-C", "--git-dir"}));
  EXPECT_EQ(vcs.run_tool_aliases.at("G"), "git");
  EXPECT_EQ(vcs.run_intents.at("git").at("show"), "diff");
  EXPECT_EQ(vcs.skills, (std::vector<std::string>{"history", "review"}));
  EXPECT_EQ(vcs.route.command_arg_prefixes.at(0).command, "git");
}

// Each fixture file that counts holds a record named after the file, so the result shows directly
// which names were picked. The ending is matched with regard to case.
TEST(LoadRunRouteCapabilities, OnlyRouteFileNamesAreRead) {
  std::vector<RunRouteCapability> caps = load_run_route_capabilities(fixture_dir("naming"));
  // vcs_route.json and the bare ".route.json" count; vcs.ROUTE.json,
  // vcs.route.json.bak and route.json do not.
  EXPECT_THAT(names(caps),
              UnorderedElementsAre("vcs_route.json", ".route.json", "generic_text"));
  // The matcher above ignores order, so the place of the built-in record needs its own check.
  EXPECT_EQ(caps.back().name, "generic_text");
}

// One bad file must not stop the load. E_PLUGIN_CONFIG_READ marks entries whose text can't be
// obtained, such as a directory or bytes that are not UTF-8; E_PLUGIN_CONFIG_PARSE marks text that
// the JSON reader refuses.
TEST(LoadRunRouteCapabilities, BrokenFilesAreLoggedAndSkipped) {
  const fs::path dir = fixture_dir("broken");
  LogCapture log;
  EXPECT_EQ(load_run_route_capabilities(dir), builtin_run_route_capabilities());

  std::vector<std::string> parse = log.messages_starting_with("E_PLUGIN_CONFIG_PARSE:");
  std::vector<std::string> read = log.messages_starting_with("E_PLUGIN_CONFIG_READ:");
  // These counts mirror the fixture folder, so adding a broken file there means changing them.
  EXPECT_EQ(parse.size(), 10u);
  EXPECT_EQ(read.size(), 2u);
  // With the sum equal to the total, no record of another kind can have slipped in.
  EXPECT_EQ(log.records().size(), parse.size() + read.size());
  for (const auto& r : log.records()) EXPECT_EQ(r.level, spdlog::level::warn);

  // Searches for the full path in quotes followed by a colon, so one file's name can't match
  // inside another's. Without a match it returns a text naming the file, which makes the caller's
  // check fail with a readable reason.
  auto message_for = [&](const std::vector<std::string>& msgs, std::string_view file) {
    std::string prefix = "\"" + (dir / file).string() + "\":";
    for (const std::string& m : msgs) {
      if (m.find(prefix) != std::string::npos) return m;
    }
    return std::string("<no record for ") + std::string(file) + ">";
  };
  EXPECT_THAT(message_for(read, "not_utf8.route.json"), HasSubstr("valid UTF-8"));
  EXPECT_THAT(message_for(read, "directory.route.json"), HasSubstr("directory"));
  EXPECT_THAT(message_for(parse, "negative_priority.route.json"), HasSubstr("integer `-1`"));
  EXPECT_THAT(message_for(parse, "missing_route.route.json"), HasSubstr("missing field `route`"));
  EXPECT_THAT(message_for(parse, "duplicate_name.route.json"), HasSubstr("duplicate field `name`"));
  EXPECT_THAT(message_for(parse, "route_not_object.route.json"),
              HasSubstr("expected struct RunRouteConfig"));
  EXPECT_THAT(message_for(parse, "wrong_priority_type.route.json"), HasSubstr("expected u32"));
  EXPECT_THAT(message_for(parse, "broken_json.route.json"), HasSubstr("line 2 column"));
  // Position 0 means the code is followed directly by the quoted path, with no blank between. The
  // placeholder for a missing record fails this as well.
  EXPECT_EQ(message_for(parse, "empty.route.json").find("E_PLUGIN_CONFIG_PARSE:\"" + dir.string()),
            0u);
}

TEST(LoadRunRouteCapabilities, LogRecordQuotesThePath) {
  TempDir tmp;
  // The name on disk is we"ird\name_route.json, and the lone brace makes it fail to parse, which
  // yields the one record needed.
  fs::path file = tmp.write("we\"ird\\name_route.json", "{");
  LogCapture log;
  load_run_route_capabilities(tmp.path());
  std::string quoted_dir = tmp.path().string();
  ASSERT_EQ(log.records().size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // quote and the backslash must each gain a backslash in the log. The directory part is inserted
  // as it is, so the temporary path must hold no character that needs escaping.
  EXPECT_EQ(log.records()[0].message.rfind("E_PLUGIN_CONFIG_PARSE:\"" + quoted_dir +
                                               "/we\\\"ird\\\\name_route.json\":",
                                           0),
            0u)
      << log.records()[0].message;
}

TEST(LoadRunRouteCapabilities, FallbackHandling) {
  struct Case {
    const char* dir;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // A disabled record is dropped without a word; nothing remains.
      {"disabled", {"generic_text"}},
      // No loaded fallback: the built-in one is appended.
      {"minimal", {"vcs", "generic_text"}},
      // A file's own fallback replaces the built-in one...
      {"own_fallback", {"vcs", "plain_text"}},
      // ...unless it is disabled.
      {"disabled_fallback", {"vcs", "generic_text"}},
  };
  for (const Case& c : cases) {
    // A new capture for each folder, so that records from one can't count against the next.
    LogCapture log;
    EXPECT_EQ(names(load_run_route_capabilities(fixture_dir(c.dir))), c.expected) << c.dir;
    EXPECT_THAT(log.records(), IsEmpty()) << c.dir;
  }
}

// The same defaults as in the JSON reader's tests must survive the whole way through the loader.
// The file's record comes first because its default priority of 10 beats the built-in 0.
TEST(LoadRunRouteCapabilities, MinimalFileGetsEveryDefault) {
  std::vector<RunRouteCapability> caps = load_run_route_capabilities(fixture_dir("minimal"));
  ASSERT_EQ(caps.size(), 2u);
  RunRouteCapability expected;
  expected.name = "vcs";
  EXPECT_EQ(caps[0], expected);
  EXPECT_EQ(caps[1], builtin_run_route_capabilities()[0]);
}

TEST(LoadRunRouteCapabilities, SortsByPriorityKeepingReadingOrder) {
  const fs::path dir = fixture_dir("sorting");
  std::vector<RunRouteCapability> caps = load_run_route_capabilities(dir);
  // The record with priority 30 comes first. Those with 20 follow in whatever order the directory
  // lists them, which is why their names are looked up and not written out.
  std::vector<std::string> expected = {"array_form"};
  for (const std::string& n : listing_order(dir, "twenty_")) expected.push_back(n);
  // default_ten carries an unknown key and still loads; the appended
  // built-in record follows the file record of priority 0.
  expected.insert(expected.end(), {"default_ten", "zero", "generic_text"});
  EXPECT_EQ(names(caps), expected);
  std::vector<uint32_t> priorities;
  for (const auto& c : caps) priorities.push_back(c.priority);
  // Names alone would not show that the order comes from the priorities. The two zeros are the
  // file's record and then the built-in one.
  EXPECT_EQ(priorities, (std::vector<uint32_t>{30, 20, 20, 10, 0, 0}));
  EXPECT_EQ(caps[0].route.route_group, "vcs");
}

TEST(LoadRunRouteCapabilities, EqualPrioritiesFollowTheListingNotTheName) {
  // Many files of one priority: whatever order the directory lists them in
  // is the order they keep.
  TempDir tmp;
  // Without a priority all forty get 10. A sort that is not stable can keep a handful of equal
  // items in order by chance, so a small set might hide the difference.
  for (int i = 0; i < 40; ++i) {
    std::string name = std::to_string(i);
    // For 7 this writes r7.route.json with the record name 7; dropping the leading r from the
    // listing below gives the same name back.
    tmp.write("r" + name + ".route.json", R"({"name": ")" + name + R"(", "route": {}})");
  }
  std::vector<std::string> expected;
  for (const std::string& n : listing_order(tmp.path(), "r")) expected.push_back(n.substr(1));
  expected.push_back("generic_text");
  EXPECT_EQ(names(load_run_route_capabilities(tmp.path())), expected);
}

TEST(LoadRunRouteCapabilities, WithoutDirectoryScansThePluginConfigDirectory) {
  TempDir tmp;
  tmp.write("config/plugins/vcs.route.json", R"({"name": "from_cwd", "route": {}})");
  // Locals are destroyed in reverse order, so the guard, declared after tmp, goes before the
  // directory it entered.
  CwdGuard cwd(tmp.path());
  EXPECT_THAT(names(load_run_route_capabilities()), ElementsAre("from_cwd", "generic_text"));
}

// The order tested is ./config/plugins, then config/plugins beside the executable, then one level
// above that, then ../../config/plugins. The directories are created from the last candidate to
// the first, so each new one has to beat those already there.
TEST(PluginConfigDirectory, SearchOrder) {
  TempDir tmp;
  // Two levels below top, so that ../../config/plugins means top/config/plugins.
  const fs::path work = tmp.mkdir("top/mid/work");
  // Only the path is used to derive candidates; no such file is created.
  const fs::path exe = tmp.path() / "app/bin/python3";
  CwdGuard cwd(work);

  // Nothing exists: the first candidate is the answer.
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(exe), fs::path("./config/plugins"));
  // Without an executable path its two candidates drop out and only the relative ones remain.
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(std::nullopt),
            fs::path("./config/plugins"));

  // Each candidate wins once it exists, and loses to those before it.
  tmp.mkdir("top/config/plugins");
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(exe),
            fs::path("../../config/plugins"));
  tmp.mkdir("app/config/plugins");
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(exe),
            tmp.path() / "app/config/plugins");
  // The directory under app exists by now, but it is out of reach without the executable's path.
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(std::nullopt),
            fs::path("../../config/plugins"));
  tmp.mkdir("app/bin/config/plugins");
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(exe),
            tmp.path() / "app/bin/config/plugins");
  // Any kind of entry counts: a regular file named like the directory.
  tmp.write("top/mid/work/config/plugins", "not a directory");
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(exe), fs::path("./config/plugins"));
  // The first candidate exists at this point, so the answer doesn't depend on which executable
  // runs the tests.
  EXPECT_EQ(PluginConfigLoader::find_config_dir(), fs::path("./config/plugins"));
  // This gives the parent of the plugin directory, not the plugin directory itself.
  EXPECT_EQ(PluginConfigLoader::resolve_config_dir(), fs::path("./config"));
}

TEST(PluginConfigDirectory, SymbolicLinksAreFollowed) {
  TempDir tmp;
  CwdGuard cwd(tmp.mkdir("a/b"));
  tmp.mkdir("config/plugins");
  tmp.mkdir("a/b/config");
  // The link's target, elsewhere, does not exist yet. The link takes the place of the first
  // candidate, while the config/plugins made above is what ../../config/plugins reaches from a/b.
  fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / "a/b/config/plugins");
  // A dangling link does not count as existing...
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(std::nullopt),
            fs::path("../../config/plugins"));
  // ...one whose target exists does.
  tmp.mkdir("elsewhere");
  EXPECT_EQ(PluginConfigLoader::find_config_dir_for_executable(std::nullopt),
            fs::path("./config/plugins"));
}

TEST(RouteCapabilitiesCache, LoadsTheBuildTimeRouteDirectoryOnce) {
  const std::vector<RunRouteCapability>& first = route_capabilities_cache();
  // Equal addresses show that the second call returns the same list and not an equal copy.
  EXPECT_EQ(&first, &route_capabilities_cache());
  // Compares the cached list with a fresh load, so the route files must not change while the tests
  // run.
  EXPECT_EQ(first, load_run_route_capabilities(route_directory()));
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [](const RunRouteCapability& c) { return c.is_fallback; }));
  // An absolute path keeps the result independent of the working directory, which other tests here
  // change.
  EXPECT_TRUE(route_directory().is_absolute());
}

}  // namespace
}  // namespace quellarix::core::plugin_config_loader
