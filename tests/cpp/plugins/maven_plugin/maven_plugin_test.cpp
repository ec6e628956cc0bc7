/*
 * Tests the rewriting of Maven build logs at two levels. Whole slices go through a plugin harness,
 * which shows how the steps act together, while direct calls to the static steps pass split lines
 * and a start index and read back how many lines were consumed and the text that replaces them. A
 * consumed count of 0 means that the step declined and the lines stay as they are. The expected
 * texts are exact, so thresholds, kept blanks and the point where each block ends are all part of
 * the contract. The last tests run recorded build logs through the same path and look for the
 * lines that must survive.
 */
#include "plugins/maven_plugin/plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::maven_plugin {
namespace {

using test_support::PluginHarness;

MavenPlugin plugin() { return MavenPlugin(/*fold_javadoc=*/true, /*fold_downloads=*/true); }

// Each call builds a new harness, so nothing one call leaves in a harness can reach the next.
// Tests that need the path dictionary create their own harness with `with_dictionary()` and keep
// it, because they read the dictionary after the run.
std::string compress(std::string_view text) { return PluginHarness().compress_text(plugin(), text); }

std::string real(std::string_view name) { return test_support::read_fixture("../fixtures/real/maven/" + std::string(name)); }

// A text padded with lines no step reads, so that it is long enough to be
// rewritten; the padding comes back unchanged at its start.
constexpr std::string_view kPadding =
    "[INFO] Scanning for projects...\n"
    "[INFO] Building demo 1.0                                                 [1/1]\n"
    "[INFO] --- maven-resources-plugin:3.3.0:resources (default-resources) @ demo ---\n";

// The padding holds no BUILD banner, so a padded body without one gets no `[MAVEN]` summary line
// at its end. A body that does have a banner must expect that extra line, as the test on later
// modules does.
std::string padded(std::string_view body) { return std::string(kPadding) + std::string(body); }

// What the plugin writes for a padded text: the padding and `body`.
std::string padded_result(std::string_view body) { return std::string(kPadding) + std::string(body); }

Lines lines_of(std::string_view text) { return core::text::split_lines(text); }

// ---- Name, detection, gate ------------------------------------------------------

TEST(MavenPluginTest, NameAndPriority) {
  const MavenPlugin p = plugin();
  EXPECT_EQ(p.name(), "maven");
  EXPECT_EQ(p.priority(), 210);
  EXPECT_TRUE(p.fold_javadoc());
  EXPECT_TRUE(p.fold_downloads());
  EXPECT_TRUE(p.next_plugins().empty());
  EXPECT_EQ(p.fidelity(), core::plugin::Fidelity::Lossy);
}

// One log text and the score expected for it. Every case runs through both parameterised tests
// below, so a new entry checks the score and the gate together.
struct DetectCase {
  const char* name;
  std::string_view text;
  // An empty optional means that the text must not be detected at all, which is different from a
  // low score.
  std::optional<float> confidence;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `DetectCase`. It makes a failure show the name of the case instead of the raw bytes of the
// struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class MavenDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(MavenDetectTest, ScoresTheNeedlesAndPatterns) {
  const DetectCase& c = GetParam();
  const std::optional<float> got = PluginHarness().detect(plugin(), c.text);
  // Presence is compared first, and a fatal assertion is used, so a mismatch ends the test before
  // either optional is dereferenced.
  ASSERT_EQ(got.has_value(), c.confidence.has_value());
  if (got) {
    EXPECT_FLOAT_EQ(*got, *c.confidence);
  }
}

// The gate must be open for each text that detection accepts, and one literal found in any letter
// case is enough. Detection and gate have to change together: a new pattern whose texts contain
// none of the literals fails here once a case for it is added.
TEST_P(MavenDetectTest, GateLetsEveryMatchThrough) {
  const DetectCase& c = GetParam();
  // Only one direction is checked. The gate may be open for a text that detection then turns down,
  // so cases without a score are passed over.
  if (!c.confidence) return;
  const core::plugin::DetectGate gate = plugin().gate();
  bool open = false;
  for (std::string_view literal : gate.literals) open = open || core::text::contains_ignore_ascii_case(c.text, literal);
  EXPECT_TRUE(open);
}

// It has no line feed at its end, so the detection case uses it as it stands and the folding test
// adds one per copy. The time stamp in front shows that a progress line need not start with
// `Generating`.
constexpr std::string_view kJavadocLine =
    "[2024-05-01T10:00:00.123Z] Generating /w/target/apidocs/com/example/App.html...";

// A Maven marker alone gives 0.5 and a javadoc or download line alone gives 0.6. A text with both
// a banner and a javadoc line is expected at 1.0, not at the sum of 1.1. The banner is matched
// with its case, so `[info] building` scores nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MavenDetectTest,
    ::testing::Values(
        DetectCase{"module_banner", "[INFO] Building demo 1.0\n", 0.5f},
        DetectCase{"pom_note", "[INFO] Installing /w/pom.xml from pom.xml\n", 0.5f},
        DetectCase{"banner_and_javadoc", "[INFO] Building demo 1.0\n[2024-05-01T10:00:00Z] Generating a/B.html...\n",
                   1.0f},
        DetectCase{"javadoc_alone", kJavadocLine, 0.6f},
        DetectCase{"one_download_line", "Downloading from central: https://repo1.example/x.pom", 0.6f},
        // The download pattern spans the whole text: a line feed after it breaks it.
        DetectCase{"download_line_and_line_feed", "Downloading from central: https://repo1.example/x.pom\n",
                   std::nullopt},
        DetectCase{"lower_case_banner", "[info] building demo\n", std::nullopt},
        DetectCase{"neither", "BUILD SUCCESS\nTotal time: 1 s\n", std::nullopt}),
    test_support::CaseName{});

