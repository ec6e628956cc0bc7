#include "plugins/sql_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <unicode/uchar.h>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "core/redaction/redactor.hpp"
#include "plugins/sql_plugin/plugin.hpp"

namespace quellarix::plugins::sql_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;

// A word that opens a statement; a text without one is no SQL.
const core::regex::Regex& sql_head_re() {
  static const core::regex::Regex re(
      "(?i)\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE)\\b");
  return re;
}

const core::regex::Regex& sql_keywords_re() {
  static const core::regex::Regex re(
      "(?i)\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE|FROM|WHERE|JOIN|"
      "GROUP\\s+BY|ORDER\\s+BY|HAVING|LIMIT|OFFSET|UNION|ALL|EXISTS|IN|BETWEEN|LIKE|IS\\s+NULL|"
      "IS\\s+NOT\\s+NULL)\\b");
  return re;
}

const core::regex::Regex& num_norm_re() {
  static const core::regex::Regex re("\\b\\d+\\b");
  return re;
}

const core::regex::Regex& str_norm_re() {
  static const core::regex::Regex re("'.*?'");
  return re;
}

// The end of the quoted string opening at `open` as '(?:''|[^'\n])*'
// matches it, or npos. Its greedy loop takes "''" pairs; at a line end
// without a closing quote it backs off to the last pair and closes on that
// pair's first quote. A byte that is no UTF-8 character ends it likewise.
size_t string_literal_end(std::string_view t, size_t open) {
  size_t last_pair = std::string_view::npos;
  size_t j = open + 1;
  while (j < t.size()) {
    const char c = t[j];
    if (c == '\n') break;
    if (c == '\'') {
      if (j + 1 < t.size() && t[j + 1] == '\'') {
        last_pair = j;
        j += 2;
        continue;
      }
      return j + 1;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      ++j;
      continue;
    }
    const text::Decoded d = text::decode_at(t, j);
    if (d.value == text::kReplacementChar && d.size == 1) break;
    j += d.size;
  }
  return last_pair == std::string_view::npos ? last_pair : last_pair + 1;
}

// \b as the regex layer reads it: between an ASCII word byte and any other.
bool ascii_word_boundary(std::string_view t, size_t at) {
  const bool before = at > 0 && text::is_ascii_word_byte(t[at - 1]);
  const bool after = at < t.size() && text::is_ascii_word_byte(t[at]);
  return before != after;
}

// The size of the decimal digit (\d: general category Nd) at `at`, or 0.
size_t decimal_digit_at(std::string_view t, size_t at) {
  if (at >= t.size()) return 0;
  const char c = t[at];
  if (static_cast<unsigned char>(c) < 0x80) return c >= '0' && c <= '9' ? 1 : 0;
  const text::Decoded d = text::decode_at(t, at);
  return u_charType(static_cast<UChar32>(d.value)) == U_DECIMAL_DIGIT_NUMBER ? d.size : 0;
}

// The start of the digit before `at` inside a run of digits.
size_t previous_digit(std::string_view t, size_t at) {
  if (static_cast<unsigned char>(t[at - 1]) < 0x80) return at - 1;
  return at - text::decode_before(t, at).size;
}

// The end of \d+(\.\d+)?\b for a start holding a digit of `first` bytes
// whose digit run ends at `run_end`, in the order the pattern tries them:
// the whole run with the longest fraction first, then without it, then ever
// shorter runs; npos when none ends on a boundary.
size_t number_end(std::string_view t, size_t start, size_t first, size_t run_end) {
  if (run_end < t.size() && t[run_end] == '.') {
    const size_t fraction = run_end + 1;
    if (const size_t w = decimal_digit_at(t, fraction)) {
      size_t end = fraction + w;
      while (const size_t more = decimal_digit_at(t, end)) end += more;
      for (; end >= fraction + w; end = previous_digit(t, end)) {
        if (ascii_word_boundary(t, end)) return end;
        if (end == fraction + w) break;
      }
    }
  }
  for (size_t end = run_end; end >= start + first; end = previous_digit(t, end)) {
    if (ascii_word_boundary(t, end)) return end;
    if (end == start + first) break;
  }
  return std::string_view::npos;
}

// Literals are replaced only in texts longer than this many bytes.
constexpr size_t kLiteralMinLength = 50;

