// Reading JSON records with the leniency the library's formats allow:
// members in any order, unknown members skipped, null as absent for optional
// members, records also given positionally as arrays. Parsing is RapidJSON's;
// the tree built here keeps what typed reading needs and RapidJSON's DOM
// loses: the exact text of every number (a 128-bit count must round-trip),
// every member in document order with duplicates, and the source position of
// every value for error messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quellarix::core::json {

// A reading error. The message names what was wrong and ends with its
// position (" at line L column C").
struct Error {
  std::string message;
};

// A value or the error that prevented it.
template <class T>
using Result = core::Result<T, Error>;

enum class Type : uint8_t { Null, False, True, Number, String, Array, Object };

class Document;

// A handle to one value of a Document; valid while the Document lives.
class Value {
 public:
  Value(const Document* doc, size_t index) : doc_(doc), index_(index) {}

  Type type() const;
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::True || type() == Type::False; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // The decoded text of a string, or the source text of a number.
  std::string_view text() const;
  // A number written without fraction or exponent.
  bool is_integer() const;
  // Elements of an array or members of an object, duplicates included.
  size_t size() const;

  // For a value that is a member of an object: its member name.
  std::string_view key() const;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const Document* doc, size_t index) : doc_(doc), index_(index) {}
    Value operator*() const { return Value(doc_, index_); }
    Iterator& operator++();
    Iterator operator++(int) { Iterator t = *this; ++*this; return t; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    const Document* doc_ = nullptr;
    size_t index_ = 0;
  };
  struct Range {
    Iterator b, e;
    Iterator begin() const { return b; }
    Iterator end() const { return e; }
  };
  // The elements of an array or the member values of an object (their names
  // through key()), in document order; empty for a scalar.
  Range children() const;

  // Errors positioned at this value (at its last character).
  Error error(std::string_view message) const;
  // "invalid type: <what this is>, expected <expected>"
  Error invalid_type(std::string_view expected) const;
  // "invalid value: <what this is>, expected <expected>"
  Error invalid_value(std::string_view expected) const;
  // An error positioned at this member's name.
  Error key_error(std::string_view message) const;
  // How error messages describe this value: null, boolean `true`,
  // integer `5`, floating point `1.5`, string "abc", sequence, map.
  std::string describe() const;

 private:
  friend class Document;
  const Document* doc_;
  size_t index_;
};

struct ParseOptions {
  // Deeper nesting is refused: the tree is built iteratively, but every
  // reader on top of it recurses.
  size_t max_depth = 128;
};

// A parsed JSON text. It refers to the text it was parsed from for error
// positions, so the text must outlive it; Values refer to the Document by
// address, so it must stay in place while they are in use.
class Document {
 public:
  // Parses one JSON value, optionally surrounded by whitespace. Errors carry
  // the parser's message and the line and column where it stopped. Texts of
  // 4 GiB or more are refused. Numbers of any magnitude are taken as text.
  static Result<Document> parse(std::string_view text, ParseOptions options = {});

  Value root() const { return Value(this, 0); }
  // " at line L column C" for the character at a byte offset of the source.
  std::string position(size_t offset) const;

 private:
  friend class Value;
  friend struct TreeBuilder;

  // Parses `parsed`, a copy of `text` of the same length, as if it were
  // `text`: positions and number texts come from `text`.
  static Result<Document> parse_as(std::string_view text, std::string_view parsed,
                                   const ParseOptions& options, bool* number_too_big);

  // Offsets and indices are 32-bit to keep nodes small; parse() refuses
  // texts that do not fit.
  struct Node {
    uint32_t text_pos = 0;  // into strings_: decoded string or number text, or key
    uint32_t text_len = 0;
    uint32_t key_pos = 0;
    uint32_t key_len = 0;
    uint32_t key_end = 0;   // source offset just past the member name
    uint32_t end = 0;       // source offset just past the value
    uint32_t next = 0;      // index of the node after this value's subtree
    uint32_t count = 0;     // elements or members
    Type type = Type::Null;
  };

