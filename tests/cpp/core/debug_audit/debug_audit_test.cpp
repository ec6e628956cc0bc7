#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cli/app.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/debug_audit/types.hpp"
#include "core/json/reader.hpp"

namespace quellarix::core::debug_audit {
namespace {

namespace fs = std::filesystem;
using plugin_dispatcher::PluginAuditDescriptor;
using plugin_dispatcher::PluginAuditEffect;

fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("qx_audit_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DebugAuditTest, FingerprintAndCoverage) {
  EXPECT_EQ(plugin_chain_fingerprint({{"a", 5}, {"b", 10}}), md5_tag("a@5|b@10"));
  EXPECT_EQ(md5_tag(""), "md5:d41d8cd98f00b204e9800998ecf8427e");
  const std::vector<PluginAuditEffect> effects = {
      {"generic_text", 160, 1, 500, 10, true},
      {"json", 146, 1, 40, 30, true},
      {"yaml", 145, 1, 900, 900, false},
  };
  EXPECT_EQ(coverage(0, effects), 0.0f);
  EXPECT_EQ(coverage(100, effects), 0.4f);
  EXPECT_EQ(coverage(10, effects), 1.0f);
}

TEST(DebugAuditTest, EmptyInputRecordAndNullAttribution) {
  std::string error;
  const auto record = build_compression_event(std::nullopt, "", compression::CompressionOutput{}, {},
                                              {}, {}, {}, 0, &error);
  ASSERT_TRUE(record) << error;
  EXPECT_NE(record->find("\"schema_version\":4,\"event\":\"compression\",\"source_kind\":\"text\","
                         "\"source_path_redacted\":null,\"input_bytes\":0,\"input_redacted\":\"\","
                         "\"compressed_tokens\":[],"), std::string::npos);
  EXPECT_NE(record->find("\"compression_ratio\":1.0,\"token_ratio\":1.0"), std::string::npos);
  EXPECT_NE(record->find("\"attribution\":{\"client_app\":null,\"gateway_kind\":null,"
                         "\"endpoint_class\":null,\"model_family\":null,\"requested_model\":null,"
                         "\"resolved_model\":null,\"provider_id_hash\":null,\"config_fingerprint\":null,"
                         "\"ruleset_revision\":null,\"reviewer_model_id\":null}"), std::string::npos);
  EXPECT_TRUE(record->ends_with("\"coverage\":0.0}"));
  EXPECT_TRUE(json::Document::parse(*record));
}

TEST(DebugAuditTest, SecretsAreRedactedEverywhere) {
  compression::CompressionOutput output;
  output.tokens.push_back(compression::Token::text_owned("key AKIAIOSFODNN7EXAMPLE\n"));
  DebugAuditAttribution attribution;
  attribution.client_app = "password=hunter22";
  attribution.provider_id_hash = "provider-123";
  std::string error;
  const auto record = build_compression_event(fs::path("/tmp/token=abcdef12"), "key AKIAIOSFODNN7EXAMPLE\n",
                                              output, attribution, {}, {}, {}, 0, &error);
  ASSERT_TRUE(record) << error;
  for (const char* secret : {"AKIAIOSFODNN7EXAMPLE", "hunter22", "abcdef12", "provider-123"}) {
    EXPECT_EQ(record->find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(record->find("\"source_kind\":\"file\""), std::string::npos);
  EXPECT_NE(record->find(md5_tag("provider-123")), std::string::npos);
}

TEST(DebugAuditTest, PipelineAppendsOneLinePerCompression) {
  const fs::path dir = fresh_dir("append");
  const fs::path file = dir / "nested" / "audit.jsonl";
  compression_pipeline::PipelineConfig config = cli::app::standard_config();
  config.debug_audit_path = file.string();
  for (const char* text : {"\x1b[31mred\x1b[0m", "second compression"}) {
    compression_pipeline::CompressionPipeline pipeline(config, cli::app::get_plugins(),
                                                       metrics::MetricsCollector{});
    ASSERT_TRUE(pipeline.compress_str(text));
  }
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"ansi_strip_bytes_removed\":9"), std::string::npos);
  EXPECT_NE(lines[0].find("\"plugin_chain\":[{\"plugin_id\":"), std::string::npos);
  for (const auto& line : lines) EXPECT_TRUE(json::Document::parse(line)) << line;
  fs::remove_all(dir);
}

TEST(DebugAuditTest, UnwritableAuditFileFailsTheCompression) {
  const fs::path dir = fresh_dir("blocked");
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  compression_pipeline::PipelineConfig config;
  config.debug_audit_path = (dir / "file" / "audit.jsonl").string();  // a file as parent
  compression_pipeline::CompressionPipeline pipeline(config, core::plugin::PluginList{}, metrics::MetricsCollector{});
  auto result = pipeline.compress_str("anything");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("E_PIPELINE_IO:"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quellarix::core::debug_audit
