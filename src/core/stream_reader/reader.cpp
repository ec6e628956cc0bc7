/*
 * Cuts a text held in memory into records that carry their byte offset and line number, either
 * line by line or as large pieces for parallel work. A record views the source bytes, except where
 * they are not valid UTF-8: then it owns a repaired copy. A reader keeps its text alive only when
 * built from an owned string; otherwise the caller's buffer must outlive the reader, its iterators
 * and the records viewing it. For pieces, the end offsets are chosen first, then each record is
 * built with a running count of line feeds giving its first line.
 */
#include <algorithm>
#include <cstring>

#include "core/observability/probe.hpp"
#include "core/stream_reader/reader.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8_repair.hpp"

namespace quellarix::core::stream_reader {

SliceInput::SliceInput(std::string decoded, uint64_t off, uint64_t line, const FileMetadata* src)
    : offset(off), line_number(line), source(src), owned_(std::move(decoded)) {
  text = *owned_;
}

SliceInput::SliceInput(const SliceInput& other)
    : text(other.text), offset(other.offset), line_number(other.line_number),
      source(other.source), valid_utf8(other.valid_utf8), owned_(other.owned_) {
  // The copied view still points into the other record's string, so an owning copy must view its
  // own.
  if (owned_) text = *owned_;
}

SliceInput& SliceInput::operator=(const SliceInput& other) {
  if (this != &other) {
    owned_ = other.owned_;
    text = owned_ ? std::string_view(*owned_) : other.text;
    offset = other.offset;
    line_number = other.line_number;
    source = other.source;
    valid_utf8 = other.valid_utf8;
  }
  return *this;
}

SliceInput::SliceInput(SliceInput&& other) noexcept
    : offset(other.offset), line_number(other.line_number), source(other.source),
      valid_utf8(other.valid_utf8), owned_(std::move(other.owned_)) {
  // A short string may keep its characters inside the string object, so even a move can change
  // their address and the view is taken again.
  text = owned_ ? std::string_view(*owned_) : other.text;
}

SliceInput& SliceInput::operator=(SliceInput&& other) noexcept {
  if (this != &other) {
    owned_ = std::move(other.owned_);
    text = owned_ ? std::string_view(*owned_) : other.text;
    offset = other.offset;
    line_number = other.line_number;
    source = other.source;
    valid_utf8 = other.valid_utf8;
  }
  return *this;
}

std::string StreamError::text() const {
  switch (kind) {
    case StreamErrorKind::Io: return "E_STREAM_IO:" + detail;
    case StreamErrorKind::Utf8: return "E_STREAM_UTF8:" + detail;
    case StreamErrorKind::BinaryDetected: return "E_STREAM_BINARY_DETECTED";
    case StreamErrorKind::InvalidPath: return "E_STREAM_INVALID_PATH";
    case StreamErrorKind::UnsupportedEncoding: return "E_STREAM_UNSUPPORTED_ENCODING";
    case StreamErrorKind::LineTooLong: return "E_STREAM_LINE_TOO_LONG";
    case StreamErrorKind::InvalidArgument: return "E_STREAM_INVALID_ARGUMENT";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "E_STREAM_IO:";
}

namespace {

SliceInput make_record(std::string_view bytes, uint64_t offset, uint64_t line,
                       const FileMetadata* source) {
  SliceInput record = text::is_valid_utf8(bytes) ? SliceInput(bytes, offset, line, source)
                                                 : SliceInput(text::repair_utf8(bytes), offset, line, source);
  // Holds on both branches, since the repair has replaced any bad bytes; offset and line still
  // describe the unrepaired source.
  record.valid_utf8 = true;
  return record;
}

}  // namespace

// Yields the next line without its terminator, which goes to terminator_. For "a\r\nb\rc" the
// lines are "a", "b" and "c", at offsets 0, 3 and 5. A final terminator opens no extra empty line,
// and an empty text yields nothing.
std::optional<SliceInput> LineIterator::next() {
  const size_t n = text_.size();
  if (pos_ >= n) return std::nullopt;
  const size_t start = pos_;
  size_t end;
  // Once no line feed is left, the flag spares searching the whole tail again for each line that
  // ends in a carriage return.
  const size_t lf = after_last_line_feed_ ? std::string_view::npos : text_.find('\n', start);
  after_last_line_feed_ = lf == std::string_view::npos;
  if (lf != std::string_view::npos) {
    end = lf;
    // The end > start test keeps an empty first line from reading before the text.
    if (end > start && text_[end - 1] == '\r') --end;
    pos_ = lf + 1;
    terminator_ = text_.substr(end, pos_ - end);
  } else {
    // A lone carriage return ends a line only after the last line feed.
    const size_t cr = text_.find('\r', start);
    if (cr != std::string_view::npos) {
      end = cr;
      pos_ = cr + 1;
      terminator_ = text_.substr(cr, 1);
    } else {
      end = n;
      pos_ = n;
      terminator_ = {};
    }
  }
  // The whole text is checked once, on the first line. Cuts fall at ASCII bytes, so they split no
  // character and every line of a valid text is valid; otherwise each line is checked by itself.
  if (utf8_ == Utf8::Unchecked) utf8_ = text::is_valid_utf8(text_) ? Utf8::Valid : Utf8::Invalid;
  if (utf8_ == Utf8::Valid) return SliceInput(text_.substr(start, end - start), start, line_++, source_);
  return make_record(text_.substr(start, end - start), start, line_++, source_);
}

StreamReader StreamReader::from_str_owned(std::string text) {
  // Owned text sits behind a pointer, so the view `borrowing` takes of it
  // survives the reader's moves.
  auto owned = std::make_shared<const std::string>(std::move(text));
  StreamReader reader = borrowing(*owned, "from_str_owned");
  reader.owned_ = std::move(owned);
  return reader;
}

StreamReader StreamReader::borrowing(std::string_view text, std::string_view action) {
  {
    observability::ScopeProbe probe("stream_reader", action);
    probe.add_field("input_bytes", text.size());
  }
  StreamReader reader;
  reader.text_ = text;
  return reader;
}

StreamReader StreamReader::from_str_borrowed(std::string_view text) { return borrowing(text, "from_str_borrowed"); }

// Copies nothing, though it reports the same action as from_str_owned: the piece must outlive the
// reader.
StreamReader StreamReader::over_piece(std::string_view piece) { return borrowing(piece, "from_str_owned"); }

LineIterator StreamReader::iter_lines() const {
  {
    observability::ScopeProbe probe("stream_reader", "iter_lines");
    probe.add_field("source_size", size());
  }
  return LineIterator(text_, metadata());
}

std::vector<SliceInput> StreamReader::split_for_parallel(size_t piece_count) const {
  return split_text_for_parallel(text_, piece_count, metadata());
}

namespace {

constexpr size_t kMinTarget = 262144;   // 256 KiB
constexpr size_t kMaxTarget = 5242880;  // 5 MiB

// Where the piece that starts at `s` ends.
size_t piece_end(std::string_view text, size_t s, size_t target) {
  const size_t n = text.size();
  const size_t cut = s + target;
  if (cut >= n) return n;
  size_t p;
  if (text[cut - 1] == '\n') {
    p = cut;
  } else {
    // The line that crosses the cut is kept whole, however far it runs past the target.
    const size_t lf = text.find('\n', cut);
    if (lf == std::string_view::npos) return n;
    p = lf + 1;
  }
  if (p >= n) return n;
  const size_t limit = s + 2 * target;
  if (limit <= p) return p;
  // Keep indented continuation lines with the line they continue, up to the
  // extension limit.
  const size_t stop = std::min(limit, n);
  size_t q = p;
  while (true) {
    const size_t lf = text.find('\n', q);
    const size_t line_end = lf == std::string_view::npos ? n : lf;
    const std::string_view line = text.substr(q, line_end - q);
    // A blank or unindented line starts the next piece; "\r" is a blank line with a CRLF ending.
    if (line.empty() || line == "\r" || (line[0] != ' ' && line[0] != '\t')) return q;
    if (lf == std::string_view::npos) return n;
    q = lf + 1;
    // With s = 0, a target of 262144 and p = 262200, an indented run ending at 300000 moves the
    // end there; one that reaches 524288 is given up and the piece ends at 262200.
    if (q >= stop) return p;
  }
}

}  // namespace

std::vector<size_t> parallel_piece_ends(std::string_view text, size_t piece_count) {
  std::vector<size_t> ends;
  const size_t n = text.size();
  if (n == 0) return ends;
  const size_t c = piece_count == 0 ? 1 : piece_count;
  // The piece count is only a hint: 1000000 bytes in 8 pieces would give 125000, which is raised
  // to 262144, so about four pieces result.
  const size_t target = std::clamp(n / c, kMinTarget, kMaxTarget);
  // Each end lies beyond its start because the target is never zero, so the loop finishes, with
  // the last end equal to n.
  for (size_t s = 0; s < n; s = ends.back()) ends.push_back(piece_end(text, s, target));
  return ends;
}

SliceInput parallel_piece(std::string_view text, size_t begin, size_t end, uint64_t line,
                          const FileMetadata* source) {
  return make_record(text.substr(begin, end - begin), begin, line, source);
}

size_t count_line_feeds(std::string_view text) {
  size_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  // Testing before the search also keeps an empty view's null pointer away from memchr.
  while (at != end) {
    const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

std::vector<SliceInput> split_text_for_parallel(std::string_view text, size_t piece_count,
                                                const FileMetadata* source) {
  std::vector<SliceInput> pieces;
  size_t s = 0;
  uint64_t line = 1;
  for (const size_t end : parallel_piece_ends(text, piece_count)) {
    pieces.push_back(parallel_piece(text, s, end, line, source));
    // The line feeds of the last piece number no piece after it.
    if (end < text.size()) line += static_cast<uint64_t>(count_line_feeds(text.substr(s, end - s)));
    s = end;
  }
  return pieces;
}

}  // namespace quellarix::core::stream_reader
