// The classifier's tokenizer: cuts text into lower-cased alphanumeric word
// tokens without stop words, plus a few fixed phrase tokens that single words
// cannot express ("dotnet test", "pulumi:").
#pragma once

#include <algorithm>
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

// The last four letters of each phrase's word as the bytes of a little-end
// word, for the check that follows the one above.
constexpr std::uint32_t word_tail(const char (&letters)[5]) noexcept {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(letters[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(letters[3])) << 24;
}
inline constexpr std::array<std::uint32_t, 5> kPhraseWordTails = {
    word_tail("ting"), word_tail("wing"), word_tail("lumi"), word_tail("tnet"), word_tail("test")};

// Whether the four bytes at `last4`, ASCII letters lower-cased, are the end
// of a phrase's word. Other bytes may pass (0x20 is set in them too), which
// only costs the full check.
[[gnu::always_inline]] inline bool may_end_phrase_word(const char* last4) noexcept {
  std::uint32_t tail;
  std::memcpy(&tail, last4, 4);
  tail |= 0x20202020u;
  bool any = false;
  for (const std::uint32_t t : kPhraseWordTails) any |= tail == t;
  return any;
}

}  // namespace detail

// Walks the tokens of a text without copying it: the same tokens, in the
// same order, as `tokenize`. A token is a view into the text when its bytes
// are already lower-case, into this scanner's scratch buffers otherwise
// (valid until the next token is given), or into the static phrase strings.
// Not copyable: the views may point into it.
//
// Runs of ASCII are found from bit masks of 64 bytes at a time (letter or
// digit, letter, upper-case letter, above ASCII): a byte costs a fraction of
// an instruction and a run a few bit operations. A block holding a byte above
// ASCII is cut a character at a time instead, decoding. Every place where the
// two ways hand over is a character boundary where no run is open, since an
// ASCII byte is always a character of its own.
class TokenScanner {
 public:
  // Whether stop words are left out, as `tokenize` does, or given like other
  // tokens for a caller that tells them apart by a lookup it makes anyway.
  enum class StopWords { dropped, kept };

  explicit TokenScanner(std::string_view text, StopWords stop_words = StopWords::dropped) noexcept
      : text_(text), stop_words_(stop_words) {}
  TokenScanner(const TokenScanner&) = delete;
  TokenScanner& operator=(const TokenScanner&) = delete;

  // Calls `f` with each token: the unigrams, then the phrases they passed
  // over. Once per scanner.
  template <typename F>
  void for_each(F&& f) {
    for_each_unigram(f);
    const std::span<const std::string_view> all = phrases();
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (phrases_found_ & (1u << k)) f(all[k]);
    }
  }

  // Calls `f` with each unigram alone. Inline: it runs over every text the
  // classifier reads.
  template <typename F>
  void for_each_unigram(F&& f) {
    if (stop_words_ == StopWords::dropped) {
      scan<true>(f);
    } else {
      scan<false>(f);
    }
  }

 private:
  // for_each_unigram, with the choice about stop words made once.
  template <bool kDropStopWords, typename F>
  void scan(F& f) {
    const std::size_t n = text_.size();
    // Where the scan stands: the start of a run of ASCII letters and digits
    // that reached the end of the block before (with what it holds so far),
    // or else the first byte not yet passed over.
    constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t open = kNone;
    bool open_letter = false, open_upper = false;
    std::size_t pos = 0;
    for (std::size_t first = 0; first < n; first += 64) {
      if (pos >= first + 64) continue;
      const BlockMasks m = masks_at(first);
      const std::uint64_t from = pos > first ? ~std::uint64_t{0} << (pos - first) : ~std::uint64_t{0};
      if (m.high & from) {
        pos = cut_decoding<kDropStopWords>(open != kNone ? open : std::max(pos, first), first + 64, f);
        open = kNone;
        continue;
      }
      // Bit k of `before`: the byte before the one at k is in a run (none
      // is open before `pos`).
      const std::uint64_t before = ((m.alnum & from) << 1) | (open != kNone ? 1u : 0u);
      std::uint64_t starts = m.alnum & ~before & from;
      // A run's end: the first byte after it, its terminator.
      std::uint64_t ends = ~m.alnum & before;
      if (open != kNone) {
        if (ends == 0) {
          // The whole block goes on with the run.
          open_letter |= m.letter != 0;
          open_upper |= m.upper != 0;
          continue;
        }
        const std::uint64_t end_bit = ends & -ends;
        ends ^= end_bit;
        const std::uint64_t run = end_bit - 1;
        emit_run<kDropStopWords>(open, first + static_cast<std::size_t>(__builtin_ctzll(end_bit)), open_letter || (m.letter & run) != 0,
                 open_upper || (m.upper & run) != 0, f);
        open = kNone;
      }
      // A start above the last end opens the run that goes on into the next
      // block; every other start pairs with the next end.
      if (starts != 0) {
        const unsigned last_start = 63u ^ static_cast<unsigned>(__builtin_clzll(starts));
        if (ends == 0 || last_start > (63u ^ static_cast<unsigned>(__builtin_clzll(ends)))) {
          const std::uint64_t start_bit = std::uint64_t{1} << last_start;
          starts ^= start_bit;
          open = first + last_start;
          open_letter = (m.letter & ~(start_bit - 1)) != 0;
          open_upper = (m.upper & ~(start_bit - 1)) != 0;
        }
      }
      // Runs of one byte or of digits alone are no tokens, and cannot end
      // with a phrase's word either: their ends are dropped all at once. A
      // run that starts with a digit is digits alone when a carry from its
      // start runs through its digits up to its end.
      const std::uint64_t digits = m.alnum & ~m.letter;
      const std::uint64_t digits_only = (digits + (starts & digits)) & ends;
      const std::uint64_t single = (starts << 1) & ends;
      std::uint64_t kept = ends & ~(digits_only | single);
      while (kept != 0) {
        const std::uint64_t end_bit = kept & -kept;
        kept ^= end_bit;
        // The run's start: the last start below its end.
        const unsigned start = 63u ^ static_cast<unsigned>(__builtin_clzll(starts & (end_bit - 1)));
        const std::uint64_t run = end_bit - (std::uint64_t{1} << start);
        emit_run<kDropStopWords>(first + start, first + static_cast<std::size_t>(__builtin_ctzll(end_bit)), true, (m.upper & run) != 0, f);
      }
      pos = first + 64;
    }
    if (open != kNone) emit_run<kDropStopWords>(open, n, open_letter, open_upper, f);
  }

  // What the masks say of each byte of a block of 64: bit k for the byte at
  // the block's start plus k. Bytes past the text have no bit.
  struct BlockMasks {
    std::uint64_t alnum;   // an ASCII letter or digit
    std::uint64_t letter;  // an ASCII letter
    std::uint64_t upper;   // an ASCII upper-case letter
    std::uint64_t high;    // a byte from 0x80 up
  };

  // The masks of the 64 bytes from `first` (those past the text are zeros).
  BlockMasks masks_at(std::size_t first) const noexcept {
    const std::size_t size = text_.size() - first;
    if (size < 64) return masks_of_tail(first);
    return masks_of(text_.data() + first);
  }
  BlockMasks masks_of(const char* bytes) const noexcept {
#if defined(__x86_64__)
    if (avx2_) return masks_of_avx2(bytes);
#endif
    return masks_of_plain(bytes);
  }
  BlockMasks masks_of_tail(std::size_t first) const noexcept;
  // The masks of 64 bytes, 16 bytes a comparison where the processor has
  // SSE2 (every x86-64 one), a byte at a time elsewhere.
  static BlockMasks masks_of_plain(const char* bytes) noexcept;
