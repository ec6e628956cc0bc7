#include <gtest/gtest.h>

#include <string>

#include "core/compression_pipeline/types.hpp"

namespace quellarix::core::compression_pipeline {
namespace {

using compression::MarkerKind;
using compression::Token;
using compression::TokenKind;
using compression::TokenList;

std::string joined(const TokenList& tokens) {
  std::string s;
  for (const auto& t : tokens) s.append(t.str());
  return s;
}

TEST(MergeAdjacentTokensTest, JoinsOnlyNeighbouringText) {
  TokenList in;
  in.push_back(Token::text_view("a"));
  in.push_back(Token::text_owned("b"));
  in.push_back(Token::dict_ref("$M1"));
  in.push_back(Token::text_view("c"));
  auto out = CompressionPipeline::merge_adjacent_tokens_static(std::move(in));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], Token::text_owned("ab"));
  EXPECT_EQ(out[1], Token::dict_ref("$M1"));
  EXPECT_EQ(out[2], Token::text_owned("c"));

  TokenList lone;
  lone.push_back(Token::dict_ref("$M1"));
  lone.push_back(Token::text_view(""));
  lone.push_back(Token::dict_ref("$M2"));
  EXPECT_EQ(CompressionPipeline::merge_adjacent_tokens_static(std::move(lone)).size(), 3u);
  EXPECT_TRUE(CompressionPipeline::merge_adjacent_tokens_static({}).empty());
}

TEST(CountOutputTest, SizesTokensAndRatios) {
  TokenList tokens;
  tokens.push_back(Token::text_owned("ab"));
  tokens.push_back(Token::dict_ref("$M1"));
  tokens.push_back(Token::marker(MarkerKind::LogLine, "xyz"));
  auto m = count_output(tokens, 5, 1);
  EXPECT_EQ(m.compressed_size, 12u);
  EXPECT_EQ(m.compressed_tokens, 3u);
  EXPECT_EQ(m.original_tokens, 1u);
  EXPECT_EQ(m.token_savings, 0u);
  EXPECT_GT(m.token_ratio, 1.0f);
  EXPECT_EQ(m.compression_ratio, 12.0f / 5.0f);

  auto empty = count_output({}, 0, 0);
  EXPECT_EQ(empty.compression_ratio, 1.0f);
  EXPECT_EQ(empty.token_ratio, 1.0f);
}

TEST(CompressionPipelineTest, RoadsBySize) {
  struct Case { size_t size; uint64_t slice_count; };
  // Lines of 32 bytes; the road decides slice_count.
  for (const Case& c : {Case{0, 0}, Case{2047, 1}, Case{2048, 64}}) {
    // Distinct lines of 32 bytes, so nothing is de-duplicated.
    std::string text;
    for (int i = 0; text.size() < c.size; ++i) {
      std::string line = "distinct line number " + std::to_string(100000 + i);
      line.resize(31, ' ');
      text += line + "\n";
    }
    text.resize(c.size);
    CompressionPipeline pipeline(PipelineConfig{}, {}, metrics::MetricsCollector{});
    auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
    EXPECT_EQ(out.metadata.slice_count, c.slice_count) << c.size;
    EXPECT_EQ(out.metadata.original_size, c.size);
    EXPECT_EQ(joined(out.tokens), text);
  }
}

TEST(CompressionPipelineTest, ParallelRoadKeepsEveryByteInOrder) {
  std::string text;
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
    text += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    if (i % 100 == 0) text += "\n";
  }
  text += "tail without line feed";
  PipelineConfig config;
  CompressionPipeline pipeline(config, {}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  EXPECT_EQ(out.metadata.slice_count, 0u);
  EXPECT_EQ(joined(out.tokens), text);
}

TEST(CompressionPipelineTest, SequentialRoadKeepsLineEnds) {
  std::string text = std::string(3000, 'a') + "\r\n\n\nb\rc\n";
  CompressionPipeline pipeline(PipelineConfig{}, {}, metrics::MetricsCollector{});
  auto out = pipeline.compress_stream(stream_reader::StreamReader::from_str_owned(text));
  ASSERT_EQ(out.tokens.size(), 1u);
  EXPECT_EQ(out.tokens[0].kind, TokenKind::Text);
  EXPECT_EQ(joined(out.tokens), text);
  EXPECT_EQ(out.metadata.slice_count, 4u);
}

}  // namespace
}  // namespace quellarix::core::compression_pipeline
