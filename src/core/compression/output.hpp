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
