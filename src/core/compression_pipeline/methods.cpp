/*
 * Compresses a text by one of three roads, picked by size and configuration, then fuses
 * neighbouring texts and counts the result. Small input becomes a single token; the sequential
 * road cuts the text into lines in order; the parallel road does so piece by piece on pool threads
 * and joins the pieces in input order. Line tokens start as views, some into an arena, so both
 * line roads make them owned before that arena goes.
 */
#include <chrono>
#include <thread>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/arena.hpp"
#include "core/compression_pipeline/types.hpp"
#include "core/text/utf8_repair.hpp"

namespace quellarix::core::compression_pipeline {

using compression::CompressionMetadata;
using compression::CompressionOutput;
using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using stream_reader::SliceInput;
using stream_reader::StreamReader;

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
  // Reached only when kind holds a value outside the enumerators, which then reads as a custom
  // error.
  return "E_PIPELINE_CUSTOM:" + detail;
}

namespace {

using Clock = std::chrono::steady_clock;

unsigned __int128 elapsed_ms(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return static_cast<unsigned __int128>(ms.count() < 0 ? 0 : ms.count());
}

// The process-wide pool of the parallel road, sized to the processors.
tbb::task_arena& worker_pool() {
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one. The
  // static is built once, on first use.
  static tbb::task_arena pool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  return pool;
}

// Compresses the lines of one piece. Every line ends with the exact bytes
// that ended it in the input, so the joined tokens keep the line structure.
void compress_piece_lines(std::string_view piece, TextArena& arena, TokenList& out,
                          uint64_t* line_count) {
  stream_reader::LineIterator lines(piece, nullptr);
  while (auto line = lines.next()) {
    if (line_count) ++*line_count;
    // An owned line's text would go with the line at the next step, so it is copied to the arena.
    // The tokens pushed here are views and must not outlive the arena or the input.
    std::string_view text = line->is_owned() ? arena.copy(line->text) : line->text;
    out.push_back(Token::text_view(text));
    if (!lines.last_terminator().empty()) out.push_back(Token::text_view(lines.last_terminator()));
  }
}

void append_owned(TokenList& out, TokenList&& tokens) {
  out.reserve(out.size() + tokens.size());
  for (auto& t : tokens) out.push_back(std::move(t).into_owned());
}

}  // namespace

CompressionPipeline::CompressionPipeline(PipelineConfig config) : config_(std::move(config)) {}

Result<CompressionOutput, PipelineError> CompressionPipeline::compress_str(std::string_view text) {
  const StreamReader reader = StreamReader::from_str_owned(std::string(text));
  return compress_stream(reader);
}

CompressionOutput CompressionPipeline::compress_stream(const StreamReader& reader) {
  const uint64_t n = reader.size();
  // With a threshold of at least 1, empty input (n = 0) falls below it and takes the sequential
  // road, never the parallel one.
  const uint64_t threshold = config_.parallel_threshold_bytes == 0 ? 1 : config_.parallel_threshold_bytes;

  TokenList tokens;
  uint64_t slice_count = 0;
  Clock::time_point start = Clock::now();
  if (n > 0 && n < kSmallInputLimit) {
    // original_size stays n, the reader's byte count, while compressed_size counts the repaired
    // text.
    const std::string document = text::repair_utf8(reader.text());
    tokens = small_input_road(document);
    slice_count = 1;
  } else if (n < threshold || config_.reorder.enabled) {
    start = Clock::now();
    // Here slice_count becomes the number of lines read; the small road reports 1 and the parallel
    // road 0.
    tokens = sequential_road(reader, &slice_count);
  } else {
    start = Clock::now();
    tokens = parallel_road(reader);
    slice_count = 0;
  }

  CompressionOutput output;
  // Comes before the count, which rounds per text token, and also joins texts that meet at a piece
  // border.
  output.tokens = merge_adjacent_tokens_static(std::move(tokens));
  output.metadata = count_output(output.tokens, n, slice_count);
  output.metadata.processing_time_ms = elapsed_ms(start);
  return output;
}

