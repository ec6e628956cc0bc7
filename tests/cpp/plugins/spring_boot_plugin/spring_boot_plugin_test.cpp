/*
 * Checks how Spring Boot startup logs and Maven download lines are scored, shortened and
 * normalised. Most compression tests call methods::compact_spring_output directly, either through
 * compact(), which supplies a fresh dictionary, or with a harness of their own when they read the
 * dictionary afterwards or do without one. The sample lines are shared between detection and
 * compression, so editing one changes the expected results of both.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/spring_boot_plugin/methods.hpp"
#include "plugins/spring_boot_plugin/plugin.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::spring_boot_plugin {
namespace {

using test_support::PluginHarness;

// The logger column is padded with blanks up to the colon. Those blanks belong to the sample, and
// the rewrite has to drop them along with the timestamp, level, process number and thread.
constexpr std::string_view kStartLine =
    "2024-01-15T10:23:45.123+01:00  INFO 48213 --- [           main] com.example.demo.DemoApplication         "
    ": Starting DemoApplication using Java 17.0.9\n";
constexpr std::string_view kExecutorLine =
    "2024-01-15T10:23:46.300+01:00  INFO 48213 --- [           main] o.s.s.concurrent.ThreadPoolTaskExecutor  "
    ": Initializing ExecutorService 'applicationTaskExecutor'\n";
// This line differs from the other console samples by its WARN level and a "$" in the logger. It
// must gain no score in detection and pass through compression byte for byte.
constexpr std::string_view kWarnLine =
    "2024-01-15T10:23:46.500+01:00  WARN 48213 --- [           main] JpaBaseConfiguration$JpaWebConfiguration "
    ": spring.jpa.open-in-view is enabled by default.\n";
constexpr std::string_view kDownloading =
    "Downloading from central: https://repo.maven.apache.org/maven2/org/springframework/boot/"
    "spring-boot-starter-parent/3.2.0/spring-boot-starter-parent-3.2.0.pom\n";
// Names the same file as kDownloading, so both lines can share one path reference. The size and
// speed in parentheses must survive.
constexpr std::string_view kDownloaded =
    "Downloaded from central: https://repo.maven.apache.org/maven2/org/springframework/boot/"
    "spring-boot-starter-parent/3.2.0/spring-boot-starter-parent-3.2.0.pom (13 kB at 45 kB/s)\n";

// Each call builds a new dictionary, so numbering starts again at $P1, $PK1 and $M1. The
// dictionary is gone on return; a test that looks up entries needs its own harness.
std::string compact(std::string_view text, SpringBootOptions options = {}) {
  PluginHarness h = PluginHarness::with_dictionary();
  return methods::compact_spring_output(text, h.dict(), options);
}

TEST(SpringBootPlugin, NameAndPriority) {
  const SpringBootPlugin plugin;
  EXPECT_EQ(plugin.name(), "spring_boot");
  EXPECT_EQ(plugin.priority(), 115);
  EXPECT_TRUE(plugin.options().compact_downloads && plugin.options().compact_lifecycle &&
              plugin.options().reference_loggers);
}

// ---- Detection -----------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string text;
  std::optional<float> confidence;
};

class SpringBootDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(SpringBootDetect, Scores) {
  EXPECT_EQ(PluginHarness().detect(SpringBootPlugin(), GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpringBootDetect,
    ::testing::Values(
        DetectCase{"nothing", "hello\n", std::nullopt},
        DetectCase{"banner_only", " :: Spring Boot ::                (v3.2.0)\n", std::nullopt},
        DetectCase{"downloads", std::string(kDownloading), 0.6f},
        DetectCase{"console_line", std::string(kStartLine), 0.4f},
        DetectCase{"banner_and_console", " :: Spring Boot ::  (v3.2.0)\n" + std::string(kStartLine), 0.9f},
        DetectCase{"downloads_and_console", std::string(kDownloaded) + std::string(kStartLine), 1.0f},
        DetectCase{"banner_and_downloads", "Starting application\n" + std::string(kDownloaded), 1.0f},
        DetectCase{"all_three", " :: Spring Boot ::\n" + std::string(kDownloaded) + std::string(kStartLine), 1.0f},
        // WARN is no console level here; "Downloaded from" needs its exact case.
        DetectCase{"warn_line_only", std::string(kWarnLine), std::nullopt},
        DetectCase{"lower_case_download", "downloaded from central: https://x/y\n", std::nullopt}),
    test_support::CaseName{});

// ---- Compression ---------------------------------------------------------------

TEST(SpringBootCompress, DownloadLinesLoseTheColonAndKeepTheirNote) {
  // $P1 holds the URL up to its last slash, so the file name stays readable and the second line
  // reuses the reference.
  EXPECT_EQ(compact(std::string(kDownloading) + std::string(kDownloaded)),
            "Downloading from central $P1/spring-boot-starter-parent-3.2.0.pom\n"
            "Downloaded from central $P1/spring-boot-starter-parent-3.2.0.pom (13 kB at 45 kB/s)\n");
}

TEST(SpringBootCompress, DownloadLinesThatDoNotFitAreCopied) {
  // Each line breaks the expected form in one way: a prefix before the verb, trailing text outside
  // parentheses, or a scheme other than http and https. Such a line keeps even its colon.
  for (std::string_view line : {
           "[INFO] Downloading from central: https://repo.maven.apache.org/maven2/a/b/c.pom\n",
           "Downloaded from central: https://repo.maven.apache.org/maven2/a/b/c.pom took long\n",
           "Downloading from central: ftp://mirror/a/b/c.pom\n",
       }) {
    EXPECT_EQ(compact(line), line);
  }
}

TEST(SpringBootCompress, WithoutADictionaryTheUrlStays) {
  PluginHarness h;
  // Plain http and a repository name other than "central" are accepted. With no dictionary the
  // only saving is the colon.
  EXPECT_EQ(methods::compact_spring_output("Downloaded from my-repo: http://nexus.local/a/b.jar\n", h.dict(), {}),
            "Downloaded from my-repo http://nexus.local/a/b.jar\n");
}

TEST(SpringBootCompress, ConsoleLinesShrinkToLoggerAndMessage) {
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string out = methods::compact_spring_output(
      std::string(kStartLine) + std::string(kExecutorLine) + std::string(kWarnLine), h.dict(), {});
  // An executor or bean initialisation line shrinks to an indented note with the quoted name as a
  // macro, while an ordinary line keeps its logger, as a reference, and its message.
  EXPECT_EQ(out, "$PK1 Starting DemoApplication using Java 17.0.9\n  Init bean $M1\n" + std::string(kWarnLine));
  const auto dict = h.dictionary();
  EXPECT_EQ(dict.packages.at("$PK1"), "com.example.demo.DemoApplication");
  // The bean line's logger is registered too, though the line leaves it out.
  EXPECT_EQ(dict.packages.at("$PK2"), "o.s.s.concurrent.ThreadPoolTaskExecutor");
  EXPECT_EQ(dict.macros.at("$M1"), "applicationTaskExecutor");
}

TEST(SpringBootCompress, OptionsSwitchTheRewritesOff) {
  SpringBootOptions no_refs;
  no_refs.reference_loggers = false;
  // Turning logger references off spells out the logger but leaves the bean name as $M1, since
  // macros do not depend on that option.
  EXPECT_EQ(compact(std::string(kStartLine) + std::string(kExecutorLine), no_refs),
            "com.example.demo.DemoApplication Starting DemoApplication using Java 17.0.9\n  Init bean $M1\n");
  // With all three options off, the text must come back unchanged, padding and colons included.
  SpringBootOptions nothing{false, false, false};
  const std::string input = std::string(kDownloading) + std::string(kStartLine);
  EXPECT_EQ(compact(input, nothing), input);
}

TEST(SpringBootCompress, BeanInitialisationWithoutADictionary) {
  PluginHarness h;
  // Also covers a DEBUG level, a blank between date and time, an unpadded thread, and text after
  // the quoted name, which is dropped. The input has no final line feed, so neither has the
  // result.
  EXPECT_EQ(methods::compact_spring_output(
                "2024-01-15 10:00:00.000 DEBUG 7 --- [main] o.s.b.f.s.DefaultListableBeanFactory : "
                "Initializing Bean 'dataSource' now",
                h.dict(), {}),
            "  Init bean dataSource");
}

TEST(SpringBootCompress, LineEnds) {
  // "\r\n" inside the text becomes "\n"; the last line keeps the text's own ending.
  EXPECT_EQ(compact("a\r\nb\r\n"), "a\nb\r\n");
  EXPECT_EQ(compact("a\nb"), "a\nb");
  EXPECT_EQ(compact("\n\n"), "\n\n");
  PluginHarness h;
  // Empty input still yields a result with a first token, which holds an empty string.
  const auto result = h.run(SpringBootPlugin(), "");
  test_support::expect_plain_text_result(result, "spring_boot");
  EXPECT_EQ(result.tokens[0].str(), "");
}

TEST(SpringBootPlugin, DecompressLeavesTheTextAlone) {
  // Neither the $M1 reference nor the "\r\n" is touched by this call.
  EXPECT_EQ(SpringBootPlugin().decompress("  Init bean $M1\r\nx", {}), "  Init bean $M1\r\nx");
}

TEST(SpringBootPlugin, NormalizeMasksThreadsAndContexts) {
  const SpringBootPlugin plugin;
  // A thread name is masked only when the brackets enclose it exactly: "[ main ]" with inner
  // blanks stays, as does the unknown "[x]".
  EXPECT_EQ(plugin.normalize("[main] [http-nio-8080-exec-1] [x] [ main ]"),
            "[THREAD] [THREAD] [x] [ main ]");
  // A path segment of 10 hex digits is masked, while one of 3 and one of 17 are left alone, so the
  // length has both a lower and an upper limit. The slashes around the masked segment remain.
  EXPECT_EQ(plugin.normalize("GET /api/0badc0de12/items /abc/ /0123456789abcdef0/"),
            "GET /api/[CTX]/items /abc/ /0123456789abcdef0/");
}

}  // namespace
}  // namespace quellarix::plugins::spring_boot_plugin