// Whether the upper-cased text holds "INSERT". Non-ASCII text takes the full
// case mapping, under which a dotless "ı" upper-cases to "I".
bool mentions_insert(std::string_view t) {
  if (text::contains_ignore_ascii_case(t, "insert")) return true;
  const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii && text::contains(text::to_upper_full(t), "INSERT");
}

// The size of "VALUES" at `at` as (?i)VALUES matches it (the case folding
// also takes "\u017F", the long s, for "s"), or 0.
size_t values_word_at(std::string_view t, size_t at) {
  static constexpr std::string_view kWord = "values";
  size_t j = at;
  for (const char want : kWord) {
    if (j >= t.size()) return 0;
    const char c = t[j];
    if (text::ascii_to_lower(c) == want) {
      ++j;
    } else if (want == 's' && t.substr(j, 2) == "\xC5\xBF") {
      j += 2;
    } else {
      return 0;
    }
  }
  return j - at;
}

// The end of the characters "." matches from `at` (a line feed or a byte
// that is no UTF-8 character stops it).
size_t dot_run_end(std::string_view t, size_t at) {
  while (at < t.size()) {
    const char c = t[at];
    if (c == '\n') return at;
    if (static_cast<unsigned char>(c) < 0x80) {
      ++at;
      continue;
    }
    const text::Decoded d = text::decode_at(t, at);
    if (d.value == text::kReplacementChar && d.size == 1) return at;
    at += d.size;
  }
  return at;
}

