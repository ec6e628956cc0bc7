#include "core/content_classifier/corpus_tokens.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "../../plugins/fixture_file.hpp"
#include "../../text_builders.hpp"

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


// The tokens as the header describes them, cut the plain way: maximal runs of
// alphanumeric characters, ASCII-lower-cased and filtered, then each phrase
// found anywhere in the lower-cased text.
std::vector<std::string> plain_tokens(std::string_view text) {
  const std::string lowered = text::ascii_lower(text);
  std::vector<std::string> out;
  std::string run;
  const auto flush = [&] {
    const bool digits_only =
        std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (run.size() >= 2 && !digits_only && !is_stop_word(run)) out.push_back(run);
    run.clear();
  };
  for (std::size_t i = 0; i < lowered.size();) {
    const text::Decoded d = text::decode_at(lowered, i);
    if (text::is_alphanumeric(d.value)) {
      run.append(lowered, i, d.size);
    } else {
      flush();
    }
    i += d.size;
  }
  flush();
  for (std::string_view phrase : phrases()) {
    if (lowered.find(phrase) != std::string::npos) out.emplace_back(phrase);
  }
  return out;
}

// What the scanner gives over the text as it is, case and all.
std::vector<std::string> scanned_tokens(std::string_view text) {
  TokenScanner scanner(text);
  std::vector<std::string> out;
  scanner.for_each([&out](std::string_view token) { out.emplace_back(token); });
  return out;
}

// The scanner cuts tokens in one pass over the text as given, lower-casing
// only the tokens that need it and noting phrases at the ends of runs; it is
// held against the plain cut over real tool output, over those lines after
// random edits that plant phrases, capitals, other scripts and broken bytes,
// and over random byte soup.
TEST(TokenScannerTest, MatchesThePlainCut) {
  std::vector<std::string> texts = {
      "", "a", "UPDATING (x", "xupdating (", "Updating(", "pulumi:", "PULUMI :", "dotnet  test",
      "\xC3\xA9updating (", "updating\xC3\xA9 (", "Starting Test Execution", "test run fo", "test run for",
      "\xD9\xA3\xD9\xA3", "12 34 x5 5x", "AB\xFF" "CD", "caf\xC3\x89 Caf\xC3\xA9", "\xC3", "dotnet test",
      // Capitals in tokens of every length, the longest past any small buffer.
      "Ab " + std::string(47, 'Q') + "x " + std::string(48, 'Q') + " " + std::string(300, 'Z') + "y Short"};
  // Capitals and bytes above ASCII at every place of tokens of every length
  // up to two words.
  for (std::size_t length = 1; length <= 17; ++length) {
    std::string caps, mixed;
    for (std::size_t k = 0; k < length; ++k) {
      caps += static_cast<char>('A' + (k * 7) % 26);
      mixed += k % 3 == 0 ? "\xC3\x9C" : k % 3 == 1 ? "Z" : "a@[`{";
    }
    texts.push_back(caps + " " + mixed + " x" + caps + "Y");
  }
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(std::filesystem::path(QX_TEST_FIXTURES) / ".." / "fixtures" / "real", ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::optional<std::string> bytes = test_support::read_file_bytes(it->path());
    ASSERT_TRUE(bytes) << it->path();
    texts.push_back(bytes->substr(0, 65536));
  }
  const std::vector<std::string> pieces = {
      "Updating (", "previewing UPDATE", "Pulumi:", "DOTNET test", "Test run for", "starting test execution",
      "updating", "test", " ", ":", "(", "\xC3\xA9", "\xC3\x9C", "\xE2\x80\x94", "\xD9\xA3", "\xFF", "\xC3",
      "THE", "Error", "42", "0x1F", "\n", "\t"};
  std::mt19937 rng(16);
  ASSERT_FALSE(ec);
  const std::size_t real = texts.size();
  for (std::size_t t = 0; t < real; ++t) {
    for (std::string_view line : text::split_lines(texts[t])) {
      if (rng() % 8 == 0) texts.push_back(test_support::edit_with_pieces(std::string(line), pieces, rng));
    }
  }
  for (int n = 0; n < 2000; ++n) {
    std::string soup;
    for (std::size_t k = rng() % 12; k > 0; --k) soup += pieces[rng() % pieces.size()];
    texts.push_back(std::move(soup));
  }
  // Long soups, whose runs, phrases and bytes above ASCII fall across the
  // blocks the scanner reads at once, at every place within them.
  for (int n = 0; n < 400; ++n) {
    std::string soup(rng() % 70, 'k');
    for (std::size_t k = 20 + rng() % 200; k > 0; --k) soup += pieces[rng() % pieces.size()];
    texts.push_back(std::move(soup));
  }
  // Runs that end, and texts that end, right at or next to a block's edge.
  for (std::size_t length : {62, 63, 64, 65, 66, 127, 128, 129, 191, 192}) {
    for (std::size_t lead : {0, 1, 2, 3, 60}) {
      const std::string run = std::string(lead, ' ') + std::string(length - std::min(length, lead), 'Q');
      texts.push_back(run);
      texts.push_back(run + " tail");
      texts.push_back(run + "\xC3\xA9x");
      texts.push_back(run + "test run for");
      texts.push_back(std::string(length, '7') + "ab");
    }
  }
  for (const std::string& text : texts) {
    ASSERT_EQ(scanned_tokens(text), plain_tokens(text)) << text.substr(0, 200);
  }
}

}  // namespace
}  // namespace quellarix::core::content_classifier::corpus_tokens
