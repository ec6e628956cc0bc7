/*
 * Cuts, trims, searches and compares byte strings, mostly by narrowing or slicing the view it is
 * given. Trims, splits and line cuts return views into the argument, so the caller's bytes must
 * outlive them; the case conversions and replace_all build new strings. White space is judged in
 * two ways: trim, split_whitespace and is_blank decode characters beyond ASCII, while the
 * trim_ascii functions test single bytes. split, splitn, split_terminator, count_occurrences and
 * replace_all share the Occurrences scanner, so they agree on what counts as a match, the empty
 * pattern included.
 */
#include "core/text/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/text/ascii_scan.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::text {

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      if (!is_ascii_space_byte(byte)) break;
      ++i;
      continue;
    }
    Decoded d = decode_at(s, i);
    if (!is_white_space(d.value)) break;
    // Steps over the whole character, so that the cut never lands inside a multi-byte one.
    i += d.size;
  }
  return s.substr(i);
}

// Walks back from the end. In UTF-8 a byte below 0x80 is a character by itself and can be dropped
// alone; for any other byte decode_before finds the character that stops at `end`, and its size is
// taken off whole.
std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    const auto byte = static_cast<unsigned char>(s[end - 1]);
    if (byte < 0x80) {
      if (!is_ascii_space_byte(byte)) break;
      --end;
      continue;
    }
    Decoded d = decode_before(s, end);
    if (!is_white_space(d.value)) break;
    end -= d.size;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  // Most lines open and close with an ASCII byte that is no white space.
  const auto settled = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && !is_ascii_space_byte(byte);
  };
  // The emptiness test comes first because front() and back() need a byte to read. A text with a
  // non-ASCII byte at either end goes to the full trims, which decode it.
  if (!s.empty() && settled(s.front()) && settled(s.back())) return s;
  return trim_end(trim_start(s));
}

// Runs of white space give no empty pieces: " a  b " gives "a" and "b", and an empty or all-white
// text gives an empty vector.
std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t start = std::string_view::npos;  // start of the current piece, if any
  for (size_t i = 0; i < s.size();) {
    // An ASCII byte is its own character: only the others are decoded.
    const auto byte = static_cast<unsigned char>(s[i]);
    size_t size = 1;
    bool white = false;
    if (byte < 0x80) {
      white = is_ascii_space_byte(byte);
    } else {
      const Decoded d = decode_at(s, i);
      white = is_white_space(d.value);
      size = d.size;
    }
    if (white) {
      if (start != std::string_view::npos) pieces.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += size;
  }
  // A piece that reaches the end of the text has no white space after it to close it, so it is
  // added here.
  if (start != std::string_view::npos) pieces.push_back(s.substr(start));
  return pieces;
}

size_t find_white_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      if (is_ascii_space_byte(byte)) return i;
      ++i;
      continue;
    }
    Decoded d = decode_at(s, i);
    if (is_white_space(d.value)) return i;
    i += d.size;
  }
  return std::string_view::npos;
}

bool all_ascii(std::string_view s) { return detail::first_non_ascii(s, 0) == s.size(); }

// A cheap first test: in `shape` a '0' stands for any ASCII digit and any other byte for itself.
// False is final, true only means the text is worth a closer look. With shape "00:00", "12:34 x"
// gives true and "12:3" gives false because the text runs out.
bool may_open_with_shape(std::string_view s, std::string_view shape) {
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i == s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    // A non-ASCII byte can't be settled by this byte comparison, so the answer is "maybe",
    // whatever the rest of the shape asks for.
    if (c >= 0x80) return true;
    if (shape[i] == '0' ? !(c >= '0' && c <= '9') : s[i] != shape[i]) return false;
  }
  return true;
}

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

// Empty text is refused explicitly, since all_of holds for an empty range.
bool is_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

std::string_view trim_ascii_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_ascii_whitespace(s[i])) ++i;
  return s.substr(i);
}

std::string_view trim_ascii_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && is_ascii_whitespace(s[end - 1])) --end;
  return s.substr(0, end);
}

std::string_view trim_ascii(std::string_view s) { return trim_ascii_end(trim_ascii_start(s)); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_to_lower);
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_to_upper);
  return out;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many bytes from `b` as `a`
  // has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return ascii_to_lower(x) == ascii_to_lower(y); });
}

