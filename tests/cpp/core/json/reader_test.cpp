/*
 * Checks that JSON text is parsed strictly, that faults are placed by line and column, and that
 * parsed values convert to C++ types without silent loss. A text first becomes a document, whose
 * root value is either walked by iterating children or handed to a typed reader. Parsing faults
 * and reading faults share one error type, so the helpers can compare a result or a message the
 * same way for both. Record tests add a shape, a table of member names whose order gives the index
 * used by the reader and the position in the array form. Values are views into their document, so
 * each test keeps the document alive while it uses them.
 */
#include "core/json/reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quellarix::core::json {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Parses `text` and applies `read` to its root; a parse failure is returned
// as the reader's error so that callers can check either kind.
template <class Read>
auto read_root(std::string_view text, Read read) -> decltype(read(std::declval<Value>())) {
  // The document lives only until this function returns, so `read` has to give back a result that
  // owns its data, as the string reader does with a std::string.
  auto doc = Document::parse(text);
  if (!doc) return doc.error();
  return read(doc.value().root());
}

// Gives "(parsed)" on success, so one string comparison can assert either acceptance or an exact
// fault. Callers that expect success compare with that marker.
std::string parse_error(std::string_view text, ParseOptions options = {}) {
  auto doc = Document::parse(text, options);
  return doc ? std::string("(parsed)") : doc.error().message;
}

TEST(JsonDocumentTest, ParseErrorsCarryThePosition) {
  EXPECT_EQ(parse_error(""), "The document is empty at line 1 column 1");
  // The column is where the text stops being possible JSON: the "n" could still begin null, so the
  // fault is at the "o" in column 2.
  EXPECT_EQ(parse_error("not json"), "Invalid value at line 1 column 2");
  // Column 8 is the closing brace: the comma in column 7 promises another member, and the brace
  // arrives instead.
  EXPECT_THAT(parse_error("{\"a\":1,}"), HasSubstr("at line 1 column 8"));
  EXPECT_THAT(parse_error("{\n  \"a\": tru\n}"), HasSubstr("at line 2"));
  EXPECT_THAT(parse_error("{} []"), HasSubstr("at line 1 column 4"));
  // The byte 0xff occurs nowhere in valid UTF-8, so the string is refused for its encoding
  // although its quotes match.
  EXPECT_THAT(parse_error("\"\xff\""), HasSubstr("encoding"));
  // The parser stops at a NUL byte; what follows must not be ignored.
  EXPECT_EQ(parse_error(std::string_view("{}\0{}", 5)), "trailing characters at line 1 column 3");
  // Whitespace, a carriage return included, is accepted on both sides of the root, unlike the
  // second value two checks above.
  EXPECT_EQ(parse_error(" \r\n\t{}\n "), "(parsed)");
}

