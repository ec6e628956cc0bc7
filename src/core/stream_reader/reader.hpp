// The text of one compression and its two views: line records with offsets
// and line numbers, and pieces cut after line feeds for the sequential and
// parallel roads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::stream_reader {

// What a file-backed reader would know about its file. Nothing in the
// library reads from files, so readers built from text never carry one.
struct FileMetadata {
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::string> extension;
  std::optional<std::string> modified;
  uint64_t size = 0;
};

// One stretch of text: a line (without its terminator) or a piece of input.
// `text` views the reader's text unless the bytes had to be decoded with
// replacement, in which case `owned` holds them and `text` views `owned`.
struct SliceInput {
  std::string_view text;
  uint64_t offset = 0;
  uint64_t line_number = 1;
  const FileMetadata* source = nullptr;

  SliceInput() = default;
  SliceInput(std::string_view t, uint64_t off, uint64_t line, const FileMetadata* src)
      : text(t), offset(off), line_number(line), source(src) {}
  SliceInput(std::string decoded, uint64_t off, uint64_t line, const FileMetadata* src);
  SliceInput(const SliceInput& other);
  SliceInput& operator=(const SliceInput& other);
  SliceInput(SliceInput&& other) noexcept;
  SliceInput& operator=(SliceInput&& other) noexcept;

  bool is_owned() const { return owned_.has_value(); }

  // Whether `text` is known to be valid UTF-8: the reader's pieces are (they
  // are checked, and repaired where they are not), so their lines need no
  // second check.
  bool valid_utf8 = false;

 private:
  std::optional<std::string> owned_;
};

enum class StreamErrorKind : uint8_t {
  Io, Utf8, BinaryDetected, InvalidPath, UnsupportedEncoding, LineTooLong, InvalidArgument
};

struct StreamError {
  StreamErrorKind kind = StreamErrorKind::Io;
  std::string detail;  // for Io and Utf8
  std::string text() const;
};

class LineIterator {
 public:
  LineIterator(std::string_view text, const FileMetadata* source)
      : text_(text), source_(source) {}
  // Over a text the caller knows to be valid UTF-8, which is then not checked.
  LineIterator(std::string_view text, const FileMetadata* source, bool known_valid)
      : text_(text), source_(source), utf8_(known_valid ? Utf8::Valid : Utf8::Unchecked) {}
  std::optional<SliceInput> next();
  // Byte position of the next line's first byte (text length at the end).
  size_t position() const { return pos_; }
  // The terminator that ended the line last returned: "\n", "\r\n", "\r"
  // or "" for a last line without one. Lets callers keep line ends intact.
  std::string_view last_terminator() const { return terminator_; }

 private:
  enum class Utf8 : uint8_t { Unchecked, Valid, Invalid };

  std::string_view text_;
  size_t pos_ = 0;
  uint64_t line_ = 1;
  std::string_view terminator_;
  const FileMetadata* source_;
  // The whole text is checked once, on the first line: a line of a valid
  // text is valid too (lines end at ASCII bytes), so its lines are then
  // handed out without a check each.
  Utf8 utf8_ = Utf8::Unchecked;
  // Past the last line feed none is looked for again: the redraws of a
  // progress line, each a line of its own there, are read once, not each
  // to the text's end.
  bool after_last_line_feed_ = false;
};

class StreamReader {
 public:
  static StreamReader from_str_owned(std::string text);
  // A reader over text the caller keeps alive and unchanged for the reader's
  // whole life: the input of one compression call, read without a copy.
  static StreamReader from_str_borrowed(std::string_view text);
  // A reader over a piece of the call's input that the caller keeps alive
  // and unchanged for the reader's whole life, read without a copy. For the
  // monitor it is the step from_str_owned is (wrapping a piece for its
  // road), and its probe says so.
  static StreamReader over_piece(std::string_view piece);

  std::string_view text() const { return text_; }
  // The file's size when file metadata is present, else the text length.
  uint64_t size() const { return metadata_ ? metadata_->size : text_.size(); }
  const FileMetadata* metadata() const { return metadata_ ? &*metadata_ : nullptr; }

  LineIterator iter_lines() const;
  std::vector<SliceInput> split_for_parallel(size_t piece_count) const;

 private:
  // A reader over `text`, which it does not own, recorded under `action`.
  static StreamReader borrowing(std::string_view text, std::string_view action);

  // Owned text sits behind a pointer so that the view survives moves.
  std::shared_ptr<const std::string> owned_;
  std::string_view text_;
  std::optional<FileMetadata> metadata_;
};

// Piece cutting on any text (the reader's, or a chunk's): see split_for_parallel.
std::vector<SliceInput> split_text_for_parallel(std::string_view text, size_t piece_count,
                                                const FileMetadata* source);

// split_text_for_parallel in two steps, so that the second may run on every
// piece at once: where each piece ends, in order; then the piece from
// `begin` to `end` (its bytes decoded with replacement where needed), whose
// first line has number `line`.
[[nodiscard]] std::vector<size_t> parallel_piece_ends(std::string_view text, size_t piece_count);
[[nodiscard]] SliceInput parallel_piece(std::string_view text, size_t begin, size_t end, uint64_t line,
                                        const FileMetadata* source);

// How many line feeds `text` holds: the number of lines that end in one.
// Searched for, not compared byte by byte: the texts counted are whole
// inputs and their pieces, megabytes long.
[[nodiscard]] size_t count_line_feeds(std::string_view text);

}  // namespace quellarix::core::stream_reader
