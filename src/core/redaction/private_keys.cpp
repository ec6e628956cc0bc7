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

// A header line of an encrypted key ("Proc-Type: 4,ENCRYPTED"): a name of
// letters and hyphens, a colon, a value.
bool is_pem_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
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

// Blanks within a line: ASCII white space but the line feed.
bool is_blank_in_line(char c) { return c != '\n' && text::is_ascii_space_byte(c); }

// Whether the key marker that starts at `start` opens its line: only spaces
// and tabs stand between it and the line's start (a carriage return that
// redraws the line starts it anew, as after a progress line), or between it
// and an escaped line break (a key written into a quoted string). Read back
// over the blanks alone, never to the line's start.
bool opens_its_line(std::string_view text, size_t start) {
  size_t at = start;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return true;
  return at >= 2 && text[at - 1] == 'n' && text[at - 2] == '\\';
}

// Whether the begin marker text[start, end) is the first line of a quoted
// value that goes on past an escaped line break, as a key written into a
// JSON string starts ("-----BEGIN RSA PRIVATE KEY-----\nMIIE...").
bool opens_an_escaped_value(std::string_view text, size_t start, size_t end) {
  size_t past = 0;
  return start > 0 && (text[start - 1] == '"' || text[start - 1] == '\'') && end < text.size() &&
         text[end] == '\\' && key_escape(text, end, past) == KeyEscape::kLineBreak;
}

// What a block cut short holds after its begin marker: where its key
// material ends, and whether there is any (a header line of an encrypted key
// is none).
struct CutKey {
  size_t end = 0;
  bool material = false;
};

// Where the key material of a truncated block ends: past the base64 that
// follows the begin marker on its own line (escaped line breaks included, as
// in keys pasted from JSON), then, when that line holds nothing more, past
// each following line of key material (indented or not); the header lines
// of an encrypted key and the blank line closing them count while no
// material has come yet. The line break and trailing blanks of the last line
// taken stay. Each byte is looked at a bounded number of times; the marker's
// own line is read no further than the blanks after its material.
CutKey truncated_key_end(std::string_view text, size_t after_marker) {
  CutKey key{after_marker, false};
  size_t& end = key.end;
  for (;;) {
    if (end < text.size() && is_base64_byte(text[end])) {
      key.material = true;
      ++end;
      continue;
    }
    size_t past = end;
    if (end < text.size() && text[end] == '\\' && key_escape(text, end, past) != KeyEscape::kNone) {
      key.material = key.material || text[past - 1] == '/';
      end = past;
      continue;
    }
    break;
  }
  size_t line_end = end;
  while (line_end < text.size() && is_blank_in_line(text[line_end])) ++line_end;
  if (line_end < text.size() && text[line_end] != '\n') return key;
  bool in_headers = end == after_marker;
  // An armoured key's headers end at a blank line, which stands before its
  // material even when it has no headers.
  bool saw_header = text.substr(0, after_marker).ends_with(" BLOCK-----");
  while (line_end < text.size()) {
    const size_t start = line_end + 1;
    line_end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text::trim_end(text.substr(start, line_end - start));
    // A key in a YAML block scalar is indented as deep as its begin line.
    const std::string_view content = text::trim_start(line);
    if (is_base64_line(content)) {
      in_headers = false;
      key.material = true;
    } else if (in_headers && is_pem_header_line(content)) {
      saw_header = true;
    } else if (in_headers && saw_header && line.empty()) {
      in_headers = false;
    } else {
      break;
    }
    end = start + line.size();
  }
  return key;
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

HeaderLines header_lines(std::string_view text, size_t start) {
  HeaderLines headers{start, start, false};
  while (headers.end < text.size()) {
    const size_t end = std::min(text.find('\n', headers.end), text.size());
    const std::string_view line = text::trim(text.substr(headers.end, end - headers.end));
    if (line.empty() || !is_pem_header_line(line)) {
      headers.material_after =
          headers.end > start && line.empty() && end < text.size() && line_material(text, end + 1).any();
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
  // an armoured key's body after the header lines that start the next line.
  [[nodiscard]] bool material_after(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.end);
    if (line.any() && line.last_run_start >= marker.end) return true;
    if (line.end == text_.size()) return false;
    if (at(next_, line.end + 1).any()) return true;
    if (line.content_end > marker.end) return false;
    // A marker on a header line asks about the headers after it: one walk
    // answers for every line it passed.
    const size_t next = line.end + 1;
    if (next < headers_.start || next >= headers_.end) headers_ = header_lines(text_, next);
    return next < headers_.end && headers_.material_after;
  }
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
};

// The key lines whose markers start in text[from, to) (`to` a line start).
// A key's marker opens its line (after blanks, or after an escaped line
// break), or a begin marker opens a quoted value that an escaped line break
// goes on with, or the marker stands where the key's lines start on the
// line next to it (a log's prefix before each); a marker elsewhere on a line
// only names one ("the file must start with -----BEGIN ...", a shell trace's
// quoted argument) unless key material stands next to it: after a begin
// marker on its line or the next (past an armoured key's headers), before
// an end marker on its line or the one before.
std::vector<KeyLine> key_lines(std::string_view text, size_t from, size_t to) {
  std::vector<KeyLine> lines;
  if (!names_private_key(text.substr(from, to - from))) return lines;
  MarkerLines around(text);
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
        lines.push_back({*m, near});
      }
    } else if (opens_its_line(text, m->start) || around.material_before(*m) || around.in_key_column(*m)) {
      lines.push_back({*m, false});
    }
  }
  return lines;
}

