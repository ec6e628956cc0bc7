#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dedup_engine/siphash.hpp"
#include "core/dedup_engine/types.hpp"
#include "core/dictionary_manager/methods.hpp"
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

// The two engines answer the same questions; these adapters let one set of
// cases run against both.
struct LocalEngine {
  explicit LocalEngine(DedupConfig config) : engine(config) {}
  std::optional<DedupResult> feed(std::string_view line) { return engine.dedup_cross_slice(line, manager.get()); }
  std::size_t seen_size() const { return engine.seen_size(); }
  std::size_t reference_count() const { return engine.reference_count(); }

  std::shared_ptr<DictionaryManager> manager = std::make_shared<DictionaryManager>();
  DedupEngine engine;
};

struct SharedEngine {
  explicit SharedEngine(DedupConfig config) : engine(config) {}
  std::optional<DedupResult> feed(std::string_view line) {
    return engine.dedup_cross_slice_with_local(line, dict, local);
  }
  std::size_t seen_size() const { return engine.seen_size(); }
  std::size_t reference_count() const { return engine.reference_count(); }

  std::shared_ptr<DictionaryManager> manager = std::make_shared<DictionaryManager>();
  DictionaryEngine dict = DictionaryEngine::with_manager(manager);
  SharedDedupEngine engine;
  LocalLineTable local;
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

using Engines = ::testing::Types<LocalEngine, SharedEngine>;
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

TEST(SharedDedupEngine, WithoutManagerLinesStayText) {
  SharedDedupEngine e({});
  LocalLineTable local;
  const DictionaryEngine no_dictionary;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(outcome(e.dedup_cross_slice_with_local("a line repeated thrice", no_dictionary, local)), "text");
  }
  EXPECT_EQ(e.reference_count(), 0u);
  EXPECT_EQ(local.size(), 0u);
}

TEST(SharedDedupEngine, ChunksShareReferencesThroughTheirLocalTables) {
  auto manager = std::make_shared<DictionaryManager>();
  SharedDedupEngine engine({});
  const DictionaryEngine dict = DictionaryEngine::with_manager(manager);
  LocalLineTable first_chunk;
  LocalLineTable second_chunk;
  const std::string line = "warning: unused variable 'x'\n";

  EXPECT_EQ(outcome(engine.dedup_cross_slice_with_local(line, dict, first_chunk)), "text");
  EXPECT_EQ(outcome(engine.dedup_cross_slice_with_local(line, dict, second_chunk)), "$M1");
  EXPECT_EQ(second_chunk.size(), 1u);  // the chunk that registered it caches it
  EXPECT_EQ(first_chunk.size(), 0u);

  // The other chunk finds it in the shared map and caches it too.
  EXPECT_EQ(outcome(engine.dedup_cross_slice_with_local(line, dict, first_chunk)), "$M1");
  EXPECT_EQ(first_chunk.size(), 1u);
  EXPECT_EQ(engine.reference_count(), 1u);

  // Emptying the seen set leaves references already made in place.
  SharedDedupEngine small({3, 2, 1000});
  LocalLineTable local;
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local(line, dict, local)), "text");
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local(line, dict, local)), "$M1");
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local("another line entirely", dict, local)), "text");
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local("yet another line here", dict, local)), "text");
  EXPECT_EQ(small.seen_size(), 1u);
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local(line, dict, local)), "$M1");
  LocalLineTable fresh;
  EXPECT_EQ(outcome(small.dedup_cross_slice_with_local(line, dict, fresh)), "$M1");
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
  const DictionaryEngine dict = DictionaryEngine::with_manager(manager);
  SharedDedupEngine engine({});
  LocalLineTable local;
  KeyedRun run;
  for (std::string_view line : text::split_lines_keep_ends(input)) {
    if (auto result = engine.dedup_cross_slice_with_local(line, dict, local)) {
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

TEST(SharedDedupEngine, ThreadsSharingOneEngineAgreeOnEveryLine) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  constexpr int kRounds = 3;
  auto manager = std::make_shared<DictionaryManager>();
  SharedDedupEngine engine({});
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back("line number " + std::to_string(i) + " of the shared set\n");

  // outcomes[thread][line] lists what that thread got for that line.
  std::vector<std::vector<std::vector<std::string>>> outcomes(kThreads,
                                                              std::vector<std::vector<std::string>>(kLines));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const DictionaryEngine dict = DictionaryEngine::with_manager(manager);
      LocalLineTable local;
      std::vector<int> order(kLines);
      for (int i = 0; i < kLines; ++i) order[i] = i;
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int r = 0; r < kRounds; ++r) {
        std::shuffle(order.begin(), order.end(), rng);
        for (int i : order) {
          auto result = engine.dedup_cross_slice_with_local(lines[i], dict, local);
          outcomes[t][i].push_back(result ? std::string(result->tokens.at(0).str()) : "text");
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  std::map<std::string, int> line_of_reference;
  for (int i = 0; i < kLines; ++i) {
    int texts = 0;
    std::optional<std::string> reference;
    for (int t = 0; t < kThreads; ++t) {
      for (const std::string& o : outcomes[t][i]) {
        if (o == "text") {
          ++texts;
          continue;
        }
        if (!reference) reference = o;
        EXPECT_EQ(o, *reference) << "line " << i;
      }
    }
    EXPECT_EQ(texts, 1) << "exactly one first occurrence of line " << i;
    ASSERT_TRUE(reference);
    auto registered = manager->find_reference(*reference);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->text, lines[i]);
    EXPECT_TRUE(line_of_reference.emplace(*reference, i).second) << "reference shared by two lines";
  }
  EXPECT_EQ(engine.reference_count(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(engine.seen_size(), static_cast<std::size_t>(kLines));
}

TEST(SharedDedupEngine, ThreadsAtTheCapacitiesStayExact) {
  // A tiny seen set is emptied over and over while other threads insert, and
  // the reference map fills up mid-run; whatever each thread gets must still
  // restore to its own line.
  constexpr int kThreads = 8;
  constexpr std::size_t kMacroCapacity = 50;
  auto manager = std::make_shared<DictionaryManager>();
  SharedDedupEngine engine({3, 16, kMacroCapacity});
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const DictionaryEngine dict = DictionaryEngine::with_manager(manager);
      LocalLineTable local;
      std::mt19937 rng(static_cast<unsigned>(100 + t));
      for (int n = 0; n < 4000; ++n) {
        const std::string line = "capacity test line " + std::to_string(rng() % 200) + "\n";
        if (auto result = engine.dedup_cross_slice_with_local(line, dict, local)) {
          auto registered = manager->find_reference(result->tokens.at(0).str());
          if (!registered || registered->text != line) ++wrong[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Threads that passed the capacity test together may each add one more.
  EXPECT_GE(engine.reference_count(), kMacroCapacity);
  EXPECT_LE(engine.reference_count(), kMacroCapacity + kThreads - 1);
  EXPECT_LE(engine.seen_size(), 16u + kThreads);
}

}  // namespace
}  // namespace quellarix::core::dedup_engine
