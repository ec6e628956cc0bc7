/*
 * Checks the JSON form of a Dictionary in both directions. Some tests write a value to text or
 * send it through the writer and the reader again; the others feed hand-written JSON to the reader
 * and look at the value or the error message. The tests share nothing but a constant and a small
 * helper, so they can run in any order.
 */
#include "core/dictionary_engine/json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quellarix::core::dictionary_engine {
namespace {

using ::testing::StartsWith;

constexpr std::string_view kEmpty =
    R"({"paths":{},"packages":{},"macros":{},"files":{},"directories":{},"flags":{},"custom":{},"aliases":{}})";

std::string written(const Dictionary& d) {
  std::string out;
  write_dictionary_json(out, d);
  return out;
}

TEST(DictionaryJsonTest, WritesTheEightMapsInOrder) {
  EXPECT_EQ(written(Dictionary{}), kEmpty);
  Dictionary d;
  d.paths["$P1"] = "/src/a\"b";
  d.flags["$C1"] = "cc -DX=\\\"1\\\"";
  d.custom["g"]["k"] = "v";
  // Indexing without assigning creates an empty group, so the writer has to put out "h":{} and not
  // drop a group that holds nothing.
  d.custom["h"];
  std::string text = written(d);
  EXPECT_THAT(text, StartsWith(R"({"paths":{"$P1":"/src/a\"b"},"packages":{},"macros":{},"files":{},)"
                               R"("directories":{},"flags":{"$C1":"cc -DX=\\\"1\\\""},"custom":{)"));
  // Groups come in the map's own order.
  EXPECT_TRUE(text.find(R"("custom":{"g":{"k":"v"},"h":{}},"aliases":{}})") != std::string::npos ||
              text.find(R"("custom":{"h":{},"g":{"k":"v"}},"aliases":{}})") != std::string::npos)
      << text;
}

TEST(DictionaryJsonTest, RoundTripsManyEntries) {
  Dictionary d;
  for (int i = 1; i <= 200; ++i) {
    d.paths["$P" + std::to_string(i)] = "/p/" + std::to_string(i);
    // The tab and the line feed may not stand raw inside a JSON string, so an equal value at the
    // end needs the escaping and the unescaping to match.
    d.macros["$M" + std::to_string(i)] = "line\t" + std::to_string(i) + "\n";
  }
  d.packages["$PK1"] = "org.example";
  d.files["f"] = "g";
  d.directories["$D1"] = "/usr";
  d.aliases["x"] = "\xc3\xa9";
  d.custom["group"] = {{"a", "1"}, {"b", "2"}};
  auto back = read_dictionary_json(written(d));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back.value(), d);
}

TEST(DictionaryJsonTest, ReadsLenientForms) {
  // Any order, unknown members skipped, a repeated key keeps its last value.
  auto reordered = read_dictionary_json(
      R"({"aliases":{},"custom":{"g":{"k":"1","k":"2"}},"flags":{},"directories":{},"extra":[1],)"
      R"("files":{},"macros":{"$M1":"a","$M1":"b"},"packages":{},"paths":{"$P1":"/x"}})");
  ASSERT_TRUE(reordered.ok()) << reordered.error().message;
  EXPECT_EQ(reordered.value().paths.at("$P1"), "/x");
  EXPECT_EQ(reordered.value().macros.at("$M1"), "b");
  EXPECT_EQ(reordered.value().custom.at("g").at("k"), "2");

  // In the array form the position picks the map: element 0 goes to paths, 2 to macros and 7 to
  // aliases, the order in which the writer puts them out.
  auto positional = read_dictionary_json(R"([{"$P1":"/x"},{},{"$M1":"m"},{},{},{},{},{"a":"b"}])");
  ASSERT_TRUE(positional.ok()) << positional.error().message;
  EXPECT_EQ(positional.value().paths.at("$P1"), "/x");
  EXPECT_EQ(positional.value().macros.at("$M1"), "m");
  EXPECT_EQ(positional.value().aliases.at("a"), "b");
}

TEST(DictionaryJsonTest, RejectsWhatIsNotADictionary) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The array cases give all eight elements except where the length itself is tested, so that a
  // wrong type is reached and reported before any complaint about length. The nested cases go one
  // level deeper each time: a map, a group in custom, a value in that group.
  const Case cases[] = {
      {R"({"paths":{},"packages":{},"macros":{},"files":{},"directories":{},"flags":{},"custom":{}})",
       "missing field `aliases`"},
      // The first missing member in declared order is named.
      {R"({"aliases":{},"custom":{}})", "missing field `paths`"},
      {R"({"paths":{},"packages":{},"macros":{},"files":{},"directories":{},"flags":{},"custom":{},"aliases":{},"paths":{}})",
       "duplicate field `paths`"},
      {R"([{},{},{},{},{},{},{}])", "invalid length 7, expected struct Dictionary with 8 elements"},
      {R"([{},{},{},{},{},{},{},{},{}])", "trailing characters: struct Dictionary has 8 elements, found 9"},
      {R"("dict")", "invalid type: string \"dict\", expected struct Dictionary"},
      {R"([{"$P1":1},{},{},{},{},{},{},{}])", "invalid type: integer `1`, expected a string"},
      {R"([{},{},{},{},{},{},{"g":"v"},{}])", "invalid type: string \"v\", expected a map"},
      {R"([{},{},{},{},{},{},{"g":{"k":null}},{}])", "invalid type: null, expected a string"},
      {R"([[],{},{},{},{},{},{},{}])", "invalid type: sequence, expected a map"},
      {R"([{},{},{},{},{},{},{},{}] x)", "The document root must not be followed"},
  };
  for (const auto& c : cases) {
    auto r = read_dictionary_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // Just the start of the message is fixed; what follows it, such as a position, may vary.
    EXPECT_THAT(r.error().message, StartsWith(std::string(c.message))) << c.text;
  }
}

}  // namespace
}  // namespace quellarix::core::dictionary_engine
