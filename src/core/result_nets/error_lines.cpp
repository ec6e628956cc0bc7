#include "core/result_nets/error_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "core/regex/regex.hpp"
#include "core/result_nets/view_table.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::result_nets {
namespace {

using text::LineWithEnd;

// The signal words and "conflict" in one case-insensitive alternation, and
// the compiler codes, which are case-sensitive. "segmentation fault" stays
// on one line.
const regex::Regex& signal_re() {
  static const regex::Regex re(
      R"((?i:error|fatal|failed|failure|exception|panic|traceback|abort|denied|rejected|conflict|)"
      R"(segmentation[ \t]+fault)|\b(?:E\d{4}|TS\d{4,5}|CS\d{4})\b)");
  return re;
}

// The signal words as they stand in text, lower-cased: every error line
// has one, so none of them tells two error lines apart.
constexpr std::array<std::string_view, 20> kSignalWords = {
    "error",     "errors",    "fatal",    "failed",   "failure",      "failures", "exception",
    "exceptions", "panic",    "panicked", "traceback", "abort",       "aborted",  "aborting",
    "denied",    "rejected",  "conflict", "conflicts", "segmentation", "fault"};

// Whether a compiler code may start at `at` (an "E", "TS" or "CS" of
// `prefix` bytes): no word byte before it and digits after it, where a byte
// past ASCII may open a digit of another script.
bool may_open_code(std::string_view text, size_t at, size_t prefix) {
  if (at > 0 && text::is_ascii_word_byte(text[at - 1])) return false;
  for (size_t i = at + prefix; i < at + prefix + 4; ++i) {
    if (i >= text.size()) return false;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return true;
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a compiler code (E0308, TS2304, CS1002) may stand in the text.
bool may_hold_code(std::string_view text) {
  for (size_t at = text.find('E'); at != std::string_view::npos; at = text.find('E', at + 1)) {
    if (may_open_code(text, at, 1)) return true;
  }
  for (size_t at = text.find('S'); at != std::string_view::npos; at = text.find('S', at + 1)) {
    if (at > 0 && (text[at - 1] == 'T' || text[at - 1] == 'C') && may_open_code(text, at - 1, 2)) return true;
  }
  return false;
}

// Bytes of the word character at `i`, or 0 when none starts there: ASCII
// letters, digits and "_", and Unicode letters and digits (not quotes or
// other punctuation, which gcc, for one, puts around names).
size_t word_char_at(std::string_view s, size_t i) {
  const char c = s[i];
  if (static_cast<unsigned char>(c) < 0x80) return text::is_ascii_word_byte(c) ? 1 : 0;
  const text::Decoded d = text::decode_at(s, i);
  return text::is_alphanumeric(d.value) ? d.size : 0;
}

// Whether a letter or digit ends right before `i`; "_" separates the words
// of a snake_case name ("on_failure").
bool letter_or_digit_before(std::string_view s, size_t i) {
  if (i == 0) return false;
  const char c = s[i - 1];
  if (static_cast<unsigned char>(c) < 0x80) return c != '_' && text::is_ascii_word_byte(c);
  return text::is_alphanumeric(text::decode_before(s, i).value);
}

constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The lengths and first letters of the signal words, a bit each: most
// words have another length or initial and need no comparison.
constexpr std::pair<uint32_t, uint32_t> kSignalShapes = [] {
  uint32_t lengths = 0, initials = 0;
  for (std::string_view w : kSignalWords) {
    lengths |= uint32_t{1} << w.size();
    initials |= uint32_t{1} << (w[0] - 'a');
  }
  return std::make_pair(lengths, initials);
}();

bool is_signal_word(std::string_view word) {
  if (word.size() >= 32 || (kSignalShapes.first >> word.size() & 1) == 0) return false;
  if (word[0] < 'a' || word[0] > 'z' || (kSignalShapes.second >> (word[0] - 'a') & 1) == 0) return false;
  return std::find(kSignalWords.begin(), kSignalWords.end(), word) != kSignalWords.end();
}

// Whether a signal word ending at `end` (its plural or past form included)
// names a count: "errors=0", `failures="1"`, "Failures: 2". A summary prints
// those itself; they are no error of their own.
bool names_count(std::string_view text, size_t end) {
  while (end < text.size() && (is_lower(text[end]) || is_upper(text[end]))) ++end;
  const auto skip_blanks = [&] {
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  };
  skip_blanks();
  if (end >= text.size() || (text[end] != '=' && text[end] != ':')) return false;
  ++end;
  skip_blanks();
  if (end < text.size() && (text[end] == '"' || text[end] == '\'')) ++end;
  return end < text.size() && text[end] >= '0' && text[end] <= '9';
}

// Whether a signal word starting at `start` follows a count of zero: "0
// failed", "0 errors", "00 failures". Nothing failed there; a real count
// ("3 failed", "10 errors") still signals.
bool follows_zero_count(std::string_view text, size_t start) {
  size_t at = start;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  if (at == start) return false;
  const size_t digits_end = at;
  while (at > 0 && text[at - 1] == '0') --at;
  if (at == digits_end || at == 0) return at != digits_end;
  // "1,000 failed" and "2.0 errors" are no zeros.
  const char before = text[at - 1];
  if ((before == ',' || before == '.') && at >= 2 && text[at - 2] >= '0' && text[at - 2] <= '9') return false;
  return !text::is_ascii_word_byte(before);
}

// Whether a match of signal_re is a compiler code rather than a signal word:
// no signal word starts with "cs", "ts", or "e" and no letter, so the first
// bytes of a match tell which it is.
bool is_code(std::string_view match) {
  return match.size() >= 2 && ((match[0] == 'C' && match[1] == 'S') || (match[0] == 'T' && match[1] == 'S') ||
                               (match[0] == 'E' && !is_lower(match[1]) && !is_upper(match[1])));
}

// The run of ASCII letters after the blanks from `end` on, or before the
// blanks that end at `start`: the word next to another, none when no blank
// stands between them.
std::string_view word_after(std::string_view text, size_t end) {
  size_t at = end;
  while (at < text.size() && text::is_ascii_blank(text[at])) ++at;
  if (at == end) return {};
  const size_t from = at;
  while (at < text.size() && text::is_ascii_letter(text[at])) ++at;
  return text.substr(from, at - from);
}
std::string_view word_before(std::string_view text, size_t start) {
  size_t at = start;
  while (at > 0 && text::is_ascii_blank(text[at - 1])) --at;
  if (at == start) return {};
  const size_t to = at;
  while (at > 0 && text::is_ascii_letter(text[at - 1])) --at;
  return text.substr(at, to - at);
}

// Whether the match of "conflict" at `whole` names a conflict that stopped
// a merge, an update or a commit, as version-control tools print it:
// "CONFLICT" in capitals ("CONFLICT (content): Merge conflict in src/c.rs",
// "CONFLICT (modify/delete): ..."), a conflict with the place or the way it
// came up after it ("Merge conflict in", "conflicts while merging", "Tree
// conflict on", "Conflict discovered in", "1 conflicts encountered"), or an
// unresolved one ("Status: Unresolved Conflict", "had a conflict"). The word
// alone is prose as often ("resolve all conflicts", a branch named
// "conflict/a"), and "conflicting" or "conflicted" describe rather than
// report; no conflict, zero conflicts and a count of them are none.
bool signals_conflict(std::string_view text, const regex::Match& whole) {
  static constexpr std::array<std::string_view, 8> kHappened = {"in",    "on",         "while",    "during",
                                                                "found", "discovered", "detected", "encountered"};
  static constexpr std::array<std::string_view, 2> kUnresolved = {"unresolved", "had"};
  static constexpr std::array<std::string_view, 2> kNone = {"no", "without"};
  const auto listed = [](const auto& words, std::string_view word) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text::eq_ignore_ascii_case(w, word); });
  };
  // The word itself, "conflict" or "conflicts": a part of a longer word or
  // name ("conflicting", "merge_conflict", "MergeConflict") reports nothing.
  if (letter_or_digit_before(text, whole.start) || (whole.start > 0 && text[whole.start - 1] == '_')) return false;
  size_t end = whole.end;
  if (end < text.size() && (text[end] == 's' || text[end] == 'S')) ++end;
  if (end < text.size() && word_char_at(text, end) > 0) return false;
  if (names_count(text, whole.end) || follows_zero_count(text, whole.start)) return false;
  const std::string_view before = word_before(text, whole.start);
  if (listed(kNone, before)) return false;
  const std::string_view word = text.substr(whole.start, end - whole.start);
  if (std::none_of(word.begin(), word.end(), is_lower)) return true;
  if (listed(kHappened, word_after(text, end)) || listed(kUnresolved, before)) return true;
  return !before.empty() &&
         listed(kUnresolved, word_before(text, static_cast<size_t>(before.data() - text.data())));
}

// Whether the signal word matched at `whole` is a piece of a name rather
// than a word of the message: of a snake_case identifier ("error_handler",
// "test_error_handling", "EXIT_FAILURE"), a camelCase one ("errorHandler"),
// a file name or a path ("docs/failures.md", "src/error/mod.rs"), or a
// package, tag or option name ("error-chain", "error-pages-1.0",
// "non-fatal"). A name in capitals joined by other bytes than "_" is a
// log level's tag ("[ERROR/MainProcess]"), and a name that ends in the word
// after a dot is an exception's class ("java.lang.NullPointerException").
bool inside_name(std::string_view text, const regex::Match& whole) {
  size_t end = whole.end;
  bool hump = false;
  while (end < text.size() && text::is_ascii_letter(text[end])) {
    hump = hump || (is_upper(text[end]) && is_lower(text[end - 1]));
    ++end;
  }
  if ((end < text.size() && text[end] == '_') || (whole.start > 0 && text[whole.start - 1] == '_')) return true;
  if (std::none_of(whole.text.begin(), whole.text.end(), is_lower)) return false;
  if (hump) return true;
  if (end + 1 < text.size() && (text[end] == '-' || text[end] == '.' || text[end] == '/') &&
      word_char_at(text, end + 1) > 0) {
    return true;
  }
  if (whole.start == 0) return false;
  const char before = text[whole.start - 1];
  return before == '/' || (before == '-' && letter_or_digit_before(text, whole.start - 1));
}

// Whether a match of signal_re in `text` is a signal: a code always; a word
// when no letter or digit precedes it, or when it is capitalised and closes
// a CamelCase name, and it neither names a count, follows a count of zero,
// closes a markup element nor stands inside a name; "conflict" where it
// reports one.
bool accepted(std::string_view text, const regex::Match& whole) {
  if (is_code(whole.text)) return true;
  // A closing tag ("</failure>") only ends the element that holds the message.
  if (whole.start >= 2 && text.substr(whole.start - 2, 2) == "</") return false;
  if ((whole.text[0] | 0x20) == 'c') return signals_conflict(text, whole);
  const bool starts_word = !letter_or_digit_before(text, whole.start) ||
                           (whole.text.size() > 1 && is_upper(whole.text[0]) && is_lower(whole.text[1]));
  return starts_word && !names_count(text, whole.end) && !follows_zero_count(text, whole.start) &&
         !inside_name(text, whole);
}

// What each byte value is to a word: an ASCII word byte, the backslash of
// an escape, another ASCII byte, or part of a longer character, which is
// decoded to tell.
enum class ByteKind : uint8_t { Other, Word, Wide, Backslash };
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (size_t b = 0; b < 256; ++b) {
    kinds[b] = b >= 0x80 ? ByteKind::Wide
                         : (text::is_ascii_word_byte(static_cast<char>(b)) ? ByteKind::Word : ByteKind::Other);
  }
  kinds['\\'] = ByteKind::Backslash;
  return kinds;
}();

