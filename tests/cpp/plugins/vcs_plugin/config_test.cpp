/*
 * Checks the plugin's settings from the built-in tables up to the finished object.
 * read_override_file turns one JSON or TOML file into a VcsOverrideConfig, apply_overrides lays
 * that over a VcsSettings, and settings_from_layers does so for the "config" folder, the
 * ".quellarix" folder and the file named by the environment variable, in that order. Problems in a
 * layer are reported to a sink and leave the earlier settings in force. The last tests run the
 * default constructor, which depends on the process's working directory, environment and standard
 * error.
 */
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../plugin_harness.hpp"

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "utils/i18n/i18n.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace fs = std::filesystem;
using testing::CwdGuard;
using testing::EnvGuard;
using testing::TempDir;
using testing::Warnings;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The braces select the vector's range constructor: the two iterators are pointers to const char*,
// which do not convert to std::string and so can't be taken as two elements.
std::vector<std::string> words(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// ---- Tools and built-in tables ---------------------------------------------------

struct KeyCase {
  const char* name;
  std::string_view text;
  std::optional<VcsTool::Value> tool;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class VcsToolFromKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VcsToolFromKeyTest, AcceptsKeysAndFurtherNames) {
  const std::optional<VcsTool> tool = VcsTool::from_key(GetParam().text);
  // Stops the test when only one side has a tool, which makes the dereference of the expected
  // value below valid.
  ASSERT_EQ(tool.has_value(), GetParam().tool.has_value());
  if (tool) {
    EXPECT_EQ(VcsTool::Value(*tool), *GetParam().tool);
  }
}

// White space around the name is trimmed, the Unicode no-break space included, and ASCII case is
// ignored. A blank inside the name is not removed, so "g it" is no tool.
INSTANTIATE_TEST_SUITE_P(
    Cases, VcsToolFromKeyTest,
    ::testing::Values(KeyCase{"git", "git", VcsTool::Git},
                      KeyCase{"capitals_and_blanks", " GIT ", VcsTool::Git},
                      KeyCase{"nbsp_is_trimmed", "\u00a0hg\u00a0", VcsTool::Hg},
                      KeyCase{"subversion", "subversion", VcsTool::Svn},
                      KeyCase{"mercurial", "Mercurial", VcsTool::Hg},
                      KeyCase{"perforce", "perforce", VcsTool::P4},
                      KeyCase{"bazaar", "bazaar", VcsTool::Bzr},
                      KeyCase{"fossil", "fossil", VcsTool::Fossil},
                      KeyCase{"darcs", "darcs", VcsTool::Darcs},
                      KeyCase{"unknown", "gitx", std::nullopt},
                      KeyCase{"inner_blank", "g it", std::nullopt},
                      KeyCase{"blank", "  ", std::nullopt}),
    test_support::CaseName{});

// The quick refusals by length and first letter against every key and name
// compared in turn, on each of them with a letter changed, cut or added in
// either case, and on bytes around the letters' cases ("@", "[", "`", "{").
TEST(VcsToolTest, FromKeyAnswersAsComparingEveryName) {
  // The eight keys and four further names. A new tool or name must be added here too, or the
  // reference would refuse a word that from_key accepts.
  const std::vector<std::pair<std::string_view, VcsTool::Value>> names = {
      {"git", VcsTool::Git},       {"svn", VcsTool::Svn},       {"hg", VcsTool::Hg},         {"p4", VcsTool::P4},
      {"cvs", VcsTool::Cvs},       {"bzr", VcsTool::Bzr},       {"fossil", VcsTool::Fossil}, {"darcs", VcsTool::Darcs},
      {"subversion", VcsTool::Svn}, {"mercurial", VcsTool::Hg}, {"perforce", VcsTool::P4},   {"bazaar", VcsTool::Bzr}};
  // The slow reference: trims the word and compares it with each name in turn. No two names are
  // equal, so their order does not affect the answer.
  const auto compared = [&](std::string_view word) -> std::optional<VcsTool::Value> {
    for (const auto& [name, tool] : names) {
      if (core::text::eq_ignore_ascii_case(core::text::trim(word), name)) return tool;
    }
    return std::nullopt;
  };
  // The four signs lie directly beside the letter ranges: counted from 'a', the backtick is -1 and
  // the opening brace 26, just outside a table of 26 letters. The blank is trimmed away when put
  // before or after a name, so those words must still be accepted.
  const std::string bytes = "aAbBzZ@[`{ \x80\xC2";
  // Lengths on either side of the valid ones: the shortest names have two letters, the longest,
  // "subversion", has ten, and the last word here has eleven.
  std::vector<std::string> words = {"", "g", "gitgitgitgi"};
  for (const auto& [name, tool] : names) {
    const std::string n(name);
    words.push_back(n);
    words.push_back(core::text::ascii_upper(n));
    words.push_back(n.substr(1));
    words.push_back(n.substr(0, n.size() - 1));
    for (const char b : bytes) {
      words.push_back(b + n);
      words.push_back(n + b);
      words.push_back(b + n.substr(1));
      words.push_back(n.substr(0, n.size() - 1) + b);
    }
    // Flipping bit 0x20 changes the case of an ASCII letter, so "git" becomes "Git" (0x67 to
    // 0x47). This gives a mixed-case form beside the all-lower and all-upper ones.
    words.push_back(std::string(1, static_cast<char>(n[0] ^ 0x20)) + n.substr(1));
  }
  for (const std::string& word : words) {
    const std::optional<VcsTool> tool = VcsTool::from_key(word);
    const std::optional<VcsTool::Value> expected = compared(word);
    ASSERT_EQ(tool.has_value(), expected.has_value()) << word;
    if (tool) {
      EXPECT_EQ(VcsTool::Value(*tool), *expected) << word;
    }
  }
}

TEST(VcsToolTest, KeysInEnumerationOrder) {
  std::vector<std::string_view> keys;
  for (VcsTool tool : VcsTool::all()) keys.push_back(tool.key());
  // The order matters beyond listing: when signature scores are equal, classification picks the
  // earlier tool, so moving a key can change answers.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"}));
}

TEST(VcsSettingsTest, DefaultsAndBuiltInTables) {
  const VcsSettings s;
  EXPECT_TRUE(s.dictionaryize_paths);
  EXPECT_TRUE(s.compact_leading_ws);
  EXPECT_TRUE(s.collapse_blank_lines);
  EXPECT_EQ(s.max_blank_lines, 1u);
  EXPECT_EQ(s.signatures.at(VcsTool::Git), words({"on branch", "not a git repository", "diff --git"}));
  EXPECT_EQ(s.signatures.at(VcsTool::Darcs), words({"darcs", "no repository present", "whatsnew"}));
  // The sizes of the built-in whitelists. Adding or removing a built-in command needs the same
  // change here. Reading with at() throws for a tool without an entry, so a missing list fails the
  // test instead of being created empty.
  const std::map<VcsTool::Value, size_t> counts = {
      {VcsTool::Git, 23}, {VcsTool::Svn, 28}, {VcsTool::Hg, 44},     {VcsTool::P4, 35},
      {VcsTool::Cvs, 14}, {VcsTool::Bzr, 14}, {VcsTool::Fossil, 14}, {VcsTool::Darcs, 16}};
  for (const auto& [tool, count] : counts) {
    EXPECT_EQ(s.command_whitelists.at(tool).size(), count) << VcsTool(tool).key();
    EXPECT_EQ(s.signatures.at(tool).size(), 3u) << VcsTool(tool).key();
  }
  EXPECT_EQ(s.command_whitelists.at(VcsTool::P4).back(), "diff2");
  EXPECT_EQ(s.command_whitelists.at(VcsTool::Git).front(), "status");
}

// ---- One override file -----------------------------------------------------------------

TEST(ReadOverrideFileTest, JsonWithEveryKey) {
  TempDir dir;
  const fs::path p = dir.write("o.json", R"({
    "dictionaryize_paths": false, "compact_leading_ws": false, "collapse_blank_lines": false,
    "max_blank_lines": 3, "command_whitelists": {"git": ["status"], "gitx": []},
    "signatures": {"HG": ["Changeset:"]}, "replace_command_whitelists": true,
    "replace_signatures": false, "unknown_key": {"ignored": [1, 2]}})");
  auto config = VcsPlugin::read_override_file(p);
  ASSERT_TRUE(config) << config.error();
  const VcsOverrideConfig& c = config.value();
  EXPECT_EQ(c.dictionaryize_paths, false);
  EXPECT_EQ(c.compact_leading_ws, false);
  EXPECT_EQ(c.collapse_blank_lines, false);
  EXPECT_EQ(c.max_blank_lines, 3u);
  // The unknown tool "gitx" is still present, because reading keeps tool keys as plain text. They
  // are resolved, and refused if unknown, in apply_overrides.
  EXPECT_EQ(c.command_whitelists.size(), 2u);
  // Neither the key nor the signature is lowered at this stage; the file's spelling is kept.
  EXPECT_EQ(c.signatures.at("HG"), words({"Changeset:"}));
  EXPECT_TRUE(c.replace_command_whitelists);
  EXPECT_FALSE(c.replace_signatures);
}