TEST(JsonDocumentTest, NestingIsBounded) {
  // Builds arrays nested `depth` deep with nothing in the innermost one: nested(3) is "[[[]]]".
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The default bound is inclusive: 128 levels parse and 129 do not. The same edge is checked
  // below with a bound of 3.
  EXPECT_EQ(parse_error(nested(128)), "(parsed)");
  EXPECT_THAT(parse_error(nested(129)), StartsWith("nesting deeper than 128 levels"));
  // Input this deep has to end in the ordinary error, not in an exhausted call stack.
  EXPECT_THAT(parse_error(nested(1'000'000)), StartsWith("nesting deeper than 128 levels"));
  EXPECT_EQ(parse_error(nested(3), ParseOptions{.max_depth = 3}), "(parsed)");
  EXPECT_THAT(parse_error(nested(4), ParseOptions{.max_depth = 3}), StartsWith("nesting"));
  // A bound too deep for the call stack is read without recursing.
  EXPECT_EQ(parse_error(nested(300'000), ParseOptions{.max_depth = 1'000'000}), "(parsed)");
}

// Shallow and deep bounds read documents with different parsers; both tell
// the same faults at the same places.
TEST(JsonDocumentTest, EveryBoundTellsTheSameFaults) {
  const ParseOptions deep{.max_depth = 100'000};
  for (std::string_view text : {"", "not json", "{\"a\":1,}", "{\n  \"a\": tru\n}", "{} []", "\"\xff\"", "[1,]",
                                "{\"a\" 1}", "[\"a\\q\"]", "[\"\\ud800\"]", "{\"k\":[1,{\"x\":nul}]}", "[1e400, 01]",
                                "{\"a\":\"b\",\"c\"}", "[\"unterminated"}) {
    // Compares whole messages, position included, so the two parsers may differ neither in wording
    // nor in the place they report. A change to the messages of one has to be made in the other.
    EXPECT_EQ(parse_error(text), parse_error(text, deep)) << text;
  }
}

// The parser refuses numbers beyond the double range; the document reads
// them anyway, as text, and stays exactly as strict about everything else.
TEST(JsonDocumentTest, NumbersBeyondTheDoubleRangeKeepTheirText) {
  // A 1 followed by 400 zeros, 401 digits in all, while the largest double is about 1.8e308. It
  // overflows without having an exponent.
  const std::string big = "1" + std::string(400, '0');
  // The string element holds number-like text and an escaped quote: handling of huge numbers must
  // neither touch it nor take that quote for the end of the string. The last element is out of
  // range at the small end.
  const std::string text = "[1e400, \"1e999 in a \\\"string\", -1E+400, 0, -7, " + big + ", 2.5e-999]";
  Result<Document> doc = Document::parse(text);
  ASSERT_TRUE(doc) << doc.error().message;
  std::vector<std::string> seen;
  for (Value v : doc.value().root().children()) seen.emplace_back(v.text());
  EXPECT_EQ(seen, (std::vector<std::string>{"1e400", "1e999 in a \"string", "-1E+400", "0", "-7",
                                            big, "2.5e-999"}));
  // Keeping the text does not make the value representable: read as a double, 1e400 becomes
  // infinity rather than an error.
  EXPECT_EQ(read_f64(*doc.value().root().children().begin()).value(),
            std::numeric_limits<double>::infinity());

  // Each text has 1e400 beside or inside a syntax fault, so accepting the large number must not
  // let the fault through.
  for (const char* invalid : {"[1e400, 1.2.3]", "[1e400, 01]", "[1e400, 1e]", "[1e400, -]",
                              "[1e400, .5]", "[1e400 2]", "[\"1e400]"}) {
    EXPECT_NE(parse_error(invalid), "(parsed)") << invalid;
  }
  // 1e400 and 10000 are both five characters long, so the fault falls in the same column and the
  // two messages can be compared whole.
  EXPECT_EQ(parse_error("[1e400, 1.2.3]"), parse_error("[10000, 1.2.3]"));
}

TEST(JsonDocumentTest, KeepsMembersInOrderWithDuplicatesAndNumberText) {
  // The literals are raw, so the escapes reach the parser undecoded, and the member "b" appears
  // twice on purpose.
  const std::string text =
      R"({"b":1,"a":{"x":[1,2,{"y":null}],"z":true},"b":"two","n":-0.50e+2,)"
      R"("big":340282366920938463463374607431768211455,"s":"\u00e9\n\ud83d\ude00\"","e":[]})";
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  Value root = doc.value().root();
  ASSERT_TRUE(root.is_object());
  // Counts direct members, with both "b" entries: b, a, b, n, big, s, e. Nothing is merged, and
  // the contents of "a" do not add to it.
  EXPECT_EQ(root.size(), 7u);
  std::vector<std::string> keys;
  for (Value m : root.children()) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b", "n", "big", "s", "e"}));

  // Copies the values out of the iteration so that they can be indexed. They still refer to `doc`,
  // which has to outlive them.
  std::vector<Value> members(root.children().begin(), root.children().end());
  EXPECT_EQ(members[0].text(), "1");
  EXPECT_TRUE(members[0].is_integer());
  // The subtree of "a" is skipped as a whole when iterating its siblings.
  ASSERT_TRUE(members[1].is_object());
  EXPECT_EQ(members[1].size(), 2u);
  Value x = *members[1].children().begin();
  EXPECT_EQ(x.key(), "x");
  // The nested object counts as one element, so [1,2,{"y":null}] has three.
  EXPECT_EQ(x.size(), 3u);
  EXPECT_EQ(members[2].text(), "two");
  EXPECT_EQ(members[3].text(), "-0.50e+2");
  // The spelling decides, not the value: -0.50e+2 equals -50, yet its fraction and exponent make
  // it a floating point number.
  EXPECT_FALSE(members[3].is_integer());
  EXPECT_EQ(members[4].text(), "340282366920938463463374607431768211455");
  EXPECT_EQ(members[5].text(), "\xc3\xa9\n\xf0\x9f\x98\x80\"");
  EXPECT_TRUE(members[6].is_array());
  EXPECT_EQ(members[6].children().begin(), members[6].children().end());
}

TEST(JsonDocumentTest, ErrorsPointAtTheValue) {
  auto doc = Document::parse("{\n  \"a\": 12,\n  \"b\": [1, 2]\n}");
  ASSERT_TRUE(doc.ok());
  std::vector<Value> m(doc.value().root().children().begin(),
                       doc.value().root().children().end());
  EXPECT_EQ(m[0].error("bad").message, "bad at line 2 column 9");
  EXPECT_EQ(m[1].key_error("dup").message, "dup at line 3 column 5");
  EXPECT_EQ(m[1].error("bad").message, "bad at line 3 column 13");
  EXPECT_EQ(doc.value().root().error("end").message, "end at line 4 column 1");
}

// Errors on a string point at its closing quote and on a number at its last
// digit, whatever escapes the string holds and however long it is.
TEST(JsonDocumentTest, ErrorsPointAtTheLastByteOfStringsAndNumbers) {
  struct Case {
    std::string text;  // an object with one member
    std::string key;   // where key_error points
    std::string value; // where error points
  };
  const std::vector<Case> cases = {
      {R"({"k":"v"})", "line 1 column 4", "line 1 column 8"},
      {R"({"a\"b":"x\\"})", "line 1 column 7", "line 1 column 13"},
      {R"({"q\\":"\\\\"})", "line 1 column 6", "line 1 column 13"},
      {R"({"u":"\u00e9\ud83d\ude00"})", "line 1 column 4", "line 1 column 25"},
      {R"({"long":")" + std::string(40, 'x') + R"(\\\")" + std::string(20, 'y') + R"("})", "line 1 column 7",
       "line 1 column 74"},
      {R"({"n": -12.5e3})", "line 1 column 4", "line 1 column 13"},
      {"{\"big\":\n1" + std::string(400, '0') + "}", "line 1 column 6", "line 2 column 401"},
  };
  for (const Case& c : cases) {
    auto doc = Document::parse(c.text);
    ASSERT_TRUE(doc.ok()) << c.text;
    Value member = *doc.value().root().children().begin();
    EXPECT_EQ(member.key_error("k").message, "k at " + c.key) << c.text;
    EXPECT_EQ(member.error("v").message, "v at " + c.value) << c.text;
  }
}

