#include "core/compression/compact_reader.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/unicode.hpp"

namespace quellarix::core::compression {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first quote, backslash or control byte from `p` on, or `end`; `high`
// is set when a byte from 0x80 up comes before it. With kCopy the run is
// also copied to `q`, which is advanced past it, sixteen bytes at a time:
// up to fifteen bytes past the run's copy are written over. The copy stops
// early, at a byte that is none of those, where fewer than sixteen bytes
// are left before `q_end`.
template <bool kCopy>
const char* scan_plain_run(const char* p, const char* end, char*& q, const char* q_end, bool* high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1f);
  while (end - p >= 16) {
    if constexpr (kCopy) {
      if (q_end - q < 16) return p;
    }
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), block);
    // A byte below 0x20 is one whose unsigned maximum with 0x1f is 0x1f.
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                      _mm_cmpeq_epi8(_mm_max_epu8(block, below_space), below_space));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    const auto high_bits = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (mask != 0) {
      const unsigned length = static_cast<unsigned>(__builtin_ctz(mask));
      if ((high_bits & ((1u << length) - 1)) != 0) *high = true;
      if constexpr (kCopy) q += length;
      return p + length;
    }
    if (high_bits != 0) *high = true;
    p += 16;
    if constexpr (kCopy) q += 16;
  }
#endif
  if constexpr (kCopy) {
    if (q_end - q < 16) return p;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
    if (c >= 0x80) *high = true;
    if constexpr (kCopy) *q++ = *p;
  }
  return end;
}

const char* plain_run_end(const char* p, const char* end, bool* high) {
  char* unused = nullptr;
  return scan_plain_run<false>(p, end, unused, nullptr, high);
}

