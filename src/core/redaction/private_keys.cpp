#include "core/redaction/private_keys.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/redaction/line_pieces.hpp"
#include "core/redaction/rules.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::redaction {
namespace {

// The marker of a private key's begin or end line: where it stands.
struct KeyMarker {
  size_t start = 0;
  size_t end = 0;
  bool begins = false;
};

// A byte of the words between a marker's hyphens and "PRIVATE KEY".
bool is_marker_word_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '; }

// The first marker of a private key that starts at or after `from`, as
// "-----(BEGIN|END)" followed by kPrivateKeyLineTail matches it leftmost
// first. Found from the literal "PRIVATE KEY": its tail after it, then the
// words back to the hyphens, never further back than `from`. A pattern
// search per marker costs many times the marker (a long line holds as many
// markers as a file holds lines); the words between two markers are read
// once.
std::optional<KeyMarker> find_key_marker(std::string_view text, size_t from) {
  constexpr std::string_view kWords = "PRIVATE KEY";
  for (size_t at = text.find(kWords, from); at != std::string_view::npos; at = text.find(kWords, at + 1)) {
    const std::string_view rest = text.substr(at + kWords.size());
    size_t end = at + kWords.size();
    if (rest.starts_with(" BLOCK-----")) {
      end += 11;
    } else if (rest.starts_with("-----")) {
      end += 5;
    } else {
      continue;
    }
    // "BEGIN " or "END ", then the key's kind ending in a space, if any.
    if (at == 0 || text[at - 1] != ' ') continue;
    size_t words = at;
    while (words > from && is_marker_word_byte(text[words - 1])) --words;
    if (words < from + 5 || text.compare(words - 5, 5, "-----") != 0) continue;
    const std::string_view before = text.substr(words, at - words);
    if (before.starts_with("BEGIN ")) return KeyMarker{words - 5, end, true};
    if (before.starts_with("END ")) return KeyMarker{words - 5, end, false};
  }
  return std::nullopt;
}

bool is_base64_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// A line of key material (trailing white space already cut): base64 only.
bool is_base64_line(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), is_base64_byte);
}

// A header line of an encrypted or armoured key ("Proc-Type: 4,ENCRYPTED",
// "Version: GnuPG v2"): a name of letters and hyphens, a colon, a value. A
// line that holds a key's marker is that key's line, never another key's
// header.
bool is_pem_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }) &&
         !names_private_key(line);
}

// The escapes a key written into a quoted string holds in its material: an
// escaped line break ("\n", "\r") and an escaped slash ("\/"), the backslash
// doubled as often as the text was escaped (a JSON string inside another).
enum class KeyEscape { kNone, kLineBreak, kSlash };

// The escape that starts at `at` (a backslash); `past` is set past it, or
// past the backslashes when they make none of the key's escapes.
KeyEscape key_escape(std::string_view text, size_t at, size_t& past) {
  past = at;
  while (past < text.size() && text[past] == '\\') ++past;
  if (past == at || past == text.size()) return KeyEscape::kNone;
  const char c = text[past];
  if (c != 'n' && c != 'r' && c != '/') return KeyEscape::kNone;
  ++past;
  return c == '/' ? KeyEscape::kSlash : KeyEscape::kLineBreak;
}

// Whether an escaped line break starts at `at`; `past` is set past it, an
// escaped carriage return and line feed taken as one break, as a file
// written on Windows ends its lines.
bool escaped_line_break(std::string_view text, size_t at, size_t& past) {
  if (text[at] != '\\' || key_escape(text, at, past) != KeyEscape::kLineBreak) return false;
  size_t more = past;
  if (text[past - 1] == 'r' && past < text.size() && text[past] == '\\' &&
      key_escape(text, past, more) == KeyEscape::kLineBreak && text[more - 1] == 'n') {
    past = more;
  }
  return true;
}

// Past the base64 bytes (an escaped slash among them) that start at `at`,
// short of `end`.
size_t past_base64(std::string_view text, size_t at, size_t end) {
  while (at < end) {
    size_t past = at + 1;
    if (!is_base64_byte(text[at]) && (text[at] != '\\' || key_escape(text, at, past) != KeyEscape::kSlash)) break;
    at = past;
  }
  return at;
}

