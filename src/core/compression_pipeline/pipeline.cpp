#include "core/compression_pipeline/pipeline.hpp"

#include <algorithm>
#include <cstddef>

#include "core/arena.hpp"
#include "core/compression_pipeline/parallel_road.hpp"
#include "core/compression_pipeline/road.hpp"
#include "core/compression_pipeline/road_pool.hpp"
#include "core/debug_audit/types.hpp"
#include "core/logging.hpp"
#include "core/path_optimizer/options.hpp"
#include "core/plugin/registry.hpp"
#include "core/result_nets/document_net.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/result_nets/slice_nets.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8_repair.hpp"

namespace quellarix::core::compression_pipeline {

using compression::CompressionMetadata;
using compression::CompressionOutput;
using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using content_classifier::Category;
using stream_reader::SliceInput;
using stream_reader::StreamReader;
using text_slicer::Slice;

std::string PipelineError::text() const {
  switch (kind) {
    case PipelineErrorKind::Stream: return "E_PIPELINE_STREAM:" + detail;
    case PipelineErrorKind::Dedup: return "E_PIPELINE_DEDUP:" + detail;
    case PipelineErrorKind::Dispatcher: return "E_PIPELINE_DISPATCHER:" + detail;
    case PipelineErrorKind::Dictionary: return "E_PIPELINE_DICTIONARY:" + detail;
    case PipelineErrorKind::Slicer: return "E_PIPELINE_SLICER:" + detail;
    case PipelineErrorKind::Io: return "E_PIPELINE_IO:" + detail;
    case PipelineErrorKind::Custom: return "E_PIPELINE_CUSTOM:" + detail;
  }
  return "E_PIPELINE_CUSTOM:" + detail;
}

namespace {

using Clock = std::chrono::steady_clock;

unsigned __int128 elapsed_ms(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return static_cast<unsigned __int128>(ms < 0 ? 0 : ms);
}

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = logging::logger("core::compression_pipeline::methods");
  return logger;
}

// Counted size of a token list: text bytes, marker values plus 4.
uint64_t counted_size(const TokenList& tokens) {
  uint64_t total = 0;
  for (const Token& t : tokens) total += t.str().size() + (t.kind == TokenKind::Marker ? 4 : 0);
  return total;
}

// The document's first line (without "\r\n") and a line feed.
std::string first_line_skin(std::string_view document) {
  const size_t lf = document.find('\n');
  std::string_view line = document.substr(0, lf);
  if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  std::string skin(line);
  skin.push_back('\n');
  return skin;
}

// `text` itself when it is valid UTF-8, as it nearly always is (the Python
// module hands in nothing else), else its repair, kept in `repaired`: the
// check costs a fraction of the copy.
std::string_view valid_or_repaired(std::string_view text, std::string& repaired) {
  if (text::is_valid_utf8(text)) return text;
  repaired = text::repair_utf8(text);
  return repaired;
}

// A text at least this long has the secret rules' set built before its call
// takes any store of its own (see compress_stream).
constexpr uint64_t kRuleSetFirstBytes = uint64_t{1} << 20;

}  // namespace
plugin::CallSwitches default_call_switches() {
  plugin::CallSwitches switches;
  switches.path_dictionary = path_optimizer::methods::current_path_dictionary_options();
  return switches;
}

CompressionPipeline::CompressionPipeline(PipelineConfig config, plugin::PluginList plugins,
                                         metrics::MetricsCollector metrics)
    : CompressionPipeline(std::move(config), std::make_shared<const plugin_dispatcher::PluginSet>(std::move(plugins)),
                          std::move(metrics)) {}