TEST(MavenPluginTest, RecognisesItsLogsForItsNeighbours) {
  // The marker may stand on a later line and may have blanks before its tag, as the first two
  // texts show.
  for (std::string_view log : {"x\n[INFO] Building demo 1.0\n", "  [INFO] BUILD SUCCESS\n", "[INFO] BUILD FAILURE",
                               "[INFO] Reactor Summary for demo 1.0:\n"}) {
    EXPECT_TRUE(MavenPlugin::is_maven_log(log)) << log;
  }
  // This check is narrower than detection. The `pom.xml` note scores 0.5 above but is no proof
  // here, and a marker fails when its `[INFO]` tag is missing, is replaced by `[WARNING]` or has
  // other text before it on the line.
  for (std::string_view log : {"Building demo 1.0\n", "[INFO] Installing /w/pom.xml\n", "x [INFO] Building demo\n",
                               "[WARNING] BUILD FAILURE\n", ""}) {
    EXPECT_FALSE(MavenPlugin::is_maven_log(log)) << log;
  }
}

// ---- Whole slices -----------------------------------------------------------------

TEST(MavenCompress, ShortSlicesComeBackUnchanged) {
  std::string text = "[INFO] Building demo 1.0\n[INFO] -------------------------------------------------------\n";
  // The two lines are 88 bytes long, and `resize` fills the rest with `x` up to 199, one byte
  // below the length at which rewriting starts. The separator inside would be dropped if the slice
  // were processed, so its survival shows that the slice was left alone.
  text.resize(199, 'x');
  const core::plugin::CompressResult r = PluginHarness().run(plugin(), text);
  test_support::expect_plain_text_result(r, "maven");
  EXPECT_EQ(r.tokens[0].str(), text);
  // One byte more and the separator goes.
  text.push_back('\n');
  EXPECT_EQ(compress(text).find("-----"), std::string::npos);
}

// Shows the steps working on one log: the surefire section becomes one line, the separators go and
// a summary is added at the end. The blank `[INFO]` lines just before the section and just after
// its totals belong to no fold and stay.
TEST(MavenCompress, SuccessfulTestRunFoldsToCountsAndSummary) {
  const std::string log =
      "[INFO] Scanning for projects...\n"
      "[INFO] Building demo 1.0\n"
      "[INFO] \n"
      "[INFO] -------------------------------------------------------\n"
      "[INFO]  T E S T S\n"
      "[INFO] -------------------------------------------------------\n"
      "[INFO] Running com.example.AppTest\n"
      "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 0.05 s - in com.example.AppTest\n"
      "[INFO] \n"
      "[INFO] Results:\n"
      "[INFO] \n"
      "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
      "[INFO] \n"
      "[INFO] ------------------------------------------------------------------------\n"
      "[INFO] BUILD SUCCESS\n"
      "[INFO] ------------------------------------------------------------------------\n"
      "[INFO] Total time:  1.234 s\n"
      "[INFO] ------------------------------------------------------------------------\n";
  // The log states 3 tests twice, once for the class and once under `Results:`. The summary says 3
  // and not 6 because only the totals after a `Results:` line count. The total time appears twice
  // in the output, since its own line is copied as well as read.
  EXPECT_EQ(compress(log),
            "[INFO] Scanning for projects...\n"
            "[INFO] Building demo 1.0\n"
            "[INFO] \n"
            "[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
            "[INFO] \n"
            "[INFO] BUILD SUCCESS\n"
            "[INFO] Total time:  1.234 s\n"
            "[MAVEN] BUILD SUCCESS, 3 tests (0 failed) (1.234 s)\n");
}

// Five dashes are the least that make a separator, and blanks around them do not matter. Four
// dashes are ordinary text and are copied.
TEST(MavenCompress, SeparatorsGoFourDashesStay) {
  EXPECT_EQ(compress(padded("[INFO] -----\n[INFO]   ------  \n[INFO] ----\n")), padded_result("[INFO] ----\n"));
}

// Dropping every line would leave an empty result, so the input is given back as it was. The loop
// grows the text to at least 200 bytes so that the length limit cannot be the reason for it.
TEST(MavenCompress, SliceOfSeparatorsOnlyKeepsItsText) {
  std::string text;
  while (text.size() < 200) text += "[INFO] ------------------------------------------------------------------------\n";
  EXPECT_EQ(compress(text), text);
}

// The separator is still recognised with a carriage return after its dashes, and the kept line
// ends in a plain line feed.
TEST(MavenCompress, CarriageReturnsGoWithTheLineFeeds) {
  EXPECT_EQ(compress(padded("[INFO] Compiling 3 source files to /w/target\r\n[INFO] -------\r\n")),
            padded_result("[INFO] Compiling 3 source files to /w/target\n"));
}

// ---- Downloads --------------------------------------------------------------------------

TEST(MavenDownloads, TwoTaggedDownloadLinesAreCopiedThreeFold) {
  // Two lines are one short of the number needed for a fold, so both are copied byte for byte.
  const std::string two =
      "[INFO] Downloading from central: https://repo.example/a/a.pom\n"
      "[INFO] Downloaded from central: https://repo.example/a/a.pom (2 kB at 9 kB/s)\n";
  EXPECT_EQ(compress(padded(two)), padded_result(two));
  // The count is of download lines, not of distinct artifacts. `a.pom` has a line for its start
  // and one for its end, so together with `b.pom` the fold reports 3.
  const std::string three = two + "[INFO] Downloading from central: https://repo.example/b/b.pom\n";
  EXPECT_EQ(compress(padded(three)), padded_result("[MAVEN] Resolving 3 dependencies (details suppressed)\n"));
}

