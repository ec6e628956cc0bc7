// Everyday string operations shared by every component: trimming, splitting
// into pieces and lines, ASCII case handling, literal search and replace.
// Results that are sub-ranges of the input are views into it; the caller
// keeps the input alive.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellarix::core::text {

// ---- Trimming ---------------------------------------------------------------

// Strip characters with the Unicode White_Space property (NBSP, U+3000, ...).
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::string_view trim_start(std::string_view s);
[[nodiscard]] std::string_view trim_end(std::string_view s);

// The non-empty pieces between runs of White_Space characters.
[[nodiscard]] std::vector<std::string_view> split_whitespace(std::string_view s);

// ASCII white space as the WHATWG Infra standard defines it: space, \t, \n,
// \f, \r. Vertical tab (\v) is not included.
[[nodiscard]] constexpr bool is_ascii_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// An ASCII byte of \s: space and \t through \r (\v included).
[[nodiscard]] constexpr bool is_ascii_space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// An ASCII digit, 0 to 9.
[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// An ASCII letter, either case.
[[nodiscard]] constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// An ASCII byte of \w: a letter, a digit or "_".
[[nodiscard]] constexpr bool is_ascii_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// The end of the run of bytes from `at` that `in_run` takes.
template <class InRun>
[[nodiscard]] size_t run_end(std::string_view s, size_t at, InRun&& in_run) {
  while (at < s.size() && in_run(s[at])) ++at;
  return at;
}
[[nodiscard]] std::string_view trim_ascii(std::string_view s);
[[nodiscard]] std::string_view trim_ascii_start(std::string_view s);
[[nodiscard]] std::string_view trim_ascii_end(std::string_view s);

// True when `s` holds nothing but White_Space characters (the empty text
// included): "", " \t\r", "\u00a0" are blank, "\u200b" (not White_Space) is not.
[[nodiscard]] bool is_blank(std::string_view s);

// A blank byte as POSIX isblank has it: space or \t only, never a line end.
[[nodiscard]] constexpr bool is_ascii_blank(char c) { return c == ' ' || c == '\t'; }

// Byte offset of the first White_Space character, or npos.
[[nodiscard]] size_t find_white_space(std::string_view s);

// True when `s` is one or more ASCII digits 0-9 and nothing else.
[[nodiscard]] bool is_ascii_digits(std::string_view s);

// True when every byte of `s` is ASCII (below 0x80); read a block at a time.
[[nodiscard]] bool all_ascii(std::string_view s);

// False only when `s` cannot open with `shape`, in which "0" stands for a
// digit and every other byte for itself: the bytes decide while they are
// ASCII, and a byte past ASCII (a digit of another script, which a pattern's
// \d may read) leaves the answer open. The test in front of a pattern that
// opens with such a shape.
[[nodiscard]] bool may_open_with_shape(std::string_view s, std::string_view shape);

// ---- ASCII case -------------------------------------------------------------

[[nodiscard]] constexpr char ascii_to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char ascii_to_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only A-Z / a-z change; every other byte (UTF-8 included) is kept.
[[nodiscard]] std::string ascii_lower(std::string_view s);
[[nodiscard]] std::string ascii_upper(std::string_view s);

[[nodiscard]] bool eq_ignore_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignore_ascii_case(std::string_view s, std::string_view prefix);
[[nodiscard]] bool ends_with_ignore_ascii_case(std::string_view s, std::string_view suffix);
// Byte offset of the first occurrence at or after `from`, or npos. An empty
// needle is found at `from` (when from <= s.size()).
[[nodiscard]] size_t find_ignore_ascii_case(std::string_view haystack, std::string_view needle,
                              size_t from = 0);
[[nodiscard]] bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle);

// ---- Lines ------------------------------------------------------------------

// Lines split at "\n"; one "\r" right before a "\n" is removed too. A final
// "\n" does not start another line and an empty text has no lines:
//   "a\r\nb" -> {"a", "b"}   "a\n" -> {"a"}   "" -> {}   "\n\n" -> {"", ""}
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view s);
// The same pieces with their terminators kept; they concatenate back to `s`.
[[nodiscard]] std::vector<std::string_view> split_lines_keep_ends(std::string_view s);
// A line's text and the bytes that ended it: "\n", "\r\n", or "" for a last
// line without a line feed.
struct LineWithEnd {
  std::string_view content;
  std::string_view end;
};
// One piece of split_lines_keep_ends cut into its text and its end.
[[nodiscard]] LineWithEnd split_line_end(std::string_view piece);
// The pieces of split_lines_keep_ends, each cut into its text and its end.
[[nodiscard]] std::vector<LineWithEnd> split_lines_with_ends(std::string_view s);
// The first line (as split_lines cuts them) that holds anything besides
// White_Space, whole, leading white space included; "" when there is none.
// Reads no further than that line.
[[nodiscard]] std::string_view first_non_blank_line(std::string_view s);

