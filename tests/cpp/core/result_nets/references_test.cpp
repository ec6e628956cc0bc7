#include "core/result_nets/references.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/dictionary_manager/manager.hpp"

namespace quellarix::core::result_nets {
namespace {

// A reference runs over letters, digits and "_" of any script; the walk
// reads the ASCII ones itself and ends each token where the engine does.
TEST(ForEachReferenceTest, EndsEachTokenWhereTheEngineDoes) {
  const std::vector<std::string> texts = {
      "$P1 $P2/x $M10,$PK3_a $",  "$$P4$P5", "na\u00efve $P\u00e96 $Q7\u0662 $C8\xff end$",
      "$\u00e9t\u00e9 and $_ and $9", "",                   "no references at all",
  };
  for (const std::string& text : texts) {
    std::vector<std::string_view> walked, engine;
    for_each_reference(text, [&](std::string_view ref) { walked.push_back(ref); });
    for (size_t at = text.find('$'); at != std::string::npos;) {
      const size_t end = dictionary_engine::reference_token_end(text, at);
      if (end > at + 1) engine.push_back(std::string_view(text).substr(at, end - at));
      at = text.find('$', end > at ? end : at + 1);
    }
    EXPECT_EQ(walked, engine) << text;
  }
}

// The entries a text refers to, the entries their values refer to in turn,
// each in the map of its kind; words that only look like references, and
// references nothing was registered under, are no entries.
TEST(EntriesBehindTest, FollowsReferencesThroughValues) {
  dictionary_manager::DictionaryManager manager;
  const std::string path = manager.get_or_add_path("/srv/builds/app/src");
  const std::string package = manager.get_or_add_package("org.example.core");
  const std::string macro = manager.get_or_add_macro("compile " + path + " with " + package);
  const std::string shield = manager.get_or_add_shield("$M9 as text");
  const std::string text = "$ make " + macro + " $HOME " + macro + " " + shield + " $M999";

  const dictionary_engine::Dictionary dict = entries_behind(text, manager);
  EXPECT_EQ(dict.macros, (dictionary_engine::StringMap{{macro, "compile " + path + " with " + package}}));
  EXPECT_EQ(dict.paths, (dictionary_engine::StringMap{{path, "/srv/builds/app/src"}}));
  EXPECT_EQ(dict.packages, (dictionary_engine::StringMap{{package, "org.example.core"}}));
  EXPECT_EQ(dict.aliases, (dictionary_engine::StringMap{{shield, "$M9 as text"}}));
  EXPECT_TRUE(dict.flags.empty());

  // The limit counts the distinct references met, found or not, in the
  // order they are met: the text's own first.
  const dictionary_engine::Dictionary first = entries_behind("$HOME " + macro, manager, 2);
  EXPECT_EQ(first.macros.size(), 1u);
  EXPECT_TRUE(first.paths.empty());
  const dictionary_engine::Dictionary bare = entries_behind("$HOME $USER " + macro, manager, 2);
  EXPECT_TRUE(bare.macros.empty());
}

// The one-pass expansion gives what the engine's passes give wherever it
// answers, on texts built from pieces that join into tokens, abut, run into
// bytes past ASCII and name values that refer further; it answers for the
// plain texts results are made of.
TEST(ExpandOnePassTest, AgreesWithTheEngine) {
  dictionary_engine::Dictionary entries;
  entries.paths = {{"$P1", "/srv/app"}, {"$P2", "x"}, {"$P3", "$M1 again"}, {"$P4", ""}, {"$P5", "\u00e9t\u00e9"}};
  entries.macros = {{"$M1", "make all"}, {"$M2", "ab_"}, {"$M3", "$"}, {"$M4", "1"}};
  entries.packages = {{"$PK1", "org.example"}};
  entries.flags = {{"$C1", "--verbose"}};
  const std::vector<std::string> pieces = {"$P1", "$P2", "$P3", "$P4", "$P5", "$M1", "$M2", "$M3", "$M4", "$PK1",
                                           "$C1", "$W",  "$Q9", "$",   " ",   "|",   "a",   "_",   "9",
                                           "\u00e9", "\xff", "://", "\n", "$P", "$PK"};
  std::mt19937 random(7);
  size_t answered = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    std::string out;
    if (expand_one_pass(text, entries, out)) {
      ++answered;
      EXPECT_EQ(out, entries.resolve_recursive(text)) << text;
    }
  }
  EXPECT_GT(answered, 2000u);

  std::string out;
  ASSERT_TRUE(expand_one_pass("$W|GET $P1 by $M1|$PK1 $C1 $Q9 $P2.", entries, out));
  EXPECT_EQ(out, "$W|GET /srv/app by make all|org.example --verbose $Q9 x.");
  EXPECT_FALSE(expand_one_pass("$W$P1", entries, out));   // side by side
  EXPECT_FALSE(expand_one_pass("$P3 and", entries, out));  // a value naming an entry
  EXPECT_FALSE(expand_one_pass("$P1\u2014", entries, out));  // a byte past ASCII after a token
  dictionary_engine::ExpansionBudget budget(1 << 20);
  entries.budget = &budget;
  EXPECT_FALSE(expand_one_pass("$P1", entries, out));
}

}  // namespace
}  // namespace quellarix::core::result_nets
