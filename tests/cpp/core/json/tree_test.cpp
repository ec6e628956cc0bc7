#include "core/json/tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quellarix::core::json {
namespace {

TEST(JsonTreeTest, NumbersTakeTheTypeTheyAreWrittenBackWith) {
  EXPECT_EQ(parse_tree("7")->value, Tree::Variant(uint64_t{7}));
  EXPECT_EQ(parse_tree("-7")->value, Tree::Variant(int64_t{-7}));
  EXPECT_EQ(parse_tree("18446744073709551615")->value, Tree::Variant(UINT64_MAX));
  EXPECT_EQ(parse_tree("18446744073709551616")->value, Tree::Variant(18446744073709551616.0));
  EXPECT_EQ(parse_tree("-9223372036854775809")->value, Tree::Variant(-9223372036854775809.0));
  EXPECT_EQ(parse_tree("7.0")->value, Tree::Variant(7.0));
  // "-0" has no integer form: it stays a negative zero.
  const double nz = std::get<double>(parse_tree("-0")->value);
  EXPECT_TRUE(nz == 0.0 && std::signbit(nz));
  EXPECT_FALSE(parse_tree("1e309").has_value());
  EXPECT_FALSE(parse_tree("-1e309").has_value());
}

TEST(JsonTreeTest, WritesTheCanonicalCompactForm) {
  struct Case {
    std::string input;
    std::string output;  // "" when the text is refused
  };
  const std::vector<Case> cases = {
      {" { \"b\" : [ 1 , -2 , 0.5 ] , \"a\" : { } , \"A\" : [ ] } ", R"({"A":[],"a":{},"b":[1,-2,0.5]})"},
      {R"({"k":1,"k":{"x":null},"j":false})", R"({"j":false,"k":{"x":null}})"},
      {R"(["\u00e9\t\u001f\"\\"])", "[\"\xC3\xA9\\t\\u001f\\\"\\\\\"]"},
      {"1e2", "100.0"},
      {"true", "true"},
      {"[1] [2]", ""},
      {"{\"a\":1,}", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::optional<Tree> tree = parse_tree(c.input);
    if (c.output.empty()) {
      EXPECT_FALSE(tree.has_value()) << c.input;
      continue;
    }
    ASSERT_TRUE(tree.has_value()) << c.input;
    std::string out;
    write_tree(out, *tree);
    EXPECT_EQ(out, c.output) << c.input;
  }
}

}  // namespace
}  // namespace quellarix::core::json
