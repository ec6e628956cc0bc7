// The compression pipeline: turns one input text into one CompressionOutput.
// It chooses a road by input size (small document, sequential lines, parallel
// chunks), hands each slice to the dispatch step and assembles the document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/output.hpp"
#include "core/content_analyzer/types.hpp"
#include "core/decoder_shield/decoder_shield.hpp"
#include "core/debug_audit/attribution.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/log_reorderer/reorderer.hpp"
#include "core/metrics/collector.hpp"
#include "core/plugin/plugin.hpp"
#include "core/plugin/registry.hpp"
#include "core/plugin_dispatcher/dispatcher.hpp"
#include "core/redaction/redactor.hpp"
#include "core/result.hpp"
#include "core/result_nets/references.hpp"
#include "core/stream_reader/reader.hpp"
#include "core/text_slicer/methods.hpp"
#include "core/timestamp_converter/converter.hpp"

namespace quellarix::core::compression_pipeline {

struct Road;

// The switches a call starts with: every mode off, the process-wide
// inline path dictionary options.
plugin::CallSwitches default_call_switches();

struct PipelineConfig {
  std::optional<std::string> debug_audit_path;
  debug_audit::DebugAuditAttribution debug_audit_attribution;
  log_reorderer::ReorderConfig reorder;
  uint64_t plugin_time_budget_ms = 1000;
  dedup_engine::DedupConfig dedup;
  uint64_t parallel_threshold_bytes = 1048576;
  bool suppress_newline_slices = true;
  uint8_t slice_mode = 1;
  // The caller's switches, seen by every plugin call on every road.
  plugin::CallSwitches switches = default_call_switches();
  // Detect only for plugins whose gate the slice passes (see
  // PluginDispatcher::set_gated_detection); off only to check the gates.
  bool gated_detection = true;
  // The registry rows that choose the seed plugin of a large input (and the
  // peeling plugin of a small one); empty: no seed.
  plugin::Registry registry;
};

enum class PipelineErrorKind : uint8_t { Stream, Dedup, Dispatcher, Dictionary, Slicer, Io, Custom };

struct PipelineError {
  PipelineErrorKind kind = PipelineErrorKind::Custom;
  std::string detail;  // the payload's own text
  std::string text() const;
};

// Inputs below this size are handled as one document.
inline constexpr uint64_t kSmallInputLimit = 2048;
// The seed plugin is chosen from at most this much of a large input.
inline constexpr size_t kSeedSampleBytes = 65536;

// What the dispatches of one road or chunk teach the metrics collector,
// gathered so that the collector is touched once per road or chunk.
struct DispatchMetricsDelta {
  struct ErrorEntry {
    std::string kind;
    std::string detail;
    std::optional<std::string> plugin;
    uint64_t count = 0;
    uint64_t slice_id = 0;
  };
  struct Sample {
    uint64_t count = 0;
    metrics::Duration total{0};
  };
  std::vector<ErrorEntry> error_entries;
  // Looked up by plugin name for every slice, without building a key.
  std::map<std::string, Sample, std::less<>> detect_samples;
  std::map<std::string, Sample, std::less<>> compress_samples;
  std::map<std::string, uint64_t> fallback_counts;
};


class CompressionPipeline {
 public:
  // One call's pipeline over the process's plugins.
  CompressionPipeline(PipelineConfig config, std::shared_ptr<const plugin_dispatcher::PluginSet> plugins,
                      metrics::MetricsCollector metrics);
  // Over a set of these plugins of its own.
  CompressionPipeline(PipelineConfig config, plugin::PluginList plugins, metrics::MetricsCollector metrics);
  CompressionPipeline(const CompressionPipeline&) = delete;
  CompressionPipeline& operator=(const CompressionPipeline&) = delete;

  Result<compression::CompressionOutput, PipelineError> compress_str(std::string_view text);
  compression::CompressionOutput compress_stream(const stream_reader::StreamReader& reader);

  // Joins adjacent Text tokens; references and markers are never joined.
  static compression::TokenList join_adjacent_texts(compression::TokenList tokens);
  // Joins every run of Text tokens into one; empty runs disappear.
  static compression::TokenList fuse_text_runs(compression::TokenList tokens);