// The plugin header and the empty line stand between two downloads and disappear into the fold
// without being counted. The blank `[INFO]` line and the compiler line come after the last
// download, so they are left for the other steps.
TEST(MavenDownloads, FoldTakesInfoLinesBetweenDownloadsAndStopsAtBanners) {
  const std::string body =
      "[INFO] Downloading from central: https://repo.example/a/a.pom\n"
      "[INFO] --- maven-surefire-plugin:2.22.3:test (default-test) @ demo ---\n"
      "\n"
      "[INFO] Downloaded from central: https://repo.example/a/a.pom (2 kB at 9 kB/s)\n"
      "[INFO] Downloading from central: https://repo.example/b/b.pom\n"
      "[INFO] \n"
      "[INFO] Compiling 3 source files to /w/target/classes\n";
  EXPECT_EQ(compress(padded(body)), padded_result("[MAVEN] Resolving 3 dependencies (details suppressed)\n"
                                                  "[INFO] \n"
                                                  "[INFO] Compiling 3 source files to /w/target/classes\n"));
}

// A line with a failure word is written again after the summary line, even when the word is only
// part of a URL, as in `errorprone`. Such a download still counts: two lines for `a.pom` and one
// for `errorprone` make 3, while the `Download of` line is kept but not counted.
TEST(MavenDownloads, FoldKeepsLinesWithFailureWords) {
  const std::string body =
      "[INFO] Downloading from central: https://repo.example/a.pom\n"
      "[INFO] Downloading from central: https://repo.example/errorprone/error_prone-2.pom\n"
      "[INFO] Download of https://repo.example/c.pom FAILED, trying the mirror\n"
      "[INFO] Downloaded from central: https://repo.example/a.pom (2 kB at 9 kB/s)\n";
  EXPECT_EQ(compress(padded(body)),
            padded_result("[MAVEN] Resolving 3 dependencies (details suppressed)\n"
                          "[INFO] Downloading from central: https://repo.example/errorprone/error_prone-2.pom\n"
                          "[INFO] Download of https://repo.example/c.pom FAILED, trying the mirror\n"));
}

// The fold consumes only its own lines: what follows the last download stays,
// and a line another step or the summary reads ends the walk.
TEST(MavenDownloads, FoldLeavesTheLinesAfterItsRun) {
  const Lines lines = lines_of(
      "[INFO] Downloading from central: https://repo.example/a.pom\n"
      "[INFO] Downloading from central: https://repo.example/b.pom\n"
      "[INFO] Downloading from central: https://repo.example/c.pom\n"
      "[INFO] \n"
      "[INFO] -------------------------------------------------------\n"
      "[INFO]  T E S T S\n"
      "[INFO] Downloading from central: https://repo.example/d.pom\n");
  const BlockStep step = MavenPlugin::fold_dependency_downloads(lines, 0);
  // The section heading ends the walk, so the download of `d.pom` behind it is not reached. The
  // blank line and the separator in front of the heading are given back too, because the consumed
  // count stops at the last download, which is the third line.
  EXPECT_EQ(step.consumed, 3u);
  EXPECT_EQ(step.text, "[MAVEN] Resolving 3 dependencies (details suppressed)\n");

  // Each stop line stands after two downloads and before a third. If the walk went past it, the
  // count would reach 3 and the step would fold, so a result of 0 shows that this line ended the
  // walk.
  for (std::string_view stop : {"[INFO] BUILD SUCCESS", "[INFO] Reactor Summary for demo 1.0:", "[WARNING] odd",
                                "[ERROR] broken", "[INFO] Building jar: /w/a.jar", "plain text"}) {
    const std::string text = "Downloading from a: https://r/1\nDownloading from a: https://r/2\n" + std::string(stop) +
                             "\nDownloading from a: https://r/3\n";
    EXPECT_EQ(MavenPlugin::fold_dependency_downloads(lines_of(text), 0).consumed, 0u) << stop;
  }
}

TEST(MavenDownloads, UntaggedDownloadLineBecomesAPathReference) {
  // The harness is kept in a variable because the dictionary is filled during the run and read
  // from the same object afterwards. The order matters: reading it before `compress_text` would
  // miss the entry.
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string text = padded(
      "Downloaded from central: https://repo.example/maven2/org/x/x-1.0.pom (2.1 kB at 10 kB/s)\n");
  const std::string out = h.compress_text(plugin(), text);
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  // A fatal assertion is needed here, since the next statement dereferences the first element of
  // the map.
  ASSERT_EQ(dict.paths.size(), 1u);
  // The size note is part of the URL as the line gives it, and its "kB/s"
  // is the last separator the dictionary cuts at.
  const auto& [ref, path] = *dict.paths.begin();
  EXPECT_EQ(path, "https://repo.example/maven2/org/x/x-1.0.pom (2.1 kB at 10 kB");
  // A single untagged line is too short a run to fold, so it is rewritten in place. `Downloaded
  // from central:` becomes `Downloading`, the path becomes its reference, and the rest after the
  // cut, `/s)`, is copied behind it.
  EXPECT_EQ(out, padded_result("Downloading " + ref + "/s)\n"));
}

// The three tagged lines would reach the fold limit if the switch were on, and the fourth is of
// the untagged kind that is otherwise rewritten. With the switch off, all four must come back
// unchanged.
TEST(MavenDownloads, SwitchedOffDownloadsAreCopied) {
  const MavenPlugin p(/*fold_javadoc=*/true, /*fold_downloads=*/false);
  const std::string body =
      "[INFO] Downloading from central: https://repo.example/a.pom\n"
      "[INFO] Downloading from central: https://repo.example/b.pom\n"
      "[INFO] Downloading from central: https://repo.example/c.pom\n"
      "Downloading from central: https://repo.example/d.pom\n";
  EXPECT_EQ(PluginHarness().compress_text(p, padded(body)), padded_result(body));
}