// Calls visit(word) for each word of `text` (already lower-cased).
// The escapes of a JSON or C string ("\n", "\t") separate words: in
// "FAIL\tbroken" the word is "broken", not "tbroken". Runs of ASCII bytes
// are stepped over by the table alone: this loop reads every byte of the
// slices and results the error net looks at. The byte after the text
// must be readable and no word byte (a line end, a string's closing NUL).
// A visit that returns a bool ends the walk by returning false.
template <class Visit>
void for_each_word(std::string_view text, Visit&& visit) {
  const size_t n = text.size();
  const auto kind_at = [&](size_t i) { return kByteKinds[static_cast<unsigned char>(text[i])]; };
  size_t i = 0;
  while (i < n) {
    const ByteKind kind = kind_at(i);
    if (kind == ByteKind::Other) {
      ++i;
      continue;
    }
    if (kind == ByteKind::Backslash) {
      const bool escape = i + 1 < n && std::string_view("ntrbfu").find(text[i + 1]) != std::string_view::npos;
      i += escape ? 2 : 1;
      continue;
    }
    const size_t start = i;
    for (;;) {
      // The byte at text[n] is no word byte: the run needs no bound test of
      // its own.
      while (kind_at(i) == ByteKind::Word) ++i;
      if (i >= n || kind_at(i) != ByteKind::Wide) break;
      const size_t step = word_char_at(text, i);
      if (step == 0) break;
      i += step;
    }
    if (i == start) {
      ++i;  // a byte of a character that is no letter or digit
      continue;
    }
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::string_view>, bool>) {
      if (!visit(text.substr(start, i - start))) return;
    } else {
      visit(text.substr(start, i - start));
    }
  }
}

// A date and time opening a line, as log writers print it ("2024-03-01
// 10:00:02.5 UTC", "[2024-03-01T10:00:02Z]", "Jan  5 10:00:00"): a summary
// row that drops it still keeps what the line says. Matched lower-cased.
const regex::Regex& leading_timestamp_re() {
  static const regex::Regex re(
      R"(^[ \t]*\[?(?:\d{4}[-/]\d{2}[-/]\d{2}[t ]\d{2}:\d{2}:\d{2}(?:[.,]\d+)?(?:z|[+-]\d{2}:?\d{2})?)"
      R"((?: [a-z]{3,4}\b)?|[a-z]{3} +\d{1,2} \d{2}:\d{2}:\d{2})\]?)");
  return re;
}

// Whether leading_timestamp_re may match the (lower-cased) line: past the
// blanks and an opening bracket, a digit (of any script: a byte past ASCII
// may open one) or three letters and a space.
bool may_open_with_timestamp(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '[') ++i;
  if (i >= line.size()) return false;
  const unsigned char first = static_cast<unsigned char>(line[i]);
  if ((first >= '0' && first <= '9') || first >= 0x80) return true;
  return i + 3 < line.size() && is_lower(line[i]) && is_lower(line[i + 1]) && is_lower(line[i + 2]) &&
         line[i + 3] == ' ';
}

// Whether a word tells a reader something: three bytes or more with two
// letters at least (so "utc" does, "01t10" and "000002z" of a timestamp do
// not) and not a hex id, or a compiler code such as "e0308".
bool says_something(std::string_view word) {
  if (word.size() < 3) return false;
  // Most words open with two ASCII letters: one look at each byte tells a
  // hex id (hex digits only, a digit among them) from a word.
  if (is_lower(word[0]) && is_lower(word[1])) {
    bool digit = false;
    for (const char c : word) {
      if (c >= '0' && c <= '9') digit = true;
      else if (c < 'a' || c > 'f') return true;
    }
    return !digit;
  }
  static const regex::Regex code(R"(^(?:e\d{4}|ts\d{4,5}|cs\d{4})$)");
  size_t letters = 0;
  for (size_t i = 0; i < word.size() && letters < 2;) {
    const char c = word[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      letters += (c >= 'a' && c <= 'z') ? 1 : 0;
      ++i;
      continue;
    }
    const text::Decoded d = text::decode_at(word, i);
    letters += text::is_alphabetic(d.value) ? 1 : 0;
    i += std::max<size_t>(d.size, 1);
  }
  // Every code opens with "e", "ts" or "cs"; most short words are numbers.
  if (letters < 2) return (word[0] == 'e' || word[0] == 't' || word[0] == 'c') && code.is_match(word);
  // A run of hex digits with digits in it is an id (a request, a commit, a
  // container): it names an instance, not what happened.
  const bool hex = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  return !hex || std::none_of(word.begin(), word.end(), text::is_ascii_digit);
}

// Whether `word` (a view into `line`) names a field: a JSON key (`"msg":`),
// a key before "=" (`level=`, `type="x"`) or a markup tag (`<div`). Records
// shrunk to their values keep what they say without their field names.
bool names_field(std::string_view line, std::string_view word) {
  const size_t start = static_cast<size_t>(word.data() - line.data());
  // A tag name: "<div", "</span".
  if (start >= 1 && (line[start - 1] == '<' || (line[start - 1] == '/' && start >= 2 && line[start - 2] == '<'))) {
    return true;
  }
  size_t at = start + word.size();
  if (at < line.size() && line[at] == '=') return at + 1 >= line.size() || line[at + 1] != '=';
  if (at >= line.size() || line[at] != '"') return false;
  ++at;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == ':';
}

// Whether `word` (a view into the lower-cased `line`) names the month or
// the day of a date: "may" of Redis's "01 May 2024 10:00:01", "jan" of
// "Jan  5" or "15-Jan-2024", "mon" of "Mon, 15 Jan". Like the date's
// numbers, it says when, not what happened: a row that drops the date
// keeps the line. The same word elsewhere ("this may fail") still counts.
bool names_date_part(std::string_view line, std::string_view word) {
  static constexpr std::array<std::string_view, 24> kMonths = {
      "jan",     "feb",      "mar",   "apr",   "may",  "jun",  "jul",    "aug",
      "sep",     "sept",     "oct",   "nov",   "dec",  "january", "february", "march",
      "april",   "june",     "july",  "august", "september", "october", "november", "december"};
  static constexpr std::array<std::string_view, 14> kDays = {
      "mon", "tue", "wed", "thu", "fri", "sat", "sun",
      "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  if (word.size() < 3 || word.size() > 9) return false;
  // The first two letters of every name, a bit each: most words of a line
  // open otherwise and need no comparison with the lists.
  static constexpr std::array<uint32_t, 26> kOpenings = [] {
    std::array<uint32_t, 26> openings{};
    for (std::string_view name : kMonths) openings[name[0] - 'a'] |= uint32_t{1} << (name[1] - 'a');
    for (std::string_view name : kDays) openings[name[0] - 'a'] |= uint32_t{1} << (name[1] - 'a');
    return openings;
  }();
  if (!is_lower(word[0]) || !is_lower(word[1]) || (kOpenings[word[0] - 'a'] >> (word[1] - 'a') & 1) == 0) {
    return false;
  }
  const auto listed = [](const auto& names, std::string_view w) {
    return std::find(names.begin(), names.end(), w) != names.end();
  };
  const bool month = listed(kMonths, word);
  if (!month && !listed(kDays, word)) return false;
  const size_t start = static_cast<size_t>(word.data() - line.data());
  const size_t end = start + word.size();
  // The separator of a date's parts: blanks, or one "-", "/" or ".", a
  // weekday's "," before them.
  size_t after = end;
  if (!month && after < line.size() && line[after] == ',') ++after;
  const size_t blanks_from = after;
  while (after < line.size() && line[after] == ' ') ++after;
  const auto joins_parts = [](char c) { return c == '-' || c == '/' || c == '.'; };
  if (after == blanks_from && after < line.size() && joins_parts(line[after])) ++after;
  const bool separated_after = after > end;
  if (separated_after && after < line.size()) {
    if (text::is_ascii_digit(line[after])) return true;
    if (!month) {
      // A weekday before the month's name: "mon jan 15".
      size_t name_end = after;
      while (name_end < line.size() && is_lower(line[name_end])) ++name_end;
      const std::string_view next = line.substr(after, name_end - after);
      if (listed(kMonths, next)) return true;
    }
  }
  if (!month) return false;
  size_t before = start;
  while (before > 0 && line[before - 1] == ' ') --before;
  if (before == start && before > 0 && joins_parts(line[before - 1])) --before;
  return before < start && before > 0 && text::is_ascii_digit(line[before - 1]);
}

// Where leading_timestamp_re's match in the lowered line ends (0 when it
// does not match), read byte by byte; nothing when the reading meets a byte
// past ASCII, which the pattern's digit and word-boundary classes may take
// otherwise. Every line of a log is asked, and the pattern costs hundreds of
// instructions a line.
std::optional<size_t> ascii_timestamp_end(std::string_view s) {
  const size_t n = s.size();
  bool wide = false;
  // The byte at k, -1 past the end; a byte past ASCII stops the reading.
  const auto at = [&](size_t k) -> int {
    if (k >= n) return -1;
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c >= 0x80) wide = true;
    return c;
  };
  const auto digit = [&](size_t k) {
    const int c = at(k);
    return c >= '0' && c <= '9';
  };
  const auto letter = [&](size_t k) {
    const int c = at(k);
    return c >= 'a' && c <= 'z';
  };
  const auto digits = [&](size_t k, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!digit(k + i)) return false;
    }
    return true;
  };
  // "hh:mm:ss" from k.
  const auto clock = [&](size_t k) { return digits(k, 2) && at(k + 2) == ':' && digits(k + 3, 2) && at(k + 5) == ':' && digits(k + 6, 2); };
  size_t k = 0;
  while (at(k) == ' ' || at(k) == '\t') ++k;
  if (at(k) == '[') ++k;
  if (digit(k)) {
    // 2024-03-01t10:00:02, a fraction, a zone, a zone's name.
    const auto joins = [&](size_t i) { return at(i) == '-' || at(i) == '/'; };
    if (!(digits(k, 4) && joins(k + 4) && digits(k + 5, 2) && joins(k + 7) && digits(k + 8, 2) &&
          (at(k + 10) == 't' || at(k + 10) == ' ') && clock(k + 11))) {
      return wide ? std::nullopt : std::optional<size_t>(0);
    }
    k += 19;
    if (at(k) == '.' || at(k) == ',') {
      size_t j = k + 1;
      while (digit(j)) ++j;
      if (j > k + 1) k = j;
    }
    if (at(k) == 'z') {
      ++k;
    } else if ((at(k) == '+' || at(k) == '-') && digits(k + 1, 2)) {
      const size_t j = k + 3;
      if (at(j) == ':') {
        if (digits(j + 1, 2)) k = j + 3;
      } else if (digits(j, 2)) {
        k = j + 2;
      }
    }
    if (at(k) == ' ') {
      size_t run = 0;
      while (run < 5 && letter(k + 1 + run)) ++run;
      if (run == 3 || run == 4) {
        // The name ends a word: no word byte after it.
        const int after = at(k + 1 + run);
        const bool word = (after >= '0' && after <= '9') || (after >= 'a' && after <= 'z') ||
                          (after >= 'A' && after <= 'Z') || after == '_';
        if (!word && after < 0x80) k += 1 + run;
      }
    }
  } else if (letter(k)) {
    // "jan  5 10:00:00".
    if (!(letter(k + 1) && letter(k + 2) && at(k + 3) == ' ')) return wide ? std::nullopt : std::optional<size_t>(0);
    k += 3;
    while (at(k) == ' ') ++k;
    if (!digit(k)) return wide ? std::nullopt : std::optional<size_t>(0);
    k += digit(k + 1) ? 2 : 1;
    if (!(at(k) == ' ' && clock(k + 1))) return wide ? std::nullopt : std::optional<size_t>(0);
    k += 9;
  } else {
    return wide ? std::nullopt : std::optional<size_t>(0);
  }
  if (at(k) == ']') ++k;
  return wide ? std::nullopt : std::optional<size_t>(k);
}

}  // namespace

