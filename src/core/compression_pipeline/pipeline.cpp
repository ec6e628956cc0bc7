#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/partitioner.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "core/arena.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/dedup_engine/siphash.hpp"
#include "core/debug_audit/types.hpp"
#include "core/logging.hpp"
#include "core/path_optimizer/options.hpp"
#include "core/plugin/registry.hpp"
#include "core/platform/memory.hpp"
#include "core/platform/thread_order.hpp"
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

// The processor time the calling thread has used: a chunk's own work, which
// other processes' load on a shared machine does not stretch.
metrics::Duration thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The parallel road's estimate of a chunk's work, per line, in rough
// nanoseconds of processor time on this machine kind: a fresh line costs its
// dispatch and its bytes, a repeated line its reference and the break it
// puts between slices. A line that opens with a digit (an address, a time, a
// count) is nearly always a record of a log, which the log plugins read in
// long runs of like records: its bytes cost a tenth of other lines' bytes,
// and weighing them alike left the chunks of access logs with half the work
// of the others. Fitted to the processor time of the chunks of access logs,
// a build log, git log -p, the real outputs and mixes of them that repeat
// whole stretches, each input's chunks against its own total, with the
// chunks run one after another: run at once on a shared machine, their times
// vary with the load more than with their work. The fit moves when the
// plugins' costs do (the road timer's --balance figure shows it).
constexpr uint64_t kFreshLineCost = 6700;
constexpr uint64_t kFreshByteCost = 120;
constexpr uint64_t kRecordByteCost = 10;
constexpr uint64_t kRepeatedLineCost = 1500;
// How many indented continuation lines a cut may pass over to stay with the
// line they continue.
constexpr size_t kMaxHeldContinuations = 256;
// The parallel road scans its input for look-alikes in stretches of at
// least this many bytes.
constexpr size_t kMinGuardStretch = 262144;

unsigned __int128 elapsed_ms(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return static_cast<unsigned __int128>(ms < 0 ? 0 : ms);
}

// The process-wide pool of the parallel road, created once and sized to the
// threads the process may run: the processors it may use, or fewer when the
// host has limited oneTBB's parallelism. A pool asking for more workers than
// that limit makes oneTBB print a warning on standard error, which a library
// must not do. Its threads never touch the interpreter.
tbb::task_arena& worker_pool() {
  static tbb::task_arena pool(static_cast<int>(
      std::max<std::size_t>(1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism))));
  return pool;
}

// Runs work(i) for every i below `count` on the road's pool and returns when
// all are done. Each task's start follows what this thread prepared, and
// this thread's reading of the results follows every task's end (see
// thread_order.hpp).
template <typename Work>
void on_pool(size_t count, const Work& work) {
  const int order = 0;
  platform::ordered_before(&order);
  // Each index is a task of its own: the tasks are few and long, and a
  // thread that runs the in-order steps after one must not hold the next.
  worker_pool().execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, 1),
        [&](const tbb::blocked_range<size_t>& range) {
          for (size_t i = range.begin(); i != range.end(); ++i) {
            platform::ordered_after(&order);
            work(i);
            platform::ordered_before(&order);
          }
        },
        tbb::simple_partitioner());
  });
  platform::ordered_after(&order);
}

// on_pool, where work(i, later) may hand work that follows it to later(f):
// f runs on the pool as soon as a thread is free, while other indices still
// run, and the call returns when every f is done too.
template <typename Work>
void on_pool_with_followups(size_t count, const Work& work) {
  const int order = 0;
  platform::ordered_before(&order);
  worker_pool().execute([&] {
    tbb::task_group followups;
    const auto later = [&](std::function<void()> f) {
      platform::ordered_before(&order);
      followups.run([&order, f = std::move(f)] {
        platform::ordered_after(&order);
        f();
        platform::ordered_before(&order);
      });
    };
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, 1),
        [&](const tbb::blocked_range<size_t>& range) {
          for (size_t i = range.begin(); i != range.end(); ++i) {
            platform::ordered_after(&order);
            work(i, later);
            platform::ordered_before(&order);
          }
        },
        tbb::simple_partitioner());
    followups.wait();
  });
  platform::ordered_after(&order);
}

