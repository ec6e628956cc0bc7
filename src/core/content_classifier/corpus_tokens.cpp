#include "core/content_classifier/corpus_tokens.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The mask helpers pass AVX vectors by value between functions of this file
// only, all flattened into the one built for AVX2: no other code calls them,
// so the ABI GCC warns about (when it emits them, at the end of the file) is
// never crossed.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::content_classifier::corpus_tokens {
namespace {

// Stop words grouped by length, each group sorted, so a lookup only compares
// against words of the token's own length.
constexpr auto kStop2 = std::to_array<std::string_view>({
    "an", "as", "at", "be", "by", "do", "in", "is", "it", "on", "or", "so", "up", "we"});
constexpr auto kStop3 = std::to_array<std::string_view>({
    "all", "and", "any", "are", "bar", "baz", "bin", "but", "can", "cmd", "dev",
    "did", "dir", "etc", "few", "foo", "for", "has", "how", "its", "lib", "log",
    "may", "min", "not", "now", "off", "opt", "our", "out", "own", "qux", "run",
    "sec", "src", "sys", "the", "tmp", "too", "usr", "var", "via", "was", "who",
    "why", "yes", "yet", "you"});
constexpr auto kStop4 = std::to_array<std::string_view>({
    "args", "both", "code", "dirs", "does", "done", "down", "each", "ever", "fail",
    "file", "flag", "from", "have", "help", "home", "info", "into", "just", "line",
    "logs", "main", "more", "most", "much", "must", "note", "only", "onto", "over",
    "path", "proc", "root", "same", "sbin", "some", "stop", "such", "than", "that",
    "them", "then", "they", "this", "time", "upon", "user", "very", "warn", "were",
    "what", "when", "will", "with", "your"});
constexpr auto kStop5 = std::to_array<std::string_view>({
    "about", "after", "again", "build", "could", "count", "debug", "dummy", "error", "every",
    "files", "flags", "hello", "lines", "might", "paths", "start", "their", "there", "total",
    "under", "until", "value", "where", "which", "while", "world", "would"});
constexpr auto kStop6 = std::to_array<std::string_view>({
    "before", "builds", "errors", "failed", "folder", "foobar", "number", "option",
    "output", "result", "sample", "should", "status", "target", "values"});
constexpr auto kStop7 = std::to_array<std::string_view>({
    "against", "between", "default", "example", "failure", "general", "options",
    "outputs", "process", "results", "running", "samplee", "testfoo", "warning"});
constexpr auto kStop8 = std::to_array<std::string_view>({"argument", "examples", "warnings"});
constexpr auto kStop9 = std::to_array<std::string_view>({"arguments", "directory", "processes"});
constexpr auto kStop11 = std::to_array<std::string_view>({"directories"});

constexpr std::size_t kStopWordCount = kStop2.size() + kStop3.size() + kStop4.size() + kStop5.size() +
                                       kStop6.size() + kStop7.size() + kStop8.size() + kStop9.size() +
                                       kStop11.size();

constexpr std::array<std::string_view, kStopWordCount> kAllStopWords = [] {
  std::array<std::string_view, kStopWordCount> all{};
  std::size_t n = 0;
  const auto add = [&](const auto& words) {
    for (std::string_view w : words) all[n++] = w;
  };
  add(kStop2), add(kStop3), add(kStop4), add(kStop5), add(kStop6), add(kStop7), add(kStop8), add(kStop9),
      add(kStop11);
  return all;
}();

// Words of up to 8 bytes are compared as one integer each: the bytes packed
// big-end first, so packing keeps the order of words of one length and a
// group stays sorted for binary search.
constexpr std::uint64_t pack(std::string_view word) noexcept {
  std::uint64_t packed = 0;
  for (char c : word) packed = (packed << 8) | static_cast<unsigned char>(c);
  return packed;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed(const std::array<std::string_view, N>& words) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = pack(words[i]);
  return out;
}

constexpr auto kPacked2 = packed(kStop2);
constexpr auto kPacked3 = packed(kStop3);
constexpr auto kPacked4 = packed(kStop4);
constexpr auto kPacked5 = packed(kStop5);
constexpr auto kPacked6 = packed(kStop6);
constexpr auto kPacked7 = packed(kStop7);
constexpr auto kPacked8 = packed(kStop8);
static_assert(std::ranges::is_sorted(kPacked2) && std::ranges::is_sorted(kPacked3) &&
              std::ranges::is_sorted(kPacked4) && std::ranges::is_sorted(kPacked5) &&
              std::ranges::is_sorted(kPacked6) && std::ranges::is_sorted(kPacked7) &&
              std::ranges::is_sorted(kPacked8));

std::span<const std::uint64_t> packed_stop_words_of_length(std::size_t length) noexcept {
  switch (length) {
    case 2: return kPacked2;
    case 3: return kPacked3;
    case 4: return kPacked4;
    case 5: return kPacked5;
    case 6: return kPacked6;
    case 7: return kPacked7;
    case 8: return kPacked8;
    default: return {};
  }
}

// Per word length, a bit for each letter a stop word of that length starts
// with: most tokens are turned away before any comparison.
constexpr std::array<std::uint32_t, 12> kStopInitials = [] {
  std::array<std::uint32_t, 12> initials{};
  const auto add = [&initials](const auto& words) {
    for (std::string_view w : words) initials[w.size()] |= std::uint32_t{1} << (w[0] - 'a');
  };
  add(kStop2), add(kStop3), add(kStop4), add(kStop5), add(kStop6), add(kStop7), add(kStop8), add(kStop9),
      add(kStop11);
  return initials;
}();

constexpr auto kPhrases = std::to_array<std::string_view>({
    "updating (", "previewing update", "pulumi:", "dotnet test", "test run for",
    "starting test execution"});

// Each phrase is a word of ASCII letters and the rest, which opens with a
// byte that ends a run. A phrase thus occurs exactly where a run ends with its
// word and the text after the run starts with its rest.
constexpr std::size_t word_length(std::string_view phrase) {
  std::size_t n = 0;
  while (n < phrase.size() && phrase[n] >= 'a' && phrase[n] <= 'z') ++n;
  return n;
}

constexpr auto kPhraseWordLengths = [] {
  std::array<std::size_t, kPhrases.size()> lengths{};
  for (std::size_t k = 0; k < kPhrases.size(); ++k) lengths[k] = word_length(kPhrases[k]);
  return lengths;
}();

static_assert([] {
  for (std::size_t k = 0; k < kPhrases.size(); ++k) {
    const std::size_t w = kPhraseWordLengths[k];
    if (w < 4 || w >= kPhrases[k].size() || (kPhrases[k][w] != ' ' && kPhrases[k][w] != ':')) return false;
  }
  return true;
}(), "every phrase is a word of at least four letters, then a blank or a colon");
static_assert(kPhrases.size() <= 32);

// The scanner's filter before the phrase check: a byte of another kind may
// share a letter's bit, which only costs a check, but every phrase word's last
// letter must have its bit.
// Every phrase's word ends with one of the tails the scanner checks.
static_assert([] {
  for (std::size_t k = 0; k < kPhrases.size(); ++k) {
    const std::string_view word = kPhrases[k].substr(0, kPhraseWordLengths[k]);
    std::uint32_t tail = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      tail |= static_cast<std::uint32_t>(static_cast<unsigned char>(word[word.size() - 4 + b])) << (8 * b);
    }
    if (std::ranges::find(detail::kPhraseWordTails, tail) == detail::kPhraseWordTails.end()) return false;
  }
  return true;
}());