size_t leading_timestamp_end(std::string_view lowered) {
  if (!may_open_with_timestamp(lowered)) return 0;
  if (const std::optional<size_t> end = ascii_timestamp_end(lowered)) return *end;
  const std::optional<regex::Match> stamp = leading_timestamp_re().find(lowered);
  return stamp ? stamp->end : 0;
}

namespace {

// Where the date and time that opens a lowered line ends; 0 when none does.
size_t timestamp_end(std::string_view lowered) { return leading_timestamp_end(lowered); }

// How many of a line's distinctive words a row must hold to keep the line:
// three quarters, rounded up, which leaves room for the markup and field
// words a row drops ("div", "output") but not for its substance.
constexpr size_t words_needed(size_t words) { return (3 * words + 3) / 4; }

// Appends the distinctive words of an already lower-cased line to
// `distinct`, as views of it, each once and in order (see
// distinctive_words). With `every`, each word of the whole line that says
// something and is no signal word (the only ones a word set of distinctive
// words can hold) goes there, repeats included: what a search of the line
// for such a set would meet. The byte after the line must be readable and no
// word byte, as for_each_word needs.
void collect_line_words(std::string_view lowered, std::vector<std::string_view>& distinct,
                        std::vector<std::string_view>* every = nullptr) {
  // The distinctive words are those of the line less its opening date and
  // time. That ends on a character boundary and on no backslash, so the words
  // past it are the line's own, but for the tail of a word it cuts.
  const size_t skip = timestamp_end(lowered);
  const std::string_view rest = lowered.substr(skip);
  const size_t first = distinct.size();
  // About one word in eight bytes of a line is kept: room for them at once.
  distinct.reserve(first + lowered.size() / 8);
  // A bit per shape (first, middle and last byte, length) of the words
  // taken so far: a word of a shape not yet seen is new without a
  // comparison. Long lines hold dozens of words: 256 bits keep one rare.
  std::array<uint64_t, 4> shapes{};
  // The last word taken of each shape, by its place in `distinct` (read only
  // where its shape bit is set): a word met again (a line's host, its
  // paths) is told at once by one comparison.
  std::array<uint32_t, 256> last_of_shape;
  // Past a few dozen words every shape is taken and the words taken are
  // looked up in a table of their own: a line that is a whole build log
  // (its line feeds lost, or escaped in a JSON record) holds a word for
  // every few bytes, and a scan of those taken for each new one would cost
  // the square of the line.
  constexpr size_t kScannedWords = 64;
  std::optional<ViewTable> taken;
  for_each_word(lowered, [&](std::string_view word) {
    const bool telling = says_something(word) && !is_signal_word(word);
    if (every != nullptr && telling) every->push_back(word);
    const size_t start = static_cast<size_t>(word.data() - lowered.data());
    if (start + word.size() <= skip) return;
    const bool cut = start < skip;
    if (cut) word = lowered.substr(skip, start + word.size() - skip);
    if (!(cut ? says_something(word) && !is_signal_word(word) : telling) || names_field(rest, word) ||
        names_date_part(lowered, word)) {
      return;
    }
    const size_t key = (static_cast<unsigned char>(word.front()) * 7u + static_cast<unsigned char>(word.back()) * 3u +
                        word.size() * 29u + static_cast<unsigned char>(word[word.size() / 2]) * 11u) & 255u;
    uint64_t& bits = shapes[key >> 6];
    const uint64_t shape = uint64_t{1} << (key & 63u);
    const bool shape_taken = (bits & shape) != 0;
    if (shape_taken && distinct[last_of_shape[key]] == word) return;
    if (!taken && distinct.size() - first > kScannedWords) {
      taken.emplace(2 * kScannedWords);
      for (size_t i = first; i < distinct.size(); ++i) taken->add(distinct[i]);
    }
    if (taken ? !taken->insert(word)
              : shape_taken && std::find(distinct.begin() + static_cast<std::ptrdiff_t>(first), distinct.end(),
                                         word) != distinct.end()) {
      return;
    }
    bits |= shape;
    last_of_shape[key] = static_cast<uint32_t>(distinct.size());
    distinct.push_back(word);
  });
}

// A set of words and a quick test that most words outside it fail: a bit
// per mix of the first, middle and last byte and the length of its words,
// read before any hashing (the words of a log share their first bytes and
// lengths too often for those alone). The set views the words it was given.
class WordSet {
 public:
  explicit WordSet(const std::vector<std::vector<std::string_view>>& words) : table_(total_of(words)) {
    for (const std::vector<std::string_view>& line_words : words) {
      for (std::string_view w : line_words) {
        if (w.empty()) continue;
        sieve_.set(sieve_key(w));
        table_.add(w);
        shortest_ = std::min(shortest_, w.size());
        longest_ = std::max(longest_, w.size());
      }
    }
  }
  // The number of a lower-case word (in order of first insertion), or
  // nothing.
  [[nodiscard]] std::optional<size_t> find(std::string_view word) const {
    // Most words of a text are shorter than any asked (numbers, "a", "to").
    if (word.size() < shortest_ || word.size() > longest_ || !sieve_.test(sieve_key(word))) return std::nullopt;
    const uint32_t number = table_.find(word);
    if (number == ViewTable::kEmpty) return std::nullopt;
    return number;
  }
  [[nodiscard]] size_t size() const { return table_.size(); }

 private:
  static constexpr unsigned kSieveBits = 16;
  static size_t total_of(const std::vector<std::vector<std::string_view>>& words) {
    size_t total = 0;
    for (const std::vector<std::string_view>& line_words : words) total += line_words.size();
    return total;
  }
  static size_t sieve_key(std::string_view w) {
    const auto byte = [&](size_t i) { return uint32_t{static_cast<unsigned char>(w[i])}; };
    const uint32_t mix = (byte(0) << 24) ^ (byte(w.size() / 2) << 16) ^ (byte(w.size() - 1) << 8) ^
                         static_cast<uint32_t>(w.size());
    return (mix * 0x9E3779B1u) >> (32 - kSieveBits);
  }

  std::bitset<size_t{1} << kSieveBits> sieve_;
  size_t shortest_ = SIZE_MAX;  // the lengths of the words, when there are any
  size_t longest_ = 0;
  ViewTable table_;  // the words, numbered in order of first insertion
};

// Lines that stand one after the other in one text, lowered at once: each
// line is read in place, its line end (or the text's closing NUL) after it,
// as for_each_word needs.
class LoweredLines {
 public:
  explicit LoweredLines(const std::vector<LineWithEnd>& lines) {
    if (lines.empty()) return;
    base_ = lines.front().content.data();
    const LineWithEnd& last = lines.back();
    text_.assign(base_, static_cast<size_t>(last.end.data() + last.end.size() - base_));
    for (char& c : text_) c = text::ascii_to_lower(c);
  }
  LoweredLines(const LoweredLines&) = delete;
  LoweredLines& operator=(const LoweredLines&) = delete;

  // The lowered content of `line`, one of the lines given.
  [[nodiscard]] std::string_view line(const LineWithEnd& line) const {
    return std::string_view(text_).substr(static_cast<size_t>(line.content.data() - base_), line.content.size());
  }

 private:
  const char* base_ = nullptr;
  std::string text_;
};

// Calls visit(word number) for each word of a lowered line that `asked`
// holds.
template <class Visit>
void for_each_asked_word(std::string_view lowered_line, const WordSet& asked, Visit&& visit) {
  for_each_word(lowered_line, [&](std::string_view word) {
    if (const std::optional<size_t> w = asked.find(word)) visit(*w);
  });
}

// Words gathered line by line while the lines were read for other ends:
// those of slice line lines[k] stand from starts[k] to starts[k + 1].
struct GatheredWords {
  std::span<const size_t> lines;  // rising
  std::vector<std::string_view> words;
  std::vector<size_t> starts{0};
};

// Which lines of a text hold which of the words asked about: for each such
// word, the sorted numbers of the lines holding it.
class WordIndex {
 public:
  // With `by_line`, each line's words are kept too (words_of).
  // `lowered_lines`, when given, holds the lines lowered already.
  WordIndex(const std::vector<LineWithEnd>& lines, const WordSet& asked, bool by_line = false,
            const LoweredLines* lowered_lines = nullptr)
      : asked_(asked), starts_(asked.size() + 1, 0) {
    if (by_line) line_starts_.assign(lines.size() + 1, 0);
    // Each (word, line) pair once, in line order; then grouped by word into
    // one array, so that no word needs a list of its own.
    std::vector<uint32_t> last_line(asked.size(), UINT32_MAX);
    std::vector<std::pair<uint32_t, uint32_t>> met;
    std::optional<LoweredLines> own;
    if (lowered_lines == nullptr) lowered_lines = &own.emplace(lines);
    for (uint32_t n = 0; n < lines.size(); ++n) {
      for_each_asked_word(lowered_lines->line(lines[n]), asked_, [&](size_t w) {
        if (last_line[w] == n) return;
        last_line[w] = n;
        met.emplace_back(static_cast<uint32_t>(w), n);
        ++starts_[w + 1];
        if (by_line) {
          line_words_.push_back(static_cast<uint32_t>(w));
          ++line_starts_[n + 1];
        }
      });
    }
    for (size_t w = 1; w < starts_.size(); ++w) starts_[w] += starts_[w - 1];
    lines_.resize(met.size());
    std::vector<uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (const auto& [w, n] : met) lines_[fill[w]++] = n;
    for (size_t n = 1; n < line_starts_.size(); ++n) line_starts_[n] += line_starts_[n - 1];
  }
  WordIndex(const WordIndex&) = delete;
  WordIndex& operator=(const WordIndex&) = delete;

  // The numbers of the asked words line n holds, each once (an index built
  // by line).
  // Whether it was built by line, so that words_of answers.
  [[nodiscard]] bool by_line() const { return !line_starts_.empty(); }
  [[nodiscard]] std::span<const uint32_t> words_of(size_t n) const {
    return std::span<const uint32_t>(line_words_).subspan(line_starts_[n], line_starts_[n + 1] - line_starts_[n]);
  }

  // The first line that holds at least `needed` of the words (each once).
  [[nodiscard]] std::optional<uint32_t> line_holding(const std::vector<std::string_view>& words,
                                                     size_t needed) const {
    std::optional<uint32_t> first;
    for_each_line_holding(words, needed, 0, [&](uint32_t line, size_t) {
      first = line;
      return false;
    });
    return first;
  }