// A line of key material written into a quoted string: base64, a slash
// escaped or not.
bool is_escaped_base64_line(std::string_view line) {
  return !line.empty() && past_base64(line, 0, line.size()) == line.size();
}

// Blanks within a line: ASCII white space but the line feed.
bool is_blank_in_line(char c) { return c != '\n' && text::is_ascii_space_byte(c); }

// Whether the key marker that starts at `start` opens its line: only spaces
// and tabs stand between it and the line's start (a carriage return that
// redraws the line starts it anew, as after a progress line), or between it
// and an escaped line break (a key written into a quoted string; `in_string`
// tells which, when given). Read back over the blanks alone, never to the
// line's start.
bool opens_its_line(std::string_view text, size_t start, bool* in_string = nullptr) {
  size_t at = start;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  const bool escaped = at >= 2 && text[at - 1] == 'n' && text[at - 2] == '\\';
  if (in_string != nullptr) *in_string = escaped;
  return escaped || at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Whether the begin marker text[start, end) is the first line of a quoted
// value that goes on past an escaped line break, as a key written into a
// JSON string starts ("-----BEGIN RSA PRIVATE KEY-----\nMIIE...").
bool opens_an_escaped_value(std::string_view text, size_t start, size_t end) {
  size_t past = 0;
  return start > 0 && (text[start - 1] == '"' || text[start - 1] == '\'') && end < text.size() &&
         text[end] == '\\' && key_escape(text, end, past) == KeyEscape::kLineBreak;
}

// Past the end marker that starts at `at`, where one does and ends before
// `limit`; 0 where none does.
size_t end_marker_at(std::string_view text, size_t at, size_t limit) {
  constexpr std::string_view kEnd = "-----END ";
  if (text.substr(at, limit - at).substr(0, kEnd.size()) != kEnd) return 0;
  size_t words = at + kEnd.size();
  while (words < limit && is_marker_word_byte(text[words])) ++words;
  const std::string_view kind = text.substr(at + kEnd.size(), words - at - kEnd.size());
  const bool key = kind == "PRIVATE KEY" || kind.ends_with(" PRIVATE KEY") || kind == "PRIVATE KEY BLOCK" ||
                   kind.ends_with(" PRIVATE KEY BLOCK");
  return key && text.substr(words, limit - words).starts_with("-----") ? words + 5 : 0;
}

// What the lines after a begin marker may be, in order: an encrypted or
// armoured key's header lines, the blank line closing them (an armoured key
// has it even without headers), then lines of key material.
class KeyBody {
 public:
  enum class Line { kNone, kFrame, kMaterial };

  explicit KeyBody(bool armoured) : saw_header_(armoured) {}

  // Takes `content` (a line without its blanks, or a piece of a quoted
  // string between escaped line breaks when `escaped`) as the key's next
  // line, or tells that it cannot be one.
  Line take(std::string_view content, bool escaped) {
    if (escaped ? is_escaped_base64_line(content) : is_base64_line(content)) {
      take_material();
      return Line::kMaterial;
    }
    if (in_headers_ && is_pem_header_line(content)) {
      saw_header_ = true;
      return Line::kFrame;
    }
    if (in_headers_ && saw_header_ && content.empty()) {
      in_headers_ = false;
      return Line::kFrame;
    }
    return Line::kNone;
  }
  [[nodiscard]] bool could_take(std::string_view content, bool escaped) const {
    KeyBody copy = *this;
    return copy.take(content, escaped) != Line::kNone;
  }
  void take_material() {
    in_headers_ = false;
    material_ = true;
  }
  [[nodiscard]] bool material() const { return material_; }

 private:
  bool in_headers_ = true;
  bool saw_header_;
  bool material_ = false;
};

// Where the line or the piece of a quoted string that holds a position
// ends: at the next line feed or escaped line break. Asked for positions
// that do not go back, as the walks of one piece's keys ask, it reads each
// byte once.
class LineBreaks {
 public:
  explicit LineBreaks(std::string_view text) : text_(text) {}

  size_t next(size_t from) {
    if (from >= from_ && from <= found_) return found_;
    size_t at = from;
    while (at < text_.size() && text_[at] != '\n') {
      size_t past = at + 1;
      if (text_[at] == '\\' && key_escape(text_, at, past) == KeyEscape::kLineBreak) break;
      at = std::max(past, at + 1);
    }
    from_ = from;
    found_ = at;
    return found_;
  }

 private:
  std::string_view text_;
  size_t from_ = 1;  // the break last found is the first at or after every position in [from_, found_]
  size_t found_ = 0;
};

// How far a key's lines run after its begin marker, and what stopped them.
struct KeyWalk {
  size_t end = 0;  // past the key material taken: the marker's end when none was
  bool material = false;
  // The end of the line, or of the piece of a quoted string, that could be
  // no line of the key: an end marker standing on it ends the key there.
  size_t stop_end = 0;
  // Past an end marker that opens that line as the key's lines open theirs
  // (after a prefix, in a quoted string), where key material came before.
  size_t closing = 0;
};

// The lines of one quoted string in a line of source code that writes a
// key one string a line ("pem += \"MIIE...\\n\""): the first quoted string
// on the line holds the key's lines, each closed by an escaped line break,
// and no quote follows it. Takes them into `body` only if it takes them all;
// `material_end` is set past the last piece of key material.
bool take_quoted_line(std::string_view line, char quote, KeyBody& body, size_t& material_end) {
  size_t content = line.find(quote);
  if (content == std::string_view::npos) return false;
  ++content;
  KeyBody next = body;
  size_t piece = content;
  size_t last_material = std::string_view::npos;
  for (size_t at = content; at < line.size();) {
    if (line[at] == quote) {
      if (piece != at || at == content || line.find(quote, at + 1) != std::string_view::npos) return false;
      body = next;
      if (last_material != std::string_view::npos) material_end = last_material;
      return true;
    }
    size_t past = at + 1;
    if (line[at] == '\\' && escaped_line_break(line, at, past)) {
      const KeyBody::Line kind = next.take(text::trim(line.substr(piece, at - piece)), true);
      if (kind == KeyBody::Line::kNone) return false;
      if (kind == KeyBody::Line::kMaterial) last_material = at;
      piece = past;
    } else if (line[at] == '\\' && key_escape(line, at, past) != KeyEscape::kSlash) {
      return false;
    }
    at = past;
  }
  return false;
}

// Reads how far the lines of each key run after its begin marker, the keys
// of a text in order. Each walk stops at the first line that holds a key's
// marker, so the walks of one text read each line a bounded number of
// times. The text must outlive it. Not copyable.
class KeyWalker {
 public:
  explicit KeyWalker(std::string_view text) : text_(text), breaks_(text) {}
  KeyWalker(const KeyWalker&) = delete;
  KeyWalker& operator=(const KeyWalker&) = delete;

  // The walk after a begin marker whose line is text[line_start, line_end).
  KeyWalk walk(const KeyMarker& marker, size_t line_start, size_t line_end);

 private:
  // How the key's lines after the marker's own are read: cut of their
  // blanks, from the marker's column (a log's prefix before each), or as
  // one quoted string a line.
  enum class Lines { kUndecided, kPlain, kColumn, kQuoted };

  // The marker's own line after it: material glued to it, and the pieces of
  // a quoted string after escaped line breaks. Returns the walk when the
  // line stops it, or how the next lines are read (and in one quoted string
  // a line, the quote that closes them).
  std::optional<KeyWalk> walk_own_line(const KeyMarker& marker, size_t line_end, char& quote, KeyBody& body,
                                       KeyWalk& walk, Lines& lines);
  // The walk stopped by the line (or piece of a quoted string) that ends at
  // `stop_end`, read as the key's lines are from `content` on.
  KeyWalk stopped(KeyWalk walk, const KeyBody& body, size_t content, size_t stop_end) const {
    walk.material = body.material();
    walk.stop_end = stop_end;
    if (walk.material) walk.closing = end_marker_at(text_, content, stop_end);
    return walk;
  }

  std::string_view text_;
  LineBreaks breaks_;
};

std::optional<KeyWalk> KeyWalker::walk_own_line(const KeyMarker& marker, size_t line_end, char& quote, KeyBody& body,
                                                KeyWalk& walk, Lines& lines) {
  const std::string_view text = text_;
  // A marker after an escaped line break stands inside a quoted string.
  // Either quote may close it: a JSON string is often written into a
  // string of the source code's other quote.
  bool in_string = quote != 0;
  if (!in_string) opens_its_line(text, marker.start, &in_string);
  const auto closes = [&](char c) { return in_string && (c == '"' || c == '\''); };
  size_t at = past_base64(text, marker.end, line_end);
  if (at > marker.end) {
    body.take_material();
    walk.end = at;
  }
  const auto past_blanks = [&](size_t from) {
    while (from < line_end && is_blank_in_line(text[from])) ++from;
    return from;
  };
  if (past_blanks(at) == line_end) return std::nullopt;
  size_t past = at;
  if (quote != 0 && at == marker.end && text[at] == quote) {
    // The quoted marker closes its string: the string ends its line, as a
    // trace shows `echo '...'` writing a key one line a command, or an
    // escaped line break follows.
    const size_t after = past_blanks(at + 1);
    if (after == line_end) return std::nullopt;
    past = after;
  }
  if (!escaped_line_break(text, past, past)) return stopped(walk, body, at, breaks_.next(marker.end));
  for (;;) {
    const size_t piece = past;
    const size_t piece_end = breaks_.next(piece);
    const std::string_view raw = text.substr(piece, piece_end - piece);
    const std::string_view content = text::trim(raw);
    const size_t content_start = piece + (raw.size() - text::trim_start(raw).size());
    // A line break escaped at the line's end: the key goes on on the next.
    if (content.empty() && piece_end == line_end) return std::nullopt;
    if (names_private_key(content)) return stopped(walk, body, content_start, piece_end);
    if (!content.empty() && closes(content.front())) {
      // The string closes after a line break: one string a line, as source
      // code writes a key.
      if (piece_end == line_end && content.find(content.front(), 1) == std::string_view::npos) {
        quote = content.front();
        lines = Lines::kQuoted;
        return std::nullopt;
      }
      return stopped(walk, body, content_start, piece_end);
    }
    const KeyBody::Line kind = body.take(content, true);
    if (kind == KeyBody::Line::kNone) {
      // Key material up to the string's closing quote: a key cut short
      // where its string ends. In a string written into another string the
      // quote is escaped as often as the line breaks are.
      const size_t material = past_base64(text, piece, piece_end);
      size_t quote_at = material;
      while (quote_at < piece_end && text[quote_at] == '\\') ++quote_at;
      if (material > piece && quote_at < piece_end && closes(text[quote_at])) {
        body.take_material();
        walk.end = material;
      }
      return stopped(walk, body, content_start, piece_end);
    }
    if (kind == KeyBody::Line::kMaterial) walk.end = content_start + content.size();
    if (piece_end == line_end) return std::nullopt;
    escaped_line_break(text, piece_end, past);
  }
}

KeyWalk KeyWalker::walk(const KeyMarker& marker, size_t line_start, size_t line_end) {
  const std::string_view text = text_;
  KeyBody body(text.substr(0, marker.end).ends_with(" BLOCK-----"));
  KeyWalk walk{marker.end, false, 0, 0};
  const char before = marker.start > 0 ? text[marker.start - 1] : '\0';
  char quote = before == '"' || before == '\'' ? before : '\0';
  Lines lines = Lines::kUndecided;
  if (std::optional<KeyWalk> stop = walk_own_line(marker, line_end, quote, body, walk, lines)) return *stop;

  // A marker after a prefix of its own line (not blanks alone) may stand in
  // the column of its key's lines.
  const size_t column = opens_its_line(text, marker.start) ? 0 : marker.start - line_start;
  for (size_t end = line_end; end < text.size();) {
    const size_t start = end + 1;
    end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (lines == Lines::kQuoted) {
      size_t material_end = std::string_view::npos;
      if (names_private_key(line) || !take_quoted_line(line, quote, body, material_end)) {
        const size_t string = line.find(quote);
        return stopped(walk, body, start + (string == std::string_view::npos ? 0 : string + 1), end);
      }
      if (material_end != std::string_view::npos) walk.end = start + material_end;
      continue;
    }
    const std::string_view plain = text::trim(line);
    const size_t plain_start = start + (line.size() - text::trim_start(line).size());
    // Under a log's prefix a key's line starts in its begin marker's column,
    // after a byte that is no key material.
    const bool in_column = column > 0 && column <= line.size() && !is_base64_byte(line[column - 1]);
    const std::string_view after_prefix = in_column ? line.substr(column) : std::string_view();
    if (lines == Lines::kUndecided) {
      lines = !body.could_take(plain, false) && in_column && body.could_take(text::trim(after_prefix), false)
                  ? Lines::kColumn
                  : Lines::kPlain;
    }
    const bool by_column = lines == Lines::kColumn;
    if (by_column && !in_column) return stopped(walk, body, start, end);
    const size_t content = by_column ? start + column + (after_prefix.size() - text::trim_start(after_prefix).size())
                                     : plain_start;
    if (names_private_key(line)) return stopped(walk, body, content, end);
    const KeyBody::Line kind = body.take(by_column ? text::trim(after_prefix) : plain, false);
    if (kind == KeyBody::Line::kNone) return stopped(walk, body, content, end);
    if (kind == KeyBody::Line::kMaterial) walk.end = start + text::trim_end(line).size();
  }
  walk.material = body.material();
  walk.stop_end = text.size();
  return walk;
}

// Where key material stands on one line: runs of at least 16 base64 bytes
// with a capital, a small letter and a digit, as the lines of a key hold and
// words and paths seldom do. An escaped line break parts two runs; an
// escaped slash is a slash.
struct LineMaterial {
  size_t start = 0;  // the line, its line feed left out
  size_t end = 0;
  size_t first_run_end = std::string_view::npos;
  size_t last_run_start = std::string_view::npos;
  // Where its trailing blanks start, and the base64 bytes before them (both
  // there when the line ends in none).
  size_t content_end = 0;
  size_t base64_tail = 0;

  [[nodiscard]] bool holds(size_t at) const { return start <= at && at <= end; }
  [[nodiscard]] bool any() const { return last_run_start != std::string_view::npos; }
};

// What a byte adds to a run of key material: a bit for the kind of base64
// byte it is (capital, small letter, digit, "+" or "/"); none for any other
// ("=" pads, it ends a run). A backslash may start an escaped slash.
constexpr std::uint8_t kCapital = 1, kSmall = 2, kDigit = 4, kSign = 8, kBackslash = 16;
constexpr std::uint8_t kAllKinds = kCapital | kSmall | kDigit;
constexpr std::array<std::uint8_t, 256> kMaterialBits = [] {
  std::array<std::uint8_t, 256> bits{};
  for (int c = 'A'; c <= 'Z'; ++c) bits[c] = kCapital;
  for (int c = 'a'; c <= 'z'; ++c) bits[c] = kSmall;
  for (int c = '0'; c <= '9'; ++c) bits[c] = kDigit;
  bits['+'] = bits['/'] = kSign;
  bits['\\'] = kBackslash;
  return bits;
}();

// The line that holds `at` (the line feed ending a line belongs to it), read
// once, and only in part where short words fill it.
LineMaterial line_material(std::string_view text, size_t at) {
  LineMaterial line;
  const void* lf = at == 0 ? nullptr : memrchr(text.data(), '\n', at);
  line.start = lf == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  line.end = std::min(text.find('\n', at), text.size());
  const std::string_view within = text.substr(0, line.end);
  line.content_end = line.end;
  while (line.content_end > line.start && is_blank_in_line(within[line.content_end - 1])) --line.content_end;
  line.base64_tail = line.content_end;
  while (line.base64_tail > line.start && is_base64_byte(within[line.base64_tail - 1])) --line.base64_tail;
  const auto bits_at = [&](size_t i) { return kMaterialBits[static_cast<unsigned char>(within[i])]; };
  constexpr size_t kMinRun = 16;
  for (size_t i = line.start; line.end - i >= kMinRun;) {
    // A run long enough holds the byte kMinRun - 1 past its start (an
    // escaped slash only spans more): where that byte is no base64 and no
    // backslash, no such run starts up to it. Otherwise the run that may
    // hold it starts where the bytes before it stop being such bytes.
    const size_t probe = i + kMinRun - 1;
    if (bits_at(probe) == 0) {
      i = probe + 1;
      continue;
    }
    size_t run_start = probe;
    while (run_start > i && bits_at(run_start - 1) != 0) --run_start;
    i = run_start;
    size_t run = 0;
    unsigned seen = 0;
    while (i < line.end) {
      const unsigned bits = bits_at(i);
      size_t past = i + 1;
      if (bits == kBackslash) {
        if (key_escape(within, i, past) != KeyEscape::kSlash) {
          // Another escape, or backslashes alone, end the run.
          if (run == 0) i = past;
          break;
        }
      } else if (bits == 0) {
        break;
      }
      ++run;
      seen |= bits == kBackslash ? kSign : bits;
      i = past;
    }
    if (run >= kMinRun && (seen & kAllKinds) == kAllKinds) {
      if (line.first_run_end == std::string_view::npos) line.first_run_end = i;
      line.last_run_start = run_start;
    }
  }
  return line;
}

// Whether an armoured key's header ("Version: GnuPG v2", "Proc-Type:
// 4,ENCRYPTED") starts at `at`: a name of letters and hyphens, short as the
// names of headers are, then a colon before `end`. Reads a bounded number of
// bytes.
bool starts_key_header(std::string_view text, size_t at, size_t end) {
  constexpr size_t kLongestName = 32;
  size_t name = at;
  while (name < end && name - at < kLongestName &&
         ((text[name] >= 'A' && text[name] <= 'Z') || (text[name] >= 'a' && text[name] <= 'z') || text[name] == '-')) {
    ++name;
  }
  return name > at && name < end && text[name] == ':';
}

// The header lines of an armoured key from a line start on, and whether
// the line after the blank line closing them holds key material.
struct HeaderLines {
  size_t start = 0;
  size_t end = 0;  // the start of the first line that is no header
  bool material_after = false;
};

// `armoured`: the key's blank line stands before its material even with no
// header before it.
HeaderLines header_lines(std::string_view text, size_t start, bool armoured) {
  HeaderLines headers{start, start, false};
  while (headers.end < text.size()) {
    const size_t end = std::min(text.find('\n', headers.end), text.size());
    const std::string_view line = text::trim(text.substr(headers.end, end - headers.end));
    if (line.empty() || !is_pem_header_line(line)) {
      headers.material_after = (headers.end > start || armoured) && line.empty() && end < text.size() &&
                               line_material(text, end + 1).any();
      break;
    }
    headers.end = end + 1;
  }
  return headers;
}

// The lines around the key markers of a text, asked for as the markers come
// in order: the marker's own line, the next line for a begin marker, the
// line before for an end marker. Each role asks for its lines in order, so
// one line kept per role reads each line a bounded number of times however
// many markers stand on it.
class MarkerLines {
 public:
  explicit MarkerLines(std::string_view text) : text_(text) {}

  // Whether key material follows a begin marker: on the rest of its line,
  // on the next line, or, where its line ends with it, on the first line of
  // an encrypted or armoured key's body after the header lines that start
  // the next line and the blank line closing them (an armoured key's blank
  // line alone, as a key printed after a prompt with no line feed has it).
  [[nodiscard]] bool material_after(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.end);
    if (line.any() && line.last_run_start >= marker.end) return true;
    if (line.end == text_.size()) return false;
    if (at(next_, line.end + 1).any()) return true;
    if (line.content_end > marker.end) return false;
    // A marker on a header line asks about the headers after it: one walk
    // answers for every line it passed. With no header the walk reads one
    // line, and answers for that marker alone.
    const size_t next = line.end + 1;
    if (next < headers_.start || next >= headers_.end) {
      headers_ = header_lines(text_, next, text_.substr(0, marker.end).ends_with(" BLOCK-----"));
    }
    return headers_.material_after;
  }
  // The line that holds a position.
  [[nodiscard]] const LineMaterial& line_of(size_t pos) { return at(own_, pos); }
  // Whether key material comes before an end marker: on its line before it
  // or on the line before.
  [[nodiscard]] bool material_before(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.start);
    if (line.any() && line.first_run_end <= marker.start) return true;
    return line.start > 0 && at(before_, line.start - 1).any();
  }
  // Whether the marker stands in the column where the key's lines start on
  // the line next to it: on the line after a begin marker, an armoured key's
  // header starts in its column (key material there is material_after's);
  // on the line before an end marker, key material starts there and runs to
  // the line's end. The lines of a key stand one under the other in a log
  // that gives every line a prefix of the same width (a time, a trace's
  // "+ ", a shell's "$ echo ").
  [[nodiscard]] bool in_key_column(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.start);
    const size_t column = marker.start - line.start;
    const auto starts_there = [&](const LineMaterial& other, size_t at_column) {
      return at_column < other.content_end && (column == 0 || !is_base64_byte(text_[at_column - 1]));
    };
    if (marker.begins) {
      if (line.end == text_.size()) return false;
      const LineMaterial& next = at(next_, line.end + 1);
      const size_t at_column = next.start + column;
      return starts_there(next, at_column) && starts_key_header(text_, at_column, next.end);
    }
    if (line.start == 0) return false;
    const LineMaterial& before = at(before_, line.start - 1);
    const size_t at_column = before.start + column;
    return starts_there(before, at_column) && at_column == before.base64_tail;
  }

 private:
  const LineMaterial& at(LineMaterial& kept, size_t pos) {
    if (!kept.holds(pos)) kept = line_material(text_, pos);
    return kept;
  }
  // A line kept before any is read: it holds no position.
  static constexpr LineMaterial unread() {
    LineMaterial none;
    none.start = 1;
    return none;
  }

  std::string_view text_;
  LineMaterial own_ = unread();
  LineMaterial next_ = unread();
  LineMaterial before_ = unread();
  HeaderLines headers_;  // empty: holds no line
};

