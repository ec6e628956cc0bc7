#include "plugins/smart_path_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"

namespace quellarix::plugins::smart_path_plugin {
namespace {

using test_support::PluginHarness;
using test_support::slice_of;

constexpr std::optional<float> kHigh = SmartPathPlugin::kHighConfidence;
constexpr std::optional<float> kLow = SmartPathPlugin::kLowConfidence;

TEST(SmartPathPluginTest, NameAndPriority) {
  SmartPathPlugin p;
  EXPECT_EQ(p.name(), "smart_path");
  EXPECT_EQ(p.priority(), 250);
  EXPECT_TRUE(p.next_plugins().empty());
  EXPECT_FLOAT_EQ(*kHigh, 0.9f);
  EXPECT_FLOAT_EQ(*kLow, 0.15f);
}

TEST(SmartPathPluginTest, Detection) {
  struct Case {
    std::string text;
    std::optional<float> confidence;
  };
  const std::vector<Case> cases = {
      {"hello world", std::nullopt},
      {"", std::nullopt},
      {"copied /srv/app/main.c to /srv/app/out", kHigh},
      {"C:\\Users\\dev\\file.txt", kHigh},
      // Diagnostic anchors.
      {"src/main.rs:3:5\n  --> src/lib.rs:10:1", kLow},
      {"a/b.c\nwarning: unused", kLow},
      {"a/b.c\n\tnote: here", kLow},
      {"a/b.c\nerror[E0308]: mismatched types", kLow},
      {"a/b.c\nError: capitalised is no anchor", kHigh},
      {"a/b.c\nerror", kHigh},
      // Foreign anchors, one row of the table each.
      // A stream of JSON records is the record plugin's.
      {"{\"msg\":\"GET /api/orders\"}\n{\"msg\":\"POST /api/orders\"}\n", kLow},
      {"{\"url\":\"/a\"}\nplain /b\n", kHigh},
      {"/a/b\ngoroutine 1 [running]:", kLow},
      {"/a/b\ngoroutine 1 running:", kHigh},
      {"/a/b\n   Compiling foo v0.1.0 (/src/foo)", kLow},
      {"/a/b\nFinished `dev` profile [unoptimized] target(s) in 1.2s", kLow},
      {"/a/b\nrunning 3 tests", kLow},
      {"/a/b\nok test result: ok. 3 passed", kLow},
      {"/a/b\n=> [internal] load build definition", kLow},
      {"/a/b\n#12 [internal] load metadata", kLow},
      {"/a/b\n#1a [internal] load metadata", kHigh},
      {"/a/b\n# [internal]", kHigh},
      {"/a/b\nfailed to solve: process did not complete", kLow},
      {"/a/b\nwriting image sha256:abc", kLow},
      {"/a/b\nnaming to docker.io/library/app:latest", kLow},
      {"/a/b\nnaming to example.com/app", kHigh},
      {"/a/b\nCONTAINER ID   IMAGE", kLow},
      {"/a/b\nkubectl apply -f x.yaml", kLow},
      {"/a/b\ndeployment.apps/web configured", kLow},
      {"/a/b\nstatefulset.apps/db created", kLow},
      {"/a/b\ndaemonset.apps/agent unchanged", kLow},
      {"/a/b\nwaiting for deployment \"web\" rollout", kLow},
      {"/a/b\nerror: deployment \"web\" exceeded", kLow},
      {"/a/b\nrun docker buildx bake", kLow},
      {"/a/b\nrun docker-compose up", kLow},
      {"at Object.<anonymous> (/app/index.js:4:9)", kLow},
      {"at foo /app/x", kHigh},
      {"at foo (/app/x.py:3)", kHigh},
      {"/a/b\n    at async main", kLow},
      {"node_modules/x/index.js", kLow},
      {"/a/b\nnpm ERR! code 1", kLow},
      {"/a/b\nnpm_config_cache=/tmp", kLow},
      {"/a/b\npnpm install", kLow},
      {"/a/b\nyarn add x", kLow},
      {"/a/b\nnpx tsc", kLow},
      {"/a/b\nError: Cannot find module node:internal/x", kLow},
      {"/a/b\n  internal/modules/cjs/loader.js:1", kLow},
      {"/a/b\nrun jest now", kLow},
      {"/a/b\njest --ci", kLow},
      {"/a/b\nPASS src/a.test.js", kLow},
      {"/a/b\nFAIL src/a.test.js", kLow},
      {"/a/b\nsee eslintrc", kLow},
      {"/a/b\nwebpack 5 compiled", kLow},
      {"/a/b\nvitest run", kLow},
      // Maven and Gradle build logs.
      {"/a/b\n[INFO] Building jar: /a/b/x.jar", kLow},
      {"/a/b\n> Task :app:compileJava", kLow},
      {"/a/b\n[INFO] Installing /a/b/pom.xml", kHigh},
      // Prefixes are case-sensitive and apply after leading white space only.
      {"/a/b\ncompiling foo", kHigh},
      {"/a/b\nsaid npm install", kHigh},
      {"/a/b\n\u00a0 kubectl get pods", kLow},
  };
  SmartPathPlugin p;
  for (const Case& c : cases) EXPECT_EQ(p.detect(slice_of(c.text)), c.confidence) << c.text;
}

TEST(SmartPathPluginTest, DiagnosticAnchorNeedsTheWholePrefix) {
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("x\n  --> a.rs:1:1\n"));
  EXPECT_TRUE(SmartPathPlugin::has_diagnostic_anchor("help:"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("help"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("-- > a"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor("the error: inside"));
  EXPECT_FALSE(SmartPathPlugin::has_diagnostic_anchor(""));
}

TEST(SmartPathPluginTest, SharedDirectoryBecomesOneReferenceAndRestores) {
  const std::string text = "cp /home/user/project/src/main.c /home/user/project/src/util.c";
  SmartPathPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  core::plugin::CompressResult r = h.run(p, text);
  test_support::expect_plain_text_result(r, "smart_path");
  EXPECT_EQ(r.tokens[0].str(), "cp $P1/main.c $P1/util.c");
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  EXPECT_EQ(dict.paths.at("$P1"), "/home/user/project/src");
  // Restoration is the core's expansion; the plugin's own step is a copy.
  const std::string restored = p.decompress(r.tokens[0].str(), dict);
  EXPECT_EQ(restored, "cp $P1/main.c $P1/util.c");
  EXPECT_EQ(dict.resolve_or_self(restored), text);
}

TEST(SmartPathPluginTest, Compression) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"no_paths", "hello world", "hello world"},
      {"empty", "", ""},
      // Only a diagnostic text is rebuilt: gutter lines go, every line ends
      // with a line feed, CRLF included.
      {"diagnostic_gutter_dropped", "error: x\n  |\n  --> a/b.rs:1:1",
       "error: x\n  --> a/b.rs:1:1\n"},
      {"diagnostic_crlf", "warning: y\r\n | gutter\r\nplain\r\n", "warning: y\nplain\n"},
      {"gutter_kept_without_anchor", "x | y\n| z\n", "x | y\n| z\n"},
      {"short_path_stays", "see /a/b", "see /a/b"},
      {"line_ends_kept", "mv /var/lib/service/data.db /var/lib/service/old.db\r\n",
       "mv $P1/data.db $P1/old.db\r\n"},
  };
  SmartPathPlugin p;
  for (const Case& c : cases) {
    PluginHarness h = PluginHarness::with_dictionary();
    EXPECT_EQ(h.compress_text(p, c.input), c.output) << c.name;
  }
}

TEST(SmartPathPluginTest, WithoutDictionaryTheTextStays) {
  SmartPathPlugin p;
  PluginHarness h;
  const std::string text = "cp /home/user/project/src/main.c /home/user/project/src/util.c";
  EXPECT_EQ(h.compress_text(p, text), text);
}

}  // namespace
}  // namespace quellarix::plugins::smart_path_plugin