static_assert(detail::kPhraseWordEnds == [] {
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < kPhrases.size(); ++k) bits |= std::uint32_t{1} << (kPhrases[k][kPhraseWordLengths[k] - 1] & 31);
  return bits;
}());

std::vector<std::string> to_owned(std::span<const std::string_view> views) {
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

namespace detail {

// Lower-casing never touches bytes from 0x80 up, so the answer is the same for
// a text and its lower-cased copy.
DecodedChar decoded_alnum(std::string_view s, std::size_t i) noexcept {
  const text::Decoded d = text::decode_at(s, i);
  return {i + d.size, text::is_alphanumeric(d.value)};
}

}  // namespace detail

bool is_stop_word(std::string_view token) noexcept {
  if (token.empty() || token.size() >= kStopInitials.size()) return false;
  const unsigned initial = static_cast<unsigned char>(token[0]) - unsigned{'a'};
  if (initial >= 26 || (kStopInitials[token.size()] & (std::uint32_t{1} << initial)) == 0) return false;
  switch (token.size()) {
    case 9: return std::ranges::find(kStop9, token) != kStop9.end();
    case 11: return token == kStop11[0];
    default: {
      const std::span<const std::uint64_t> words = packed_stop_words_of_length(token.size());
      return std::binary_search(words.begin(), words.end(), pack(token));
    }
  }
}

std::span<const std::string_view> phrases() noexcept { return kPhrases; }

std::span<const std::string_view> stop_words() noexcept { return kAllStopWords; }

void TokenScanner::note_phrases_at(std::size_t start, std::size_t end) noexcept {
  const std::string_view run = text_.substr(start, end - start);
  const std::string_view after = text_.substr(end);
  const char last = text::ascii_to_lower(run.back());
  for (std::size_t k = 0; k < kPhrases.size(); ++k) {
    const std::size_t w = kPhraseWordLengths[k];
    if (kPhrases[k][w - 1] != last) continue;
    const std::string_view rest = kPhrases[k].substr(w);
    if (run.size() >= w && after.size() >= rest.size() &&
        text::eq_ignore_ascii_case(run.substr(run.size() - w), kPhrases[k].substr(0, w)) &&
        text::eq_ignore_ascii_case(after.substr(0, rest.size()), rest)) {
      phrases_found_ |= 1u << k;
    }
  }
}

char* TokenScanner::long_buffer(std::size_t size) {
  scratch_.resize(size);
  return scratch_.data();
}

#if defined(__x86_64__)
bool TokenScanner::has_avx2() noexcept {
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  return kHasAvx2;
}

namespace {

// The vector operations the masks take, 16 bytes at a time (SSE2).
struct Sse2 {
  using Vector = __m128i;
  static constexpr unsigned kWidth = 16;
  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector splat(char c) { return _mm_set1_epi8(c); }
  static Vector add(Vector a, Vector b) { return _mm_add_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector greater(Vector a, Vector b) { return _mm_cmpgt_epi8(a, b); }
  static std::uint64_t bits(Vector v) { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }
};

// Each class is a range of byte values: moved so that the range starts at
// -128, one signed comparison finds it.
template <typename Ops>
typename Ops::Vector in_range(typename Ops::Vector v, char range_start, int range_size) {
  const typename Ops::Vector moved = Ops::add(v, Ops::splat(static_cast<char>(0x80 - range_start)));
  return Ops::greater(Ops::splat(static_cast<char>(-128 + range_size)), moved);
}

template <typename Masks, typename Ops>
Masks masks_with(const char* bytes) {
  Masks m{0, 0, 0, 0};
  for (unsigned k = 0; k < 64 / Ops::kWidth; ++k) {
    const typename Ops::Vector v = Ops::load(bytes + Ops::kWidth * k);
    const typename Ops::Vector letter = in_range<Ops>(Ops::either(v, Ops::splat(0x20)), 'a', 26);
    const typename Ops::Vector upper = in_range<Ops>(v, 'A', 26);
    const typename Ops::Vector digit = in_range<Ops>(v, '0', 10);
    const unsigned shift = Ops::kWidth * k;
    m.high |= Ops::bits(v) << shift;
    m.letter |= Ops::bits(letter) << shift;
    m.upper |= Ops::bits(upper) << shift;
    m.alnum |= Ops::bits(Ops::either(letter, digit)) << shift;
  }
  return m;
}

}  // namespace

// The same masks 32 bytes at a time. Written out in the one function built
// for AVX2: a 32-byte vector passed to or returned from a helper built for
// the default target would change the calling convention.
[[gnu::target("avx2")]] TokenScanner::BlockMasks TokenScanner::masks_of_avx2(const char* bytes) noexcept {
  // Each class is a range of byte values, moved so that it starts at -128.
  const __m256i letter_shift = _mm256_set1_epi8(static_cast<char>(0x80 - 'a'));
  const __m256i upper_shift = _mm256_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m256i digit_shift = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m256i below_26 = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i below_10 = _mm256_set1_epi8(static_cast<char>(-128 + 10));
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  BlockMasks m{0, 0, 0, 0};
  for (unsigned k = 0; k < 2; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
    const __m256i letter = _mm256_cmpgt_epi8(below_26, _mm256_add_epi8(_mm256_or_si256(v, case_bit), letter_shift));
    const __m256i upper = _mm256_cmpgt_epi8(below_26, _mm256_add_epi8(v, upper_shift));
    const __m256i digit = _mm256_cmpgt_epi8(below_10, _mm256_add_epi8(v, digit_shift));
    const unsigned shift = 32 * k;
    m.high |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v))) << shift;
    m.letter |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(letter))) << shift;
    m.upper |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(upper))) << shift;
    m.alnum |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(letter, digit))))
               << shift;
  }
  return m;
}
#endif