// A cursor over the compact form. Every read returns false, and the whole
// document goes to the general reader, at the first byte it does not expect.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  [[nodiscard]] bool at_end() const { return p_ == end_; }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool take(std::string_view s) {
    if (static_cast<size_t>(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0) return false;
    p_ += s.size();
    return true;
  }

  // A string, decoded. The escapes left to the general reader: a NUL and
  // the surrogates (pairs and lone halves alike).
  bool string(std::string& out) {
    if (!take('"')) return false;
    const char* const open = p_;
    bool high = false;
    const char* stop = plain_run_end(open, end_, &high);
    if (stop == end_) return false;
    if (*stop == '"') {
      out.assign(open, static_cast<size_t>(stop - open));
      p_ = stop + 1;
    } else {
      const char* const close = decode(stop, &high);
      if (close == nullptr) return false;
      take_decoded(out);
      p_ = close + 1;
    }
    // Escapes are ASCII: the raw text is valid UTF-8 when the string is.
    return !high || text::is_valid_utf8(std::string_view(open, static_cast<size_t>(p_ - 1 - open)));
  }

  // An unsigned integer of up to nineteen digits (it always fits 64 bits),
  // written as JSON writes it: no sign, fraction, exponent or leading zero.
  bool u64(uint64_t& out) {
    const char* q = p_;
    while (q != end_ && is_digit(*q)) ++q;
    const size_t n = static_cast<size_t>(q - p_);
    if (n == 0 || n > 19 || (n > 1 && *p_ == '0')) return false;
    if (q != end_ && (*q == '.' || *q == 'e' || *q == 'E')) return false;
    uint64_t value = 0;
    for (const char* d = p_; d != q; ++d) value = value * 10 + static_cast<unsigned>(*d - '0');
    out = value;
    p_ = q;
    return true;
  }

  // Any JSON number whose nearest float is finite and not a flush to zero
  // out of range.
  bool f32(float& out) {
    const char* q = p_;
    const auto digits = [&q, this] {
      const char* from = q;
      while (q != end_ && is_digit(*q)) ++q;
      return q != from;
    };
    if (q != end_ && *q == '-') ++q;
    if (q != end_ && *q == '0') {
      ++q;
    } else if (!digits()) {
      return false;
    }
    if (q != end_ && *q == '.') {
      ++q;
      if (!digits()) return false;
    }
    if (q != end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q != end_ && (*q == '+' || *q == '-')) ++q;
      if (!digits()) return false;
    }
    float value = 0.0f;
    const auto r = std::from_chars(p_, q, value);
    if (r.ec != std::errc() || r.ptr != q) return false;
    out = value;
    p_ = q;
    return true;
  }

 private:
  // Decodes the string whose plain run ends at `stop`, at an escape or a
  // control byte, into scratch_ (decoded_ bytes); returns its closing
  // quote, or null. The decoded text is copied sixteen bytes at a time into
  // the scratch's written part, which grows as far as the room reserved for
  // the rest of the document and sixteen bytes more: the decoded text never
  // runs ahead of its source, as escapes only shorten, so the scratch is
  // never moved while a string is decoded.
  const char* decode(const char* stop, bool* high) {
    const char* const open = p_;
    const size_t room = static_cast<size_t>(end_ - open) + 16;
    if (scratch_.capacity() < room) scratch_.reserve(room);
    const size_t plain = static_cast<size_t>(stop - open);
    char* q = writable(plain);
    std::memcpy(scratch_.data(), open, plain);
    const char* p = stop;
    for (;;) {
      if (*p == '"') {
        decoded_ = static_cast<size_t>(q - scratch_.data());
        return p;
      }
      if (*p != '\\' || end_ - p < 2) return nullptr;  // a control byte, or the text ends
      switch (p[1]) {
        case '"': *q++ = '"'; break;
        case '\\': *q++ = '\\'; break;
        case '/': *q++ = '/'; break;
        case 'b': *q++ = '\b'; break;
        case 'f': *q++ = '\f'; break;
        case 'n': *q++ = '\n'; break;
        case 'r': *q++ = '\r'; break;
        case 't': *q++ = '\t'; break;
        case 'u': {
          if (end_ - p < 6) return nullptr;
          unsigned code = 0;
          for (int i = 2; i < 6; ++i) {
            const int digit = hex_value(p[i]);
            if (digit < 0) return nullptr;
            code = code << 4 | static_cast<unsigned>(digit);
          }
          if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return nullptr;
          if (code < 0x80) {
            *q++ = static_cast<char>(code);
          } else if (code < 0x800) {
            *q++ = static_cast<char>(0xC0 | code >> 6);
            *q++ = static_cast<char>(0x80 | (code & 0x3F));
          } else {
            *q++ = static_cast<char>(0xE0 | code >> 12);
            *q++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *q++ = static_cast<char>(0x80 | (code & 0x3F));
          }
          p += 4;
          break;
        }
        default: return nullptr;
      }
      p += 2;
      for (;;) {
        p = scan_plain_run<true>(p, end_, q, scratch_.data() + scratch_.size(), high);
        if (p == end_) return nullptr;
        // Sixteen bytes for the next escape or block.
        if (scratch_.data() + scratch_.size() - q < 16) {
          q = writable(static_cast<size_t>(q - scratch_.data()));
          continue;
        }
        if (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) break;
      }
    }
  }

  // Where the scratch is written past its first `used` bytes, with sixteen
  // bytes at least before the end of its written part. That part grows by
  // doubling, within the room reserved, each new byte set once: a document's
  // first escaped string does not set the whole rest of the document.
  char* writable(size_t used) {
    if (scratch_.size() < used + 16) {
      scratch_.resize(std::min(scratch_.capacity(), std::max({used + 16, 2 * scratch_.size(), size_t{64} << 10})));
    }
    return scratch_.data() + used;
  }

  // The decoded string, taken from the scratch. One that fills at least
  // half of it (a document's large text) takes the scratch itself: a copy
  // would be one more block of the text's size taken while the scratch
  // stands, and each such block of a large decompress adds to the room the
  // call leaves free at the heap's top, which past glibc's trim threshold
  // goes back to the system, for the next call to fault in again. The slack
  // it keeps is at most its own size.
  void take_decoded(std::string& out) {
    if (decoded_ >= scratch_.capacity() / 2) {
      scratch_.resize(decoded_);
      out = std::exchange(scratch_, std::string());
    } else {
      out.assign(scratch_.data(), decoded_);
    }
  }

  const char* p_;
  const char* end_;
  std::string scratch_;  // its size is the part written so far, not a string's
  size_t decoded_ = 0;
};

