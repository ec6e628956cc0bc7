// UTF-8 decoding, character boundaries and Unicode properties for the whole
// library. Input text may hold invalid UTF-8: every invalid byte counts as one
// character (U+FFFD) of its own, so cuts never split a valid sequence and no
// byte is ever lost. Properties and case mappings come from ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::core::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character: its scalar value and how many bytes it occupies.
struct Decoded {
  char32_t value = kReplacementChar;
  size_t size = 0;
};

// Decodes the character starting at byte `i`. A byte that does not start a
// well-formed sequence (stray continuation, overlong form, surrogate, value
// above U+10FFFF, truncated sequence) gives {U+FFFD, 1}. At or past the end
// the result is {U+FFFD, 0}.
[[nodiscard]] Decoded decode_at(std::string_view s, size_t i);

// Decodes the character that ends at byte `i` (which should be a boundary);
// {U+FFFD, 0} when i is 0.
[[nodiscard]] Decoded decode_before(std::string_view s, size_t i);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF are
// written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// True when `s` is entirely well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view s);

// What a well-formed text decodes to, known before it is decoded: so that
// the decoded form is written once, into storage of its final size and
// width (a host's string object), with no intermediate buffer.
struct Utf8Measure {
  size_t chars = 0;        // characters
  char32_t widest = 0x7F;  // the largest character, or 0x7F when none is above ASCII
};

// The measure of `s`; nothing when `s` is not entirely well-formed UTF-8.
[[nodiscard]] std::optional<Utf8Measure> measure_utf8(std::string_view s);

// Writes the characters of `s` to `out`, one unit each. `s` must be
// well-formed, and `out` hold measure_utf8(s)->chars units, each wide enough
// for its widest character.
void decode_utf8(std::string_view s, uint8_t* out);
void decode_utf8(std::string_view s, uint16_t* out);
void decode_utf8(std::string_view s, uint32_t* out);

// Character boundaries under the decoding rule above. 0 and s.size() are
// boundaries; offsets past the end are not.
[[nodiscard]] bool is_char_boundary(std::string_view s, size_t i);
// The greatest boundary <= i (s.size() when i is past the end).
[[nodiscard]] size_t floor_char_boundary(std::string_view s, size_t i);
// The least boundary >= i (s.size() when i is past the end).
[[nodiscard]] size_t ceil_char_boundary(std::string_view s, size_t i);

// The longest prefix of at most `max_bytes` bytes that ends on a boundary.
[[nodiscard]] std::string_view truncate_bytes(std::string_view s, size_t max_bytes);
// The prefix holding the first `n` characters (all of `s` when it has fewer).
[[nodiscard]] std::string_view take_chars(std::string_view s, size_t n);
// Number of characters, each invalid byte counting as one.
[[nodiscard]] size_t char_count(std::string_view s);

// A character of a text together with where it sits.
struct CodePoint {
  char32_t value = kReplacementChar;
  size_t offset = 0;  // byte offset of its first byte
  size_t size = 0;    // bytes it occupies
};

// Forward range over the characters of a text:
//   for (CodePoint cp : code_points(s)) ...
class CodePointRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CodePoint;
    using difference_type = std::ptrdiff_t;
    using pointer = const CodePoint*;
    using reference = const CodePoint&;

    iterator() = default;
    iterator(std::string_view s, size_t offset) : s_(s) { load(offset); }

    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    iterator& operator++() {
      load(current_.offset + current_.size);
      return *this;
    }
    iterator operator++(int) {
      iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.current_.offset == b.current_.offset;
    }

   private:
    void load(size_t offset) {
      Decoded d = decode_at(s_, offset);
      current_ = CodePoint{d.value, offset, d.size};
    }

    std::string_view s_;
    CodePoint current_;
  };

  explicit CodePointRange(std::string_view s) : s_(s) {}
  [[nodiscard]] iterator begin() const { return iterator(s_, 0); }
  [[nodiscard]] iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

[[nodiscard]] inline CodePointRange code_points(std::string_view s) { return CodePointRange(s); }

// Unicode character properties (ICU's data for the linked ICU version).
[[nodiscard]] bool is_white_space(char32_t c);    // White_Space
[[nodiscard]] bool is_alphabetic(char32_t c);     // Alphabetic
[[nodiscard]] bool is_numeric(char32_t c);        // general category Nd, Nl or No
[[nodiscard]] bool is_alphanumeric(char32_t c);   // is_alphabetic || is_numeric
[[nodiscard]] bool is_uppercase(char32_t c);      // Uppercase
[[nodiscard]] bool is_lowercase(char32_t c);      // Lowercase

// Full, context-sensitive case mapping with the root locale: results never
// depend on the process locale; one character may map to several ("İ" ->
// "i̇", "ß" -> "SS") and a final sigma lower-cases to "ς". Invalid bytes are
// copied unchanged.
[[nodiscard]] std::string to_lower_full(std::string_view s);
[[nodiscard]] std::string to_upper_full(std::string_view s);

}  // namespace quellarix::core::text
