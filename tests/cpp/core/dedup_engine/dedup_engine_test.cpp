#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dedup_engine/siphash.hpp"
#include "core/dedup_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::dedup_engine {
namespace {

using compression::Token;
using compression::TokenKind;
using compression::TokenList;
using dictionary_engine::DictionaryEngine;
using dictionary_engine::StringMap;
using dictionary_manager::DictionaryManager;

// "text" when the line stays text, else the reference, after checking that a
// result is exactly one DictRef token with count 1.
std::string outcome(const std::optional<DedupResult>& result) {
  if (!result) return "text";
  EXPECT_EQ(result->count, 1u);
  EXPECT_EQ(result->tokens.size(), 1u);
  if (result->tokens.size() != 1) return "malformed";
  EXPECT_EQ(result->tokens[0].kind, TokenKind::DictRef);
  return std::string(result->tokens[0].str());
}

// Two distinct lines with the same line hash, found by a collision search:
// the zero keys are public, so such pairs can be placed in any input.
constexpr std::string_view kCollidingA = "line-1431950aa0517413";
constexpr std::string_view kCollidingB = "line-a0fa6b40671beae2";

// The engine's two entry points answer the same questions; these adapters
// let one set of cases run against both.
struct LocalEngine {
  explicit LocalEngine(DedupConfig config) : engine(config) {}
  std::optional<DedupResult> feed(std::string_view line) { return engine.dedup_cross_slice(line, manager.get()); }
  std::size_t seen_size() const { return engine.seen_size(); }
  std::size_t reference_count() const { return engine.reference_count(); }

  std::shared_ptr<DictionaryManager> manager = std::make_shared<DictionaryManager>();
  DedupEngine engine;
};

// The parallel road's use: the hash computed beforehand (by another
// thread), the reference made by the caller's dictionary engine.
struct HashedEngine {
  explicit HashedEngine(DedupConfig config) : engine(config) {}
  std::optional<DedupResult> feed(std::string_view line) {
    const auto reference = engine.dedup_hashed(line, line_hash(line), [this](std::string_view text) {
      std::string made = dict.add_macro(text);
      return made == text ? std::nullopt : std::optional<std::string>(std::move(made));
    });
    if (!reference) return std::nullopt;
    DedupResult result;
    result.tokens.push_back(Token::dict_ref(std::string(*reference)));
    return result;
  }
  std::size_t seen_size() const { return engine.seen_size(); }
  std::size_t reference_count() const { return engine.reference_count(); }

  std::shared_ptr<DictionaryManager> manager = std::make_shared<DictionaryManager>(dictionary_manager::ManagerAccess::Owned);
  DictionaryEngine dict = DictionaryEngine::with_manager(manager);
  DedupEngine engine;
};

template <class Engine>
class EitherEngine : public ::testing::Test {
 protected:
  static Engine make(DedupConfig config = {}) { return Engine(config); }

  // Feeds the lines in order and returns the outcome of each.
  static std::vector<std::string> run(Engine& e, const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(outcome(e.feed(line)));
    return out;
  }
};

using Engines = ::testing::Types<LocalEngine, HashedEngine>;
TYPED_TEST_SUITE(EitherEngine, Engines);

using Lines = std::vector<std::string>;

TYPED_TEST(EitherEngine, LengthThresholdIsMinTokensTimesFour) {
  struct Case { std::size_t min_tokens; std::size_t length; bool deduplicated; };
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {3, 11, false}, {3, 12, true}, {4, 15, false}, {4, 16, true},
      {kHuge, 64, false},       // the product saturates instead of wrapping to a small bound
      {kHuge / 4 + 1, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min_tokens << " tokens, " << c.length << " bytes");
    auto e = this->make({c.min_tokens, 1000, 1000});
    const std::string line(c.length, 'x');
    EXPECT_EQ(outcome(e.feed(line)), "text");
    EXPECT_EQ(outcome(e.feed(line)), c.deduplicated ? "$M1" : "text");
  }
}

TYPED_TEST(EitherEngine, RepeatsShareOneReferenceAndTheFirstStaysText) {
  auto e = this->make();
  const std::string a = "compiling module alpha\n";
  const std::string b = "compiling module beta\n";
  EXPECT_EQ(this->run(e, {a, b, a, a, b, "compiling module alpha"}),
            (Lines{"text", "text", "$M1", "$M1", "$M2", "text"}));
  EXPECT_EQ(e.manager->snapshot().macros, (StringMap{{"$M1", a}, {"$M2", b}}));
}

TYPED_TEST(EitherEngine, TextTheDictionaryWouldNotRegisterStaysText) {
  // With min_tokens 1 an 8-byte line passes the engine's threshold but not
  // the dictionary's 10 bytes: a DictRef holding the bare line would be
  // expanded again on restoration, so the line must stay text.
  auto e = this->make({1, 1000, 1000});
  EXPECT_EQ(this->run(e, {"abcdefgh", "abcdefgh", "abcdefgh"}), (Lines{"text", "text", "text"}));
  EXPECT_EQ(e.reference_count(), 0u);
  EXPECT_TRUE(e.manager->snapshot().macros.empty());
}

TYPED_TEST(EitherEngine, FullReferenceMapStopsNewReferencesOnly) {
  auto e = this->make({3, 1000, 2});
  EXPECT_EQ(this->run(e, {"first repeated line", "first repeated line", "second repeated line",
                          "second repeated line", "third repeated line", "third repeated line",
                          "first repeated line"}),
            (Lines{"text", "$M1", "text", "$M2", "text", "text", "$M1"}));
  EXPECT_EQ(e.reference_count(), 2u);
}