CompressionPipeline::CompressionPipeline(PipelineConfig config,
                                         std::shared_ptr<const plugin_dispatcher::PluginSet> plugins,
                                         metrics::MetricsCollector metrics)
    : slicer_(text_slicer::TextSlicer::with_dict_manager(
          config.suppress_newline_slices, config.slice_mode,
          // Only the calling thread registers here: the chunks of the
          // parallel road have managers of their own.
          std::make_shared<dictionary_manager::DictionaryManager>(dictionary_manager::ManagerAccess::Owned))),
      dispatcher_(std::move(plugins), config.plugin_time_budget_ms,
                  error_isolation::SafeExecutor(std::chrono::seconds(1), true)),
      reorderer_(config.reorder),
      metrics_(std::move(metrics)),
      config_(std::move(config)),
      manager_(slicer_.dict_manager()),
      dictionary_(dictionary_engine::DictionaryEngine::with_manager(manager_)) {
  dispatcher_.set_gated_detection(config_.gated_detection);
  timestamps_.reset();
  // The call's entry: what it reads of its surroundings is read here, once.
  environment_.redactor = &redactor_;
  for (const auto& plugin : dispatcher_.plugins()) {
    if (auto read = plugin->read_surroundings()) environment_.reads.emplace_back(plugin.get(), std::move(read));
  }
}

std::optional<std::string> CompressionPipeline::guard_input(std::string_view text) {
  if (!manager_) return std::nullopt;
  manager_->reserve_literal_references(text);
  return decoder_shield::shield_look_alikes(text, decoder_literals_, *manager_);
}

Result<CompressionOutput, PipelineError> CompressionPipeline::compress_str(std::string_view text) {
  const StreamReader reader = StreamReader::from_str_borrowed(text);
  if (!config_.debug_audit_path) return compress_stream(reader);

  dispatcher_.begin_audit_trace();
  CompressionOutput output = compress_stream(reader);
  auto failure = debug_audit::write_compression_event(
      *config_.debug_audit_path, std::nullopt, reader.text(), output, config_.debug_audit_attribution,
      dispatcher_.audit_plugin_chain(), dispatcher_.take_audit_effects(),
      metrics_.plugin_fallback_counts(), dispatcher_.take_ansi_bytes_removed());
  if (failure) return PipelineError{PipelineErrorKind::Io, std::move(*failure)};
  return output;
}

std::optional<std::string> CompressionPipeline::unwrap(std::string_view text) const {
  std::optional<std::string> inner = dispatcher_.unwrap_recursive(text);
  // Unwrapping rewrites the whole text before any slice is cut: the error
  // lines it drops go back in their place, as after any lossy rewrite. A
  // text that unwraps to itself dropped none.
  if (!inner || *inner == text) return inner;
  std::optional<std::string> kept =
      result_nets::restore_lost_error_lines(text, *inner, [] { return std::string(); });
  return kept ? std::move(kept) : std::move(inner);
}

std::optional<std::string> CompressionPipeline::choose_seed(std::string_view text) const {
  std::string repaired;
  const std::string_view sample = valid_or_repaired(text.substr(0, kSeedSampleBytes), repaired);
  const auto category = analyzer_.document_category(sample);
  if (!category) return std::nullopt;
  const auto seed = plugin::seed_plugin_for(config_.registry, *category);
  return seed ? std::optional<std::string>(std::string(*seed)) : std::nullopt;
}

