// The classifier's tokenizer: cuts text into lower-cased alphanumeric word
// tokens without stop words, plus a few fixed phrase tokens that single words
// cannot express ("dotnet test", "pulumi:").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Walks the tokens of a text one at a time without copying it: the same
// tokens, in the same order, as `tokenize`. A token is a view into the text
// when its bytes are already lower-case, into this scanner's scratch buffer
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
  // phrases the unigrams passed over.
  bool next_unigram(std::string_view& token);

 private:
  // The next phrase found; the unigrams must be done.
  bool next_phrase(std::string_view& token) noexcept;
  // Notes each phrase that occurs where the run [start, end) ends.
  void note_phrases_at(std::size_t start, std::size_t end) noexcept;

  std::string_view text_;
  StopWords stop_words_;
  std::size_t pos_ = 0;
  // Bit i: phrase i occurs. Phrases are given after the last unigram.
  unsigned phrases_found_ = 0;
  std::size_t next_phrase_ = 0;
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