[[gnu::flatten]] TokenScanner::BlockMasks TokenScanner::masks_of_plain(const char* bytes) noexcept {
#if defined(__x86_64__)
  return masks_with<BlockMasks, Sse2>(bytes);
#else
  BlockMasks m{0, 0, 0, 0};
  for (unsigned k = 0; k < 64; ++k) {
    const std::uint8_t f = detail::kByteFlags[static_cast<unsigned char>(bytes[k])];
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (f & detail::kAlnum) m.alnum |= bit;
    if (f & detail::kNonDigit) m.letter |= bit;
    if (f & detail::kUpper) m.upper |= bit;
    if (f & detail::kDecode) m.high |= bit;
  }
  return m;
#endif
}

TokenScanner::BlockMasks TokenScanner::masks_of_tail(std::size_t first) const noexcept {
  char padded[64] = {};
  std::memcpy(padded, text_.data() + first, text_.size() - first);
  return masks_of(padded);
}

TokenizedText::TokenizedText(std::string_view text) : lowered_(text::ascii_lower(text)) {
  // Over the lower-cased copy every unigram is a view into it.
  TokenScanner scanner(lowered_);
  scanner.for_each([this](std::string_view token) { tokens_.push_back(token); });
}

std::vector<std::string> tokenize(std::string_view text) {
  return to_owned(TokenizedText(text).tokens());
}

std::vector<std::string> tokenize_unigram(std::string_view text) {
  TokenScanner scanner(text);
  std::vector<std::string> out;
  scanner.for_each_unigram([&out](std::string_view token) { out.emplace_back(token); });
  return out;
}

}  // namespace quellarix::core::content_classifier::corpus_tokens
