#include "core/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

// The parser decodes strings in place, in the document's own copy of the
// text, and scans their plain runs byte by byte unless a faster scan is
// supplied for its stream type. The scan below is supplied for this file's
// build of the parser alone, which lives in a namespace of its own so that
// the other readers of JSON in the library keep theirs (and this file is kept
// out of unity batches, where a neighbour's include would come first).
#define RAPIDJSON_NAMESPACE quellarix_simd_json
#define RAPIDJSON_NAMESPACE_BEGIN namespace quellarix_simd_json {
#define RAPIDJSON_NAMESPACE_END }
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/unicode.hpp"

#if defined(__SSE2__)
namespace quellarix_simd_json {

// Moves the plain run of a string, up to its first quote, backslash or
// control byte, to where its decoded text goes, sixteen bytes at a time; a
// string without escapes so far is already there and is only scanned. The
// text ends in sixteen NUL bytes (see parse_as) and a NUL stops the run, so
// no load reads past the buffer. The decoded text never runs ahead of the
// source (escapes only shorten), so a block is stored only over bytes
// already read.
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString<InsituStringStream,
                                                                                  InsituStringStream>(
    InsituStringStream& is, InsituStringStream& os) {
  (void)os;  // the same stream: it reads at src_ and writes at dst_
  char* p = is.src_;
  char* q = is.dst_;
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1f);
  for (;;) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte below 0x20 is one whose unsigned maximum with 0x1f is 0x1f.
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                      _mm_cmpeq_epi8(_mm_max_epu8(block, below_space), below_space));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) {
      const unsigned length = static_cast<unsigned>(__builtin_ctz(mask));
      if (p != q) {
        for (unsigned k = 0; k < length; ++k) q[k] = p[k];
      }
      is.src_ = p + length;
      is.dst_ = q + length;
      return;
    }
    if (p != q) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), block);
    p += 16;
    q += 16;
  }
}

}  // namespace quellarix_simd_json
#endif

namespace quellarix::core::json {

// Builds the flat tree of a Document from the parser's events: each value is
// one node, a container's children follow it directly, and `next` skips a
// whole subtree. The parser decodes strings in place in the document's copy
// of the text (a string's decoded text is never longer than its source, so it
// stays within its quotes), and a node's text is where it lies there.
//
// The parser reads strings and numbers through a local copy of the stream,
// so during their events the stream still stands where the value starts.
struct TreeBuilder : quellarix_simd_json::BaseReaderHandler<quellarix_simd_json::UTF8<>, TreeBuilder> {
  TreeBuilder(Document& d, quellarix_simd_json::InsituStringStream& s, size_t depth, bool stand_ins)
      : doc(d), stream(s), max_depth(depth), number_stand_ins(stand_ins) {}

  Document& doc;
  quellarix_simd_json::InsituStringStream& stream;
  size_t max_depth;
  // The copy holds stand-ins for the numbers (see parse()): each number's
  // own text is put back over its stand-in, of the same length.
  bool number_stand_ins;
  std::vector<size_t> open;
  bool too_deep = false;

  bool have_key = false;
  Document::Node key;