// Strings are copied a block at a time up to their first escape, quote or
// control byte: runs of every length around the block size, with the stop
// at each place in a block, read back whole.
TEST(JsonDocumentTest, StringsOfEveryLengthAroundABlockReadBack) {
  // Lengths 0 to 40 move the stop one byte at a time. The empty escape covers a run that goes on
  // to the closing quote, and "tail" shows that copying resumes correctly after a stop.
  for (size_t before = 0; before <= 40; ++before) {
    for (const std::string_view escape : {"", "\\n", "\\\"", "\\u00e9"}) {
      const std::string plain(before, 'p');
      const std::string json = "[\"" + plain + std::string(escape) + "tail\"]";
      auto doc = Document::parse(json);
      ASSERT_TRUE(doc.ok()) << json;
      // `escape` holds the JSON spelling, such as a backslash and an n, and is matched against
      // that spelling to find the bytes it must decode to.
      const std::string_view decoded = escape.empty()         ? ""
                                       : escape == "\\n"      ? "\n"
                                       : escape == "\\\""     ? "\""
                                                              : "\xc3\xa9";
      EXPECT_EQ((*doc.value().root().children().begin()).text(), plain + std::string(decoded) + "tail") << json;
    }
  }
  // A control byte or a NUL inside a string stops the copy and fails the
  // reading at its place.
  EXPECT_EQ(parse_error("[\"" + std::string(20, 'a') + "\x01\"]"), "Invalid escape character in string at line 1 column 23");
  // The NUL is appended as a char, because a C string literal would end at it. After the bracket,
  // the quote and 20 letters it stands in column 23.
  EXPECT_THAT(parse_error(std::string("[\"" + std::string(20, 'a') + '\0' + "\"]")), HasSubstr("column 23"));
}