CompressionOutput CompressionPipeline::compress_stream(const StreamReader& given) {
  const uint64_t n = given.size();
  // The secret rules' set is built once and kept. Built where the first
  // text needs it, in the middle of a process's first large call, its
  // program lands among that call's blocks near the heap's top and stays
  // there, between the pieces of room later calls free: a road's text grown
  // by doubling leaves pieces no longer joined into one that the document
  // fits in, the document takes fresh room at the top, and freeing the
  // call's blocks leaves more free at the top than glibc's trim threshold:
  // the heap is cut back and every later call faults its pages in again. A
  // large text holds the cues that need the set all but always, so its call
  // builds it first, below anything the call takes.
  if (n >= kRuleSetFirstBytes) redaction::build_rule_set();
  const uint64_t threshold = config_.parallel_threshold_bytes == 0 ? 1 : config_.parallel_threshold_bytes;
  const bool parallel = n >= kSmallInputLimit && n >= threshold && !config_.reorder.enabled;
  // Line de-duplication, the slicer and the parallel pieces all cut a text
  // of these roads apart, and a secret cut apart is one no rule recognises
  // (a private key's repeated begin line becomes a reference, a slice holds
  // only its base64 lines; a .netrc entry's password line stands alone): the
  // secrets that run over a line feed are masked before anything cuts, on
  // the pool's threads for the parallel road. A small input is one slice,
  // which the privacy plugin masks and names in its legend.
  const result_nets::RunEach on_threads = [](size_t count, const std::function<void(size_t)>& work) {
    on_pool(count, work);
  };
  const std::optional<std::string> spanning_masked =
      n < kSmallInputLimit ? std::nullopt
      : parallel           ? redaction::mask_secrets_across_lines(given.text(), on_threads)
                           : redaction::mask_secrets_across_lines(given.text());
  const std::optional<StreamReader> masked_reader =
      spanning_masked ? std::optional<StreamReader>(StreamReader::from_str_borrowed(*spanning_masked))
                      : std::nullopt;
  const StreamReader& original = masked_reader ? *masked_reader : given;
  const std::optional<std::string> guarded =
      !parallel || !manager_ ? guard_input(original.text())
                             : ParallelRoad::guard_input(original.text(), decoder_literals_, *manager_);
  const std::optional<StreamReader> guarded_reader =
      guarded ? std::optional<StreamReader>(StreamReader::from_str_borrowed(*guarded)) : std::nullopt;
  const StreamReader& reader = guarded_reader ? *guarded_reader : original;
  if (metrics_.enabled()) metrics_.original_bytes = n;
  metrics_.start_module("compression_pipeline");

  // When its chunks show a mask, the parallel road's pool makes beside the
  // later chunks what the seal will ask of the input alone: the input as
  // masking leaves it.
  std::optional<result_nets::MaskedInput> masked_input;
  TokenList tokens;
  uint64_t slice_count = 0;
  std::optional<std::string> base_timestamp;
  Clock::time_point start = Clock::now();
  if (n > 0 && n < kSmallInputLimit) {
    std::string repaired;
    tokens = small_input_road(valid_or_repaired(reader.text(), repaired));
    slice_count = 1;
    base_timestamp = timestamps_.base_timestamp();
  } else {
    std::optional<std::string> seed;
    if (n >= kSmallInputLimit) seed = choose_seed(reader.text());
    start = Clock::now();
    if (!parallel) {
      tokens = sequential_road(reader, std::move(seed), &slice_count);
      base_timestamp = timestamps_.base_timestamp();
    } else {
      tokens = parallel_road(reader, seed, &base_timestamp, [&] {
        masked_input = result_nets::mask_input(reader.text(), redactor_, on_threads);
      });
      slice_count = 0;
    }
  }

  // The parallel road's threads share the passes over its long token list
  // and the snapshot's maps; the sequential road stays on the calling thread.
  const result_nets::RunEach run_each = parallel ? on_threads : result_nets::RunEach(result_nets::run_in_turn);
  CompressionOutput output;
  // The parallel road's join leaves no two texts side by side.
  output.tokens = parallel ? std::move(tokens) : join_adjacent_texts(std::move(tokens));
  // The registry has served: its entries move into the document's
  // dictionary, rather than stand beside their copies through the seal's
  // passes, which are long on a text of many repeated lines.
  output.dictionary = manager_ ? manager_->take_snapshot(run_each) : dictionary_engine::Dictionary{};
  if (result_nets::seal_document(output, reader.text(), n, redactor_, tainted_, run_each,
                                 std::move(chunk_numbering_), masked_input ? &*masked_input : nullptr)) {
    base_timestamp.reset();
  }
  tainted_.clear();
  chunk_numbering_ = {};
  decoder_shield::write_look_alikes_as_written(output, decoder_literals_, run_each);
  std::vector<std::pair<uint64_t, uint64_t>> as_written = std::move(output.metadata.as_written);
  output.metadata = compression::count_output(output.tokens, n, slice_count);
  output.metadata.as_written = std::move(as_written);
  output.metadata.processing_time_ms = elapsed_ms(start);
  output.metadata.base_timestamp = std::move(base_timestamp);
  if (metrics_.enabled()) {
    metrics_.compressed_bytes = output.metadata.compressed_size;
    if (n > 0 && n < kSmallInputLimit) {
      metrics_.lines_processed += 1;
    } else if (!parallel) {
      metrics_.lines_processed += slice_count;
    }
  }
  metrics_.end_module("compression_pipeline");
  return output;
}

