#include "plugins/yaml_plugin/document.hpp"
#include "../../text_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellarix::plugins::yaml_plugin {
namespace {

using Kind = YamlValue::Kind;

using test_support::repeat;

YamlValue str(std::string s) { return YamlValue::string(std::move(s)); }

TEST(YamlDocumentTest, PlainScalarsResolveByTheCoreSchema) {
  const std::vector<std::pair<std::string, Kind>> cases = {
      {"", Kind::Null},       {"~", Kind::Null},        {"null", Kind::Null},
      {"NULL", Kind::Null},   {"nul", Kind::String},    {"true", Kind::Bool},
      {"False", Kind::Bool},  {"yes", Kind::String},    {"12", Kind::Int},
      {"-7", Kind::Int},      {"0x1F", Kind::Int},      {"0o17", Kind::Int},
      {"1.5", Kind::Float},   {"1e3", Kind::Float},     {".inf", Kind::Float},
      {"-.Inf", Kind::Float}, {".NaN", Kind::Float},    {"1_000", Kind::String},
      {"1.2.3", Kind::String}, {"nginx:1.25", Kind::String},
      // Every byte a typed text may open with, and texts that hold a typed
      // text after a first byte that none opens with.
      {"+12", Kind::Int},     {"+.5", Kind::Float},     {".5", Kind::Float},
      {"Null", Kind::Null},   {"TRUE", Kind::Bool},     {"false", Kind::Bool},
      {"t", Kind::String},    {"f", Kind::String},      {"n", Kind::String},
      {"-", Kind::String},    {"+", Kind::String},      {".", Kind::String},
      {"9", Kind::Int},       {"0", Kind::Int},         {"~x", Kind::String},
      {" 12", Kind::String},  {"x12", Kind::String},    {"$M12", Kind::String},
      {"_null", Kind::String}, {"\xC2\xA0" "12", Kind::String}, {"password12", Kind::String},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(resolve_plain_scalar(text), kind) << text;
  }
}

TEST(YamlDocumentTest, ReadsTypedScalarsAndKeepsTheirText) {
  auto doc = read_yaml_document("a: \"1\"\nb: 0x1F\nc: ~\nd:\ne: !!str 5\nf: plain words\ng: 'q'\n");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->kind, Kind::Mapping);
  ASSERT_EQ(doc->pairs.size(), 7u);
  EXPECT_EQ(doc->pairs[0].second, str("1"));
  EXPECT_FALSE(doc->pairs[0].second.plain);
  EXPECT_EQ(doc->pairs[1].second, YamlValue::scalar(Kind::Int, "0x1F"));
  EXPECT_EQ(doc->pairs[2].second, YamlValue::null());
  EXPECT_EQ(doc->pairs[3].second, YamlValue::null());
  EXPECT_EQ(doc->pairs[4].second, str("5"));
  EXPECT_EQ(doc->pairs[5].second, str("plain words"));
  EXPECT_TRUE(doc->pairs[5].second.plain);
  EXPECT_EQ(doc->pairs[6].second, str("q"));
}

TEST(YamlDocumentTest, ReadsTagsAndAliasesAndRefusesRepeatedKeys) {
  auto doc = read_yaml_document("base: &b {x: 1}\ncopy: *b\ntagged: !thing {y: 2}\nbin: !!binary aGk=\nk: 1\n");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pairs.size(), 5u);
  EXPECT_EQ(doc->pairs[1].second, doc->pairs[0].second);
  const YamlValue& tagged = doc->pairs[2].second;
  ASSERT_EQ(tagged.kind, Kind::Tagged);
  EXPECT_EQ(tagged.text, "!thing");
  EXPECT_EQ(tagged.items[0].kind, Kind::Mapping);
  EXPECT_EQ(doc->pairs[3].second.kind, Kind::Tagged);
  // Equal keys at any level: one pair would be lost, so no document.
  EXPECT_FALSE(read_yaml_document("k: 1\nj: 0\nk: 2\n"));
  EXPECT_FALSE(read_yaml_document("outer:\n  k: 1\n  k: 1\n"));
  EXPECT_TRUE(read_yaml_document("a:\n  k: 1\nb:\n  k: 1\n"));
}