// Strings are decoded in place, so the text after an escape moves back
// over the escape's extra bytes: runs of every length around the block size
// between and after escapes, in member names and values, read back whole
// and leave their neighbours intact.
TEST(JsonDocumentTest, StringsDecodedInPlaceAroundEscapes) {
  struct Escape {
    std::string_view written, decoded;
  };
  for (const Escape& e : {Escape{"\\n", "\n"}, Escape{"\\\\", "\\"}, Escape{"\\u00e9", "\xc3\xa9"},
                          Escape{"\\ud83d\\ude00", "\xf0\x9f\x98\x80"}}) {
    for (size_t between = 0; between <= 35; ++between) {
      const std::string run(between, 'r');
      const std::string written = "x" + std::string(e.written) + run + std::string(e.written) + run + "!";
      const std::string decoded = "x" + std::string(e.decoded) + run + std::string(e.decoded) + run + "!";
      // The same string serves as name and value, and the elements after it would come back
      // damaged if decoding wrote past its own string.
      const std::string json = "{\"" + written + "\":[\"" + written + "\",1e400,\"after\"]}";
      auto doc = Document::parse(json);
      ASSERT_TRUE(doc.ok()) << json;
      const Value member = *doc.value().root().children().begin();
      EXPECT_EQ(member.key(), decoded) << json;
      std::vector<std::string> seen;
      for (Value v : member.children()) seen.emplace_back(v.text());
      EXPECT_EQ(seen, (std::vector<std::string>{decoded, "1e400", "after"})) << json;
    }
  }
}

// T comes from `expected`, so callers spell out its type. The comparison is exact, for floats too,
// but == cannot tell -0.0 from 0.0. A failed ASSERT leaves only this helper, and the test goes on
// with its next line.
template <class T, class Read>
void expect_reads(Read read, std::string_view text, T expected) {
  auto r = read_root(text, read);
  ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  EXPECT_EQ(r.value(), expected) << text;
}

// Matches the beginning of the message, so a caller can leave out the position, which comes last,
// or add it when the place matters.
template <class Read>
void expect_fails(Read read, std::string_view text, std::string_view message) {
  auto r = read_root(text, read);
  ASSERT_FALSE(r.ok()) << text;
  EXPECT_THAT(r.error().message, StartsWith(std::string(message))) << text;
}

