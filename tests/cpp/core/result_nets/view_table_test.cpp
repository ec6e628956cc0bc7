#include "core/result_nets/view_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellarix::core::result_nets {
namespace {

// Texts are numbered in order of first appearance, repeats keep their
// number, and lookups tell texts apart by every byte (same length, same
// first and last bytes, a prefix, the empty text) across many growths.
TEST(ViewTableTest, NumbersTextsInOrderOfFirstAppearance) {
  std::vector<std::string> texts = {"", "a", "ab", "ba", "abc", "acc", "abcdefgh", "abcdefgi", "abcdefghi"};
  for (int i = 0; i < 3000; ++i) texts.push_back("line " + std::to_string(i * 7919 % 3001));
  ViewTable table(4);
  for (size_t n = 0; n < texts.size(); ++n) {
    EXPECT_FALSE(table.contains(texts[n])) << texts[n];
    EXPECT_EQ(table.add(texts[n]), n);
  }
  EXPECT_EQ(table.size(), texts.size());
  for (size_t n = 0; n < texts.size(); ++n) {
    EXPECT_EQ(table.find(texts[n]), n) << texts[n];
    EXPECT_EQ(table.add(texts[n]), n);
    EXPECT_FALSE(table.insert(texts[n]));
  }
  EXPECT_EQ(table.find("line 3001"), ViewTable::kEmpty);
  EXPECT_FALSE(table.contains("abcdefgj"));
  EXPECT_TRUE(table.insert("abcdefgj"));
  EXPECT_EQ(table.size(), texts.size() + 1);
}

// An emptied table numbers afresh and holds none of what it held.
TEST(ViewTableTest, ClearForgetsEveryText) {
  ViewTable table(2);
  const std::vector<std::string> first = {"$P1", "$P2", "$M10", "$PK3", "$C4"};
  for (const std::string& t : first) table.add(t);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  for (const std::string& t : first) EXPECT_FALSE(table.contains(t)) << t;
  EXPECT_EQ(table.add("$P2"), 0u);
  EXPECT_EQ(table.add("$P9"), 1u);
  EXPECT_EQ(table.texts(), (std::vector<std::string_view>{"$P2", "$P9"}));
}

}  // namespace
}  // namespace quellarix::core::result_nets