TokenList CompressionPipeline::small_input_road(std::string_view document) {
  TokenList out;
  out.push_back(Token::text_owned(std::string(document)));
  return out;
}

TokenList CompressionPipeline::sequential_road(const StreamReader& reader, uint64_t* line_count) {
  TextArena arena;
  TokenList out;
  *line_count = 0;
  for (const SliceInput& piece : reader.split_for_parallel(1)) {
    TokenList piece_tokens;
    compress_piece_lines(piece.text, arena, piece_tokens, line_count);
    // Copies the views into strings of their own, since the arena is destroyed when this method
    // returns.
    append_owned(out, std::move(piece_tokens));
  }
  return out;
}

TokenList CompressionPipeline::parallel_road(const StreamReader& reader) {
  tbb::task_arena& pool = worker_pool();
  const std::vector<SliceInput> pieces =
      reader.split_for_parallel(static_cast<size_t>(pool.max_concurrency()));
  std::vector<TokenList> results(pieces.size());
  pool.execute([&] {
    tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t i) {
      TextArena arena;
      TokenList local;
      compress_piece_lines(pieces[i].text, arena, local, nullptr);
      // Fusing first gathers a run of line views into one string; the loop below then copies only
      // the texts still borrowed.
      local = merge_adjacent_tokens_static(std::move(local));
      for (auto& t : local) t = std::move(t).into_owned();
      // Each task writes its own slot, so no lock is needed and the join keeps piece order
      // whichever task ends first.
      results[i] = std::move(local);
    });
  });
  TokenList out;
  size_t total = 0;
  for (const auto& r : results) total += r.size();
  out.reserve(total);
  for (auto& r : results) for (auto& t : r) out.push_back(std::move(t));
  return out;
}

TokenList CompressionPipeline::merge_adjacent_tokens_static(TokenList tokens) {
  TokenList out;
  out.reserve(tokens.size());
  for (auto& t : tokens) {
    if (!out.empty() && t.kind == TokenKind::Text && out.back().kind == TokenKind::Text) {
      // Texts "ab" and "c", a reference, then "d" give "abc", the reference, "d". The append makes
      // a borrowed text owned; a text with no text beside it keeps its view.
      out.back().text.append(t.str());
    } else {
      out.push_back(std::move(t));
    }
  }
  return out;
}

CompressionMetadata count_output(const TokenList& tokens, uint64_t original_size,
                                 uint64_t slice_count) {
  uint64_t size = 0, counted_tokens = 0;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Text: size += t.str().size(); counted_tokens += t.str().size() / 4; break;
      case TokenKind::DictRef: size += t.str().size(); counted_tokens += 1; break;
      case TokenKind::Marker: size += t.str().size() + 4; counted_tokens += 2; break;
    }
  }
  CompressionMetadata m;
  m.original_size = original_size;
  m.compressed_size = size;
  // For 100 input bytes, a 40-byte text and a 3-byte reference: size 43, tokens 10 + 1 = 11
  // against 25, savings 14, ratios 0.43 and 0.44.
  m.original_tokens = original_size / 4;
  m.compressed_tokens = counted_tokens;
  m.token_savings = m.original_tokens > counted_tokens ? m.original_tokens - counted_tokens : 0;
  m.compression_ratio = original_size == 0
      ? 1.0f : static_cast<float>(size) / static_cast<float>(original_size);
  // Inputs of 1 to 3 bytes also have 0 original tokens, so the divisor itself is tested, not
  // original_size.
  m.token_ratio = m.original_tokens == 0
      ? 1.0f : static_cast<float>(counted_tokens) / static_cast<float>(m.original_tokens);
  m.slice_count = slice_count;
  return m;
}

}  // namespace quellarix::core::compression_pipeline