void CompressionPipeline::dispatch(const Slice& given, Road& road) const {
  // Tokens may view the slice text until they join the list, where they
  // become owned. The dispatcher hands out views of the slice it works on,
  // so it gets a borrowing slice over the given one's text (a copy of an
  // owning slice would take its text with it).
  const Slice slice = given.owns_content() ? given.with_content(given.content) : given;
  Clock::time_point t0 = Clock::now();
  // The analyser's hints cost a classification; most slices leave fewer
  // than two candidates and never read them.
  const plugin_dispatcher::SliceHints hints(
      std::function<plugin_dispatcher::SliceHints::Names()>([&] { return analyzer_.candidate_plugins_for_slice(slice); }),
      &content_analyzer::ContentAnalyzer::may_name);
  if (road.clock == DispatchClock::AfterHints) t0 = Clock::now();
  plugin::CompressResult result = dispatcher_.dispatch_slice_sticky(
      slice, hints, road.context, road.sticky, &road.nets);
  collect_dispatch_metrics_delta(road.delta, result,
                                 std::chrono::duration_cast<metrics::Duration>(Clock::now() - t0), 1,
                                 slice.id);
  for (Token& t : result.tokens) road.append(std::move(t));
}

std::string_view CompressionPipeline::line_key(std::string_view piece_text, const SliceInput& line,
                                               std::string_view terminator, std::string& owned_key) {
  // The key is the line with the very bytes that ended it, so that a
  // reference restores the line exactly, its line end included.
  if (!line.is_owned()) return piece_text.substr(line.offset, line.text.size() + terminator.size());
  owned_key.assign(line.text).append(terminator);
  return owned_key;
}

void CompressionPipeline::compress_lines(std::string_view piece_text, const SliceInput& piece,
                                         text_slicer::TextSlicer& slicer, Road& road, uint64_t* line_count,
                                         const LineDedup& repeat_of) const {
  std::vector<Slice> slices;
  const auto dispatch_all = [&] {
    for (const Slice& s : slices) dispatch(s, road);
    slices.clear();
  };
  // A piece's own text was checked when the reader cut it; a rewritten one
  // (unwrapped) is checked here.
  const bool known_valid = piece.valid_utf8 && piece_text.data() == piece.text.data() &&
                           piece_text.size() == piece.text.size();
  stream_reader::LineIterator lines(piece_text, piece.source, known_valid);
  while (auto line = lines.next()) {
    if (line_count) ++*line_count;
    const std::string_view terminator = lines.last_terminator();
    std::string owned_key;
    const std::string_view key = line_key(piece_text, *line, terminator, owned_key);
    if (auto repeated = repeat_of(key)) {
      // Whatever the slicer still holds comes first: lines keep their order.
      for (Slice& s : slicer.flush()) slices.push_back(std::move(s));
      dispatch_all();
      road.append(std::move(*repeated));
      continue;
    }
    // A piece that starts the text numbers its lines as the text does: its
    // borrowed lines go to the slicer as they are.
    if (!line->is_owned() && piece.offset == 0 && piece.line_number == 1) {
      slicer.push_slices_by_mode(*line, terminator, slices);
      dispatch_all();
      continue;
    }
    SliceInput record = line->is_owned()
        ? SliceInput(std::string(road.arena.copy(line->text)), piece.offset + line->offset,
                     piece.line_number + line->line_number - 1, piece.source)
        : SliceInput(line->text, piece.offset + line->offset,
                     piece.line_number + line->line_number - 1, piece.source);
    slicer.push_slices_by_mode(record, terminator, slices);
    dispatch_all();
  }
}

