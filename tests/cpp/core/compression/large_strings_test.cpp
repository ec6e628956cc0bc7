// The compact reader's large strings: a text that fills most of what is left
// of the document becomes its token without a copy, and the strings after it
// are decoded into a scratch of their own. Every document reads back as it
// was written, and as the general reader reads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/compression/compact_reader.hpp"
#include "core/compression/output.hpp"

namespace quellarix::core::compression {
namespace {

// `bytes` bytes of text lines of `width` bytes each (a line feed, a tab, a
// quote and a two-byte character among them, all escaped in the document
// or not), so that the decoder's written room grows many times over.
std::string lines(size_t bytes, size_t width) {
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) {
    std::string line = "line " + std::to_string(i) + " \"quoted\"\tcaf\xC3\xA9 ";
    line.resize(width - 1, static_cast<char>('a' + i % 26));
    text += line;
    text += '\n';
  }
  text.resize(bytes);
  return text;
}

CompressionOutput with_texts(const std::vector<std::string>& texts) {
  CompressionOutput out;
  for (const std::string& text : texts) out.tokens.push_back(Token::text_owned(text));
  out.dictionary.macros["$M1"] = "escaped \"value\"\n";
  out.dictionary.paths["$P1"] = "/a\\b";
  out.metadata.compression_ratio = 1.0f;
  out.metadata.token_ratio = 1.0f;
  return out;
}

TEST(CompactReaderLargeStrings, ReadsBackWhatWasWritten) {
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } kCases[] = {
      {"one text, the whole document", {lines(300'000, 80)}},
      {"one text, a long plain run before its first escape", {std::string(200'000, 'x') + "\nend\n"}},
      {"a short text first, then one that fills the rest", {"a\n", lines(150'000, 40)}},
      {"large texts one after another", {lines(120'000, 60), lines(50'000, 7), lines(20'000, 300), "b\n"}},
      {"a text of escapes alone", {std::string(100'000, '\n')}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CompressionOutput written = with_texts(c.texts);
    const std::string document = write_compression_output(written);
    const std::optional<CompressionOutput> read = read_compact_output(document);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->tokens, written.tokens);
    EXPECT_TRUE(read->dictionary == written.dictionary);
    const ReadResult general = read_compression_output_general(document);
    ASSERT_TRUE(general);
    EXPECT_EQ(read->tokens, general.value().tokens);
  }
}

}  // namespace
}  // namespace quellarix::core::compression