// Steps that must run one at a time and in index order over items that
// become ready in any order, on parallel tasks: the task that readies an
// item runs every step that has become due, so a step runs as soon as its
// item and all before it are ready, and no thread waits for another. What
// the task that readied an item wrote before ready() is visible to its step.
class InOrderSteps {
 public:
  explicit InOrderSteps(size_t count) : ready_(count, 0) {}

  template <typename Step>
  void ready(size_t item, const Step& step) {
    std::unique_lock lock(mutex_);
    ready_[item] = 1;
    if (running_) return;  // the running task will come to it
    running_ = true;
    while (next_ < ready_.size() && ready_[next_] != 0) {
      const size_t due = next_++;
      lock.unlock();
      try {
        step(due);
      } catch (...) {
        lock.lock();
        running_ = false;
        throw;
      }
      lock.lock();
    }
    running_ = false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> ready_;
  size_t next_ = 0;
  bool running_ = false;
};

// The references a chunk gives its repeated lines. A line repeated many
// times is registered many times, and each registration hashes the whole
// line again; here the line's de-duplication hash, computed when its piece
// was read, finds the reference the chunk's manager gave it before. The
// manager never changes or drops an entry, so the reference is the one it
// would give again.
class RepeatReferences {
 public:
  // The reference of `line`, whose line_hash is `hash` (0: none). `kept`:
  // the same line in storage that outlives the chunk's walk (the line itself
  // may be a copy that dies with its step).
  std::string of(std::string_view line, std::string_view kept, std::uint64_t hash,
                 const dictionary_engine::DictionaryEngine& engine) {
    if (hash == 0 || kept != line) return engine.add_macro(line);
    const auto [it, fresh] = known_.try_emplace(hash);
    if (!fresh && it->second.line == line) return it->second.reference;
    std::string reference = engine.add_macro(line);
    // Lines whose hashes collide keep the first one's entry; the other
    // asks the manager every time.
    if (fresh) it->second = {kept, reference};
    return reference;
  }

 private:
  struct Known {
    std::string_view line;
    std::string reference;
  };
  // The hash is already a hash: its own bits spread the buckets.
  struct Identity {
    std::size_t operator()(std::uint64_t h) const noexcept { return static_cast<std::size_t>(h); }
  };
  std::unordered_map<std::uint64_t, Known, Identity> known_;
};

// Offsets that cut `text` into about `count` stretches of at least
// `minimum` bytes, each but the last ending after a line feed: the text's
// start, the cuts, and its end.
std::vector<size_t> line_cuts(std::string_view text, size_t count, size_t minimum) {
  const size_t stretch = std::max(minimum, text.size() / std::max<size_t>(1, count) + 1);
  std::vector<size_t> cuts{0};
  while (text.size() - cuts.back() > stretch) {
    const size_t lf = text.find('\n', cuts.back() + stretch);
    if (lf == std::string_view::npos || lf + 1 == text.size()) break;
    cuts.push_back(lf + 1);
  }
  cuts.push_back(text.size());
  return cuts;
}

// reader.split_for_parallel(count), each piece's bytes checked and its
// lines counted on the pool.
std::vector<SliceInput> split_on_pool(const StreamReader& reader, size_t count) {
  const std::string_view text = reader.text();
  const std::vector<size_t> ends = stream_reader::parallel_piece_ends(text, count);
  std::vector<SliceInput> pieces(ends.size());
  std::vector<uint64_t> line_feeds(ends.size(), 0);
  on_pool(ends.size(), [&](size_t i) {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    pieces[i] = stream_reader::parallel_piece(text, begin, ends[i], 0, reader.metadata());
    const std::string_view piece = text.substr(begin, ends[i] - begin);
    line_feeds[i] = static_cast<uint64_t>(stream_reader::count_line_feeds(piece));
  });
  uint64_t line = 1;
  for (size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].line_number = line;
    line += line_feeds[i];
  }
  return pieces;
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


}  // namespace

// State of one road (or one chunk of the parallel road).
struct CompressionPipeline::Road {
  Road(const dictionary_engine::DictionaryEngine& engine, const dedup_engine::DedupConfig& dedup_config,
       timestamp_converter::TimestampConverter* converter, const plugin::CallSwitches& switches,
       const plugin::CallEnvironment& environment, bool owned, bool time_after_hints)
      : dict(engine), dedup(dedup_config), line_dedup(dedup_config), ts(converter),
        context{dict, dedup, arena, ts, switches, ~std::uint64_t{0}, &environment},
        nets(*environment.redactor, engine.manager.get()), make_owned(owned),
        time_after_hints(time_after_hints) {}

