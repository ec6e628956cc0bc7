#include "core/regex/folded_literals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::regex {
namespace {

// The plain answer: any literal in the ASCII-lower-cased text.
bool naive_contains(std::string_view text, const std::vector<std::string>& literals) {
  const std::string lowered = text::ascii_lower(text);
  for (const std::string& literal : literals) {
    if (lowered.find(text::ascii_lower(literal)) != std::string::npos) return true;
  }
  return false;
}

bool naive_contains_exact(std::string_view text, const std::vector<std::string>& literals) {
  return std::any_of(literals.begin(), literals.end(),
                     [&](const std::string& literal) { return text.find(literal) != std::string_view::npos; });
}

TEST(FoldedLiteralSetTest, FindsLiteralsInEitherCaseAnywhere) {
  const FoldedLiteralSet set({"error", "Segmentation fault", "abc"});
  EXPECT_TRUE(set.contains_any("abc"));
  EXPECT_TRUE(set.contains_any("xxABc"));
  EXPECT_TRUE(set.contains_any("ERROR"));
  EXPECT_TRUE(set.contains_any("a SEGMENTATION FAULT"));
  EXPECT_FALSE(set.contains_any(""));
  EXPECT_FALSE(set.contains_any("ab"));
  EXPECT_FALSE(set.contains_any("a bc"));
  // Only letters fold: "@" is not "`" nor "[" a "{".
  const FoldedLiteralSet marks({"x[y", "@qq"});
  EXPECT_FALSE(marks.contains_any("X{Y `QQ"));
  EXPECT_TRUE(marks.contains_any("X{Y @qQ"));
  EXPECT_TRUE(marks.contains_any("X[Y"));
  // A byte past ASCII is only itself.
  const FoldedLiteralSet wide({"\xE2\x84\xAA" "b"});
  EXPECT_TRUE(wide.contains_any("a\xE2\x84\xAA" "B"));
  EXPECT_FALSE(wide.contains_any("kb"));
}

TEST(FoldedLiteralSetTest, ShortAndEmptyLiteralsAndExactCase) {
  EXPECT_THROW(FoldedLiteralSet(std::vector<std::string>{}), std::invalid_argument);
  const FoldedLiteralSet one({"error", "#"});
  EXPECT_TRUE(one.contains_any("a # b"));
  EXPECT_TRUE(one.contains_any("#"));
  EXPECT_FALSE(one.contains_any("a b"));
  const FoldedLiteralSet two({"xY", "pyth"});
  EXPECT_TRUE(two.contains_any("aXyb"));
  EXPECT_FALSE(two.contains_any("x y"));
  // The empty literal occurs everywhere, the empty text included.
  const FoldedLiteralSet empty(std::vector<std::string>{"abc", ""});
  EXPECT_TRUE(empty.contains_any(""));
  EXPECT_TRUE(empty.contains_any("zz"));
  // Without folding a letter is only itself.
  const FoldedLiteralSet exact(std::vector<std::string>{"Error", "e:"}, /*fold_ascii_case=*/false);
  EXPECT_TRUE(exact.contains_any("an Error"));
  EXPECT_FALSE(exact.contains_any("an ERROR"));
  EXPECT_FALSE(exact.contains_any("E: x"));
  EXPECT_TRUE(exact.contains_any("note: x"));
}

// Whether the literal with this index stands in the text, as the set
// compares it.
bool occurs(std::string_view text, const std::string& literal, bool fold) {
  return fold ? text::ascii_lower(text).find(text::ascii_lower(literal)) != std::string::npos
              : text.find(literal) != std::string_view::npos;
}

// Long texts (the search reads 32 bytes a step, the last ones from a copy)
// with a literal planted at every offset, whole, cut short or with a byte
// changed: both searches against the plain one, and the literal each names
// really there.
TEST(FoldedLiteralSetTest, PlantedLiteralsAtEveryOffsetAndLength) {
  const std::vector<std::vector<std::string>> lists = {
      {"apikey", "api_key", "private key", "akia", "ghp_", "eyj", "://", "xox", "k_live_", "@", "--", "-u"},
      {"error", "fatal", "failed", "failure", "exception", "panic", "traceback", "abort", "segmentation fault"},
      {"\"textPayload\"", "aliyun", "ocid1.", "| timestamp", "__time__", "wrangler tail", "TimeGenerated,"},
      {"a", "Zz", "\xC5\xBF", "a-very-long-literal-of-forty-bytes-or-so!", "x\ny"},
  };
  const std::string filler = "abcdefghijklmnopqrstuvwxyz ABCXYZ_-:/@.\n\t0123456789\"\xC3\xA9";
  std::mt19937 rng(7);
  for (const std::vector<std::string>& literals : lists) {
    for (const bool fold : {true, false}) {
      const FoldedLiteralSet set(literals, fold);
      const auto check = [&](const std::string& text) {
        bool expected = false;
        for (const std::string& literal : literals) expected = expected || occurs(text, literal, fold);
        const size_t found = set.find_any(text);
        const size_t bytewise = set.find_any_bytewise(text);
        ASSERT_EQ(found != FoldedLiteralSet::npos, expected) << text;
        ASSERT_EQ(bytewise != FoldedLiteralSet::npos, expected) << text;
        if (expected) {
          ASSERT_TRUE(occurs(text, literals[found], fold)) << text;
          ASSERT_TRUE(occurs(text, literals[bytewise], fold)) << text;
        }
      };
      for (size_t length : {0, 1, 2, 5, 31, 32, 33, 34, 35, 63, 64, 65, 66, 97, 130}) {
        std::string base;
        for (size_t i = 0; i < length; ++i) base.push_back(filler[rng() % filler.size()]);
        check(base);
        for (const std::string& literal : literals) {
          for (size_t at = 0; at + literal.size() <= length; ++at) {
            std::string text = base;
            std::string planted = literal;
            switch (rng() % 4) {
              case 0: break;
              case 1:
                for (char& c : planted) c = static_cast<char>(rng() % 2 == 0 ? c : (c ^ 0x20));
                break;
              case 2: planted[rng() % planted.size()] = filler[rng() % filler.size()]; break;
              default: planted.pop_back(); break;
            }
            text.replace(at, planted.size(), planted);
            check(text);
          }
        }
      }
    }
  }
}

// The skipping search against the plain one over texts built from the
// literals' own pieces, so that near misses, overlaps and occurrences at
// both ends are frequent.
// Short windows (shortest literal under six bytes) and long ones are
// indexed differently; both are held against the plain search.
class FoldedLiteralSetAgreementTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FoldedLiteralSetAgreementTest, AgreesWithThePlainSearchOnMutatedTexts) {
  const std::vector<std::string>& literals = GetParam();
  const FoldedLiteralSet set(literals);
  const FoldedLiteralSet exact(literals, /*fold_ascii_case=*/false);
  const std::string alphabet = "erorfatlpnicTRACEBKsgm _.1oduE\xC3\xA9\n\t\"";
  std::mt19937 rng(16);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t pieces = rng() % 6;
    for (size_t p = 0; p < pieces; ++p) {
      if (rng() % 3 == 0) {
        std::string word = literals[rng() % literals.size()];
        // Cut, change or case-flip one byte of a literal now and then.
        if (!word.empty() && rng() % 2 == 0) {
          const size_t at = rng() % word.size();
          switch (rng() % 3) {
            case 0: word.erase(at, 1); break;
            case 1: word[at] = alphabet[rng() % alphabet.size()]; break;
            default: word[at] = static_cast<char>(word[at] ^ 0x20); break;
          }
        }
        text += word;
      } else {
        const size_t n = rng() % 8;
        for (size_t i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    ASSERT_EQ(set.contains_any(text), naive_contains(text, literals)) << text;
    ASSERT_EQ(exact.contains_any(text), naive_contains_exact(text, literals)) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FoldedLiteralSetAgreementTest,
    ::testing::Values(std::vector<std::string>{"error", "fatal", "failed", "panic", "Traceback", "abort",
                                               "segmentation fault", "logs tail", "ocid1.", "__time__"},
                      std::vector<std::string>{"aliyun", "ocid1.", "logs tail", "timestamp", "__time__",
                                               "\"rayID\"", "Traceback", "segmentation fault"},
                      std::vector<std::string>{"error:", "e:", "Note", "fatal error:"},
                      std::vector<std::string>{"&lt;", "<", "TRACE"},
                      // Short literals with letters, searched case form by case form.
                      std::vector<std::string>{"-u", "Ep", "e", "@", "api-key", "xox", "eyJ"},
                      // Windows ending in the same bytes share a slot.
                      std::vector<std::string>{"fatal error", "panic error", "rare error", "Error", "abort_error",
                                               "log.error", "tail error"}));

}  // namespace
}  // namespace quellarix::core::regex