// ---- Javadoc, dependency trees ----------------------------------------------------------------

TEST(MavenJavadoc, FourProgressLinesFoldThreeStay) {
  // Javadoc lines need a run of four, one more than downloads do. Three copies stay as they are,
  // time stamps included, and the fourth turns the whole run into one line that gives the number
  // of lines.
  std::string three;
  for (int i = 0; i < 3; ++i) three += std::string(kJavadocLine) + "\n";
  EXPECT_EQ(compress(padded(three)), padded_result(three));
  EXPECT_EQ(compress(padded(three + std::string(kJavadocLine) + "\n")),
            padded_result("[JAVADOC] Generating HTML documentation (4 lines suppressed)\n"));
}

// For a node with a branch marker, the third field is removed:
// `org.slf4j:slf4j-api:jar:2.0.9:compile` loses `jar`. This also works for other packagings such
// as `test-jar` and for a node without a scope. The root has no marker and is copied whole. The
// marker and its indentation stay, because they alone show which node depends on which.
TEST(MavenDependencyTree, NodesLosePackagingKeepDepth) {
  const std::string body =
      "[INFO] com.example:demo:jar:1.0\n"
      "[INFO] +- org.slf4j:slf4j-api:jar:2.0.9:compile\n"
      "[INFO] |  \\- org.example:inner:test-jar:3.1\n"
      "[INFO] \\- junit:junit:jar:4.13.2:test\n"
      "[INFO]    \\- org.hamcrest:hamcrest-core:jar:1.3:test\n";
  EXPECT_EQ(compress(padded(body)), padded_result("[INFO] com.example:demo:jar:1.0\n"
                                                  "[INFO] +- org.slf4j:slf4j-api:2.0.9:compile\n"
                                                  "[INFO] |  \\- org.example:inner:3.1\n"
                                                  "[INFO] \\- junit:junit:4.13.2:test\n"
                                                  "[INFO]    \\- org.hamcrest:hamcrest-core:1.3:test\n"));
}

// ---- javac warnings -----------------------------------------------------------------------------

TEST(MavenJavacWarnings, SameMessageAtThreePlacesIsOneLine) {
  // Warnings are grouped by message alone, so file and position may differ. The first place is the
  // one shown, with `[3,7]` written as `3:7`, and the other two places are only counted.
  const std::string body =
      "[WARNING] /w/src/A.java:[3,7] unchecked conversion\n"
      "[WARNING] /w/src/B.java:[10,2] unchecked conversion\n"
      "[WARNING] /w/src/A.java:[40,9] unchecked conversion\n";
  EXPECT_EQ(compress(padded(body)),
            padded_result("[JAVAC] Warning: unchecked conversion in /w/src/A.java:3:7 (2 similar warnings suppressed)\n"));
}

TEST(MavenJavacWarnings, MessagesInOrderOfFirstAppearance) {
  // The two raw type warnings are apart but still share one line, at the position of the first.
  // The indented detail line is consumed and does not appear in the result. The heading and the
  // blank and dashed lines do not end the block.
  const Lines lines = lines_of(
      "[WARNING] /w/A.java:[1,1] found raw type: java.util.List\n"
      "  missing type arguments for generic class java.util.List<E>\n"
      "[WARNING] COMPILATION WARNING : \n"
      "[INFO] -------------------------------------------------------------\n"
      "[WARNING] /w/B.java:[2,5] deprecated call\n"
      "[INFO] \n"
      "\n"
      "[WARNING] /w/C.java:[3,3] found raw type: java.util.List\n"
      "[WARNING] 3 warnings\n");
  const BlockStep step = MavenPlugin::compress_javac_warnings(lines, 0);
  // Eight of the nine lines are taken. The `3 warnings` line stays outside, because the build
  // summary reads its number and the reader still sees it.
  EXPECT_EQ(step.consumed, 8u);
  EXPECT_EQ(step.text,
            "[JAVAC] Warning: found raw type: java.util.List in /w/A.java:1:1 (1 similar warnings suppressed)\n"
            "[JAVAC] Warning: deprecated call in /w/B.java:2:5\n");
}

// The colon after the drive letter must not be taken for the end of the path. The position is
// copied as digits here, so a column too large for a 32-bit integer comes through unchanged.
TEST(MavenJavacWarnings, DrivePrefixAndLongNumbersStay) {
  const Lines lines = lines_of("[WARNING] C:\\w\\src\\A.java:[3,123456789012] odd\n");
  EXPECT_EQ(MavenPlugin::compress_javac_warnings(lines, 0).text,
            "[JAVAC] Warning: odd in C:\\w\\src\\A.java:3:123456789012\n");
}

// A block has to start with a warning that names a place. The count and the heading do not, so the
// step declines and the caller keeps the line, even though the heading is accepted inside a block
// that has already started.
TEST(MavenJavacWarnings, CountLineConsumesNothing) {
  EXPECT_EQ(MavenPlugin::compress_javac_warnings(lines_of("[WARNING] 2 warnings\n"), 0).consumed, 0u);
  EXPECT_EQ(MavenPlugin::compress_javac_warnings(lines_of("[WARNING] COMPILATION WARNING :\n"), 0).consumed, 0u);
}

