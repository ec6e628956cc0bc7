// The output document of one compression. Plugins produce Tokens; the
// pipeline gathers them into a CompressionOutput, which compress() writes as
// JSON and decompress() reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compression/token.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/result.hpp"

namespace quellarix::core::compression {

struct OrderInfo {
  uint64_t context_groups = 0;
  friend bool operator==(const OrderInfo&, const OrderInfo&) = default;
};

struct CompressionMetadata {
  uint64_t original_size = 0;
  uint64_t compressed_size = 0;
  uint64_t original_tokens = 0;
  uint64_t compressed_tokens = 0;
  uint64_t token_savings = 0;
  float compression_ratio = 0.0f;
  float token_ratio = 0.0f;
  uint64_t slice_count = 0;
  unsigned __int128 processing_time_ms = 0;
  std::optional<OrderInfo> order_info;
  std::optional<std::string> base_timestamp;
  std::optional<std::string> source_encoding;
  // Input that spells a compact form is kept from the decoders: these
  // ranges (first, count) of the occurrences of the decoders' literals, in
  // document order, are text to restore as written (see
  // core/decoder_shield). Empty in most documents, and then not written.
  std::vector<std::pair<uint64_t, uint64_t>> as_written;
};

struct CompressionOutput {
  TokenList tokens;
  dictionary_engine::Dictionary dictionary;
  CompressionMetadata metadata;
};

// Fills sizes, counts and ratios of the metadata from the joined tokens.
[[nodiscard]] CompressionMetadata count_output(const TokenList& tokens, uint64_t original_size,
                                               uint64_t slice_count);

// Writes the document in its compact JSON form.
std::string write_compression_output(const CompressionOutput& output);

// The document of an output, measured before it is written, so that its
// bytes go straight into storage of their number that the caller owns (a
// host's string object) and are not copied there from a string of their
// own. The output must outlive the writer, unchanged.
class DocumentWriter {
 public:
  explicit DocumentWriter(const CompressionOutput& output);

  // The document's bytes.
  [[nodiscard]] size_t size() const { return size_; }
  // Whether every byte of the document is ASCII, so that it is as many
  // characters; read from the output's texts.
  [[nodiscard]] bool ascii() const;
  // Writes the size() bytes of the document to `out`; a large document's
  // blocks are written in parallel.
  void write(char* out) const;

 private:
  size_t block_end(size_t block) const;

  const CompressionOutput& output_;
  size_t blocks_ = 0;             // blocks of tokens, measured and written alike
  std::vector<size_t> offsets_;   // where each block's tokens start, after the tokens' opening
  std::string tail_;              // the metadata member's value and the closing brace
  size_t size_ = 0;
};
// Writes a token list as the JSON array of the document's "tokens" member.
void write_tokens_json(std::string& out, const TokenList& tokens);
// Writes the metadata record as the document's "metadata" object.
void write_metadata_json(std::string& out, const CompressionMetadata& metadata);

// Reads a document; on failure the reader's error text.
using ReadResult = Result<CompressionOutput, std::string>;
ReadResult read_compression_output(std::string_view json);
// The same through the general JSON reader alone, whatever the layout;
// read_compression_output gives what this gives for every text, reading the
// writer's compact form by a shorter road.
ReadResult read_compression_output_general(std::string_view json);

}  // namespace quellarix::core::compression
