/*
 * Checks the JSON text produced for strings, integers and floating-point values, and the commas a
 * Writer puts between them. Small helpers give each value a fresh string, while the Writer tests
 * let several writers share one buffer. String output is compared with escaped_byte_by_byte, a
 * simple reference that append_string, string_length and write_string must all agree with. Float
 * output is also parsed back and compared bit for bit. The random inputs use fixed seeds, so a
 * failing case comes up again on the next run.
 */
#include "core/json/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quellarix::core::json {
namespace {

std::string str(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

TEST(JsonWriterStringTest, EscapesExactlyTheRequiredCharacters) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\0", 1), R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x0b", R"("\u000b")"},
      {"\x1f", R"("\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"a/b", R"("a/b")"},
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"x\"y\\z\x01w", R"("x\"y\\z\u0001w")"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.in), c.out) << "input: " << c.in;
}

TEST(JsonWriterIntegerTest, WritesDigitsOnly) {
  std::string out;
  append_u64(out, 0);
  out += ' ';
  append_u64(out, std::numeric_limits<uint64_t>::max());
  out += ' ';
  append_i64(out, std::numeric_limits<int64_t>::min());
  out += ' ';
  append_i64(out, -1);
  out += ' ';
  append_u128(out, 0);
  out += ' ';
  // This is the smallest value that needs more than 64 bits; a writer that lost the high half
  // would print 0.
  append_u128(out, static_cast<unsigned __int128>(1) << 64);
  out += ' ';
  append_u128(out, ~static_cast<unsigned __int128>(0));
  EXPECT_EQ(out,
            "0 18446744073709551615 -9223372036854775808 -1 0 18446744073709551616 "
            "340282366920938463463374607431768211455");
}

std::string f32(float v) {
  std::string out;
  append_f32(out, v);
  return out;
}
std::string f64(double v) {
  std::string out;
  append_f64(out, v);
  return out;
}