bool read_token(Cursor& c, TokenList& tokens) {
  std::string text;
  if (c.take("{\"Text\":")) {
    if (!c.string(text)) return false;
    tokens.push_back(Token::text_owned(std::move(text)));
  } else if (c.take("{\"DictRef\":")) {
    if (!c.string(text)) return false;
    tokens.push_back(Token::dict_ref(std::move(text)));
  } else if (c.take("{\"Marker\":{\"kind\":")) {
    std::string name;
    if (!c.string(name)) return false;
    const std::optional<MarkerKind> kind = marker_kind_from_name(name);
    if (!kind || !c.take(",\"value\":") || !c.string(text) || !c.take('}')) return false;
    tokens.push_back(Token::marker(*kind, std::move(text)));
  } else {
    return false;
  }
  return c.take('}');
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A map of strings. Its entries are read first and then put in a map made
// for as many as the document gives, repeated keys included, as the general
// reader makes it: the two give maps of the same layout, which the order
// of a map written again depends on. A repeated key keeps its last value.
bool read_map(Cursor& c, Entries& entries, dictionary_engine::StringMap& map) {
  if (!c.take('{')) return false;
  entries.clear();
  if (!c.take('}')) {
    do {
      auto& [key, value] = entries.emplace_back();
      if (!c.string(key) || !c.take(':') || !c.string(value)) return false;
    } while (c.take(','));
    if (!c.take('}')) return false;
  }
  map.reserve(entries.size());
  for (auto& [key, value] : entries) map.insert_or_assign(std::move(key), std::move(value));
  return true;
}

bool read_groups(Cursor& c, Entries& entries, std::unordered_map<std::string, dictionary_engine::StringMap>& groups) {
  if (!c.take('{')) return false;
  std::vector<std::pair<std::string, dictionary_engine::StringMap>> read;
  if (!c.take('}')) {
    do {
      auto& [name, group] = read.emplace_back();
      if (!c.string(name) || !c.take(':') || !read_map(c, entries, group)) return false;
    } while (c.take(','));
    if (!c.take('}')) return false;
  }
  groups.reserve(read.size());
  for (auto& [name, group] : read) groups.insert_or_assign(std::move(name), std::move(group));
  return true;
}

bool read_dictionary(Cursor& c, dictionary_engine::Dictionary& d) {
  Entries entries;
  return c.take("{\"paths\":") && read_map(c, entries, d.paths) && c.take(",\"packages\":") &&
         read_map(c, entries, d.packages) && c.take(",\"macros\":") && read_map(c, entries, d.macros) &&
         c.take(",\"files\":") && read_map(c, entries, d.files) && c.take(",\"directories\":") &&
         read_map(c, entries, d.directories) && c.take(",\"flags\":") && read_map(c, entries, d.flags) &&
         c.take(",\"custom\":") && read_groups(c, entries, d.custom) && c.take(",\"aliases\":") &&
         read_map(c, entries, d.aliases) && c.take('}');
}

bool read_metadata(Cursor& c, CompressionMetadata& m) {
  uint64_t processing_time = 0;
  if (!(c.take("{\"original_size\":") && c.u64(m.original_size) && c.take(",\"compressed_size\":") &&
        c.u64(m.compressed_size) && c.take(",\"original_tokens\":") && c.u64(m.original_tokens) &&
        c.take(",\"compressed_tokens\":") && c.u64(m.compressed_tokens) && c.take(",\"token_savings\":") &&
        c.u64(m.token_savings) && c.take(",\"compression_ratio\":") && c.f32(m.compression_ratio) &&
        c.take(",\"token_ratio\":") && c.f32(m.token_ratio) && c.take(",\"slice_count\":") &&
        c.u64(m.slice_count) && c.take(",\"processing_time_ms\":") && c.u64(processing_time) &&
        c.take(",\"order_info\":"))) {
    return false;
  }
  m.processing_time_ms = processing_time;
  if (c.take("{\"context_groups\":")) {
    OrderInfo info;
    if (!c.u64(info.context_groups) || !c.take('}')) return false;
    m.order_info = info;
  } else if (!c.take("null")) {
    return false;
  }
  if (!c.take(",\"base_timestamp\":")) return false;
  if (!c.take("null")) {
    std::string stamp;
    if (!c.string(stamp)) return false;
    m.base_timestamp = std::move(stamp);
  }
  if (c.take(",\"source_encoding\":")) {
    std::string encoding;
    if (!c.string(encoding)) return false;
    m.source_encoding = std::move(encoding);
  }
  if (c.take(",\"as_written\":[")) {
    if (!c.take(']')) {
      do {
        std::pair<uint64_t, uint64_t> range;
        if (!c.take('[') || !c.u64(range.first) || !c.take(',') || !c.u64(range.second) || !c.take(']')) {
          return false;
        }
        m.as_written.push_back(range);
      } while (c.take(','));
      if (!c.take(']')) return false;
    }
  }
  return c.take('}');
}

}  // namespace

std::optional<CompressionOutput> read_compact_output(std::string_view text) {
  // The general reader refuses a text of 4 GiB or more, with its own words.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  Cursor c(text);
  CompressionOutput out;
  if (!c.take("{\"tokens\":[")) return std::nullopt;
  if (!c.take(']')) {
    do {
      if (!read_token(c, out.tokens)) return std::nullopt;
    } while (c.take(','));
    if (!c.take(']')) return std::nullopt;
  }
  if (!c.take(",\"dictionary\":") || !read_dictionary(c, out.dictionary) || !c.take(",\"metadata\":") ||
      !read_metadata(c, out.metadata) || !c.take('}') || !c.at_end()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace quellarix::core::compression