TEST(JsonScalarReaderTest, IntegersMustFitTheirWidth) {
  expect_reads(read_u64, "0", uint64_t{0});
  // A minus sign alone does not rule out an unsigned type: -0 is zero and fits, while -1 below is
  // out of range.
  expect_reads(read_u64, "-0", uint64_t{0});
  // Nineteen digits and twenty: either side of the widest text that always fits 64 bits.
  expect_reads(read_u64, "9999999999999999999", uint64_t{9999999999999999999u});
  expect_reads(read_u64, "10000000000000000000", uint64_t{10000000000000000000u});
  expect_reads(read_u64, "18446744073709551615", std::numeric_limits<uint64_t>::max());
  // One above the maximum, 2^64. The error is "invalid value" because the text is an integer of
  // the wrong size.
  expect_fails(read_u64, "18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64");
  expect_fails(read_u64, "-1", "invalid value: integer `-1`, expected u64");
  // 1.0 and 1e3 are whole numbers but are written as floating point, so they fail by type and are
  // not converted.
  expect_fails(read_u64, "1.0", "invalid type: floating point `1.0`, expected u64");
  expect_fails(read_u64, "1e3", "invalid type: floating point `1e3`, expected u64");
  expect_fails(read_u64, "\"5\"", "invalid type: string \"5\", expected u64");
  expect_fails(read_u64, "null", "invalid type: null, expected u64");
  expect_fails(read_u64, "true", "invalid type: boolean `true`, expected u64");
  expect_fails(read_u64, "[]", "invalid type: sequence, expected u64");
  expect_fails(read_u64, "{}", "invalid type: map, expected u64");

  expect_reads(read_u32, "4294967295", uint32_t{4294967295u});
  expect_fails(read_u32, "4294967296", "invalid value: integer `4294967296`, expected u32");

  // All 128 bits set, which is 2^128 - 1, the number of 39 digits read on the next line.
  const auto u128_max = ~static_cast<unsigned __int128>(0);
  expect_reads(read_u128, "340282366920938463463374607431768211455", u128_max);
  // 2^64 is the first value that needs the upper half. The cast has to come before the shift,
  // since shifting an int by 64 is undefined.
  expect_reads(read_u128, "18446744073709551616", static_cast<unsigned __int128>(1) << 64);
  expect_fails(read_u128, "340282366920938463463374607431768211456", "invalid value");
  expect_fails(read_u128, "1000000000000000000000000000000000000000000000", "invalid value");

  // The negative range reaches one further than the positive: 9223372036854775808 fits only with a
  // minus sign, as the failing case below confirms.
  expect_reads(read_i64, "-9223372036854775808", std::numeric_limits<int64_t>::min());
  expect_reads(read_i64, "9223372036854775807", std::numeric_limits<int64_t>::max());
  expect_fails(read_i64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64");
  expect_fails(read_i64, "-9223372036854775809", "invalid value");
}

TEST(JsonScalarReaderTest, FloatsTakeTheNearestValueOfTheirWidth) {
  expect_reads(read_f32, "1", 1.0f);
  expect_reads(read_f32, "0.1", 0.1f);
  expect_reads(read_f32, "-2.5E0", -2.5f);
  expect_reads(read_f32, "0.107421875", 0.107421875f);
  // Just above the midpoint of 1 and the next float: rounding through a
  // double would land on the midpoint and then round to even (1.0).
  expect_reads(read_f32, "1.0000000596046448", std::nextafter(1.0f, 2.0f));
  // The largest float is about 3.40282347e38, and rounding turns to infinity near 3.40282357e38.
  // The text 3.4028235e38 lies below that point and 3.4028236e38 above it.
  expect_reads(read_f32, "3.4028235e38", std::numeric_limits<float>::max());
  expect_reads(read_f32, "3.4028236e38", std::numeric_limits<float>::infinity());
  expect_reads(read_f32, "-1e39", -std::numeric_limits<float>::infinity());
  expect_reads(read_f32, "100000000000000000000000000000000000000000", std::numeric_limits<float>::infinity());
  // The smallest positive float is about 1.4e-45, so half of it is about 7.006e-46: 8e-46 rounds
  // up to it and 7e-46 down to zero.
  expect_reads(read_f32, "8e-46", std::numeric_limits<float>::denorm_min());
  expect_reads(read_f32, "7e-46", 0.0f);
  expect_reads(read_f32, "0.00000000000000000000000000000000000000000000000001", 0.0f);
  expect_reads(read_f32, "1e-400", 0.0f);
  // Checked through signbit because -0.0 == 0.0, so an ordinary comparison would pass even if the
  // sign were lost on underflow.
  auto neg_zero = read_root("-1e-50", read_f32);
  ASSERT_TRUE(neg_zero.ok());
  EXPECT_TRUE(std::signbit(neg_zero.value()));

  expect_reads(read_f64, "0.1", 0.1);
  expect_reads(read_f64, "9.9e308", std::numeric_limits<double>::infinity());
  expect_reads(read_f64, "123456789012345678901234567890", 1.2345678901234568e29);

  expect_fails(read_f32, "null", "invalid type: null, expected f32");
  expect_fails(read_f32, "\"1.0\"", "invalid type: string \"1.0\", expected f32");
  expect_fails(read_f64, "false", "invalid type: boolean `false`, expected f64");
}

TEST(JsonScalarReaderTest, StringsAndBooleans) {
  expect_reads(read_string, R"("a\tb")", std::string("a\tb"));
  expect_reads(read_string, R"("")", std::string());
  expect_fails(read_string, "1", "invalid type: integer `1`, expected a string");
  expect_reads(read_bool, "true", true);
  expect_reads(read_bool, "false", false);
  expect_fails(read_bool, "0", "invalid type: integer `0`, expected a boolean");

  // Long strings are cut in messages, on a character boundary.
  std::string long_text = "\"" + std::string(63, 'a') + "\xc3\xa9" + std::string(100, 'b') + "\"";
  // The two-byte character fills bytes 64 and 65 of the string, and a cut between them would leave
  // half of it in the message. The whole character is dropped and the quoted part ends after 63
  // letters.
  auto r = read_root(long_text, read_u64);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error().message, HasSubstr("string \"" + std::string(63, 'a') + "...\""));
}

