#include "core/result_nets/references.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quellarix::core::result_nets