  // Calls visit(line, held) for each line from `from` on that holds at
  // least `needed` of the words (each once), in rising order, `held` being
  // how many it holds; a visit that returns false ends the walk.
  template <class Visit>
  void for_each_line_holding(const std::vector<std::string_view>& words, size_t needed, size_t from,
                             Visit&& visit) const {
    if (needed == 0 || needed > words.size()) return;
    std::vector<std::span<const uint32_t>> lists;
    lists.reserve(words.size());
    for (std::string_view w : words) {
      const std::optional<size_t> i = asked_.find(w);
      if (i && starts_[*i + 1] > starts_[*i]) lists.push_back(postings(*i));
    }
    if (lists.size() < needed) return;
    // A line holding `needed` of the words holds one of any
    // `words.size() - needed + 1` of them: the rarest ones name the
    // candidates, met in rising line order by merging their sorted lists.
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const size_t absent = words.size() - lists.size();
    const size_t probes = words.size() - needed + 1 - absent;
    const auto skip_to = [](std::span<const uint32_t>& list, size_t line) {
      list = list.subspan(static_cast<size_t>(std::lower_bound(list.begin(), list.end(), line) - list.begin()));
    };
    if (from > 0) {
      for (std::span<const uint32_t>& list : lists) skip_to(list, from);
    }
    // Each list is what is left of it past the lines already looked at.
    for (;;) {
      uint32_t line = UINT32_MAX;
      for (size_t i = 0; i < probes; ++i) {
        if (!lists[i].empty()) line = std::min(line, lists[i].front());
      }
      if (line == UINT32_MAX) break;
      // Candidates rise, so every cursor only moves forward; a cursor left
      // behind when the count is settled moves on at a later candidate.
      size_t held = 0;
      for (size_t i = 0; i < lists.size(); ++i) {
        skip_to(lists[i], line);
        if (!lists[i].empty() && lists[i].front() == line) ++held;
        if (held + (lists.size() - i - 1) < needed) break;
      }
      if (held >= needed && !visit(line, held)) return;
      for (size_t i = 0; i < probes; ++i) {
        if (!lists[i].empty() && lists[i].front() == line) lists[i] = lists[i].subspan(1);
      }
    }
  }

 private:
  // The rising numbers of the lines holding asked word w.
  [[nodiscard]] std::span<const uint32_t> postings(size_t w) const {
    return std::span<const uint32_t>(lines_).subspan(starts_[w], starts_[w + 1] - starts_[w]);
  }

  const WordSet& asked_;
  // The lines of each asked word, word after word: those of word w stand
  // from starts_[w] to starts_[w + 1].
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> lines_;
  // Each line's words, line after line: those of line n stand from
  // line_starts_[n] to line_starts_[n + 1].
  std::vector<uint32_t> line_words_;
  std::vector<uint32_t> line_starts_;
};

// The numbers of the lines the quick test finds a signal word or code in:
// every line that carries a signal, and some that do not.
// Lines are tested a block at a time, halving a block that may hold one:
// a signal never spans a line end and a line end bounds a word or code as
// the end of a text does, so a block without any has lines without any,
// and one test answers for many short lines.
std::vector<size_t> candidate_lines(const std::vector<LineWithEnd>& lines) {
  constexpr size_t kBlock = 8;
  std::vector<size_t> found;
  // The lines from `first` up to `last` (exclusive), one text in the slice.
  const auto test = [&](const auto& self, size_t first, size_t last) -> void {
    if (last - first == 1) {
      if (may_carry_error_signal(lines[first].content)) found.push_back(first);
      return;
    }
    const char* const begin = lines[first].content.data();
    const LineWithEnd& tail = lines[last - 1];
    if (!may_carry_error_signal(
            std::string_view(begin, static_cast<size_t>(tail.content.data() + tail.content.size() - begin)))) {
      return;
    }
    const size_t middle = first + (last - first) / 2;
    self(self, first, middle);
    self(self, middle, last);
  };
  for (size_t n = 0; n < lines.size(); n += kBlock) test(test, n, std::min(lines.size(), n + kBlock));
  return found;
}

// The slice lines the rows of a text repeat, trimmed: the slice lines of
// each distinct trimmed text, rising, and the text of each row. Built once
// for all a result's repeats tell: which rows stand for which line, and
// where the result stands in the slice.
class RepeatedLines {
 public:
  RepeatedLines(const std::vector<LineWithEnd>& slice, const std::vector<LineWithEnd>& rows) : texts_(slice.size()) {
    std::vector<uint32_t> text_of(slice.size(), ViewTable::kEmpty);
    std::bitset<1024> lengths;
    for (size_t i = 0; i < slice.size(); ++i) {
      const std::string_view t = text::trim(slice[i].content);
      if (t.empty()) continue;
      text_of[i] = texts_.add(t);
      lengths.set(t.size() % lengths.size());
    }
    // The slice lines of text t stand from line_starts_[t] to
    // line_starts_[t + 1] in lines_, the rows that repeat it from
    // row_starts_[t] to row_starts_[t + 1] in rows_.
    line_starts_.assign(texts_.size() + 1, 0);
    row_starts_.assign(texts_.size() + 1, 0);
    for (const uint32_t t : text_of) {
      if (t != ViewTable::kEmpty) ++line_starts_[t + 1];
    }
    text_of_row_.assign(rows.size(), ViewTable::kEmpty);
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string_view t = text::trim(rows[r].content);
      if (t.empty() || !lengths.test(t.size() % lengths.size())) continue;
      text_of_row_[r] = texts_.find(t);
      if (text_of_row_[r] != ViewTable::kEmpty) ++row_starts_[text_of_row_[r] + 1];
    }
    lines_ = fill_groups(text_of, line_starts_);
    rows_ = fill_groups(text_of_row_, row_starts_);
    text_of_line_ = std::move(text_of);
  }
  RepeatedLines(const RepeatedLines&) = delete;
  RepeatedLines& operator=(const RepeatedLines&) = delete;

  // The rising slice lines that row r repeats, trimmed.
  [[nodiscard]] std::span<const uint32_t> lines_of_row(size_t r) const {
    const uint32_t t = text_of_row_[r];
    if (t == ViewTable::kEmpty) return {};
    return std::span<const uint32_t>(lines_).subspan(line_starts_[t], line_starts_[t + 1] - line_starts_[t]);
  }
  // The first row that repeats slice line i, trimmed, or nothing.
  [[nodiscard]] std::optional<uint32_t> first_row_repeating(size_t i) const {
    const uint32_t t = text_of_line_[i];
    if (t == ViewTable::kEmpty || row_starts_[t + 1] == row_starts_[t]) return std::nullopt;
    return rows_[row_starts_[t]];
  }
  // The rising rows that repeat slice line i, trimmed, when it is the first
  // slice line of its text (a text is claimed once, by its first line).
  [[nodiscard]] std::span<const uint32_t> rows_repeating(size_t i) const {
    const uint32_t t = text_of_line_[i];
    if (t == ViewTable::kEmpty || lines_[line_starts_[t]] != i) return {};
    return std::span<const uint32_t>(rows_).subspan(row_starts_[t], row_starts_[t + 1] - row_starts_[t]);
  }

 private:
  // The numbers of the places of `group_of` grouped by group, rising in
  // each: `starts` counts each group's places one past its own slot, and is
  // turned into where each group starts.
  static std::vector<uint32_t> fill_groups(const std::vector<uint32_t>& group_of, std::vector<uint32_t>& starts) {
    for (size_t t = 1; t < starts.size(); ++t) starts[t] += starts[t - 1];
    std::vector<uint32_t> grouped(starts.back());
    std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < group_of.size(); ++i) {
      if (group_of[i] != ViewTable::kEmpty) grouped[fill[group_of[i]]++] = static_cast<uint32_t>(i);
    }
    return grouped;
  }

  ViewTable texts_;  // the trimmed slice lines, numbered by first line
  std::vector<uint32_t> text_of_line_, text_of_row_;
  std::vector<uint32_t> line_starts_, lines_;
  std::vector<uint32_t> row_starts_, rows_;
};

// Whether the word counts over a slice of `slice` lines take the words of
// the lines the result (of `result` lines) repeats from the result's index:
// a result about as long as the slice mostly repeats its lines (a text
// rewritten in places); a summary repeats few, and the lookups would not
// pay.
constexpr bool reads_result_lines(size_t slice, size_t result) { return 2 * result >= slice; }

// Words that stand in more than half of the slice's lines (of four or more)
// do not tell one line from the others: the envelope of every record (a
// project, a log name, a stream) rather than what the line says. They leave
// each line's words, unless nothing would be left. Returns each line's
// words as views of `words`, which `asked` holds. A slice line that a result
// row repeats, trimmed (`repeated`), holds the words `index` found in that row
// (the blanks around a line make no word), and a line of `gathered` the words
// gathered for it: only the other lines are read again (in `lowered_slice`).
std::vector<std::vector<std::string_view>> telling_words(const std::vector<LineWithEnd>& slice,
                                                         const LoweredLines& lowered_slice,
                                                         const std::vector<std::vector<std::string_view>>& words,
                                                         const WordSet& asked, const GatheredWords& gathered,
                                                         const RepeatedLines& repeated, const WordIndex& index) {
  constexpr size_t kMinLines = 4;
  std::vector<std::vector<std::string_view>> telling = words;
  if (slice.size() < kMinLines) return telling;
  const size_t total = slice.size();
  std::vector<size_t> lines_with(asked.size(), 0);
  std::vector<uint32_t> last_line(asked.size(), UINT32_MAX);
  // Once past the middle of the slice, every word may be settled before the
  // end: in more than half of the lines already, or in too few to get
  // there with the lines left. Looked at every few lines.
  constexpr uint32_t kSettleEvery = 16;
  const auto settled = [&](uint32_t n) {
    const size_t left = total - n - 1;
    if (2 * left > total || n % kSettleEvery != kSettleEvery - 1) return false;
    return std::all_of(lines_with.begin(), lines_with.end(),
                       [&](size_t c) { return 2 * c > total || 2 * (c + left) <= total; });
  };
  const auto count = [&](uint32_t n, size_t w) {
    if (last_line[w] != n) {
      last_line[w] = n;
      ++lines_with[w];
    }
  };
  // A line whose words were gathered already is not read again.
  size_t next_gathered = 0;
  const auto count_words_of = [&](uint32_t n) {
    while (next_gathered < gathered.lines.size() && gathered.lines[next_gathered] < n) ++next_gathered;
    if (next_gathered < gathered.lines.size() && gathered.lines[next_gathered] == n) {
      for (size_t i = gathered.starts[next_gathered]; i < gathered.starts[next_gathered + 1]; ++i) {
        if (const std::optional<size_t> w = asked.find(gathered.words[i])) count(n, *w);
      }
      return;
    }
    for_each_asked_word(lowered_slice.line(slice[n]), asked, [&](size_t w) { count(n, w); });
  };
  if (!index.by_line()) {
    for (uint32_t n = 0; n < total; ++n) {
      count_words_of(n);
      if (settled(n)) break;
    }
  } else {
    for (uint32_t n = 0; n < total; ++n) {
      if (const std::optional<uint32_t> row = repeated.first_row_repeating(n)) {
        for (const uint32_t w : index.words_of(*row)) count(n, w);
      } else {
        count_words_of(n);
      }
      if (settled(n)) break;
    }
  }
  for (std::vector<std::string_view>& line_words : telling) {
    std::vector<std::string_view> kept;
    for (std::string_view w : line_words) {
      if (lines_with[*asked.find(w)] * 2 <= slice.size()) kept.push_back(w);
    }
    if (!kept.empty()) line_words = std::move(kept);
  }
  return telling;
}

// Whether a byte ends a word and starts none, whatever stands around it: an
// ASCII byte that is no word byte and no backslash (which could open an
// escape).
constexpr bool is_plain_separator(char c) {
  return static_cast<unsigned char>(c) < 0x80 && !text::is_ascii_word_byte(c) && c != '\\';
}