// The compiler section ends where the build goes on: the next plugin's
// banner, the jar, the tests, the reactor summary and the build banner stay.
TEST(MavenJavacWarnings, BlockEndsAtTheNextSection) {
  for (std::string_view next :
       {"[INFO] --- maven-jar-plugin:3.3.0:jar (default-jar) @ demo ---", "[INFO] Building jar: /w/target/demo.jar",
        "[INFO]  T E S T S", "[INFO] Reactor Summary for demo 1.0:", "[INFO] BUILD SUCCESS", "[INFO] 1 warning",
        "[ERROR] COMPILATION ERROR : "}) {
    const std::string text = "[WARNING] /w/A.java:[1,1] raw\n[INFO] \n[INFO] -------\n" + std::string(next) + "\n";
    const BlockStep step = MavenPlugin::compress_javac_warnings(lines_of(text), 0);
    // The warning, the blank line and the separator are consumed, and the next section is not.
    // Unlike the download fold, this step does not give back the blank and dashed lines that trail
    // its last match.
    EXPECT_EQ(step.consumed, 3u) << next;
  }
}

// ---- javac errors -----------------------------------------------------------------------------------

TEST(MavenJavacErrors, ErrorsKeepTheirPlaceAndJoinTheirDetails) {
  // Errors are written in input order, each with its place moved behind the message. Detail lines
  // are trimmed at their ends and joined into one line indented by two spaces, while the spaces
  // inside `found:    int` stay. An error without a place is copied between the others, and both
  // of its carriage returns go.
  const Lines lines = lines_of(
      "[ERROR] /w/Main.java:[12,24] method apply cannot be applied to given types;\n"
      "  required: int,int\n"
      "  found:    int,int,java.lang.String\n"
      "[ERROR] Failed to execute goal demo: Compilation failure\r\r\n"
      "[INFO] -------------------------------------------------------------\n"
      "[ERROR] C:\\w\\Other.java:[1,123456789012] incompatible types\n"
      "    \n"
      "[ERROR] COMPILATION ERROR : \n");
  const BlockStep step = MavenPlugin::compress_javac_errors(lines, 0);
  // The `COMPILATION ERROR` heading is the eighth line and ends the block. In the warnings step
  // the matching heading is passed over instead.
  EXPECT_EQ(step.consumed, 7u);
  // The 12-digit column comes out as 0 here, while the warnings step copies such digits. The
  // detail line made of blanks still yields a line, which holds only the two spaces of
  // indentation.
  EXPECT_EQ(step.text,
            "[JAVAC] Error: method apply cannot be applied to given types; in /w/Main.java:12:24\n"
            "  required: int,int found:    int,int,java.lang.String\n"
            "[ERROR] Failed to execute goal demo: Compilation failure\n"
            "[JAVAC] Error: incompatible types in C:\\w\\Other.java:1:0\n"
            "  \n");
}

TEST(MavenJavacErrors, BlockEndsAtCountsAndBanners) {
  // The error and the separator are taken and the next line is not. The count must be recognised
  // with the blank after it, as `2 errors ` has here.
  for (std::string_view next : {"[INFO] 2 errors ", "[INFO] BUILD FAILURE", "[INFO] Reactor Summary for demo 1.0:"}) {
    const std::string text = "[ERROR] /w/A.java:[1,1] broken\n[INFO] -------\n" + std::string(next) + "\n";
    EXPECT_EQ(MavenPlugin::compress_javac_errors(lines_of(text), 0).consumed, 2u) << next;
  }
  EXPECT_EQ(MavenPlugin::compress_javac_errors(lines_of("[ERROR] COMPILATION ERROR : \n"), 0).consumed, 0u);
}

// ---- Surefire sections -------------------------------------------------------------------------

TEST(MavenJunit, PassingSectionEndsAfterItsTotals) {
  // The block ends with the totals under `Results:`, which are the eighth line. The line for the
  // single class has totals as well, but the walk goes on past it. The blank line after the final
  // totals stays for the caller.
  const Lines lines = lines_of(
      "[INFO]  T E S T S\n"
      "[INFO] -------------------------------------------------------\n"
      "[INFO] Running com.example.AppTest\n"
      "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 0.05 s - in com.example.AppTest\n"
      "[INFO] \n"
      "[INFO] Results:\n"
      "[INFO] \n"
      "[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
      "[INFO] \n"
      "[INFO] BUILD SUCCESS\n");
  const BlockStep step = MavenPlugin::compress_junit_output(lines, 0);
  EXPECT_EQ(step.consumed, 8u);
  EXPECT_EQ(step.text, "[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n");
}

TEST(MavenJunit, FailingRunIsFoldedAndCountedAsFailing) {
  // The class totals also carry `<<< FAILURE!`, but they name no test and so are not listed as
  // one. A failed test's own line is listed with that mark cut off. Its exception message is kept
  // on a line of its own, and the stack frame and the blank lines are dropped.
  const Lines lines = lines_of(
      "[INFO]  T E S T S\n"
      "[INFO] Running com.example.CartTest\n"
      "[ERROR] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0, Time elapsed: 0.04 s <<< FAILURE! - in "
      "com.example.CartTest\n"
      "[ERROR] total(com.example.CartTest)  Time elapsed: 0.01 s  <<< FAILURE!\n"
      "java.lang.AssertionError: expected:<170> but was:<180>\n"
      "\tat com.example.CartTest.total(CartTest.java:15)\n"
      "\n"
      "[INFO] \n"
      "[INFO] Results:\n"
      "[INFO] \n"
      "[ERROR] Failures: \n"
      "[ERROR]   CartTest.total:15 expected:<170> but was:<180>\n"
      "[INFO] \n"
      "[ERROR] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0\n"
      "[INFO] \n"
      "[ERROR] Failed to execute goal org.apache.maven.plugins:maven-surefire-plugin:2.22.3:test on project demo\n");
  const BlockStep step = MavenPlugin::compress_junit_output(lines, 0);
  EXPECT_EQ(step.consumed, 14u);
  // The same failure is listed twice because the two entries have different texts: one comes from
  // the test's own line and the other from the list under `Results:`. Only entries with equal text
  // are merged.
  EXPECT_EQ(step.text,
            "[JUNIT] Tests run: 2, Failures: 1, Errors: 0, Skipped: 0\n"
            "[JUNIT] Failed tests: [ERROR] total(com.example.CartTest)  Time elapsed: 0.01 s, "
            "[ERROR]   CartTest.total:15 expected:<170> but was:<180>\n"
            "java.lang.AssertionError: expected:<170> but was:<180>\n");
}