// A begin or end line of a private key: where its marker stands.
struct KeyLine : KeyMarker {
  // For a begin line, whether key material follows on its line or the
  // next: cut short with no material right after the marker, the marker
  // alone still goes.
  bool material_near = false;
  KeyWalk walk;  // for a begin line: how far its key's lines run
};

// The key lines whose markers start in text[from, to) (`to` a line start).
// A key's marker opens its line (after blanks, or after an escaped line
// break), or a begin marker opens a quoted value that an escaped line break
// goes on with, or the marker stands where the key's lines start on the
// line next to it (a log's prefix before each); a marker elsewhere on a line
// only names one ("the file must start with -----BEGIN ...", a shell trace's
// quoted argument) unless key material stands next to it: after a begin
// marker on its line or the next (past an encrypted or armoured key's
// headers and blank line), before an end marker on its line or the one
// before. A begin line's key is walked from there.
std::vector<KeyLine> key_lines(std::string_view text, size_t from, size_t to) {
  std::vector<KeyLine> lines;
  if (!names_private_key(text.substr(from, to - from))) return lines;
  MarkerLines around(text);
  KeyWalker walker(text);
  // A marker holds no line feed: the piece holds every marker that starts in it.
  const std::string_view piece = text.substr(0, to);
  for (size_t pos = from; pos < to;) {
    const std::optional<KeyMarker> m = find_key_marker(piece, pos);
    if (!m) break;
    pos = m->end;
    if (m->begins) {
      const bool near = around.material_after(*m);
      if (near || opens_its_line(text, m->start) || opens_an_escaped_value(text, m->start, m->end) ||
          around.in_key_column(*m)) {
        const LineMaterial& line = around.line_of(m->start);
        lines.push_back({*m, near, walker.walk(*m, line.start, line.end)});
      }
    } else if (opens_its_line(text, m->start) || around.material_before(*m) || around.in_key_column(*m)) {
      lines.push_back({*m, false, {}});
    }
  }
  return lines;
}