  TextArena arena;
  TokenList out;
  DispatchMetricsDelta delta;
  const dictionary_engine::DictionaryEngine& dict;
  dedup_engine::DedupEngine dedup;
  // The road's line de-duplication; the plugins' engine is `dedup`. One
  // owner, so no locks.
  dedup_engine::DedupEngine line_dedup;
  std::optional<std::string> sticky;
  timestamp_converter::TimestampConverter* ts;
  // What every plugin call of this road sees: the caller's switches included.
  plugin::PluginContext context;
  // Every slice result of the road goes through them.
  result_nets::RoadNets nets;
  bool make_owned;        // tokens become owned as they join the list
  bool time_after_hints;  // the parallel road times dispatch without hints

  // Adds a token to the list. Text that follows text joins it at once: both
  // roads fuse neighbouring texts in the end, so the list never holds the
  // run's pieces (or their separate copies) on the way there.
  void append(Token&& t) {
    if (t.kind == TokenKind::Text && !out.empty() && out.back().kind == TokenKind::Text) {
      out.back().text.append(t.str());
      return;
    }
    out.push_back(make_owned ? std::move(t).into_owned() : std::move(t));
  }
};

struct CompressionPipeline::ChunkResult {
  TokenList tokens;
  std::optional<std::string> base_timestamp;
  DispatchMetricsDelta delta;
  std::set<std::string> tainted;  // the chunk's entries that held part of a secret
  std::set<std::string> given_way;  // entries only results that gave way used
  // What the chunk registered, numbered by the chunk alone until the road
  // adopts it in piece order.
  std::shared_ptr<dictionary_manager::DictionaryManager> manager;
};

// One piece of the parallel road before its chunk runs: its unwrapped text,
// the de-duplication key of each line, and which lines are repeats.
struct CompressionPipeline::PieceLines {
  std::optional<std::string> unwrapped;
  std::vector<std::uint64_t> hashes;     // per line; 0 for lines too short to count
  std::vector<std::string_view> keys;    // per line
  std::deque<std::string> repaired_keys; // keys of lines whose bytes were repaired
  std::vector<std::uint8_t> repeats;     // per line: 1 when it becomes a reference
  std::vector<std::uint64_t> work;       // per line: the piece's estimated work up to it, itself included
  std::vector<size_t> starts;            // per line: where it starts in the text

  std::string_view text(const SliceInput& piece) const { return unwrapped ? std::string_view(*unwrapped) : piece.text; }
};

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