TEST(ReadOverrideFileTest, JsonNullScalarsAreAbsent) {
  TempDir dir;
  auto config = VcsPlugin::read_override_file(
      dir.write("o.json", R"({"max_blank_lines": null, "dictionaryize_paths": null})"));
  ASSERT_TRUE(config) << config.error();
  // For the optional scalars null means "not set", so an earlier layer's value stays. The maps and
  // the replace flags treat null as an error, as the refused cases further down show.
  EXPECT_FALSE(config.value().max_blank_lines.has_value());
  EXPECT_FALSE(config.value().dictionaryize_paths.has_value());
}

TEST(ReadOverrideFileTest, TomlWithEveryKey) {
  TempDir dir;
  // The plain keys have to stand above the first table header, since TOML assigns every key after
  // a header to that table.
  auto config = VcsPlugin::read_override_file(dir.write("o.toml", R"(
dictionaryize_paths = false
max_blank_lines = 0
replace_signatures = true
other = "ignored"
[signatures]
git = ["On Branch"]
[command_whitelists]
subversion = ["st", "up"]
)"));
  ASSERT_TRUE(config) << config.error();
  const VcsOverrideConfig& c = config.value();
  EXPECT_EQ(c.dictionaryize_paths, false);
  // Zero is a real value and must arrive as a filled optional, distinct from a key that was left
  // out.
  EXPECT_EQ(c.max_blank_lines, 0u);
  EXPECT_TRUE(c.replace_signatures);
  EXPECT_EQ(c.signatures.at("git"), words({"On Branch"}));
  EXPECT_EQ(c.command_whitelists.at("subversion"), words({"st", "up"}));
}

struct FileCase {
  const char* name;
  // The file name is part of the case because its extension selects the parser.
  const char* file;
  std::string_view content;
  bool ok;
  std::string_view error_part;  // a part of the error text, when not ok
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ReadOverrideFileCaseTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadOverrideFileCaseTest, ValidOrRefused) {
  TempDir dir;
  const fs::path p = dir.write(GetParam().file, GetParam().content);
  auto config = VcsPlugin::read_override_file(p);
  // The error text is read for the message only if the result holds one, so a successful result is
  // not asked for its error.
  EXPECT_EQ(config.ok(), GetParam().ok) << (config ? "" : config.error());
  if (!config) {
    EXPECT_THAT(config.error(), HasSubstr(std::string(GetParam().error_part)));
  }
}

// A repeated settings key is refused, while a tool name repeated inside a map is accepted. The
// extension is compared without case, so "O.JSON" is read as JSON. A name such as ".json" counts
// as having no extension, which is how std::filesystem treats a leading dot. Bytes that are not
// UTF-8 are reported with the read error prefix and not as a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOverrideFileCaseTest,
    ::testing::Values(
        FileCase{"empty_json_is_an_error", "o.json", "", false, ""},
        FileCase{"empty_object_is_valid", "o.json", "{ }\n", true, ""},
        FileCase{"trailing_text_is_an_error", "o.json", "{} {}", false, ""},
        FileCase{"duplicate_key", "o.json", R"({"max_blank_lines": 1, "max_blank_lines": 2})", false,
                 "duplicate field"},
        FileCase{"null_map_is_an_error", "o.json", R"({"signatures": null})", false, ""},
        FileCase{"null_replace_flag_is_an_error", "o.json", R"({"replace_signatures": null})", false, ""},
        FileCase{"negative_json_count", "o.json", R"({"max_blank_lines": -1})", false, ""},
        FileCase{"list_of_numbers", "o.json", R"({"signatures": {"git": [1]}})", false, ""},
        FileCase{"repeated_map_key_keeps_the_last", "o.json",
                 R"({"signatures": {"git": ["a"], "git": ["b"]}})", true, ""},
        FileCase{"extension_in_capitals", "O.JSON", R"({"max_blank_lines": 2})", true, ""},
        FileCase{"empty_toml_is_valid", "o.toml", "", true, ""},
        FileCase{"negative_toml_count", "o.toml", "max_blank_lines = -1", false, "max_blank_lines"},
        FileCase{"toml_duplicate_key", "o.toml", "max_blank_lines = 1\nmax_blank_lines = 2", false, ""},
        FileCase{"toml_wrong_type", "o.toml", "compact_leading_ws = 1", false, "compact_leading_ws"},
        FileCase{"broken_toml", "o.toml", "[signatures", false, ""},
        FileCase{"yaml_is_unsupported", "o.yaml", "{}", false, "Unsupported VCS config format"},
        FileCase{"no_extension", "vcs_plugin", "{}", false, "Unsupported VCS config format"},
        FileCase{"dot_name_has_no_extension", ".json", "{}", false, "Unsupported VCS config format"},
        FileCase{"not_utf8", "o.json", "{\"signatures\": {\"git\": [\"\xff\"]}}", false,
                 "E_VCS_OVERRIDE_READ:"}),
    test_support::CaseName{});