// Where the first rule puts its markers in `text`, in order: from each
// begin line on (one a mask already covers left out) over the lines its
// key's walk took, through an end line standing on the line that stopped
// the walk; with none there, through the key material taken (a paste cut
// short, or a begin line followed by text: whatever end lines stand further
// on belong to no key of it), or the marker alone where material stands
// next to it but on no line of the key. Mentions neither begin nor end one.
// The key lines and their walks are found in the pieces of `cuts` through
// `run`.
std::vector<Span> private_key_spans(std::string_view text, const std::vector<size_t>& cuts, const regex::RunEach& run) {
  const size_t pieces = cuts.size() - 1;
  std::vector<std::vector<KeyLine>> found(pieces);
  run_each(run, pieces, [&](size_t i) { found[i] = key_lines(text, cuts[i], cuts[i + 1]); });
  std::vector<const KeyLine*> begins;
  std::vector<const KeyLine*> ends;
  for (const std::vector<KeyLine>& piece : found) {
    for (const KeyLine& line : piece) (line.begins ? begins : ends).push_back(&line);
  }

  std::vector<Span> spans;
  size_t reach = 0;
  size_t next_end = 0;
  for (const KeyLine* begin : begins) {
    if (begin->start < reach) continue;
    while (next_end < ends.size() && ends[next_end]->start < begin->end) ++next_end;
    const KeyWalk& walk = begin->walk;
    size_t end = 0;
    if (next_end < ends.size() && ends[next_end]->start < walk.stop_end) {
      end = ends[next_end]->end;
    } else if (walk.closing != 0) {
      end = walk.closing;
    } else if (walk.material) {
      end = walk.end;
    } else if (begin->material_near) {
      end = begin->end;
    } else {
      continue;
    }
    spans.push_back({begin->start, end});
    reach = end;
  }
  return spans;
}

}  // namespace