std::optional<std::string> CompressionPipeline::guard_input(std::string_view text, bool parallel) {
  if (!manager_) return std::nullopt;
  if (!parallel) {
    manager_->reserve_literal_references(text);
    return decoder_shield::shield_look_alikes(text, decoder_literals_, *manager_);
  }
  // The parallel road scans stretches of the text at once, for literal
  // references and look-alikes, then reserves the numbers and registers the
  // shields in text order, as one scan would.
  const std::vector<size_t> cuts =
      line_cuts(text, 4 * static_cast<size_t>(std::max(1, worker_pool().max_concurrency())), kMinGuardStretch);
  std::vector<std::vector<size_t>> found(cuts.size() - 1);
  std::vector<dictionary_manager::ReservedNumbers> literals(found.size());
  on_pool(found.size(), [&](size_t i) {
    literals[i] = dictionary_manager::literal_reference_numbers(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
    found[i] = decoder_shield::look_alike_lines_by_stretch(text, cuts[i], cuts[i + 1], decoder_literals_);
  });
  for (const dictionary_manager::ReservedNumbers& numbers : literals) manager_->reserve(numbers);
  std::vector<size_t> starts;
  for (const std::vector<size_t>& lines : found) starts.insert(starts.end(), lines.begin(), lines.end());
  return decoder_shield::shield_lines(text, starts, decoder_literals_, *manager_);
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
  const uint64_t threshold = config_.parallel_threshold_bytes == 0 ? 1 : config_.parallel_threshold_bytes;
  const bool parallel = n >= kSmallInputLimit && n >= threshold && !config_.reorder.enabled;
  // Line de-duplication, the slicer and the parallel pieces all cut a text
  // of these roads apart, and a private key cut apart leaves key material no
  // rule recognises (a repeated begin line becomes a reference, a slice
  // holds only base64 lines): its blocks are masked before anything cuts. A
  // small input is one slice, which the privacy plugin masks and names in
  // its legend.
  const std::optional<std::string> keys_masked =
      n >= kSmallInputLimit ? redaction::mask_private_keys(given.text()) : std::nullopt;
  const std::optional<StreamReader> masked_reader =
      keys_masked ? std::optional<StreamReader>(StreamReader::from_str_borrowed(*keys_masked)) : std::nullopt;
  const StreamReader& original = masked_reader ? *masked_reader : given;
  const std::optional<std::string> guarded = guard_input(original.text(), parallel);
  const std::optional<StreamReader> guarded_reader =
      guarded ? std::optional<StreamReader>(StreamReader::from_str_borrowed(*guarded)) : std::nullopt;
  const StreamReader& reader = guarded_reader ? *guarded_reader : original;
  if (metrics_.enabled()) metrics_.original_bytes = n;
  metrics_.start_module("compression_pipeline");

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
      tokens = parallel_road(reader, std::move(seed), &base_timestamp);
      slice_count = 0;
    }
  }

  // The parallel road's threads share the passes over its long token list
  // and the snapshot's maps; the sequential road stays on the calling thread.
  const result_nets::RunEach run_each =
      parallel ? result_nets::RunEach([](size_t count, const std::function<void(size_t)>& work) { on_pool(count, work); })
               : result_nets::RunEach(result_nets::run_in_turn);
  CompressionOutput output;
  // The parallel road's join leaves no two texts side by side.
  output.tokens = parallel ? std::move(tokens) : merge_adjacent_tokens_static(std::move(tokens));
  output.dictionary = manager_ ? manager_->snapshot(run_each) : dictionary_engine::Dictionary{};
  if (result_nets::seal_document(output, reader.text(), n, redactor_, tainted_, run_each, given_way_)) {
    base_timestamp.reset();
  }
  tainted_.clear();
  given_way_.clear();
  decoder_shield::write_look_alikes_as_written(output, decoder_literals_);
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
  if (road.time_after_hints) t0 = Clock::now();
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
  stream_reader::LineIterator lines(piece_text, piece.source);
  while (auto line = lines.next()) {
    if (line_count) ++*line_count;
    const std::string_view terminator = lines.last_terminator();
    std::string owned_key;
    const std::string_view key = line_key(piece_text, *line, terminator, owned_key);
    if (auto repeated = repeat_of(key)) {
      // Whatever the slicer still holds comes first: lines keep their order.
      for (Slice& s : slicer.flush()) slices.push_back(std::move(s));
      dispatch_all();
      for (Token& t : repeated->tokens) road.append(std::move(t));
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
  Road road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, true, false);

  if (auto peeled = try_peel(document, road)) {
    metrics_.end_module("plugin_dispatcher");
    apply_dispatch_metrics_delta_ref(road.delta);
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
  given_way_.insert(road.nets.given_way().begin(), road.nets.given_way().end());

  metrics_.end_module("plugin_dispatcher");
  apply_dispatch_metrics_delta_ref(road.delta);
  return std::move(road.out);
}

std::optional<TokenList> CompressionPipeline::try_peel(std::string_view document, Road& road) {
  const auto skin_category = analyzer_.document_skin(document);
  if (!skin_category) return std::nullopt;
  const auto plugin_name = plugin::seed_plugin_for(config_.registry, *skin_category);
  const plugin::Plugin* plugin = plugin_name ? dispatcher_.find(*plugin_name) : nullptr;
  if (plugin == nullptr) return std::nullopt;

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
  Road inner_road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, true, false);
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
  given_way_.insert(inner_road.nets.given_way().begin(), inner_road.nets.given_way().end());
  if (counted_size(out) >= document.size()) return std::nullopt;
  return out;
}

