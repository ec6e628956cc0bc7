#include "core/path_compressor/methods.hpp"

#include <algorithm>
#include <cstring>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>

#include "core/path_compressor/types.hpp"
#include "core/path_optimizer/inline_dictionary.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::path_compressor {

namespace inline_dictionary = path_optimizer::inline_dictionary;

namespace {

constexpr std::string_view kPathScannerPattern =
    R"((?:[a-zA-Z]:\\|//|\./|\.\./|/|[\w\.-]+/)[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*)";

// A run of path characters longer than PATH_MAX is no path: the local
// compressor neither counts nor rewrites it, which keeps its work linear.
constexpr std::size_t kMaxPathBytes = 4096;
// Prefixes deeper than this many "/"-pieces are not counted.
constexpr std::size_t kMaxCountedPieces = 64;

const regex::Regex& absolute_path_re() {
  static const regex::Regex re("(/[a-zA-Z0-9_./-]+)");
  return re;
}

constexpr bool is_path_run_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '/' || c == '-';
}

bool continues_name(char32_t c) {
  switch (c) {
    case '#':
    case '+':
    case '-':
    case '.':
    case '=':
    case '@':
    case '_':
    case '~':
      return true;
    default:
      return text::is_alphanumeric(c);
  }
}

// The byte classes of the path scanner's ASCII characters; a non-ASCII
// character belongs to both runs when it is a word character.
enum : unsigned char {
  kRunByte = 1,   // [\w.-]: the run before a relative path's first "/"
  kBodyByte = 2,  // [\w.\-+_~=@#]: a segment
  kDriveLetter = 4,
  kAtOrEquals = 8,  // "@" and "=": a path holding one is left alone
};

constexpr std::array<unsigned char, 128> kScannerClasses = [] {
  std::array<unsigned char, 128> classes{};
  for (int c = 0; c < 128; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool word = letter || (c >= '0' && c <= '9') || c == '_';
    unsigned char k = 0;
    if (word || c == '.' || c == '-') k |= kRunByte | kBodyByte;
    if (c == '+' || c == '~' || c == '=' || c == '@' || c == '#') k |= kBodyByte;
    if (c == '=' || c == '@') k |= kAtOrEquals;
    if (letter) k |= kDriveLetter;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}();

// \w as the regex layer reads it: letters, marks, decimal digits and
// connector punctuation. Invalid bytes decode to U+FFFD, which is none.
bool is_unicode_word(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) &
          (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The size of the character at `i` when it is in class `k`, else 0.
inline std::size_t class_char_at(std::string_view text, std::size_t i, unsigned char k) {
  if (i >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return (kScannerClasses[c] & k) != 0 ? 1 : 0;
  const text::Decoded d = text::decode_at(text, i);
  return is_unicode_word(d.value) ? d.size : 0;
}

// The end of the run of class `k` characters from `at`; ASCII bytes are
// looked up in place, the rest decoded.
inline std::size_t class_run_end(std::string_view text, std::size_t at, unsigned char k) {
  const std::size_t n = text.size();
  while (at < n) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if ((kScannerClasses[c] & k) == 0) return at;
      ++at;
      continue;
    }
    const std::size_t w = class_char_at(text, at, k);
    if (w == 0) return at;
    at += w;
  }
  return at;
}

constexpr bool is_separator(char c) { return c == '/' || c == '\\'; }

// A match of the path scanner, with what its scan learnt on the way: the
// offset of its last separator and whether it holds "@" or "=".
struct PathMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t last_separator = 0;
  bool has_at_or_equals = false;

  regex::Match as_regex_match(std::string_view text) const {
    return regex::Match{start, end, text.substr(start, end - start)};
  }
};

// The match from `start` whose segments begin at `at` (a segment character)
// right after the separator at `separator`: greedy, as the scanner's
// "[...]+(?:[/\\][...]+)*" is. Reads byte by byte, decoding what lies past
// ASCII; `seen` carries the classes met before `at`.
PathMatch path_from_bytes(std::string_view text, std::size_t start, std::size_t separator, std::size_t at,
                          unsigned char seen) {
  const std::size_t n = text.size();
  while (true) {
    while (at < n) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c < 0x80) {
        const unsigned char k = kScannerClasses[c];
        if ((k & kBodyByte) == 0) break;
        seen |= k;
        ++at;
        continue;
      }
      const std::size_t w = class_char_at(text, at, kBodyByte);
      if (w == 0) break;
      at += w;
    }
    if (at < n && is_separator(text[at]) && class_char_at(text, at + 1, kBodyByte) != 0) {
      separator = at;
      ++at;
      continue;
    }
    return PathMatch{start, at, separator, (seen & kAtOrEquals) != 0};
  }
}