// The stretches a line and a row share: the common opening up to
// `opening`, and the common close from `from` in the line (`row_from` in
// the row), moved on until both texts have a plain separator before it. A
// word the line reads in either is read from the row too: in the opening
// when it ends before the opening does, at an ASCII byte (the scan of both
// texts is the same up to there); in the close when it starts there (the
// scan of both is the same from there on).
struct SharedStretches {
  size_t opening = 0;
  size_t from = 0;

  SharedStretches(std::string_view line, std::string_view row) {
    const size_t most = std::min(line.size(), row.size());
    // Eight bytes at a time; the first (or last) that differs is the lowest
    // (or highest) set byte of the difference.
    const auto load = [](const char* at) {
      uint64_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    };
    while (std::endian::native == std::endian::little && opening + 8 <= most) {
      const uint64_t differ = load(line.data() + opening) ^ load(row.data() + opening);
      if (differ != 0) {
        opening += static_cast<size_t>(__builtin_ctzll(differ)) / 8;
        break;
      }
      opening += 8;
    }
    while (opening < most && line[opening] == row[opening]) ++opening;
    size_t close = 0;
    while (std::endian::native == std::endian::little && close + 8 <= most) {
      const uint64_t differ =
          load(line.data() + line.size() - close - 8) ^ load(row.data() + row.size() - close - 8);
      if (differ != 0) {
        close += static_cast<size_t>(__builtin_clzll(differ)) / 8;
        break;
      }
      close += 8;
    }
    while (close < most && line[line.size() - 1 - close] == row[row.size() - 1 - close]) ++close;
    from = line.size() - close;
    size_t row_from = row.size() - close;
    while (from < line.size() && !(opens_fresh(line, from) && opens_fresh(row, row_from))) {
      ++from;
      ++row_from;
    }
  }
  // Whether the line's word from `start` to `end` is read from the row too.
  // A word that does not open after a plain separator (the tail of a word
  // cut by a timestamp, a word after an escape) is never vouched for.
  [[nodiscard]] bool shows(std::string_view line, size_t start, size_t end) const {
    if (!opens_fresh(line, start)) return false;
    if (end < opening && static_cast<unsigned char>(line[end]) < 0x80) return true;
    return start >= from;
  }
  static bool opens_fresh(std::string_view t, size_t at) { return at == 0 || is_plain_separator(t[at - 1]); }
};

// Whether `row` holds every one of `words` (views of the lowered `line`) as
// a word, judged from the stretches the two share, without reading the row
// for words. False only means "not shown so".
bool shares_words(std::string_view line, std::string_view row, const std::vector<std::string_view>& words) {
  const SharedStretches shared(line, row);
  return std::all_of(words.begin(), words.end(), [&](std::string_view word) {
    const size_t start = static_cast<size_t>(word.data() - line.data());
    return shared.shows(line, start, start + word.size());
  });
}

// Whether `row` holds every distinctive word of the lowered `line`, and the
// line has one at least, judged from the stretches the two share: the line
// is read for words (not for its distinctive ones, which cost more to tell)
// and only a word outside the shared stretches is weighed. False only means
// "not shown so".
bool row_shares_line(std::string_view line, std::string_view row) {
  const SharedStretches shared(line, row);
  const size_t skip = timestamp_end(line);
  const std::string_view rest = line.substr(skip);
  bool shown = true, any = false;
  // The walk ends once the common close is reached with a distinctive word
  // met: every word from there on is the row's too.
  for_each_word(line, [&](std::string_view word) {
    const size_t start = static_cast<size_t>(word.data() - line.data());
    const size_t end = start + word.size();
    if (end <= skip) return true;
    if (start < skip) {
      shown = false;  // a word the timestamp cuts: its tail is no word of the row
      return false;
    }
    const auto distinctive = [&] {
      return says_something(word) && !is_signal_word(word) && !names_field(rest, word) && !names_date_part(line, word);
    };
    // Only a word outside the shared stretches is weighed, and the others
    // until one proves the line has a distinctive word.
    if (shared.shows(line, start, end)) {
      any = any || distinctive();
      return !(any && start >= shared.from);
    }
    shown = !distinctive();
    return shown;
  });
  return shown && any;
}

// The shortest trimmed line that places a lost line by repeating a slice
// line: shorter ones ("ok", "}") stand anywhere.
constexpr size_t kMinAnchor = 4;

// Whether `result`, as many lines as `slice`, rewrote it row for row, row n
// standing for line n (a log rewritten one record a row, a peeled log): no
// row repeats another slice line than its own, as a summary of as many lines
// that moved what it kept would.
bool rewritten_row_for_row(const std::vector<LineWithEnd>& slice, const std::vector<LineWithEnd>& result) {
  if (slice.size() != result.size()) return false;
  ViewTable texts(slice.size());
  for (const LineWithEnd& line : slice) {
    const std::string_view t = text::trim(line.content);
    if (t.size() >= kMinAnchor) texts.add(t);
  }
  for (size_t r = 0; r < result.size(); ++r) {
    const std::string_view t = text::trim(result[r].content);
    if (t.size() >= kMinAnchor && t != text::trim(slice[r].content) && texts.contains(t)) return false;
  }
  return true;
}

// How many slice lines a result line is looked for in, and how many rows
// are read for the lines they stand for: the searches stay linear.
constexpr size_t kPartWindow = 64;

// Where the result stands in the slice: pairs (slice line, result line),
// rising in both. First the result lines that repeat a slice line as it is
// (or trimmed), taken greedily in result order, the nearest slice line
// first; then, where they fit between those, the rows that keep an error
// line (`kept`) and the result lines cut down from one slice line. Neither a
// summary row nor a shortened line ever displaces a line the result carries
// unchanged. Lines too short to place anything are not used.
std::vector<std::pair<size_t, size_t>> anchor_pairs(const std::vector<LineWithEnd>& slice,
                                                    const std::vector<LineWithEnd>& result,
                                                    const RepeatedLines& repeated,
                                                    const std::vector<std::pair<size_t, size_t>>& kept) {
  constexpr size_t kMinPart = 8;
  std::vector<std::pair<size_t, size_t>> pairs;
  size_t next = 0;
  for (size_t r = 0; r < result.size(); ++r) {
    if (text::trim(result[r].content).size() < kMinAnchor) continue;
    const std::span<const uint32_t> lines = repeated.lines_of_row(r);
    const auto pos = std::lower_bound(lines.begin(), lines.end(), next);
    if (pos == lines.end()) continue;
    pairs.emplace_back(*pos, r);
    next = *pos + 1;
  }

  // The slice lines strictly between the anchors around result line `row`,
  // or nothing when `row` is anchored already.
  const auto gap = [&](size_t row) -> std::optional<std::pair<size_t, size_t>> {
    const auto after = std::lower_bound(pairs.begin(), pairs.end(), row,
                                        [](const auto& p, size_t r) { return p.second < r; });
    if (after != pairs.end() && after->second == row) return std::nullopt;
    const size_t low = after == pairs.begin() ? 0 : std::prev(after)->first + 1;
    const size_t high = after == pairs.end() ? slice.size() : after->first;
    return std::make_pair(low, high);
  };
  const auto insert = [&](size_t line, size_t row) {
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), row,
                                     [](const auto& p, size_t r) { return p.second < r; });
    pairs.insert(at, {line, row});
  };
  for (const auto& [line, row] : kept) {
    if (auto g = gap(row); g && g->first <= line && line < g->second) insert(line, row);
  }
  // The shortened lines, met in result order, only ever follow every pair
  // placed so far in this pass: they go to a list of their own, merged in
  // at the end, so that no placement shifts the pairs after it (a long
  // rewritten text places thousands).
  std::vector<std::pair<size_t, size_t>> parts;
  auto after = pairs.cbegin();
  for (size_t r = 0; r < result.size(); ++r) {
    const std::string_view t = text::trim(result[r].content);
    if (t.size() < kMinPart) continue;
    while (after != pairs.cend() && after->second < r) ++after;
    if (after != pairs.cend() && after->second == r) continue;
    // The pair nearest before row r: the last part placed, or the anchor
    // before `after`, whichever has the later row.
    const std::pair<size_t, size_t>* before = after == pairs.cbegin() ? nullptr : &*std::prev(after);
    if (!parts.empty() && (before == nullptr || parts.back().second > before->second)) before = &parts.back();
    const size_t low = before == nullptr ? 0 : before->first + 1;
    const size_t high = after == pairs.cend() ? slice.size() : after->first;
    for (size_t i = low; i < high && i < low + kPartWindow; ++i) {
      if (slice[i].content.find(t) != std::string_view::npos) {
        parts.emplace_back(i, r);
        break;
      }
    }
  }
  if (parts.empty()) return pairs;
  std::vector<std::pair<size_t, size_t>> merged;
  merged.reserve(pairs.size() + parts.size());
  std::merge(pairs.begin(), pairs.end(), parts.begin(), parts.end(), std::back_inserter(merged),
             [](const auto& a, const auto& b) { return a.second < b.second; });
  return merged;
}

// The rows of a text and the lines each stands for. A row stands for every
// line whose distinctive words it holds whole ("E|disk full" for each
// "2024-05-01 ... error: disk full"; a report row "Error: ... | STATUS:
// failed" for each line it joins), and for a line it holds in part only
// when no other line it stands for says a word that line lacks: the row
// of "could not resolve host gitlab.example.com" is not the row of
// "could not resolve host registry.example.com". Lines are grouped in
// kinds, one kind for the lines that say the same words.
class RowAssignment {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit RowAssignment(size_t rows) : first_held_(rows, kNone) {}
  // Movable.
  RowAssignment(RowAssignment&&) = default;
  RowAssignment& operator=(RowAssignment&&) = default;

