// The classifier's tokenizer: cuts text into lower-cased alphanumeric word
// tokens without stop words, plus a few fixed phrase tokens that single words
// cannot express ("dotnet test", "pulumi:").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"

namespace quellarix::core::content_classifier::corpus_tokens {

// The tokens of `text` in order of appearance, repeats kept: its unigrams,
// then each phrase the text contains, once. Empty text gives an empty list.
std::vector<std::string> tokenize(std::string_view text);

// The unigrams alone: runs of Unicode alphanumeric characters with ASCII
// letters lower-cased, dropping runs shorter than 2 bytes, runs of ASCII
// digits only, and stop words.
std::vector<std::string> tokenize_unigram(std::string_view text);

// True when `token` (already lower-cased) is one of the stop words.
bool is_stop_word(std::string_view token) noexcept;

// The phrase tokens, in the order they are appended.
std::span<const std::string_view> phrases() noexcept;

// Every stop word, lower-case.
std::span<const std::string_view> stop_words() noexcept;

namespace detail {

// What a byte tells the scan, as bits: an ASCII letter or digit (text::
// is_alphanumeric's ASCII answer), whether it is an upper-case letter, whether
// it is anything but an ASCII digit, or the lead of a character to decode.
// Other ASCII bytes have no bit.
enum ByteFlag : std::uint8_t { kAlnum = 1, kUpper = 2, kNonDigit = 4, kDecode = 8 };

inline constexpr std::array<std::uint8_t, 256> kByteFlags = [] {
  std::array<std::uint8_t, 256> flags{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t f = 0;
    if (c >= '0' && c <= '9') f = kAlnum;
    if (c >= 'a' && c <= 'z') f = kAlnum | kNonDigit;
    if (c >= 'A' && c <= 'Z') f = kAlnum | kNonDigit | kUpper;
    if (c >= 0x80) f = kDecode;
    flags[static_cast<std::size_t>(c)] = f;
  }
  return flags;
}();

// The character at some index of a text (a byte from 0x80 up): the index
// just past it, and whether it is alphanumeric. Returned by value so that
// the scan's index stays in a register.
struct DecodedChar {
  std::size_t next;
  bool alnum;
};
DecodedChar decoded_alnum(std::string_view s, std::size_t i) noexcept;

// A bit, at its low five bits, for the last letter of each phrase's word
// ("updating", "previewing", "pulumi", "dotnet", "test", "starting").
inline constexpr std::uint32_t kPhraseWordEnds = (1u << ('g' & 31)) | (1u << ('i' & 31)) | (1u << ('t' & 31));

}  // namespace detail

// Walks the tokens of a text one at a time without copying it: the same
// tokens, in the same order, as `tokenize`. A token is a view into the text
// when its bytes are already lower-case, into this scanner's scratch buffers
// otherwise (valid until the next call), or into the static phrase strings.
// Not copyable: the views may point into it.
class TokenScanner {
 public:
  // Whether stop words are left out, as `tokenize` does, or given like other
  // tokens for a caller that tells them apart by a lookup it makes anyway.
  enum class StopWords { dropped, kept };

  explicit TokenScanner(std::string_view text, StopWords stop_words = StopWords::dropped) noexcept
      : text_(text), stop_words_(stop_words) {}
  TokenScanner(const TokenScanner&) = delete;
  TokenScanner& operator=(const TokenScanner&) = delete;