#if defined(__SSE2__)
// The classes of 16 bytes as bit masks, bit i for byte i.
struct ChunkClasses {
  unsigned body;       // segment bytes (ASCII)
  unsigned separator;  // "/" and "\\"
  unsigned at_equals;  // "@" and "="
  unsigned high;       // bytes past ASCII
};

[[gnu::always_inline]] inline ChunkClasses classify_chunk(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Whether each byte lies in [lo, hi]: the byte less lo, shifted by 128,
  // is below hi - lo + 1 less 128 (signed).
  const auto in = [&](char lo, char hi) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                          _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
  };
  const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i slash = is('/');
  const __m128i backslash = is('\\');
  const __m128i equals = is('=');
  const __m128i at_sign = is('@');
  // "-./0-9", "@A-Z", "a-z" hold every segment byte but "#+=_~", and "/".
  const __m128i ranges = _mm_or_si128(_mm_or_si128(in('-', '9'), in('@', 'Z')), in('a', 'z'));
  const __m128i singles =
      _mm_or_si128(_mm_or_si128(is('#'), is('+')), _mm_or_si128(_mm_or_si128(is('_'), is('~')), equals));
  const unsigned separator = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(slash, backslash)));
  const unsigned body_or_slash = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ranges, singles)));
  return ChunkClasses{body_or_slash & ~separator, separator,
                      static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(equals, at_sign))),
                      static_cast<unsigned>(_mm_movemask_epi8(v))};
}
#endif

// As path_from_bytes, 16 bytes at a time: in each chunk the path ends at the
// first byte that is neither a segment byte nor a separator, or at the first
// separator not followed by a segment byte. A byte past ASCII there (or
// after such a separator) may still be a word character: the rest is left to
// the byte reader.
// `readable` (0, or at least text.size()) is how many bytes from text.data() on
// may be read: a chunk reaching past the text is read in place while it
// stays within them, its bytes past the text taken as no class.
[[gnu::always_inline]] inline PathMatch path_from(std::string_view text, std::size_t start, std::size_t separator,
                                                  std::size_t at, std::size_t readable = 0) {
#if defined(__SSE2__)
  const std::size_t n = text.size();
  unsigned char seen = 0;
  while (true) {
    ChunkClasses k;
    if (at + 16 <= n) {
      k = classify_chunk(text.data() + at);
    } else if (at + 16 <= readable) {
      k = classify_chunk(text.data() + at);
      const unsigned inside = (1u << (n - at)) - 1u;
      k.body &= inside;
      k.separator &= inside;
      k.high &= inside;
    } else {
      // The text's last bytes, then zeros (no class).
      char tail[16] = {};
      std::memcpy(tail, text.data() + at, n - at);
      k = classify_chunk(tail);
    }
    const unsigned stops = ~(k.body | k.separator) & 0xFFFFu;
    const unsigned loose = k.separator & ~(k.body >> 1) & 0x7FFFu;  // a separator before a non-segment byte
    unsigned e = static_cast<unsigned>(__builtin_ctz(stops | loose | 0x10000u));
    // A chunk read to its end goes on in the next one; a separator in its
    // last place waits for the next chunk's first byte.
    const bool carry = e == 16;
    if (carry && (k.separator & 0x8000u) != 0) e = 15;
    const bool past_ascii =
        e < 16 && (((k.high >> e) & 1u) != 0 || (((loose >> e) & 1u) != 0 && ((k.high >> (e + 1)) & 1u) != 0));
    const unsigned below = (1u << e) - 1u;
    if (const unsigned seps = k.separator & below) separator = at + 31u - static_cast<unsigned>(__builtin_clz(seps));
    if ((k.at_equals & below) != 0) seen = kAtOrEquals;
    if (!carry && !past_ascii) return PathMatch{start, at + e, separator, seen != 0};
    at += e;
    if (past_ascii) return path_from_bytes(text, start, separator, at, seen);
  }
#else
  return path_from_bytes(text, start, separator, at, 0);
#endif
}

