#include "core/compression_pipeline/parallel_road.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>

#include "core/compression_pipeline/road.hpp"
#include "core/compression_pipeline/road_pool.hpp"
#include "core/dedup_engine/siphash.hpp"
#include "core/platform/memory.hpp"
#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"
#include "core/text_slicer/methods.hpp"

namespace quellarix::core::compression_pipeline {

using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using stream_reader::SliceInput;
using stream_reader::StreamReader;
using text_slicer::Slice;

namespace {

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
// line again; here the line's entry in the walk over all lines, which every
// repeat of that line (and no other line) shares, finds the reference the
// chunk's manager gave it before. The manager never changes an entry, and
// drops only what a plugin's attempt at a slice registered and did not keep,
// which these are not (they are registered between slices), so the
// reference is the one it would give again.
class RepeatReferences {
 public:
  // The reference of `line`, the repeat of the walk's entry `entry`. `kept`:
  // the bytes of the piece where the walk read the line (a line whose bytes
  // were repaired differs, and is registered as it is).
  std::string of(std::string_view line, std::string_view kept, std::uint32_t entry,
                 const dictionary_engine::DictionaryEngine& engine) {
    // The line is nearly always the kept one itself.
    const bool same = kept.size() == line.size() && (kept.data() == line.data() || kept == line);
    if (!same) return engine.add_macro(line);
    Known& known = slot_for(entry);
    if (known.entry == entry + 1) return "$M" + std::to_string(first_ + known.after_first);
    std::string made = engine.add_macro(line);
    // A macro's reference is "$M" and its number; the chunk's numbers lie
    // close together, so each is kept as its distance from the first one.
    // Anything else is asked for again.
    const std::optional<std::uint64_t> number = macro_number(made);
    if (!number) return made;
    if (used_ == 0) first_ = *number;
    if (*number < first_ || *number - first_ > UINT32_MAX) return made;
    known = {entry + 1, static_cast<std::uint32_t>(*number - first_)};
    ++used_;
    return made;
  }

 private:
  // Most repeated lines of a chunk come once: each costs a slot of eight
  // bytes in one array, not a node of its own.
  struct Known {
    std::uint32_t entry = 0;        // the walk's entry plus one; 0: empty
    std::uint32_t after_first = 0;  // its macro's number less first_
  };
  // The number of a reference "$M{n}" written as the number is (no leading
  // zero), so that "$M" and the number give the reference back.
  static std::optional<std::uint64_t> macro_number(std::string_view reference) {
    if (reference.size() < 3 || reference.size() > 21 || !reference.starts_with("$M") || reference[2] == '0') {
      return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char c : reference.substr(2)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
  }
  // The slot of `entry`, or the empty slot where it goes. The table is kept
  // at most three quarters full, so a probe soon meets one or the other; the
  // entries are mixed so that neighbouring numbers spread over the table.
  Known& slot_for(std::uint32_t entry) {
    if (4 * (used_ + 1) > 3 * slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(entry + 1, mask);; i = (i + 1) & mask) {
      if (slots_[i].entry == entry + 1 || slots_[i].entry == 0) return slots_[i];
    }
  }
  static std::size_t home(std::uint32_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void grow() {
    std::vector<Known> old(std::max<std::size_t>(kFirstSlots, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Known& known : old) {
      if (known.entry == 0) continue;
      std::size_t i = home(known.entry, mask);
      while (slots_[i].entry != 0) i = (i + 1) & mask;
      slots_[i] = known;
    }
  }
  static constexpr std::size_t kFirstSlots = 256;  // a power of two
  std::vector<Known> slots_;
  std::uint64_t first_ = 0;  // the first macro number kept
  std::size_t used_ = 0;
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

// Whether a token shows a mask (a secret masked by a rule or a plugin).
bool shows_mask(const TokenList& tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const Token& t) { return redaction::count_masks(t.str()) > 0; });
}


}  // namespace

struct ParallelRoad::ChunkResult {
  TokenList tokens;
  std::optional<std::string> base_timestamp;
  DispatchMetricsDelta delta;
  std::set<std::string> tainted;  // the chunk's entries that held part of a secret
  // What the chunk registered, numbered by the chunk alone until the road
  // adopts it in piece order.
  std::shared_ptr<dictionary_manager::DictionaryManager> manager;
  // From the adoption on: the chunk's references and the road's numbers for them.
  dictionary_manager::ReferenceMap numbers;
};

// One piece of the parallel road before its chunk runs: its unwrapped text,
// the de-duplication key of each line, and which lines are repeats.
struct ParallelRoad::PieceLines {
  std::optional<std::string> unwrapped;
  std::string_view text;  // the piece's, or the unwrapped one
  // Per line: where it starts in the text, and 0, or when it becomes a
  // reference, 1 + its entry in the walk. The chunks read these alone.
  std::vector<size_t> starts;
  std::vector<std::uint32_t> repeats;
  // Per line, for the walk and the cuts, and gone before the chunks run:
  std::vector<std::uint64_t> hashes;     // 0 for lines too short to count; gone after the walk
  std::vector<std::uint64_t> work;       // the piece's estimated work up to the line, itself included
  // The keys of the lines whose bytes were repaired, by line, in line
  // order; every other line's key is its bytes up to the next line's start.
  std::deque<std::pair<size_t, std::string>> repaired_keys;

