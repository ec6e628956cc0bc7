#include "core/content_classifier/corpus_tokens.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellarix::core::content_classifier::corpus_tokens {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTest, GivesTokensInOrder) {
  EXPECT_THAT(tokenize(GetParam().text), ElementsAreArray(GetParam().tokens));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeTest,
    ::testing::Values(
        TokenCase{"Empty", "", {}},
        // Underscore, colon, blank and dot split; "error" and "so" are stop words.
        TokenCase{"PunctuationSplits", "Linker_Error: ld.so libc.so6", {"linker", "ld", "libc", "so6"}},
        // All-digit pieces and single bytes go; mixed pieces stay.
        TokenCase{"DigitsAndSingleBytes", "2024-01-01 x v2 12ab", {"v2", "12ab"}},
        TokenCase{"HexStays", "at 0x1f and 0X2A", {"0x1f", "0x2a"}},
        // The phrase follows the unigrams and is added once.
        TokenCase{"PhraseOnce", "Dotnet Test; dotnet test", {"dotnet", "test", "dotnet", "test", "dotnet test"}},
        // Only ASCII letters are lower-cased.
        TokenCase{"OnlyAsciiLowered", "\xC3\x9C" "BER", {"\xC3\x9C" "ber"}},
        // A single letter of another script is two bytes long and stays.
        TokenCase{"SingleNonAsciiLetterStays", "\xC3\xA9 a \xE4\xB8\xAD", {"\xC3\xA9", "\xE4\xB8\xAD"}},
        // Letters and numbers of other scripts join a run; a non-ASCII
        // punctuation mark splits like an ASCII one.
        TokenCase{"UnicodeRuns", "caf\xC3\xA9\xE2\x80\x94na\xC3\xAFve \xD9\xA3x",
                  {"caf\xC3\xA9", "na\xC3\xAFve", "\xD9\xA3x"}},
        // Invalid bytes split like any other non-alphanumeric character.
        TokenCase{"InvalidBytesSplit", "ab\xFF" "cd\xC3", {"ab", "cd"}},
        TokenCase{"StopWordsOfEveryLength",
                  "an the with about should against argument directory directories samplee "
                  "testfoo kept",
                  {"kept"}},
        // Stop words are matched whole, after lower-casing.
        TokenCase{"StopWordsWhole", "The THE theme errors errorz", {"theme", "errorz"}},
        TokenCase{"RepeatsKept", "cargo cargo cargo", {"cargo", "cargo", "cargo"}},
        TokenCase{"AllPhrasesInOrder",
                  "Starting test execution; Test run for x; dotnet test; pulumi: "
                  "previewing update; updating (staging)",
                  {"starting", "test", "execution", "test", "dotnet", "test", "pulumi",
                   "previewing", "update", "updating", "staging", "updating (",
                   "previewing update", "pulumi:", "dotnet test", "test run for",
                   "starting test execution"}},
        // "updating(" has no blank, so it is not the phrase.
        TokenCase{"PhraseNeedsExactText", "Updating(staging) pulumi :", {"updating", "staging", "pulumi"}},
        TokenCase{"GccLinkerLines",
                  "undefined reference to foo_bar\ncollect2: error: ld returned 1 exit status",
                  {"undefined", "reference", "to", "collect2", "ld", "returned", "exit"}},
        TokenCase{"CargoLines",
                  "Compiling foo v0.1.0\n    Finished dev [unoptimized] target(s) in 0.5s",
                  {"compiling", "v0", "finished", "unoptimized", "5s"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizeUnigramTest, LeavesOutPhrases) {
  EXPECT_THAT(tokenize_unigram("dotnet test"), ElementsAre("dotnet", "test"));
  EXPECT_THAT(tokenize_unigram("pulumi: up"), ElementsAre("pulumi"));
  EXPECT_THAT(tokenize_unigram(""), IsEmpty());
}

TEST(StopWordTest, MatchesWholeLowerCasedWords) {
  for (const char* word : {"an", "so", "up", "the", "dev", "qux", "main", "dummy", "sample", "testfoo",
                           "warnings", "processes", "directories"}) {
    EXPECT_TRUE(is_stop_word(word)) << word;
  }
  for (const char* word : {"", "a", "to", "The", "them2", "directorie", "directoriess", "samples",
                           "failures", "gcc"}) {
    EXPECT_FALSE(is_stop_word(word)) << word;
  }
}

TEST(TokenizedTextTest, MatchesOwnedTokens) {
  const std::string text = "Compiling crate FOO v1.2 -- dotnet test (passed)";
  const TokenizedText tokenized(text);
  const std::vector<std::string> views(tokenized.tokens().begin(), tokenized.tokens().end());
  EXPECT_EQ(views, tokenize(text));
}

}  // namespace
}  // namespace quellarix::core::content_classifier::corpus_tokens