#if defined(__x86_64__)
  // The same, 32 bytes a comparison; only where the processor has AVX2.
  static BlockMasks masks_of_avx2(const char* bytes) noexcept;
  static bool has_avx2() noexcept;
#endif

  // The run [start, end) cut: its phrases noted, and its token given to `f`
  // unless it is a single byte, ASCII digits only or a dropped stop word.
  template <bool kDropStopWords, typename F>
  [[gnu::always_inline]] void emit_run(std::size_t start, std::size_t end, bool letter, bool upper, F& f) {
    const std::string_view s = text_;
    // A phrase's word runs to a blank or a colon and ends in one of a few letters.
    if ((detail::kPhraseWordEnds >> ((s[end - 1] | 0x20) & 31) & 1) != 0 && end < s.size() &&
        (s[end] == ' ' || s[end] == ':') && end - start >= 4 && detail::may_end_phrase_word(s.data() + end - 4)) {
      note_phrases_at(start, end);
    }
    if (end - start < 2 || !letter) return;
    std::string_view piece(s.data() + start, end - start);
    if (upper) piece = lowered(piece);
    if (kDropStopWords && is_stop_word(piece)) return;
    f(piece);
  }

  // Cuts runs a character at a time from `from`, a character boundary where
  // no run is open, decoding the bytes above ASCII, until a cut ends at
  // `limit` or later. Returns the first byte not passed over.
  template <bool kDropStopWords, typename F>
  [[gnu::noinline]] std::size_t cut_decoding(std::size_t from, std::size_t limit, F& f) {
    using namespace detail;
    const std::string_view s = text_;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = from;
    while (i < n && i < limit) {
      std::uint8_t flags;
      while ((flags = kByteFlags[bytes[i]]) == 0) {
        if (++i == n) return n;
      }
      const std::size_t start = i;
      unsigned seen = flags;
      if (flags & kAlnum) {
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
        while ((flags = kByteFlags[bytes[i]]) & kAlnum) {
          seen |= flags;
          if (++i == n) break;
        }
        if (i == n) break;
        const std::size_t at = i;
        if (flags == 0) {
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
      emit_run<kDropStopWords>(start, end, (seen & kNonDigit) != 0, (seen & kUpper) != 0, f);
    }
    return i;
  }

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
#if defined(__x86_64__)
  bool avx2_ = has_avx2();
#endif
  // Bit i: phrase i occurs. Phrases are given after the last unigram.
  unsigned phrases_found_ = 0;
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