TEST(JsonScalarReaderTest, ArraysOfOneType) {
  auto read_u64s = [](Value v) { return read_array<uint64_t>(v, read_u64); };
  expect_reads(read_u64s, "[1, 2, 3]", std::vector<uint64_t>{1, 2, 3});
  expect_reads(read_u64s, "[]", std::vector<uint64_t>{});
  // The failing element's own error comes through with its position: column 6 is the last digit of
  // -2, not the end of the array.
  expect_fails(read_u64s, "[1, -2]", "invalid value: integer `-2`, expected u64 at line 1 column 6");
  expect_fails(read_u64s, "{}", "invalid type: map, expected a sequence");
}

// A record for the RecordReader tests.
struct Point {
  uint64_t x = 0;
  uint64_t y = 0;
  std::optional<std::string> label;
  bool operator==(const Point&) const = default;
};

// The order is part of the format: an index here is the number read_point passes and the element's
// place when the record is written as an array.
constexpr std::string_view kPointMembers[] = {"x", "y", "label"};
// The 2 is how many leading members an array must hold: [1,2] is accepted without a label, and [1]
// is an invalid length.
constexpr RecordShape kPointShape{"struct Point", kPointMembers, 2};

// The steps are not checked one by one: the reader holds on to a failure and finish returns it in
// place of the point. The calls follow declared order, which decides the error reported when
// several apply.
Result<Point> read_point(Value v) {
  RecordReader r(v, kPointShape);
  Point p;
  r.required(0, p.x, read_u64);
  r.required(1, p.y, read_u64);
  r.optional(2, p.label, read_string);
  return r.finish(std::move(p));
}

TEST(RecordReaderTest, AcceptsTheLenientForms) {
  struct Case {
    std::string_view text;
    Point expected;
  };
  // Members may come in any order, and an optional one may be absent or null. Unknown members are
  // skipped whole, so the "x" nested inside "w" is not taken for the record's own, and "X" is a
  // different name from "x".
  const Case cases[] = {
      {R"({"x":1,"y":2,"label":"a"})", {1, 2, "a"}},
      {R"({"label":"a","y":2,"x":1})", {1, 2, "a"}},
      {R"({"x":1,"y":2})", {1, 2, std::nullopt}},
      {R"({"x":1,"y":2,"label":null})", {1, 2, std::nullopt}},
      {R"({"w":{"x":[{"x":1}],"y":"?"},"x":1,"z":null,"y":2,"X":5})", {1, 2, std::nullopt}},
      {R"([1,2,"a"])", {1, 2, "a"}},
      {R"([1,2])", {1, 2, std::nullopt}},
      {R"([1,2,null])", {1, 2, std::nullopt}},
  };
  for (const auto& c : cases) expect_reads(read_point, c.text, c.expected);
}

