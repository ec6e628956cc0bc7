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

struct RedactCase {
  const char* name;
  std::string input;
  std::string output;
};

// One row per built-in rule, with the near misses each must leave alone.
TEST(PrivacyPluginTest, BuiltInRules) {
  const std::string pem_body = "MIIEowIBAAKCAQEA7\nq1w2e3r4t5y6\n";
  const std::vector<RedactCase> cases = {
      {"nothing_to_redact", "build finished in 3.2s\n", "build finished in 3.2s\n"},
      {"pem_block_with_type", "before\n-----BEGIN RSA PRIVATE KEY-----\n" + pem_body +
                                  "-----END RSA PRIVATE KEY-----\nafter",
       "before\n[PK]\nafter"},
      {"pem_block_without_type", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----",
       "[PK]"},
      {"pem_two_blocks_each_shortest",
       "-----BEGIN EC PRIVATE KEY-----\na\n-----END EC PRIVATE KEY-----\nmid\n"
       "-----BEGIN PRIVATE KEY-----\nb\n-----END PRIVATE KEY-----",
       "[PK]\nmid\n[PK]"},
      {"aws_secret_assignment", "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "aws_secret_access_key = [AWSKEY]"},
      {"aws_secret_case_insensitive", "AWS_SECRET_KEY:abcdefghijklmnopqrstuvwx",
       "AWS_SECRET_KEY:[AWSKEY]"},
      {"aws_access_key_id", "key AKIAIOSFODNN7EXAMPLE used", "key [AWSID] used"},
      {"aws_temporary_key_id", "ASIAABCDEFGHIJKLMNOP", "[AWSID]"},
      {"aws_id_too_short", "AKIAIOSFODNN7EXAMPL", "AKIAIOSFODNN7EXAMPL"},
      {"aws_id_lower_case_prefix", "akiaIOSFODNN7EXAMPLE", "akiaIOSFODNN7EXAMPLE"},
      {"aws_id_glued_to_word", "xAKIAIOSFODNN7EXAMPLE", "xAKIAIOSFODNN7EXAMPLE"},
      {"github_personal_token", "push with ghp_abcdefghijklmnopqrstuvwxyz0123456789 now",
       "push with [GHTOK] now"},
      {"github_refresh_token", "ghr_ABCDEFGHIJKLMNOPQRST", "[GHTOK]"},
      {"github_token_too_short", "ghp_abcdefghijklmnopqrs", "ghp_abcdefghijklmnopqrs"},
      {"github_unknown_kind", "ghx_abcdefghijklmnopqrstuvwxyz", "ghx_abcdefghijklmnopqrstuvwxyz"},
      {"bearer_header", "Authorization: Bearer abcdefgh12345", "Authorization: Bearer [BEARER]"},
      {"bearer_case_insensitive", "authorization:bearer   A.b-c_d~e+f/g=", "authorization:bearer   [BEARER]"},
      {"bearer_short_token_stays", "Authorization: Bearer abc1234", "Authorization: Bearer abc1234"},
      {"jwt", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sflKxwRJSMeKKF2QT4fw x",
       "t [JWT] x"},
      {"jwt_short_segment", "eyJhbGciOiJIUzI1NiJ9.abcd.efghijk", "eyJhbGciOiJIUzI1NiJ9.abcd.efghijk"},
      {"db_credentials", "DATABASE_URL postgres://admin:s3cr3t@db.example.com:5432/app",
       "DATABASE_URL postgres://[DBCRED]@db.example.com:5432/app"},
      {"db_mongodb_srv", "MONGODB+SRV://u:p@cluster0/x", "MONGODB+SRV://[DBCRED]@cluster0/x"},
      {"db_without_user_info", "postgres://db.example.com/app@v2", "postgres://db.example.com/app@v2"},
      {"llm_key_env", "OPENAI_API_KEY=sk-proj-abc123", "OPENAI_API_KEY=[LLMKEY]"},
      {"llm_key_json_quotes_stay", "{\"anthropic_api_key\": \"sk-ant-xyz\", \"n\": 1}",
       "{\"anthropic_api_key\": \"[LLMKEY]\", \"n\": 1}"},
      {"llm_key_token_form", "groq-token: gsk_123", "groq-token: [LLMKEY]"},
      {"generic_password", "password=hunter22", "password=[SEC]"},
      {"generic_prefixed_name", "db.client_secret: 'abc,def'", "db.client_secret: '[SEC],def'"},
      {"generic_no_value", "password=", "password="},
      {"flag_with_equals", "run --token=abc123 now", "run --token=[SEC] now"},
      {"flag_with_blank", "login --password hunter2 -v", "login --password [SEC] -v"},
      {"flag_one_char_value_stays", "--secret x", "--secret x"},
  };
  const PrivacyPlugin p = PrivacyPlugin::base();
  for (const RedactCase& c : cases) EXPECT_EQ(p.redact_text(c.input), c.output) << c.name;
}

// A block cut short before its end line still loses its key material: the
// begin line and the base64 lines after it become the marker, up to the first
// line that is no key material.
TEST(PrivacyPluginTest, TruncatedPrivateKeyBlocks) {
  const std::vector<RedactCase> cases = {
      {"body_to_end_of_text", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADAN\nBgkqhkiG9w0B", "[PK]"},
      {"body_then_final_line_feed", "-----BEGIN PRIVATE KEY-----\nMIIEvQ==\n", "[PK]\n"},
      {"stops_at_first_other_line",
       "paste:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7\nq1w2+e3r/4t5y6\n$ ls -la\nMIIE",
       "paste:\n[PK]\n$ ls -la\nMIIE"},
      {"crlf_lines_keep_their_breaks",
       "-----BEGIN EC PRIVATE KEY-----\r\nMHcCAQEE\r\nabc def\r\n", "[PK]\r\nabc def\r\n"},
      {"begin_line_alone", "key: -----BEGIN PRIVATE KEY-----", "key: [PK]"},
      {"blank_line_ends_the_body", "-----BEGIN PRIVATE KEY-----\nMIIE\n\nMIIE", "[PK]\n\nMIIE"},
      {"escaped_line_breaks_on_one_line",
       "{\"key\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQIB\\nADAN\", \"n\": 1}",
       "{\"key\": \"[PK]\", \"n\": 1}"},
      {"encrypted_key_headers",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,A1B2\n\n"
       "MIIEpAIB\nAAKCAQEA\nnext command",
       "[PK]\nnext command"},
      {"headers_only_right_after_begin",
       "-----BEGIN PRIVATE KEY-----\nMIIE\nProc-Type: 4,ENCRYPTED\n", "[PK]\nProc-Type: 4,ENCRYPTED\n"},
      // A complete block goes as before; a cut one after it goes as well.
      {"complete_then_truncated",
       "-----BEGIN PRIVATE KEY-----\na\n-----END PRIVATE KEY-----\nmid\n"
       "-----BEGIN PRIVATE KEY-----\nMIIE\nQUJD",
       "[PK]\nmid\n[PK]"},
      {"two_truncated", "-----BEGIN PRIVATE KEY-----\nMIIE\n-----BEGIN PRIVATE KEY-----\nQUJD\nend.",
       "[PK]\n[PK]\nend."},
      // A line of base64 letters cannot be told from key material: it goes.
      {"word_of_base64_letters_goes", "-----BEGIN PRIVATE KEY-----\nMIIE\ndone\n$ ls\n",
       "[PK]\n$ ls\n"},
      {"public_key_stays", "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n", "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n"},
  };
  const PrivacyPlugin p = PrivacyPlugin::base();
  for (const RedactCase& c : cases) EXPECT_EQ(p.redact_text(c.input), c.output) << c.name;
  EXPECT_EQ(p.detect(slice_of("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk")), 1.0f);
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

TEST(PrivacyPluginTest, HostileInputStaysLinear) {
  // Long runs that every assignment rule starts on but none can finish.
  const std::string text = std::string(200000, '"') + std::string(200000, 't') + "oken";
  const PrivacyPlugin p = PrivacyPlugin::base();
  EXPECT_EQ(p.redact_text(text), text);
  // Invalid UTF-8 neither starts a value nor breaks the passes around it.
  EXPECT_EQ(p.redact_text("password=\xFF\xFE tail \xC3"), "password=\xFF\xFE tail \xC3");

  // Many cut blocks, and one with a long body: each byte is scanned a bounded
  // number of times.
  std::string begins;
  std::string markers;
  for (int i = 0; i < 50000; ++i) {
    begins += "-----BEGIN PRIVATE KEY-----\nQUJD\n";
    markers += "[PK]\n";
  }
  EXPECT_EQ(p.redact_text(begins), markers);
  std::string body = "-----BEGIN PRIVATE KEY-----";
  for (int i = 0; i < 100000; ++i) body += "\nTUlJRXZRSUJBREFO";
  EXPECT_EQ(p.redact_text(body + "\n$ done"), "[PK]\n$ done");
}

}  // namespace
}  // namespace quellarix::plugins::privacy_plugin