  // A new kind, of the lines that say `words` (sorted, each once).
  uint32_t add_kind(std::vector<std::string_view> words) {
    kinds_.push_back(std::move(words));
    row_of_kind_.push_back(kNone);
    return static_cast<uint32_t>(kinds_.size() - 1);
  }
  // Every row that repeats a line of `slice` (lowered in `lowered_slice`),
  // trimmed, stands for the first slice line that reads so, in a kind of
  // its own, unless that line is one of `pending` (whose kinds
  // claim_repeating_rows gives their rows). Those lines' words are read only
  // when open_to weighs their rows: most rows that repeat a line are never
  // asked about. The arguments must outlive the assignment.
  void stand_for_repeated_lines(const RepeatedLines& repeated, const std::vector<LineWithEnd>& slice,
                                const LoweredLines& lowered_slice, std::span<const size_t> pending) {
    repeated_ = Repeated{&repeated, &slice, &lowered_slice, pending};
  }
  // Row r stands for the lines of `kind`.
  void hold(uint32_t r, uint32_t kind) {
    for (uint32_t h = first_held_[r]; h != kNone; h = held_[h].next) {
      if (held_[h].kind == kind) return;
    }
    held_.push_back(Held{kind, first_held_[r]});
    first_held_[r] = static_cast<uint32_t>(held_.size() - 1);
  }
  // Row r stands for the lines of `kind` and keeps them, unless another
  // row does already.
  void keep(uint32_t kind, uint32_t r) {
    if (row_of_kind_[kind] == kNone) row_of_kind_[kind] = r;
    hold(r, kind);
  }
  // Whether row r may stand for the lines of `kind`: no line of another
  // kind it stands for says a word they lack.
  [[nodiscard]] bool open_to(uint32_t r, uint32_t kind) const {
    const std::vector<std::string_view>& mine = kinds_[kind];
    const auto lacks = [&](const std::vector<std::string_view>& theirs) {
      return !std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end());
    };
    for (uint32_t h = first_held_[r]; h != kNone; h = held_[h].next) {
      if (held_[h].kind != kind && lacks(kinds_[held_[h].kind])) return false;
    }
    const std::optional<size_t> line = repeated_line(r);
    return !line || !lacks(words_of_line(*line));
  }
  // The row that keeps the lines of `kind`, or kNone.
  [[nodiscard]] uint32_t row_of_kind(uint32_t kind) const { return row_of_kind_[kind]; }

 private:
  // The slice line row r repeats that is none of the pending ones, if any.
  [[nodiscard]] std::optional<size_t> repeated_line(uint32_t r) const {
    if (repeated_.lines == nullptr) return std::nullopt;
    const std::span<const uint32_t> lines = repeated_.lines->lines_of_row(r);
    if (lines.empty() || std::binary_search(repeated_.pending.begin(), repeated_.pending.end(), size_t{lines[0]})) {
      return std::nullopt;
    }
    return lines[0];
  }
  // The distinctive words of slice line i, sorted, each once.
  const std::vector<std::string_view>& words_of_line(size_t i) const {
    auto [at, fresh] = line_words_.try_emplace(i);
    if (fresh) {
      std::vector<std::string_view>& words = at->second;
      collect_line_words(repeated_.lowered_slice->line((*repeated_.slice)[i]), words);
      std::sort(words.begin(), words.end());
      words.erase(std::unique(words.begin(), words.end()), words.end());
    }
    return at->second;
  }

  std::vector<std::vector<std::string_view>> kinds_;  // the words of each kind, sorted
  std::vector<uint32_t> row_of_kind_;
  // The kinds each row stands for, a list a row threaded through one array:
  // most rows stand for one kind or none.
  struct Held {
    uint32_t kind;
    uint32_t next;  // the row's next entry in held_, or kNone
  };
  std::vector<uint32_t> first_held_;  // by row: its first entry in held_, or kNone
  std::vector<Held> held_;
  // The slice lines the rows repeat, when they stand for them.
  struct Repeated {
    const RepeatedLines* lines = nullptr;
    const std::vector<LineWithEnd>* slice = nullptr;
    const LoweredLines* lowered_slice = nullptr;
    std::span<const size_t> pending;
  } repeated_;
  // The words of the repeated lines read so far. An assignment serves one
  // call, on one thread.
  mutable std::unordered_map<size_t, std::vector<std::string_view>> line_words_;
};

// The rows that repeat pending line pending[k], trimmed, where it is the
// first slice line that reads so, keep it (kinds[k]).
void claim_repeating_rows(const RepeatedLines& repeated, std::span<const size_t> pending,
                          const std::vector<uint32_t>& kinds, RowAssignment& assignment) {
  for (size_t k = 0; k < pending.size(); ++k) {
    for (const uint32_t r : repeated.rows_repeating(pending[k])) assignment.keep(kinds[k], r);
  }
}

// The rows of `index` that keep the kinds of lines numbered from 0 in
// `kind_words` (their words): every row that holds all of a kind's words
// stands for it, and the first keeps it; then, `in_part`, each kind left is
// kept by the first row open to it that holds three quarters of them. Of
// the rows holding a kind whole, only so many are read.
void assign_rows(const WordIndex& index, const std::vector<std::vector<std::string_view>>& kind_words,
                 bool in_part, RowAssignment& assignment) {
  constexpr size_t kMostWholeRows = 256;
  for (uint32_t kind = 0; kind < kind_words.size(); ++kind) {
    const std::vector<std::string_view>& words = kind_words[kind];
    if (words.empty()) continue;
    size_t read = 0;
    index.for_each_line_holding(words, words.size(), 0, [&](uint32_t r, size_t) {
      assignment.keep(kind, r);
      return ++read < kMostWholeRows;
    });
  }
  for (uint32_t kind = 0; in_part && kind < kind_words.size(); ++kind) {
    const std::vector<std::string_view>& words = kind_words[kind];
    if (words.empty() || assignment.row_of_kind(kind) != RowAssignment::kNone) continue;
    index.for_each_line_holding(words, words_needed(words.size()), 0, [&](uint32_t r, size_t) {
      if (!assignment.open_to(r, kind)) return true;
      assignment.keep(kind, r);
      return false;
    });
  }
}

// Which slice lines near a lost one the rows that no anchor placed stand
// for, read in their words: a row stands for a line when it holds three
// quarters of the line's distinctive words ("auto:src/main.rs" for
// "Auto-merging src/main.rs"). Words are read once a line or row.
class RowReader {
 public:
  RowReader(const std::vector<LineWithEnd>& slice, const LoweredLines& lowered_slice,
            const std::vector<LineWithEnd>& rows, const LoweredLines& lowered_rows)
      : slice_(slice),
        lowered_slice_(lowered_slice),
        rows_(rows),
        lowered_rows_(lowered_rows),
        line_words_(slice.size()),
        row_words_(rows.size()),
        best_of_row_(rows.size()) {}
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The places for slice line `line` among rows `low` to `high`
  // (exclusive), which stand between the slice lines `first` to `last`
  // (exclusive): from after the last row that stands for a line before it
  // (`low` when none does) to the first row that stands for a line after it
  // (`high` when none does).
  [[nodiscard]] std::pair<size_t, size_t> places_between(size_t line, size_t first, size_t last, size_t low,
                                                         size_t high) {
    const size_t from = std::max(first, line > kPartWindow ? line - kPartWindow : 0);
    const size_t to = std::min(last, line + 1 + kPartWindow);
    size_t earliest = low;
    for (size_t r = low; r < high && r < low + kPartWindow; ++r) {
      const std::optional<size_t> of = line_of_row(r, from, to, line);
      if (!of) continue;
      if (*of > line) return {earliest, r};
      earliest = r + 1;
    }
    return {earliest, high};
  }

 private:
  // The slice line from `from` to `to` (exclusive), `skip` left out, whose
  // distinctive words row r holds best, three quarters of them at least:
  // the largest share, then the most words, then the first. Records that
  // share a name ("com.example.CartServiceTest") each have their own row.
  // The two best lines of a row are kept for the next line asking about the
  // same lines (the lost lines between two anchors mostly do). Nothing once
  // the reading has cost what a slice may spend on it.
  std::optional<size_t> line_of_row(size_t r, size_t from, size_t to, size_t skip) {
    Best& best = best_of_row_[r];
    if (!best.read || best.from != from || best.to != to) {
      if (spent_ >= kBudget) return std::nullopt;
      best = read_row(r, from, to);
    }
    const Candidate& pick = best.first.line == skip ? best.second : best.first;
    if (pick.line == kNoLine) return std::nullopt;
    return pick.line;
  }

  static constexpr size_t kNoLine = SIZE_MAX;
  struct Candidate {
    size_t line = kNoLine;
    size_t shared = 0;
    size_t size = 1;
    // Whether this line is held better than `other`: a larger share, then
    // more words; the first of equals stays.
    [[nodiscard]] bool beats(const Candidate& other) const {
      if (other.line == kNoLine) return true;
      const size_t mine = shared * other.size, theirs = other.shared * size;
      return mine > theirs || (mine == theirs && shared > other.shared);
    }
  };
  struct Best {
    bool read = false;
    size_t from = 0, to = 0;
    Candidate first, second;
  };

  Best read_row(size_t r, size_t from, size_t to) {
    const std::span<const uint32_t> held = row_words(r);
    // The row's words marked by number: a line's words are then counted
    // without comparing any.
    ++stamp_;
    marks_.resize(vocabulary_.size(), 0);
    for (const uint32_t w : held) marks_[w] = stamp_;
    Best best;
    best.read = true;
    best.from = from;
    best.to = to;
    for (size_t i = from; i < to && !held.empty(); ++i) {
      const std::span<const uint32_t> words = line_words(i);
      // A row of n words holds three quarters of no more than 4n/3 words.
      if (words.empty() || 3 * words.size() > 4 * held.size()) continue;
      spent_ += words.size();
      // The count stops once the words left cannot make up the share: most
      // lines near a row share none of its words.
      const size_t needed = words_needed(words.size());
      size_t shared = 0;
      for (size_t j = 0; j < words.size() && shared + (words.size() - j) >= needed; ++j) {
        shared += words[j] < marks_.size() && marks_[words[j]] == stamp_ ? 1 : 0;
      }
      if (shared < needed) continue;
      const Candidate line{i, shared, words.size()};
      if (line.beats(best.first)) {
        best.second = best.first;
        best.first = line;
      } else if (line.beats(best.second)) {
        best.second = line;
      }
    }
    return best;
  }

  // The words a slice's rows and lines may be read for here, all told.
  static constexpr size_t kBudget = size_t{1} << 20;

  // The distinctive words of slice line i, by number. The view lasts until
  // the next line is read.
  std::span<const uint32_t> line_words(size_t i) {
    Stretch& at = line_words_[i];
    if (!at.read) {
      scratch_.clear();
      collect_line_words(lowered_slice_.line(slice_[i]), scratch_);
      at = Stretch{true, static_cast<uint32_t>(line_pool_.size()), static_cast<uint32_t>(scratch_.size())};
      for (std::string_view w : scratch_) line_pool_.push_back(vocabulary_.add(w));
    }
    return std::span<const uint32_t>(line_pool_).subspan(at.from, at.size);
  }
  // Every word of row r, by number, each once. The view lasts until the
  // next row is read.
  std::span<const uint32_t> row_words(size_t r) {
    Stretch& at = row_words_[r];
    if (!at.read) {
      const size_t from = row_pool_.size();
      for_each_word(lowered_rows_.line(rows_[r]), [&](std::string_view w) { row_pool_.push_back(vocabulary_.add(w)); });
      const auto begin = row_pool_.begin() + static_cast<std::ptrdiff_t>(from);
      std::sort(begin, row_pool_.end());
      row_pool_.erase(std::unique(begin, row_pool_.end()), row_pool_.end());
      at = Stretch{true, static_cast<uint32_t>(from), static_cast<uint32_t>(row_pool_.size() - from)};
    }
    return std::span<const uint32_t>(row_pool_).subspan(at.from, at.size);
  }

  const std::vector<LineWithEnd>& slice_;
  const LoweredLines& lowered_slice_;
  const std::vector<LineWithEnd>& rows_;
  const LoweredLines& lowered_rows_;
  ViewTable vocabulary_{64};  // the words read, numbered
  std::vector<uint32_t> marks_;
  uint32_t stamp_ = 0;
  // The words read of each slice line and row, by number, in one pool each.
  struct Stretch {
    bool read = false;
    uint32_t from = 0, size = 0;
  };
  std::vector<Stretch> line_words_;
  std::vector<uint32_t> line_pool_;
  std::vector<Stretch> row_words_;
  std::vector<uint32_t> row_pool_;
  std::vector<std::string_view> scratch_;
  std::vector<Best> best_of_row_;
  size_t spent_ = 0;
};

}  // namespace