  // The next token into `token`; false once every token has been given.
  bool next(std::string_view& token) {
    return (pos_ < text_.size() && next_unigram(token)) || next_phrase(token);
  }
  // The next unigram alone; false after the last one. `next` then gives the
  // phrases the unigrams passed over. Inline: it runs once per token of every
  // text the classifier reads.
  bool next_unigram(std::string_view& token) {
    using namespace detail;
    const std::string_view s = text_;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = pos_;
    while (i < n) {
      std::uint8_t f;
      while ((f = kByteFlags[bytes[i]]) == 0) {
        if (++i == n) {
          pos_ = n;
          return false;
        }
      }
      const std::size_t start = i;
      unsigned seen = f;
      if (f & kAlnum) {
        ++i;
      } else {
        const DecodedChar c = decoded_alnum(s, i);
        i = c.next;
        if (!c.alnum) continue;
        seen = kNonDigit;
      }
      // The run goes on to the first character that is not alphanumeric,
      // which is passed over with it: it opens no run.
      std::size_t end = n;
      while (i < n) {
        while ((f = kByteFlags[bytes[i]]) & kAlnum) {
          seen |= f;
          if (++i == n) break;
        }
        if (i == n) break;
        const std::size_t at = i;
        if (f == 0) {
          ++i;
        } else {
          const DecodedChar c = decoded_alnum(s, i);
          i = c.next;
          if (c.alnum) {
            seen |= kNonDigit;
            continue;
          }
        }
        end = at;
        break;
      }
      // A phrase's word runs to a blank or a colon and ends in one of a few letters.
      if (end < n && (kPhraseWordEnds >> ((s[end - 1] | 0x20) & 31) & 1) != 0 && (s[end] == ' ' || s[end] == ':') &&
          end - start >= 4) {
        note_phrases_at(start, end);
      }
      // Single bytes and runs of ASCII digits only are no tokens.
      if (end - start < 2 || (seen & kNonDigit) == 0) continue;
      std::string_view piece = s.substr(start, end - start);
      if (seen & kUpper) piece = lowered(piece);
      if (stop_words_ == StopWords::dropped && is_stop_word(piece)) continue;
      pos_ = i;
      token = piece;
      return true;
    }
    pos_ = n;
    return false;
  }

 private:
  // The next phrase found; the unigrams must be done.
  bool next_phrase(std::string_view& token) noexcept;
  // `piece` ASCII-lower-cased, in a scratch buffer. Eight or four bytes at a
  // time where the token is that long, the last load overlapping the one
  // before it (lower-casing a byte twice changes nothing).
  std::string_view lowered(std::string_view piece) {
    const std::size_t n = piece.size();
    char* out = n <= short_.size() ? short_.data() : long_buffer(n);
    const char* in = piece.data();
    if (n >= 8) {
      for (std::size_t k = 0; k + 8 < n; k += 8) lower_word<std::uint64_t>(in + k, out + k);
      lower_word<std::uint64_t>(in + n - 8, out + n - 8);
    } else if (n >= 4) {
      lower_word<std::uint32_t>(in, out);
      lower_word<std::uint32_t>(in + n - 4, out + n - 4);
    } else {
      for (std::size_t k = 0; k < n; ++k) out[k] = text::ascii_to_lower(in[k]);
    }
    return std::string_view(out, n);
  }
  // Lower-cases the word at `in` into `out`: every byte from 'A' to 'Z' gains
  // 0x20, found for all bytes at once (no byte's sum carries into the next).
  template <typename Word>
  static void lower_word(const char* in, char* out) noexcept {
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101ull);
    constexpr Word kHigh = static_cast<Word>(0x8080808080808080ull);
    Word w;
    std::memcpy(&w, in, sizeof w);
    const Word low7 = w & ~kHigh;
    const Word at_least_a = low7 + kOnes * (0x80 - 'A');
    const Word past_z = low7 + kOnes * (0x80 - 'Z' - 1);
    const Word upper = at_least_a & ~past_z & ~w & kHigh;
    w |= upper >> 2;
    std::memcpy(out, &w, sizeof w);
  }
  // A buffer of `size` bytes for a token too long for the fixed one.
  char* long_buffer(std::size_t size);
  // Notes each phrase that occurs where the run [start, end) ends.
  void note_phrases_at(std::size_t start, std::size_t end) noexcept;

  std::string_view text_;
  StopWords stop_words_;
  std::size_t pos_ = 0;
  // Bit i: phrase i occurs. Phrases are given after the last unigram.
  unsigned phrases_found_ = 0;
  std::size_t next_phrase_ = 0;
  // Lower-cased tokens: most fit the fixed buffer.
  std::array<char, 48> short_;
  std::string scratch_;
};

// The same tokens as `tokenize`, computed once and held as views: into one
// ASCII-lower-cased copy of the text, or into the static phrase strings. The
// views point into this object, so it can be neither copied nor moved.
class TokenizedText {
 public:
  explicit TokenizedText(std::string_view text);
  TokenizedText(const TokenizedText&) = delete;
  TokenizedText& operator=(const TokenizedText&) = delete;

  std::span<const std::string_view> tokens() const noexcept { return tokens_; }

 private:
  std::string lowered_;
  std::vector<std::string_view> tokens_;
};

}  // namespace quellarix::core::content_classifier::corpus_tokens