TEST(ReadOverrideFileTest, MissingFileReportsTheReadErrorBeforeTheFormat) {
  // The second name has an unsupported extension and still gives the read error, which shows that
  // the file is read before its format is judged.
  for (const char* name : {"/nonexistent/vcs_plugin.json", "/nonexistent/vcs_plugin.ini"}) {
    auto config = VcsPlugin::read_override_file(name);
    ASSERT_FALSE(config);
    EXPECT_THAT(config.error(), StartsWith(std::string("E_VCS_OVERRIDE_READ:") + name + ":"));
  }
}

TEST(ReadOverrideFileTest, OnlyRegularFilesAreRead) {
  TempDir dir;
  // The directory has a valid file name with a supported extension, so the refusal can come only
  // from the kind of the entry.
  const fs::path directory = dir.mkdir("vcs_plugin.json");
  auto config = VcsPlugin::read_override_file(directory);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "E_VCS_OVERRIDE_READ:" + directory.string() + ":Is a directory");
  // A FIFO without a writer would block a plain open.
  const fs::path fifo = dir.path() / "fifo.toml";
  // A failed creation has to end the test here; otherwise the next read would report a missing
  // file and not the kind of entry under test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  config = VcsPlugin::read_override_file(fifo);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "E_VCS_OVERRIDE_READ:" + fifo.string() + ":not a regular file");
}