TYPED_TEST(EitherEngine, FullSeenSetIsEmptiedAndEarlierLinesStartAgain) {
  auto e = this->make({3, 3, 1000});
  EXPECT_EQ(this->run(e, {"line one of four", "line two of four", "line three of four"}),
            (Lines{"text", "text", "text"}));
  EXPECT_EQ(e.seen_size(), 3u);
  // The fourth distinct line finds the set full: it is emptied and holds only
  // that line afterwards, so "line one" needs two more occurrences.
  EXPECT_EQ(outcome(e.feed("line four of four")), "text");
  EXPECT_EQ(e.seen_size(), 1u);
  EXPECT_EQ(this->run(e, {"line one of four", "line one of four"}), (Lines{"text", "$M1"}));
}

TYPED_TEST(EitherEngine, RepeatArrivingAsTheSetEmptiesIsMissed) {
  auto e = this->make({3, 2, 1000});
  EXPECT_EQ(this->run(e, {"alpha alpha alpha", "beta beta beta", "alpha alpha alpha", "alpha alpha alpha"}),
            (Lines{"text", "text", "text", "$M1"}));
}

TYPED_TEST(EitherEngine, ZeroSeenCapacityNeverDeduplicates) {
  auto e = this->make({3, 0, 1000});
  EXPECT_EQ(this->run(e, {"same line again", "same line again", "same line again"}),
            (Lines{"text", "text", "text"}));
}

TYPED_TEST(EitherEngine, CollidingLinesNeverStandInForEachOther) {
  ASSERT_NE(kCollidingA, kCollidingB);
  ASSERT_EQ(line_hash(kCollidingA), line_hash(kCollidingB));
  const std::string a(kCollidingA), b(kCollidingB);

  auto e = this->make();
  // b's first occurrence finds a's hash in the seen set: it is registered
  // under its own text, which is still exact. Once a's hash has a reference,
  // the other text of that hash gets none.
  EXPECT_EQ(this->run(e, {a, b, a, b, a}), (Lines{"text", "$M1", "text", "$M1", "text"}));
  EXPECT_EQ(e.manager->snapshot().macros, (StringMap{{"$M1", b}}));
}

TEST(DedupEngine, WithoutManagerLinesStayText) {
  DedupEngine e({});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(outcome(e.dedup_cross_slice("a line repeated thrice", nullptr)), "text");
  EXPECT_EQ(e.reference_count(), 0u);
}

// The way the pipeline uses the engine: every line keyed with the line end it
// had in the input, a first occurrence emitted as text in its place, and a
// repeat as its reference. Restoring must give back the input byte for byte.
struct KeyedRun {
  TokenList tokens;
  dictionary_engine::Dictionary dictionary;
};

KeyedRun dedup_lines(std::string_view input) {
  auto manager = std::make_shared<DictionaryManager>();
  DedupEngine engine({});
  KeyedRun run;
  for (std::string_view line : text::split_lines_keep_ends(input)) {
    if (auto result = engine.dedup_cross_slice(line, manager.get())) {
      for (Token& t : result->tokens) run.tokens.push_back(std::move(t));
    } else {
      run.tokens.push_back(Token::text_owned(std::string(line)));
    }
  }
  run.dictionary = manager->snapshot();
  return run;
}

std::string restore(const KeyedRun& run) {
  std::string out;
  for (const Token& t : run.tokens) {
    out += t.kind == TokenKind::DictRef ? run.dictionary.resolve_recursive(t.str()) : std::string(t.str());
  }
  return out;
}

std::string repeat(std::string_view line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

TEST(DedupKeyContract, RepeatedLineWithFinalLineFeed) {
  const std::string line = "lorem ipsum dolor sit amet abcd\n";
  const std::string input = repeat(line, 64);
  const KeyedRun run = dedup_lines(input);

  ASSERT_EQ(run.tokens.size(), 64u);
  EXPECT_EQ(run.tokens[0], Token::text_owned(line));
  for (std::size_t i = 1; i < run.tokens.size(); ++i) EXPECT_EQ(run.tokens[i], Token::dict_ref("$M1")) << i;
  EXPECT_EQ(run.dictionary.macros, (StringMap{{"$M1", line}}));
  EXPECT_EQ(restore(run), input);
}

TEST(DedupKeyContract, LastLineWithoutLineFeedHasItsOwnKey) {
  const std::string line = "lorem ipsum dolor sit amet abcd";
  const std::string input = repeat(line + "\n", 63) + line;
  const KeyedRun run = dedup_lines(input);

  ASSERT_EQ(run.tokens.size(), 64u);
  EXPECT_EQ(run.tokens.front(), Token::text_owned(line + "\n"));
  EXPECT_EQ(run.tokens.back(), Token::text_owned(line));
  EXPECT_EQ(run.dictionary.macros, (StringMap{{"$M1", line + "\n"}}));
  EXPECT_EQ(restore(run), input);
}

TEST(DedupKeyContract, EveryInputRestoresExactly) {
  const std::string inputs[] = {
      repeat("carriage return line here\r\n", 5),
      "header of the log file\nrepeated build step ok\nsomething else happens\nrepeated build step ok\n"
      "repeated build step ok",
      "repeated build step ok\nrepeated build step ok\r\nrepeated build step ok\nrepeated build step ok\r\n",
      repeat("short\n", 10) + repeat("\n", 4) + repeat("\ttabbed line of text\n", 3),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_EQ(restore(dedup_lines(input)), input);
  }
}

}  // namespace
}  // namespace quellarix::core::dedup_engine