// A wide map's keys are found by a hash past the first few: a repeat is
// still found wherever it stands, and keys that only look alike (another
// kind, another collection) are still told apart.
TEST(YamlDocumentTest, WideMapsFindRepeatedKeysAnywhere) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "key" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  const auto read = read_yaml_document(wide);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->pairs.size(), 100u);
  EXPECT_EQ(read->pairs[99].first, str("key99"));
  struct Case {
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {wide + "key5: again\n", false},    // repeats a key of the first few
      {wide + "key80: again\n", false},   // repeats a key past them
      {wide + "'1': a\n1: b\n", true},     // a string and an int of one text
      {wide + "[a]: 1\n[b]: 2\n", true},   // two sequences: one hash, two keys
      {wide + "[a]: 1\n[a]: 2\n", false},
      {wide + "? {x: 1}\n: 1\n? {x: 1}\n: 2\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_yaml_document(c.text).has_value(), c.reads) << c.text.substr(wide.size());
  }
}

TEST(YamlDocumentTest, MappingPairsReplaceARepeatedKeysValueInItsPlace) {
  for (const int count : {3, 32, 33, 200}) {
    MappingPairs pairs;
    for (int i = 0; i < count; ++i) pairs.insert_or_assign(str("k" + std::to_string(i)), YamlValue::null());
    pairs.insert_or_assign(str("k0"), str("first"));
    pairs.insert_or_assign(str("k" + std::to_string(count - 1)), str("last"));
    pairs.insert_or_assign(YamlValue::scalar(Kind::Int, "7"), str("int"));
    pairs.insert_or_assign(str("7"), str("string"));
    const std::vector<YamlValue::Pair> taken = pairs.take();
    ASSERT_EQ(taken.size(), static_cast<size_t>(count) + 2) << count;
    EXPECT_EQ(taken.front(), YamlValue::Pair(str("k0"), str("first"))) << count;
    EXPECT_EQ(taken[count - 1], YamlValue::Pair(str("k" + std::to_string(count - 1)), str("last"))) << count;
    EXPECT_EQ(taken[count].second, str("int")) << count;
    EXPECT_EQ(taken[count + 1].second, str("string")) << count;
  }
}