// ---- Layers -------------------------------------------------------------------------------------

TEST(OverrideLayersTest, NoFilesNoVariableGiveTheDefaults) {
  TempDir dir;
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  EXPECT_TRUE(warnings.lines.empty());
  EXPECT_EQ(s.max_blank_lines, 1u);
  EXPECT_EQ(s.signatures, default_signatures());
  EXPECT_EQ(s.command_whitelists, default_command_whitelists());
}

TEST(OverrideLayersTest, LayersReadBelowAWorkingDirectoryGivenWithItsSeparator) {
  TempDir dir;
  dir.write(".quellarix/vcs_plugin.json", R"({"max_blank_lines": 3})");
  Warnings warnings;
  // Appending an empty path adds a trailing separator, so this is the same directory written as
  // "dir/". The layer paths built from it must still lead to the file.
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path() / "", std::nullopt, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 3u);
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(OverrideLayersTest, LayerFolderThatIsAFileGivesTheDefaults) {
  TempDir dir;
  // With a plain file in place of the folder, looking up "config/vcs_plugin.json" fails because a
  // path component is not a directory. That has to count as "no layer" and not as a broken one,
  // hence no warning.
  dir.write("config", R"({"max_blank_lines": 3})");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 1u);
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(OverrideLayersTest, BrokenJsonThenValidTomlInOneLayer) {
  TempDir dir;
  // Within a layer the JSON file is tried first and the TOML file next. Here the first gives one
  // warning and the second supplies the value 4. The closing "no valid config" warning stays away
  // because the layer did yield settings.
  const fs::path json = dir.write("config/vcs_plugin.json", "{");
  dir.write("config/vcs_plugin.toml", "max_blank_lines = 4");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 4u);
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_THAT(warnings.lines[0], StartsWith(utils::i18n::t3("vcs_invalid_layer_config", "repo",
                                                           json.string(), "")));
}