TEST(MavenJunit, FailedTestsAreListedOnce) {
  // `a` fails on two identical lines and is listed once, at its first place. In the list under
  // `Failures:` the `[INFO]` tag is removed from the entry, while entries tagged `[ERROR]` keep
  // theirs. Totals tagged `[WARNING]` are read like the others.
  const Lines lines = lines_of(
      "[INFO]  T E S T S\n"
      "[INFO] Tests run: 4, Failures: 2, Errors: 0, Skipped: 1\n"
      "[ERROR] a(com.example.ATest)  Time elapsed: 0 s  <<< FAILURE!\n"
      "[ERROR] b(com.example.ATest)  Time elapsed: 0 s  <<< FAILURE!\n"
      "[ERROR] a(com.example.ATest)  Time elapsed: 0 s  <<< FAILURE!\n"
      "[INFO] Results:\n"
      "[ERROR] Failures:\n"
      "[INFO]   ATest.a:3 boom\n"
      "[INFO] \n"
      "[WARNING] Tests run: 4, Failures: 2, Errors: 0, Skipped: 1\n");
  EXPECT_EQ(MavenPlugin::compress_junit_output(lines, 0).text,
            "[JUNIT] Tests run: 4, Failures: 2, Errors: 0, Skipped: 1\n"
            "[JUNIT] Failed tests: [ERROR] a(com.example.ATest)  Time elapsed: 0 s, "
            "[ERROR] b(com.example.ATest)  Time elapsed: 0 s, ATest.a:3 boom\n");
}

TEST(MavenJunit, ListHeadWithItsFirstEntryKeepsIt) {
  // Here the first failure stands on the heading line itself. The heading has to be cut off and
  // the rest kept as an entry, or `total` would be missing from the list and only `size` would
  // remain.
  const Lines lines = lines_of(
      "[INFO]  T E S T S\n"
      "[INFO] Results:\n"
      "[ERROR] Failed tests:   total(com.example.CartTest): expected:<2> but was:<1>\n"
      "[ERROR]   size(com.example.CartTest): expected:<0> but was:<1>\n"
      "[INFO] \n"
      "[ERROR] Tests run: 5, Failures: 2, Errors: 0, Skipped: 0\n");
  const BlockStep step = MavenPlugin::compress_junit_output(lines, 0);
  EXPECT_EQ(step.consumed, 6u);
  EXPECT_EQ(step.text,
            "[JUNIT] Tests run: 5, Failures: 2, Errors: 0, Skipped: 0\n"
            "[JUNIT] Failed tests: total(com.example.CartTest): expected:<2> but was:<1>, "
            "[ERROR]   size(com.example.CartTest): expected:<0> but was:<1>\n");
}

TEST(MavenJunit, SectionEndsAtLinesThatAreNotSurefires) {
  // Some of these lines have the tags surefire uses, so the tag alone does not keep a line in the
  // section. Each ends the walk after two lines, although a `Results:` line follows, and so it is
  // not lost in the fold.
  for (std::string_view next : {"[WARNING] Corrupted STDOUT by directly writing to native stream",
                                "[ERROR] There was an error in the forked process", "[INFO] BUILD FAILURE",
                                "[INFO] --- maven-jar-plugin:3.3.0:jar (default-jar) @ demo ---", "output of a test"}) {
    const std::string text = "[INFO]  T E S T S\n[INFO] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n" +
                             std::string(next) + "\n[INFO] Results:\n";
    EXPECT_EQ(MavenPlugin::compress_junit_output(lines_of(text), 0).consumed, 2u) << next;
  }
}

// Without totals there is nothing to put in place of the section. The step consumes nothing, and a
// log cut off in the middle of its tests keeps its lines.
TEST(MavenJunit, NoTotalsNoFold) {
  EXPECT_EQ(MavenPlugin::compress_junit_output(lines_of("[INFO]  T E S T S\n"), 0).consumed, 0u);
  EXPECT_EQ(MavenPlugin::compress_junit_output(lines_of("[INFO]  T E S T S\n[INFO] Running a.B\nplain\n"), 0).consumed,
            0u);
}

// The next module's section and everything between stays.
TEST(MavenJunit, LaterModulesStay) {
  const std::string log = padded(
      "[INFO]  T E S T S\n"
      "[INFO] Results:\n"
      "[INFO] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n"
      "[INFO] Building web 1.0\n"
      "[INFO]  T E S T S\n"
      "[INFO] Results:\n"
      "[ERROR] Tests run: 2, Failures: 0, Errors: 1, Skipped: 0\n"
      "[INFO] BUILD FAILURE\n");
  // Each module's section folds on its own, with the module banner left between them. The summary
  // adds them up: 1 and 2 make 3 tests, and the one test in error counts as failed.
  EXPECT_EQ(compress(log), padded_result("[JUNIT] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n"
                                         "[INFO] Building web 1.0\n"
                                         "[JUNIT] Tests run: 2, Failures: 0, Errors: 1, Skipped: 0\n"
                                         "[INFO] BUILD FAILURE\n"
                                         "[MAVEN] BUILD FAILURE, 3 tests (1 failed)\n"));
}