// A drive path ("C:\\" and a segment) at `i`, which holds an ASCII letter.
std::optional<PathMatch> drive_path_at(std::string_view text, std::size_t i) {
  if (i + 2 < text.size() && text[i + 1] == ':' && text[i + 2] == '\\' &&
      class_char_at(text, i + 3, kBodyByte) != 0) {
    return path_from(text, i, i + 2, i + 3);
  }
  return std::nullopt;
}

// The prefixes of all aliases as a tree of "/"-pieces, so that the aliases
// that can match inside one path are found by walking the path once from
// each "/" instead of searching it for every alias.
class PrefixTrie {
 public:
  void insert(std::string_view prefix, std::size_t alias_index) {
    std::size_t node = 0;
    for (std::string_view piece : text::split(prefix.substr(1), "/")) node = child_or_add(node, piece);
    nodes_[node].aliases.push_back(alias_index);
  }

  // Calls f(alias index) for every prefix that matches `path` from the "/"
  // at `slash` up to the end of one of its pieces.
  template <class F>
  void for_each_match(std::string_view path, std::size_t slash, F&& f) const {
    std::size_t node = 0;
    std::size_t begin = slash + 1;
    while (true) {
      const std::size_t end = std::min(path.find('/', begin), path.size());
      const auto& children = nodes_[node].children;
      auto edge = children.find(path.substr(begin, end - begin));
      if (edge == children.end()) return;
      node = edge->second;
      for (std::size_t alias : nodes_[node].aliases) f(alias);
      if (end == path.size()) return;
      begin = end + 1;
    }
  }

 private:
  struct PieceHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view piece) const {
      return std::hash<std::string_view>{}(piece);
    }
  };
  struct Node {
    std::unordered_map<std::string, std::size_t, PieceHash, std::equal_to<>> children;
    std::vector<std::size_t> aliases;  // the prefixes that end here
  };

  std::size_t child_or_add(std::size_t node, std::string_view piece) {
    auto found = nodes_[node].children.find(piece);
    if (found != nodes_[node].children.end()) return found->second;
    const std::size_t child = nodes_.size();
    nodes_[node].children.emplace(std::string(piece), child);
    nodes_.emplace_back();
    return child;
  }

  std::vector<Node> nodes_ = std::vector<Node>(1);  // node 0 is the root
};

using AliasPair = std::pair<std::string, std::string>;  // (alias, prefix)

// Whether every occurrence of these prefixes can only lie inside one scanned
// path run: each is at least "/" and one more run byte, all run bytes.
bool prefixes_stay_inside_runs(const std::vector<AliasPair>& pairs) {
  return std::all_of(pairs.begin(), pairs.end(), [](const AliasPair& pair) {
    const std::string& prefix = pair.second;
    return prefix.size() >= 2 && prefix.front() == '/' &&
           std::all_of(prefix.begin(), prefix.end(), is_path_run_byte);
  });
}

