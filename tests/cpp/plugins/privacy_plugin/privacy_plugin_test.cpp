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
      // The legend ends with the line end the slice ended with, so that
      // what follows the slice starts a line.
      {"trailing_line_feed_gives_empty_line",
       "password=a1\ntoken=b2\nsecret=c3\n",
       "password=[SEC]\ntoken=[SEC]\nsecret=[SEC]\n\n[legend] [SEC]=secret-redaction (irreversible)\n"},
      {"trailing_crlf", "password=a1\r\ntoken=b2\r\nsecret=c3\r\n",
       "password=[SEC]\r\ntoken=[SEC]\r\nsecret=[SEC]\r\n\n[legend] [SEC]=secret-redaction (irreversible)\r\n"},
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
    // Handed the redaction its detect made, as the dispatcher runs them,
    // compress writes the same.
    const core::text_slicer::Slice slice = slice_of(c.input);
    core::plugin::PluginContext ctx = h.context();
    const core::plugin::Detection detected = p.detect_with_context(slice, ctx);
    EXPECT_EQ(detected.prepared().empty(), !detected.has_value()) << c.name;
    ctx.prepared = &detected.prepared();
    ctx.prepared_text = slice.content;
    const core::plugin::CompressResult handed = p.compress(slice, ctx);
    ASSERT_EQ(handed.tokens.size(), 1u) << c.name;
    EXPECT_EQ(handed.tokens[0].str(), c.output) << c.name;
    EXPECT_EQ(r.plugin_name, "privacy");
    const core::plugin::MetadataMap expected = {
        {"privacy.redacted", "true"},
        {"privacy.mode", "irreversible"},
        {"privacy.user_rule_count", "0"}};
    EXPECT_EQ(r.metadata, expected) << c.name;
  }
}

// compress hands the slice net the masks the call's rules put in this very
// slice, with what they stand for, whether its detect made them or it makes
// them itself.
TEST(PrivacyPluginTest, CompressHandsOnTheMasksOfTheSlice) {
  const PrivacyPlugin p = PrivacyPlugin::base();
  const core::redaction::Redactor call_rules({core::regex::Regex("Qz7[a-z]+")}, {});
  const core::plugin::CallEnvironment environment{.redactor = &call_rules, .reads = {}};
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string input = "password=hunter22 ref Qz7abc\n";
  const core::text_slicer::Slice slice = slice_of(input);
  core::plugin::PluginContext asked = h.context();
  asked.environment = &environment;
  const core::plugin::Detection detected = p.detect_with_context(slice, asked);
  ASSERT_FALSE(detected.prepared().empty());
  core::plugin::PluginContext handed = asked;
  handed.prepared = &detected.prepared();
  handed.prepared_text = slice.content;
  std::vector<std::string> hidden;
  const std::optional<std::string> masked = call_rules.redact_changed(slice.content, hidden);
  ASSERT_EQ(masked, "password=[SEC] ref [UR]\n");
  for (const core::plugin::PluginContext* ctx : {&asked, &handed}) {
    const core::plugin::CompressResult r = p.compress(slice, *ctx);
    EXPECT_EQ(r.tokens[0].str(), *masked);
    ASSERT_NE(r.slice_masks, nullptr);
    EXPECT_TRUE(r.slice_masks->made_for(slice.content, call_rules));
    EXPECT_EQ(r.slice_masks->masked(), *masked);
    EXPECT_EQ(r.slice_masks->hidden(), hidden);
  }
}

