/*
 * Checks the webpack and Vite output plugin by exact text, from its line helpers up to whole
 * captured runs. The error classifier, the noise test and the size reader are called directly,
 * while detection and compression go through a PluginHarness built anew in each test, so no state
 * passes between cases. Most checks are tables: a case struct or TextCase feeds a TEST_P body, and
 * INSTANTIATE_TEST_SUITE_P supplies the rows. The compression tables use a harness without a
 * dictionary, which leaves hashes in file names alone; the hash tests ask for one where references
 * are wanted. Expected strings are compared byte for byte, so a change in wording, rounding or a
 * folding threshold shows up here.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/webpack_vite_plugin/methods.hpp"
#include "plugins/webpack_vite_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::webpack_vite_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// Output of webpack 4 and Vite 8 on this machine, below tests/fixtures/real.
std::string real_output(std::string_view name) {
  // The view is copied into a std::string because a string literal and a string_view have no
  // common operator+.
  return test_support::read_fixture("../fixtures/real/" + std::string(name));
}

constexpr std::string_view kSign = "\xE2\x9A\xA0\xEF\xB8\x8F";  // the warning sign as bundlers print it

// ---- The error classifier -------------------------------------------------------

struct ClassifierCase {
  // Keep to letters, digits and underscores, and unique within a suite, as googletest requires of
  // names that a generator hands it.
  const char* name;
  // Views only, so the text behind them must outlive the case: literals and namespace-scope
  // strings do, a string built inside the row would not.
  std::vector<std::string_view> lines;  // each given to classify_error, then classify_warning
  // Empty when no line counted as either kind; there is no summary with zeros in it.
  std::optional<std::string_view> summary;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failure message would show the struct as raw bytes.
void PrintTo(const ClassifierCase& c, std::ostream* os) { *os << c.name; }

class ErrorClassifierTest : public ::testing::TestWithParam<ClassifierCase> {};

TEST_P(ErrorClassifierTest, CountsErrorAndWarningLines) {
  methods::ErrorClassifier classifier;
  for (std::string_view line : GetParam().lines) {
    // Each line goes to both calls, with no choice between them, so the same line can raise both
    // counts.
    classifier.classify_error(line);
    classifier.classify_warning(line);
  }
  EXPECT_EQ(classifier.generate_summary(), GetParam().summary);
}

// A named object rather than an expression inside the row, since the row keeps just a view of it.
// The text holds both the sign and "warning:".
const std::string kSignedWarning = std::string(kSign) + " warning: unused import";
// Only the first three of the six bytes in kSign. The space after the last escape matters: a hex
// escape takes in every hex digit that follows it, so a letter from a to f there would become part
// of the byte.
const std::string kBareSign = "\xE2\x9A\xA0 warning sign without its selector";

// In errors_and_warnings the "ERROR in" and "Module parse failed" lines give 2 errors. The two
// plain "warning:" lines and the signed one give 3 warnings, so a line with both the sign and the
// word counts once. A kind with no lines is left out of the summary, as warnings_only shows. The
// "WARNING in" header that webpack prints counts as nothing, which also decides the summary of the
// webpack4_missing_module run further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorClassifierTest,
    ::testing::Values(
        ClassifierCase{"nothing_qualifies", {"asset main.js 1 KiB", "WARNING in ./src/a.js"}, std::nullopt},
        ClassifierCase{"one_error_stays_plural", {"ERROR in ./src/index.js"}, "[BUILD_SUMMARY] 1 errors"},
        ClassifierCase{"errors_and_warnings",
                       {"ERROR in ./a.js", "Module parse failed: Unexpected token", "src/a.ts: warning: x",
                        "warning: y", kSignedWarning},
                       "[BUILD_SUMMARY] 2 errors, 3 warnings"},
        ClassifierCase{"warnings_only", {"warning: a", "warning: a", "warning: a"}, "[BUILD_SUMMARY] 3 warnings"},
        ClassifierCase{"parse_failure_alone_is_an_error", {"Module parse failed: x"}, "[BUILD_SUMMARY] 1 errors"},
        // Case-sensitive: capitals are no warning, lower case no error.
        ClassifierCase{"capital_warning_header", {"WARNING: in capitals", "error in lower case"}, std::nullopt},
        ClassifierCase{"sign_needs_its_selector", {kBareSign}, std::nullopt},
        ClassifierCase{"one_line_counts_as_both", {"ERROR in ./a.js warning: also"},
                       "[BUILD_SUMMARY] 1 errors, 1 warnings"}),
    test_support::CaseName{});

TEST(ErrorClassifier, KeepsCopiesInOrderAndCountsRepeats) {
  methods::ErrorClassifier classifier;
  std::string line = "ERROR in ./src/a.js";
  classifier.classify_error(line);
  classifier.classify_error(line);
  // Overwrites the buffer that was passed in. A classifier that stored views would now show the
  // new text in errors().
  line = "changed";
  // Two equal lines give two entries: repeats are neither merged nor dropped, so the summary
  // counts lines and not distinct messages.
  EXPECT_EQ(classifier.errors(), (std::vector<std::string>{"ERROR in ./src/a.js", "ERROR in ./src/a.js"}));
  EXPECT_TRUE(classifier.warnings().empty());
}

// ---- Line tests ---------------------------------------------------------------

TEST(WebpackViteNoise, BannerLinesWithoutInformation) {
  EXPECT_TRUE(methods::is_noise_line("Version: webpack 4.47.0"));
  // The label alone does not decide: a bare duration after it is noise, but the next line has
  // words before the duration and is kept.
  EXPECT_TRUE(methods::is_noise_line("Time: 258ms"));
  EXPECT_FALSE(methods::is_noise_line("Time: compiled in 258ms"));
  EXPECT_TRUE(methods::is_noise_line("Built at: 12/14/2026 7:00:19 PM"));
  EXPECT_TRUE(methods::is_noise_line("Hash: 1f21491905561a0e18cc"));
  // A long hash line carries more than the hash.
  EXPECT_TRUE(methods::is_noise_line("Hash: " + std::string(43, 'a')));   // 49 bytes
  // The label and its space take 6 bytes, so 43 digits make 49 and still count as noise, while one
  // digit more reaches 50 and keeps the line.
  EXPECT_FALSE(methods::is_noise_line("Hash: " + std::string(44, 'a')));  // 50 bytes
  EXPECT_FALSE(methods::is_noise_line("Time"));
  EXPECT_FALSE(methods::is_noise_line("asset main.js"));
}

TEST(WebpackViteSize, FirstSizeInKibibytes) {
  // The first size wins, so the gzip figure later in a Vite row never replaces the file's own
  // size.
  EXPECT_EQ(methods::extract_size_kb("dist/a.js  1.5 kB │ gzip: 0.7 kB"), 1.5);
  EXPECT_EQ(methods::extract_size_kb("main.js 3.98 KiB [emitted]"), 3.98);
  // Megabytes are scaled by 1024 whether written MB or MiB: 2 * 1024 = 2048 here and 1.5 * 1024 =
  // 1536 below, where no space precedes the unit. Values in kB and KiB are both taken as they
  // stand.
  EXPECT_EQ(methods::extract_size_kb("vendor.js 2 MB"), 2048.0);
  EXPECT_EQ(methods::extract_size_kb("vendor.js 1.5MiB"), 1536.0);
  // A point with no digits after it still reads as a number.
  EXPECT_EQ(methods::extract_size_kb("chunk 12. kB"), 12.0);
  // Plain bytes give no size at all rather than a fraction such as 0.52, so callers must handle an
  // empty result on a genuine asset line.
  EXPECT_EQ(methods::extract_size_kb("0.js 531 bytes [emitted]"), std::nullopt);
  EXPECT_EQ(methods::extract_size_kb("no size"), std::nullopt);
  // A number beyond the floating-point range does not read.
  EXPECT_EQ(methods::extract_size_kb(std::string(400, '9') + " kB"), std::nullopt);
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view text;
  // A float, to match the 0.9f and 0.7f literals: EXPECT_EQ on optionals compares exactly, and the
  // double 0.9 is a different value. Empty means the plugin does not claim the text.
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class WebpackViteDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(WebpackViteDetectTest, LooksForBundlerMarks) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(WebpackVitePlugin{}, GetParam().text), GetParam().confidence);
}

// Marks printed by the bundlers themselves give 0.9, while a path below dist/ gives 0.7 and only
// with a bundle ending such as .js or .map; the directory alone is not enough. "Hash:" may stand
// on an indented line after other text, but not as the tail of a longer word, which keeps
// "LogUObjectHash:" from matching.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebpackViteDetectTest,
    ::testing::Values(DetectCase{"vite_banner", "  VITE v5.0.0  ready in 300 ms", 0.9f},
                      DetectCase{"ready_in", "server ready in 12 ms", 0.9f},
                      DetectCase{"gzip_sizes", "computing gzip size...", 0.9f},
                      DetectCase{"webpack4_hash", "Hash: 1f21491905561a0e18cc", 0.9f},
                      DetectCase{"child_compiler_hash", "Child client:\n    Hash: 1f21491905561a0e18cc", 0.9f},
                      // Another tool's field that ends in "Hash".
                      DetectCase{"hash_field_inside_a_word",
                                 "[2024.03.11-13.25.08:101][310]LogUObjectHash: Compacting took 0.58ms", std::nullopt},
                      DetectCase{"webpack4_version", "Version: webpack 4.47.0", 0.9f},
                      DetectCase{"css_extract_child", "Child mini-css-extract-plugin node_modules/x", 0.9f},
                      DetectCase{"dist_bundle", "dist/assets/index.js", 0.7f},
                      DetectCase{"dist_source_map", "wrote dist/app.map", 0.7f},
                      DetectCase{"dist_without_bundle", "dist/README.txt", std::nullopt},
                      // Case-sensitive needles.
                      DetectCase{"vite_build_banner_lower_case", "vite v8.4.2 building for production", std::nullopt},
                      DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- The walk -----------------------------------------------------------------

class WebpackViteCompressTest : public ::testing::TestWithParam<TextCase> {};

// One body serves four tables, told apart by the prefix given to each INSTANTIATE_TEST_SUITE_P; a
// new table needs a prefix of its own.
TEST_P(WebpackViteCompressTest, FoldsWhatRepeats) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(WebpackVitePlugin{}, GetParam().input), GetParam().output);
}

// Two updates are enough to fold. In the first case six lines become one note with 3, since the
// transformed lines are absorbed but not counted. A line of another kind, such as "page reload",
// ends the run and is written after the note. In error_named_by_an_update the file name contains
// "Error", so that line is repeated below the note while still being one of the 2 counted.
INSTANTIATE_TEST_SUITE_P(
    Updates, WebpackViteCompressTest,
    ::testing::Values(
        // The count is the number of update lines, with or without the
        // transformed line after each.
        TextCase{"three_updates_with_transformed_lines",
                 "12:00:01 [vite] hmr update /src/a.js\n1 module transformed\n"
                 "12:00:02 [vite] hmr update /src/b.js\n1 module transformed\n"
                 "12:00:03 [vite] hmr update /src/c.js\n1 module transformed\n",
                 "[HMR] 3 modules updated\n"},
        TextCase{"three_bare_updates",
                 "12:00:01 [vite] (client) hmr update /src/a.js\n12:00:02 [vite] (client) hmr update /src/b.js\n"
                 "12:00:03 [vite] (client) hmr update /src/c.js\n",
                 "[HMR] 3 modules updated\n"},
        TextCase{"two_updates_then_other_lines",
                 "12:00:01 [vite] hmr update /src/App.tsx\n12:00:02 [vite] hmr update /src/main.tsx\n"
                 "12:00:03 [vite] page reload src/util.ts\n",
                 "[HMR] 2 modules updated\n12:00:03 [vite] page reload src/util.ts\n"},
        // A lone update stays, and so does the transformed line after it.
        TextCase{"single_update_written",
                 "12:00:01 [vite] hmr update /src/App.tsx\n  1 module transformed.\nready for more edits\n",
                 "12:00:01 [vite] hmr update /src/App.tsx\n  1 module transformed.\nready for more edits\n"},
        // An update that names an error keeps its line after the note.
        TextCase{"error_named_by_an_update",
                 "12:00:01 [vite] hmr update /src/ErrorPanel.tsx\n12:00:02 [vite] hmr update /src/main.tsx\n",
                 "[HMR] 2 modules updated\n12:00:01 [vite] hmr update /src/ErrorPanel.tsx\n"}),
    test_support::CaseName{});

// Banner lines make room for the count line.
const std::string kBanner = "Version: webpack 4.47.0\nTime: 258ms\nBuilt at: 12/14/2026 7:00:19 PM\n";
// These strings build on each other, and dynamic initialization within a translation unit follows
// the order of definition. Moving one above a string it uses would read an object not yet
// constructed.
const std::string kTwoWarnings = std::string(kSign) + " warning: unused variable x in a.js\n" +
                                 std::string(kSign) + " warning: unused variable y in b.js\n";
const std::string kThreeWarnings = kTwoWarnings + std::string(kSign) + " warning: unused variable z in c.js\n";
const std::string kTwoWarningsIn = kBanner + kTwoWarnings;
const std::string kTwoWarningsOut = kTwoWarnings + "[BUILD_SUMMARY] 2 warnings\n";
const std::string kThreeWarningsIn = kBanner + kThreeWarnings;
const std::string kThreeWarningsOut = kThreeWarnings + "[BUILD_SUMMARY] 3 warnings\n";

// Warning lines are never folded, not even three in a row; each stays word for word and the count
// is appended at the end.
INSTANTIATE_TEST_SUITE_P(
    Warnings, WebpackViteCompressTest,
    ::testing::Values(TextCase{"two_signed_warnings_counted", kTwoWarningsIn, kTwoWarningsOut},
                      TextCase{"three_signed_warnings_kept_and_counted", kThreeWarningsIn, kThreeWarningsOut}),
    test_support::CaseName{});

// Assets fold from three lines and built modules from five; shorter runs are written unchanged.
// The table header is one of the 3 items but has no size, so the total is 12.5 + 1.25 = 13.75,
// printed as 13.8. For the Vite rows it is 0.45 + 1.20 + 143.36 + 1024 = 1169.01, with gzip sizes
// ignored. A module group takes the lines indented deeper than its header: "./src/index.js" at the
// header's own depth is written, and a blank line ends the group too. The transformed note counts
// lines, 3 here, not the modules they name.
INSTANTIATE_TEST_SUITE_P(
    ModulesAndAssets, WebpackViteCompressTest,
    ::testing::Values(
        TextCase{"asset_table_with_header",
                 "        Asset      Size  Chunks  Chunk Names\n  main.js  12.5 kB    main  [emitted]  main\n"
                 "vendor.js  1.25 kB  vendor  [emitted]  vendor\nEntrypoint main = main.js\n",
                 "[FRONTEND_ASSETS: 3 items, 13.8 KiB total]\nEntrypoint main = main.js\n"},
        // A first row that is an asset counts in the total.
        TextCase{"vite_asset_rows",
                 "dist/index.html          0.45 kB │ gzip: 0.29 kB\ndist/assets/index.css    1.20 kB │ gzip: 0.60 kB\n"
                 "dist/assets/index.js   143.36 kB │ gzip: 46.11 kB\ndist/assets/vendor.js    1.00 MB\n",
                 "[FRONTEND_ASSETS: 4 items, 1169.0 KiB total]\n"},
        TextCase{"two_asset_lines_written",
                 "dist/index.html          0.45 kB │ gzip: 0.29 kB\ndist/assets/index.js     1.20 kB │ gzip: 0.60 kB\n",
                 "dist/index.html          0.45 kB │ gzip: 0.29 kB\ndist/assets/index.js     1.20 kB │ gzip: 0.60 kB\n"},
        TextCase{"five_built_modules",
                 "[0] ./src/a.js 1 KiB {0} [built]\n[1] ./src/b.js 1 KiB {0} [built]\n[2] ./src/c.js 1 KiB {0} [built]\n"
                 "[3] ./src/d.js 1 KiB {0} [built]\n  [4] ./src/e.js 1 KiB {0} [built]\n    + 3 hidden modules\n",
                 "[MODULES] 5 modules built]\n    + 3 hidden modules\n"},
        TextCase{"four_built_modules_written",
                 "[0] ./src/a.js 1 KiB {0} [built]\n[1] ./src/b.js 1 KiB {0} [built]\n[2] ./src/c.js 1 KiB {0} [built]\n"
                 "[3] ./src/d.js 1 KiB {0} [built]\n",
                 "[0] ./src/a.js 1 KiB {0} [built]\n[1] ./src/b.js 1 KiB {0} [built]\n[2] ./src/c.js 1 KiB {0} [built]\n"
                 "[3] ./src/d.js 1 KiB {0} [built]\n"},
        // A failed module in a folded run stays readable after the note.
        TextCase{"failed_module_kept_after_note",
                 "[0] ./src/a.js 1 KiB {0} [built]\n[1] ./src/b.js 1 KiB {0} [built] [failed] [1 error]\n"
                 "[2] ./src/c.js 1 KiB {0} [built]\n[3] ./src/d.js 1 KiB {0} [built]\n[4] ./src/e.js 1 KiB {0} [built]\n",
                 "[MODULES] 5 modules built]\n[1] ./src/b.js 1 KiB {0} [built] [failed] [1 error]\n"},
        TextCase{"module_group",
                 "cacheable modules 1.64 KiB\n  modules by path ./src/util/*.js 214 bytes\n"
                 "    ./src/util/math.js 72 bytes [built] [code generated]\n    + 3 modules\n"
                 "  ./src/index.js 423 bytes [built] [code generated]\n",
                 "cacheable modules 1.64 KiB\n[MODULES] 3 module groups\n"
                 "  ./src/index.js 423 bytes [built] [code generated]\n"},
        TextCase{"blank_line_ends_module_group",
                 "modules by path ./src/ 1 KiB\n  ./src/a.js 1 KiB [built]\n\n  ./src/b.js 1 KiB [built]\n",
                 "modules by path ./src/ 1 KiB\n  ./src/a.js 1 KiB [built]\n\n  ./src/b.js 1 KiB [built]\n"},
        TextCase{"transformed_run",
                 "✓ 12 modules transformed.\n✓ 3 modules transformed.\n✓ 1 module transformed.\nrendering chunks...\n",
                 "[MODULES] 3 modules transformed\nrendering chunks...\n"}),
    test_support::CaseName{});

// The fifty-byte limit applies to the input: "Time: 12ms" with its line feed is 11 bytes, so 38
// more make 49 and nothing is touched, while 39 more make 50 and the noise line goes. The long
// hash line is 6 + 46 = 52 bytes, past the limit for noise. only_noise has 68 bytes, so its text
// survives because the result would be empty, not because it is short. In never_longer the 25
// bytes of "[BUILD_SUMMARY] 1 errors" would be added with nothing removed to pay for them.
INSTANTIATE_TEST_SUITE_P(
    NoiseAndLimits, WebpackViteCompressTest,
    ::testing::Values(
        TextCase{"banner_dropped",
                 "Hash: 1f21491905561a0e18cc\nVersion: webpack 4.47.0\nTime: 258ms\nBuilt at: 7:00:19 PM\n"
                 "Entrypoint main = main.js\n",
                 "Entrypoint main = main.js\n"},
        TextCase{"long_hash_line_and_compiled_time_kept",
                 "Hash: 1f21491905561a0e18cc1f21491905561a0e18ccabcdef\nTime: compiled in 258ms\nVersion: webpack 4\n",
                 "Hash: 1f21491905561a0e18cc1f21491905561a0e18ccabcdef\nTime: compiled in 258ms\n"},
        // 49 bytes: left alone, noise and all.
        TextCase{"under_fifty_bytes", "Time: 12ms\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                 "Time: 12ms\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        // 50 bytes, no final line feed: none is added.
        TextCase{"fifty_bytes", "Time: 12ms\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        TextCase{"carriage_returns_dropped",
                 "12:00:01 [vite] hmr update /src/a.js\r\n12:00:02 [vite] hmr update /src/b.js\r\nready\r",
                 "[HMR] 2 modules updated\nready"},
        // Nothing but banner lines: the text stays rather than vanish.
        TextCase{"only_noise", "Version: webpack 4.47.0\nTime: 258ms\nBuilt at: 12/14/2026 7:00:19 PM\n",
                 "Version: webpack 4.47.0\nTime: 258ms\nBuilt at: 12/14/2026 7:00:19 PM\n"},
        // The summary would make the text longer.
        TextCase{"never_longer",
                 "ERROR in ./src/admin.js\nModule not found: Error: Can't resolve './chart.js'\n",
                 "ERROR in ./src/admin.js\nModule not found: Error: Can't resolve './chart.js'\n"}),
    test_support::CaseName{});

// ---- Hashes and the dictionary ----------------------------------------------------

constexpr std::string_view kHash = "6f21c1cdf07255d332be";

TEST(WebpackViteHashes, RepeatedHashBecomesAReference) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // The same hash three times, each inside a file name between dots, and no line that the other
  // rules would drop or fold. Any difference after resolving therefore comes from the references.
  const std::string text = "Entrypoint main = main." + std::string(kHash) + ".js\nchunk main." + std::string(kHash) +
                           ".js emitted\nchunk main." + std::string(kHash) + ".js.map emitted\n";
  const std::string compact = harness.compress_text(WebpackVitePlugin{}, text);
  EXPECT_EQ(compact.find(kHash), std::string::npos) << compact;
  // Fetched after compress_text, because the entry for the hash is made during that call.
  const core::dictionary_engine::Dictionary dict = harness.dictionary();
  // Equality with the whole input, not just a search for the hash, shows that the references
  // restore every byte.
  EXPECT_EQ(dict.resolve_recursive(compact), text);
}

// One hash alone costs more as a reference plus its legend line.
TEST(WebpackViteHashes, LoneHashStaysWhenTheReferenceDoesNotPay) {
  PluginHarness harness = PluginHarness::with_dictionary();
  // At 72 bytes the text is past the fifty-byte limit, so it stays unchanged because of the cost
  // of a reference and not because it is too short to process.
  const std::string text = "Entrypoint main = main." + std::string(kHash) + ".js and nothing else to fold\n";
  EXPECT_EQ(harness.compress_text(WebpackVitePlugin{}, text), text);
}

TEST(WebpackViteHashes, WithoutADictionaryHashesStay) {
  PluginHarness harness;
  // Two hashes with different fates: the one on the banner line goes with its line as noise, the
  // one in the file name stays.
  const std::string text = "Hash: 1f21491905561a0e18cc\nEntrypoint main = main." + std::string(kHash) + ".js\n";
  EXPECT_EQ(harness.compress_text(WebpackVitePlugin{}, text),
            "Entrypoint main = main." + std::string(kHash) + ".js\n");
}

TEST(WebpackViteNormalize, HashesAndDurations) {
  const WebpackVitePlugin plugin;
  EXPECT_EQ(plugin.normalize("built " + std::string(40, 'a') + " in 123ms and 1.5s"), "built [HASH] in [TIME] and [TIME]");
  // Nothing is replaced here: neither the 26 hex digits in capitals nor "2s", a whole number of
  // seconds, although "1.5s" above became [TIME].
  EXPECT_EQ(plugin.normalize("ABCDEF0123456789ABCDEF0123 took 2s"), "ABCDEF0123456789ABCDEF0123 took 2s");
}

// ---- Real runs ------------------------------------------------------------------

class RealBundlerRunTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RealBundlerRunTest, CompactsTheRun) {
  PluginHarness harness;
  // In this suite the input field holds a fixture path, not the text to compress; real_output
  // turns it into the text.
  const core::plugin::CompressResult result = harness.run(WebpackVitePlugin{}, real_output(GetParam().input));
  test_support::expect_plain_text_result(result, "webpack_vite");
  EXPECT_EQ(result.tokens[0].str(), GetParam().output);
}

// In webpack4_missing_module four numbered modules stand in a row, one short of folding, and the
// five "[built]" lines behind a bar do not count as such a run. Its summary says 1 because only
// the "ERROR in" header counts; the "WARNING in" and "Module not found" lines add nothing. File
// name hashes stay, as there is no dictionary. In vite_dev_server the error and the page reload
// split the updates into two runs, hence two notes, 8 and 2, each in its place. The single
// transformed line in vite_build is too short a run to fold.
INSTANTIATE_TEST_SUITE_P(
    RealRuns, RealBundlerRunTest,
    ::testing::Values(
        TextCase{"webpack4_development", "webpack/webpack4_development_built_modules.txt",
                 "[FRONTEND_ASSETS: 7 items, 38.2 KiB total]\nEntrypoint main = main.js main.js.map\n"
                 "Entrypoint admin = admin.js admin.js.map\n[MODULES] 9 modules built]\n    + 8 hidden modules\n"},
        TextCase{"webpack4_missing_module", "webpack/webpack4_module_not_found_and_warning.txt",
                 " 3 assets\nEntrypoint main = main.2447a96a5ccd51634125.js\n"
                 "Entrypoint admin = admin.ea4919efc1979cd4d3ca.js\n"
                 "[0] ./src/util/math.js 72 bytes {0} {1} [built]\n[1] ./src/util/format.js 51 bytes {0} {1} [built]\n"
                 "[3] ./src/admin.js 247 bytes {0} [built]\n[4] ./src/index.js + 11 modules 1.31 KiB {1} [built]\n"
                 "    | ./src/index.js 423 bytes [built]\n    | ./src/widgets.js 453 bytes [built]\n"
                 "    | ./src/util/clamp.js 31 bytes [built]\n    | ./src/util/round.js 31 bytes [built]\n"
                 "    | ./src/util/pad.js 29 bytes [built]\n    |     + 7 hidden modules\n"
                 "[5] ./src/lazy.js 54 bytes {2} [built]\n    + 1 hidden module\n\n"
                 "WARNING in ./src/admin.js 6:19-26\n\"export 'missing' was not found in './util/math.js'\n\n"
                 "ERROR in ./src/admin.js\n"
                 "Module not found: Error: Can't resolve './components/chart.js' in '/tmp/wp4/src'\n"
                 " @ ./src/admin.js 4:0-46 6:12-17\n[BUILD_SUMMARY] 1 errors\n"},
        TextCase{"vite_build", "vite/build_two_entries.txt",
                 "vite v8.4.2 building client environment for production...\ntransforming...\n"
                 "✓ 23 modules transformed.\nrendering chunks...\ncomputing gzip size...\n"
                 "[FRONTEND_ASSETS: 7 items, 3.6 KiB total]\n\n✓ built in 140ms\n"},
        TextCase{"vite_dev_server", "vite/dev_server_hmr_updates.txt",
                 "\n  VITE v8.4.2  ready in 320 ms\n\n  ➜  Local:   http://localhost:5199/\n"
                 "  ➜  Network: use --host to expose\n[HMR] 8 modules updated\n"
                 "7:04:17 PM [vite] Internal server error: Failed to parse source for import analysis because the "
                 "content contains invalid JS syntax. If you are using JSX, make sure to name the file with the .jsx "
                 "or .tsx extension.\n  Plugin: vite:import-analysis\n  File: /tmp/vt/src/components/beta.js?t=1:1:0\n"
                 "  1  |  export const beta = (x) => 'beta:' + x;\n     |  ^\n"
                 "  2  |  if (import.meta.hot) import.meta.hot.accept();\n  3  |  // edit 1797275054379935758\n"
                 "      at TransformPluginContext._formatLog "
                 "(file:///tmp/wp/node_modules/vite/dist/node/chunks/node.js:8826:39)\n"
                 "      at TransformPluginContext.error (file:///tmp/wp/node_modules/vite/dist/node/chunks/node.js:8823:14)\n"
                 "      at TransformPluginContext.transform "
                 "(file:///tmp/wp/node_modules/vite/dist/node/chunks/node.js:27750:10)\n"
                 "      at async EnvironmentPluginContainer.transform "
                 "(file:///tmp/wp/node_modules/vite/dist/node/chunks/node.js:8596:14)\n"
                 "      at async loadAndTransform (file:///tmp/wp/node_modules/vite/dist/node/chunks/node.js:19144:26)\n"
                 "7:04:18 PM [vite] (client) page reload src/components/beta.js\n[HMR] 2 modules updated\n"}),
    test_support::CaseName{});

TEST(WebpackVitePlugin, RestoresNothing) {
  PluginHarness harness;
  // A note carries a count but not the lines it replaced, so there is nothing to expand it from.
  // The carriage return has to survive as well, although compression drops it.
  const std::string text = "[HMR] 3 modules updated\r\n$M1 stays";
  EXPECT_EQ(WebpackVitePlugin{}.decompress(text, harness.dictionary()), text);
}

}  // namespace
}  // namespace quellarix::plugins::webpack_vite_plugin