TEST(RecordReaderTest, RejectsWhatTheRecordCannotBe) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The columns show where each fault is placed: a missing field at the object's closing brace, a
  // duplicate at the closing quote of the second name, a short array at its closing bracket, and a
  // long one at the first extra element. A repeated label counts as a duplicate even when its
  // value is null.
  const Case cases[] = {
      {R"({"x":1})", "missing field `y` at line 1 column 7"},
      {R"({})", "missing field `x`"},
      {R"({"label":"a"})", "missing field `x`"},
      {R"({"x":1,"y":2,"x":3})", "duplicate field `x` at line 1 column 16"},
      {R"({"y":2,"x":1,"y":3})", "duplicate field `y` at line 1 column 16"},
      {R"({"x":1,"y":2,"label":"a","label":null})", "duplicate field `label`"},
      {R"({"x":null,"y":2})", "invalid type: null, expected u64"},
      {R"({"x":1,"y":2,"label":5})", "invalid type: integer `5`, expected a string"},
      {R"([1])", "invalid length 1, expected struct Point with 3 elements at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Point with 3 elements"},
      {R"([1,2,"a",4])", "trailing characters: struct Point has 3 elements, found 4 at line 1 column 10"},
      {R"("point")", "invalid type: string \"point\", expected struct Point"},
      {R"(null)", "invalid type: null, expected struct Point"},
      // The first error in declared order wins.
      {R"({"y":-1})", "missing field `x`"},
      {R"({"x":-1})", "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) expect_fails(read_point, c.text, c.message);
}

// A record wider than the members a reader binds in place: every member
// is found by name and by position, the last ones included.
TEST(RecordReaderTest, WideRecordsBindEveryMember) {
  // Static storage lets the lambda below use the names and the shape without capturing them.
  static constexpr std::string_view kWideMembers[] = {"m0",  "m1",  "m2",  "m3",  "m4",  "m5",  "m6",
                                               "m7",  "m8",  "m9",  "m10", "m11", "m12", "m13",
                                               "m14", "m15", "m16", "m17", "m18", "m19"};
  static constexpr RecordShape kWideShape{"struct Wide", kWideMembers, 20};
  const auto read_wide = [](Value v) -> Result<std::vector<uint64_t>> {
    RecordReader r(v, kWideShape);
    std::vector<uint64_t> values(20);
    for (size_t i = 0; i < values.size(); ++i) r.required(i, values[i], read_u64);
    return r.finish(std::move(values));
  };
  std::vector<uint64_t> expected(20);
  std::string object = "{", array = "[";
  // The test sees i before it is decremented, so the body runs from 19 down to 0 and the first
  // member written is m19, without a comma. Against declared order, a reader that bound object
  // members by position would get the wrong values.
  for (size_t i = 20; i-- > 0;) {
    expected[i] = 100 + i;
    object += (i == 19 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(100 + i);
  }
  for (size_t i = 0; i < 20; ++i) array += (i == 0 ? "" : ",") + std::to_string(100 + i);
  expect_reads(read_wide, object + "}", expected);
  expect_reads(read_wide, array + "]", expected);
  // m1 to m18 are absent as well, yet the duplicate is what gets reported: it takes precedence
  // over fields missing earlier in declared order.
  expect_fails(read_wide, R"({"m0":1,"m19":2,"m19":3})", "duplicate field `m19`");
  // The object was written downwards, so its last comma precedes m0. Cutting there and closing the
  // brace removes exactly the first declared member.
  expect_fails(read_wide, object.substr(0, object.rfind(",")) + "}", "missing field `m0`");
}

}  // namespace
}  // namespace quellarix::core::json