// Reading for a rewrite refuses a text whose reading joins lines that
// every rewrite of it would then lose; layout alone (a value on the line
// after its key, a flow collection over lines, comments) is no join.
TEST(YamlDocumentTest, ReadingKeepingLinesRefusesTextsWhoseScalarsJoinLines) {
  struct Case {
    const char* text;
    bool joins;
  };
  const Case cases[] = {
      // Plain scalars continued on further lines.
      {"failures:\n    tests::a\n    tests::b\n    tests::c\n", true},
      {"description: runs the nightly settlement\n  of every open invoice\nname: x\n", true},
      {"k: a\n\n  b\n", true},
      {"- a\n  b\n", true},
      {"[a\n b]\n", true},
      {"k: &x a\n  b\n", true},
      {"k: !!str\n  a\n  b\n", true},
      // Quoted scalars over a line break, escaped or not.
      {"k: \"a\n  b\"\n", true},
      {"k: \"a\\\n  b\"\n", true},
      {"k: 'a\n  b'\n", true},
      // Folded blocks whose lines fold together.
      {"k: >\n  a\n  b\nj: 1\n", true},
      {"k: >-\n  a\n\n  b\n", true},
      {"- >2\n   a\n  b\n  c\n", true},
      // A literal block the writer could only put on one line.
      {"k: |+\n  a\n\n\nj: 1\n", true},
      // Lines kept.
      {"k: v\nj: w\n", false},
      {"k:\n  value on the next line\nj: 1\n", false},
      {"k: |\n  a\n  b\nj: 1\n", false},
      {"k: |-\n  a\n\n  b\n", false},
      {"k: >\n  one line\nj: 2\n", false},
      {"k: >\n  a\n    more indented\n  \nj: 2\n", false},
      {"k: >\nj: 2\n", false},
      {"k: \"a\\nb\"\nj: 'it''s'\n", false},
      {"k: &x foo\nj: *x\nt: !!str 5\n", false},
      {"k: &a # note\n  v\nj: 1\n", false},
      {"k: value   # comment\nj: 1\n", false},
      {"{a: [b, c], d: e}\n", false},
      {"[a,\n b]\n", false},
      {"? complex\n: key\n", false},
      {"\xEF\xBB\xBF" "a: b\nc: d\n", false},
      {"a: b\r\nc: d\r\n", false},
      {"k: \xC3\xA9t\xC3\xA9 d'hiver\nj: \xE6\x97\xA5\xE6\x9C\xAC\n", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(read_yaml_document(c.text)) << c.text;
    EXPECT_EQ(!read_document_keeping_lines(c.text), c.joins) << c.text;
  }
}

TEST(YamlDocumentTest, RefusesWhatIsNotExactlyOneDocument) {
  for (const char* text : {"", "# only a comment\n", "a: 1\n---\nb: 2\n", "a: [1, 2\n",
                           "a: b: c\n", "- a\nb: 1\n"}) {
    EXPECT_FALSE(read_yaml_document(text)) << text;
  }
  EXPECT_TRUE(read_yaml_document("---\na: 1\n"));
}

TEST(YamlDocumentTest, MalformedStreamsThatNeverEndAreRefused) {
  // The YAML reader keeps building nodes for ever on this text (found in
  // exported cloud logs): without the bounded first pass it exhausts memory.
  EXPECT_FALSE(read_yaml_document(
      ",,,\nINFO: -:0 - \"GET /h HTTP/1.1\" 200 OK\nINFO: -:0 - \"GET /h HTTP/1.1\" 200 OK\n"
      "2024-05-01T10:00:00Z,\"Traceback (most recent call last):\n"
      "INFO: 1.2.3.4:1 - \"GET /health HTTP/1.1\" 200 OK"));
}

// A flow entry at the top level makes the YAML library report one empty
// document after another, its memory growing without end: such texts are
// refused after a bounded number of events.
TEST(YamlDocumentTest, TopLevelFlowEntriesEndQuickly) {
  for (const char* text : {",", ",\nc:\nf:\n2:\n6:", "\"a\",", "!t ,", "--- ,", "- a\n,\nc:"}) {
    EXPECT_FALSE(read_yaml_document(text)) << text;
  }
}

TEST(YamlDocumentTest, BoundsNestingAndAliasExpansion) {
  // Deeper than the reader accepts: refused before yaml-cpp recurses.
  EXPECT_FALSE(read_yaml_document(repeat("[", 300) + repeat("]", 300)));
  EXPECT_FALSE(read_yaml_document(repeat("- ", 300) + "x\n"));
  EXPECT_FALSE(read_yaml_document(repeat("{a: ", 300) + "1" + repeat("}", 300)));
  auto ok = read_yaml_document(repeat("[", 100) + repeat("]", 100));
  EXPECT_TRUE(ok);
  // A reference to itself would be an endless tree.
  EXPECT_FALSE(read_yaml_document("a: &x [1, *x]\n"));
  // Nine levels of ten aliases each describe a billion nodes.
  std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'i'; ++c, ++prev) {
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 9; ++i) laughs += std::string(i ? ",*" : "*") + prev;
    laughs += "]\n";
  }
  EXPECT_FALSE(read_yaml_document(laughs));
  // A modest amount of sharing is expanded as usual.
  auto shared = read_yaml_document("a: &a [1, 2, 3]\nb: [*a, *a, *a]\n");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->pairs[1].second.items.size(), 3u);
  EXPECT_EQ(shared->pairs[1].second.items[2].items.size(), 3u);
}

TEST(YamlDocumentTest, NestingEstimateCountsIndentIndicatorsAndBrackets) {
  EXPECT_EQ(estimate_nesting(""), 0u);
  EXPECT_EQ(estimate_nesting("a: 1\n"), 2u);
  EXPECT_EQ(estimate_nesting("a:\n  b:\n    c: 1\n"), 4u);
  EXPECT_EQ(estimate_nesting("- - - x\n"), 4u);
  EXPECT_EQ(estimate_nesting("a: [[1], {b: [2]}]\n"), 6u);
  // Indentation that closes again does not add up.
  EXPECT_EQ(estimate_nesting("a:\n  b: 1\nc:\n  d: 1\n"), 3u);
}