TokenList CompressionPipeline::sequential_road(const StreamReader& reader,
                                               std::optional<std::string> seed,
                                               uint64_t* line_count) {
  timestamps_.reset();
  metrics_.start_module("plugin_dispatcher");
  Road road(dictionary_, config_.dedup, &timestamps_, config_.switches, environment_, true, false);
  road.sticky = std::move(seed);
  *line_count = 0;

  std::vector<Slice> slices;
  for (const SliceInput& piece : reader.split_for_parallel(1)) {
    const auto unwrapped = unwrap(piece.text);
    const StreamReader piece_reader =
        StreamReader::from_str_owned(unwrapped ? std::move(*unwrapped) : std::string(piece.text));
    if (!config_.reorder.enabled) {
      piece_reader.iter_lines();  // the reader's probe; the lines are read below
      compress_lines(piece_reader.text(), piece, slicer_, road, line_count, [&](std::string_view key) {
        return road.line_dedup.dedup_cross_slice(key, manager_.get());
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
  given_way_.insert(road.nets.given_way().begin(), road.nets.given_way().end());

  metrics_.end_module("plugin_dispatcher");
  apply_dispatch_metrics_delta_ref(road.delta);
  return std::move(road.out);
}

void CompressionPipeline::read_piece_lines(const SliceInput& piece, PieceLines& result) const {
  // Filled in place: the keys view the unwrapped text, which a move of a
  // short string would relocate.
  result.unwrapped = unwrap(piece.text);
  const std::string_view text = result.text(piece);
  const dedup_engine::DedupEngine probe(config_.dedup);
  const size_t line_estimate = stream_reader::count_line_feeds(text) + 1;
  result.hashes.reserve(line_estimate);
  result.keys.reserve(line_estimate);
  result.starts.reserve(line_estimate);
  stream_reader::LineIterator lines(text, piece.source);
  std::string owned_key;
  while (auto line = lines.next()) {
    std::string_view key = line_key(text, *line, lines.last_terminator(), owned_key);
    if (line->is_owned()) key = result.repaired_keys.emplace_back(key);
    result.keys.push_back(key);
    result.starts.push_back(line->offset);
    result.hashes.push_back(probe.considers(key) ? dedup_engine::line_hash(key) : 0);
  }
}

void CompressionPipeline::mark_repeats(dedup_engine::DedupEngine& planner, PieceLines& piece) {
  // The first occurrence of a line stays text, wherever the chunks that hold
  // its repeats happen to run. The chunks register the references.
  const auto would_register = [](std::string_view line) -> std::optional<std::string> {
    if (line.size() < dictionary_manager::kMinReferencedBytes) return std::nullopt;
    return std::string();
  };
  piece.repeats.assign(piece.keys.size(), 0);
  piece.work.resize(piece.keys.size());
  uint64_t work = 0;
  for (size_t i = 0; i < piece.keys.size(); ++i) {
    if (planner.considers(piece.keys[i])) {
      piece.repeats[i] = planner.dedup_hashed(piece.keys[i], piece.hashes[i], would_register) ? 1 : 0;
    }
    work += line_cost(piece, i);
    piece.work[i] = work;
  }
}

std::vector<CompressionPipeline::LinePosition> CompressionPipeline::balance_chunks(
    const std::vector<PieceLines>& pieces) {
  const size_t count = pieces.size();
  // The work of the pieces before each piece: with each piece's running
  // work, the work before any line is two reads, so the cuts are found by
  // search, not by a walk over every line of the input.
  std::vector<uint64_t> before(count + 1, 0);
  for (size_t p = 0; p < count; ++p) before[p + 1] = before[p] + (pieces[p].work.empty() ? 0 : pieces[p].work.back());
  const uint64_t total = before[count];
  const auto done_before = [&](LinePosition at) {
    return at.piece >= count ? total : before[at.piece] + (at.line == 0 ? 0 : pieces[at.piece].work[at.line - 1]);
  };
  // The first position before which the work reaches `share`: where a walk
  // that takes lines while the work stays below the share stops.
  const auto reaching = [&](uint64_t share) -> LinePosition {
    for (size_t p = 0; p < count; ++p) {
      const std::vector<uint64_t>& work = pieces[p].work;
      if (work.empty()) continue;
      if (before[p] >= share) return {p, 0};
      // Searched among the lines but the last: the position after the last
      // is the next piece's start.
      const auto end = work.end() - 1;
      const auto it = std::lower_bound(work.begin(), end, share - before[p]);
      if (it != end) return {p, static_cast<size_t>(it - work.begin()) + 1};
    }
    return {count, 0};
  };
  // Cut after the line where the running work passes each equal share;
  // indented continuation lines stay with the line they continue.
  std::vector<LinePosition> bounds{{0, 0}};
  LinePosition at = reaching(0);
  const auto step = [&] {
    if (++at.line == pieces[at.piece].keys.size()) at = {at.piece + 1, 0};
    while (at.piece < count && pieces[at.piece].keys.empty()) at = {at.piece + 1, 0};
  };
  for (size_t j = 1; j < count; ++j) {
    const uint64_t share = static_cast<uint64_t>(static_cast<unsigned __int128>(total) * j / count);
    if (done_before(at) < share) at = reaching(share);
    for (size_t held = 0; held < kMaxHeldContinuations && at.piece < count; ++held) {
      const std::string_view next = pieces[at.piece].keys[at.line];
      if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
      step();
    }
    bounds.push_back(at.piece < count ? at : LinePosition{count, 0});
  }
  bounds.push_back({count, 0});
  return bounds;
}

uint64_t CompressionPipeline::line_cost(const PieceLines& piece, size_t line) {
  if (piece.repeats[line] != 0) return kRepeatedLineCost;
  const std::string_view key = piece.keys[line];
  const bool record = !key.empty() && text::is_ascii_digit(key.front());
  return kFreshLineCost + (record ? kRecordByteCost : kFreshByteCost) * key.size();
}

CompressionPipeline::ChunkResult CompressionPipeline::compress_stream_parallel(
    const std::vector<SliceInput>& pieces, const std::vector<PieceLines>& lines, LinePosition from,
    LinePosition to, const std::optional<std::string>& seed,
    std::shared_ptr<dictionary_manager::DictionaryManager> manager) const {
  timestamp_converter::TimestampConverter converter;
  converter.reset();
  const auto engine = dictionary_engine::DictionaryEngine::with_manager(manager);
  // Tokens become owned as they join the chunk's list, so a slice's own text
  // is copied once, not first into the arena.
  Road road(engine, config_.dedup, &converter, config_.switches, environment_, true, true);
  road.sticky = seed;
  text_slicer::TextSlicer slicer =
      text_slicer::TextSlicer::with_dict_manager(config_.suppress_newline_slices, config_.slice_mode, manager);
  RepeatReferences references;

  // The chunk's lines may come from several pieces' texts, one stretch each.
  for (size_t p = from.piece; p < pieces.size() && (p < to.piece || (p == to.piece && to.line > 0)); ++p) {
    const PieceLines& piece = lines[p];
    const size_t first = p == from.piece ? from.line : 0;
    const size_t end = p == to.piece ? to.line : piece.keys.size();
    if (first >= end) continue;
    const std::string_view text = piece.text(pieces[p]);
    const size_t begin_byte = piece.starts[first];
    const size_t end_byte = end < piece.keys.size() ? piece.starts[end] : text.size();
    const SliceInput stretch(text.substr(begin_byte, end_byte - begin_byte), pieces[p].offset + begin_byte,
                             pieces[p].line_number + first, pieces[p].source);
    // About one token per line at most once texts are fused; reserving it
    // spares the list its growth copies.
    road.out.reserve(road.out.size() + (end - first) + 1);
    size_t index = first;
    compress_lines(stretch.text, stretch, slicer, road, nullptr,
                   [&](std::string_view key) -> std::optional<dedup_engine::DedupResult> {
                     if (index >= end || piece.repeats[index] == 0) {
                       ++index;
                       return std::nullopt;
                     }
                     dedup_engine::DedupResult result;
                     result.tokens.push_back(
                         Token::dict_ref(references.of(key, piece.keys[index], piece.hashes[index], engine)));
                     ++index;
                     return result;
                   });
  }
  for (const Slice& s : slicer.flush()) dispatch(s, road);

  ChunkResult result;
  result.tokens = fuse_tokens_local(std::move(road.out));
  result.base_timestamp = converter.base_timestamp();
  result.delta = std::move(road.delta);
  result.tainted = road.nets.tainted();
  result.given_way = road.nets.given_way();
  result.manager = std::move(manager);
  return result;
}

namespace {

// The token's references of a chunk, renumbered as the road adopted them.
void renumber_token(Token& token, const dictionary_manager::ReferenceMap& map) {
  if (std::optional<std::string> renumbered = dictionary_manager::renumber_references(token.str(), map)) {
    token.text = compression::CowText::owned(std::move(*renumbered));
  }
}


}  // namespace

void CompressionPipeline::settle_chunk(ChunkResult& result, dictionary_manager::ReferenceMap& renumbering) {
  for (Token& t : result.tokens) renumber_token(t, renumbering);
  const auto renumber_all = [&](std::set<std::string>& entries) {
    std::set<std::string> renumbered_entries;
    for (const std::string& entry : entries) {
      const std::string* renumbered = renumbering.find(entry);
      renumbered_entries.insert(renumbered == nullptr ? entry : *renumbered);
    }
    entries = std::move(renumbered_entries);
  };
  renumber_all(result.tainted);
  renumber_all(result.given_way);
  renumbering = dictionary_manager::ReferenceMap();
}

TokenList CompressionPipeline::parallel_road(const StreamReader& reader, std::optional<std::string> seed,
                                             std::optional<std::string>* base_timestamp) {
  metrics_.start_module("plugin_dispatcher");
  const std::vector<SliceInput> pieces =
      split_on_pool(reader, static_cast<size_t>(std::max(1, worker_pool().max_concurrency())));

  // Each piece is read as soon as a thread is free; one engine walks the
  // lines in piece order, piece by piece as the reading allows, as the
  // sequential road's would.
  std::vector<PieceLines> lines(pieces.size());
  std::optional<dedup_engine::DedupEngine> planner(config_.dedup);
  InOrderSteps walk(pieces.size());
  on_pool(pieces.size(), [&](size_t i) {
    read_piece_lines(pieces[i], lines[i]);
    walk.ready(i, [&](size_t due) { mark_repeats(*planner, lines[due]); });
  });
  // The pieces are unwrapped and read above, work that follows their bytes;
  // the chunks' work follows their fresh lines, so the chunks are cut anew.
  const std::vector<LinePosition> bounds = balance_chunks(lines);

  // Every chunk numbers its own references from where the road's manager
  // stands before any chunk runs. The road adopts each chunk's entries in
  // piece order as soon as that chunk and all before it are done, while
  // later chunks still run and read the manager. They read only what it
  // held before they began, so the lookups of the adopted entries are put
  // in after the last chunk, by all threads at once, not by the adoptions
  // that stand between the slowest chunk and the end.
  std::vector<std::shared_ptr<dictionary_manager::DictionaryManager>> managers(pieces.size());
  if (manager_) {
    for (auto& manager : managers) manager = dictionary_manager::DictionaryManager::chunk_of(*manager_);
    manager_->hold_new_lookups();
  }
  std::vector<ChunkResult> results(pieces.size());
  std::vector<dictionary_manager::ReferenceMap> renumbering(results.size());
  chunk_times_.assign(pieces.size(), metrics::Duration{0});
  InOrderSteps adoption(pieces.size());
  const dictionary_manager::DictionaryManager::RunEach on_threads =
      [](size_t count, const std::function<void(size_t)>& work) { on_pool(count, work); };
  std::atomic<bool> planner_freed{false};
  on_pool_with_followups(pieces.size(), [&](size_t i, const auto& later) {
    const metrics::Duration chunk_start = thread_cpu_time();
    results[i] = compress_stream_parallel(pieces, lines, bounds[i], bounds[i + 1], seed, std::move(managers[i]));
    chunk_times_[i] = thread_cpu_time() - chunk_start;
    adoption.ready(i, [&](size_t due) {
      if (results[due].manager) renumbering[due] = manager_->adopt(*results[due].manager, &on_threads);
      // An adopted chunk is settled by the first free thread, while later
      // chunks still run, not by the join after the slowest chunk; its
      // manager, which the settling no longer needs, is freed by another
      // one at the same time (a late chunk's takes milliseconds).
      later([&, due] { settle_chunk(results[due], renumbering[due]); });
      if (results[due].manager) {
        later([manager = std::move(results[due].manager)]() mutable { manager.reset(); });
      }
    });
    // The walk's store of every line is freed by the first chunk done, which
    // is not the one the road waits for.
    if (!planner_freed.exchange(true)) planner.reset();
  });
  if (manager_) {
    manager_->release_held_lookups(on_threads);
  }

  for (const ChunkResult& r : results) {
    if (r.base_timestamp) {
      *base_timestamp = r.base_timestamp;
      break;
    }
  }
  for (size_t i = 0; i < results.size(); ++i) {
    ChunkResult& r = results[i];
    apply_dispatch_metrics_delta_ref(r.delta);
    tainted_.insert(r.tainted.begin(), r.tainted.end());
    given_way_.insert(r.given_way.begin(), r.given_way.end());
  }
  metrics_.end_module("plugin_dispatcher");
  TokenList out = join_chunks(results, lines);
  return out;
}

TokenList CompressionPipeline::join_chunks(std::vector<ChunkResult>& results, std::vector<PieceLines>& lines) const {
  // Each chunk's texts are joined already; where a chunk ends in text and
  // the next begins with text, the two join here, so that the joined list
  // needs no second pass that moves every token. `into[i]`: the chunk whose
  // last token takes chunk i's first.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> into(results.size(), kNone);
  size_t last = kNone;
  for (size_t i = 0; i < results.size(); ++i) {
    const TokenList& chunk = results[i].tokens;
    if (chunk.empty()) continue;
    if (last != kNone && results[last].tokens.back().kind == TokenKind::Text &&
        chunk.front().kind == TokenKind::Text) {
      into[i] = last;
      if (chunk.size() == 1) continue;
    }
    last = i;
  }
  std::vector<size_t> offsets(results.size() + 1, 0);
  for (size_t i = 0; i < results.size(); ++i) {
    offsets[i + 1] = offsets[i] + results[i].tokens.size() - (into[i] == kNone ? 0 : 1);
  }
  TokenList out;
  out.reserve(offsets.back());
  platform::advise_huge_pages(out.data(), out.capacity() * sizeof(Token));
  // Raw storage: no token lives there until the resize below.
  std::byte* const storage = reinterpret_cast<std::byte*>(out.data());

  // The chunks whose first token each chunk's last one takes, in order.
  std::vector<std::vector<size_t>> taken(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    if (into[i] != kNone) taken[into[i]].push_back(i);
  }

  // Every chunk's thread frees what its piece kept (megabytes of unwrapped
  // text), writes the joined list's fresh memory over its own stretch first
  // (touching tens of megabytes of new pages is slow enough to dominate a
  // serial join) and joins the texts its last token takes, which may be long
  // enough to take a while to copy. A chunk whose first token is taken has
  // more than one token when its last one takes others, so no token is both
  // written and read here.
  on_pool(results.size(), [&](size_t i) {
    if (i < lines.size()) lines[i] = PieceLines();
    if (storage != nullptr) {
      std::memset(storage + offsets[i] * sizeof(Token), 0, (offsets[i + 1] - offsets[i]) * sizeof(Token));
    }
    for (const size_t from : taken[i]) results[i].tokens.back().text.append(results[from].tokens.front().str());
  });

  // Every chunk moves its tokens to its own place in the joined list and
  // frees its list, all at once.
  out.resize(offsets.back());
  on_pool(results.size(), [&](size_t i) {
    TokenList& chunk = results[i].tokens;
    std::move(chunk.begin() + (into[i] == kNone ? 0 : 1), chunk.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    TokenList().swap(chunk);
  });
  return out;
}

TokenList CompressionPipeline::merge_adjacent_tokens_static(TokenList tokens) {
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

TokenList CompressionPipeline::fuse_tokens_local(TokenList tokens) {
  tokens = merge_adjacent_tokens_static(std::move(tokens));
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
  std::string_view tier = "unknown", reason = "unknown";
  if (auto it = result.metadata->find("parse_tier"); it != result.metadata->end()) tier = it->second;
  if (auto it = result.metadata->find("parse_reason"); it != result.metadata->end()) reason = it->second;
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

void CompressionPipeline::apply_dispatch_metrics_delta_ref(const DispatchMetricsDelta& delta) {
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