bool starts_with_ignore_ascii_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && eq_ignore_ascii_case(s.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_ascii_case(std::string_view s, std::string_view suffix) {
  // The size test also keeps the subtraction in the substr call from wrapping.
  return s.size() >= suffix.size() &&
         eq_ignore_ascii_case(s.substr(s.size() - suffix.size()), suffix);
}

size_t find_ignore_ascii_case(std::string_view haystack, std::string_view needle, size_t from) {
  // `from` is checked before it is subtracted, so the difference can't wrap. Past this test the
  // needle fits at `from` at least once.
  if (from > haystack.size() || needle.size() > haystack.size() - from) {
    return std::string_view::npos;
  }
  if (needle.empty()) return from;
  const char first_lower = ascii_to_lower(needle[0]);
  const char first_upper = ascii_to_upper(needle[0]);
  const std::string_view rest = needle.substr(1);
  // The places the needle may start are found by memchr, one search per
  // case of its first byte (one when it has no case), each resumed past
  // the place it gave last.
  const size_t end = haystack.size() - needle.size() + 1;
  // `end` is one past the last place the needle fits, and doubles as "none left": a haystack of 10
  // bytes and a needle of 3 give end 8, for starts 0 to 7. Calls with `at` equal to `end` search
  // zero bytes and give `end` again.
  const auto next = [&](char c, size_t at) {
    const void* found = std::memchr(haystack.data() + at, c, end - at);
    return found == nullptr ? end : static_cast<size_t>(static_cast<const char*>(found) - haystack.data());
  };
  size_t lower = next(first_lower, from);
  // A first byte without case needs one search only; `upper` then rests at `end` and never wins
  // the min below.
  size_t upper = first_upper == first_lower ? end : next(first_upper, from);
  while (true) {
    // Taking the nearer candidate makes the result the leftmost match.
    const size_t i = std::min(lower, upper);
    if (i == end) return std::string_view::npos;
    if (eq_ignore_ascii_case(haystack.substr(i + 1, rest.size()), rest)) return i;
    // Only the candidate just tried moves on. The other is still the next place for its case, so
    // neither search reads the same bytes twice.
    if (i == lower) {
      lower = next(first_lower, i + 1);
    } else {
      upper = next(first_upper, i + 1);
    }
  }
}

bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle) {
  return find_ignore_ascii_case(haystack, needle) != std::string_view::npos;
}

// A final line feed ends the last line and opens no new one: "a\r\nb\n" gives "a" and "b", "a\n\n"
// gives "a" and "". One "\r" before the line feed goes with it; further ones stay as content.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      // No line feed follows, so a trailing "\r" here is content.
      lines.push_back(s.substr(start));
      break;
    }
    std::string_view line = s.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

// Finds the line without building a vector of them. The line keeps its indentation; an empty
// result means there was none, since a line that isn't blank can't be empty.
std::string_view first_non_blank_line(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_blank(line)) return line;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return {};
}

// Pieces joined in order give back `s` byte for byte.
std::vector<std::string_view> split_lines_keep_ends(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    const size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    lines.push_back(s.substr(start, end - start));
    start = end;
  }
  return lines;
}

LineWithEnd split_line_end(std::string_view piece) {
  // "\r\n" is tested first, as such a piece also ends with '\n'. A lone trailing "\r" is no line
  // end here and stays in the text.
  const size_t cut = piece.ends_with("\r\n") ? 2 : piece.ends_with('\n') ? 1 : 0;
  return {piece.substr(0, piece.size() - cut), piece.substr(piece.size() - cut)};
}

std::vector<LineWithEnd> split_lines_with_ends(std::string_view s) {
  std::vector<LineWithEnd> lines;
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    const size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    lines.push_back(split_line_end(s.substr(start, end - start)));
    start = end;
  }
  return lines;
}

void LineRange::iterator::load(size_t start) {
  // start_ equal to the text's size is the end state, so a start beyond it is clamped to that one
  // value. A text that ends in a line feed reaches it through next_, with no extra empty line, as
  // in split_lines.
  start_ = std::min(start, s_.size());
  if (start_ == s_.size()) {
    line_ = {};
    next_ = start_;
    return;
  }
  const size_t nl = s_.find('\n', start_);
  if (nl == std::string_view::npos) {
    line_ = s_.substr(start_);  // no line feed follows: a trailing "\r" is content
    next_ = s_.size();
    return;
  }
  line_ = s_.substr(start_, nl - start_);
  if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
  next_ = nl + 1;
}