TEST(OverrideLayersTest, ValidJsonEndsItsLayer) {
  TempDir dir;
  dir.write("config/vcs_plugin.json", R"({"max_blank_lines": 2})");
  // This text would give a warning if it were parsed, so the empty warning list shows that the
  // TOML file is not consulted after a valid JSON file.
  dir.write("config/vcs_plugin.toml", "this is not toml");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 2u);
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(OverrideLayersTest, LayerWithOnlyBrokenFilesWarnsTwiceAndKeepsEarlierSettings) {
  TempDir dir;
  // The repo layer sets 5 and false first. Both files of the local layer then fail, one by syntax
  // and one by a negative count, and must leave these two values as they are.
  dir.write("config/vcs_plugin.json", R"({"max_blank_lines": 5, "compact_leading_ws": false})");
  const fs::path json = dir.write(".quellarix/vcs_plugin.json", "{");
  const fs::path toml = dir.write(".quellarix/vcs_plugin.toml", "max_blank_lines = -2");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 5u);
  EXPECT_FALSE(s.compact_leading_ws);
  // One warning for each broken file, in the order they are tried, then one for the layer as a
  // whole.
  ASSERT_EQ(warnings.lines.size(), 3u);
  EXPECT_THAT(warnings.lines[0], StartsWith(utils::i18n::t3("vcs_invalid_layer_config", "local",
                                                           json.string(), "")));
  EXPECT_THAT(warnings.lines[1], StartsWith(utils::i18n::t3("vcs_invalid_layer_config", "local",
                                                           toml.string(), "")));
  EXPECT_EQ(warnings.lines[2], utils::i18n::t1("vcs_no_valid_layer_config", "local"));
}

TEST(OverrideLayersTest, LaterLayersOverrideKeyByKey) {
  TempDir dir;
  // The blank line limit goes from 3 here to 7 in the local layer. dictionaryize_paths is set in
  // this layer alone and survives the later ones, and compact_leading_ws, which no layer sets,
  // keeps its default of true.
  dir.write("config/vcs_plugin.toml", "max_blank_lines = 3\ndictionaryize_paths = false");
  dir.write(".quellarix/vcs_plugin.json", R"({"max_blank_lines": 7})");
  const fs::path env = dir.write("env.json", R"({"collapse_blank_lines": false})");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), env.string(), warnings.sink());
  EXPECT_TRUE(warnings.lines.empty());
  EXPECT_EQ(s.max_blank_lines, 7u);
  EXPECT_FALSE(s.dictionaryize_paths);
  EXPECT_FALSE(s.collapse_blank_lines);
  EXPECT_TRUE(s.compact_leading_ws);
}

TEST(OverrideLayersTest, MissingWorkingDirectorySkipsBothFileLayers) {
  TempDir dir;
  const fs::path env = dir.write("env.toml", "max_blank_lines = 9");
  Warnings warnings;
  // Without a working directory there is nowhere to look for the two folders, but the file from
  // the variable is given by its full path and still applies.
  const VcsSettings s = VcsPlugin::settings_from_layers(std::nullopt, env.string(), warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 9u);
}

