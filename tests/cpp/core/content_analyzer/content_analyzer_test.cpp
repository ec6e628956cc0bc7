/*
 * Checks how texts are recognised by kind and which plugin names are hinted for them. Two tables
 * feed the sniffing functions directly, and the later tests go through ContentAnalyzer, where the
 * same texts come back as plugin names or categories. Real tool outputs are then cut into pieces
 * to hold may_name against the hints actually given. The last test compares a reused analyser, and
 * copies of it in several threads, with fresh ones, so it depends on document_category and
 * candidate_plugins_for_slice being callable on a const object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/content_analyzer/types.hpp"

namespace quellarix::core::content_analyzer {
namespace {

// Runs a fresh analyser on each call, so no earlier text can influence the answer. The names are
// copied into owned strings, which lets the tests compare them with plain string vectors in order.
std::vector<std::string> hints_for(const std::string& text) {
  text_slicer::Slice slice;
  slice.content = text;
  auto names = ContentAnalyzer{}.candidate_plugins_for_slice(slice);
  return {names.begin(), names.end()};
}

TEST(IniTomlSniffTest, Table) {
  struct Case { std::string text; bool expected; };
  const std::vector<Case> cases = {
      {"name = x\nversion = 1\nedition = 2021", true},
      {"[package]\nname = 1", true},
      {"a = 1\nb = 2", false},
      {"[tool.poetry-x]", false},
      {"[[bin]]\nname = 1", false},
      {"[my section]\nname = 1", false},
      {"[core] # comment\nname = 1", true},
      {"export PATH=/usr/bin\n[s]", true},
      {"if [ a = b ]\n[s]", false},
      {"=x\n[s]", false},
      {"  ; comment\n# c\n[s]\n\t key = v", true},
      {std::string(40, '\n') + "a = 1\nb = 2\nc = 3", false},
      {std::string(37, '\n') + "a = 1\nb = 2\nc = 3", true},
      {"key\u00a0= v\n[s]", true},
  };
  for (const auto& c : cases) EXPECT_EQ(methods::sniff_ini_toml(c.text), c.expected) << c.text;
}

TEST(AnchoredCategoryTest, Table) {
  using content_classifier::Category;
  auto lines = [](size_t blank_before, const std::string& line) {
    return std::string(blank_before, '\n') + line + "\n";
  };
  struct Case { std::string text; std::optional<Category> expected; };
  const std::vector<Case> cases = {
      {"    dotnet test --no-build", Category::dotnet},
      {"dotnet test", std::nullopt},
      {"Test run for /src/App.Tests/bin/App.Tests.dll (.NETCoreApp,Version=v8.0)", Category::dotnet},
      {"Test run for /src/App.Tests/bin/App.Tests (.NETCoreApp,Version=v8.0)", std::nullopt},
      {lines(11, "error[E0308]: mismatched types"), Category::cargo},
      {lines(12, "error[E0308]: mismatched types"), std::nullopt},
      {"error[E0308] mismatched types", std::nullopt},
      {"error[E0308]: x\n" + lines(8, "dotnet test x"), Category::dotnet},
      {"error[E0308]: x\n" + lines(9, "dotnet test x"), Category::cargo},
      // A record of a provider's log export, whatever else its records hold.
      {R"({"textPayload":"Booting worker","logName":"projects/p/logs/run"})", Category::cloud_log},
      {R"({"insertId":"1","httpRequest":{"status":500},"logName":"projects/p/logs/requests"})",
       Category::cloud_log},
      {lines(3, R"(  {"@message": "START RequestId: 1", "@logStream": "s"})"), Category::cloud_log},
      {R"({"time":"t","resourceId":"/SUBSCRIPTIONS/1/RG/x","category":"FunctionAppLogs"})", Category::cloud_log},
      {lines(12, R"({"textPayload":"late"})"), std::nullopt},
      // An application's own records, or the member named inside a message.
      {R"({"level":"info","msg":"saved","logger":"db"})" "\n", std::nullopt},
      {R"({"level":30,"msg":"textPayload is empty"})", std::nullopt},
      {R"(log = {"textPayload": "x"})", std::nullopt},
      {R"({"httpRequest":{"status":200},"timestamp":"t"})", std::nullopt},
      // The earlier anchors come first, wherever their lines stand.
      {"dotnet test x\n" R"({"textPayload":"x"})", Category::dotnet},
      {R"({"textPayload":"x"})" "\nerror[E0308]: x", Category::cargo},
      {R"({"textPayload":"x"})" "\n" + lines(9, "dotnet test x"), Category::cloud_log},
      // Leading white space of any script is passed over.
      {"\u00a0\tdotnet test x", Category::dotnet},
      {"\u3000error[E0308]: x", Category::cargo},
      {" \t\u2003 dotnet test x", Category::dotnet},
  };
  for (const auto& c : cases) EXPECT_EQ(methods::anchored_category(c.text), c.expected) << c.text;
}

TEST(ContentAnalyzerTest, SliceHints) {
  EXPECT_EQ(hints_for("name = x\nversion = 1\nedition = 2021"), std::vector<std::string>{"toml_ini"});
  EXPECT_EQ(hints_for(std::string(11, '\n') + "error[E0308]: mismatched types"),
            std::vector<std::string>{"rust_go"});
  EXPECT_EQ(hints_for("dotnet test x\n"), std::vector<std::string>{"dotnet"});
  EXPECT_EQ(hints_for(R"({"textPayload":"x","logName":"projects/p/logs/run"})"),
            std::vector<std::string>{"cloud_log"});
  // A linker failure goes to the classifier, which proposes the compiler plugin.
  const auto gcc = hints_for("undefined reference to foo_bar\ncollect2: error: ld returned 1 exit status");
  // Must stop the test here, since front() on an empty result is undefined. Only the first name is
  // compared, so further candidates may follow it.
  ASSERT_FALSE(gcc.empty());
  EXPECT_EQ(gcc.front(), "gcc_log");
  EXPECT_TRUE(hints_for("").empty());
}

// The dispatcher skips the hints when no candidate behind the first may be
// named by them: every name they give, for the texts of real tool outputs
// and their paragraphs, is one may_name accepts; plugins that no hint
// names are turned down.
TEST(ContentAnalyzerTest, MayNameCoversEveryHint) {
  const std::filesystem::path root = std::filesystem::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real";
  size_t texts = 0;
  // Throws when the directory is missing, which fails the test instead of leaving it with nothing
  // to check.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The opening 64 KiB stand for a whole document; the paragraphs added below stand for slices.
    std::vector<std::string> pieces = {whole.substr(0, 65536)};
    // Each paragraph keeps its first newline and the second is skipped: "ab\n\ncd" gives "ab\n"
    // (blank 2, end 3), then resumes at 4 with "cd". End is always past at, so the loop advances
    // and no piece is empty. The limit of 200 includes the opening piece.
    for (size_t at = 0; at < whole.size() && pieces.size() < 200;) {
      const size_t blank = whole.find("\n\n", at);
      const size_t end = blank == std::string::npos ? whole.size() : blank + 1;
      pieces.push_back(whole.substr(at, std::min<size_t>(end - at, 4096)));
      at = end + 1;
    }
    for (const std::string& piece : pieces) {
      ++texts;
      for (const std::string& name : hints_for(piece)) {
        EXPECT_TRUE(ContentAnalyzer::may_name(name)) << name << " in " << entry.path();
      }
    }
  }
  // Guards against a nearly empty directory passing unnoticed. One file gives at most 200 pieces,
  // so at least two are needed.
  EXPECT_GT(texts, 200u);
  for (std::string_view named : {"toml_ini", "rust_go", "dotnet", "cloud_log", "gcc_log", "nodejs", "node_error"}) {
    EXPECT_TRUE(ContentAnalyzer::may_name(named)) << named;
  }
  // "gcc" is here because names must match whole: it is only the beginning of the accepted
  // "gcc_log".
  for (std::string_view never : {"smart_path", "generic_text", "yaml", "json", "shell_session", "", "gcc"}) {
    EXPECT_FALSE(ContentAnalyzer::may_name(never)) << never;
  }
}

TEST(ContentAnalyzerTest, DocumentCategoryAndSkin) {
  using content_classifier::Category;
  ContentAnalyzer analyzer;
  EXPECT_EQ(analyzer.document_category("error[E0308]: mismatched types"), Category::cargo);
  // A category does not imply a skin: the same text that is cargo above has none.
  EXPECT_EQ(analyzer.document_skin("error[E0308]: mismatched types"), std::nullopt);
  EXPECT_EQ(analyzer.document_category(""), std::nullopt);
  const std::string syslog =
      "Jan 12 10:00:01 host sshd[1234]: Accepted publickey for root from 10.0.0.1 port 22 ssh2\n"
      "Jan 12 10:00:02 host systemd[1]: Started Session 5 of user root.\n"
      "Jan 12 10:00:03 host kernel: [12345.678] eth0: link up\n"
      "Jan 12 10:00:04 host CRON[99]: (root) CMD (run-parts /etc/cron.hourly)\n";
  const auto skin = analyzer.document_skin(syslog);
  ASSERT_TRUE(skin.has_value());
  EXPECT_EQ(*skin, Category::syslog);
}

// The analyser keeps its last classification: whatever order texts come in,
// from one thread or several sharing copies of one analyser, each answer is
// the one a fresh analyser gives, and the one the classifier itself gives.
TEST(ContentAnalyzerTest, KeptClassificationNeverAnswersForAnotherText) {
  using content_classifier::Category;
  // The first two texts differ only in the final newline, so a kept result matched on anything
  // less than the full text could be caught.
  const std::vector<std::string> texts = {
      "Jan 12 10:00:01 host sshd[1234]: Accepted publickey for root from 10.0.0.1 port 22 ssh2\n",
      "Jan 12 10:00:01 host sshd[1234]: Accepted publickey for root from 10.0.0.1 port 22 ssh2",
      "src/main.c:3:5: error: unknown type name 'foo'\n",
      "[INFO] BUILD FAILURE\n[ERROR] Failed to execute goal org.apache.maven.plugins\n",
      "",
      std::string(20000, 'x') + " npm ERR! code E404\n",
  };
  std::vector<std::optional<Category>> expected;
  for (const std::string& text : texts) expected.push_back(ContentAnalyzer{}.document_category(text));
  const ContentAnalyzer shared;
  const auto check = [&](const ContentAnalyzer& analyzer, size_t seed) {
    for (size_t n = 0; n < 60; ++n) {
      // Since 7 % 6 is 1, the index moves on by one, and by one more at every third n: seed 0
      // gives 0, 1, 2, 4, 5, 0, 2. Successive rounds therefore never use the same text, and a text
      // does not always follow the same one.
      const size_t k = (n * 7 + seed + n / 3) % texts.size();
      EXPECT_EQ(analyzer.document_category(texts[k]), expected[k]) << k;
      text_slicer::Slice slice;
      slice.content = texts[k];
      const auto fresh = ContentAnalyzer{}.candidate_plugins_for_slice(slice);
      const auto kept = analyzer.candidate_plugins_for_slice(slice);
      EXPECT_EQ(std::vector<std::string_view>(kept.begin(), kept.end()),
                std::vector<std::string_view>(fresh.begin(), fresh.end()))
          << k;
    }
  };
  check(shared, 0);
  std::vector<std::thread> threads;
  // The copy is made inside the thread, so several threads may copy from shared at once. The
  // number t is captured by value because the loop changes it; its seed starts each thread at a
  // different text.
  for (size_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { check(ContentAnalyzer(shared), t + 1); });
  // Joining here keeps shared, check, texts and expected alive for as long as the threads refer to
  // them.
  for (std::thread& th : threads) th.join();
}

}  // namespace
}  // namespace quellarix::core::content_analyzer