TokenList CompressionPipeline::small_input_road(std::string_view document) {
  timestamps_.reset();
  metrics_.start_module("plugin_dispatcher");
  Road road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, DispatchClock::FromHints);

  if (auto peeled = try_peel(document, road)) {
    metrics_.end_module("plugin_dispatcher");
    record_dispatch_metrics(road.delta);
    return std::move(*peeled);
  }

  const auto unwrapped = unwrap(document);
  const std::string_view text = road.arena.copy(unwrapped ? std::string_view(*unwrapped) : document);
  Slice slice;
  slice.content = text;
  slice.id = slicer_.take_slice_id();
  slice.offset = 0;
  slice.start_line = slice.end_line = 1;
  slice.slice_type = text_slicer::SliceType::Line;
  const auto flags = text_slicer::methods::detect_and_add_special_content(text, manager_.get());
  slice.has_path = flags.has_path;
  slice.has_macros = flags.has_macros;
  slice.has_compile_command = flags.has_compile_command;
  slice.has_stack_trace = flags.has_stack_trace;
  slice.has_log_header = flags.has_log_header;
  road.sticky.reset();
  dispatch(slice, road);
  tainted_.insert(road.nets.tainted().begin(), road.nets.tainted().end());

  metrics_.end_module("plugin_dispatcher");
  record_dispatch_metrics(road.delta);
  return std::move(road.out);
}

std::optional<TokenList> CompressionPipeline::try_peel(std::string_view given, Road& road) {
  const auto skin_category = analyzer_.document_skin(given);
  if (!skin_category) return std::nullopt;
  const auto plugin_name = plugin::seed_plugin_for(config_.registry, *skin_category);
  const plugin::Plugin* plugin = plugin_name ? dispatcher_.find(*plugin_name) : nullptr;
  if (plugin == nullptr) return std::nullopt;
  // A peel cuts the document in two, its skin (the first line and the log
  // lines after it) and the inner text, which the slicer cuts again: the
  // secrets that run over a line feed are masked first, as on the other
  // roads (a pair's name on the first line, its value on a later one).
  const std::optional<std::string> spanning_masked = redaction::mask_secrets_across_lines(given);
  const std::string_view document = spanning_masked ? std::string_view(*spanning_masked) : given;

  // A peel that breaks down counts as a decline.
  const error_isolation::SafeExecutor contained(std::chrono::seconds(1), true);
  auto attempt = contained.catch_panic([&] { return plugin->peel_document(document); });
  std::optional<plugin::PeeledDocument> peeled;
  if (auto* got = attempt ? &attempt.value() : nullptr) {
    peeled = std::move(*got);
  } else {
    dispatcher_.record_plugin_failure(plugin->name());
  }
  if (!peeled) {
    log()->debug("two-tier peel_miss: plugin '{}' returned None", plugin->name());
    return std::nullopt;
  }

  auto unwrapped = unwrap(peeled->inner);
  const StreamReader inner =
      StreamReader::from_str_owned(unwrapped ? std::move(*unwrapped) : std::move(peeled->inner));
  Road inner_road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, DispatchClock::FromHints);
  std::vector<Slice> slices;
  stream_reader::LineIterator lines = inner.iter_lines();
  while (auto line = lines.next()) {
    slicer_.push_slices_by_mode(*line, lines.last_terminator(), slices);
    for (const Slice& s : slices) dispatch(s, inner_road);
    slices.clear();
  }
  for (const Slice& s : slicer_.flush()) dispatch(s, inner_road);
  // The attempt's statistics count whether or not the peel pays.
  road.delta = std::move(inner_road.delta);

  std::string skin = peeled->skin.empty() ? first_line_skin(document) : std::move(peeled->skin);
  if (!skin.ends_with('\n')) skin.push_back('\n');
  TokenList out =
      inner_road.nets.settle_peel(document, inner.text(), std::move(skin), std::move(inner_road.out), *plugin);
  tainted_.insert(inner_road.nets.tainted().begin(), inner_road.nets.tainted().end());
  if (counted_size(out) >= given.size()) return std::nullopt;
  return out;
}