  static void collect_dispatch_metrics_delta(DispatchMetricsDelta& delta,
                                             const plugin::CompressResult& result,
                                             metrics::Duration elapsed, uint64_t count,
                                             uint64_t slice_id);
  // Hands what the dispatches of a road or chunk gathered to the metrics
  // collector, with the plugin breakdowns counted since the last time.
  void record_dispatch_metrics(const DispatchMetricsDelta& delta);

  const PipelineConfig& config() const { return config_; }
  const metrics::MetricsCollector& metrics() const { return metrics_; }
  const plugin_dispatcher::PluginDispatcher& dispatcher() const { return dispatcher_; }
  // The processor time each chunk of the last parallel road took, in piece
  // order: the bench reads the road's balance from it.
  const std::vector<metrics::Duration>& chunk_times() const { return chunk_times_; }

 private:
  // The parallel road lends the seam below (dispatch, compress_lines,
  // unwrap) and the call's settings and dictionary.
  friend class ParallelRoad;
  // The reference token of a repeated line, or nothing when it stays text.
  using LineDedup = std::function<std::optional<compression::Token>(std::string_view key)>;

  compression::TokenList small_input_road(std::string_view document);
  compression::TokenList sequential_road(const stream_reader::StreamReader& reader,
                                         std::optional<std::string> seed, uint64_t* line_count);
  // ParallelRoad's run, its outcome recorded in this call's state; `if_masked`
  // (if any) runs on the pool once a chunk's tokens show a mask.
  compression::TokenList parallel_road(const stream_reader::StreamReader& reader,
                                       const std::optional<std::string>& seed,
                                       std::optional<std::string>* base_timestamp,
                                       const std::function<void()>& if_masked);
  std::optional<std::string> choose_seed(std::string_view text) const;
  // PluginDispatcher::unwrap_recursive, with the error lines the unwrapping
  // dropped put back.
  std::optional<std::string> unwrap(std::string_view text) const;
  std::optional<compression::TokenList> try_peel(std::string_view given, Road& road);

  // The text the small and sequential roads compress: the input with its
  // look-alikes shielded and its literal references reserved (see
  // core/rehydration_pipeline); ParallelRoad::guard_input for the other.
  std::optional<std::string> guard_input(std::string_view text);
  // The dispatch step every road shares.
  void dispatch(const text_slicer::Slice& slice, Road& road) const;
  // Lines of one piece: de-duplication, then the slicer, then dispatch.
  void compress_lines(std::string_view piece_text, const stream_reader::SliceInput& piece,
                      text_slicer::TextSlicer& slicer, Road& road, uint64_t* line_count,
                      const LineDedup& repeat_of) const;
  // The de-duplication key of a line of `piece_text`: the line with its line end.
  static std::string_view line_key(std::string_view piece_text, const stream_reader::SliceInput& line,
                                   std::string_view terminator, std::string& owned_key);

  text_slicer::TextSlicer slicer_;
  plugin_dispatcher::PluginDispatcher dispatcher_;
  log_reorderer::LogReorderer reorderer_;
  metrics::MetricsCollector metrics_;
  PipelineConfig config_;
  timestamp_converter::TimestampConverter timestamps_;
  std::shared_ptr<dictionary_manager::DictionaryManager> manager_;
  dictionary_engine::DictionaryEngine dictionary_;
  content_analyzer::ContentAnalyzer analyzer_;
  const decoder_shield::DecoderLiterals& decoder_literals_ = dispatcher_.plugin_set().decoder_literals();
  // The secret rules of this call, the user's files read once at construction.
  redaction::Redactor redactor_ = redaction::Redactor::from_working_directory();
  // What the plugin calls of this call see of its surroundings.
  plugin::CallEnvironment environment_;
  // Entries that the roads found holding part of a secret.
  std::set<std::string> tainted_;
  // The parallel road's tokens that the seal still has to number.
  result_nets::ChunkNumbering chunk_numbering_;
  std::vector<metrics::Duration> chunk_times_;
};

}  // namespace quellarix::core::compression_pipeline
