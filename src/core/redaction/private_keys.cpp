#include "core/redaction/private_keys.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/redaction/line_pieces.hpp"
#include "core/redaction/log_prefix.hpp"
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

// Where key material stands on one line: runs of at least 16 base64 bytes
// with a capital, a small letter and a digit, as the lines of a key hold and
// words and paths seldom do. An escaped line break parts two runs; an
// escaped slash is a slash.
struct LineMaterial {
  size_t start = 0;  // the line, its line feed left out
  size_t end = 0;
  size_t first_run_end = std::string_view::npos;
  size_t last_run_start = std::string_view::npos;
  size_t last_run_end = std::string_view::npos;
  // Where its trailing blanks start, and the base64 bytes before them (both
  // there when the line ends in none).
  size_t content_end = 0;
  size_t base64_tail = 0;
  // Whether a run as wide holds a capital and a small letter but no digit,
  // as one in tens of thousands of a key's lines does.
  bool digitless_run = false;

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

// A key's lines hold runs of base64 at least this wide whatever frames them.
constexpr size_t kWideRun = 16;

// One run of key material's bytes from `at`, short of `end`: base64 bytes,
// an escaped slash a slash, and with `padding` the "=" that pads a key's
// last line. Stops at any other byte, backslashes that escape no slash
// among them.
struct MaterialRun {
  size_t end = 0;    // past the run
  size_t width = 0;  // its bytes, an escaped slash one
  unsigned seen = 0;  // the kinds of them
};

MaterialRun material_run(std::string_view text, size_t at, size_t end, bool padding) {
  MaterialRun run{at, 0, 0};
  while (run.end < end) {
    const unsigned bits = kMaterialBits[static_cast<unsigned char>(text[run.end])];
    size_t past = run.end + 1;
    if (bits == kBackslash) {
      if (key_escape(text, run.end, past) != KeyEscape::kSlash) break;
      run.seen |= kSign;
    } else if (bits != 0) {
      run.seen |= bits;
    } else if (!padding || text[run.end] != '=') {
      break;
    }
    ++run.width;
    run.end = past;
  }
  return run;
}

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
  for (size_t i = line.start; line.end - i >= kWideRun;) {
    // A run long enough holds the byte kWideRun - 1 past its start (an
    // escaped slash only spans more): where that byte is no base64 and no
    // backslash, no such run starts up to it. Otherwise the run that may
    // hold it starts where the bytes before it stop being such bytes.
    const size_t probe = i + kWideRun - 1;
    if (bits_at(probe) == 0) {
      i = probe + 1;
      continue;
    }
    size_t run_start = probe;
    while (run_start > i && bits_at(run_start - 1) != 0) --run_start;
    const MaterialRun run = material_run(within, run_start, line.end, false);
    if (run.width == 0) {
      // Backslashes that escape no slash: past them.
      size_t past = run_start + 1;
      key_escape(within, run_start, past);
      i = past;
      continue;
    }
    i = run.end;
    if (run.width >= kWideRun && (run.seen & kAllKinds) == kAllKinds) {
      if (line.first_run_end == std::string_view::npos) line.first_run_end = i;
      line.last_run_start = run_start;
      line.last_run_end = i;
    } else if (run.width >= kWideRun && (run.seen & kAllKinds) == (kCapital | kSmall)) {
      line.digitless_run = true;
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

// Whether a run of base64 reads as words, not as encoded bytes: a path of
// "/"-separated words or a name ("/home/ci/build/Shop2/src",
// "OrderService2IntegrationTest"). Such a run is made of words (small
// letters, a capital and two small letters or more, capitals alone), numbers
// and slashes; words of three small letters or more hold three quarters of
// its letters and digits, and vowels three tenths of its small letters, as
// words one can say do. A key's random bytes seldom are: a capital before
// one small letter, a small letter alone or a "+" breaks it, and of random
// runs of 16 bytes one in several thousand passes the rest, of 24 one in
// hundreds of thousands.
bool reads_as_words(std::string_view run) {
  const auto is_capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto is_small = [](char c) { return c >= 'a' && c <= 'z'; };
  constexpr std::string_view kVowels = "aeiou";
  size_t counted = 0;
  size_t in_words = 0;
  size_t smalls_in_all = 0;
  size_t vowels = 0;
  for (size_t i = 0; i < run.size();) {
    if (run[i] == '/' || run[i] == '\\') {
      ++i;
    } else if (text::is_ascii_digit(run[i])) {
      ++i;
      ++counted;
    } else {
      size_t capitals = 0;
      while (i + capitals < run.size() && is_capital(run[i + capitals])) ++capitals;
      size_t smalls = 0;
      while (i + capitals + smalls < run.size() && is_small(run[i + capitals + smalls])) ++smalls;
      // A word, a word after an acronym ("IOException"), or an acronym.
      const bool word = smalls == 0 ? capitals >= 2 : smalls >= 2 && capitals != 2;
      if (!word) return false;
      if (smalls >= 3) in_words += smalls + (capitals > 0 ? 1 : 0);
      counted += capitals + smalls;
      smalls_in_all += smalls;
      vowels += static_cast<size_t>(std::count_if(run.begin() + static_cast<std::ptrdiff_t>(i + capitals),
                                                  run.begin() + static_cast<std::ptrdiff_t>(i + capitals + smalls),
                                                  [&](char c) { return kVowels.find(c) != std::string_view::npos; }));
      i += capitals + smalls;
    }
  }
  return counted > 0 && 4 * in_words >= 3 * counted && 10 * vowels >= 3 * smalls_in_all;
}

// Whether a line's content of base64 alone (an escaped slash among its
// bytes) may be encoded bytes: "=" only pads its end or opens an armoured
// key's checksum ("status=1/FAILURE" is an assignment), and where it is
// wide, it does not read as words. A short one cannot be told from a word.
bool looks_encoded(std::string_view content, bool wide) {
  const size_t equals = content.find('=', 1);
  if (equals != std::string_view::npos && content.find_first_not_of('=', equals) != std::string_view::npos) {
    return false;
  }
  return !wide || !reads_as_words(content);
}

// Past a truncation mark that starts at `at`: an ellipsis ("...", "…") or
// a short note in brackets or parentheses holding a word ("(truncated)",
// "[output clipped]"); `at` where none starts there. A note's bytes are
// words, numbers and a little punctuation: a prompt's "[ci@host ~]" is
// none.
size_t past_truncation_mark(std::string_view text, size_t at, size_t end) {
  constexpr std::string_view kEllipsis = "\u2026";
  constexpr size_t kLongestNote = 64;
  const std::string_view rest = text.substr(at, end - at);
  if (rest.starts_with("...")) return at + std::min(rest.find_first_not_of('.'), rest.size());
  if (rest.starts_with(kEllipsis)) return at + kEllipsis.size();
  if (rest.empty() || (rest[0] != '(' && rest[0] != '[')) return at;
  const char close = rest[0] == '(' ? ')' : ']';
  bool word = false;
  for (size_t i = 1; i < rest.size() && i <= kLongestNote; ++i) {
    const char c = rest[i];
    if (c == close) return word ? at + i + 1 : at;
    word = word || text::is_ascii_letter(c);
    if (!text::is_ascii_word_byte(c) && !is_blank_in_line(c) && c != '.' && c != ',' && c != '-' && c != ':' &&
        static_cast<unsigned char>(c) < 0x80) {
      return at;
    }
  }
  return at;
}

// Past the sign that closes a shell's prompt at `at`: "$", "#", "%", ">"
// or "❯", repeated or not (">>>"), or the arrow that opens zsh's most worn
// theme's ("➜  ~"); `at` where none stands there.
size_t past_prompt_sign(std::string_view text, size_t at, size_t end) {
  const std::string_view rest = text.substr(at, end - at);
  for (const std::string_view arrow : {"\u276f", "\u279c"}) {
    if (rest.starts_with(arrow)) return at + arrow.size();
  }
  if (rest.empty() || std::string_view("$#%>").find(rest[0]) == std::string_view::npos) return at;
  return at + std::min(rest.find_first_not_of(rest[0]), rest.size());
}

// Whether a shell's prompt stands at `at` and closes before `end`, the
// command typed after it or none: a few fields of a user's, a host's and a
// path's bytes and brackets around them, then the prompt's sign and a
// blank or the line's end. What stands before the sign is nothing ("$ ls",
// "%", "❯ ls"), holds a user at a host, a path or a bracket ("@host:~$",
// "@host ~ %", "[ci@host ~]$", "C:\ci> dir", "(main) $"), or is a shell's
// version ("-5.2$"); what of it is base64 has gone with the run before it.
// A Windows console's command follows its ">" with no blank ("C:\ci>dir").
// An error's colon, a sentence's full stop or quotes are output, not a
// prompt. Reads a bounded number of bytes.
bool shell_prompt(std::string_view text, size_t at, size_t end) {
  constexpr size_t kLongestPrompt = 128;
  constexpr size_t kMostBlanks = 4;
  const auto prompt_byte = [](char c) {
    return text::is_ascii_word_byte(c) || std::string_view(".-@:~/\\[]()+!*").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  size_t blanks = 0;
  for (size_t i = at; i < end && i - at <= kLongestPrompt; ++i) {
    if (const size_t sign = past_prompt_sign(text, i, end); sign != i) {
      const std::string_view head = text.substr(at, i - at);
      const bool version =
          head.size() >= 2 && head[0] == '-' && head.find_first_not_of("0123456789.", 1) == std::string_view::npos;
      if (!head.empty() && !version && head.find_first_of("@:~/\\([") == std::string_view::npos) return false;
      if (sign == end || is_blank_in_line(text[sign])) return true;
      return text[i] == '>' && head.find(":\\") != std::string_view::npos;
    }
    if (is_blank_in_line(text[i])) {
      if (i == at || text[i - 1] == ':' || text[i - 1] == '.' || ++blanks > kMostBlanks) return false;
    } else if (!prompt_byte(text[i])) {
      return false;
    }
  }
  return false;
}

// Whether what a terminal prints after a partial last line, glued to it
// as `head -c` leaves a key's, stands at `at` (its line's content ending at
// `end`): the truncation marks a tool printed where it cut the text, blanks
// between them, and nothing after them but the next prompt; or that
// prompt. Carriage returns (`cat -v`'s "^M") may come first, or stand
// alone: zsh goes back to the line's start before its prompt. PowerShell's
// prompt opens with "PS " ("PS" has gone with the run). `cat -v` shows a
// mark's or an arrow's bytes ("…", "❯", "➜") as "M-bM-..."; its first "M"
// has gone with the run. Other text after a run (a path's extension, an
// error's colon, words, a blank and a number) is output: a key's lines
// hold their material alone, and the line stays whole.
bool glued_after_cut(std::string_view text, size_t at, size_t end) {
  if (text[at - 1] == 'M' && text.substr(at, end - at).starts_with("-bM-")) return true;
  const auto past_returns = [&](size_t i, bool blanks) {
    while (i < end && (text[i] == '\r' || (blanks && is_blank_in_line(text[i])) || text.substr(i, 2) == "^M")) {
      i += text[i] == '^' ? 2 : 1;
    }
    return i;
  };
  const bool powershell = is_blank_in_line(text[at]) && text.substr(at - 2, 2) == "PS";
  size_t past = past_returns(at, powershell);
  bool marked = false;
  for (size_t mark = past_truncation_mark(text, past, end); mark != past;
       mark = past_truncation_mark(text, past, end)) {
    marked = true;
    past = past_returns(mark, true);
  }
  if (past == end) return true;
  return (marked || !is_blank_in_line(text[past])) && shell_prompt(text, past, end);
}

// The key's bytes on a line `head -c` cut inside, whose content text[from,
// to) opens with them and goes on with what a terminal prints after a
// partial last line: a wide run that may be encoded bytes, a capital and a
// small letter in it (a run cut short may hold no digit, as one in fifteen
// of 16 random bytes does); none (no width) where no such run stands there.
MaterialRun cut_run(std::string_view text, size_t from, size_t to) {
  const MaterialRun run = material_run(text, from, to, true);
  if (run.end == to || run.width < kWideRun || (run.seen & (kCapital | kSmall)) != (kCapital | kSmall) ||
      !looks_encoded(text.substr(from, run.end - from), true) || !glued_after_cut(text, run.end, to)) {
    return {};
  }
  return run;
}

// The runs of key material in text[start, end): base64 bytes ("=" padding
// among them, an escaped slash a slash), kWideRun or more of them with a
// capital, a small letter and a digit; with `encoded_only`, those that may
// be encoded bytes alone. Any other byte, an escaped line break among them,
// parts two runs.
struct WideRuns {
  Span widest{std::string_view::npos, std::string_view::npos};
  Span last{std::string_view::npos, std::string_view::npos};
  size_t last_width = 0;
  // The last run exactly as wide as asked, where asked.
  Span of_width{std::string_view::npos, std::string_view::npos};
  size_t last_end = std::string_view::npos;

  [[nodiscard]] bool any() const { return last_end != std::string_view::npos; }
};

WideRuns wide_runs(std::string_view text, size_t start, size_t end, bool encoded_only = false,
                   size_t width_asked = 0) {
  WideRuns runs;
  size_t widest = 0;
  for (size_t i = start; i < end;) {
    const size_t run_start = i;
    MaterialRun run = material_run(text, i, end, true);
    if (encoded_only) {
      // "=" pads the end of encoded bytes: what follows it is another run
      // ("status=1/FAILURE" holds none).
      const std::string_view bytes = text.substr(run_start, run.end - run_start);
      const size_t pad = bytes.find('=');
      const size_t padded = pad == std::string_view::npos ? pad : bytes.find_first_not_of('=', pad);
      if (padded != std::string_view::npos) run = material_run(text, run_start, run_start + padded, true);
    }
    i = run.end;
    // Encoded bytes are as wide as their bytes before the padding.
    size_t padding = 0;
    while (encoded_only && padding < i - run_start && text[i - 1 - padding] == '=') ++padding;
    if (run.width - padding >= kWideRun && (run.seen & kAllKinds) == kAllKinds &&
        (!encoded_only || !reads_as_words(text.substr(run_start, i - run_start)))) {
      runs.last_end = i;
      runs.last = {run_start, i};
      runs.last_width = run.width;
      if (run.width == width_asked) runs.of_width = runs.last;
      if (run.width > widest) {
        widest = run.width;
        runs.widest = {run_start, i};
      }
    }
    if (i == run_start) {
      // Not base64: a byte, or backslashes with what they escape.
      size_t past = i + 1;
      if (text[i] == '\\') key_escape(text, i, past);
      i = std::min(std::max(past, i + 1), end);
    }
  }
  return runs;
}

// What stands around a key's lines on each of them: before the material (a
// diff's sign, a time, a record's first fields, an opening quote) and after
// it (a quote, a comma, an escape, "$", a record's other fields). Digits in
// it may differ from line to line in number and value (a time's fraction
// drops its trailing zeros, a line number grows, into the blanks that align
// it as cat -n's does); a list's last item drops its comma.
struct Frame {
  std::string_view before;
  std::string_view after;
  bool usable = true;

  // A frame longer than a log's prefix or a record's other fields gets is
  // none: each line is compared with it in a bounded number of bytes.
  static constexpr size_t kLongest = 256;

  // Where what follows holds a byte other than a list's end past kLongest,
  // it is too long whatever ends it, and its end is not read: on a line of
  // many markers each marker's `after` runs to the line's end, and a long
  // run of commas there would be read once for every marker. `after` is
  // then left as it stands; no frame that is not usable is compared.
  Frame(std::string_view b, std::string_view a) : before(text::trim_end(b)), after(text::trim_start(a)) {
    const std::string_view past_longest = after.substr(std::min(after.size(), kLongest));
    if (!std::all_of(past_longest.begin(), past_longest.end(), is_list_end_byte)) {
      usable = false;
      return;
    }
    after = trim_list_end(after);
    usable = before.size() <= kLongest && after.size() <= kLongest;
  }

  static bool is_list_end_byte(char c) { return c == ',' || text::is_ascii_space_byte(c); }
  static std::string_view trim_list_end(std::string_view s) {
    while (!s.empty() && is_list_end_byte(s.back())) s.remove_suffix(1);
    return s;
  }
  // Past `before` at the start of `line`, or npos where it does not stand
  // there.
  [[nodiscard]] size_t past_before(std::string_view line) const {
    return usable ? past_log_prefix(before, line) : std::string_view::npos;
  }
  // Where `after` starts at the end of `line` (its list comma and blanks
  // left out), or npos where it does not stand there.
  [[nodiscard]] size_t after_start(std::string_view line) const {
    if (!usable) return std::string_view::npos;
    line = trim_list_end(line);
    size_t i = line.size();
    size_t j = after.size();
    while (j > 0) {
      if (i > 0 && text::is_ascii_digit(line[i - 1]) && text::is_ascii_digit(after[j - 1])) {
        while (i > 0 && text::is_ascii_digit(line[i - 1])) --i;
        while (j > 0 && text::is_ascii_digit(after[j - 1])) --j;
      } else if (i > 0 && line[i - 1] == after[j - 1]) {
        --i;
        --j;
      } else {
        return std::string_view::npos;
      }
    }
    return i;
  }
  // The line's content within this frame, blanks cut: where it starts in
  // the line, and how long it is; nothing where the line is framed
  // otherwise.
  [[nodiscard]] std::optional<Span> content(std::string_view line) const {
    const size_t from = past_before(line);
    if (from == std::string_view::npos) return std::nullopt;
    const size_t to = after_start(line);
    if (to == std::string_view::npos || to < from) return std::nullopt;
    const std::string_view inner = line.substr(from, to - from);
    const size_t start = from + (inner.size() - text::trim_start(inner).size());
    return Span{start, start + text::trim(inner).size()};
  }
};

// The frame of a key's lines as its begin marker's line text[line_start,
// line_end) shows it: what stands before and after the marker there; or,
// where the line after it, text[next_start, next_end), is framed otherwise,
// the log's prefix the two lines share and what stands after the marker. A
// label between a log's prefix and the marker ("GPG_KEY: ", "exported key:
// ") is the marker's line's own: the key's other lines carry the prefix
// alone.
Frame key_frame(std::string_view text, size_t line_start, const KeyMarker& marker, size_t line_end,
                size_t next_start, size_t next_end) {
  const Frame frame(text.substr(line_start, marker.start - line_start), text.substr(marker.end, line_end - marker.end));
  if (frame.before.empty() || !frame.usable || next_start >= next_end) return frame;
  const std::string_view next = text.substr(next_start, next_end - next_start);
  if (frame.content(next)) return frame;
  const Frame shared(next.substr(0, shared_log_prefix(next, frame.before)), frame.after);
  return shared.before.empty() ? frame : shared;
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
  // on the next line, or on the first line of an encrypted or armoured
  // key's body after the header lines that start the next line and the
  // blank line closing them (an armoured key's blank line alone, as a key
  // printed after a prompt with no line feed has it), where its line ends
  // with it, or all of them in the marker's frame (a list's strings, a
  // log's prefix).
  [[nodiscard]] bool material_after(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.end);
    if (line.any() && line.last_run_start >= marker.end) return true;
    if (line.end == text_.size()) return false;
    const LineMaterial& next_line = at(next_, line.end + 1);
    if (next_line.any()) return true;
    // Within the frame of the marker (a log's prefix, a quote's "> ", a
    // diff's sign, a list's quotes), a line of material whose bytes hold
    // no digit, alone or cut by `head -c` before what the terminal printed
    // next.
    if (next_line.digitless_run) {
      const std::optional<std::string_view> framed = framed_as_marker(line, marker, next_line);
      if (framed && digitless_material(*framed)) return true;
    }
    const bool armoured = text_.substr(0, marker.end).ends_with(" BLOCK-----");
    if (line.content_end <= marker.end) {
      // A marker on a header line asks about the headers after it: one walk
      // answers for every line it passed. With no header the walk reads one
      // line, and answers for that marker alone.
      const size_t next = line.end + 1;
      if (next < headers_.start || next >= headers_.end) headers_ = header_lines(text_, next, armoured);
      if (headers_.material_after) return true;
    }
    return material_past_framed_headers(line, marker, next_line, armoured);
  }
  // Whether material that may be encoded bytes stands next to a begin
  // marker whose own part of its line ends at `own_end` (the next marker on
  // it): there, or on the next line where no marker stands after it, as
  // encoded_material_near reads it; the last run the next line was read for
  // looked at first.
  [[nodiscard]] bool encoded_near(const KeyMarker& marker, size_t own_end) {
    const LineMaterial& line = at(own_, marker.end);
    if (line.any() && line.last_run_start >= marker.end && wide_runs(text_, marker.end, own_end, true).any()) {
      return true;
    }
    if (own_end < line.end || line.end == text_.size()) return false;
    const LineMaterial& next = at(next_, line.end + 1);
    if (!next.any()) return false;
    return !reads_as_words(text_.substr(next.last_run_start, next.last_run_end - next.last_run_start)) ||
           wide_runs(text_, next.start, next.last_run_start, true).any();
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
  // that gives every line the same prefix (a time, a trace's "+ ", a
  // shell's "$ echo ", a diff's sign), or past it where its digits differ
  // in number.
  [[nodiscard]] bool in_key_column(const KeyMarker& marker) {
    const LineMaterial& line = at(own_, marker.start);
    const size_t column = marker.start - line.start;
    const LineMaterial* other = nullptr;
    if (marker.begins && line.end < text_.size()) other = &at(next_, line.end + 1);
    if (!marker.begins && line.start > 0) other = &at(before_, line.start - 1);
    if (other == nullptr) return false;
    if (starts_in_column(marker, line, *other, other->start + column)) return true;
    // A prefix whose digits differ in number from line to line (a time's
    // fraction that drops its trailing zeros) moves the column.
    return column > 0 && column <= Frame::kLongest && in_column_past_prefix(marker, line, *other);
  }

 private:
  // Whether the key's lines start at `at_column` of the line next to the
  // marker's: an armoured key's header after a begin marker, key material
  // to the line's end before an end marker.
  [[nodiscard]] bool starts_in_column(const KeyMarker& marker, const LineMaterial& line, const LineMaterial& other,
                                      size_t at_column) const {
    // A diff's sign columns before the column on both lines ("+", "++" and
    // " +" of a merge's combined diff) are its signs, though "+" is a
    // base64 byte.
    const bool signs = marker.start == at_column - other.start + line.start &&
                       diff_signs(line.start, marker.start) && diff_signs(other.start, at_column);
    if (at_column >= other.content_end ||
        (at_column > other.start && is_base64_byte(text_[at_column - 1]) && !signs)) {
      return false;
    }
    if (marker.begins) return starts_key_header(text_, at_column, other.end);
    return at_column == other.base64_tail || (signs && other.base64_tail < at_column);
  }
  // Whether text[start, end) is a diff's sign columns, one for each parent
  // of a merge: "+", "-" or a blank each.
  [[nodiscard]] bool diff_signs(size_t start, size_t end) const {
    constexpr size_t kMostParents = 8;
    const std::string_view signs = text_.substr(start, end - start);
    return !signs.empty() && signs.size() <= kMostParents &&
           signs.find_first_not_of("+- ") == std::string_view::npos;
  }
  // Whether the key's lines start past the marker's prefix on the line next
  // to it, where that prefix holds digits.
  [[nodiscard]] bool in_column_past_prefix(const KeyMarker& marker, const LineMaterial& line,
                                           const LineMaterial& other) const {
    const std::string_view before_marker = text_.substr(line.start, marker.start - line.start);
    if (std::none_of(before_marker.begin(), before_marker.end(), text::is_ascii_digit)) return false;
    const Frame prefix(before_marker, {});
    const std::string_view other_line = text_.substr(other.start, other.end - other.start);
    size_t past = prefix.before.empty() ? std::string_view::npos : prefix.past_before(other_line);
    if (past == std::string_view::npos) return false;
    while (past < other_line.size() && is_blank_in_line(other_line[past])) ++past;
    return past != before_marker.size() && starts_in_column(marker, line, other, other.start + past);
  }
  // What the line after a begin marker that does not open its line holds
  // within the marker's frame (what stands before and after it on its line,
  // digits free to differ), blanks cut: nothing where it is framed
  // otherwise. Under a frame given to every line the key's lines hold their
  // own bytes there, an armoured key's blank line none.
  std::optional<std::string_view> framed_as_marker(const LineMaterial& line, const KeyMarker& marker,
                                                   const LineMaterial& next) const {
    const Frame frame = key_frame(text_, line.start, marker, line.content_end, next.start, next.end);
    if (frame.before.empty()) return std::nullopt;
    const std::string_view next_line = text_.substr(next.start, next.end - next.start);
    const std::optional<Span> content = frame.content(next_line);
    if (!content) return std::nullopt;
    return next_line.substr(content->start, content->end - content->start);
  }

  // Whether, within the marker's frame (a log's prefix, a diff's signs, a
  // list's quotes), an encrypted or armoured key's header lines follow the
  // marker, then the blank line closing them (an armoured key's alone),
  // then a line of material; `next` is the line after the marker's. Reads
  // a bounded number of lines: an armour holds a few headers. A frame too
  // long to be a prefix frames no line, so none is read for it: of many
  // markers on one line all but a few have such a frame, and each reading
  // the next line to its end would cost the markers times that line.
  [[nodiscard]] bool material_past_framed_headers(const LineMaterial& line, const KeyMarker& marker,
                                                  const LineMaterial& next, bool armoured) const {
    constexpr size_t kMostHeaderLines = 8;
    if (line.end == text_.size()) return false;
    const Frame frame = key_frame(text_, line.start, marker, line.content_end, next.start, next.end);
    if (frame.before.empty() || !frame.usable) return false;
    bool saw_header = armoured;
    size_t start = next.start;
    size_t end = next.end;
    for (size_t lines = 0; start < text_.size() && lines < kMostHeaderLines; ++lines) {
      const std::string_view each = text_.substr(start, end - start);
      const std::optional<Span> content = frame.content(each);
      if (!content) return false;
      if (content->start == content->end) {
        if (!saw_header || end == text_.size()) return false;
        const LineMaterial after = line_material(text_, end + 1);
        if (after.any()) return true;
        const std::string_view after_line = text_.substr(after.start, after.end - after.start);
        const std::optional<Span> framed = after.digitless_run ? frame.content(after_line) : std::nullopt;
        return framed && digitless_material(after_line.substr(framed->start, framed->end - framed->start));
      }
      if (!is_pem_header_line(each.substr(content->start, content->end - content->start))) return false;
      saw_header = true;
      start = end + 1;
      end = std::min(text_.find('\n', start), text_.size());
    }
    return false;
  }

  // Whether a line's content in the marker's frame is key material whose
  // bytes hold no digit: base64 alone, or a run `head -c` cut before what
  // the terminal printed next.
  static bool digitless_material(std::string_view content) {
    return content.size() >= kWideRun &&
           (is_base64_line(content) || cut_run(content, 0, content.size()).width != 0);
  }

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

// How far a private key runs after its begin marker, and what ended the
// walk over its lines.
struct KeyWalk {
  bool material = false;
  size_t end = 0;  // past the last key material taken: the marker's end when none was
  // The lines inside the key that carry no material, each group of them
  // between two lines of the key: they stay readable.
  std::vector<Span> gaps;
  // The lines of that kind after the last material, before the line that
  // stopped the walk; whether the last of them may be the key's short last
  // line (base64 in the key's frame).
  std::vector<Span> trailing;
  bool trailing_short = false;
  // Where the first marker on the line that stopped the walk starts (npos
  // where no marker stopped it), and past it where it is an end marker
  // standing in the key's frame right after its material.
  size_t stop_marker = std::string_view::npos;
  size_t closing = 0;
  // For a key cut short: whether material that may be encoded bytes
  // stands next to its marker (on its line or the next), taken or not;
  // with none taken, the marker alone goes.
  bool near = false;
};

// Key material on a begin marker's own line, in text[from, limit): base64
// glued to the marker, the pieces of a quoted string between escaped line
// breaks (base64 alone or a wide run; an encrypted key's headers and blank
// line before its material; the last piece up to the string's closing
// quote), and any wide run after them. Returns whether the material stopped inside the line: a piece
// of the string that is none of those and does not close the string ends
// the key there, as a string that closes without a line break after its
// material does, unless the line goes on with a "+" (code joining the key's
// strings on the next line).
template <bool kEncodedOnly>
bool walk_own_line(std::string_view text, size_t from, size_t limit, bool armoured, KeyWalk& walk) {
  size_t at = past_base64(text, from, limit);
  if (at > from) {
    walk.material = true;
    walk.end = at;
  }
  bool in_headers = !walk.material;
  bool saw_header = armoured;
  bool stopped = false;
  size_t rest = at;  // where the pieces stop being the key's
  size_t past = at;
  while (past < limit && text[past] == '\\' && escaped_line_break(text, past, past)) {
    const size_t piece = past;
    size_t piece_end = piece;
    while (piece_end < limit) {
      size_t skip = piece_end + 1;
      if (text[piece_end] == '\\' && key_escape(text, piece_end, skip) == KeyEscape::kLineBreak) break;
      piece_end = std::min(std::max(skip, piece_end + 1), limit);
    }
    const std::string_view raw = text.substr(piece, piece_end - piece);
    const std::string_view content = text::trim(raw);
    const size_t content_start = piece + (raw.size() - text::trim_start(raw).size());
    rest = piece_end;
    const WideRuns runs = wide_runs(text, piece, piece_end, kEncodedOnly);
    const bool base64_alone = is_escaped_base64_line(content);
    if (base64_alone || (runs.any() && !(in_headers && is_pem_header_line(content)))) {
      // A piece framed as a line is (a trace's "+ ", a time) holds its run.
      walk.material = true;
      walk.end = base64_alone ? content_start + content.size() : runs.last_end;
      in_headers = false;
    } else if (in_headers && is_pem_header_line(content)) {
      saw_header = true;
    } else if (in_headers && saw_header && content.empty()) {
      in_headers = false;
    } else {
      rest = piece;
      // Key material up to the string's closing quote, escaped as often as
      // the line breaks are in a string written into another.
      const size_t material = past_base64(text, piece, piece_end);
      size_t quote_at = material;
      while (quote_at < piece_end && text[quote_at] == '\\') ++quote_at;
      if (material > piece && quote_at < piece_end && (text[quote_at] == '"' || text[quote_at] == '\'')) {
        walk.material = true;
        walk.end = material;
      }
      stopped = (content.empty() || (content.front() != '"' && content.front() != '\'')) &&
                !text::trim_end(text.substr(piece, limit - piece)).ends_with('+');
      break;
    }
    past = piece_end;
  }
  const WideRuns runs = wide_runs(text, rest, limit, kEncodedOnly);
  if (runs.any()) {
    walk.material = true;
    walk.end = std::max(walk.end, runs.last_end);
  }
  return stopped && walk.material;
}

// Whether a run of material opens the content of its line, which starts at
// `content`: it starts there, or before it where the last bytes of the
// frame before the content are base64 and join the run (a diff's "+").
bool opens_content(Span run, size_t content) { return run.start <= content && content < run.end; }

// Whether text[start, end), the line before a marker that stops a key's
// walk, holds key material: a wide run, or the pieces of a quoted string
// between escaped line breaks, each base64 alone (the first after the
// string's opening quote; only `next_to_key`, as a short line), the marker
// right after the last break. Sets `material_end` past it. With
// `kEncodedOnly` (a key cut short, whose lines alone tell where it ends) a
// wide run is its material only where it fills the line's content, which
// starts at `content_start`, up to the marker, as a key's last line glued
// to the next file's marker does: a run with other text on its line (a
// path in grep's output) leaves that line whole.
template <bool kEncodedOnly>
bool material_before_marker(std::string_view text, size_t start, size_t end, size_t content_start, bool next_to_key,
                            size_t& material_end) {
  const WideRuns runs = wide_runs(text, start, end, kEncodedOnly);
  if (runs.any() && (!kEncodedOnly || (opens_content(runs.last, content_start) &&
                                       text::trim(text.substr(runs.last_end, end - runs.last_end)).empty()))) {
    material_end = runs.last_end;
    return true;
  }
  if (!next_to_key) return false;
  size_t piece = start;
  while (piece < end && text[piece] != '"' && text[piece] != '\'') ++piece;
  if (piece == end) return false;
  ++piece;  // past the string's opening quote
  bool any = false;
  for (size_t at = piece; at < end;) {
    size_t past = at + 1;
    if (text[at] == '\\' && key_escape(text, at, past) == KeyEscape::kLineBreak) {
      const std::string_view content = text::trim(text.substr(piece, at - piece));
      if (!is_escaped_base64_line(content)) return false;
      any = true;
      material_end = at;
      piece = past;
    }
    at = std::max(past, at + 1);
  }
  return any && text::trim(text.substr(std::min(piece, end), end - std::min(piece, end))).empty();
}

// Whether a line of key material written into code or a record, the run
// text[run.start, run.end) on the line from `line_start`, ends at the run,
// short of `end`: a quote (escaped or not) closes the string that opened
// before the run on its line (a record's other fields may follow it), or
// only what closes such a line stands up to the line's end or to an escaped
// line break after which the string holds its next line (blanks, quotes, a
// comma or a semicolon, closing brackets, a "+" joining the next string, a
// backslash going on to the next line, cat -A's "$"), a comment after the
// string's closing quote ('"""  # noqa') going on to the line's end. A run
// opening its line with a quote and words after it ("...' not found") is
// an error's argument, not a string's last line.
bool ends_a_line_of_material(std::string_view text, size_t line_start, Span run, size_t end) {
  constexpr std::string_view kClosers = "\"'`,;)]}+$\\";
  size_t at = run.end;
  size_t quote = at;
  while (quote < end && text[quote] == '\\') ++quote;
  const bool opened_here =
      text.substr(line_start, run.start - line_start).find_first_of("\"'") != std::string_view::npos;
  if (opened_here && quote < end && (text[quote] == '"' || text[quote] == '\'')) return true;
  bool closed = false;  // a quote closed the string
  for (; at < end; ++at) {
    size_t past = at + 1;
    if (text[at] == '\\' && key_escape(text, at, past) == KeyEscape::kLineBreak) return true;
    if (closed && is_blank_in_line(text[at - 1]) && (text[at] == '#' || text.substr(at, 2) == "//")) return true;
    if (!is_blank_in_line(text[at]) && kClosers.find(text[at]) == std::string_view::npos) return false;
    closed = closed || text[at] == '"' || text[at] == '\'' || text[at] == '`';
  }
  return true;
}

// A line of a key cut short: its material, and how wide it is.
struct CutShortLine {
  bool material = false;
  size_t width = 0;
  Span run{0, 0};  // the material, framed as the key's next lines are
  bool last = false;  // what a terminal printed glued to it ends the key there
};

// Whether text[start, end) is a line of a key cut short whose lines are
// `width` wide (0 before its first line sets it), read as encoded bytes
// are: a run as wide as the key's lines, whatever stands before it, with
// the key's frame or what closes a line in code after it; or the line's
// content within the key's frame (the whole line where it is framed
// otherwise), base64 alone, wide or `next_to_key` (a short last line); or a
// wide run that ends a line of material in code or a record; or, next to
// the key, a wide run opening the line's content with a shell's prompt or
// a truncation mark glued to it, which ends the key. A path, a name or an
// assignment is no such run, nor is a run with other text glued to it (an
// error's colon, a file's extension): the line stays whole. A wide run
// followed by words (a fingerprint's comment) stands in no frame of a
// key's lines.
CutShortLine cut_short_line(std::string_view text, size_t start, size_t end, const Frame& frame, size_t width,
                            bool next_to_key) {
  const WideRuns runs = wide_runs(text, start, end, /*encoded_only=*/true, width);
  const std::string_view line = text.substr(start, end - start);
  // A run as wide as the key's lines ends its line as they do: the key's
  // frame after it, or what closes a line in code or a record.
  if (runs.of_width.start != std::string_view::npos &&
      (frame.after_start(line) == runs.of_width.end - start ||
       ends_a_line_of_material(text, start, runs.of_width, end))) {
    return {true, width, runs.of_width};
  }
  const std::optional<Span> framed = frame.content(line);
  const size_t trimmed_start = line.size() - text::trim_start(line).size();
  const Span within = framed ? *framed : Span{trimmed_start, trimmed_start + text::trim(line).size()};
  if (within.end > within.start) {
    const MaterialRun run = material_run(text, start + within.start, start + within.end, true);
    if (run.end == start + within.end) {
      const bool wide = run.width >= kWideRun && (run.seen & kAllKinds) == kAllKinds;
      const Span content{start + within.start, run.end};
      if ((wide || next_to_key) && looks_encoded(text.substr(content.start, content.end - content.start), wide)) {
        return {true, run.width, content};
      }
      return {};
    }
  }
  if (runs.any() && ends_a_line_of_material(text, start, runs.last, end)) return {true, runs.last_width, runs.last};
  // The key's last line with the next prompt or a truncation mark glued to
  // it, as `head -c` leaves it ("...tHOGci@api-01:~$ wc", "...tHOG%",
  // "...tHOG(truncated)"): key material is base64 alone, so it ends where
  // the run does, and what is glued after it stays readable. Of a user's
  // name glued to it, what is base64 cannot be told from the key's bytes,
  // and goes with them.
  if (next_to_key && within.end > within.start) {
    const MaterialRun run = cut_run(text, start + within.start, start + within.end);
    if (run.width != 0) return {true, run.width, {start + within.start, run.end}, true};
  }
  return {};
}

// Where the content of a line of a key cut short starts: past the prefix
// the key's lines share and the blanks after it; npos where the line is
// framed otherwise, as none of the key's lines is. A line whose material
// starts there holds it alone, as the key's shorter last line does, with
// no word or blank before it.
size_t framed_content_start(std::string_view line, const Frame& frame) {
  size_t from = frame.usable ? frame.past_before(line) : 0;
  if (from == std::string_view::npos) return from;
  while (from < line.size() && is_blank_in_line(line[from])) ++from;
  return from;
}

// Whether material that may be encoded bytes stands next to a begin marker
// that ends at `from` on a line ending at `line_end`, of which it owns what
// stands before `own_end` (the next marker on it): on its line, or on the
// next where no other marker stands after it (each line is read for the
// last marker on the line before it alone).
bool encoded_material_near(std::string_view text, size_t from, size_t own_end, size_t line_end) {
  if (wide_runs(text, from, own_end, true).any()) return true;
  if (own_end < line_end || line_end == text.size()) return false;
  return wide_runs(text, line_end + 1, std::min(text.find('\n', line_end + 1), text.size()), true).any();
}

// The walk over a key's lines from its begin marker, whose line is
// text[line_start, line_end). Each line after it is a line of the key when
// it carries key material: a wide run, whatever frames it; or, next to a
// line of the key, base64 alone in the key's frame (a short last line, an
// armoured key's checksum); or, before any material, an encrypted or
// armoured key's header and the blank line closing them. Up to two lines in
// a row that carry none (a comment, a pager's prompt, a log line) may stand
// between two lines of the key. The walk stops at the first line holding a
// marker (a begin marker's walk never reads past the next marker), at the
// third such line in a row, or at the text's end.
//
// With `kCutShort`, the walk of a key no end marker closes, whose lines
// alone tell where it ends: its material must look like encoded bytes (no
// path, name or assignment), and its lines as wide as its first line after
// the marker's, but the last, shorter, which ends the key (an armoured
// key's checksum may follow it); a line of material wider than that ends
// the key before it (see cut_short_line).
template <bool kCutShort>
KeyWalk walk_key(std::string_view text, const KeyMarker& marker, size_t line_start, size_t line_end) {
  KeyWalk walk;
  walk.end = marker.end;
  const bool armoured = text.substr(0, marker.end).ends_with(" BLOCK-----");
  const std::optional<KeyMarker> next_on_line = find_key_marker(text.substr(0, line_end), marker.end);
  const size_t own_end = next_on_line ? next_on_line->start : line_end;
  const bool stopped = walk_own_line<kCutShort>(text, marker.end, own_end, armoured, walk);
  if constexpr (kCutShort) {
    walk.near = walk.material || encoded_material_near(text, marker.end, own_end, line_end);
  } else if (next_on_line) {
    walk.stop_marker = next_on_line->start;
  }
  if (next_on_line || stopped) return walk;
  Frame frame = key_frame(text, line_start, marker, line_end, std::min(line_end + 1, text.size()),
                          std::min(text.find('\n', line_end + 1), text.size()));
  bool in_headers = !walk.material;
  bool saw_header = armoured;
  bool next_to_key = true;  // the line before is one of the key's
  size_t width = 0;         // of a key cut short: its lines'
  std::vector<Span> pending;
  bool pending_short = false;
  constexpr size_t kMostGapLines = 2;
  // Past a key's line: the lines inside it that carry none stay readable.
  const auto take = [&](size_t material_end) {
    if (!pending.empty()) walk.gaps.push_back({pending.front().start, pending.back().end});
    pending.clear();
    walk.material = true;
    walk.end = material_end;
  };
  for (size_t end = line_end; end < text.size();) {
    const size_t start = end + 1;
    end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (names_private_key(line)) {
      if (const std::optional<KeyMarker> m = find_key_marker(text.substr(0, end), start)) {
        walk.stop_marker = m->start;
        // Material before the marker on its line is the key's. The line's
        // content starts past the key's frame, or past its blanks where it
        // is framed otherwise.
        size_t content = framed_content_start(line, frame);
        if (content == std::string_view::npos) content = line.size() - text::trim_start(line).size();
        size_t material_end = 0;
        if (material_before_marker<kCutShort>(text, start, m->start, start + content, next_to_key, material_end)) {
          take(material_end);
        }
        const std::string_view before = text::trim_end(line.substr(0, m->start - start));
        if constexpr (kCutShort) {
          walk.stop_marker = std::string_view::npos;  // which closes no key cut short
        } else if (!m->begins && walk.material && pending.empty() && frame.past_before(before) == before.size()) {
          walk.closing = m->end;
        }
        walk.trailing = std::move(pending);
        walk.trailing_short = pending_short;
        return walk;
      }
    }
    const std::string_view trimmed = text::trim(line);
    const std::optional<Span> framed = frame.content(line);
    const size_t trimmed_start = line.size() - text::trim_start(line).size();
    const Span within = framed ? *framed : Span{trimmed_start, trimmed_start + trimmed.size()};
    const std::string_view content = line.substr(within.start, within.end - within.start);
    if (in_headers && next_to_key) {
      // Within the key's frame the frame's own "Name:" is no header.
      if (is_pem_header_line(content)) {
        saw_header = true;
        continue;
      }
      if (saw_header && content.empty()) {
        in_headers = false;
        continue;
      }
    }
    in_headers = false;
    if constexpr (kCutShort) {
      const CutShortLine line_of_key = cut_short_line(text, start, end, frame, width, next_to_key);
      // Past the key's first line, a line as wide stands right after one
      // of the key's or alone in their frame, a shorter one (the key's last)
      // alone in it: a run after a word or a blank (an error's trace id, a
      // go.sum or integrity hash) is the text after the key.
      bool fits = line_of_key.material;
      if (fits && width != 0 && line_of_key.width <= width) {
        const size_t content = framed_content_start(line, frame);
        const bool alone = content != std::string_view::npos && opens_content(line_of_key.run, start + content);
        fits = alone || (line_of_key.width == width && next_to_key);
      }
      if (fits) {
        if (line_of_key.last) {
          take(line_of_key.run.end);
          return walk;
        }
        if (width != 0 && line_of_key.width > width) return walk;
        take(line_of_key.run.end);
        frame = Frame(line.substr(0, line_of_key.run.start - start), line.substr(line_of_key.run.end - start));
        next_to_key = true;
        if (width == 0) width = line_of_key.width;
        if (line_of_key.width == width) continue;
        // The key's last line; an armoured key's checksum ("=" and four
        // bytes) may follow it.
        if (end < text.size()) {
          const size_t next_end = std::min(text.find('\n', end + 1), text.size());
          const std::string_view next = text.substr(end + 1, next_end - end - 1);
          if (const std::optional<Span> checksum = frame.content(next)) {
            const std::string_view sum = next.substr(checksum->start, checksum->end - checksum->start);
            if (sum.size() <= 5 && sum.starts_with('=') && is_base64_line(sum)) take(end + 1 + checksum->end);
          }
        }
        return walk;
      }
      next_to_key = false;
      pending.push_back({start, end});
      if (pending.size() > kMostGapLines) return walk;
      continue;
    }
    const WideRuns runs = wide_runs(text, start, end);
    const bool short_line = is_base64_line(trimmed) || is_escaped_base64_line(content);
    // Next to the key, its line `head -c` cut with the next prompt or a
    // truncation mark glued to it, though its bytes hold no digit.
    const MaterialRun cut = next_to_key && !runs.any() && !short_line
                                ? cut_run(text, start + within.start, start + within.end)
                                : MaterialRun{};
    if (runs.any() || (short_line && next_to_key) || cut.width != 0) {
      if (runs.any()) {
        take(runs.last_end);
        frame = Frame(line.substr(0, runs.widest.start - start), line.substr(runs.widest.end - start));
      } else if (cut.width != 0) {
        take(cut.end);
      } else {
        take(is_base64_line(trimmed) ? start + trimmed_start + trimmed.size() : start + within.end);
      }
      next_to_key = true;
      continue;
    }
    next_to_key = false;
    pending.push_back({start, end});
    pending_short = short_line;
    if (pending.size() > kMostGapLines) return walk;
  }
  walk.trailing = std::move(pending);
  walk.trailing_short = pending_short;
  return walk;
}

// A begin or end line of a private key: where its marker stands.
struct KeyLine : KeyMarker {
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
// before. A begin line's key is walked from there; where its walk took
// material and no end line stopped it, again as a key cut short's.
std::vector<KeyLine> key_lines(std::string_view text, size_t from, size_t to) {
  std::vector<KeyLine> lines;
  if (!names_private_key(text.substr(from, to - from))) return lines;
  MarkerLines around(text);
  const auto ends_a_key = [&](MarkerLines& lines_around, const KeyMarker& m) {
    return !m.begins &&
           (opens_its_line(text, m.start) || lines_around.material_before(m) || lines_around.in_key_column(m));
  };
  // Whether the end marker that stopped a walk after its material closes
  // the key: the end lines are read as they are here, apart from the
  // markers met in order. The walk stopped where a marker starts, so it is
  // found in its own bytes: no search runs on to the end of its line, which
  // on one long line of keys would be read again for every key.
  MarkerLines ahead(text);
  const auto closes = [&](const KeyWalk& walk) {
    if (walk.closing != 0) return true;
    if (walk.stop_marker == std::string_view::npos) return false;
    const std::optional<KeyMarker> end = find_key_marker(text, walk.stop_marker);
    return end && end->start == walk.stop_marker && ends_a_key(ahead, *end);
  };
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
        KeyWalk walk = walk_key<false>(text, *m, line.start, line.end);
        if (walk.material && !closes(walk)) {
          walk = walk_key<true>(text, *m, line.start, line.end);
        } else if (!walk.material && near) {
          // Read as a key cut short, its lines hold no more material than
          // they do read so (none): only what stands next to its marker.
          walk.near = around.encoded_near(*m, std::min(walk.stop_marker, line.end));
        }
        lines.push_back({*m, std::move(walk)});
      }
    } else if (ends_a_key(around, *m)) {
      lines.push_back({*m, {}});
    }
  }
  return lines;
}

// Where the material of a key's tail with no begin marker above it starts
// (`tail -n 3 deploy.pem`, a paste that starts mid-key): the lines right
// before the end marker `end` whose content in the marker's frame is
// encoded bytes alone, all of one width but the last, which may be shorter
// (an armoured key's checksum may follow it), back to the first line that is
// none of them (a prompt, a blank line, a line of another width) or starts
// before `floor`. Nothing where none of them is a wide run of key material
// as wide as a key's lines are written (a short line alone may be a word or
// an id), or where more than a log's prefix stands before the marker or
// after it on its line. The lines read hold no marker but the first, so
// the tails of a text's end markers read each line a bounded number of times.
std::optional<size_t> tail_before_end_marker(std::string_view text, const KeyMarker& end, size_t floor) {
  // The narrowest width a key's lines are wrapped at: PEM's and PGP's (70
  // for OpenSSH, 76 MIME-wrapped).
  constexpr size_t kKeyLineWidth = 64;
  const size_t look_back = std::min(end.start, Frame::kLongest + 1);
  const void* lf = memrchr(text.data() + end.start - look_back, '\n', look_back);
  if (lf == nullptr) return std::nullopt;  // the text's first line, or a prefix too long
  const size_t line_start = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  const std::string_view rest = text.substr(end.end, Frame::kLongest + 1);
  const size_t after_end = rest.find('\n');
  if (after_end == std::string_view::npos && end.end + rest.size() < text.size()) return std::nullopt;
  const Frame frame(text.substr(line_start, end.start - line_start), rest.substr(0, after_end));
  const bool armoured = text.substr(0, end.end).ends_with(" BLOCK-----");
  std::optional<size_t> first;
  bool wide = false;
  size_t last_width = 0;  // the key's last line's
  size_t width = 0;       // the lines' before it
  for (size_t next = line_start; next > floor;) {
    const size_t line_end = next - 1;
    const void* lf_before = line_end == 0 ? nullptr : memrchr(text.data(), '\n', line_end);
    const size_t start =
        lf_before == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(lf_before) - text.data()) + 1;
    if (start < floor) break;
    const std::string_view line = text.substr(start, line_end - start);
    const std::optional<Span> framed = frame.content(line);
    if (!framed) break;
    const std::string_view content = line.substr(framed->start, framed->end - framed->start);
    if (!is_base64_line(content)) break;
    const MaterialRun run = material_run(content, 0, content.size(), true);
    const bool wide_line = run.width >= kWideRun && (run.seen & kAllKinds) == kAllKinds;
    if (!looks_encoded(content, wide_line)) break;
    // An armoured key's checksum stands after its last line.
    const bool checksum = armoured && !first && content.size() <= 5 && content.starts_with('=');
    if (!checksum && last_width == 0) {
      last_width = content.size();
    } else if (!checksum) {
      if (width == 0) width = content.size();
      if (content.size() != width || width < last_width) break;
    }
    wide = wide || (wide_line && content.size() >= kKeyLineWidth);
    first = start + framed->start;
    next = start;
  }
  if (!wide) return std::nullopt;
  return first;
}

// Where the first rule puts its markers in `text`, in order. A begin line's
// key (one a mask already covers left out) is enclosed by the end line its
// walk stopped at, where material came before it, and its masks run from
// the begin marker to the end marker; with no such end line it is cut short
// past its last material, its lines read as a key cut short's are; a begin
// line with material next to it but none taken loses its marker alone. The
// lines its walk passed that carry no material part the masks and stay
// readable. Mentions neither begin nor end one. The key lines and their
// walks are found in the pieces of `cuts` through `run`.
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
  std::vector<Span> gaps;
  for (const KeyLine* begin : begins) {
    if (begin->start < reach) continue;
    while (next_end < ends.size() && ends[next_end]->start < begin->end) ++next_end;
    const KeyWalk& walk = begin->walk;
    size_t end = 0;
    gaps.clear();
    if (walk.material) {
      if (next_end < ends.size() && ends[next_end]->start == walk.stop_marker) {
        end = ends[next_end]->end;
      } else if (walk.closing != 0) {
        end = walk.closing;
      }
      gaps = walk.gaps;
      if (end != 0 && !walk.trailing.empty()) {
        // The last line before the end marker may be the key's short last line.
        const size_t kept = walk.trailing.size() - (walk.trailing_short ? 1 : 0);
        if (kept > 0) gaps.push_back({walk.trailing.front().start, walk.trailing[kept - 1].end});
      }
      if (end == 0) end = walk.end;
    } else if (walk.near) {
      end = begin->end;
    } else {
      continue;
    }
    size_t from = begin->start;
    for (const Span& gap : gaps) {
      spans.push_back({from, gap.start - 1});
      from = gap.end + 1;
    }
    spans.push_back({from, end});
    reach = end;
  }
  // End lines no begin line's key reached: the tail of a key may stand
  // right above them.
  const size_t keys = spans.size();
  size_t floor = 0;
  for (size_t i = 0; const KeyLine* end : ends) {
    while (i < keys && spans[i].end <= end->start) floor = std::max(floor, spans[i++].end);
    if (i < keys && spans[i].start <= end->start) continue;  // inside a key's mask
    if (const std::optional<size_t> tail = tail_before_end_marker(text, *end, floor)) {
      spans.push_back({*tail, end->end});
    }
    floor = end->end;
  }
  std::inplace_merge(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(keys), spans.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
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