// Applies the aliases in order to every path run of the text. Prefix
// occurrences cannot cross a run's ends (the bytes around a run are no run
// bytes), so running the ordered replacements on each run with only the
// aliases found in it gives exactly what running them over the whole text
// would, without a pass over the text per alias.
std::string replace_within_runs(std::string_view text, const std::vector<regex::Match>& runs,
                                const std::vector<AliasPair>& pairs) {
  PrefixTrie trie;
  for (std::size_t i = 0; i < pairs.size(); ++i) trie.insert(pairs[i].second, i);

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::vector<std::size_t> found;
  for (const regex::Match& run : runs) {
    if (run.text.size() > kMaxPathBytes) continue;
    found.clear();
    for (std::size_t slash = run.text.find('/'); slash != std::string_view::npos;
         slash = run.text.find('/', slash + 1)) {
      trie.for_each_match(run.text, slash, [&](std::size_t alias) { found.push_back(alias); });
    }
    if (found.empty()) continue;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    // The character after the run decides whether a prefix ending there
    // ends a name; carry it along and drop it again afterwards.
    const std::size_t next_size = text::decode_at(text, run.end).size;
    std::string rewritten(text.substr(run.start, run.end - run.start + next_size));
    for (std::size_t alias : found) {
      rewritten = methods::replace_prefix_with_boundary(rewritten, pairs[alias].second,
                                                        pairs[alias].first);
    }
    rewritten.resize(rewritten.size() - next_size);
    out.append(text.substr(copied, run.start - copied));
    out.append(rewritten);
    copied = run.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

namespace methods {

const regex::Regex& path_scanner_re() {
  static const regex::Regex re(kPathScannerPattern);
  return re;
}

namespace {

// The scanner's alternatives in its order: a drive, "//", "./", "../", "/",
// a run of [\w.-] ending in "/"; each then needs a segment. "./" and "../"
// find exactly what the run alternative finds at the same start, so the run
// stands for them. A run that does not end in "/" fails at each of its
// starts, and only a drive can start inside it (at its last letter), which
// keeps the scan linear.
std::optional<PathMatch> scan_forward(std::string_view text, std::size_t from) {
  std::size_t i = from;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '/') {
      if (i + 1 < n && text[i + 1] == '/') {
        if (class_char_at(text, i + 2, kBodyByte) != 0) return path_from(text, i, i + 1, i + 2);
      } else if (class_char_at(text, i + 1, kBodyByte) != 0) {
        return path_from(text, i, i, i + 1);
      }
      ++i;
      continue;
    }
    if (c < 0x80 && (kScannerClasses[c] & kDriveLetter) != 0) {
      if (auto drive = drive_path_at(text, i)) return drive;
    }
    const std::size_t run_end = class_run_end(text, i, kRunByte);
    if (run_end == i) {
      i += c < 0x80 ? 1 : std::max<std::size_t>(1, text::decode_at(text, i).size);
      continue;
    }
    if (run_end < n && text[run_end] == '/' && class_char_at(text, run_end + 1, kBodyByte) != 0) {
      return path_from(text, i, run_end, run_end + 1);
    }
    const std::size_t last = run_end - 1;
    const auto last_byte = static_cast<unsigned char>(text[last]);
    if (last > i && last_byte < 0x80 && (kScannerClasses[last_byte] & kDriveLetter) != 0) {
      if (auto drive = drive_path_at(text, last)) return drive;
    }
    i = run_end;
  }
  return std::nullopt;
}

// The first "/" and "\\" of a text at or after the scan's place. Each is
// searched for again only once the scan has passed it, and a "\\" only up to
// the next "/", so a line is searched once in all however many separators of
// one kind stand before the next of the other (a long line of Windows paths
// holds no "/" at all).
class SeparatorCursor {
 public:
  // `backslashes` false when the text is known to hold no "\\".
  SeparatorCursor(std::string_view text, std::size_t from, bool backslashes)
      : text_(text), backslashes_(backslashes), slash_(find('/', from, text.size())), clear_to_(from) {}

  // The first "/" or "\\" at or after `from`, or npos. `from` may not fall
  // below the last call's.
  std::size_t next(std::size_t from) {
    if (slash_ < from) slash_ = find('/', from, text_.size());
    if (!backslashes_) return slash_;
    if (backslash_ == std::string_view::npos || backslash_ < from) {
      // The last search found no "\\" before clear_to_.
      const std::size_t start = std::max(from, clear_to_);
      const std::size_t end = std::min(slash_, text_.size());
      backslash_ = start < end ? find('\\', start, end) : std::string_view::npos;
      clear_to_ = backslash_ != std::string_view::npos ? backslash_ : std::max(clear_to_, end);
    }
    return std::min(slash_, backslash_);
  }

 private:
  std::size_t find(char c, std::size_t from, std::size_t end) const {
    if (from >= end) return std::string_view::npos;
    const void* at = std::memchr(text_.data() + from, c, end - from);
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text_.data());
  }

  std::string_view text_;
  bool backslashes_;
  std::size_t slash_;
  std::size_t backslash_ = std::string_view::npos;
  std::size_t clear_to_;
};

// Every match holds a separator, and where a match starts is fixed by its
// first one: "/" and "//" start on it, a drive two bytes before it ("C:\\"),
// a relative path at the start of the run of [\w.-] right before it. No
// separator lies between the scan's place and the next one, so a match
// before it can only be one of these; the scan jumps from separator to
// separator and reads back over the run, instead of reading every byte.
// A run that reaches a byte outside ASCII (which may be a word character of
// the run) is left to the forward scan from the same place. `separators`
// walks `text` and serves the scans of one text in turn.
[[gnu::always_inline]] inline std::optional<PathMatch> next_path_in(std::string_view text, std::size_t from,
                                                                  SeparatorCursor& separators,
                                                                  std::size_t readable = 0) {
  std::size_t lo = from;
  while (lo < text.size()) {
    const std::size_t p = separators.next(lo);
    if (p == std::string_view::npos) return std::nullopt;
    std::size_t run_start = p;
    while (run_start > lo) {
      const auto b = static_cast<unsigned char>(text[run_start - 1]);
      if (b >= 0x80) return scan_forward(text, lo);
      if ((kScannerClasses[b] & kRunByte) == 0) break;
      --run_start;
    }
    if (text[p] == '/') {
      if (run_start < p) {
        if (class_char_at(text, p + 1, kBodyByte) != 0) return path_from(text, run_start, p, p + 1, readable);
      }
      if (p + 1 < text.size() && text[p + 1] == '/') {
        if (class_char_at(text, p + 2, kBodyByte) != 0) return path_from(text, p, p + 1, p + 2, readable);
      } else if (class_char_at(text, p + 1, kBodyByte) != 0) {
        return path_from(text, p, p, p + 1, readable);
      }
    } else if (p >= lo + 2 && text[p - 1] == ':') {
      const auto letter = static_cast<unsigned char>(text[p - 2]);
      if (letter < 0x80 && (kScannerClasses[letter] & kDriveLetter) != 0) {
        if (auto drive = drive_path_at(text, p - 2)) return drive;
      }
    }
    lo = p + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<regex::Match> next_path(std::string_view text, std::size_t from) {
  SeparatorCursor separators(text, from, true);
  const std::optional<PathMatch> m = next_path_in(text, from, separators);
  if (!m) return std::nullopt;
  return m->as_regex_match(text);
}

std::string_view ScopedPathText::text_or(std::string_view original) const {
  if (const auto* owned = std::get_if<std::string>(&value_)) return *owned;
  if (const auto* view = std::get_if<std::string_view>(&value_)) return *view;
  return original;
}

std::string ScopedPathText::into_string(std::string_view original) && {
  if (auto* owned = std::get_if<std::string>(&value_)) return std::move(*owned);
  return std::string(text_or(original));
}

namespace {

// The offset of the line's last "/" or "\\"; the line holds one (and a
// "\\" only where `backslashes`).
std::size_t last_separator_in(std::string_view line, bool backslashes) {
  const auto last = [&](char c) -> std::size_t {
    const void* at = memrchr(line.data(), c, line.size());
    return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
  };
  return backslashes ? std::max(last('/'), last('\\')) : last('/');
}

}  // namespace

namespace {

// Whether a diff header can open with this byte.
constexpr bool opens_a_diff_header(char c) {
  switch (c) {
    case '-':
    case '+':
    case '*':
    case '=':
    case 'I':
    case 'd':
    case 'r':
    case 'c': return true;
    default: return false;
  }
}

// Whether a diff header can open the line: its first byte is a header's
// first letter, a blank to trim, or past ASCII (which may be a blank).
inline bool may_open_a_diff_header(std::string_view line) {
  if (line.empty()) return false;
  const auto first = static_cast<unsigned char>(line.front());
  return first >= 0x80 || text::is_ascii_space_byte(line.front()) || opens_a_diff_header(line.front());
}

}  // namespace

ScopedPathText replace_paths_in_text_scoped(std::string_view text,
                                            const dictionary_engine::DictionaryEngine& engine,
                                            TextArena* scope) {
  // One pass: each line is scanned once and only the paths whose
  // replacement differs are written; the text between them is copied once,
  // and only from the first change on.
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  std::size_t pos = 0;
  // Every path holds a separator, so lines without one are jumped over, and
  // a line's scan ends at its last one. The next "/" and "\\" are looked up
  // only once the scan has passed them.
  std::size_t next_slash = text.find('/');
  std::size_t next_backslash = text.find('\\');
  while (pos < text.size()) {
    if (next_slash < pos) next_slash = text.find('/', pos);
    if (next_backslash < pos) next_backslash = text.find('\\', pos);
    const std::size_t separator = std::min(next_slash, next_backslash);
    if (separator == std::string_view::npos) break;
    if (const void* skipped = memrchr(text.data() + pos, '\n', separator - pos)) {
      pos = static_cast<std::size_t>(static_cast<const char*>(skipped) - text.data()) + 1;
    }
    const std::size_t newline = text.find('\n', pos);
    const std::size_t piece_end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t content_end = newline == std::string_view::npos ? text.size() : newline;
    if (content_end > pos && text[content_end - 1] == '\r') --content_end;
    const std::string_view line = text.substr(pos, content_end - pos);

    // The next "\\" at or after the line's start is known.
    const bool backslashes = next_backslash < content_end;
    const std::size_t last_separator = last_separator_in(line, backslashes);
    bool header_checked = false;
    std::size_t at = 0;
    SeparatorCursor separators(line, 0, backslashes);
    while (at <= last_separator) {
      const std::optional<PathMatch> m = next_path_in(line, at, separators, text.size() - pos);
      if (!m) break;
      if (!header_checked) {
        header_checked = true;
        if (may_open_a_diff_header(line) && methods::is_vcs_diff_header_line(line)) break;
      }
      at = m->end;
      const std::string_view before = line.substr(0, m->start);
      const bool web_address =
          m->start >= 5 && line[m->start - 1] == ':' && (before.ends_with("http:") || before.ends_with("https:"));
      if (web_address || m->has_at_or_equals) continue;
      // What add_path_layered would register; none when it would give the
      // path back as it is.
      const std::string_view path = line.substr(m->start, m->end - m->start);
      const std::string_view part = engine.layered_part(path, m->last_separator - m->start);
      if (part.empty()) continue;
      if (!changed) {
        out.reserve(text.size());
        changed = true;
      }
      out.append(text.substr(copied, pos + m->start - copied));
      out.append(engine.path_reference(part));
      out.append(path.substr(part.size()));
      copied = pos + m->end;
    }
    pos = piece_end;
  }
  if (!changed) return ScopedPathText::unchanged();
  out.append(text.substr(copied));
  if (scope != nullptr) return ScopedPathText::in_arena(scope->copy(out));
  return ScopedPathText::owned(std::move(out));
}


bool is_vcs_diff_header_line(std::string_view line) {
  static constexpr std::string_view kHeaders[] = {
      "--- ",        "+++ ",     "*** ",        "=== ",      "Index: ",   "diff --git ",
      "diff -r ",    "rename from ", "rename to ", "copy from ", "copy to ",
  };
  // Most lines open with none of the headers' first letters, and with no
  // white space to trim first.
  if (!may_open_a_diff_header(line)) return false;
  const std::string_view rest = text::trim_start(line);
  if (rest.empty() || !opens_a_diff_header(rest.front())) return false;
  return std::any_of(std::begin(kHeaders), std::end(kHeaders),
                     [&](std::string_view header) { return rest.starts_with(header); });
}

std::string replace_prefix_with_boundary(std::string_view text, std::string_view prefix,
                                         std::string_view replacement) {
  return text::replace_all_where(text, prefix, replacement, [&](std::size_t end) {
    const text::Decoded next = text::decode_at(text, end);
    return next.size == 0 || !continues_name(next.value);
  });
}

}  // namespace methods

namespace {

// extract_common_prefixes, passing over the alias names in `taken` (the
// "$P<n>" runs of the text being compressed).
void choose_common_prefixes(PathCompressor& self, const std::vector<std::string_view>& paths,
                            const std::unordered_set<std::string>& taken) {
  const std::size_t min_prefix_len = self.min_prefix_len;
  const std::size_t min_occurrences = self.min_occurrences;
  // Count every "/"-prefix through a tree of pieces, so a path costs time in
  // its length, not in its length times its depth.
  struct Node {
    std::string_view text;  // the prefix this node stands for
    std::size_t count = 0;
  };
  struct PieceKey {
    std::size_t parent;
    std::string_view piece;
    bool operator==(const PieceKey&) const = default;
  };
  struct PieceHash {
    std::size_t operator()(const PieceKey& k) const {
      return std::hash<std::string_view>{}(k.piece) ^ (k.parent * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::vector<Node> nodes(1);
  std::unordered_map<PieceKey, std::size_t, PieceHash> children;
  for (std::string_view path : paths) {
    std::size_t node = 0;
    std::size_t begin = 0;
    for (std::size_t depth = 0; depth < kMaxCountedPieces; ++depth) {
      const std::size_t end = std::min(path.find('/', begin), path.size());
      auto [it, inserted] =
          children.try_emplace(PieceKey{node, path.substr(begin, end - begin)}, nodes.size());
      if (inserted) nodes.push_back(Node{path.substr(0, end), 0});
      node = it->second;
      if (end >= min_prefix_len) ++nodes[node].count;
      if (end == path.size()) break;
      begin = end + 1;
    }
  }

  std::vector<std::string_view> candidates;
  for (const Node& n : nodes) {
    if (n.count > 0 && n.count >= min_occurrences) candidates.push_back(n.text);
  }
  std::sort(candidates.begin(), candidates.end(), [](std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });

  // The paths that start with a candidate are one contiguous range of the
  // sorted distinct paths; a set of covered positions answers "is any of them
  // covered" without walking the range.
  std::vector<std::string_view> sorted(paths.begin(), paths.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::set<std::size_t> covered;
  for (std::string_view candidate : candidates) {
    const auto lo = std::lower_bound(sorted.begin(), sorted.end(), candidate);
    const auto hi = std::partition_point(
        lo, sorted.end(), [&](std::string_view p) { return p.starts_with(candidate); });
    const std::size_t first = static_cast<std::size_t>(lo - sorted.begin());
    const std::size_t last = static_cast<std::size_t>(hi - sorted.begin());
    auto hit = covered.lower_bound(first);
    if (first == last || (hit != covered.end() && *hit < last)) continue;
    self.next_alias = inline_dictionary::next_free_alias_number(taken, self.next_alias);
    self.prefix_aliases["$P" + std::to_string(self.next_alias)] = std::string(candidate);
    ++self.next_alias;
    for (std::size_t i = first; i < last; ++i) covered.insert(i);
  }
}

}  // namespace

void PathCompressor::extract_common_prefixes(const std::vector<std::string_view>& paths) {
  choose_common_prefixes(*this, paths, {});
}

std::string PathCompressor::extract_and_compress_from_text(std::string_view text) {
  const std::vector<regex::Match> runs = absolute_path_re().find_all(text);
  std::vector<std::string_view> paths;
  for (const regex::Match& run : runs) {
    if (run.text.size() <= kMaxPathBytes) paths.push_back(run.text);
  }
  if (paths.empty()) return std::string(text);
  // An alias whose name the text already holds would be read back as that
  // text's own reference: none is chosen, and none of an earlier text applied.
  const std::unordered_set<std::string> taken = inline_dictionary::alias_tokens_in(text);
  choose_common_prefixes(*this, paths, taken);

  std::vector<AliasPair> pairs;
  for (const auto& [alias, prefix] : prefix_aliases) {
    if (!taken.contains(alias)) pairs.emplace_back(alias, prefix);
  }
  if (pairs.empty()) return std::string(text);
  std::sort(pairs.begin(), pairs.end(), [](const AliasPair& a, const AliasPair& b) {
    return a.second.size() != b.second.size() ? a.second.size() > b.second.size()
                                               : a.second < b.second;
  });
  if (prefixes_stay_inside_runs(pairs)) return replace_within_runs(text, runs, pairs);

  // Hand-made aliases of another shape: the plain ordered passes.
  std::string out(text);
  for (const AliasPair& pair : pairs) {
    out = methods::replace_prefix_with_boundary(out, pair.second, pair.first);
  }
  return out;
}

std::string PathCompressor::extract_and_compress_with_inline_dictionary(std::string_view text) {
  // A "paths: " line of the text's own would be read back as a block.
  for (std::string_view line : text::each_line(text)) {
    if (line.starts_with(inline_dictionary::kBlockPrefix)) return std::string(text);
  }
  const std::unordered_set<std::string> taken = inline_dictionary::alias_tokens_in(text);
  std::string out = extract_and_compress_from_text(text);
  std::vector<inline_dictionary::AliasEntry> used;
  for (const auto& [alias, prefix] : prefix_aliases) {
    if (!taken.contains(alias) &&
        path_optimizer::token_boundary::contains_path_token_boundary(out, alias)) {
      used.emplace_back(alias, prefix);
    }
  }
  std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  return inline_dictionary::append_inline_path_dictionary(out, used);
}

}  // namespace quellarix::core::path_compressor
