/*
 * Turns marker kinds into names and back through one table, and sums a token list into the sizes,
 * token counts and ratios of the metadata. The figures come from the tokens' text and the input
 * size the caller passes.
 */
#include "core/compression/output.hpp"
#include "core/compression/token.hpp"

#include <array>

namespace quellarix::core::compression {

namespace {

// Indexed by the enumeration's ordinal.
constexpr std::array<std::string_view, 5> kMarkerKindNames = {
    "StackFrame", "LogLine", "HtmlBlock", "CodeBlock", "JsonBlock"};

}  // namespace

std::string_view marker_kind_name(MarkerKind kind) {
  // The index is not checked, so kind must be one of the five enumerators.
  return kMarkerKindNames[static_cast<size_t>(kind)];
}

std::optional<MarkerKind> marker_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kMarkerKindNames.size(); ++i) {
    if (kMarkerKindNames[i] == name) return static_cast<MarkerKind>(i);
  }
  return std::nullopt;
}

CompressionMetadata count_output(const TokenList& tokens, uint64_t original_size,
                                 uint64_t slice_count) {
  uint64_t size = 0, counted_tokens = 0;
  for (const Token& t : tokens) {
    switch (t.kind) {
      // Each text rounds down by itself: two texts of 3 bytes count 0 tokens, one of 6 bytes
      // counts 1.
      case TokenKind::Text: size += t.str().size(); counted_tokens += t.str().size() / 4; break;
      case TokenKind::DictRef: size += t.str().size(); counted_tokens += 1; break;
      case TokenKind::Marker: size += t.str().size() + 4; counted_tokens += 2; break;
    }
  }
  CompressionMetadata m;
  m.original_size = original_size;
  m.compressed_size = size;
  m.original_tokens = original_size / 4;
  m.compressed_tokens = counted_tokens;
  // The unsigned difference would wrap if the output counted more tokens than the input.
  m.token_savings = m.original_tokens > counted_tokens ? m.original_tokens - counted_tokens : 0;
  m.compression_ratio = original_size == 0
      ? 1.0f : static_cast<float>(size) / static_cast<float>(original_size);
  m.token_ratio = m.original_tokens == 0
      ? 1.0f : static_cast<float>(counted_tokens) / static_cast<float>(m.original_tokens);
  m.slice_count = slice_count;
  return m;
}

}  // namespace quellarix::core::compression
