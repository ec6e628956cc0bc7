/*
 * Parses JSON text with parse_tree and checks either the variant held by the resulting node or the
 * text that write_tree makes from it. Expected values are built with an exact C++ type, so a
 * number that is right but sits in the wrong alternative still fails. Refused input comes back as
 * an empty optional, so the tests check for a value before they use a tree that might be missing.
 */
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
  EXPECT_EQ(parse_tree("-9223372036854775808")->value, Tree::Variant(INT64_MIN));
  EXPECT_EQ(parse_tree("7.0")->value, Tree::Variant(7.0));
  EXPECT_EQ(parse_tree("2.50")->value, Tree::Variant(2.5));
  EXPECT_EQ(parse_tree("1e2")->value, Tree::Variant(100.0));
  EXPECT_EQ(parse_tree("0.000E+7")->value, Tree::Variant(0.0));
  // Integers beyond 64 bits whose value a double holds exactly.
  EXPECT_EQ(parse_tree("100000000000000000000")->value, Tree::Variant(1e20));
  // The exponent turns 1.23e22 into 1.23e20. That is past INT64_MIN, but a double holds it
  // exactly, since 123 times 5^18 needs only 49 bits.
  EXPECT_EQ(parse_tree("-12300000000000000000000e-2")->value, Tree::Variant(-1.23e20));
  // "-0" has no integer form: it stays a negative zero.
  const double nz = std::get<double>(parse_tree("-0")->value);
  // Negative zero compares equal to 0.0, so signbit is what tells the two apart.
  EXPECT_TRUE(nz == 0.0 && std::signbit(nz));
}

// A number whose value neither a 64-bit integer nor a double holds parses
// and keeps its source text.
TEST(JsonTreeTest, NumbersNoDoubleHoldsKeepTheirText) {
  const std::vector<std::string> texts = {
      "18446744073709551616",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "1e309",
      "-1E+400",
      "1e-400",
      "0.1000000000000000055511151231257827",
      "3.14159265358979323846",
      "1e99999999999999999999999",
      "1" + std::string(400, '0'),
  };
  for (const std::string& text : texts) {
    std::optional<Tree> tree = parse_tree(text);
    ASSERT_TRUE(tree.has_value()) << text;
    EXPECT_EQ(tree->value, Tree::Variant(RawNumber{text})) << text;
    std::string out;
    write_tree(out, Tree{Tree::Array{*tree, *tree}});
    EXPECT_EQ(out, "[" + text + "," + text + "]");
  }
}

TEST(JsonTreeTest, NestingIsBoundedAt128Levels) {
  auto nested = [](size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  EXPECT_TRUE(parse_tree(nested(128)).has_value());
  EXPECT_FALSE(parse_tree(nested(129)).has_value());
  // A parser that recursed without a limit could exhaust its stack on this text.
  EXPECT_FALSE(parse_tree(nested(200000)).has_value());
}

TEST(JsonTreeTest, WritesTheCanonicalCompactForm) {
  struct Case {
    std::string input;
    std::string output;  // "" when the text is refused
  };
  // Keys come out in byte order, so "A" (0x41) precedes "a" (0x61). Of a repeated key the last
  // value stays: k ends as {"x":null}, not 1.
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
    // No JSON value is written as nothing, so the empty string cannot clash with a real output.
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
