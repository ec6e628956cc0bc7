#include "plugins/privacy_plugin/types.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../plugin_harness.hpp"
#include "core/logging.hpp"

namespace quellarix::plugins::privacy_plugin {
namespace {

namespace fs = std::filesystem;
using test_support::PluginHarness;
using test_support::slice_of;

TEST(PrivacyPluginTest, NameAndPriority) {
  const PrivacyPlugin p = PrivacyPlugin::base();
  EXPECT_EQ(p.name(), "privacy");
  EXPECT_EQ(p.priority(), 0);
  EXPECT_TRUE(p.next_plugins().empty());
  EXPECT_EQ(p.decompress("[SEC] stays", {}), "[SEC] stays");
}

TEST(PrivacyPluginTest, DetectClaimsExactlyTheTextsRedactionChanges) {
  const PrivacyPlugin p = PrivacyPlugin::base();
  EXPECT_EQ(p.detect(slice_of("key AKIAIOSFODNN7EXAMPLE")), 1.0f);
  EXPECT_EQ(p.detect(slice_of("nothing secret here")), std::nullopt);
  EXPECT_EQ(p.detect(slice_of("")), std::nullopt);
}

TEST(PrivacyPluginTest, CompressionLegendAndMetadata) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"three_secrets_two_kinds", "key AKIAIOSFODNN7EXAMPLE\npassword=hunter22\ntoken=abcdef12",
       "key [AWSID]\npassword=[SEC]\ntoken=[SEC]\n[legend] [SEC]=secret-redaction "
       "[AWSID]=aws-access-key-id-redaction (irreversible)"},
      {"trailing_line_feed_gives_empty_line",
       "password=a1\ntoken=b2\nsecret=c3\n",
       "password=[SEC]\ntoken=[SEC]\nsecret=[SEC]\n\n[legend] [SEC]=secret-redaction (irreversible)"},
      {"two_markers_no_legend", "password=a1 AKIAIOSFODNN7EXAMPLE",
       "password=[SEC] [AWSID]"},
      {"single_marker", "Authorization: Bearer abcdefgh12345", "Authorization: Bearer [BEARER]"},
      // Markers already in the input count like any other.
      {"markers_in_input_count", "[PK] [PK] password=x1",
       "[PK] [PK] password=[SEC]\n[legend] [SEC]=secret-redaction [PK]=private-key-redaction "
       "(irreversible)"},
      {"nothing_redacted", "plain", "plain"},
  };
  const PrivacyPlugin p = PrivacyPlugin::base();
  for (const Case& c : cases) {
    PluginHarness h = PluginHarness::with_dictionary();
    core::plugin::CompressResult r = h.run(p, c.input);
    ASSERT_EQ(r.tokens.size(), 1u) << c.name;
    EXPECT_EQ(r.tokens[0].str(), c.output) << c.name;
    EXPECT_EQ(r.plugin_name, "privacy");
    const core::plugin::MetadataMap expected = {
        {"privacy.redacted", "true"},
        {"privacy.mode", "irreversible"},
        {"privacy.user_rule_count", "0"}};
    EXPECT_EQ(r.metadata, expected) << c.name;
  }
}

// Runs each test in a fresh temporary working directory, so the user files
// a test writes are the ones the plugin reads.
class PrivacyUserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("qx_privacy_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void write(std::string_view name, std::string_view content) {
    std::ofstream(std::string(name), std::ios::binary) << content;
  }

  fs::path previous_;
  fs::path dir_;
};

TEST_F(PrivacyUserFilesTest, PatternFileSkipsCommentsBlanksAndInvalidLines) {
  write(kUserPatternFile,
        "# internal identifiers\n\n   \n([unclosed\n  ACME-[0-9]+  \r\ninternal\\.example\\.com\n");
  const PrivacyPlugin p;
  EXPECT_EQ(p.user_rule_count(), 2u);
  EXPECT_EQ(p.redact_text("ticket ACME-42 on internal.example.com"), "ticket [UR] on [UR]");
  PluginHarness h = PluginHarness::with_dictionary();
  core::plugin::CompressResult r = h.run(p, "x");
  EXPECT_EQ(r.metadata->at("privacy.user_rule_count"), "2");
}