// Where the first rule puts its markers in `text`, in order: each complete
// block, leftmost first (a begin line, the shortest stretch, an end line),
// then each begin line left, which no end line follows, with the key
// material after it (a paste cut short). Mentions neither begin nor end
// one. The key lines are found in the pieces of `cuts` through `run`; a
// block is taken from its begin line to the first end line after it, found
// among them without a walk over the text between.
std::vector<Span> private_key_spans(std::string_view text, const std::vector<size_t>& cuts, const regex::RunEach& run) {
  const size_t pieces = cuts.size() - 1;
  std::vector<std::vector<KeyLine>> found(pieces);
  run_each(run, pieces, [&](size_t i) { found[i] = key_lines(text, cuts[i], cuts[i + 1]); });
  std::vector<KeyLine> lines;
  for (const std::vector<KeyLine>& piece : found) lines.insert(lines.end(), piece.begin(), piece.end());

  std::vector<Span> spans;
  size_t reach = 0;
  size_t at = 0;
  for (size_t end_line = 0; at < lines.size(); ++at) {
    if (!lines[at].begins || lines[at].start < reach) continue;
    end_line = std::max(end_line, at + 1);
    while (end_line < lines.size() && lines[end_line].begins) ++end_line;
    if (end_line == lines.size()) break;
    spans.push_back({lines[at].start, lines[end_line].end});
    reach = lines[end_line].end;
  }
  // The begin lines left stand after the last block, where the text is the
  // one the blocks' masks leave: their key material is read there, on the
  // pieces' threads.
  std::vector<const KeyLine*> left;
  for (; at < lines.size(); ++at) {
    if (lines[at].begins && lines[at].start >= reach) left.push_back(&lines[at]);
  }
  std::vector<CutKey> cut(left.size());
  run_in_groups(run, left.size(), pieces, [&](size_t k) { cut[k] = truncated_key_end(text, left[k]->end); });
  for (size_t k = 0; k < left.size(); ++k) {
    if (left[k]->start < reach) continue;
    // A key cut short needs key material after its marker.
    size_t end = cut[k].end;
    if (!cut[k].material) {
      if (!left[k]->material_near) continue;
      end = left[k]->end;
    }
    spans.push_back({left[k]->start, end});
    reach = end;
  }
  return spans;
}

}  // namespace

bool names_private_key(std::string_view text) {
  constexpr std::string_view kWords = "PRIVATE KEY";
  for (size_t at = text.find(kWords); at != std::string_view::npos; at = text.find(kWords, at + 1)) {
    const std::string_view rest = text.substr(at + kWords.size());
    if (rest.starts_with("-----") || rest.starts_with(" BLOCK-----")) return true;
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