// Credentials in the user-info of any URL: the password goes, the user name
// and the host stay; database URIs lose their whole user-info; a user name
// that is a token itself goes too.
TEST(PrivacyPluginTest, UrlCredentials) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"https_in_traceback", "    conn = connect('https://admin:s3cretHunter2xyz@db.example.com')",
       "    conn = connect('https://admin:[DBCRED]@db.example.com')"},
      {"ftp_port_and_path", "ftp://backup:Pa55word@files.example.org:2121/nightly/",
       "ftp://backup:[DBCRED]@files.example.org:2121/nightly/"},
      {"amqp_short_password", "broker amqp://app:pw@broker:5672/ up", "broker amqp://app:[DBCRED]@broker:5672/ up"},
      {"git_plus_https_ref_after_path",
       "pip install git+https://ci:Zx81Qw72Er63Ty54@gitlab.example/grp/pkg.git@v1.2#egg=pkg",
       "pip install git+https://ci:[DBCRED]@gitlab.example/grp/pkg.git@v1.2#egg=pkg"},
      {"ssh_port", "ssh://deploy:hunter2@10.0.0.5:2222/srv/repo", "ssh://deploy:[DBCRED]@10.0.0.5:2222/srv/repo"},
      {"upper_case_scheme", "HTTPS://Admin:Secret1@Host.Example/", "HTTPS://Admin:[DBCRED]@Host.Example/"},
      {"ipv6_host", "GET http://admin:adminpw@[2001:db8::1]:8080/status",
       "GET http://admin:[DBCRED]@[2001:db8::1]:8080/status"},
      {"percent_encoded", "proxy https://user%40corp.example:p%40ss%3Aw0rd@proxy.example:3128",
       "proxy https://user%40corp.example:[DBCRED]@proxy.example:3128"},
      {"password_with_colon_and_at", "https://bob:a:b@c@host.example/x", "https://bob:[DBCRED]@host.example/x"},
      {"query_string_keeps_its_at", "https://api:k3y@api.example/v1/items?owner=a@b.example&page=2",
       "https://api:[DBCRED]@api.example/v1/items?owner=a@b.example&page=2"},
      {"two_urls_in_json", R"({"a":"https://u:p1@h1","b":"ftp://v:p2@h2","c":"x@y.example"})",
       R"({"a":"https://u:[DBCRED]@h1","b":"ftp://v:[DBCRED]@h2","c":"x@y.example"})"},
      {"url_inside_a_query", "https://sso.example/login?next=https://u:pw9@app.example/",
       "https://sso.example/login?next=https://u:[DBCRED]@app.example/"},
      {"driver_scheme", "postgresql+psycopg2://app:pw@db/app", "postgresql+psycopg2://app:[DBCRED]@db/app"},
      {"empty_user_name", "rediss://:Qx7pw@cache.example:6380", "rediss://:[DBCRED]@cache.example:6380"},
      // Database URIs keep their own form: the whole user-info goes.
      {"redis", "cache at redis://default:Qx7rd@cache:6379/0", "cache at redis://[DBCRED]@cache:6379/0"},
      {"postgres_password_with_at", "postgres://shop:p@ss:w0rd@db.internal:5432/shop",
       "postgres://[DBCRED]@db.internal:5432/shop"},
      {"mysql", "mysql://report:secret@10.0.0.7/app", "mysql://[DBCRED]@10.0.0.7/app"},
      // Tokens standing as the user name.
      {"token_alone", "https://Xy12Ab34Cd56Ef78Gh90Ij@git.example/org/repo.git",
       "https://[DBCRED]@git.example/org/repo.git"},
      {"hex_token_alone", "https://3f9a1c0e7b2d4a6f8e1c3b5d7a9f0e2c4b6d8a1f@git.example/r.git",
       "https://[DBCRED]@git.example/r.git"},
      {"token_with_placeholder_password", "https://a1B2c3D4e5F6g7H8i9J0:x-oauth-basic@github.example/o/r",
       "https://[DBCRED]@github.example/o/r"},
      {"token_with_empty_password", "https://a1B2c3D4e5F6g7H8i9J0:@github.example/o/r",
       "https://[DBCRED]@github.example/o/r"},
      {"oauth2_user", "https://oauth2:glpat-AbC1dEf2GhI3jKl4MnO5@gitlab.example/g/p.git",
       "https://oauth2:[DBCRED]@gitlab.example/g/p.git"},
      {"github_token_alone", "https://ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5@github.example/o/r",
       "https://[GHTOK]@github.example/o/r"},
      {"github_token_as_password", "https://x-access-token:ghs_AbCdEfGhIjKlMnOpQrStUvWxYz012345@github.example/o",
       "https://x-access-token:[GHTOK]@github.example/o"},
  };
  // Texts that hold no credential: each comes back unchanged.
  const std::vector<std::string> unchanged = {
      "ssh://git@github.com/org/repo.git",
      "https://deploy-bot@git.example/r.git",
      "https://ci-runner-2024-linux@git.example/r.git",
      "https://JenkinsBuildAgentUser@git.example/r.git",
      "https://ghp_xxxxxxxx@github.example/o/r",  // a placeholder, not a token
      "https://user:@host.example/",
      "mail ops@example.com or admin@db.example.com:5432",
      "https://registry.example/@scope/pkg",
      "https://host.example/path@v2?x=1",
      "https://svc.example?next=a@b.example",
      "https://svc.example#a:b@c",
      "https://example.com:8443/",
      "git@github.com:org/repo.git",
      "file:///tmp/a:b@c",
      "https:// user:pw@host",
  };
  const PrivacyPlugin p = PrivacyPlugin::base();
  for (const Case& c : cases) {
    EXPECT_EQ(p.redact_text(c.input), c.output) << c.name;
    EXPECT_EQ(p.detect(slice_of(c.input)), 1.0f) << c.name;
  }
  for (const std::string& text : unchanged) {
    EXPECT_EQ(p.redact_text(text), text);
    EXPECT_EQ(p.detect(slice_of(text)), std::nullopt) << text;
  }

  PluginHarness h = PluginHarness::with_dictionary();
  EXPECT_EQ(h.compress_text(p, "a https://u:p1@h1\nb ftp://v:p2@h2\nc amqp://w:p3@h3\n"),
            "a https://u:[DBCRED]@h1\nb ftp://v:[DBCRED]@h2\nc amqp://w:[DBCRED]@h3\n\n"
            "[legend] [DBCRED]=db-credential-redaction (irreversible)\n");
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

// User patterns see the masked URL: a match of a host still meets the
// allowlist, and an allowlist entry never brings a password back.
TEST_F(PrivacyUserFilesTest, AllowlistStillAppliesAroundUrlCredentials) {
  write(kUserPatternFile, "build-[0-9]+\\.example\n");
  write(kAllowlistFile, "build-7.example\ntok3n\n");
  const PrivacyPlugin p;
  EXPECT_EQ(p.redact_text("https://ci:tok3n@build-7.example/ https://ci:tok3n@build-8.example/"),
            "https://ci:[DBCRED]@build-7.example/ https://ci:[DBCRED]@[UR]/");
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