// The pieces of split_lines one at a time, without building a list, for
// scans that usually stop early:  for (std::string_view line : each_line(s))
class LineRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = const std::string_view&;

    iterator() = default;
    iterator(std::string_view s, size_t start) : s_(s) { load(start); }

    reference operator*() const { return line_; }
    pointer operator->() const { return &line_; }
    iterator& operator++() {
      load(next_);
      return *this;
    }
    iterator operator++(int) {
      iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.start_ == b.start_; }

   private:
    void load(size_t start);

    std::string_view s_;
    std::string_view line_;
    size_t start_ = 0;  // where the current line begins; s_.size() at the end
    size_t next_ = 0;   // where the following line begins
  };

  explicit LineRange(std::string_view s) : s_(s) {}
  [[nodiscard]] iterator begin() const { return iterator(s_, 0); }
  [[nodiscard]] iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

[[nodiscard]] inline LineRange each_line(std::string_view s) { return LineRange(s); }

// Every leading / trailing occurrence of one byte removed ("\r\r" runs, quote
// characters around a word).
[[nodiscard]] std::string_view trim_start_byte(std::string_view s, char c);
[[nodiscard]] std::string_view trim_end_byte(std::string_view s, char c);

// ---- Literal search and splitting -------------------------------------------
//
// Occurrences of a separator or pattern are non-overlapping, found left to
// right. An empty pattern occurs at every character boundary, both ends
// included: split("ab", "") -> {"", "a", "b", ""}.

// All pieces between occurrences of `sep`, empty ones included; a text
// without `sep` (also the empty text) is one piece.
[[nodiscard]] std::vector<std::string_view> split(std::string_view s, std::string_view sep);
// Like split, but a trailing empty piece is dropped: split_terminator("a;b;",
// ";") -> {"a", "b"}, and the empty text has no pieces.
[[nodiscard]] std::vector<std::string_view> split_terminator(std::string_view s, std::string_view sep);
// At most `n` pieces: the first n-1 occurrences split, the rest of the text
// is the last piece. n == 0 gives no pieces.
[[nodiscard]] std::vector<std::string_view> splitn(std::string_view s, size_t n, std::string_view sep);
// Around the first / last occurrence of `sep`; nullopt when there is none.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view s,
                                                                        std::string_view sep);
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> rsplit_once(std::string_view s,
                                                                         std::string_view sep);

[[nodiscard]] bool contains(std::string_view s, std::string_view needle);

// Whether any of `needles` occurs in / opens `s`, in exact bytes. An empty
// needle always matches; an empty list never does.
[[nodiscard]] bool contains_any(std::string_view s, std::span<const std::string_view> needles);
[[nodiscard]] bool starts_with_any(std::string_view s, std::span<const std::string_view> prefixes);
// The same with A-Z and a-z taken as equal on both sides.
[[nodiscard]] bool contains_any_ignore_ascii_case(std::string_view s, std::span<const std::string_view> needles);
[[nodiscard]] bool starts_with_any_ignore_ascii_case(std::string_view s,
                                                     std::span<const std::string_view> prefixes);
// The same for a braced list: contains_any(line, {"error", "fatal"}).
[[nodiscard]] inline bool contains_any(std::string_view s, std::initializer_list<std::string_view> needles) {
  return contains_any(s, std::span(needles.begin(), needles.size()));
}
[[nodiscard]] inline bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  return starts_with_any(s, std::span(prefixes.begin(), prefixes.size()));
}
[[nodiscard]] inline bool contains_any_ignore_ascii_case(std::string_view s,
                                                         std::initializer_list<std::string_view> needles) {
  return contains_any_ignore_ascii_case(s, std::span(needles.begin(), needles.size()));
}
[[nodiscard]] inline bool starts_with_any_ignore_ascii_case(std::string_view s,
                                                            std::initializer_list<std::string_view> prefixes) {
  return starts_with_any_ignore_ascii_case(s, std::span(prefixes.begin(), prefixes.size()));
}
// s.find(needle, from), with each place of the needle's first byte tried on
// its second byte before the rest is compared: faster where the first byte
// (a blank, a common letter) is frequent.
[[nodiscard]] size_t find_bytes(std::string_view s, std::string_view needle, size_t from = 0);
[[nodiscard]] size_t count_occurrences(std::string_view s, std::string_view needle);
// Every occurrence of `from` replaced by `to`.
[[nodiscard]] std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// Occurrences of a non-empty `from` replaced by `to` only where
// `replace_here(end)` holds, `end` being the byte offset just past the
// occurrence (for checks on what follows it); the others stay. The scan
// resumes past every occurrence either way. An empty `from` gives a copy.
template <class Predicate>
[[nodiscard]] std::string replace_all_where(std::string_view s, std::string_view from, std::string_view to,
                              Predicate&& replace_here) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  for (size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, copied)) {
    const size_t end = at + from.size();
    out.append(s.substr(copied, at - copied));
    out.append(replace_here(end) ? to : from);
    copied = end;
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace quellarix::core::text