TEST(OverrideLayersTest, EnvironmentVariableValues) {
  TempDir dir;
  {
    Warnings warnings;
    VcsPlugin::settings_from_layers(dir.path(), "  \t ", warnings.sink());
    EXPECT_TRUE(warnings.lines.empty()) << "blank value is ignored";
  }
  {
    Warnings warnings;
    VcsPlugin::settings_from_layers(dir.path(), "/nonexistent.json", warnings.sink());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_THAT(warnings.lines[0],
                StartsWith(utils::i18n::t1("vcs_invalid_env_config", "E_VCS_OVERRIDE_READ:/nonexistent.json:")));
  }
  {
    // Not trimmed: the blank belongs to the file name.
    const fs::path p = dir.write("env.json", "{}");
    Warnings warnings;
    // The leading blank turns the absolute path into a relative one that does not exist, so the
    // read error shows the blank right after the colon.
    VcsPlugin::settings_from_layers(dir.path(), " " + p.string(), warnings.sink());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_THAT(warnings.lines[0], HasSubstr("E_VCS_OVERRIDE_READ: " + p.string()));
  }
}

// ---- Applying a file ---------------------------------------------------------------------------

TEST(ApplyOverridesTest, SignatureListReplacesOneToolOrTheWholeTable) {
  VcsOverrideConfig config;
  // The list takes the place of Git's built-in signatures and is not added to them: one entry is
  // left where the defaults have three.
  config.signatures["git"] = {"on branch"};
  Warnings warnings;
  VcsSettings s;
  VcsPlugin::apply_overrides(s, config, warnings.sink());
  EXPECT_EQ(s.signatures.at(VcsTool::Git), words({"on branch"}));
  EXPECT_EQ(s.signatures.at(VcsTool::Svn), default_signatures().at(VcsTool::Svn));

  config.replace_signatures = true;
  // Starts again from the defaults, so the single remaining entry is the effect of the replace
  // flag and not of the first call. The flag covers signatures alone, and the whitelists stay
  // complete.
  VcsSettings replaced;
  VcsPlugin::apply_overrides(replaced, config, warnings.sink());
  EXPECT_EQ(replaced.signatures.size(), 1u);
  EXPECT_EQ(replaced.command_whitelists, default_command_whitelists());
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(ApplyOverridesTest, UnknownToolKeysWarnAndTheRestApplies) {
  VcsOverrideConfig config;
  // The key is resolved as in VcsTool::from_key, trimmed and without regard to case, so it lands
  // under Git.
  config.command_whitelists[" GIT "] = {"status"};
  config.command_whitelists["gitx"] = {"x"};
  config.signatures["nope"] = {"y"};
  config.max_blank_lines = 0;
  // The table is emptied before the file's lists go in. "gitx" is dropped with a warning, which
  // leaves Git as the one entry.
  config.replace_command_whitelists = true;
  Warnings warnings;
  VcsSettings s;
  VcsPlugin::apply_overrides(s, config, warnings.sink());
  EXPECT_EQ(s.max_blank_lines, 0u);
  ASSERT_EQ(s.command_whitelists.size(), 1u);
  EXPECT_EQ(s.command_whitelists.at(VcsTool::Git), words({"status"}));
  // Whitelist keys are reported before signature keys, and the exact list also rules out any
  // further warning.
  EXPECT_EQ(warnings.lines, (std::vector<std::string>{
                                utils::i18n::t1("vcs_unknown_tool_whitelist", "gitx"),
                                utils::i18n::t1("vcs_unknown_tool_signatures", "nope")}));
}

TEST(ApplyOverridesTest, ZeroBlankLinesDropsEveryBlankLineOnTheLinePath) {
  TempDir dir;
  dir.write(".quellarix/vcs_plugin.json", R"({"max_blank_lines": 0})");
  Warnings warnings;
  const VcsSettings s = VcsPlugin::settings_from_layers(dir.path(), std::nullopt, warnings.sink());
  const core::dictionary_engine::DictionaryEngine no_dictionary;
  // Between "a" and "b" stand an empty line and one holding a single blank. Both count as blank
  // lines and both go, so zero means "keep none" and not "no limit".
  EXPECT_EQ(methods::compact_generic_lines("a\n\n \nb\n", VcsTool::Git, s, no_dictionary),
            "$VCS git\na\nb\n");
}

// ---- The registered constructor --------------------------------------------------------------

TEST(VcsPluginConstructionTest, BrokenRepoFileWarnsOnStandardErrorOnEveryConstruction) {
  TempDir dir;
  const fs::path json = dir.write("config/vcs_plugin.json", "{");
  // Must come before the plugin is built, because the constructor takes its layers from the
  // working directory. Being declared after dir, the guard is also destroyed before it.
  CwdGuard cwd(dir.path());
  // Keeps a value from the surrounding environment from adding a third layer and with it further
  // output.
  EnvGuard env("QUELLARIX_VCS_CONFIG", std::nullopt);
  // The displayed path is below the working directory as the process sees it.
  const std::string shown = (fs::current_path() / "config" / "vcs_plugin.json").string();
  // The second round shows that the warnings are repeated for each construction and not given once
  // per process.
  for (int call = 0; call < 2; ++call) {
    ::testing::internal::CaptureStderr();
    const VcsPlugin plugin;
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string invalid = utils::i18n::t3("vcs_invalid_layer_config", "repo", shown, "");
    EXPECT_THAT(err, StartsWith(invalid));
    EXPECT_THAT(err, HasSubstr("\n" + utils::i18n::t1("vcs_no_valid_layer_config", "repo") + "\n"));
    // Exactly two lines: one for the broken JSON file and one saying that the layer has no valid
    // file. The missing TOML file adds none.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
    EXPECT_EQ(plugin.settings().max_blank_lines, 1u);
  }
}

// Constructions without a layer share the built-in settings; a file that
// appears or goes between two constructions applies to the second.
TEST(VcsPluginConstructionTest, EachConstructionReadsTheLayersAfresh) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  EnvGuard env("QUELLARIX_VCS_CONFIG", std::nullopt);
  const VcsPlugin before;
  const VcsPlugin again;
  // Compares addresses, not contents: both plugins refer to one settings object, so constructing
  // without layers does not build the tables again.
  EXPECT_EQ(&before.settings(), &again.settings());
  EXPECT_EQ(before.settings().max_blank_lines, 1u);
  EXPECT_EQ(before.settings().command_whitelists, default_command_whitelists());

  const fs::path toml = dir.write(".quellarix/vcs_plugin.toml", "max_blank_lines = 6");
  // The new file must give this plugin settings of its own. Writing the 6 into the shared object
  // would also change the plugins built earlier.
  const VcsPlugin layered;
  EXPECT_EQ(layered.settings().max_blank_lines, 6u);
  EXPECT_EQ(layered.settings().signatures, default_signatures());
  EXPECT_EQ(before.settings().max_blank_lines, 1u) << "the shared settings stay as built";

  fs::remove(toml);
  const VcsPlugin after;
  EXPECT_EQ(after.settings().max_blank_lines, 1u);
  // Once the file is gone the very same shared object is used again, not an equal copy.
  EXPECT_EQ(&after.settings(), &before.settings());
}