  size_t add(Type type) {
    Document::Node n;
    if (have_key) {
      n = key;
      have_key = false;
    }
    n.type = type;
    doc.nodes_.push_back(n);
    return doc.nodes_.size() - 1;
  }
  uint32_t tell() const { return static_cast<uint32_t>(stream.Tell()); }
  // Where text the parser hands over lies in the document's copy.
  uint32_t offset_of(const char* s) const { return static_cast<uint32_t>(s - doc.strings_.data()); }
  // Just past the closing quote of the string whose opening quote is at
  // `open` and whose decoded text has `len` bytes. Escapes only shorten a
  // string, so its closing quote is the first unescaped one from there.
  uint32_t string_end(uint32_t open, quellarix_simd_json::SizeType len) const {
    const std::string_view src = doc.source_;
    size_t at = open + 1 + static_cast<size_t>(len);
    while (at < src.size()) {
      const void* hit = std::memchr(src.data() + at, '"', src.size() - at);
      if (hit == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(hit) - src.data());
      size_t backslashes = 0;
      while (at - backslashes > open + 1 && src[at - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return static_cast<uint32_t>(at + 1);
      ++at;
    }
    return static_cast<uint32_t>(src.size());
  }
  bool scalar(Type type, uint32_t end, uint32_t text_pos = 0, quellarix_simd_json::SizeType len = 0) {
    size_t i = add(type);
    Document::Node& n = doc.nodes_[i];
    n.text_pos = text_pos;
    n.text_len = len;
    n.end = end;
    n.next = static_cast<uint32_t>(i + 1);
    return true;
  }
  bool open_container(Type type) {
    if (open.size() >= max_depth) {
      too_deep = true;
      return false;
    }
    open.push_back(add(type));
    return true;
  }
  bool close_container(quellarix_simd_json::SizeType count) {
    Document::Node& n = doc.nodes_[open.back()];
    open.pop_back();
    n.count = count;
    // The iterative parser reports the end before it consumes the bracket.
    uint32_t at = tell();
    bool at_bracket = at < doc.source_.size() && (doc.source_[at] == '}' || doc.source_[at] == ']');
    n.end = at_bracket ? at + 1 : at;
    n.next = static_cast<uint32_t>(doc.nodes_.size());
    return true;
  }

  bool Null() { return scalar(Type::Null, tell()); }
  bool Bool(bool b) { return scalar(b ? Type::True : Type::False, tell()); }
  // A number is left where it stands: decoding in place moves no byte outside
  // strings.
  bool RawNumber(const char*, quellarix_simd_json::SizeType len, bool) {
    const uint32_t start = tell();
    if (number_stand_ins) std::memcpy(doc.strings_.data() + start, doc.source_.data() + start, len);
    return scalar(Type::Number, start + len, start, len);
  }
  bool String(const char* s, quellarix_simd_json::SizeType len, bool) {
    return scalar(Type::String, string_end(tell(), len), offset_of(s), len);
  }
  bool Key(const char* s, quellarix_simd_json::SizeType len, bool) {
    key = Document::Node{};
    key.key_pos = offset_of(s);
    key.key_len = len;
    key.key_end = string_end(tell(), len);
    have_key = true;
    return true;
  }
  bool StartObject() { return open_container(Type::Object); }
  bool EndObject(quellarix_simd_json::SizeType count) { return close_container(count); }
  bool StartArray() { return open_container(Type::Array); }
  bool EndArray(quellarix_simd_json::SizeType count) { return close_container(count); }
};

namespace {

// Whether a run of number characters is one JSON number, whole.
bool is_json_number(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// A copy of the text in which every number outside strings is replaced by a
// number of the same length that the parser takes whatever its range ("0",
// "-0", "0.000..."). The parser refuses numbers beyond the double range even
// when it hands numbers over as text; offsets stay those of the source, from
// which the number texts are then read.
std::string with_number_stand_ins(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (c == '"') {  // a string, skipped with its escapes
      for (++i; i < out.size() && out[i] != '"'; ++i) {
        if (out[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    constexpr std::string_view kNumberBytes = "0123456789+-.eE";
    size_t end = i;
    while (end < out.size() && kNumberBytes.find(out[end]) != std::string_view::npos) ++end;
    const size_t len = end - i;
    if (is_json_number(text.substr(i, len))) {
      if (len == 1) {
        out[i] = '0';
      } else if (len == 2) {
        out.replace(i, 2, "-0");
      } else {
        out.replace(i, 2, "0.");
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(i + 2),
                  out.begin() + static_cast<std::ptrdiff_t>(end), '0');
      }
    }
    i = end;
  }
  return out;
}

}  // namespace

Result<Document> Document::parse(std::string_view text, ParseOptions options) {
  // Every offset and node index then fits 32 bits (a value takes a byte).
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    return Error{"document of " + std::to_string(text.size()) + " bytes is too large"};
  }
  bool number_too_big = false;
  Result<Document> first = parse_as(text, text, options, &number_too_big);
  // Rare: a number beyond the double range. The document is read again with
  // stand-ins for its numbers, so such a number keeps its text like any other.
  if (first || !number_too_big) return first;
  const std::string stand_ins = with_number_stand_ins(text);
  return parse_as(text, stand_ins, options, &number_too_big);
}

Result<Document> Document::parse_as(std::string_view text, std::string_view parsed,
                                    const ParseOptions& options, bool* number_too_big) {
  Document doc;
  doc.source_ = text;
  // A guess from typical documents (a value per ~16 bytes) that spares most
  // regrowth; the vector still grows for denser input.
  doc.nodes_.reserve(text.size() / 16 + 1);

  // The parser decodes in place, in this copy that the document keeps; it
  // stops at a NUL byte, as at the end of its input, and its string scans
  // read sixteen aligned bytes at a time: the copy ends in sixteen NULs.
  doc.strings_.reserve(parsed.size() + 16);
  doc.strings_.append(parsed);
  doc.strings_.append(16, '\0');
  quellarix_simd_json::InsituStringStream stream(doc.strings_.data());
  TreeBuilder builder(doc, stream, options.max_depth, parsed.data() != text.data());
  quellarix_simd_json::Reader reader;
  // Numbers stay text so that integers beyond 64 bits survive. The recursive
  // parser is the faster and recurses once per level of nesting, which the
  // builder bounds; a deeper bound is read iteratively, off the call stack.
  constexpr unsigned kFlags = quellarix_simd_json::kParseNumbersAsStringsFlag | quellarix_simd_json::kParseInsituFlag;
  constexpr unsigned kIterative = quellarix_simd_json::kParseIterativeFlag;
  constexpr unsigned kValidate = quellarix_simd_json::kParseValidateEncodingFlag;
  constexpr size_t kRecursiveDepth = 256;
  // Text that is valid UTF-8 as a whole holds only valid strings (a quote is
  // never inside a character), so the parser's own check, byte by byte, is
  // only needed on other text, where it names the place of the fault.
  const bool valid = core::text::is_valid_utf8(parsed);
  quellarix_simd_json::ParseResult ok;
  if (options.max_depth <= kRecursiveDepth) {
    ok = valid ? reader.Parse<kFlags>(stream, builder) : reader.Parse<kFlags | kValidate>(stream, builder);
  } else {
    ok = valid ? reader.Parse<kFlags | kIterative>(stream, builder)
               : reader.Parse<kFlags | kIterative | kValidate>(stream, builder);
  }
  if (!ok) {
    *number_too_big = ok.Code() == quellarix_simd_json::kParseErrorNumberTooBig;
    std::string message;
    if (builder.too_deep) {
      message = "nesting deeper than " + std::to_string(options.max_depth) + " levels";
    } else {
      message = quellarix_simd_json::GetParseError_En(ok.Code());
      if (!message.empty() && message.back() == '.') message.pop_back();
    }
    return Error{message + doc.position(ok.Offset())};
  }
  // The parser takes a NUL byte for the end of its input.
  if (stream.Tell() != text.size()) {
    return Error{"trailing characters" + doc.position(stream.Tell())};
  }
  return doc;
}

std::string Document::position(size_t offset) const {
  offset = std::min(offset, source_.size());
  std::string_view before = source_.substr(0, offset);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t line_start = before.rfind('\n');
  size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Type Value::type() const { return doc_->nodes_[index_].type; }

std::string_view Value::text() const {
  const Document::Node& n = doc_->nodes_[index_];
  return std::string_view(doc_->strings_).substr(n.text_pos, n.text_len);
}

bool Value::is_integer() const {
  return is_number() && text().find_first_of(".eE") == std::string_view::npos;
}

size_t Value::size() const { return doc_->nodes_[index_].count; }

std::string_view Value::key() const {
  const Document::Node& n = doc_->nodes_[index_];
  return std::string_view(doc_->strings_).substr(n.key_pos, n.key_len);
}

Value::Iterator& Value::Iterator::operator++() {
  index_ = doc_->nodes_[index_].next;
  return *this;
}

Value::Range Value::children() const {
  return {Iterator(doc_, index_ + 1), Iterator(doc_, doc_->nodes_[index_].next)};
}

Error Value::error(std::string_view message) const {
  return Error{std::string(message) + doc_->position(doc_->nodes_[index_].end - 1)};
}

Error Value::key_error(std::string_view message) const {
  return Error{std::string(message) + doc_->position(doc_->nodes_[index_].key_end - 1)};
}

Error Value::invalid_type(std::string_view expected) const {
  return error("invalid type: " + describe() + ", expected " + std::string(expected));
}

Error Value::invalid_value(std::string_view expected) const {
  return error("invalid value: " + describe() + ", expected " + std::string(expected));
}

std::string Value::describe() const {
  switch (type()) {
    case Type::Null: return "null";
    case Type::False: return "boolean `false`";
    case Type::True: return "boolean `true`";
    case Type::Number:
      return (is_integer() ? "integer `" : "floating point `") + std::string(text()) + "`";
    case Type::String: {
      // Keep messages short: a long string is cut on a character boundary.
      constexpr size_t kShown = 64;
      std::string_view s = text();
      if (s.size() <= kShown) return "string \"" + std::string(s) + "\"";
      size_t cut = kShown;
      while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
      return "string \"" + std::string(s.substr(0, cut)) + "...\"";
    }
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "value";
}

namespace {

// The magnitude of an integer's text, or nullopt when it exceeds 128 bits.
std::optional<unsigned __int128> integer_magnitude(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // Nineteen digits always fit 64 bits: the counts and sizes of a document.
  if (text.size() <= 19) {
    uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
  }
  constexpr auto kMax = ~static_cast<unsigned __int128>(0);
  constexpr unsigned __int128 kMaxTenth = kMax / 10;
  constexpr unsigned kMaxLastDigit = static_cast<unsigned>(kMax % 10);
  unsigned __int128 value = 0;
  for (char c : text) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > kMaxTenth || (value == kMaxTenth && digit > kMaxLastDigit)) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Reads an integer that must lie in [-neg_limit, pos_limit].
Result<unsigned __int128> read_integer(Value v, std::string_view width, unsigned __int128 pos_limit,
                                       unsigned __int128 neg_limit) {
  if (!v.is_integer()) return v.invalid_type(width);
  auto magnitude = integer_magnitude(v.text());
  bool negative = v.text().front() == '-';
  if (!magnitude || *magnitude > (negative ? neg_limit : pos_limit)) return v.invalid_value(width);
  return *magnitude;
}

template <class U>
Result<U> read_unsigned(Value v, std::string_view width) {
  // The common case, the counts and sizes of a document: up to nineteen
  // digits and nothing else, which always fit 64 bits.
  if (v.is_number()) {
    const std::string_view t = v.text();
    if (!t.empty() && t.size() <= 19 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      uint64_t value = 0;
      for (char c : t) value = value * 10 + static_cast<unsigned>(c - '0');
      if (value <= std::numeric_limits<U>::max()) return static_cast<U>(value);
    }
  }
  auto r = read_integer(v, width, std::numeric_limits<U>::max(), 0);
  if (!r) return r.error();
  return static_cast<U>(r.value());
}

// Whether a number's text that overflows or underflows a float is at least 1
// in magnitude (else it is tiny). JSON numbers have the form
// -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?.
bool magnitude_at_least_one(std::string_view text) {
  if (text.front() == '-') text.remove_prefix(1);
  size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = text.substr(e + 1);
    bool minus = exp_text.front() == '-';
    if (exp_text.front() == '-' || exp_text.front() == '+') exp_text.remove_prefix(1);
    for (char c : exp_text) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (minus) exponent = -exponent;
  }
  size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  long long lead;  // decimal exponent of the first significant digit
  if (whole != "0") {
    lead = static_cast<long long>(whole.size()) - 1;
  } else {
    std::string_view fraction = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
    size_t first = fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return false;  // zero
    lead = -static_cast<long long>(first) - 1;
  }
  return lead + exponent >= 0;
}

template <class Float>
Result<Float> read_float(Value v, std::string_view width) {
  if (!v.is_number()) return v.invalid_type(width);
  std::string_view text = v.text();
  Float value{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the width's range the nearest value is infinite or zero.
    bool negative = text.front() == '-';
    value = magnitude_at_least_one(text) ? std::numeric_limits<Float>::infinity() : Float(0);
    if (negative) value = -value;
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return v.invalid_value(width);
  }
  return value;
}

}  // namespace

Result<uint32_t> read_u32(Value v) { return read_unsigned<uint32_t>(v, "u32"); }
Result<uint64_t> read_u64(Value v) { return read_unsigned<uint64_t>(v, "u64"); }
Result<unsigned __int128> read_u128(Value v) {
  return read_unsigned<unsigned __int128>(v, "u128");
}

Result<int64_t> read_i64(Value v) {
  constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
  auto r = read_integer(v, "i64", kMax, kMax + 1);
  if (!r) return r.error();
  bool negative = v.text().front() == '-';
  // Two's complement wrap gives INT64_MIN for a magnitude of 2^63.
  uint64_t bits = static_cast<uint64_t>(r.value());
  return static_cast<int64_t>(negative ? 0 - bits : bits);
}

Result<float> read_f32(Value v) { return read_float<float>(v, "f32"); }
Result<double> read_f64(Value v) { return read_float<double>(v, "f64"); }

Result<bool> read_bool(Value v) {
  if (!v.is_bool()) return v.invalid_type("a boolean");
  return v.type() == Type::True;
}

Result<std::string> read_string(Value v) {
  if (!v.is_string()) return v.invalid_type("a string");
  return std::string(v.text());
}

RecordReader::RecordReader(Value record, const RecordShape& shape)
    : record_(record), shape_(shape),
      more_slots_(shape.members.size() > kInlineSlots ? shape.members.size() : 0),
      slots_(more_slots_.empty() ? inline_slots_.data() : more_slots_.data()) {
  const size_t n = shape_.members.size();
  if (record.is_object()) {
    // Writers give the members in declared order: each name is first
    // compared with the one after the last found.
    size_t expected = 0;
    for (Value member : record.children()) {
      const std::string_view key = member.key();
      size_t i = expected < n && shape_.members[expected] == key
                     ? expected
                     : static_cast<size_t>(std::find(shape_.members.begin(), shape_.members.end(), key) -
                                           shape_.members.begin());
      if (i == n) continue;  // not ours: skipped
      expected = i + 1;
      auto& slot = slots_[i];
      if (slot) {
        fail(member.key_error("duplicate field `" + std::string(member.key()) + "`"));
        return;
      }
      slot = member;
    }
  } else if (record.is_array()) {
    const size_t given = record.size();
    if (given < shape_.min_positional) {
      fail(record.error("invalid length " + std::to_string(given) + ", expected " +
                        std::string(shape_.name) + " with " + std::to_string(n) + " elements"));
      return;
    }
    size_t i = 0;
    for (Value element : record.children()) {
      if (i == n) {
        fail(element.error("trailing characters: " + std::string(shape_.name) + " has " +
                           std::to_string(n) + " elements, found " + std::to_string(given)));
        return;
      }
      slots_[i++] = element;
    }
  } else {
    fail(record.invalid_type(shape_.name));
  }
}

Error RecordReader::missing(size_t i) const {
  return record_.error("missing field `" + std::string(shape_.members[i]) + "`");
}

}  // namespace quellarix::core::json