// The list is changed in place, and an empty one is allowed. Entries are compared exactly, so a
// different letter case or a trailing blank makes a separate entry.
TEST(MavenFailedTests, RepeatsGoFirstOccurrencesStayInOrder) {
  std::vector<std::string> none;
  remove_repeated_entries(none);
  EXPECT_TRUE(none.empty());
  std::vector<std::string> list = {"a", "b", "a", "c", "b"};
  remove_repeated_entries(list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> near = {"Test.a", "test.a", "Test.a "};
  remove_repeated_entries(near);
  EXPECT_EQ(near.size(), 3u);
}

// ---- Build summary ----------------------------------------------------------------------------------

struct SummaryCase {
  const char* name;
  std::string_view log;
  // An empty text means that no summary is written, which is the case when the log has no build
  // banner.
  std::string_view summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class MavenSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// The log is passed to the function directly, so the length limit for whole slices does not apply
// and the cases can be short.
TEST_P(MavenSummaryTest, ReadsTheWholeLog) {
  EXPECT_EQ(MavenPlugin::extract_build_summary(GetParam().log), GetParam().summary);
}

// The summary needs a banner, and the last one wins. A colon follows it when a compiler or warning
// count comes next, and a comma when the test count does. Compiler counts replace each other: 12,
// then `+3`, then `no` gives 3 and not 15. Test totals add up instead: 4 and 3 give 7 tests, and
// the line with `Time elapsed` adds nothing. A time field without a value is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, MavenSummaryTest,
    ::testing::Values(
        SummaryCase{"every_part",
                    "[INFO] Compiling 12 source files to /w/target/classes\n"
                    "[WARNING] 2 warnings\n"
                    "[INFO] Results:\n"
                    "[ERROR] Tests run: 5, Failures: 1, Errors: 0, Skipped: 0\n"
                    "[INFO] BUILD FAILURE\n"
                    "[INFO] Total time:  3.210 s\n",
                    "[MAVEN] BUILD FAILURE: 12 classes compiled, 2 warnings, 5 tests (1 failed) (3.210 s)\n"},
        SummaryCase{"totals_before_results_do_not_count",
                    "[INFO] Tests run: 5, Failures: 0, Errors: 0, Skipped: 0\n[INFO] BUILD SUCCESS\n",
                    "[MAVEN] BUILD SUCCESS\n"},
        SummaryCase{"banner_only", "[INFO] BUILD SUCCESS\n", "[MAVEN] BUILD SUCCESS\n"},
        SummaryCase{"no_banner_no_summary", "[WARNING] 4 warnings\n", ""},
        SummaryCase{"second_compiler_count_wins",
                    "[INFO] Compiling 12 source files to a\n[INFO] Compiling +3 source files to b\n"
                    "[INFO] Compiling no source files\n[INFO] BUILD SUCCESS\n",
                    "[MAVEN] BUILD SUCCESS: 3 classes compiled\n"},
        SummaryCase{"later_banner_wins", "[INFO] BUILD FAILURE\n[INFO] BUILD SUCCESS\n", "[MAVEN] BUILD SUCCESS\n"},
        SummaryCase{"empty_time", "[INFO] BUILD SUCCESS\n[INFO] Total time: \n", "[MAVEN] BUILD SUCCESS\n"},
        // Every module's results block counts once, and a test in error has
        // failed: a reactor build is never "0 failed" when one module failed.
        SummaryCase{"modules_add_up",
                    "[INFO] Results:\n[ERROR] Tests run: 4, Failures: 0, Errors: 2, Skipped: 0\n"
                    "[INFO] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 1 s - in a.B\n"
                    "[INFO] Results:\n[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"
                    "[INFO] BUILD FAILURE\n",
                    "[MAVEN] BUILD FAILURE, 7 tests (2 failed)\n"}),
    test_support::CaseName{});

// ---- Error signal ---------------------------------------------------------------------------------

TEST(MavenErrorSignal, LostErrorWordsBringBackTheFirstErrorLine) {
  // The first error line is appended without its outer blanks, and the second one is not. The next
  // case shows that a line feed is put in first when the rewrite does not end with one. Nothing is
  // added when the rewrite already has an error word, in lower case too, or when the input has
  // none.
  EXPECT_EQ(keep_maven_error_signal("ok\n  [ERROR] broken build  \n[ERROR] again\n", "ok\n"),
            "ok\n[ERROR] broken build\n");
  EXPECT_EQ(keep_maven_error_signal("[ERROR] broken\n", "summary"), "summary\n[ERROR] broken\n");
  EXPECT_EQ(keep_maven_error_signal("[ERROR] broken\n", "[MAVEN] error kept\n"), "[MAVEN] error kept\n");
  EXPECT_EQ(keep_maven_error_signal("all fine\n", "fine\n"), "fine\n");
}

// "Errors: 0" is neither an error in the input nor a sign of one in the
// rewrite; "Errors: 1" is.
TEST(MavenErrorSignal, CounterFieldsAreNoErrors) {
  EXPECT_EQ(keep_maven_error_signal("[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n", "[JUNIT] x\n"),
            "[JUNIT] x\n");
  EXPECT_EQ(keep_maven_error_signal("[ERROR] crashed\n", "[JUNIT] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n"),
            "[JUNIT] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n[ERROR] crashed\n");
  EXPECT_EQ(keep_maven_error_signal("[ERROR] crashed\n", "[JUNIT] Tests run: 1, Failures: 0, Errors: 1, Skipped: 0\n"),
            "[JUNIT] Tests run: 1, Failures: 0, Errors: 1, Skipped: 0\n");
}

TEST(MavenErrorSignal, NeverClaimsNoErrors) {
  const std::string log = padded(
      "[ERROR] /w/A.java:[1,1] cannot find symbol\n"
      "[INFO] -------------------------------------------------------------\n"
      "[INFO] BUILD FAILURE\n");
  // This log ran no tests, so a zero error counter in the output would be a false statement about
  // a failed build. The compiler error itself must still be there, with its place.
  const std::string out = compress(log);
  EXPECT_EQ(out.find("Errors: 0"), std::string::npos);
  EXPECT_NE(out.find("[JAVAC] Error: cannot find symbol in /w/A.java:1:1\n"), std::string::npos);
}

// ---- Real mvn runs ------------------------------------------------------------------------------

TEST(MavenReal, WarningsBuildFoldsCompilerAndTestOutput) {
  const std::string out = compress(real("reactor_install_javac_warnings_success.txt"));
  EXPECT_NE(out.find("[JAVAC] Warning: found raw type: java.util.List in "
                     "/tmp/mfx/proj/core/src/main/java/com/example/shop/core/Cart.java:10:19 "
                     "(1 similar warnings suppressed)\n"),
            std::string::npos);
  // The warning in the second file has the same message, so it is part of the count of similar
  // warnings and its own line must be gone.
  EXPECT_EQ(out.find("[WARNING] /tmp/mfx/proj/core/src/main/java/com/example/shop/core/Discount.java"),
            std::string::npos);
  EXPECT_NE(out.find("[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"), std::string::npos);
  EXPECT_NE(out.find("[JUNIT] Tests run: 2, Failures: 0, Errors: 0, Skipped: 0\n"), std::string::npos);
  for (std::string_view kept : {"[INFO] Building jar: /tmp/mfx/proj/core/target/shop-core-1.0.0-SNAPSHOT.jar\n",
                                "[INFO] Reactor Summary for shop-parent 1.0.0-SNAPSHOT:\n", "[INFO] BUILD SUCCESS\n"}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept;
  }
  // The modules report 3 and 2 tests, which add up to 5. The class count is not a sum, since a
  // later compiler line replaces an earlier one.
  EXPECT_TRUE(out.ends_with("[MAVEN] BUILD SUCCESS: 2 classes compiled, 5 tests (0 failed) (22.610 s)\n")) << out;
}

TEST(MavenReal, FailingTestsKeepEveryFailure) {
  const std::string out = compress(real("reactor_install_surefire_failures.txt"));
  EXPECT_NE(out.find("[JUNIT] Tests run: 6, Failures: 1, Errors: 1, Skipped: 1\n"), std::string::npos);
  for (std::string_view kept :
       {"[ERROR] checkoutAppliesDiscount(com.example.shop.web.CheckoutControllerTest)",
        "java.lang.AssertionError: expected:<170> but was:<180>\n",
        "java.lang.NullPointerException: Cannot invoke \"Object.hashCode()\" because \"price\" is null\n",
        "[INFO] BUILD FAILURE\n",
        "[ERROR] Failed to execute goal org.apache.maven.plugins:maven-surefire-plugin:2.22.3:test (default-test) "
        "on project shop-web: There are test failures.\n"}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept;
  }
  // Stack frames are dropped while the exception messages checked above remain, so the cause of
  // each failure can still be read.
  EXPECT_EQ(out.find("\tat com.example"), std::string::npos);
  // One failure and one error in the module with 6 tests make the 2 failed. The other 3 of the 9
  // tests come from the rest of the build.
  EXPECT_TRUE(out.ends_with("[MAVEN] BUILD FAILURE: 2 classes compiled, 9 tests (2 failed) (21.758 s)\n")) << out;
}

TEST(MavenReal, CompileErrorsKeepEveryErrorLine) {
  const std::string out = compress(real("reactor_install_javac_errors.txt"));
  // Three detail lines, `required`, `found` and `reason`, are joined into one below the error.
  EXPECT_NE(out.find("[JAVAC] Error: method apply in class com.example.shop.core.Discount cannot be applied to given "
                     "types; in /tmp/mfx/proj/web/src/main/java/com/example/shop/web/CheckoutController.java:12:24\n"
                     "  required: int,int found:    int,int,java.lang.String reason: actual and formal argument "
                     "lists differ in length\n"),
            std::string::npos);
  // The count and the heading end the error block instead of being consumed by it, so they are
  // copied, including the blank before their line feeds.
  for (std::string_view kept : {"[INFO] 2 errors \n", "[ERROR] COMPILATION ERROR : \n", "[INFO] BUILD FAILURE\n",
                                "[ERROR]   mvn <args> -rf :shop-web\n"}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept;
  }
}

TEST(MavenReal, FirstRunFoldsItsDownloads) {
  const std::string input = real("reactor_install_first_run_downloads.txt");
  const std::string out = compress(input);
  // The output must be smaller than a fifth of the input. Multiplying the output size avoids the
  // rounding that an integer division of the input size would bring.
  EXPECT_LT(out.size() * 5, input.size());
  EXPECT_NE(out.find("[MAVEN] Resolving 24 dependencies (details suppressed)\n"), std::string::npos);
  EXPECT_NE(out.find("[MAVEN] BUILD SUCCESS: 2 classes compiled, 5 tests (0 failed) (22.540 s)\n"), std::string::npos);
}

}  // namespace
}  // namespace quellarix::plugins::maven_plugin