// Either layer's folder alone is enough for the construction to read it;
// with the folder gone, the built-in settings come back.
TEST(VcsPluginConstructionTest, EachLayerFolderIsLookedForOnItsOwn) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  EnvGuard env("QUELLARIX_VCS_CONFIG", std::nullopt);
  for (const std::string folder : {"config", ".quellarix"}) {
    dir.write(folder + "/vcs_plugin.json", R"({"max_blank_lines": 4})");
    // The temporary plugin lives until the end of the full expression, so the reference from
    // settings() is still valid when the number is read.
    EXPECT_EQ(VcsPlugin().settings().max_blank_lines, 4u) << folder;
    // Removes the folder itself and not just the file, which also leaves the next round with the
    // other folder alone.
    fs::remove_all(dir.path() / folder);
    EXPECT_EQ(VcsPlugin().settings().max_blank_lines, 1u) << folder;
  }
}

TEST(VcsPluginConstructionTest, MissingEnvironmentFileWarns) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  EnvGuard env("QUELLARIX_VCS_CONFIG", "/nonexistent.json");
  ::testing::internal::CaptureStderr();
  const VcsPlugin plugin;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, StartsWith(utils::i18n::t1("vcs_invalid_env_config", "E_VCS_OVERRIDE_READ:/nonexistent.json:")));
  // A bad file from the variable gives a single line. The closing "no valid config" warning of the
  // folder layers has no counterpart here.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
