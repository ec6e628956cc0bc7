// The compression pipeline: turns one input text into one CompressionOutput.
// It chooses a road by input size (small document, sequential lines, parallel
// chunks), hands each slice to the dispatch step and assembles the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/compression/types.hpp"
#include "core/debug_audit/attribution.hpp"
#include "core/dedup_engine/config.hpp"
#include "core/log_reorderer/config.hpp"
#include "core/result.hpp"
#include "core/stream_reader/types.hpp"

namespace quellarix::core::compression_pipeline {

struct PipelineConfig {
  std::optional<std::string> debug_audit_path;
  debug_audit::DebugAuditAttribution debug_audit_attribution;
  log_reorderer::ReorderConfig reorder;
  uint64_t plugin_time_budget_ms = 1000;
  dedup_engine::DedupConfig dedup;
  uint64_t parallel_threshold_bytes = 1048576;
  bool suppress_newline_slices = true;
  uint8_t slice_mode = 1;
};

enum class PipelineErrorKind : uint8_t { Stream, Dedup, Dispatcher, Dictionary, Slicer, Io, Custom };

struct PipelineError {
  PipelineErrorKind kind = PipelineErrorKind::Custom;
  std::string detail;  // the payload's own text
  std::string text() const;
};

// Inputs below this size are handled as one document.
inline constexpr uint64_t kSmallInputLimit = 2048;

class CompressionPipeline {
 public:
  explicit CompressionPipeline(PipelineConfig config);

  Result<compression::CompressionOutput, PipelineError> compress_str(std::string_view text);
  compression::CompressionOutput compress_stream(const stream_reader::StreamReader& reader);

  // Joins adjacent Text tokens; references and markers are never joined.
  static compression::TokenList merge_adjacent_tokens_static(compression::TokenList tokens);

  const PipelineConfig& config() const { return config_; }

 private:
  compression::TokenList small_input_road(std::string_view document);
  compression::TokenList sequential_road(const stream_reader::StreamReader& reader,
                                         uint64_t* line_count);
  compression::TokenList parallel_road(const stream_reader::StreamReader& reader);

  PipelineConfig config_;
};

// Fills sizes, counts and ratios of the metadata from the joined tokens.
compression::CompressionMetadata count_output(const compression::TokenList& tokens,
                                              uint64_t original_size, uint64_t slice_count);

}  // namespace quellarix::core::compression_pipeline