TokenList CompressionPipeline::sequential_road(const StreamReader& reader,
                                               std::optional<std::string> seed,
                                               uint64_t* line_count) {
  timestamps_.reset();
  metrics_.start_module("plugin_dispatcher");
  Road road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, DispatchClock::FromHints);
  road.sticky = std::move(seed);
  *line_count = 0;

  std::vector<Slice> slices;
  for (const SliceInput& piece : reader.split_for_parallel(1)) {
    // The piece outlives its reader: a text that does not unwrap is read
    // where it stands.
    const auto unwrapped = unwrap(piece.text);
    const StreamReader piece_reader = unwrapped ? StreamReader::from_str_owned(std::move(*unwrapped))
                                                : StreamReader::over_piece(piece.text);
    if (!config_.reorder.enabled) {
      piece_reader.iter_lines();  // the reader's probe; the lines are read below
      compress_lines(piece_reader.text(), piece, slicer_, road, line_count,
                     [&](std::string_view key) -> std::optional<Token> {
                       // A repeat's result is its one reference token.
                       auto repeated = road.line_dedup.dedup_cross_slice(key, manager_.get());
                       if (!repeated || repeated->tokens.empty()) return std::nullopt;
                       return std::move(repeated->tokens.front());
                     });
      continue;
    }
    // Regrouping releases whole lines in a new order; each keeps a line feed
    // so that the output still has one line per input line.
    stream_reader::LineIterator lines = piece_reader.iter_lines();
    uint64_t released_number = piece.line_number;
    const auto handle_released = [&](std::string line, uint64_t offset) {
      line.push_back('\n');
      if (auto repeated = road.line_dedup.dedup_cross_slice(line, manager_.get())) {
        for (Slice& s : slicer_.flush()) dispatch(s, road);
        for (Token& t : repeated->tokens) road.append(std::move(t));
        return;
      }
      const std::string_view stored = road.arena.copy(line);
      SliceInput record(stored.substr(0, stored.size() - 1), offset, released_number++, piece.source);
      slicer_.push_slices_by_mode(record, stored.substr(stored.size() - 1), slices);
      for (const Slice& s : slices) dispatch(s, road);
      slices.clear();
    };
    while (auto line = lines.next()) {
      ++*line_count;
      for (std::string& released : reorderer_.process_line(std::string(line->text))) {
        handle_released(std::move(released), piece.offset + line->offset);
      }
    }
  }
  if (config_.reorder.enabled) {
    for (std::string& released : reorderer_.flush()) {
      released.push_back('\n');
      const std::string_view stored = road.arena.copy(released);
      SliceInput record(stored.substr(0, stored.size() - 1), 0, 0, nullptr);
      slicer_.push_slices_by_mode(record, stored.substr(stored.size() - 1), slices);
      for (const Slice& s : slices) dispatch(s, road);
      slices.clear();
    }
  }
  for (const Slice& s : slicer_.flush()) dispatch(s, road);
  tainted_.insert(road.nets.tainted().begin(), road.nets.tainted().end());

  metrics_.end_module("plugin_dispatcher");
  record_dispatch_metrics(road.delta);
  return std::move(road.out);
}

TokenList CompressionPipeline::parallel_road(const StreamReader& reader, const std::optional<std::string>& seed,
                                             std::optional<std::string>* base_timestamp,
                                             const std::function<void()>& if_masked) {
  metrics_.start_module("plugin_dispatcher");
  ParallelRoad::Outcome outcome = ParallelRoad(*this).run(reader, seed, if_masked);
  *base_timestamp = std::move(outcome.base_timestamp);
  for (const DispatchMetricsDelta& delta : outcome.deltas) record_dispatch_metrics(delta);
  tainted_.insert(outcome.tainted.begin(), outcome.tainted.end());
  chunk_numbering_ = std::move(outcome.numbering);
  chunk_times_ = std::move(outcome.chunk_times);
  metrics_.end_module("plugin_dispatcher");
  return std::move(outcome.tokens);
}