TEST(YamlDocumentTest, WritesBlockStyle) {
  YamlValue doc = YamlValue::mapping({
      {str("a"), YamlValue::mapping({{str("b"), YamlValue::scalar(Kind::Int, "1")}})},
      {str("c"), YamlValue::sequence({YamlValue::scalar(Kind::Int, "1"),
                                      YamlValue::mapping({{str("x"), str("v")}, {str("z"), YamlValue::null()}})})},
      {str("d"), YamlValue::sequence()},
      {str("e"), YamlValue::mapping()},
      {str("f"), YamlValue::sequence({YamlValue::sequence({str("p"), str("q")})})},
      {str("g"), YamlValue::tagged("!thing", YamlValue::mapping({{str("h"), str("i")}}))},
      {str("j"), YamlValue::tagged("tag:yaml.org,2002:binary", str("aGk="))},
      {str("k"), str("two\nlines\n")},
      {str("l"), str("no final\nfeed")},
  });
  EXPECT_EQ(write_yaml_document(doc),
            "a:\n  b: 1\n"
            "c:\n- 1\n- x: v\n  z: null\n"
            "d: []\n"
            "e: {}\n"
            "f:\n- - p\n  - q\n"
            "g: !thing\n  h: i\n"
            "j: !!binary aGk=\n"
            "k: |\n  two\n  lines\n"
            "l: |-\n  no final\n  feed\n");
  EXPECT_EQ(write_yaml_document(str("top")), "top\n");
  EXPECT_EQ(write_yaml_document(YamlValue::sequence()), "[]\n");
  EXPECT_EQ(write_yaml_document(YamlValue::null()), "null\n");
}

TEST(YamlDocumentTest, QuotesOnlyWhereNeeded) {
  const std::vector<std::pair<YamlValue, std::string>> cases = {
      {str("plain words"), "plain words"},
      {str("-Wall"), "-Wall"},
      {str("http://x/y"), "http://x/y"},
      {str("a#b"), "a#b"},
      {str("$M12"), "$M12"},
      {str("...depth limit..."), "...depth limit..."},
      {str(""), "''"},
      {str("123"), "'123'"},
      {str("true"), "'true'"},
      {str("null"), "'null'"},
      {str("yes"), "'yes'"},
      {str("2024-01-01"), "'2024-01-01'"},
      {str("- item"), "'- item'"},
      {str("a: b"), "'a: b'"},
      {str("a #b"), "'a #b'"},
      {str("ends:"), "'ends:'"},
      {str(" lead"), "' lead'"},
      {str("*ref"), "'*ref'"},
      {str("it's"), "it's"},
      {str("'q'"), "'''q'''"},
      {str("tab\tinside"), "tab\tinside"},
      {str("y"), "'y'"},
      // What YAML 1.1 readers type, by each byte such a text may open with.
      {str("On"), "'On'"},
      {str("NO"), "'NO'"},
      {str("<<"), "'<<'"},
      {str("="), "'='"},
      {str("+1_000"), "'+1_000'"},
      {str("-0b101"), "'-0b101'"},
      {str(".5_0"), "'.5_0'"},
      {str("1:30"), "'1:30'"},
      {str("Yo"), "Yo"},
      {str("offset"), "offset"},
      {str("=x"), "=x"},
      {str("private_key2"), "private_key2"},
      {str("bell\x07"), "\"bell\\a\""},
      {str("cr\r\nlf"), "\"cr\\r\\nlf\""},
      {str("\n lead line"), "\"\\n lead line\""},
      {str("two\n\n"), "\"two\\n\\n\""},
      // Plain in its document: written plain again, whatever 1.1 readers make of it.
      {YamlValue::string("yes", true), "yes"},
      {YamlValue::scalar(Kind::Float, "1.50"), "1.50"},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(write_yaml_document(YamlValue::mapping({{str("k"), value}})), "k: " + written + "\n")
        << written;
  }
}

