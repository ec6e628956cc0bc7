#include "core/content_classifier/corpus_tokens.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

bool is_all_ascii_digits(std::string_view s) noexcept {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a byte tells the scan: an ASCII letter or digit (text::is_alphanumeric's
// ASCII answer), another ASCII byte, or the lead of a character to decode.
enum ByteKind : std::uint8_t { kOther, kAlnum, kDecode };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    kinds[static_cast<std::size_t>(c)] = c >= 0x80 ? kDecode : alnum ? kAlnum : kOther;
  }
  return kinds;
}();

ByteKind kind_at(std::string_view s, std::size_t i) noexcept {
  return kByteKinds[static_cast<unsigned char>(s[i])];
}

// Appends the unigrams of `lowered` (already ASCII-lower-cased) as views into
// it. ASCII bytes are classed by a table in tight loops; only other
// characters are decoded.
void scan_unigrams(std::string_view lowered, std::vector<std::string_view>& out) {
  const std::size_t n = lowered.size();
  // Whether the character at `i` is alphanumeric; `i` moves past it.
  const auto decoded_alnum = [&lowered](std::size_t& i) {
    const text::Decoded d = text::decode_at(lowered, i);
    i += d.size;
    return text::is_alphanumeric(d.value);
  };
  std::size_t i = 0;
  while (i < n) {
    while (i < n && kind_at(lowered, i) == kOther) ++i;
    if (i == n) break;
    const std::size_t start = i;
    if (kind_at(lowered, i) == kAlnum) {
      ++i;
    } else if (!decoded_alnum(i)) {
      continue;
    }
    // The run goes on to the first character that is not alphanumeric,
    // which is passed over with it: it opens no run.
    std::size_t end = n;
    while (i < n) {
      while (i < n && kind_at(lowered, i) == kAlnum) ++i;
      if (i == n) break;
      const std::size_t at = i;
      if (kind_at(lowered, i) == kOther) {
        ++i;
      } else if (decoded_alnum(i)) {
        continue;
      }
      end = at;
      break;
    }
    const std::string_view piece = lowered.substr(start, end - start);
    if (piece.size() >= 2 && !is_all_ascii_digits(piece) && !is_stop_word(piece)) out.push_back(piece);
  }
}

void append_phrases(std::string_view lowered, std::vector<std::string_view>& out) {
  // Unigrams never hold a blank or punctuation, so a phrase cannot already be
  // in the list; each is appended at most once by construction.
  // memmem's two-way search, not a first-byte scan: the phrases open with
  // letters that most texts are full of.
  for (std::string_view phrase : kPhrases) {
    if (::memmem(lowered.data(), lowered.size(), phrase.data(), phrase.size()) != nullptr) out.push_back(phrase);
  }
}

std::vector<std::string> to_owned(std::span<const std::string_view> views) {
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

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

TokenizedText::TokenizedText(std::string_view text) : lowered_(text::ascii_lower(text)) {
  scan_unigrams(lowered_, tokens_);
  append_phrases(lowered_, tokens_);
}

std::vector<std::string> tokenize(std::string_view text) {
  return to_owned(TokenizedText(text).tokens());
}

std::vector<std::string> tokenize_unigram(std::string_view text) {
  const std::string lowered = text::ascii_lower(text);
  std::vector<std::string_view> views;
  scan_unigrams(lowered, views);
  return to_owned(views);
}

}  // namespace quellarix::core::content_classifier::corpus_tokens
