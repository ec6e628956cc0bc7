#include "core/text/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quellarix::core::text {
namespace {

using namespace std::string_view_literals;

TEST(DecodeAt, WellFormedAndInvalidSequences) {
  struct Case {
    std::string_view text;
    char32_t value;
    size_t size;
  };
  const Case cases[] = {
      {"a"sv, U'a', 1},
      {"\0"sv, U'\0', 1},
      {"é"sv, U'é', 2},
      {"日本"sv, U'日', 3},
      {"😀"sv, U'😀', 4},
      {"\xF4\x8F\xBF\xBF"sv, 0x10FFFF, 4},  // highest scalar value
      {"\x80"sv, kReplacementChar, 1},      // stray continuation
      {"\xC3"sv, kReplacementChar, 1},      // truncated at the end
      {"\xC3" "a"sv, kReplacementChar, 1},  // truncated by ASCII
      {"\xE6\x97"sv, kReplacementChar, 1},  // two of three bytes
      {"\xF0\x9F\x98"sv, kReplacementChar, 1},
      {"\xC0\x80"sv, kReplacementChar, 1},          // overlong NUL
      {"\xE0\x80\xAF"sv, kReplacementChar, 1},      // overlong '/'
      {"\xED\xA0\x80"sv, kReplacementChar, 1},      // surrogate D800
      {"\xF4\x90\x80\x80"sv, kReplacementChar, 1},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80"sv, kReplacementChar, 1},
      {"\xFF"sv, kReplacementChar, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Decoded d = decode_at(c.text, 0);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.size, c.size);
  }
  EXPECT_EQ(decode_at("ab", 2).size, 0u);
  EXPECT_EQ(decode_at("ab", 99).size, 0u);
  EXPECT_EQ(decode_at("aé", 1).value, U'é');
}

TEST(DecodeAt, CodePointsVisitEveryByteOnce) {
  const std::string_view text = "aé\x80日\xE6\x97😀"sv;
  std::vector<char32_t> values;
  std::vector<size_t> offsets;
  size_t covered = 0;
  for (CodePoint cp : code_points(text)) {
    values.push_back(cp.value);
    offsets.push_back(cp.offset);
    covered += cp.size;
  }
  EXPECT_EQ(values, (std::vector<char32_t>{U'a', U'é', kReplacementChar, U'日', kReplacementChar,
                                           kReplacementChar, U'😀'}));
  EXPECT_EQ(offsets, (std::vector<size_t>{0, 1, 3, 4, 7, 8, 9}));
  EXPECT_EQ(covered, text.size());
  EXPECT_EQ(code_points("").begin(), code_points("").end());
}

TEST(DecodeBefore, StepsBackOverOneCharacter) {
  const std::string_view text = "a日😀\x80"sv;
  struct Case {
    size_t end;
    char32_t value;
    size_t size;
  };
  const Case cases[] = {{9, kReplacementChar, 1}, {8, U'😀', 4}, {4, U'日', 3}, {1, U'a', 1},
                        {0, kReplacementChar, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    Decoded d = decode_before(text, c.end);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.size, c.size);
  }
}

TEST(AppendUtf8, RoundTripsThroughDecode) {
  for (char32_t c : {U'\0', U'a', U'\x7F', U'\x80', U'é', U'\x7FF', U'\x800', U'日', U'\xFFFF',
                     U'\x10000', U'😀', U'\x10FFFF'}) {
    std::string s;
    append_utf8(s, c);
    Decoded d = decode_at(s, 0);
    EXPECT_EQ(d.value, c);
    EXPECT_EQ(d.size, s.size());
  }
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    append_utf8(s, bad);
    EXPECT_EQ(s, "\uFFFD");
  }
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("é日本😀\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("ok\x80"));
  EXPECT_FALSE(is_valid_utf8("\xE6\x97"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  // Long ASCII runs are checked a word at a time: a bad byte or a good
  // character at any offset among them must still be seen.
  const std::string ascii(70, 'a');  // past a 32-byte stride and its eight-byte tail
  for (size_t at = 0; at <= ascii.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_FALSE(is_valid_utf8(ascii.substr(0, at) + "\x80" + ascii.substr(at)));
    EXPECT_FALSE(is_valid_utf8(ascii.substr(0, at) + "\xE6\x97" + ascii.substr(at)));
    EXPECT_TRUE(is_valid_utf8(ascii.substr(0, at) + "\xE6\x97\xA5" + ascii.substr(at)));
  }
}

// A character, then a second piece further on, in ASCII texts of every
// length around the block sizes: the scan goes on after the character
// whatever its place, and the bad piece is seen whatever its own place.
TEST(IsValidUtf8, SeesEveryPieceAfterACharacter) {
  const std::string_view seconds[] = {"\x80"sv, "\xE6\x97"sv, "\xC3\xA9"sv, "\xF0\x9F\x98\x80"sv};
  for (size_t length = 0; length <= 90; length += (length < 20 ? 1 : 7)) {
    const std::string ascii(length, 'a');
    for (size_t first = 0; first <= length; ++first) {
      for (size_t second = first; second <= length; ++second) {
        for (std::string_view piece : seconds) {
          const std::string text = ascii.substr(0, first) + "\xE6\x97\xA5" + ascii.substr(first, second - first) +
                                   std::string(piece) + ascii.substr(second);
          SCOPED_TRACE(testing::Message() << length << " " << first << " " << second << " " << piece.size());
          EXPECT_EQ(is_valid_utf8(text), piece != "\x80"sv && piece != "\xE6\x97"sv);
        }
      }
    }
  }
}

// The measure a host string is made from: its length in characters and the
// largest of them, which sets the width of its storage. A text that is not
// well-formed is not measured, at any place of its bad piece.
TEST(MeasureUtf8, CountsCharactersAndFindsTheWidest) {
  struct Case {
    std::string_view text;
    size_t chars;
    char32_t widest;
  };
  const Case cases[] = {
      {""sv, 0, 0x7F},
      {"plain ascii\n"sv, 12, 0x7F},
      {"\x7F"sv, 1, 0x7F},
      {"caf\xC3\xA9"sv, 4, U'é'},                       // one byte wide, beyond ASCII
      {"\xC3\xBF\xC2\x80"sv, 2, 0xFF},                  // the widest a byte holds, first
      {"a\xC4\x80"sv, 2, 0x100},                        // two bytes wide, from two bytes of UTF-8
      {"\xEF\xBF\xBF"sv, 1, 0xFFFF},                    // the widest two bytes hold
      {"x\xE6\x97\xA5\xC3\xA9y"sv, 4, U'日'},
      {"\xF0\x9F\x98\x80\xC3\xA9"sv, 2, U'😀'},
      {"\xF4\x8F\xBF\xBF"sv, 1, 0x10FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Utf8Measure> measure = measure_utf8(c.text);
    ASSERT_TRUE(measure.has_value());
    EXPECT_EQ(measure->chars, c.chars);
    EXPECT_EQ(measure->widest, c.widest);
  }
  const std::string ascii(70, 'a');
  for (std::string_view bad : {"\x80"sv, "\xE6\x97"sv, "\xED\xA0\x80"sv, "\xC0\xAF"sv, "\xF5\x80\x80\x80"sv}) {
    for (size_t at = 0; at <= ascii.size(); at += 7) {
      SCOPED_TRACE(testing::Message() << bad.size() << " at " << at);
      EXPECT_FALSE(measure_utf8(ascii.substr(0, at) + std::string(bad) + ascii.substr(at)).has_value());
    }
  }
}

// Each character lands in its own unit, ASCII runs of every length around
// the scan's blocks included, at each width the measure may ask for.
template <typename Unit>
void expect_decoded(std::string_view text, const std::u32string& want) {
  const std::optional<Utf8Measure> measure = measure_utf8(text);
  ASSERT_TRUE(measure.has_value());
  ASSERT_EQ(measure->chars, want.size());
  std::vector<Unit> out(want.size() + 1, Unit{0x5A});  // one unit past the end, which stays as it was
  decode_utf8(text, out.data());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(static_cast<char32_t>(out[i]), want[i]) << "unit " << i;
  }
  EXPECT_EQ(out.back(), Unit{0x5A});
}

TEST(DecodeUtf8, WritesOneUnitPerCharacter) {
  for (size_t run = 0; run <= 70; run += (run < 20 ? 1 : 13)) {
    const std::string ascii(run, 'q');
    const std::u32string wide_ascii(run, U'q');
    SCOPED_TRACE(run);
    expect_decoded<uint8_t>(ascii, wide_ascii);
    expect_decoded<uint8_t>(ascii + "\xC3\xA9" + ascii + "\xC3\xBF", wide_ascii + U'é' + wide_ascii + U'ÿ');
    expect_decoded<uint16_t>("\xC3\xA9" + ascii + "\xE6\x97\xA5" + ascii + "\xC4\x80",
                             U"é" + wide_ascii + U'日' + wide_ascii + U'Ā');
    expect_decoded<uint32_t>(ascii + "\xF0\x9F\x98\x80" + ascii + "\xC3\xA9\xE6\x97\xA5",
                             wide_ascii + U'😀' + wide_ascii + U"é日");
  }
}

// Boundaries of each text, listed by hand; floor and ceil are checked against
// the same list at every offset, including past the end.
TEST(CharBoundary, MatchesListedBoundaries) {
  struct Case {
    std::string_view text;
    std::set<size_t> boundaries;
  };
  const Case cases[] = {
      {""sv, {0}},
      {"abc"sv, {0, 1, 2, 3}},
      {"é"sv, {0, 2}},
      {"aé日😀b"sv, {0, 1, 3, 6, 10, 11}},
      {"\x80\x80"sv, {0, 1, 2}},                     // stray continuations stand alone
      {"\xE6\x97" "a"sv, {0, 1, 2, 3}},              // truncated sequence
      {"a\xE6\x97\xA5\xA5"sv, {0, 1, 4, 5}},         // 日 then a stray continuation
      {"\xF0\x9F\x98"sv, {0, 1, 2, 3}},              // truncated emoji
      {"\xED\xA0\x80"sv, {0, 1, 2, 3}},              // encoded surrogate
      {"\xC3\xA9\x80\x80\x80\x80"sv, {0, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    for (size_t i = 0; i <= c.text.size() + 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(is_char_boundary(c.text, i), c.boundaries.count(i) == 1);
      const size_t clamped = std::min(i, c.text.size());
      EXPECT_EQ(floor_char_boundary(c.text, i), *std::prev(c.boundaries.upper_bound(clamped)));
      EXPECT_EQ(ceil_char_boundary(c.text, i), *c.boundaries.lower_bound(clamped));
    }
  }
}

TEST(TruncateBytes, CutsOnCharacterBoundaries) {
  struct Case {
    std::string_view text;
    size_t max_bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      {"日本"sv, 0, ""sv},    {"日本"sv, 2, ""sv},         {"日本"sv, 3, "日"sv},
      {"日本"sv, 5, "日"sv},  {"日本"sv, 6, "日本"sv},     {"日本"sv, 100, "日本"sv},
      {"é"sv, 1, ""sv},       {"a😀"sv, 4, "a"sv},         {"a😀"sv, 5, "a😀"sv},
      {"ab\x80"sv, 3, "ab\x80"sv},                          {"\xE6\x97"sv, 1, "\xE6"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " max " +
                 std::to_string(c.max_bytes));
    std::string_view got = truncate_bytes(c.text, c.max_bytes);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got.data(), c.text.data());
  }
}

TEST(CharCount, CountsCharactersAndInvalidBytes) {
  struct Case {
    std::string_view text;
    size_t count;
    size_t take;
    std::string_view taken;
  };
  const Case cases[] = {
      {""sv, 0, 3, ""sv},
      {"abc"sv, 3, 2, "ab"sv},
      {"é日😀"sv, 3, 2, "é日"sv},
      {"é日😀"sv, 3, 0, ""sv},
      {"é日😀"sv, 3, 9, "é日😀"sv},
      {"\xE6\x97" "a"sv, 3, 1, "\xE6"sv},
      {"a\xFF\xFE"sv, 3, 2, "a\xFF"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(char_count(c.text), c.count);
    EXPECT_EQ(take_chars(c.text, c.take), c.taken);
  }
}

TEST(Properties, WhiteSpaceIsExactlyTheUnicodeSet) {
  const std::set<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0; c < 0x3100; ++c) {
    ASSERT_EQ(is_white_space(c), white.count(c) == 1) << std::hex << static_cast<uint32_t>(c);
  }
  for (char32_t c : {char32_t{0x180E}, char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x1F600},
                     char32_t{0x10FFFF}, kReplacementChar}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(Properties, ClassesOfSampleCharacters) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, upper, lower;
  };
  const Case cases[] = {
      {U'a', true, false, false, true},     {U'Z', true, false, true, false},
      {U'7', false, true, false, false},    {U'_', false, false, false, false},
      {U' ', false, false, false, false},   {U'é', true, false, false, true},
      {U'É', true, false, true, false},     {U'ß', true, false, false, true},
      {U'ẞ', true, false, true, false},     {U'日', true, false, false, false},
      {U'Ⅻ', true, true, true, false},     // Nl, also Alphabetic and Uppercase
      {U'²', false, true, false, false},    // No
      {U'٣', false, true, false, false},    // Arabic-Indic digit, Nd
      {U'½', false, true, false, false},    // No
      {U'ª', true, false, false, true},     // Lo with Other_Lowercase
      {U'😀', false, false, false, false},  {kReplacementChar, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric);
    EXPECT_EQ(is_uppercase(c.c), c.upper);
    EXPECT_EQ(is_lowercase(c.c), c.lower);
  }
}

TEST(CaseMapping, FullLowerAndUpperCase) {
  struct Case {
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
  };
  const Case cases[] = {
      {""sv, ""sv, ""sv},
      {"Hello, World 42"sv, "hello, world 42"sv, "HELLO, WORLD 42"sv},
      {"ÀÉ"sv, "àé"sv, "ÀÉ"sv},
      {"İ"sv, "i\u0307"sv, "İ"sv},           // dotted capital I grows a combining dot
      {"iI"sv, "ii"sv, "II"sv},              // no Turkish rules in the root locale
      {"ẞ"sv, "ß"sv, "ẞ"sv},
      {"straße"sv, "straße"sv, "STRASSE"sv},  // ß upper-cases to two letters
      {"ﬁ"sv, "ﬁ"sv, "FI"sv},
      {"ΑΣ"sv, "α\u03C2"sv, "ΑΣ"sv},          // final sigma ς
      {"ΣΑ"sv, "\u03C3α"sv, "ΣΑ"sv},          // σ inside a word
      {"ΟΔΟΣ ΟΔΟΣ."sv, "οδο\u03C2 οδο\u03C2."sv, "ΟΔΟΣ ΟΔΟΣ."sv},
      {"É\xFF" "A\x80"sv, "é\xFF" "a\x80"sv, "É\xFF" "A\x80"sv},  // invalid bytes kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(to_lower_full(c.text), c.lower);
    EXPECT_EQ(to_upper_full(c.text), c.upper);
  }
}

}  // namespace
}  // namespace quellarix::core::text