TEST(YamlDocumentTest, KeysThatCannotBeImplicitUseTheExplicitForm) {
  YamlValue doc = YamlValue::mapping({
      {YamlValue::sequence({str("a"), str("b")}), str("seq")},
      {str("multi\nline"), str("ml")},
      {str(repeat("k", 1100)), str("long")},
      {YamlValue::scalar(Kind::Int, "7"), str("int")},
      {str("7"), str("string seven")},
      {YamlValue::null(), str("n")},
  });
  const std::string written = write_yaml_document(doc);
  EXPECT_EQ(written.substr(0, 20), "? - a\n  - b\n: seq\n? ");
  auto back = read_yaml_document(written);
  ASSERT_TRUE(back) << written;
  EXPECT_EQ(*back, doc);
}

// Whatever the writer produces reads back as the same tree: strings stay
// strings, with every character, in every position the writer uses.
TEST(YamlDocumentTest, WrittenStringsReadBackUnchanged) {
  const std::vector<std::string> strings = {
      "", "x", "123", "1.5", "0x1F", "1_000", "true", "yes", "No", "null", "~", "<<", "=",
      "2024-01-01", "12:30", "-", "--", "---", "--- x", "...", "... x", "-a", "- a", "?", "?x",
      "? x", ":", ":x", "a:", "a: b", "a:b", "a #b", "a#b", "#x", " lead", "trail ", "\ttab",
      "tab\t", "in\ttab", "[x]", "{x}", "x, y", "*a", "&a", "!t", "|x", ">x", "%x", "@x", "`x",
      "'", "\"", "it's", "say \"hi\"", "back\\slash", "caf\xc3\xa9", "\xe2\x80\xa8", "\xef\xbb\xbf" "bom",
      "\xc2\x85next", "nul\x01", "bell\x07", "cr\rx", "crlf\r\n", "esc\x1b[0m",
      "multi\nline", "multi\nline\n", "ends\n\n", "\nlead", "\n lead", "x\n  \ny",
      "  \nx", "a: b\nc", "line\n  indented\nback", "- item\n- item", "...depth limit...",
      "... 3 more elements truncated ...", "$M1", "$P2/tail", repeat("long ", 300),
  };
  for (const std::string& s : strings) {
    for (const bool plain : {false, true}) {
      YamlValue value = YamlValue::string(s, plain && resolve_plain_scalar(s) == Kind::String);
      YamlValue doc = YamlValue::mapping({
          {str("value"), value},
          {str("list"), YamlValue::sequence({value, YamlValue::sequence({value})})},
          {value, str("as key")},
          {str("nested"), YamlValue::mapping({{value, value}})},
          {str("tagged"), YamlValue::tagged("!t", value)},
      });
      const std::string written = write_yaml_document(doc);
      auto back = read_yaml_document(written);
      ASSERT_TRUE(back) << "unreadable for [" << s << "]:\n" << written;
      EXPECT_EQ(*back, doc) << "changed for [" << s << "]:\n" << written;
      auto top = read_yaml_document(write_yaml_document(value));
      ASSERT_TRUE(top) << s;
      EXPECT_EQ(*top, value) << s;
    }
  }
}

TEST(YamlDocumentTest, ReadDocumentsRoundTripThroughTheWriter) {
  const std::vector<std::string> docs = {
      "apiVersion: apps/v1\nkind: Deployment\nspec:\n  template:\n    spec:\n      containers:\n"
      "      - image: nginx:1.25\n        name: nginx\n        resources: {}\n",
      "- a\n- [1, 2, {x: y}]\n- {}\n- key: |\n    text\n    more\n",
      "? [complex, key]\n: value\n? {a: 1}\n: other\n",
      "top: !custom\n  - 1\n  - 2\nscalar: !local text\n",
      "!root\na: 1\n",
      "empty:\nnothing: ~\nq: 'single ''quoted'''\nd: \"double \\t tab\"\n",
  };
  for (const std::string& text : docs) {
    auto doc = read_yaml_document(text);
    ASSERT_TRUE(doc) << text;
    const std::string written = write_yaml_document(*doc);
    auto back = read_yaml_document(written);
    ASSERT_TRUE(back) << written;
    EXPECT_EQ(*back, *doc) << written;
  }
}

}  // namespace
}  // namespace quellarix::plugins::yaml_plugin