std::optional<regex::Match> ascii_signal_at(std::string_view line, size_t from) {
  // The bytes a match may start with: the words' first letters in either
  // case, and the codes' "E", "T" and "C".
  static constexpr std::array<bool, 256> kFirst = [] {
    std::array<bool, 256> first{};
    for (const char c : std::string_view("efptadrscEFPTADRSC")) first[static_cast<unsigned char>(c)] = true;
    return first;
  }();
  const size_t n = line.size();
  const auto lower = [&](size_t i) { return static_cast<char>(line[i] | 0x20); };
  // Whether the letters of `word` (lower case) stand at `at`, in any case.
  const auto word_at = [&](size_t at, std::string_view word) {
    if (n - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      const char c = line[at + k];
      if (c != word[k] && c != static_cast<char>(word[k] - 0x20)) return false;
    }
    return true;
  };
  const auto digits = [&](size_t at, size_t count) {
    if (n - at < count) return false;
    for (size_t k = 0; k < count; ++k) {
      if (!text::is_ascii_digit(line[at + k])) return false;
    }
    return true;
  };
  const auto boundary_after = [&](size_t end) { return end == n || !text::is_ascii_word_byte(line[end]); };
  const auto found = [&](size_t start, size_t end) {
    return std::optional<regex::Match>(regex::Match{start, end, line.substr(start, end - start)});
  };
  // The match of the word `w` at `at`, when its letters stand there.
  const auto word = [&](size_t at, std::string_view w) {
    return word_at(at, w) ? found(at, at + w.size()) : std::nullopt;
  };
  for (size_t i = from; i < n; ++i) {
    const char c = line[i];
    if (!kFirst[static_cast<unsigned char>(c)]) continue;
    switch (lower(i)) {
      case 'e':
        if (auto m = word(i, "error")) return m;
        if (auto m = word(i, "exception")) return m;
        break;
      case 'f':
        if (auto m = word(i, "fatal")) return m;
        if (auto m = word(i, "failed")) return m;
        if (auto m = word(i, "failure")) return m;
        break;
      case 'p':
        if (auto m = word(i, "panic")) return m;
        break;
      case 't':
        if (auto m = word(i, "traceback")) return m;
        break;
      case 'a':
        if (auto m = word(i, "abort")) return m;
        break;
      case 'd':
        if (auto m = word(i, "denied")) return m;
        break;
      case 'r':
        if (auto m = word(i, "rejected")) return m;
        break;
      case 'c':
        if (auto m = word(i, "conflict")) return m;
        break;
      case 's':
        if (word_at(i, "segmentation")) {
          size_t j = i + 12;
          while (j < n && text::is_ascii_blank(line[j])) ++j;
          if (j > i + 12 && word_at(j, "fault")) return found(i, j + 5);
        }
        break;
      default:
        break;
    }
    // The codes, in their own case, as whole words.
    if (i > 0 && text::is_ascii_word_byte(line[i - 1])) continue;
    if (c == 'E' && digits(i + 1, 4) && boundary_after(i + 5)) return found(i, i + 5);
    if ((c == 'T' || c == 'C') && i + 1 < n && line[i + 1] == 'S') {
      if (digits(i + 2, 4)) {
        if (c == 'T' && digits(i + 2, 5) && boundary_after(i + 7)) return found(i, i + 7);
        if (boundary_after(i + 6)) return found(i, i + 6);
      }
    }
  }
  return std::nullopt;
}

bool carries_error_signal(std::string_view line) {
  // The matches one after the other, as a search for all of them meets
  // them (none is empty), up to the first that counts: most error lines
  // show theirs early, and the rest of the line need not be read. An ASCII
  // line is searched byte by byte.
  const bool ascii = text::all_ascii(line);
  size_t from = 0;
  while (std::optional<regex::Match> m = ascii ? ascii_signal_at(line, from) : signal_re().find_at(line, from)) {
    if (accepted(line, *m)) return true;
    from = std::max(m->end, m->start + 1);
  }
  return false;
}

std::string lines_mentioning_error_signal(std::string_view text) {
  std::string out;
  if (!mentions_error_signal_word(text)) return out;
  const auto mentions = [](std::string_view line) {
    const bool ascii = text::all_ascii(line);
    size_t from = 0;
    while (std::optional<regex::Match> m = ascii ? ascii_signal_at(line, from) : signal_re().find_at(line, from)) {
      const bool word = !is_code(m->text) && (m->text[0] | 0x20) != 'c';
      if (word && !inside_name(line, *m)) return true;
      from = std::max(m->end, m->start + 1);
    }
    return false;
  };
  for (const LineWithEnd& line : text::split_lines_with_ends(text)) {
    if (!mentions(line.content)) continue;
    out.append(line.content);
    out.append(line.end);
  }
  return out;
}

bool mentions_error_signal_word(std::string_view text) {
  static const regex::LiteralSet words(std::vector<std::string>(kErrorSignalWords.begin(), kErrorSignalWords.end()),
                                       /*case_insensitive=*/true);
  return words.contains_any(text);
}

bool may_carry_error_signal(std::string_view text) {
  // Every signal word and code is five characters at least, and no
  // character is shorter than a byte: a blank or short line holds none.
  if (text.size() < 5) return false;
  // Most texts hold neither a signal word nor a code: a skipping search for
  // the words (a phrase by its first word, as the blanks inside it vary) and
  // a look at each "E" and "S" answer for them without the pattern, which
  // reads every byte.
  static const regex::LiteralSet words(
      [] {
        std::vector<std::string> list(kErrorSignalWords.begin(), kErrorSignalWords.end());
        for (std::string& word : list) word = word.substr(0, word.find(' '));
        list.emplace_back("conflict");
        return list;
      }(),
      /*case_insensitive=*/true);
  return words.contains_any(text) || (may_hold_code(text) && signal_re().is_match(text));
}

std::vector<std::string> distinctive_words(std::string_view line) {
  const std::string lowered = text::ascii_lower(line);
  std::vector<std::string_view> views;
  collect_line_words(lowered, views);
  return std::vector<std::string>(views.begin(), views.end());
}

