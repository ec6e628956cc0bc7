// The classifier's tokenizer: cuts text into lower-cased alphanumeric word
// tokens without stop words, plus a few fixed phrase tokens that single words
// cannot express ("dotnet test", "pulumi:").
#pragma once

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