std::string_view trim_start_byte(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

std::string_view trim_end_byte(std::string_view s, char c) {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

namespace {

// Successive non-overlapping occurrences of a literal pattern, left to right.
// The empty pattern occurs at every character boundary, ends included.
class Occurrences {
 public:
  Occurrences(std::string_view s, std::string_view pattern) : s_(s), pattern_(pattern) {}

  // Start offset of the next occurrence (it spans pattern.size() bytes).
  std::optional<size_t> next() {
    // pos_ equal to the size is still a valid place, because the empty pattern occurs at the end
    // too; only one past it means finished.
    if (pos_ > s_.size()) return std::nullopt;
    if (pattern_.empty()) {
      const size_t at = pos_;
      // Moves by a whole character, so a two-byte character gives offsets 0 and 2, not 1. After
      // the end is reported, pos_ goes one past it, which stops the next call.
      pos_ = at == s_.size() ? at + 1 : at + decode_at(s_, at).size;
      return at;
    }
    const size_t at = s_.find(pattern_, pos_);
    if (at == std::string_view::npos) {
      pos_ = s_.size() + 1;
      return std::nullopt;
    }
    // Resuming after the whole match keeps matches apart: "aa" occurs once in "aaa", at 0.
    pos_ = at + pattern_.size();
    return at;
  }

 private:
  std::string_view s_;
  std::string_view pattern_;
  size_t pos_ = 0;
};

// The pieces between the first `max_cuts` occurrences of `sep`.
std::vector<std::string_view> split_at_most(std::string_view s, std::string_view sep,
                                            size_t max_cuts) {
  std::vector<std::string_view> pieces;
  Occurrences occurrences(s, sep);
  size_t start = 0;
  for (size_t cuts = 0; cuts < max_cuts; ++cuts) {
    std::optional<size_t> at = occurrences.next();
    if (!at) break;
    pieces.push_back(s.substr(start, *at - start));
    start = *at + sep.size();
  }
  // The rest is added even when empty, so the result has at least one piece; split_terminator
  // relies on this when it calls back().
  pieces.push_back(s.substr(start));
  return pieces;
}

}  // namespace

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  // npos is the largest size_t and so acts as no limit on the cuts. An empty separator cuts at
  // both ends as well: "ab" gives "", "a", "b", "".
  return split_at_most(s, sep, std::string_view::npos);
}

std::vector<std::string_view> split_terminator(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> pieces = split(s, sep);
  // Drops one empty last piece at most: "a,b,," cut at "," gives "a", "b", "". Empty text gives no
  // pieces.
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::vector<std::string_view> splitn(std::string_view s, size_t n, std::string_view sep) {
  // Needed before n - 1, which would wrap to the largest size_t and cut without limit. With n = 2,
  // "a=b=c" cut at "=" gives "a" and "b=c".
  if (n == 0) return {};
  return split_at_most(s, sep, n - 1);
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view s,
                                                                        std::string_view sep) {
  const size_t at = s.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, at), s.substr(at + sep.size())};
}

// Cuts at the last separator where split_once takes the first: "a=b=c" gives "a=b" and "c" here,
// "a" and "b=c" there.
std::optional<std::pair<std::string_view, std::string_view>> rsplit_once(std::string_view s,
                                                                         std::string_view sep) {
  const size_t at = s.rfind(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, at), s.substr(at + sep.size())};
}

bool contains(std::string_view s, std::string_view needle) { return find_bytes(s, needle) != std::string_view::npos; }

bool contains_any(std::string_view s, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(), [s](std::string_view n) { return contains(s, n); });
}

bool starts_with_any(std::string_view s, std::span<const std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [s](std::string_view p) { return s.starts_with(p); });
}

bool contains_any_ignore_ascii_case(std::string_view s, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [s](std::string_view n) { return contains_ignore_ascii_case(s, n); });
}

bool starts_with_any_ignore_ascii_case(std::string_view s, std::span<const std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [s](std::string_view p) { return starts_with_ignore_ascii_case(s, p); });
}

size_t find_bytes(std::string_view s, std::string_view needle, size_t from) {
  // The loop below reads needle[1], so shorter needles go to the library's find, which also
  // answers for a `from` past the end.
  if (needle.size() < 2 || from > s.size()) return s.find(needle, from);
  if (needle.size() > s.size() - from) return std::string_view::npos;
  const char* at = s.data() + from;
  const char* const last = s.data() + (s.size() - needle.size());  // the last place the needle fits
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, needle[0], static_cast<size_t>(last - at) + 1));
    if (at == nullptr) return std::string_view::npos;
    // `at` is no further than `last`, so these reads stay inside `s`. Comparing the second byte
    // first spares a memcmp call at most places where only the first byte matches.
    if (at[1] == needle[1] && std::memcmp(at + 2, needle.data() + 2, needle.size() - 2) == 0) {
      return static_cast<size_t>(at - s.data());
    }
    ++at;
  }
  return std::string_view::npos;
}

// Matches don't overlap: "aa" counts twice in "aaaa". The empty needle counts one more than the
// number of characters.
size_t count_occurrences(std::string_view s, std::string_view needle) {
  Occurrences occurrences(s, needle);
  size_t count = 0;
  while (occurrences.next()) ++count;
  return count;
}

// The search runs over `s`, never over the output, so inserted text is not replaced again: "aa" to
// "a" turns "aaaa" into "aa". An empty `from` puts `to` at every character boundary: "ab" with "-"
// becomes "-a-b-".
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  Occurrences occurrences(s, from);
  size_t copied = 0;
  while (std::optional<size_t> at = occurrences.next()) {
    out.append(s.substr(copied, *at - copied));
    out.append(to);
    copied = *at + from.size();
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace quellarix::core::text