TokenList CompressionPipeline::join_adjacent_texts(TokenList tokens) {
  // Joined in place: the list is the largest structure of a compression, so
  // no second one is built beside it.
  size_t kept = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (kept > 0 && tokens[i].kind == TokenKind::Text && tokens[kept - 1].kind == TokenKind::Text) {
      tokens[kept - 1].text.append(tokens[i].str());
      tokens[i] = Token();  // its text is no longer needed
    } else {
      if (kept != i) tokens[kept] = std::move(tokens[i]);
      ++kept;
    }
  }
  tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(kept), tokens.end());
  return tokens;
}

TokenList CompressionPipeline::fuse_text_runs(TokenList tokens) {
  tokens = join_adjacent_texts(std::move(tokens));
  std::erase_if(tokens, [](const Token& t) { return t.kind == TokenKind::Text && t.text.empty(); });
  return tokens;
}

void CompressionPipeline::collect_dispatch_metrics_delta(DispatchMetricsDelta& delta,
                                                         const plugin::CompressResult& result,
                                                         metrics::Duration elapsed, uint64_t count,
                                                         uint64_t slice_id) {
  const auto sample_for = [](std::map<std::string, DispatchMetricsDelta::Sample, std::less<>>& samples,
                              std::string_view name) -> DispatchMetricsDelta::Sample& {
    auto it = samples.find(name);
    if (it == samples.end()) it = samples.emplace(std::string(name), DispatchMetricsDelta::Sample{}).first;
    return it->second;
  };
  if (result.plugin_name) {
    auto& s = sample_for(delta.detect_samples, *result.plugin_name);
    s.count += count;
    s.total = metrics::add_duration(s.total, elapsed);
  }
  const std::string_view key = result.plugin_name ? *result.plugin_name : "dispatcher_passthrough";
  auto& c = sample_for(delta.compress_samples, key);
  c.count += count;
  c.total = metrics::add_duration(c.total, elapsed);
  if (!result.metadata) return;

  // Read where they stand: only a degraded result copies them.
  const auto [tier, reason] = metrics::parse_outcome(*result.metadata);
  if (tier == "degraded" || reason == "plugin_failed") {
    delta.fallback_counts[std::string(key)] += 1;
    DispatchMetricsDelta::ErrorEntry entry;
    entry.kind = "dispatcher_degraded";
    entry.detail.append("parse_tier=").append(tier).append(", parse_reason=").append(reason);
    if (result.plugin_name) entry.plugin = std::string(*result.plugin_name);
    entry.count = count;
    entry.slice_id = slice_id;
    delta.error_entries.push_back(std::move(entry));
  }
}

void CompressionPipeline::record_dispatch_metrics(const DispatchMetricsDelta& delta) {
  for (const auto& [name, count] : dispatcher_.drain_panic_counts()) {
    for (uint32_t i = 0; i < count; ++i) metrics_.inc_plugin_panic(name);
  }
  for (const auto& [name, s] : delta.detect_samples) {
    metrics_.record_plugin_detect_batch(name, s.count, s.total);
  }
  for (const auto& [key, s] : delta.compress_samples) {
    metrics_.record_plugin_compress_batch(key, s.count, s.total);
  }
  for (const auto& [key, n] : delta.fallback_counts) metrics_.inc_plugin_fallback_by(key, n);
  for (const auto& e : delta.error_entries) {
    metrics_.log_plugin_error("plugin_dispatcher",
                              e.plugin ? std::optional<std::string_view>(*e.plugin) : std::nullopt,
                              e.kind, e.detail, e.count, e.slice_id);
  }
}

}  // namespace quellarix::core::compression_pipeline