TEST_F(PrivacyUserFilesTest, AllowlistKeepsWholeUserMatchesOnly) {
  write(kUserPatternFile, "ACME-[0-9]+\n");
  write(kAllowlistFile, "# exempt\n ACME-42 \nAKIAIOSFODNN7EXAMPLE\nACME-4\n");
  const PrivacyPlugin p;
  EXPECT_EQ(p.redact_text("ACME-42 ACME-43 ACME-420"), "ACME-42 [UR] [UR]");
  // The allowlist never protects a built-in rule's match.
  EXPECT_EQ(p.redact_text("AKIAIOSFODNN7EXAMPLE"), "[AWSID]");
}

TEST_F(PrivacyUserFilesTest, UserRulesRunAfterBuiltInsAndCountInTheLegend) {
  write(kUserPatternFile, "ACME-[0-9]+\n");
  const PrivacyPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  EXPECT_EQ(h.compress_text(p, "ACME-1 password=pw1 ACME-2"),
            "[UR] password=[SEC] [UR]\n[legend] [UR]=user-rule-redaction [SEC]=secret-redaction "
            "(irreversible)");
}

TEST_F(PrivacyUserFilesTest, EmptyMatchingPatternInsertsAtEveryPosition) {
  write(kUserPatternFile, "x*\n");
  const PrivacyPlugin p;
  EXPECT_EQ(p.redact_text("ab"), "[UR]a[UR]b[UR]");
  EXPECT_EQ(p.redact_text("axxb"), "[UR]a[UR]b[UR]");
}

TEST_F(PrivacyUserFilesTest, UnreadableOrBrokenFilesCountAsEmpty) {
  PrivacyPlugin missing;
  EXPECT_EQ(missing.user_rule_count(), 0u);

  write(kUserPatternFile, "ACME-[0-9]+\n\xFF\xFE\n");
  write(kAllowlistFile, "ACME-1\n\xC3\n");
  PrivacyPlugin non_utf8;
  EXPECT_EQ(non_utf8.user_rule_count(), 0u);

  write(kUserPatternFile, "ACME-[0-9]+\n");
  EXPECT_EQ(PrivacyPlugin().redact_text("ACME-1"), "[UR]");  // the allowlist file is ignored whole

  fs::remove(kUserPatternFile);
  fs::create_directory(kUserPatternFile);
  EXPECT_EQ(PrivacyPlugin().user_rule_count(), 0u);
  EXPECT_TRUE(PrivacyPlugin::load_allowlist("no/such/file").empty());
}

TEST_F(PrivacyUserFilesTest, FilesAreReadAtEachConstruction) {
  write(kUserPatternFile, "alpha\n");
  const PrivacyPlugin first;
  write(kUserPatternFile, "alpha\nbeta\n");
  const PrivacyPlugin second;
  EXPECT_EQ(first.user_rule_count(), 1u);
  EXPECT_EQ(second.user_rule_count(), 2u);
  EXPECT_EQ(second.redact_text("alpha beta"), "[UR] [UR]");
}

TEST_F(PrivacyUserFilesTest, BuiltinRedactorIgnoresUserFiles) {
  write(kUserPatternFile, "ACME-[0-9]+\n");
  const PrivacyPlugin& redactor = BUILTIN_REDACTOR();
  EXPECT_EQ(&redactor, &BUILTIN_REDACTOR());
  EXPECT_EQ(redactor.user_rule_count(), 0u);
  EXPECT_EQ(redactor.redact_text("ACME-7 password=pw"), "ACME-7 password=[SEC]");
  EXPECT_EQ(PrivacyPlugin::base().user_rule_count(), 0u);
}

TEST(PrivacyPluginTest, MatchedTextNeverReachesTheLog) {
  auto logger = core::logging::logger("plugins::privacy_plugin::methods");
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  logger->sinks().push_back(sink);
  const auto old_level = logger->level();
  logger->set_level(spdlog::level::trace);

  const std::string text =
      "password=hunter22 AKIAIOSFODNN7EXAMPLE\n-----BEGIN PRIVATE KEY-----\nTUlJRXZRSUJBREFO\n";
  const PrivacyPlugin p = PrivacyPlugin::base();
  PluginHarness h = PluginHarness::with_dictionary();
  (void)p.detect(slice_of(text));
  (void)h.run(p, text);

  logger->set_level(old_level);
  logger->sinks().pop_back();
  const std::string log = captured.str();
  EXPECT_NE(log.find("redact_text"), std::string::npos);  // the sink did receive records
  EXPECT_NE(log.find("compress"), std::string::npos);
  for (std::string_view secret : {"hunter22", "AKIAIOSFODNN7EXAMPLE", "TUlJRXZRSUJBREFO", "password"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace quellarix::plugins::privacy_plugin
