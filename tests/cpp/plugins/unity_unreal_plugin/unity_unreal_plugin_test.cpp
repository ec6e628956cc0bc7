/*
 * Tests a plugin for game-engine logs that folds runs of asset-load lines into one count and
 * replaces GUIDs and paths with dictionary references. Detection comes first, together with the
 * gate that has to admit whatever detection accepts; then folding, references, real logs, and
 * finally decompress and normalize. One const plugin serves the whole suite, while tests that need
 * a harness build their own, so dictionary entries do not pass from one test to another. Folding
 * cannot be undone, so its tests compare exact output, whereas the reference tests resolve the
 * output through the dictionary.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/dictionary_engine/dictionary.hpp"
#include "core/text/text.hpp"
#include "plugins/unity_unreal_plugin/methods.hpp"
#include "plugins/unity_unreal_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::unity_unreal_plugin {
namespace {

using test_support::CaseName;
using test_support::PluginHarness;
using test_support::read_fixture;
using test_support::TextCase;

const UnityUnrealPlugin kPlugin;

std::string fixture(std::string_view name) { return read_fixture("../fixtures/real/" + std::string(name)); }

// `line` has to bring its own line ending, as nothing is put between the copies. Zero or fewer
// times gives an empty string.
std::string repeat(std::string_view line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// A log added here has to meet two tests: detection and the gate must both accept it, and
// compression must shorten it while its error lines survive restoration.
const std::vector<std::string_view> kFixtures = {
    "unity/editor_log_batchmode_android_build.txt",
    "unity/player_log_null_reference_in_update.txt",
    "unreal/game_log_startup_asset_loading.txt",
    "unreal/editor_log_access_violation_callstack.txt",
    "unreal/uat_cook_blueprint_error.txt",
};

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its name instead
// of as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class UnityUnrealDetectTest : public ::testing::TestWithParam<DetectCase> {};

// An engine mark gives 0.9 by itself, whereas 0.8 takes "Loading" and an asset extension together;
// either half alone gives nullopt. Marks are case-sensitive, and "Unloading" needs the blank after
// it.
TEST_P(UnityUnrealDetectTest, LooksForEngineMarksThenAssetLoading) {
  EXPECT_EQ(PluginHarness().detect(kPlugin, GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnityUnrealDetectTest,
    ::testing::Values(
        DetectCase{"log_uobject", "LogUObjectArray: 27841 objects as part of root set", 0.9f},
        DetectCase{"log_hal", "LogHAL: Display: Chosen Memory Bucket: Largest", 0.9f},
        DetectCase{"log_linker", "LogLinker: Warning: Failed to load '/Game/X'", 0.9f},
        DetectCase{"android_app", "FAndroidApp::GetWindowSize 1080 x 2400", 0.9f},
        DetectCase{"unloading", "Unloading 5 Unused Serialized files (Serialized files now loaded: 0)", 0.9f},
        DetectCase{"asset_bundle", "Building AssetBundle 'characters'", 0.9f},
        DetectCase{"shaders", "Shader compilation finished in 3.2s", 0.9f},
        DetectCase{"loading_uasset", "Loading /Game/Maps/Main.uasset", 0.8f},
        DetectCase{"loading_prefab", "Loading Assets/Prefabs/Enemy.prefab", 0.8f},
        DetectCase{"loading_material", "Loading Assets/Materials/Rock.mat", 0.8f},
        DetectCase{"loading_without_asset", "Loading configuration from app.toml", std::nullopt},
        DetectCase{"asset_without_loading", "Imported Assets/Prefabs/Enemy.prefab", std::nullopt},
        DetectCase{"lower_case_mark", "loguobject: x\nunloading 3 files", std::nullopt},
        DetectCase{"unloading_without_blank", "Unloading\n", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    CaseName{});

// The gate may let through more than detection takes, as its literals are compared here without
// case. Letting through less would lose a text that detection accepts.
TEST(UnityUnrealPlugin, TheGateAdmitsEveryTextTheDetectionMatches) {
  const core::plugin::DetectGate gate = kPlugin.gate();
  const auto admits = [&gate](std::string_view text) {
    for (std::string_view literal : gate.literals) {
      if (core::text::contains_ignore_ascii_case(text, literal)) return true;
    }
    return false;
  };
  // `admits` looks at literals alone, which describes the gate fully just as long as it has no
  // patterns.
  EXPECT_TRUE(gate.patterns.empty());
  for (std::string_view text : {"Unloading 28 unused Assets", "FAndroidApp::x", "Loading a.mat",
                                "Shader compilation", "Building AssetBundle", "LogLinker", "LogHAL"}) {
    ASSERT_TRUE(PluginHarness().detect(kPlugin, text).has_value()) << text;
    EXPECT_TRUE(admits(text)) << text;
  }
  for (std::string_view name : kFixtures) {
    const std::string text = fixture(name);
    ASSERT_TRUE(PluginHarness().detect(kPlugin, text).has_value()) << name;
    EXPECT_TRUE(admits(text)) << name;
  }
}

// ---- Folding asset loads ------------------------------------------------------------

constexpr std::string_view kLoad = "LogUObject: Loading Object /Game/Env/SM_Rock.SM_Rock\n";

class UnityUnrealFoldTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnityUnrealFoldTest, FoldsRunsOfSixOrMore) {
  PluginHarness harness;
  const core::plugin::CompressResult result = harness.run(kPlugin, GetParam().input);
  test_support::expect_plain_text_result(result, "unity_unreal");
  EXPECT_EQ(result.tokens[0].str(), GetParam().output);
}

const std::string kSix = repeat("LogUObject: Loading Object\n", 6);
const std::string kFive = repeat("LogUObject: Loading Object\n", 5);
const std::string kSixUassets = repeat("LogLinker: Verbose: Loading D:/Game/Content/SM_Pine_02.uasset\n", 6);
// Detection accepts prefab lines at 0.8, yet folding leaves them: the two steps do not share one
// idea of an asset load.
const std::string kSixPrefabs = repeat("Loading Assets/Prefabs/Enemy.prefab\n", 6);
// The fold's own line ends in a bare line feed, while the line after the run keeps its carriage
// return.
const std::string kSevenCrlf = repeat("LogUObject: Loading Object\r\n", 7) + "Unloading 3 files\r\n";
// Five lines with a line feed and one without make six, so an unterminated last line counts toward
// the run, and the fold then ends without a line feed too.
const std::string kSixWithoutFinalLineFeed = "start\n" + repeat("LogUObject: Loading Object\n", 5) +
                                             "LogUObject: Loading Object";
// Were the failed line merely skipped, 3 + 3 loads would reach six and fold; were it counted, the
// run would be seven. Unchanged output shows that it ends the run.
const std::string kBrokenByFailure = repeat(kLoad, 3) +
                                     "LogUObject: Error: Loading Object /Game/Env/M_Lava failed\n" + repeat(kLoad, 3);

INSTANTIATE_TEST_SUITE_P(
    Cases, UnityUnrealFoldTest,
    ::testing::Values(
        TextCase{"six_lines", kSix, "[ENGINE_ASSETS: 6 objects loaded]\n"},
        TextCase{"five_lines_stay", kFive, kFive},
        TextCase{"uasset_lines", kSixUassets, "[ENGINE_ASSETS: 6 objects loaded]\n"},
        TextCase{"prefab_lines_are_not_folded", kSixPrefabs, kSixPrefabs},
        TextCase{"crlf_becomes_line_feed_but_the_last", kSevenCrlf,
                 "[ENGINE_ASSETS: 7 objects loaded]\nUnloading 3 files\r\n"},
        TextCase{"run_at_the_end_without_final_line_feed", kSixWithoutFinalLineFeed,
                 "start\n[ENGINE_ASSETS: 6 objects loaded]"},
        // Seven lines hold "Loading Object", but the failed one is no routine load.
        TextCase{"a_failed_load_breaks_the_run", kBrokenByFailure, kBrokenByFailure},
        TextCase{"blank_lines_stay", "a\n\nUnloading 2\n\n", "a\n\nUnloading 2\n\n"},
        TextCase{"empty", "", ""}),
    CaseName{});

// The repeated line carries a GUID and a path, which the tests below show turning into references.
// The empty maps prove that folding leaves no entries behind for text the output no longer holds.
TEST(UnityUnrealPlugin, FoldedLinesRegisterNothing) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string guid = "8F4E6C2A4B1D4E0F9A3B2C1D0E9F8A7B";
  const std::string text = repeat("LogUObject: Loading Object " + guid + " /home/dev/Game/Content/a.uasset\n", 6);
  EXPECT_EQ(harness.compress_text(kPlugin, text), "[ENGINE_ASSETS: 6 objects loaded]\n");
  EXPECT_TRUE(harness.dictionary().macros.empty());
  EXPECT_TRUE(harness.dictionary().paths.empty());
}

// ---- References -----------------------------------------------------------------------

TEST(UnityUnrealPlugin, GuidsBecomeMacroReferencesThatRestore) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // The same 32-digit GUID stands once behind a prefix and once alone. The last line holds near
  // misses that must stay as written: lower case, 31 digits and 33 digits.
  const std::string text =
      "LogInit: Session CrashGUID >   UECC-Windows-6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D\n"
      "LogHAL: crash id 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D reported\n"
      "LogHAL: lower 6b1f2d4a4c3e9a8b7d6c5e4f3a2b1c0d short 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0 "
      "long 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0DA\n";
  const std::string out = harness.compress_text(kPlugin, text);
  const std::vector<std::string_view> lines = core::text::split_lines(out);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_TRUE(lines[0].starts_with("LogInit: Session CrashGUID >   UECC-Windows-$M")) << lines[0];
  // The macro number is read from the output instead of being fixed here. The reference ends the
  // first line, so everything from the last "$" is the whole of it, and the next check demands the
  // same one for the repeat.
  const std::string_view reference = lines[0].substr(lines[0].rfind('$'));
  EXPECT_EQ(lines[1], "LogHAL: crash id " + std::string(reference) + " reported");
  EXPECT_EQ(lines[2],
            "LogHAL: lower 6b1f2d4a4c3e9a8b7d6c5e4f3a2b1c0d short 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0 "
            "long 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0DA");
  EXPECT_EQ(harness.dictionary().resolve_or_self(out), text);
}

TEST(UnityUnrealPlugin, WithoutAManagerGuidsAndPathsStay) {
  const std::string text = "LogHAL: id 6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D at /home/dev/Game/Content/Maps/a.umap\n";
  // This harness is built without with_dictionary, so there is nowhere to register an entry that a
  // reference could later be resolved from.
  EXPECT_EQ(PluginHarness().compress_text(kPlugin, text), text);
}

TEST(UnityUnrealPlugin, PathsBecomePathReferencesThatRestore) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string text =
      "LogHAL: mounted /home/dev/projects/Skyward/Content/Maps/Highlands.umap\n"
      "LogHAL: mounted /home/dev/projects/Skyward/Content/Maps/Lowlands.umap\n";
  const std::string out = harness.compress_text(kPlugin, text);
  EXPECT_LT(out.size(), text.size());
  EXPECT_NE(out.find("$P"), std::string::npos) << out;
  EXPECT_EQ(harness.dictionary().resolve_or_self(out), text);
}

TEST(UnityUnrealPlugin, RealLogsShrinkAndKeepTheirErrorLines) {
  for (std::string_view name : kFixtures) {
    PluginHarness harness = PluginHarness::with_dictionary();
    const std::string text = fixture(name);
    const std::string out = harness.compress_text(kPlugin, text);
    EXPECT_LT(out.size(), text.size()) << name;
    // Brings back references but not folded lines, so the result cannot be compared with the input
    // as a whole; only lines that report trouble are looked for.
    const std::string restored = harness.dictionary().resolve_or_self(out);
    for (std::string_view line : core::text::split_lines(text)) {
      // The words are matched with their case: a line with just "failed" in lower case is not
      // required to survive.
      if (line.find("Error") == std::string_view::npos && line.find("error") == std::string_view::npos &&
          line.find("Failed") == std::string_view::npos && line.find("Exception") == std::string_view::npos) {
        continue;
      }
      EXPECT_NE(restored.find(line), std::string::npos) << name << ": " << line;
    }
  }
}

TEST(UnityUnrealPlugin, TheAssetRunOfTheGameLogFolds) {
  PluginHarness harness = PluginHarness::with_dictionary();
  const std::string out = harness.compress_text(kPlugin, fixture("unreal/game_log_startup_asset_loading.txt"));
  EXPECT_NE(out.find("LogLoad: LoadMap: $P"), std::string::npos) << out;
  // The text around the marker fixes its place: the fold stands on a line of its own, and the
  // warning that ended the run of ten follows at once.
  EXPECT_NE(out.find("\n[ENGINE_ASSETS: 10 objects loaded]\n[2024.03.11-13.22.07:655][  0]LogStreaming: Warning: "
                     "Failed to read file"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Loading Object"), std::string::npos);
}

// ---- Restoration and normalisation -----------------------------------------------

TEST(UnityUnrealPlugin, RestorationLeavesTheTextAsItIs) {
  // decompress expands neither the marker nor $M1 and $P2, and it leaves the carriage return
  // alone; other tests resolve references through the dictionary. Folded lines are lost for good,
  // which fits the Lossy fidelity checked below.
  const std::string text = "[ENGINE_ASSETS: 6 objects loaded]\r\n$M1 $P2/a.uasset";
  EXPECT_EQ(kPlugin.decompress(text, core::dictionary_engine::Dictionary{}), text);
  EXPECT_EQ(kPlugin.fidelity(), core::plugin::Fidelity::Lossy);
}

class UnityUnrealNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnityUnrealNormalizeTest, MasksGuidsAndAddresses) {
  EXPECT_EQ(kPlugin.normalize(GetParam().input), GetParam().output);
}

// Four hexadecimal digits stay, eight are masked, and one mask takes sixteen at most: the 18-digit
// value keeps its last two digits, 99, behind the mask. The "0x" stays in front. As in
// compression, a GUID in lower case is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnityUnrealNormalizeTest,
    ::testing::Values(
        TextCase{"guid", "CrashGUID UECC-Windows-6B1F2D4A4C3E9A8B7D6C5E4F3A2B1C0D", "CrashGUID UECC-Windows-[GUID]"},
        TextCase{"lower_case_guid", "id 6b1f2d4a4c3e9a8b7d6c5e4f3a2b1c0d", "id 6b1f2d4a4c3e9a8b7d6c5e4f3a2b1c0d"},
        TextCase{"address", "[Callstack] 0x00007ffb1a2b3c4d Game.dll!Tick()", "[Callstack] 0x[ADDR] Game.dll!Tick()"},
        TextCase{"short_address", "reading address 0x0030", "reading address 0x0030"},
        TextCase{"eight_digits", "at 0x1234abcd", "at 0x[ADDR]"},
        TextCase{"longer_than_sixteen_digits", "0x00007ffb1a2b3c4d99", "0x[ADDR]99"}),
    CaseName{});

}  // namespace
}  // namespace quellarix::plugins::unity_unreal_plugin
