// The parallel road of the compression pipeline: a large input cut into one
// chunk per pool thread, each chunk dispatched on a road of its own through
// the pipeline's dispatch step, the chunks' dictionaries adopted in piece
// order and their tokens joined into the document's list. The tokens keep
// the references their chunk numbered; the seal gives them the document's
// numbers. One input gives one document whatever the threads' timing: the
// cuts follow the text alone, and the adoptions run in piece order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression/token.hpp"
#include "core/compression_pipeline/pipeline.hpp"
#include "core/decoder_shield/decoder_shield.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/metrics/collector.hpp"
#include "core/result_nets/references.hpp"
#include "core/stream_reader/reader.hpp"

namespace quellarix::core::compression_pipeline {

class ParallelRoad {
 public:
  // What the road gives the pipeline to seal.
  struct Outcome {
    compression::TokenList tokens;  // no two texts side by side
    // The stretches of `tokens` that still carry their chunk's reference
    // numbers, for the seal (result_nets::seal_document).
    result_nets::ChunkNumbering numbering;
    std::optional<std::string> base_timestamp;
    std::vector<DispatchMetricsDelta> deltas;  // one per chunk, in piece order
    // Entries by the document's numbers that held part of a secret.
    std::set<std::string> tainted;
    // The processor time each chunk took, in piece order: the bench reads
    // the road's balance from it.
    std::vector<metrics::Duration> chunk_times;
  };

  // The road lends `pipeline`'s dispatch step, settings and dictionary; the
  // pipeline must outlive it. One run at a time.
  explicit ParallelRoad(const CompressionPipeline& pipeline) : pipeline_(pipeline) {}
  ParallelRoad(const ParallelRoad&) = delete;
  ParallelRoad& operator=(const ParallelRoad&) = delete;

  // The text the road compresses, as CompressionPipeline's guard gives it
  // for the other roads: `text`'s literal references reserved in `manager`
  // and its look-alikes shielded, found by the pool in stretches and
  // registered in text order, as one scan would.
  [[nodiscard]] static std::optional<std::string> guard_input(std::string_view text,
                                                              const decoder_shield::DecoderLiterals& literals,
                                                              dictionary_manager::DictionaryManager& manager);

  // Compresses the text `reader` holds, each chunk starting with `seed` as
  // its sticky plugin. `if_masked`, when given, runs on the pool once, as
  // soon as a chunk's tokens show a mask, while later chunks may still run:
  // work of the caller's that needs the input alone and that the seal asks
  // for only when the document shows a mask. It must not touch the road's
  // state.
  [[nodiscard]] Outcome run(const stream_reader::StreamReader& reader, const std::optional<std::string>& seed,
                            const std::function<void()>& if_masked = {}) const;

 private:
  struct ChunkResult;
  struct PieceLines;
  // A line of the road: its piece and its index there.
  struct LinePosition {
    std::size_t piece = 0;
    std::size_t line = 0;
  };

  // Unwraps `piece` and reads its lines' keys and hashes into `lines`.
  void read_piece_lines(const stream_reader::SliceInput& piece, PieceLines& lines) const;
  // Marks the repeated lines of one piece; `planner` walks every piece in
  // piece order, as the sequential road's engine would.
  static void mark_repeats(dedup_engine::DedupEngine& planner, PieceLines& piece);
  static std::uint64_t line_cost(const PieceLines& piece, std::size_t line);
  // Where the chunks start, in line order, and the end after the last line:
  // one chunk per piece, cut so that each holds about the same estimated
  // work (fresh lines cost their dispatch, repeated lines a reference).
  static std::vector<LinePosition> balance_chunks(const std::vector<PieceLines>& pieces);
  // The chunk of the lines from `from` up to `to`, registering in `manager`
  // (the chunk's own, made by DictionaryManager::chunk_of before any chunk
  // runs, so that every chunk numbers from the same place).
  ChunkResult compress_chunk(const std::vector<stream_reader::SliceInput>& pieces,
                             const std::vector<PieceLines>& lines, LinePosition from, LinePosition to,
                             const std::optional<std::string>& seed,
                             std::shared_ptr<dictionary_manager::DictionaryManager> manager) const;
  // Gives an adopted chunk's tainted entries the numbers the road gave its
  // entries; its tokens keep the chunk's until the seal.
  static void settle_chunk(ChunkResult& result);
  // Puts every settled chunk's tokens in `outcome`'s list, the texts that
  // meet where two chunks join already joined (and, as two chunks' numbers
  // cannot share a text, numbered as the document numbers them), with the
  // stretches left in their chunk's numbers; frees what the chunks kept.
  static void join_chunks(std::vector<ChunkResult>& results, std::vector<PieceLines>& lines, Outcome& outcome);

  const CompressionPipeline& pipeline_;
};

}  // namespace quellarix::core::compression_pipeline
