// References that do not pay are written out by stretches of the token
// list, each joined text made at its length; the document must be the one a
// single walk writes: one text for a text of lines that each came twice,
// its dictionary empty, and an entry a join newly spells kept, wherever the
// join falls among the stretches.
#include "core/result_nets/document_net.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quellarix::core::result_nets {
namespace {

using compression::CompressionOutput;
using compression::Token;

// The stretches each on a thread of their own, the last first.
void each_stretch_on_a_thread(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  for (size_t i = count; i-- > 0;) threads.emplace_back([&work, i] { work(i); });
  for (std::thread& t : threads) t.join();
}

TEST(WrittenOutTest, ATextOfLinesThatEachCameTwiceIsOneTextAgain) {
  for (const size_t lines : {1u, 700u, 5000u}) {
    SCOPED_TRACE(lines);
    CompressionOutput doc;
    std::string input;
    for (size_t i = 0; i < lines; ++i) {
      const std::string line = "info = Nq8inf" + std::to_string(i) + "abcdefghijkl\n";
      const std::string reference = "$M" + std::to_string(i + 1);
      doc.tokens.push_back(Token::text_owned(line));
      doc.tokens.push_back(Token::dict_ref(reference));
      doc.dictionary.macros[reference] = line;
      input += line + line;
    }
    for (const RunEach& run : {RunEach(run_in_turn), RunEach(each_stretch_on_a_thread)}) {
      CompressionOutput sealed = doc;
      EXPECT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {}, run));
      ASSERT_EQ(sealed.tokens.size(), 1u);
      EXPECT_EQ(sealed.tokens[0], Token::text_owned(input));
      EXPECT_TRUE(sealed.dictionary.macros.empty());
    }
  }
}

// A text that ends in "$M" and the written-out value "3 ..." of the next
// reference spell "$M3": the entry of that name stays, though no token names
// it by itself. The join falls inside a stretch, or where one stretch ends
// and the next begins, or nowhere.
TEST(WrittenOutTest, AnEntryAJoinSpellsStaysWhereverTheJoinFalls) {
  struct Case {
    const char* name;
    size_t at;    // the token that ends in "$M"
    bool spells;  // whether the written-out value goes on with "3"
  };
  const Case cases[] = {
      {"inside the first stretch", 10, true},
      {"the last token of a stretch", 1023, true},
      {"inside a later stretch", 1800, true},
      {"no join spells it", 1023, false},
  };
  constexpr size_t kTokens = 2048;  // two stretches: 0-1023 and 1024-2047
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressionOutput doc;
    std::string joined;
    for (size_t i = 0; i < kTokens; ++i) {
      if (i == c.at || (i % 2 == 0 && i != c.at + 1)) {
        const std::string text = i == c.at ? "total $M" : "line " + std::to_string(i) + "\n";
        doc.tokens.push_back(Token::text_owned(text));
        joined += text;
      } else {
        // Each used once: none pays for its legend line.
        const std::string reference = "$M" + std::to_string(10 + i);
        const std::string value =
            i == c.at + 1 ? (c.spells ? "3 apples\n" : " 3 apples\n") : "value " + std::to_string(i) + "\n";
        doc.tokens.push_back(Token::dict_ref(reference));
        doc.dictionary.macros[reference] = value;
        joined += value;
      }
    }
    doc.dictionary.macros["$M3"] = "a value only a join names";
    const std::string input(4 * joined.size(), 'x');
    for (const RunEach& run : {RunEach(run_in_turn), RunEach(each_stretch_on_a_thread)}) {
      CompressionOutput sealed = doc;
      EXPECT_FALSE(seal_document(sealed, input, input.size(), redaction::Redactor(), {}, run));
      ASSERT_EQ(sealed.tokens.size(), 1u);
      EXPECT_EQ(sealed.tokens[0], Token::text_owned(joined));
      EXPECT_EQ(sealed.dictionary.macros.contains("$M3"), c.spells);
      EXPECT_EQ(sealed.dictionary.macros.size(), c.spells ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace quellarix::core::result_nets