// Every value list replaced where (?i)(VALUES\s*)\((?P<vals>.*)\) matches,
// found in one scan: after the word, the white space (line ends too) must
// run up to "(", and the list ends at the last ")" that "." reaches.
std::string truncate_values_lists(std::string_view text, uint64_t max_values_bytes) {
  std::string out;
  size_t copied = 0;
  size_t closeless_from = 1;
  size_t closeless_end = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t word = values_word_at(text, at);
    if (word == 0) {
      ++at;
      continue;
    }
    size_t open = at + word;
    while (open < text.size()) {
      const text::Decoded d = text::decode_at(text, open);
      if (d.size == 0 || !text::is_white_space(d.value)) break;
      open += d.size;
    }
    if (open >= text.size() || text[open] != '(') {
      ++at;
      continue;
    }
    // A list opening inside a stretch already found to hold no ")" up to
    // its end fails as well; remembering the stretch keeps the scan linear
    // on a line of lists that never close.
    if (open + 1 >= closeless_from && open + 1 <= closeless_end) {
      ++at;
      continue;
    }
    const size_t run_end = dot_run_end(text, open + 1);
    const size_t close = text.substr(open + 1, run_end - open - 1).rfind(')');
    if (close == std::string_view::npos) {
      closeless_from = open + 1;
      closeless_end = run_end;
      ++at;
      continue;
    }
    const size_t vals_size = close;
    const size_t end = open + 1 + close + 1;
    if (vals_size > max_values_bytes) {
      out.append(text.substr(copied, open - copied));
      out += "(... " + std::to_string(vals_size) + " bytes truncated ...)";
      copied = end;
    }
    at = end;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

namespace methods {

namespace {

// The word after the white space from `at` (the run \s+ takes, which is
// what trim_start drops), when at least one white space character comes
// first.
std::string_view next_word(std::string_view text, size_t at, size_t& end) {
  const size_t start = text.size() - core::text::trim_start(text.substr(at)).size();
  if (start == at) return {};
  end = start;
  while (end < text.size() && core::text::is_ascii_word_byte(text[end])) ++end;
  return text.substr(start, end - start);
}

// The keyword pattern's count, word by word: its \b is the edge of a run of
// ASCII word bytes, so every match is whole words. The two-word keywords end
// on "by", "null": words no match starts with, so counting them where they
// stand gives the same number. Nothing when a character that folds to an
// ASCII letter of a keyword (the Kelvin sign, the long s) leaves it to the
// pattern.
std::optional<size_t> count_sql_keywords_by_words(std::string_view text) {
  if (text.find("\xE2\x84\xAA") != std::string_view::npos || text.find("\xC5\xBF") != std::string_view::npos) {
    return std::nullopt;
  }
  // What a word of two to eight bytes is, lower-cased: a keyword, the head
  // of a two-word one, or neither.
  enum class Kind { None, Keyword, ByHead, IsHead };
  // Bit c - 'a' of kOpening[n] is set when a word of n bytes in the
  // switch below opens with the letter c: most words are settled by it.
  static constexpr auto kOpening = [] {
    std::array<uint32_t, 9> opening{};
    for (const std::string_view w : {"in", "is", "all", "drop", "from", "join", "like", "alter", "merge", "where",
                                     "limit", "union", "group", "order", "select", "insert", "update", "delete",
                                     "create", "having", "offset", "exists", "replace", "between", "truncate"}) {
      opening[w.size()] |= uint32_t{1} << (w[0] - 'a');
    }
    return opening;
  }();
  const auto kind_of = [](std::string_view word) {
    const char first = core::text::ascii_to_lower(word[0]);
    if (first < 'a' || first > 'z' || ((kOpening[word.size()] >> (first - 'a')) & 1) == 0) return Kind::None;
    char buf[8];
    for (size_t k = 0; k < word.size(); ++k) buf[k] = core::text::ascii_to_lower(word[k]);
    const std::string_view w(buf, word.size());
    const auto any = [w](std::initializer_list<std::string_view> keys) {
      return std::find(keys.begin(), keys.end(), w) != keys.end();
    };
    switch (w.size()) {
      case 2:
        if (w == "in") return Kind::Keyword;
        return w == "is" ? Kind::IsHead : Kind::None;
      case 3: return w == "all" ? Kind::Keyword : Kind::None;
      case 4: return any({"drop", "from", "join", "like"}) ? Kind::Keyword : Kind::None;
      case 5:
        if (any({"alter", "merge", "where", "limit", "union"})) return Kind::Keyword;
        return any({"group", "order"}) ? Kind::ByHead : Kind::None;
      case 6:
        return any({"select", "insert", "update", "delete", "create", "having", "offset", "exists"}) ? Kind::Keyword
                                                                                                    : Kind::None;
      case 7: return any({"replace", "between"}) ? Kind::Keyword : Kind::None;
      case 8: return w == "truncate" ? Kind::Keyword : Kind::None;
      default: return Kind::None;
    }
  };
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (!core::text::is_ascii_word_byte(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && core::text::is_ascii_word_byte(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    i = end;
    if (word.size() < 2 || word.size() > 8) continue;
    const Kind kind = kind_of(word);
    if (kind == Kind::Keyword) {
      ++count;
    } else if (kind == Kind::ByHead) {
      size_t after = 0;
      if (core::text::eq_ignore_ascii_case(next_word(text, end, after), "by")) ++count;
    } else if (kind == Kind::IsHead) {
      size_t after = 0;
      const std::string_view second = next_word(text, end, after);
      if (core::text::eq_ignore_ascii_case(second, "null")) {
        ++count;
      } else if (core::text::eq_ignore_ascii_case(second, "not")) {
        size_t last = 0;
        if (core::text::eq_ignore_ascii_case(next_word(text, after, last), "null")) ++count;
      }
    }
  }
  return count;
}

}  // namespace

size_t count_sql_keywords(std::string_view text) {
  if (const std::optional<size_t> count = count_sql_keywords_by_words(text)) return *count;
  return sql_keywords_re().count(text);
}

std::optional<float> sql_confidence(std::string_view text, uint64_t min_length) {
  if (text.size() < min_length) return std::nullopt;
  if (!sql_head_re().is_match(text)) return std::nullopt;
  const size_t k = count_sql_keywords(text);
  if (k == 0) return std::nullopt;
  const float d = std::min(static_cast<float>(k) * 15.0f / static_cast<float>(text.size()), 0.95f);
  if (k >= 2 || d > 0.25f) return std::max(d, 0.4f);
  return std::nullopt;
}

std::string truncate_insert_values(std::string_view text, uint64_t max_values_bytes) {
  if (!mentions_insert(text)) return std::string(text);
  return truncate_values_lists(text, max_values_bytes);
}

std::string replace_literals(std::string_view text) {
  // One pass over the text. Strings are found as the pattern
  // '(?:''|[^'\n])*' finds them, numbers as \b\d+(\.\d+)?\b finds them
  // in the text the string pass leaves: a replaced string begins and ends
  // with a quote as before and holds no digit, so the numbers outside the
  // strings and the boundaries around them are the same in both texts.
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'') {
      const size_t end = string_literal_end(text, i);
      if (end != std::string_view::npos) {
        out.append(text.substr(copied, i - copied)).append("'?'");
        i = copied = end;
      } else {
        ++i;
      }
      continue;
    }
    const size_t digit = decimal_digit_at(text, i);
    if (digit == 0) {
      i += static_cast<unsigned char>(c) < 0x80 ? 1 : std::max<size_t>(1, text::decode_at(text, i).size);
      continue;
    }
    if (!ascii_word_boundary(text, i)) {
      i += digit;
      continue;
    }
    size_t run_end = i + digit;
    while (const size_t w = decimal_digit_at(text, run_end)) run_end += w;
    const size_t end = number_end(text, i, digit, run_end);
    if (end != std::string_view::npos) {
      out.append(text.substr(copied, i - copied)).push_back('?');
      i = copied = end;
      continue;
    }
    // No number starts later in this run either: every end such a start
    // could have was just tried.
    i = run_end;
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

// Whether a line opens a statement: its first word, past the indent, is a
// statement word (SELECT ... REPLACE, in any case).
bool opens_statement(std::string_view line) {
  const std::string_view t = text::trim_start(line);
  size_t end = 0;
  while (end < t.size() && text::is_ascii_word_byte(t[end])) ++end;
  if (end < 4 || end > 8) return false;
  static constexpr std::string_view kHeads[] = {"select", "insert", "update", "delete", "create",
                                                "drop",   "alter",  "truncate", "merge", "replace"};
  return std::any_of(std::begin(kHeads), std::end(kHeads),
                     [&](std::string_view head) { return text::eq_ignore_ascii_case(t.substr(0, end), head); });
}

}  // namespace

std::string replace_statement_literals(std::string_view sql) {
  // A statement runs from the line it opens on through the line that ends
  // with ";", or up to a blank line or the end of the text. Lines outside
  // (comments, a compiler's or a test run's lines around the SQL) keep their
  // names and counts.
  std::string out;
  out.reserve(sql.size());
  size_t copied = 0;            // the text before this is in `out`
  size_t run_start = SIZE_MAX;  // start of the statement lines being gathered
  const auto close_run = [&](size_t end) {
    if (run_start == SIZE_MAX) return;
    out.append(sql.substr(copied, run_start - copied));
    out.append(replace_literals(sql.substr(run_start, end - run_start)));
    copied = end;
    run_start = SIZE_MAX;
  };
  size_t at = 0;
  while (at < sql.size()) {
    const size_t feed = sql.find('\n', at);
    const size_t next = feed == std::string_view::npos ? sql.size() : feed + 1;
    const std::string_view content = sql.substr(at, (feed == std::string_view::npos ? sql.size() : feed) - at);
    const std::string_view trimmed = text::trim(content);
    if (trimmed.empty()) {
      close_run(at);
    } else {
      if (run_start == SIZE_MAX && opens_statement(content)) run_start = at;
      if (run_start != SIZE_MAX && trimmed.back() == ';') close_run(next);
    }
    at = next;
  }
  close_run(sql.size());
  out.append(sql.substr(copied));
  return out;
}

}  // namespace methods

// ---- Detection ----------------------------------------------------------------

// The statement words detect requires first, in any case.
core::plugin::DetectGate SqlPlugin::gate() const {
  return {.literals = {"select", "insert", "update", "delete", "create", "drop", "alter", "truncate", "merge",
                       "replace"},
          .patterns = {core::plugin::kFoldsToAsciiLetter}};
}

core::plugin::Detection SqlPlugin::detect(const core::text_slicer::Slice& slice) const {
  return methods::sql_confidence(slice.content, settings_.min_length);
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult SqlPlugin::compress(const core::text_slicer::Slice& slice,
                                                 const core::plugin::PluginContext& /*ctx*/) const {
  // Each step reads the previous one's text and writes its own; the slice
  // itself is read in place, not copied first.
  std::string redacted;
  std::string_view t = slice.content;
  if (settings_.redact_secrets) t = redacted = core::redaction::builtin_redactor().redact(t);
  std::string truncated;
  if (mentions_insert(t)) t = truncated = truncate_values_lists(t, settings_.max_values_bytes);
  if (settings_.normalize_literals && t.size() > kLiteralMinLength) {
    return kit::text_result(kName, methods::replace_statement_literals(t));
  }
  return kit::text_result(kName, std::string(t));
}

std::string SqlPlugin::normalize(std::string_view text) const {
  const std::string numbers_done = num_norm_re().replace_all_literal(text, "?");
  return str_norm_re().replace_all_literal(numbers_done, "'?'");
}

}  // namespace quellarix::plugins::sql_plugin