  [[nodiscard]] size_t size() const { return starts.size(); }
  // The de-duplication key of a line: the line with its line end.
  [[nodiscard]] std::string_view key(size_t line) const {
    if (!repaired_keys.empty()) {
      const auto it = std::lower_bound(repaired_keys.begin(), repaired_keys.end(), line,
                                       [](const auto& repaired, size_t at) { return repaired.first < at; });
      if (it != repaired_keys.end() && it->first == line) return it->second;
    }
    const size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    return text.substr(starts[line], end - starts[line]);
  }
};

void ParallelRoad::read_piece_lines(const SliceInput& piece, PieceLines& result) const {
  // Filled in place: the text and the walk's keys view the unwrapped text,
  // which a move of a short string would relocate.
  result.unwrapped = pipeline_.unwrap(piece.text);
  result.text = result.unwrapped ? std::string_view(*result.unwrapped) : piece.text;
  const std::string_view text = result.text;
  const dedup_engine::DedupEngine probe(pipeline_.config_.dedup);
  const size_t line_estimate = stream_reader::count_line_feeds(text) + 1;
  result.hashes.reserve(line_estimate);
  result.starts.reserve(line_estimate);
  stream_reader::LineIterator lines(text, piece.source);
  std::string owned_key;
  while (auto line = lines.next()) {
    std::string_view key = CompressionPipeline::line_key(text, *line, lines.last_terminator(), owned_key);
    // A line's key runs to where the next line starts.
    assert(line->is_owned() || key.data() + key.size() == text.data() + lines.position());
    if (line->is_owned()) key = result.repaired_keys.emplace_back(result.starts.size(), key).second;
    result.starts.push_back(line->offset);
    result.hashes.push_back(probe.considers(key) ? dedup_engine::line_hash(key) : 0);
  }
}

void ParallelRoad::mark_repeats(dedup_engine::DedupEngine& planner, PieceLines& piece) {
  // The first occurrence of a line stays text, wherever the chunks that hold
  // its repeats happen to run. The chunks register the references.
  const auto would_register = [](std::string_view line) -> std::optional<std::string> {
    if (line.size() < dictionary_manager::kMinReferencedBytes) return std::nullopt;
    return std::string();
  };
  piece.repeats.assign(piece.size(), 0);
  piece.work.resize(piece.size());
  uint64_t work = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    const std::string_view key = piece.key(i);
    if (planner.considers(key)) {
      const std::optional<size_t> entry = planner.dedup_entry(key, piece.hashes[i], would_register);
      // The engine numbers its entries below 2^32 - 1.
      if (entry) piece.repeats[i] = static_cast<std::uint32_t>(*entry + 1);
    }
    work += line_cost(piece, i);
    piece.work[i] = work;
  }
  // The chunks find a repeat's reference by its entry: the hashes have
  // served.
  std::vector<std::uint64_t>().swap(piece.hashes);
}

std::vector<ParallelRoad::LinePosition> ParallelRoad::balance_chunks(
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
    if (++at.line == pieces[at.piece].size()) at = {at.piece + 1, 0};
    while (at.piece < count && pieces[at.piece].size() == 0) at = {at.piece + 1, 0};
  };
  for (size_t j = 1; j < count; ++j) {
    const uint64_t share = static_cast<uint64_t>(static_cast<unsigned __int128>(total) * j / count);
    if (done_before(at) < share) at = reaching(share);
    for (size_t held = 0; held < kMaxHeldContinuations && at.piece < count; ++held) {
      const std::string_view next = pieces[at.piece].key(at.line);
      if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
      step();
    }
    bounds.push_back(at.piece < count ? at : LinePosition{count, 0});
  }
  bounds.push_back({count, 0});
  return bounds;
}

uint64_t ParallelRoad::line_cost(const PieceLines& piece, size_t line) {
  if (piece.repeats[line] != 0) return kRepeatedLineCost;
  const std::string_view key = piece.key(line);
  const bool record = !key.empty() && text::is_ascii_digit(key.front());
  return kFreshLineCost + (record ? kRecordByteCost : kFreshByteCost) * key.size();
}

ParallelRoad::ChunkResult ParallelRoad::compress_chunk(
    const std::vector<SliceInput>& pieces, const std::vector<PieceLines>& lines, LinePosition from,
    LinePosition to, const std::optional<std::string>& seed,
    std::shared_ptr<dictionary_manager::DictionaryManager> manager) const {
  const PipelineConfig& config = pipeline_.config_;
  timestamp_converter::TimestampConverter converter;
  converter.reset();
  const auto engine = dictionary_engine::DictionaryEngine::with_manager(manager);
  Road road(engine, config.dedup, &converter, config.switches, pipeline_.environment_, DispatchClock::AfterHints);
  road.sticky = seed;
  text_slicer::TextSlicer slicer =
      text_slicer::TextSlicer::with_dict_manager(config.suppress_newline_slices, config.slice_mode, manager);
  RepeatReferences references;

  // The chunk's lines may come from several pieces' texts, one stretch each.
  for (size_t p = from.piece; p < pieces.size() && (p < to.piece || (p == to.piece && to.line > 0)); ++p) {
    const PieceLines& piece = lines[p];
    const size_t first = p == from.piece ? from.line : 0;
    const size_t end = p == to.piece ? to.line : piece.starts.size();
    if (first >= end) continue;
    const std::string_view text = piece.text;
    const size_t begin_byte = piece.starts[first];
    const size_t end_byte = end < piece.starts.size() ? piece.starts[end] : text.size();
    const SliceInput stretch(text.substr(begin_byte, end_byte - begin_byte), pieces[p].offset + begin_byte,
                             pieces[p].line_number + first, pieces[p].source);
    // About one token per line at most once texts are fused; reserving it
    // spares the list its growth copies.
    road.out.reserve(road.out.size() + (end - first) + 1);
    size_t index = first;
    pipeline_.compress_lines(stretch.text, stretch, slicer, road, nullptr,
                   [&](std::string_view key) -> std::optional<Token> {
                     if (index >= end || piece.repeats[index] == 0) {
                       ++index;
                       return std::nullopt;
                     }
                     // The line as the walk read it, unless its bytes were repaired.
                     const std::string_view kept = text.substr(piece.starts[index], key.size());
                     Token reference = Token::dict_ref(references.of(key, kept, piece.repeats[index] - 1, engine));
                     ++index;
                     return reference;
                   });
  }
  for (const Slice& s : slicer.flush()) pipeline_.dispatch(s, road);

  ChunkResult result;
  result.tokens = CompressionPipeline::fuse_text_runs(std::move(road.out));
  result.base_timestamp = converter.base_timestamp();
  result.delta = std::move(road.delta);
  result.tainted = road.nets.tainted();
  result.manager = std::move(manager);
  return result;
}


void ParallelRoad::settle_chunk(ChunkResult& result) {
  std::set<std::string> renumbered_entries;
  for (const std::string& entry : result.tainted) {
    const std::string* renumbered = result.numbers.find(entry);
    renumbered_entries.insert(renumbered == nullptr ? entry : *renumbered);
  }
  result.tainted = std::move(renumbered_entries);
}

ParallelRoad::Outcome ParallelRoad::run(const StreamReader& reader, const std::optional<std::string>& seed,
                                        const std::function<void()>& if_masked) const {
  const std::vector<SliceInput> pieces = split_on_pool(reader, pool_concurrency());

  // Each piece is read as soon as a thread is free; one engine walks the
  // lines in piece order, piece by piece as the reading allows, as the
  // sequential road's would.
  std::vector<PieceLines> lines(pieces.size());
  // The walk views the pieces' keys, which outlive it. Its store of every
  // line (flat arrays, freed at once) goes before the chunks run.
  std::optional<dedup_engine::DedupEngine> planner(std::in_place, pipeline_.config_.dedup,
                                                   dedup_engine::LineStorage::Borrowed);
  InOrderSteps walk(pieces.size());
  on_pool(pieces.size(), [&](size_t i) {
    read_piece_lines(pieces[i], lines[i]);
    walk.ready(i, [&](size_t due) { mark_repeats(*planner, lines[due]); });
  });
  planner.reset();
  // The pieces are unwrapped and read above, work that follows their bytes;
  // the chunks' work follows their fresh lines, so the chunks are cut anew.
  const std::vector<LinePosition> bounds = balance_chunks(lines);
  for (PieceLines& piece : lines) {
    std::deque<std::pair<size_t, std::string>>().swap(piece.repaired_keys);
    std::vector<std::uint64_t>().swap(piece.work);
  }

  // Every chunk numbers its own references from where the road's manager
  // stands before any chunk runs. The road adopts each chunk's entries in
  // piece order as soon as that chunk and all before it are done, while
  // later chunks still run and read the manager. They read only what it
  // held before they began, so the lookups of the adopted entries are put
  // in after the last chunk, by all threads at once, not by the adoptions
  // that stand between the slowest chunk and the end. One chunk is adopted
  // when no chunk runs: its lookups go in at once, not held in a list of
  // every entry it made.
  dictionary_manager::DictionaryManager* const road_manager = pipeline_.manager_.get();
  std::vector<std::shared_ptr<dictionary_manager::DictionaryManager>> managers(pieces.size());
  const bool hold_lookups = road_manager != nullptr && pieces.size() > 1;
  if (road_manager != nullptr) {
    for (auto& manager : managers) manager = dictionary_manager::DictionaryManager::chunk_of(*road_manager);
    if (hold_lookups) road_manager->hold_new_lookups();
  }
  std::vector<ChunkResult> results(pieces.size());
  Outcome outcome;
  outcome.chunk_times.assign(pieces.size(), metrics::Duration{0});
  InOrderSteps adoption(pieces.size());
  const dictionary_manager::DictionaryManager::RunEach on_threads =
      [](size_t count, const std::function<void(size_t)>& work) { on_pool(count, work); };
  // Most documents show no mask, and the work for one that does follows the
  // whole input: it starts with the first chunk that shows one, while the
  // others still run, and not at all when none does.
  std::atomic<bool> masked_seen{false};
  // A piece's lines go as soon as the last chunk that reads them is done,
  // before the adoptions and the join.
  const auto pieces_read = [&](size_t chunk) {
    const LinePosition to = bounds[chunk + 1];
    const size_t end = std::min(pieces.size(), to.line > 0 ? to.piece + 1 : to.piece);
    return std::pair<size_t, size_t>{bounds[chunk].piece, std::max(bounds[chunk].piece, end)};
  };
  std::vector<std::atomic<size_t>> readers(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto [first, end] = pieces_read(i);
    for (size_t p = first; p < end; ++p) readers[p].fetch_add(1, std::memory_order_relaxed);
  }
  on_pool_with_followups(pieces.size(), [&](size_t i, const Later& later) {
    const metrics::Duration chunk_start = thread_cpu_time();
    results[i] = compress_chunk(pieces, lines, bounds[i], bounds[i + 1], seed, std::move(managers[i]));
    outcome.chunk_times[i] = thread_cpu_time() - chunk_start;
    const auto [first, end] = pieces_read(i);
    for (size_t p = first; p < end; ++p) {
      if (readers[p].fetch_sub(1, std::memory_order_acq_rel) == 1) lines[p] = PieceLines();
    }
    if (if_masked && !masked_seen.load(std::memory_order_relaxed) && shows_mask(results[i].tokens) &&
        !masked_seen.exchange(true)) {
      later(if_masked);
    }
    adoption.ready(i, [&](size_t due) {
      if (results[due].manager) results[due].numbers = road_manager->adopt(*results[due].manager, &on_threads);
      // An adopted chunk is settled by the first free thread, while later
      // chunks still run, not by the join after the slowest chunk; its
      // manager, which the settling no longer needs, is freed by another
      // one at the same time (a late chunk's takes milliseconds).
      later([&, due] { settle_chunk(results[due]); });
      if (results[due].manager) {
        later([manager = std::move(results[due].manager)]() mutable { manager.reset(); });
      }
    });
  });
  if (hold_lookups) road_manager->release_held_lookups(on_threads);

  for (const ChunkResult& r : results) {
    if (r.base_timestamp) {
      outcome.base_timestamp = r.base_timestamp;
      break;
    }
  }
  outcome.deltas.reserve(results.size());
  for (ChunkResult& r : results) {
    outcome.deltas.push_back(std::move(r.delta));
    outcome.tainted.insert(r.tainted.begin(), r.tainted.end());
  }
  join_chunks(results, lines, outcome);
  return outcome;
}

std::optional<std::string> ParallelRoad::guard_input(std::string_view text,
                                                     const decoder_shield::DecoderLiterals& literals,
                                                     dictionary_manager::DictionaryManager& manager) {
  // Scanned in stretches at once, for literal references and look-alikes;
  // the numbers are reserved and the shields registered in text order.
  const std::vector<size_t> cuts = line_cuts(text, 4 * pool_concurrency(), kMinGuardStretch);
  std::vector<std::vector<size_t>> found(cuts.size() - 1);
  std::vector<dictionary_manager::ReservedNumbers> reserved(found.size());
  on_pool(found.size(), [&](size_t i) {
    reserved[i] = dictionary_manager::literal_reference_numbers(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
    found[i] = decoder_shield::look_alike_lines_by_stretch(text, cuts[i], cuts[i + 1], literals);
  });
  for (const dictionary_manager::ReservedNumbers& numbers : reserved) manager.reserve(numbers);
  std::vector<size_t> starts;
  for (const std::vector<size_t>& lines : found) starts.insert(starts.end(), lines.begin(), lines.end());
  return decoder_shield::shield_lines(text, starts, literals, manager);
}

void ParallelRoad::join_chunks(std::vector<ChunkResult>& results, std::vector<PieceLines>& lines, Outcome& outcome) {
  // One chunk's list is the road's list: a second list of its length would
  // stand beside it while the tokens move over.
  if (results.size() == 1) {
    lines.clear();
    outcome.tokens = std::move(results[0].tokens);
    // The chunk reserved a token per line; texts fused since may have left
    // most of it unused.
    if (outcome.tokens.capacity() / 2 > outcome.tokens.size()) outcome.tokens.shrink_to_fit();
    if (!outcome.tokens.empty() && !results[0].numbers.empty()) {
      outcome.numbering.stretches.push_back({0, outcome.tokens.size(), std::move(results[0].numbers)});
    }
    return;
  }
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
  TokenList& out = outcome.tokens;
  out.reserve(offsets.back());
  platform::advise_huge_pages(out.data(), out.capacity() * sizeof(Token));
  // The storage's address only: no token lives there until the resize
  // below, and nothing here reads or writes it.
  const auto storage = reinterpret_cast<std::uintptr_t>(out.data());

  // The chunks whose first token each chunk's last one takes, in order.
  std::vector<std::vector<size_t>> taken(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    if (into[i] != kNone) taken[into[i]].push_back(i);
  }

  // Every chunk's thread frees what its piece may still keep (a piece no
  // chunk read), has the joined list's fresh pages over its own stretch backed
  // first (taking the faults of tens of megabytes of new pages is slow
  // enough to dominate the serial resize) and joins the texts its last
  // token takes, which may be long
  // enough to take a while to copy. A chunk whose first token is taken has
  // more than one token when its last one takes others, so no token is both
  // written and read here. A joined text holds the references of several
  // chunks, which number apart: each part gets the road's numbers as it
  // joins, and the joined text leaves its chunk's stretch.
  on_pool(results.size(), [&](size_t i) {
    if (i < lines.size()) lines[i] = PieceLines();
    if (storage != 0) {
      platform::prefault_pages(reinterpret_cast<void*>(storage + offsets[i] * sizeof(Token)),
                               (offsets[i + 1] - offsets[i]) * sizeof(Token));
    }
    if (taken[i].empty()) return;
    // The joined text is sized once: grown part by part it would double,
    // its old and new storage alive together, three times the text for a
    // text that runs through every chunk (an input no plugin rewrites).
    std::vector<std::optional<std::string>> renumbered;
    std::vector<std::string_view> parts;
    const auto add_part = [&](std::string_view text, const dictionary_manager::ReferenceMap& numbers) {
      renumbered.push_back(dictionary_manager::renumber_references(text, numbers));
      parts.push_back(text);
    };
    Token& joined = results[i].tokens.back();
    add_part(joined.str(), results[i].numbers);
    for (const size_t from : taken[i]) add_part(results[from].tokens.front().str(), results[from].numbers);
    size_t size = 0;
    for (size_t part = 0; part < parts.size(); ++part) {
      if (renumbered[part]) parts[part] = *renumbered[part];
      size += parts[part].size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) text.append(part);
    joined.text = compression::CowText::owned(std::move(text));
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
  for (size_t i = 0; i < results.size(); ++i) {
    const size_t end = offsets[i + 1] - (taken[i].empty() ? 0 : 1);
    if (offsets[i] < end && !results[i].numbers.empty()) {
      outcome.numbering.stretches.push_back({offsets[i], end, std::move(results[i].numbers)});
    }
  }
}

}  // namespace quellarix::core::compression_pipeline