  std::string_view source_;
  // The document's copy of the text, with every string decoded in place.
  std::string strings_;
  std::vector<Node> nodes_;
};

// Scalar readers. Integers must be written without fraction or exponent and
// fit the width (negative values only for signed widths). Floats accept any
// number, integers included, and take the nearest value of their width; null
// is not a float. Strings are copied out.
Result<uint32_t> read_u32(Value v);
Result<uint64_t> read_u64(Value v);
Result<unsigned __int128> read_u128(Value v);
Result<int64_t> read_i64(Value v);
Result<float> read_f32(Value v);
Result<double> read_f64(Value v);
Result<bool> read_bool(Value v);
Result<std::string> read_string(Value v);

// The members of a record in declared order, for messages and binding.
struct RecordShape {
  std::string_view name;                      // "struct CompressionMetadata"
  std::span<const std::string_view> members;  // declared order
  // In positional form the array may stop after this many values; the
  // members behind them read as absent.
  size_t min_positional;
};

// Binds the members of one record, given either as an object or as an array
// of the member values in declared order, and reads them one by one. The
// first error sticks: later reads do nothing and finish() returns it.
//
//   RecordReader r(v, kShape);
//   r.required(0, out.count, read_u64);
//   r.optional(1, out.label, read_string);
//   return r.finish(std::move(out));
//
// Object form: members may come in any order; unknown names are skipped with
// their value; a known member given twice is "duplicate field `x`"; a
// missing required member is "missing field `x`". Array form: fewer values
// than min_positional is "invalid length N, expected <name> with M
// elements"; more values than members is an error as well.
class RecordReader {
 public:
  RecordReader(Value record, const RecordShape& shape);
  // Not copyable or movable: the slots may lie within the reader.
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  bool ok() const { return !error_.has_value(); }

  // Reads member i with `read` (Value -> Result<T>); a missing member fails.
  template <class T, class Read>
  void required(size_t i, T& out, Read&& read) {
    if (error_) return;
    if (!slots_[i]) {
      fail(missing(i));
      return;
    }
    assign(*slots_[i], out, read);
  }

  // Reads member i when present and not null; otherwise `out` is empty.
  template <class T, class Read>
  void optional(size_t i, std::optional<T>& out, Read&& read) {
    out.reset();
    if (error_ || !slots_[i] || slots_[i]->is_null()) return;
    T value{};
    if (assign(*slots_[i], value, read)) out = std::move(value);
  }

  // The bound value of member i (null included), if given.
  std::optional<Value> member(size_t i) const { return slots_[i]; }

  void fail(Error error) {
    if (!error_) error_ = std::move(error);
  }

  // The value is moved (or copied) into the result once: a record of
  // large members (a document's maps) is not moved twice.
  template <class T>
  Result<std::remove_cvref_t<T>> finish(T&& value) {
    if (error_) return std::move(*error_);
    return Result<std::remove_cvref_t<T>>(std::forward<T>(value));
  }

 private:
  template <class T, class Read>
  bool assign(Value v, T& out, Read& read) {
    auto r = read(v);
    if (!r) {
      fail(r.error());
      return false;
    }
    out = std::move(r).value();
    return true;
  }

  Error missing(size_t i) const;

  // Records of up to this many members bind them without an allocation:
  // every document reads several.
  static constexpr size_t kInlineSlots = 16;

  Value record_;
  RecordShape shape_;
  std::array<std::optional<Value>, kInlineSlots> inline_slots_;
  std::vector<std::optional<Value>> more_slots_;
  std::optional<Value>* slots_;
  std::optional<Error> error_;
};

// Reads an array whose elements all have one type.
template <class T, class Read>
Result<std::vector<T>> read_array(Value v, Read&& read) {
  if (!v.is_array()) return v.invalid_type("a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (Value element : v.children()) {
    auto r = read(element);
    if (!r) return r.error();
    out.push_back(std::move(r).value());
  }
  return out;
}

}  // namespace quellarix::core::json