TEST(JsonWriterFloatTest, ShortestTextWithPointOrExponent) {
  struct Case {
    float in;
    std::string_view out;
  };
  // The plain layout still holds at 1e15 and 0.00001, and the exponent takes over at 1e16 and
  // 0.000001. Digits stop as soon as they identify the float: 123456789.0f is stored as 123456792,
  // its neighbours are 8 away, and 123456790 already reads back as the same value.
  const Case cases[] = {
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.107421875f, "0.107421875"},
      {0.1f, "0.1"},
      {0.4f, "0.4"},
      {2.5f, "2.5"},
      {-3.25f, "-3.25"},
      {123456789.0f, "123456790.0"},
      {1e15f, "1000000000000000.0"},
      {1e16f, "1e16"},
      {1e20f, "1e20"},
      {0.0001f, "0.0001"},
      {0.00001f, "0.00001"},
      {0.000001f, "1e-6"},
      {1.5e-7f, "1.5e-7"},
      {1e-10f, "1e-10"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32(c.in), c.out);
  // JSON has no notation for infinities or NaN, so null stands in for them.
  EXPECT_EQ(f32(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(f32(-std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(f32(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(JsonWriterFloatTest, DoublesUseTheSameLayout) {
  EXPECT_EQ(f64(100.0), "100.0");
  EXPECT_EQ(f64(2.5), "2.5");
  EXPECT_EQ(f64(0.1), "0.1");
  EXPECT_EQ(f64(1e16), "1e16");
  EXPECT_EQ(f64(1.25e-300), "1.25e-300");
  EXPECT_EQ(f64(std::numeric_limits<double>::max()), "1.7976931348623157e308");
  EXPECT_EQ(f64(std::numeric_limits<double>::denorm_min()), "5e-324");
  EXPECT_EQ(f64(std::nan("")), "null");
}

// Whatever the layout, the text must read back as the very same bits and
// always carry a point or an exponent.
template <class Float, class Bits>
void expect_round_trips(Bits bits) {
  Float v = std::bit_cast<Float>(bits);
  // Infinities and NaNs are written as null, which has no digits to read back.
  if (!std::isfinite(v)) return;
  std::string text;
  if constexpr (sizeof(Float) == 4) append_f32(text, v); else append_f64(text, v);
  // The round trip alone would not notice a missing point, since "1" reads back as 1.0 too.
  ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
  Float back{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(r.ec, std::errc()) << text;
  // from_chars stops at the first character it cannot use, so the end pointer proves that the
  // whole text was one number.
  ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
  // Comparing bits catches a lost sign on zero, which == would let through.
  ASSERT_EQ(std::bit_cast<Bits>(back), bits) << text;
}

TEST(JsonWriterFloatTest, EveryValueRoundTrips) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 200000; ++i) {
    // Bits is deduced from the argument, so each cast picks the width that bit_cast needs: 32 bits
    // for float, 64 for double.
    expect_round_trips<float>(static_cast<uint32_t>(rng()));
    expect_round_trips<double>(static_cast<uint64_t>(rng()));
  }
  // Small integers and powers of ten cross the plain/exponent boundaries.
  for (int i = 0; i < 2000; ++i) expect_round_trips<float>(std::bit_cast<uint32_t>(float(i)));
  // These are the powers of ten a float can reach: 1e-45 rounds to the smallest subnormal, and
  // 1e39 would already be infinite.
  for (int e = -45; e <= 38; ++e) {
    expect_round_trips<float>(std::bit_cast<uint32_t>(std::pow(10.0f, float(e))));
  }
}

TEST(JsonWriterTest, PlacesCommasFromTheBufferAlone) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("a").u64(1);
  // No call here asks for a separator. The writer must leave out the comma after an opening
  // bracket or a key, and put one after any finished value, the closed {} included.
  w.key("b").begin_array().string("x").null().boolean(true).boolean(false).i64(-2).f32(0.5f)
      .begin_object().end_object().begin_array().end_array().end_array();
  w.key("c").begin_object().key("d").u128(7).end_object();
  // Raw text counts as a complete value, so its closing bracket must bring a comma before "f".
  w.key("e").raw("[1,2]");
  w.key("f").f64(1.0);
  w.end_object();
  EXPECT_EQ(out, R"({"a":1,"b":["x",null,true,false,-2,0.5,{},[]],"c":{"d":7},"e":[1,2],"f":1.0})");
}

TEST(JsonWriterTest, ComposesWithOtherWritersOnTheSameBuffer) {
  std::string out = "prefix\n";
  Writer outer(out);
  outer.begin_array().string("a");
  {
    // A second writer continues the same array: it sees the complete value.
    Writer inner(out);
    inner.begin_object().key("k").string("v").end_object();
  }
  outer.string("b").end_array();
  out += '\n';
  Writer next_line(out);
  // The byte before this object is a newline, not the end of a value, so no comma goes in front.
  // The same holds for the array after "prefix\n".
  next_line.begin_object().end_object();
  EXPECT_EQ(out, "prefix\n[\"a\",{\"k\":\"v\"},\"b\"]\n{}");
}

// The escaping rules applied one byte at a time, as the header states them.
std::string escaped_byte_by_byte(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the c < 0x20 test
    // below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          // The high four bits give the first digit and the low four the second: 0x1f yields "1"
          // and "f".
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// The writer reads several bytes at a time: every byte value at every place
// of texts a little longer than such a stretch, among neighbours that are
// plain, high (0x80 and up, whose borrows a word test must not misread) or
// next to the bytes that need escapes.
TEST(JsonWriterStringTest, EveryByteAtEveryPlaceOfAWord) {
  // '!' and '#' lie on either side of the quote (0x22), '[' and ']' on either side of the
  // backslash (0x5c), and the space is the first byte above the control range. A comparison that
  // is off by one would escape them.
  const char backgrounds[] = {'a', '\x80', '\xff', ' ', '!', '#', '[', ']', '\x21'};
  for (const char background : backgrounds) {
    for (size_t size = 1; size <= 19; ++size) {
      for (size_t at = 0; at < size; ++at) {
        for (int c = 0; c < 256; ++c) {
          std::string text(size, background);
          text[at] = static_cast<char>(c);
          const std::string expected = escaped_byte_by_byte(text);
          ASSERT_EQ(str(text), expected) << "byte " << c << " at " << at << " of " << size;
          ASSERT_EQ(string_length(text), expected.size());
        }
      }
    }
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    std::string text(static_cast<size_t>(rng() % 70), '\0');
    // About one byte in eight falls in 0x00 to 0x23, the range of the control characters and the
    // quote; the others spread over 0x20 to 0xff.
    for (char& ch : text) ch = static_cast<char>(rng() % 8 == 0 ? rng() % 0x24 : 0x20 + rng() % 224);
    const std::string expected = escaped_byte_by_byte(text);
    ASSERT_EQ(str(text), expected);
    ASSERT_EQ(string_length(text), expected.size());
  }
}

// The sized writer gives append_string's bytes: every single byte value,
// and texts mixing escapes, runs and multi-byte characters. It writes
// blocks whole and escapes over them, so nothing past the string's own
// end may change.
TEST(JsonWriterStringTest, SizedWritingMatchesAppending) {
  std::vector<std::string> texts = {"", "plain", "\"\\", "tab\there", "caf\xc3\xa9 \xe2\x82\xac", "\x7f/"};
  for (int c = 0; c < 256; ++c) {
    texts.emplace_back(1, static_cast<char>(c));
    texts.push_back("a" + std::string(1, static_cast<char>(c)) + "bc");
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string t(static_cast<size_t>(rng() % 40), '\0');
    for (char& ch : t) ch = static_cast<char>(rng() % 3 == 0 ? rng() % 0x20 : rng() % 256);
    texts.push_back(t);
  }
  // Long runs with a few escapes, near the ends too, as log lines are.
  for (int i = 0; i < 3000; ++i) {
    std::string t(static_cast<size_t>(rng() % 130), 'x');
    const unsigned every = 4 + rng() % 60;
    // On average one byte in "every" (4 to 63) needs an escape. The index stays below 5, so the
    // literal's terminating zero is never picked.
    for (char& ch : t) ch = static_cast<char>(rng() % every == 0 ? "\n\"\\\x01\t"[rng() % 5] : 'a' + rng() % 26);
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    const std::string expected = escaped_byte_by_byte(text);
    ASSERT_EQ(str(text), expected);
    ASSERT_EQ(string_length(text), expected.size()) << expected;
    // The 32 marker bytes make a write past the end visible, and keep a short overrun inside the
    // string's own memory.
    std::string written(expected.size() + 32, '#');
    char* end = write_string(written.data(), text);
    EXPECT_EQ(static_cast<size_t>(end - written.data()), expected.size());
    EXPECT_EQ(written, expected + std::string(32, '#'));
  }
}

}  // namespace
}  // namespace quellarix::core::json