bool names_private_key(std::string_view text) {
  constexpr std::string_view kWords = "PRIVATE KEY";
  // Looked for from their last byte: a capital "Y" is rare in what tools
  // print, where a "P" stands in every request line ("HTTP", "POST").
  for (size_t y = kWords.size() - 1; y < text.size();) {
    const void* found = std::memchr(text.data() + y, 'Y', text.size() - y);
    if (found == nullptr) break;
    y = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    const size_t at = y + 1 - kWords.size();
    if (text.substr(at, kWords.size()) == kWords) {
      const std::string_view rest = text.substr(y + 1);
      if (rest.starts_with("-----") || rest.starts_with(" BLOCK-----")) return true;
    }
    ++y;
  }
  return false;
}

std::optional<std::string> mask_private_keys_in_pieces(std::string_view text, const regex::RunEach& run,
                                                       size_t piece_bytes, std::vector<std::string>* hidden) {
  if (!names_private_key(text)) return std::nullopt;
  const std::vector<size_t> cuts = line_pieces(text, piece_bytes);
  const std::vector<Span> spans = private_key_spans(text, cuts, run);
  if (spans.empty()) return std::nullopt;
  if (hidden != nullptr) {
    for (const Span& span : spans) hidden->emplace_back(text.substr(span.start, span.end - span.start));
  }
  return replace_spans(text, spans, std::vector<std::string>(spans.size(), std::string(kPrivateKeyMarker)), cuts,
                       run);
}

std::optional<std::string> mask_private_keys(std::string_view text) {
  return mask_private_keys_in_pieces(text, {}, text.size(), nullptr);
}

}  // namespace quellarix::core::redaction