std::optional<std::string> restore_lost_error_lines(std::string_view slice, std::string_view result,
                                                    const std::function<std::string()>& restored,
                                                    const std::vector<bool>* owned) {
  const std::vector<LineWithEnd> slice_lines = text::split_lines_with_ends(slice);
  // The error lines the result must keep, found in three steps, cheapest
  // first: the lines the quick test takes, less those the result repeats as
  // they are, less those whose words prove no signal (the last step only
  // for the lines that need it: a line its own row holds whole is kept
  // whatever it says). A match never spans lines and what decides it (a
  // word boundary, the bytes around it) stops at the line end, so each line
  // is searched alone.
  std::vector<size_t> pending = candidate_lines(slice_lines);
  if (owned != nullptr) {
    std::erase_if(pending, [&](size_t i) { return i >= owned->size() || !(*owned)[i]; });
  }
  if (pending.empty()) return std::nullopt;

  const std::vector<LineWithEnd> result_lines = text::split_lines_with_ends(result);
  {
    // The lines the result repeats as they are: a result line is looked up
    // only when a pending line has its length.
    ViewTable wanted(pending.size());
    std::vector<uint32_t> text_of;
    text_of.reserve(pending.size());
    std::bitset<1024> lengths;
    for (size_t i : pending) {
      text_of.push_back(wanted.add(slice_lines[i].content));
      lengths.set(slice_lines[i].content.size() % lengths.size());
    }
    std::vector<bool> verbatim(wanted.size(), false);
    for (const LineWithEnd& l : result_lines) {
      if (!lengths.test(l.content.size() % lengths.size())) continue;
      if (const uint32_t t = wanted.find(l.content); t != ViewTable::kEmpty) verbatim[t] = true;
    }
    size_t kept = 0;
    for (size_t k = 0; k < pending.size(); ++k) {
      if (!verbatim[text_of[k]]) pending[kept++] = pending[k];
    }
    pending.resize(kept);
  }
  if (pending.empty()) return std::nullopt;
  const auto no_signal = [&](size_t i) { return !carries_error_signal(slice_lines[i].content); };

  const LoweredLines lowered_slice(slice_lines);
  // A line without distinctive words is recognised by its whole trimmed
  // text, less the date and time opening it, which its distinctive words
  // leave out too: a text that drops those (a CI log peeled of its runner's
  // timestamps) still says what the line says.
  const auto recognised_in = [&](std::string_view text, size_t line) {
    const std::string_view content = slice_lines[line].content;
    std::string_view says = text::trim(content.substr(timestamp_end(lowered_slice.line(slice_lines[line]))));
    if (says.empty()) says = text::trim(content);
    return text.find(says) != std::string_view::npos;
  };
  // The rendering, asked for at most once.
  std::optional<std::string> view;
  const auto rendering = [&]() -> const std::string& {
    if (!view) view = restored();
    return *view;
  };
  // A result rewritten line for line (as many lines as the slice) usually
  // keeps each line in its own row, or, where it moved words behind its own
  // shorthand (a path, a level code), in that row of its rendering: when
  // each line is held whole so, nothing is lost, and neither an index of
  // the result nor the counts over the slice are needed. Only those rows
  // are read: first against what they share with their lines, then, for
  // the lines that leaves open, for the lines' words; the look stops at the
  // first line neither row holds.
  std::optional<LoweredLines> lowered_result;
  // The lines left open there (slice line numbers, rising) and their
  // distinctive words, which are not read again below: a line may be a
  // whole log.
  std::vector<size_t> open;
  std::vector<std::vector<std::string_view>> open_words;
  if (result_lines.size() == slice_lines.size()) {
    lowered_result.emplace(result_lines);
    for (const size_t line : pending) {
      if (!row_shares_line(lowered_slice.line(slice_lines[line]), lowered_result->line(result_lines[line]))) {
        open.push_back(line);
      }
    }
    // A line its row holds whole is kept whatever it says; the others
    // count only when they carry a signal.
    std::erase_if(open, no_signal);
    if (open.empty()) return std::nullopt;
    // The rendering's rows by what they share with their lines, the same way.
    std::vector<LineWithEnd> rendered_lines = text::split_lines_with_ends(rendering());
    std::optional<LoweredLines> lowered_rendered;
    if (rendered_lines.size() == slice_lines.size()) {
      lowered_rendered.emplace(rendered_lines);
      std::erase_if(open, [&](size_t line) {
        return row_shares_line(lowered_slice.line(slice_lines[line]), lowered_rendered->line(rendered_lines[line]));
      });
      if (open.empty()) return std::nullopt;
    }
    open_words.resize(open.size());
    for (size_t i = 0; i < open.size(); ++i) collect_line_words(lowered_slice.line(slice_lines[open[i]]), open_words[i]);
    const WordSet open_asked(open_words);
    std::vector<uint32_t> seen(open_asked.size(), 0);
    uint32_t stamp = 0;
    // Whether row open[i] of `lines` (of `text`, lowered in `lowered`)
    // holds every word of that line.
    const auto row_holds = [&](std::string_view text, const std::vector<LineWithEnd>& lines,
                               const LoweredLines& lowered, size_t i) {
      const std::vector<std::string_view>& words = open_words[i];
      const size_t line = open[i];
      if (words.empty()) return recognised_in(text, line);
      if (shares_words(lowered_slice.line(slice_lines[line]), lowered.line(lines[line]), words)) return true;
      ++stamp;
      for_each_asked_word(lowered.line(lines[line]), open_asked, [&](size_t w) { seen[w] = stamp; });
      return std::all_of(words.begin(), words.end(), [&](std::string_view word) {
        const std::optional<size_t> w = open_asked.find(word);
        return w && seen[*w] == stamp;
      });
    };
    size_t i = 0;
    for (; i < open.size(); ++i) {
      if (row_holds(result, result_lines, *lowered_result, i)) continue;
      if (!lowered_rendered || !row_holds(*view, rendered_lines, *lowered_rendered, i)) break;
    }
    if (i == open.size()) return std::nullopt;
  }

  std::erase_if(pending, no_signal);
  if (pending.empty()) return std::nullopt;
  std::vector<std::vector<std::string_view>> all_words(pending.size());
  // The words the counts over the slice would read in the pending lines are
  // gathered on the way; the lines read above are read there again only
  // when counted.
  std::vector<size_t> gathered_lines;
  gathered_lines.reserve(pending.size());
  GatheredWords gathered;
  gathered.starts.reserve(pending.size() + 1);
  for (size_t k = 0, next_open = 0; k < pending.size(); ++k) {
    while (next_open < open.size() && open[next_open] < pending[k]) ++next_open;
    if (next_open < open.size() && open[next_open] == pending[k]) {
      all_words[k] = std::move(open_words[next_open]);
      continue;
    }
    collect_line_words(lowered_slice.line(slice_lines[pending[k]]), all_words[k], &gathered.words);
    gathered_lines.push_back(pending[k]);
    gathered.starts.push_back(gathered.words.size());
  }
  gathered.lines = gathered_lines;
  // One set of every line's words serves the counts over the slice and the
  // searches of the result alike.
  const WordSet asked(all_words);
  // The result lowered once, for its index and for the rows read later.
  if (!lowered_result) lowered_result.emplace(result_lines);
  const WordIndex compact(result_lines, asked, reads_result_lines(slice_lines.size(), result_lines.size()),
                          &*lowered_result);
  // Each row stands for one line (a row that counts its lines for as many
  // alike), a row that repeats a slice line for that one: two lines that
  // differ in a word are two lines, and a row that keeps one does not keep
  // the other. Returns the assignment of the rows of `lines` (`index` over
  // them) to the pending lines by `line_words`.
  // Which rows of `lines` (`index` over them) keep the pending lines by
  // their words `line_words`, held whole or, `in_part`, three quarters of
  // them: the assignment, and the kind of each line in it.
  struct Assigned {
    RowAssignment rows;
    std::vector<uint32_t> kinds;
    // The row that keeps pending line k, or kNone.
    [[nodiscard]] uint32_t row_of(size_t k) const { return rows.row_of_kind(kinds[k]); }
  };
  // `sorted_words` holds each line's words sorted: the key of its kind.
  const auto assigned = [&](const std::vector<LineWithEnd>& lines, const RepeatedLines& repeating,
                            const WordIndex& index, const std::vector<std::vector<std::string_view>>& line_words,
                            const std::vector<std::vector<std::string_view>>& sorted_words, bool in_part) {
    Assigned out{RowAssignment(lines.size()), std::vector<uint32_t>(pending.size())};
    std::map<std::vector<std::string_view>, uint32_t> kind_of_words;
    std::vector<std::vector<std::string_view>> kind_words;
    for (size_t k = 0; k < pending.size(); ++k) {
      const auto [at, fresh] = kind_of_words.try_emplace(sorted_words[k], static_cast<uint32_t>(kind_words.size()));
      if (fresh) {
        kind_words.push_back(line_words[k]);
        out.rows.add_kind(sorted_words[k]);
      }
      out.kinds[k] = at->second;
    }
    claim_repeating_rows(repeating, pending, out.kinds, out.rows);
    // Only the rows weighed for a line in part ask what the other lines say.
    if (in_part) out.rows.stand_for_repeated_lines(repeating, slice_lines, lowered_slice, pending);
    assign_rows(index, kind_words, in_part, out.rows);
    return out;
  };
  // A line of signal words alone ("=== FAILURES ===", "Traceback:") is kept
  // only as it stands: a count such as "failures=2" does not stand for it.
  const auto kept_by = [&](std::string_view text, const Assigned& assignment,
                           const std::vector<std::vector<std::string_view>>& line_words, size_t k) {
    if (assignment.row_of(k) != RowAssignment::kNone) return true;
    return line_words[k].empty() && recognised_in(text, pending[k]);
  };
  // Rows holding every distinctive word of a line hold enough of its
  // telling ones, whichever those are: when the result keeps each line so,
  // nothing is lost, and where the lines are kept matters no more. A row
  // that holds a line whole keeps it whatever else the assignment gives
  // (the rows that repeat lines only add to it), so the first such row of
  // each line answers most slices before any assignment is made.
  {
    size_t held = 0;
    while (held < pending.size() &&
           (all_words[held].empty() ? recognised_in(result, pending[held])
                                    : compact.line_holding(all_words[held], all_words[held].size()).has_value())) {
      ++held;
    }
    if (held == pending.size()) return std::nullopt;
  }
  // Each line's words sorted once for every assignment that reads them: a
  // line that is a whole log holds a word for every few bytes.
  const auto sorted_each = [](const std::vector<std::vector<std::string_view>>& line_words) {
    std::vector<std::vector<std::string_view>> sorted = line_words;
    for (std::vector<std::string_view>& w : sorted) std::sort(w.begin(), w.end());
    return sorted;
  };
  const std::vector<std::vector<std::string_view>> all_sorted = sorted_each(all_words);
  const RepeatedLines repeating(slice_lines, result_lines);
  {
    const Assigned whole = assigned(result_lines, repeating, compact, all_words, all_sorted, false);
    size_t held = 0;
    while (held < pending.size() && kept_by(result, whole, all_words, held)) ++held;
    if (held == pending.size()) return std::nullopt;
  }
  const std::vector<std::vector<std::string_view>> words =
      telling_words(slice_lines, lowered_slice, all_words, asked, gathered, repeating, compact);
  // Most slices keep every word of their lines as telling ones.
  const std::vector<std::vector<std::string_view>> words_sorted =
      words == all_words ? all_sorted : sorted_each(words);
  const Assigned rows = assigned(result_lines, repeating, compact, words, words_sorted, true);
  std::vector<bool> lost(pending.size(), true);
  std::vector<std::pair<size_t, size_t>> kept_rows;  // (slice line, result line)
  for (size_t k = 0; k < pending.size(); ++k) {
    lost[k] = !kept_by(result, rows, words, k);
    if (rows.row_of(k) != RowAssignment::kNone) kept_rows.emplace_back(pending[k], rows.row_of(k));
  }
  if (std::find(lost.begin(), lost.end(), true) != lost.end()) {
    const std::string& view = rendering();
    if (!view.empty()) {
      // The rows of the rendering are given to every pending line afresh,
      // the lines the result keeps among them: a rendered row stands for the
      // lines it stands for in the result, not for another one as well. Most
      // words of the rendered text are turned away by the set's quick test.
      const std::vector<LineWithEnd> rendered_lines = text::split_lines_with_ends(view);
      const WordSet rendered_asked(words);
      const WordIndex rendered(rendered_lines, rendered_asked);
      const RepeatedLines rendered_repeating(slice_lines, rendered_lines);
      const Assigned rendered_rows = assigned(rendered_lines, rendered_repeating, rendered, words, words_sorted, true);
      for (size_t k = 0; k < pending.size(); ++k) lost[k] = lost[k] && !kept_by(view, rendered_rows, words, k);
    }
  }
  if (std::find(lost.begin(), lost.end(), true) == lost.end()) return std::nullopt;

  // A result rewritten row for row tells itself where each line stood: a
  // lost line goes back right before its own row. Anchors found by what the
  // rows repeat drift in a log of like records, where few rows repeat a line
  // as it stands and many repeat the message of another.
  const bool row_for_row = rewritten_row_for_row(slice_lines, result_lines);
  // Slot s holds the lines that go before result line s; slot R after the last.
  const std::vector<std::pair<size_t, size_t>> anchored =
      row_for_row ? std::vector<std::pair<size_t, size_t>>()
                  : anchor_pairs(slice_lines, result_lines, repeating, kept_rows);
  const size_t result_count = result_lines.size();
  std::optional<RowReader> reader;
  std::vector<std::vector<size_t>> slots(result_count + 1);
  size_t last_slot = 0;
  for (size_t k = 0; k < pending.size(); ++k) {
    if (!lost[k]) continue;
    const size_t line = pending[k];
    if (row_for_row) {
      slots[line].push_back(line);
      continue;
    }
    const auto after = std::lower_bound(anchored.begin(), anchored.end(), std::make_pair(line, size_t{0}));
    size_t slot = result_count;
    if (after != anchored.begin()) {
      slot = std::prev(after)->second + 1;
    } else if (!anchored.empty()) {
      slot = anchored.front().second;
    }
    // The rows between the anchors around the line: those that stand for
    // the lines before it come before it, those of the lines after it after.
    const size_t low = after == anchored.begin() ? 0 : std::prev(after)->second + 1;
    const size_t high = after == anchored.end() ? result_count : after->second;
    if (!reader) reader.emplace(slice_lines, lowered_slice, result_lines, *lowered_result);
    const size_t first = after == anchored.begin() ? 0 : std::prev(after)->first + 1;
    const size_t last = after == anchored.end() ? slice_lines.size() : after->first;
    const auto [earliest, latest] = reader->places_between(line, first, last, low, high);
    // Before its own row, where the line stood: the row the plugin wrote
    // for it but cut short, the first row from there that holds half of its
    // telling words or more, two at least (one shared word is as likely a
    // summary's), and is no row of another line that says more.
    std::optional<size_t> own;
    if (!words[k].empty()) {
      const size_t needed = std::max<size_t>(2, (words[k].size() + 1) / 2);
      compact.for_each_line_holding(words[k], needed, earliest, [&](uint32_t r, size_t) {
        if (r > latest) return false;
        if (!rows.rows.open_to(r, rows.kinds[k])) return true;
        own = r;
        return false;
      });
    }
    slot = own ? *own : std::clamp(slot, earliest, latest);
    // Never before a line put back earlier.
    slot = std::max(slot, last_slot);
    last_slot = slot;
    slots[slot].push_back(line);
  }

  // Written into one buffer of its size: a whole text's result that
  // outgrew a smaller one would be moved into one twice its size.
  size_t size = result.size() + 1;  // and the line end a last row may lack
  for (const std::vector<size_t>& lines : slots) {
    for (size_t line : lines) size += slice_lines[line].content.size() + std::max<size_t>(slice_lines[line].end.size(), 1);
  }
  std::string out;
  out.reserve(size);
  const auto put_lines = [&](const std::vector<size_t>& lines) {
    for (size_t line : lines) {
      out.append(slice_lines[line].content);
      out.append(slice_lines[line].end.empty() ? std::string_view("\n") : slice_lines[line].end);
    }
  };
  // The result's rows are copied a stretch at a time, from one slot that
  // holds lines to the next.
  size_t copied = 0;
  for (size_t r = 0; r < result_count; ++r) {
    if (slots[r].empty()) continue;
    const size_t start = static_cast<size_t>(result_lines[r].content.data() - result.data());
    out.append(result.substr(copied, start - copied));
    copied = start;
    put_lines(slots[r]);
  }
  out.append(result.substr(copied));
  // Only the last row may end without a line end.
  if (result_count > 0 && result_lines.back().end.empty() && !slots[result_count].empty()) out.push_back('\n');
  put_lines(slots[result_count]);
  // A result that stopped mid-line still does.
  const bool result_open = !result.empty() && !result.ends_with('\n');
  if (!slots[result_count].empty() && (result_open || (result.empty() && !slice.ends_with('\n')))) {
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    else if (out.ends_with('\n')) out.pop_back();
  }
  return out;
}

}  // namespace quellarix::core::result_nets
