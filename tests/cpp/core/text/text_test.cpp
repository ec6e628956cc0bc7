#include "core/text/text.hpp"
#include "core/regex/regex.hpp"
#include "core/text/unicode.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quellarix::core::text {
namespace {

using namespace std::string_view_literals;
using Pieces = std::vector<std::string_view>;

std::string show(std::string_view s) { return testing::PrintToString(std::string(s)); }

// True when `part` lies inside `whole` (results are views, not copies).
bool is_view_into(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

struct TrimCase {
  std::string_view text, both, start, end;
};
using Trimmer = std::string_view (*)(std::string_view);

void check_trims(const std::vector<TrimCase>& cases, Trimmer both, Trimmer start, Trimmer end) {
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(both(c.text), c.both);
    EXPECT_EQ(start(c.text), c.start);
    EXPECT_EQ(end(c.text), c.end);
    EXPECT_TRUE(is_view_into(both(c.text), c.text));
  }
}

TEST(Trim, UnicodeWhiteSpace) {
  check_trims(
      {
          {""sv, ""sv, ""sv, ""sv},
          {" \t\r\n"sv, ""sv, ""sv, ""sv},
          {"  a b  "sv, "a b"sv, "a b  "sv, "  a b"sv},
          {"\u00A0x\u3000"sv, "x"sv, "x\u3000"sv, "\u00A0x"sv},
          {"\u2028\u0085y\v\f"sv, "y"sv, "y\v\f"sv, "\u2028\u0085y"sv},
          {"\u2000\u200A日本\u205F"sv, "日本"sv, "日本\u205F"sv, "\u2000\u200A日本"sv},
          // Not White_Space: zero-width space, BOM, Mongolian vowel separator.
          {"\u200Bx\uFEFF"sv, "\u200Bx\uFEFF"sv, "\u200Bx\uFEFF"sv, "\u200Bx\uFEFF"sv},
          {"\u180Ex"sv, "\u180Ex"sv, "\u180Ex"sv, "\u180Ex"sv},
          // Invalid bytes are content; a lone continuation byte is not NBSP.
          {" \x80 "sv, "\x80"sv, "\x80 "sv, " \x80"sv},
          {"\xA0 x \xC2"sv, "\xA0 x \xC2"sv, "\xA0 x \xC2"sv, "\xA0 x \xC2"sv},
      },
      trim, trim_start, trim_end);
}

// Trimming decides ASCII bytes without decoding them: each must get the
// answer White_Space gives it, also between multi-byte white space.
TEST(Trim, AsciiBytesFollowWhiteSpace) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string alone(1, static_cast<char>(c));
    SCOPED_TRACE(c);
    const bool white = is_white_space(static_cast<char32_t>(c));
    EXPECT_EQ(trim(alone).empty(), white);
    const std::string mixed = "\u3000" + alone + "\u00A0x\u00A0" + alone + "\u3000";
    EXPECT_EQ(trim(mixed), white ? "x"sv : std::string_view(mixed).substr(3, mixed.size() - 6));
  }
}

TEST(Trim, AsciiOnly) {
  check_trims(
      {
          {""sv, ""sv, ""sv, ""sv},
          {"\t a \r\n\f"sv, "a"sv, "a \r\n\f"sv, "\t a"sv},
          {"\va\v"sv, "\va\v"sv, "\va\v"sv, "\va\v"sv},  // vertical tab is kept
          {"\u00A0a\u3000"sv, "\u00A0a\u3000"sv, "\u00A0a\u3000"sv, "\u00A0a\u3000"sv},
      },
      trim_ascii, trim_ascii_start, trim_ascii_end);
}

TEST(SplitWhitespace, DropsEmptyPieces) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  };
  const Case cases[] = {
      {""sv, {}},
      {"   "sv, {}},
      {"a"sv, {"a"}},
      {"  a  b\t\tc \n"sv, {"a", "b", "c"}},
      {"x\u00A0y\u3000\u3000z"sv, {"x", "y", "z"}},
      {"日本 語"sv, {"日本", "語"}},
      {"a\u200Bb c"sv, {"a\u200Bb", "c"}},
      {"\x80 \xC2"sv, {"\x80", "\xC2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(split_whitespace(c.text), c.pieces);
  }
}

// The white-space cuts read ASCII bytes without decoding them: they agree
// with a cut that decodes every character, over random mixes of ASCII
// controls, blanks, other scripts' spaces and broken bytes.
TEST(SplitWhitespaceTest, AgreesWithTheDecodingCut) {
  const auto decoding_cut = [](std::string_view s) {
    Pieces pieces;
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < s.size();) {
      const Decoded d = decode_at(s, i);
      if (is_white_space(d.value)) {
        if (start != std::string_view::npos) pieces.push_back(s.substr(start, i - start));
        start = std::string_view::npos;
      } else if (start == std::string_view::npos) {
        start = i;
      }
      i += d.size;
    }
    if (start != std::string_view::npos) pieces.push_back(s.substr(start));
    return pieces;
  };
  const auto decoding_find = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      const Decoded d = decode_at(s, i);
      if (is_white_space(d.value)) return i;
      i += d.size;
    }
    return std::string_view::npos;
  };
  const std::string_view parts[] = {" ", "\t", "\n", "\r", "\v", "\f", "\x1C", "\x1F", "\x7F", "\x00"sv, "a", "Z9",
                                    "\u00A0", "\u3000", "\u2028", "\u0085", "\u200B", "\xC2", "\xA0", "\xE3\x80", "日"};
  uint32_t state = 7;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int k = static_cast<int>(state % 9); k > 0; --k) {
      state = state * 1103515245u + 12345u;
      text += parts[(state >> 16) % std::size(parts)];
    }
    state = state * 1103515245u + 12345u;
    SCOPED_TRACE(show(text));
    EXPECT_EQ(split_whitespace(text), decoding_cut(text));
    EXPECT_EQ(find_white_space(text), decoding_find(text));
  }
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(ascii_lower("ÀBC-xyz 09 ÉÉ"), "Àbc-xyz 09 ÉÉ");
  EXPECT_EQ(ascii_upper("àbc-XYZ@[`{ éé"), "àBC-XYZ@[`{ éé");
  EXPECT_EQ(ascii_lower("\xC3\x80"), "\xC3\x80");  // bytes above 0x7F untouched
}

TEST(AsciiCase, Comparisons) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {""sv, ""sv, true},          {"Error"sv, "eRROR"sv, true}, {"Error"sv, "Errors"sv, false},
      {"É"sv, "é"sv, false},       {"@"sv, "`"sv, false},        {"[x]"sv, "{X}"sv, false},
      {"ÉA"sv, "Éa"sv, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.a) + " vs " + show(c.b));
    EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal);
  }
}

TEST(AsciiCase, PrefixSuffixAndSearch) {
  EXPECT_TRUE(starts_with_ignore_ascii_case("WARNING: x", "warn"));
  EXPECT_TRUE(starts_with_ignore_ascii_case("abc", ""));
  EXPECT_FALSE(starts_with_ignore_ascii_case("wa", "warn"));
  EXPECT_FALSE(starts_with_ignore_ascii_case("xwarn", "warn"));
  EXPECT_TRUE(ends_with_ignore_ascii_case("build.LOG", ".log"));
  EXPECT_FALSE(ends_with_ignore_ascii_case("log", ".log"));

  struct Case {
    std::string_view haystack, needle;
    size_t from, found;
  };
  const size_t npos = std::string_view::npos;
  const Case cases[] = {
      {"a FATAL error"sv, "fatal"sv, 0, 2},
      {"fatalFATAL"sv, "Fatal"sv, 1, 5},
      {"FaFaTaL"sv, "fatal"sv, 0, 2},  // restart after a partial match
      {"abc"sv, "abcd"sv, 0, npos},
      {"abc"sv, ""sv, 1, 1},
      {"abc"sv, ""sv, 3, 3},
      {"abc"sv, ""sv, 4, npos},
      {"abc"sv, "c"sv, 9, npos},
      {"Ünïcode"sv, "NïC"sv, 0, 2},
      {"ünïcode"sv, "Ü"sv, 0, npos},  // no Unicode case folding
      {"xAbxaBXabc"sv, "abc"sv, 0, 7},  // both cases of the first letter, interleaved
      {"aBc"sv, "ABC"sv, 1, npos},
      {"((use (USE \"git"sv, "(use \"GIT"sv, 0, 6},  // a first byte without case
      {"abcab"sv, "ab"sv, 4, npos},  // a start too late for the needle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.haystack) + " / " + show(c.needle));
    EXPECT_EQ(find_ignore_ascii_case(c.haystack, c.needle, c.from), c.found);
    if (c.from == 0) {
      EXPECT_EQ(contains_ignore_ascii_case(c.haystack, c.needle), c.found != npos);
    }
  }
}

TEST(Lines, SplitWithAndWithoutTerminators) {
  struct Case {
    std::string_view text;
    Pieces lines;
    Pieces with_ends;
  };
  const Case cases[] = {
      {""sv, {}, {}},
      {"a"sv, {"a"}, {"a"}},
      {"a\n"sv, {"a"}, {"a\n"}},
      {"a\r\nb"sv, {"a", "b"}, {"a\r\n", "b"}},
      {"a\n\nb"sv, {"a", "", "b"}, {"a\n", "\n", "b"}},
      {"\r\n"sv, {""}, {"\r\n"}},
      {"\n"sv, {""}, {"\n"}},
      {"\n\n"sv, {"", ""}, {"\n", "\n"}},
      {"a\r"sv, {"a\r"}, {"a\r"}},                    // bare \r at the end is content
      {"a\rb\n"sv, {"a\rb"}, {"a\rb\n"}},             // so is a \r inside a line
      {"a\r\r\nb"sv, {"a\r", "b"}, {"a\r\r\n", "b"}},  // only one \r goes
      {"x\r\n\r\n"sv, {"x", ""}, {"x\r\n", "\r\n"}},
      {"日本\n語"sv, {"日本", "語"}, {"日本\n", "語"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(split_lines(c.text), c.lines);
    const Pieces lazily(each_line(c.text).begin(), each_line(c.text).end());
    EXPECT_EQ(lazily, c.lines);
    const Pieces with_ends = split_lines_keep_ends(c.text);
    EXPECT_EQ(with_ends, c.with_ends);
    std::string joined;
    for (std::string_view piece : with_ends) joined += piece;
    EXPECT_EQ(joined, c.text);
    // The same pieces cut into text and end: the text is the line as
    // split_lines gives it (a lone CR stays in it), the end what follows.
    const std::vector<LineWithEnd> cut = split_lines_with_ends(c.text);
    ASSERT_EQ(cut.size(), with_ends.size());
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(std::string(cut[i].content) + std::string(cut[i].end), with_ends[i]);
      EXPECT_TRUE(cut[i].end.empty() || cut[i].end == "\n" || cut[i].end == "\r\n");
      if (i < c.lines.size()) {
        EXPECT_EQ(cut[i].content, c.lines[i]);
      }
    }
  }
}

TEST(Lines, FirstNonBlankLine) {
  struct Case {
    std::string_view text;
    std::string_view line;
  };
  const Case cases[] = {
      {""sv, ""sv},
      {"\n \t\r\n\u00A0\n"sv, ""sv},             // every line blank
      {"\r"sv, ""sv},                               // a bare \r is White_Space too
      {"a"sv, "a"sv},
      {"\n\n   gh pr list\nnext"sv, "   gh pr list"sv},  // leading blanks kept
      {"\r\n\u3000\r\nx y \r\nz"sv, "x y "sv},  // trailing blanks kept, \r\n not
      {"\nlast\r"sv, "last\r"sv},                  // same line cut as split_lines
      {"\u200B\nx"sv, "\u200B"sv},                  // zero-width space is no blank
      {" \x80\nx"sv, " \x80"sv},                   // nor is an invalid byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    const std::string_view line = first_non_blank_line(c.text);
    EXPECT_EQ(line, c.line);
    if (!line.empty()) {
      EXPECT_TRUE(is_view_into(line, c.text));
    }
  }
}

TEST(Search, FirstWhiteSpaceAndDigitRuns) {
  EXPECT_EQ(find_white_space(""), std::string_view::npos);
  EXPECT_EQ(find_white_space("abc"), std::string_view::npos);
  EXPECT_EQ(find_white_space("ab c"), 2u);
  EXPECT_EQ(find_white_space("12\tx"), 2u);
  EXPECT_EQ(find_white_space("日本\u00A0x"), 6u);   // offset in bytes
  EXPECT_EQ(find_white_space("\xC2\xA0"), 0u);      // NBSP decoded whole
  EXPECT_EQ(find_white_space("\xA0 "), 1u);          // a stray continuation byte is not
  EXPECT_EQ(find_white_space("a\u200Bb"), std::string_view::npos);

  for (std::string_view yes : {"0"sv, "1234"sv, "007"sv}) EXPECT_TRUE(is_ascii_digits(yes)) << yes;
  for (std::string_view no : {""sv, "12a"sv, "-1"sv, "+1"sv, " 1"sv, "1 "sv, "\u0661"sv, "1.0"sv}) {
    EXPECT_FALSE(is_ascii_digits(no)) << show(no);
  }
}

TEST(Search, AllAsciiSeesEveryByte) {
  EXPECT_TRUE(all_ascii(""));
  // Lengths on both sides of the eight-, sixteen- and 64-byte blocks.
  for (size_t length : {1, 7, 8, 9, 15, 16, 17, 37, 63, 64, 65, 100, 130}) {
    const std::string text(length, 'a');
    EXPECT_TRUE(all_ascii(text)) << length;
    for (size_t at = 0; at < text.size(); ++at) {
      std::string marked = text;
      marked[at] = '\x80';
      EXPECT_FALSE(all_ascii(marked)) << length << " " << at;
      marked[at] = '\x7F';
      EXPECT_TRUE(all_ascii(marked)) << length << " " << at;
    }
  }
}

// The hand-written readers that stand in for patterns on ASCII lines read
// \s and \w through these byte tests: they must agree with the patterns'
// classes on every ASCII byte.
TEST(Search, AsciiByteClassesAgreeWithThePatterns) {
  const regex::Regex space(R"(\A\s\z)");
  const regex::Regex word(R"(\A\w\z)");
  for (int b = 0; b < 0x80; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(is_ascii_space_byte(byte[0]), space.is_match(byte)) << b;
    EXPECT_EQ(is_ascii_word_byte(byte[0]), word.is_match(byte)) << b;
  }
  EXPECT_FALSE(is_ascii_space_byte('\x85'));
  EXPECT_FALSE(is_ascii_space_byte('\xA0'));
}

TEST(Search, RunEndStopsAtTheFirstByteOutside) {
  EXPECT_EQ(run_end("ab  cd", 2, is_ascii_space_byte), 4u);
  EXPECT_EQ(run_end("ab  cd", 0, is_ascii_space_byte), 0u);
  EXPECT_EQ(run_end("ab \t\v", 2, is_ascii_space_byte), 5u);
  EXPECT_EQ(run_end("abc", 3, is_ascii_word_byte), 3u);
}

TEST(Search, MayOpenWithShape) {
  struct Case {
    std::string_view text, shape;
    bool may;
  };
  const Case cases[] = {
      {"2026-12-15T10:00", "0000-00-00T", true},  {"2026-12-15 10:00", "0000-00-00T", false},
      {"2026-12", "0000-00-00T", false},           {"10.0.0.1 - -", "0000-", false},
      {"2026-", "0000-", true},                    {"\u0662026-", "0000-", true},  // a digit of another script
      {"20\xC3\xA9", "0000-", true},              {"", "0000-", false},
      {"x", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(may_open_with_shape(c.text, c.shape), c.may) << show(c.text);
}

TEST(Trim, OneByteAtEitherEnd) {
  EXPECT_EQ(trim_end_byte("a\r\r", '\r'), "a");
  EXPECT_EQ(trim_end_byte("a\r \r", '\r'), "a\r ");
  EXPECT_EQ(trim_start_byte("\"\"a\"", '"'), "a\"");
  EXPECT_EQ(trim_start_byte("\"\"", '"'), "");
  EXPECT_EQ(trim_end_byte("", 'x'), "");
}

TEST(Split, AllPiecesIncludingEmpty) {
  struct Case {
    std::string_view text, sep;
    Pieces pieces;
    Pieces terminated;
  };
  const Case cases[] = {
      {""sv, ","sv, {""}, {}},
      {"a"sv, ","sv, {"a"}, {"a"}},
      {"a,b"sv, ","sv, {"a", "b"}, {"a", "b"}},
      {"a,b,"sv, ","sv, {"a", "b", ""}, {"a", "b"}},
      {"a,b,,"sv, ","sv, {"a", "b", "", ""}, {"a", "b", ""}},
      {",a,,b"sv, ","sv, {"", "a", "", "b"}, {"", "a", "", "b"}},
      {"a::b:::c"sv, "::"sv, {"a", "b", ":c"}, {"a", "b", ":c"}},
      {"aaa"sv, "aa"sv, {"", "a"}, {"", "a"}},  // occurrences do not overlap
      {"日,本"sv, ","sv, {"日", "本"}, {"日", "本"}},
      {"ab"sv, ""sv, {"", "a", "b", ""}, {"", "a", "b"}},
      {"日本"sv, ""sv, {"", "日", "本", ""}, {"", "日", "本"}},
      {""sv, ""sv, {"", ""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text) + " by " + show(c.sep));
    EXPECT_EQ(split(c.text, c.sep), c.pieces);
    EXPECT_EQ(split_terminator(c.text, c.sep), c.terminated);
  }
}

TEST(Split, AtMostNPieces) {
  struct Case {
    std::string_view text;
    size_t n;
    Pieces pieces;
  };
  const Case cases[] = {
      {"a=b=c"sv, 0, {}},
      {"a=b=c"sv, 1, {"a=b=c"}},
      {"a=b=c"sv, 2, {"a", "b=c"}},
      {"a=b=c"sv, 3, {"a", "b", "c"}},
      {"a=b=c"sv, 9, {"a", "b", "c"}},
      {""sv, 2, {""}},
      {"=="sv, 2, {"", "="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text) + " n=" + std::to_string(c.n));
    EXPECT_EQ(splitn(c.text, c.n, "="), c.pieces);
  }
}

TEST(Split, Once) {
  using Pair = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(split_once("k=v=w", "="), (Pair{"k", "v=w"}));
  EXPECT_EQ(rsplit_once("k=v=w", "="), (Pair{"k=v", "w"}));
  EXPECT_EQ(split_once("a -> b -> c", " -> "), (Pair{"a", "b -> c"}));
  EXPECT_EQ(rsplit_once("aaa", "aa"), (Pair{"a", ""}));
  EXPECT_EQ(split_once("=", "="), (Pair{"", ""}));
  EXPECT_EQ(split_once("kv", "="), std::nullopt);
  EXPECT_EQ(rsplit_once("", "="), std::nullopt);
  EXPECT_EQ(split_once("ab", ""), (Pair{"", "ab"}));
  EXPECT_EQ(rsplit_once("ab", ""), (Pair{"ab", ""}));
}

TEST(Search, ContainsCountAndReplace) {
  struct Case {
    std::string_view text, from, to;
    size_t count;
    std::string_view replaced;
  };
  const Case cases[] = {
      {""sv, "x"sv, "y"sv, 0, ""sv},
      {"abc"sv, "x"sv, "y"sv, 0, "abc"sv},
      {"a.b.c"sv, "."sv, "::"sv, 2, "a::b::c"sv},
      {"aaaa"sv, "aa"sv, "b"sv, 2, "bb"sv},
      {"aaa"sv, "aa"sv, "b"sv, 1, "ba"sv},
      {"abab"sv, "ab"sv, ""sv, 2, ""sv},
      {"xx"sv, "x"sv, "xx"sv, 2, "xxxx"sv},  // replacement text is not searched again
      {"日本日本"sv, "本"sv, "ほん"sv, 2, "日ほん日ほん"sv},
      {"ab"sv, ""sv, "-"sv, 3, "-a-b-"sv},
      {"日本"sv, ""sv, "|"sv, 3, "|日|本|"sv},
      {""sv, ""sv, "-"sv, 1, "-"sv},
      {"a\x80"sv, ""sv, "|"sv, 3, "|a|\x80|"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text) + " / " + show(c.from));
    EXPECT_EQ(contains(c.text, c.from), c.count > 0);
    EXPECT_EQ(count_occurrences(c.text, c.from), c.count);
    EXPECT_EQ(replace_all(c.text, c.from, c.to), c.replaced);
  }
}

// contains and find_bytes answer as string_view::find does, from every
// offset, over random texts and needles of a small alphabet (so that near
// misses are frequent), needles longer than the text, empty ones, and bytes
// above ASCII and zero bytes included.
TEST(Search, ContainsAndFindBytesAgreeWithFind) {
  const std::string_view alphabet = "ab \x00\xC3\xA9"sv;
  uint32_t state = 11;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const auto random_text = [&](size_t most) {
    std::string text;
    for (size_t k = next() % (most + 1); k > 0; --k) text += alphabet[next() % alphabet.size()];
    return text;
  };
  for (int n = 0; n < 5000; ++n) {
    const std::string text = random_text(40);
    const std::string needle = n % 4 == 0 ? text.substr(next() % (text.size() + 1), next() % 6) : random_text(5);
    SCOPED_TRACE(show(text) + " / " + show(needle));
    EXPECT_EQ(contains(text, needle), std::string_view(text).find(needle) != std::string_view::npos);
    for (size_t from = 0; from <= text.size() + 1; ++from) {
      EXPECT_EQ(find_bytes(text, needle, from), std::string_view(text).find(needle, from)) << from;
    }
  }
}

TEST(Search, ReplaceWhereLooksPastEachOccurrence) {
  // Replace only occurrences not followed by a digit.
  struct Case {
    std::string_view text, from;
    std::string_view replaced;
  };
  const Case cases[] = {
      {"a1 a a2 a"sv, "a"sv, "a1 X a2 X"sv},
      {"aaa1"sv, "aa"sv, "Xa1"sv},
      {"aa1a"sv, "aa"sv, "aa1a"sv},  // a kept occurrence still consumes its bytes
      {"a"sv, "a"sv, "X"sv},         // the end of the text counts as "no digit"
      {"abc"sv, ""sv, "abc"sv},
  };
  for (const Case& c : cases) {
    const auto no_digit_follows = [&](size_t end) {
      return end >= c.text.size() || c.text[end] < '0' || c.text[end] > '9';
    };
    EXPECT_EQ(replace_all_where(c.text, c.from, "X", no_digit_follows), c.replaced) << c.text;
  }
}

}  // namespace
}  // namespace quellarix::core::text

namespace quellarix::core::text {
namespace {

// Blank means White_Space only: line ends, tabs and the wide spaces count,
// format characters and broken bytes do not.
TEST(IsBlank, WhiteSpaceOnly) {
  struct Case {
    std::string_view text;
    bool blank;
  };
  const Case cases[] = {
      {"", true},
      {" ", true},
      {"\t", true},
      {"\r", true},
      {"\r\n", true},
      {"\v\f", true},
      {" \t \r", true},
      {"\xC2\xA0", true},           // no-break space
      {"\xE3\x80\x80 ", true},      // ideographic space
      {"\xE2\x80\x8B", false},      // zero-width space is not White_Space
      {"\xC2", false},              // a cut sequence is content
      {"  x  ", false},
      {"\t\t.", false},
      {std::string_view("\0", 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(is_blank(c.text), c.blank);
    // The test every caller made before: nothing left once trimmed.
    EXPECT_EQ(is_blank(c.text), trim(c.text).empty());
  }
}

// The byte test keeps to space and tab: "\r" and "\n" end a line and are no
// blank inside it, unlike the White_Space test above.
TEST(IsBlank, AsciiBlankByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(is_ascii_blank(c), c == ' ' || c == '\t') << b;
  }
  static_assert(is_ascii_blank(' ') && !is_ascii_blank('\r') && !is_ascii_blank('\n'));
}

TEST(AnyOf, NeedlesAndPrefixes) {
  struct Case {
    std::string_view text;
    std::initializer_list<std::string_view> needles;
    bool contains, contains_folded, starts, starts_folded;
  };
  const Case cases[] = {
      {"Build FAILED in 3s", {"failed", "error"}, false, true, false, false},
      {"Build FAILED in 3s", {"FAILED"}, true, true, false, false},
      {"error: x", {"warn", "error"}, true, true, true, true},
      {"ERROR: x", {"error"}, false, true, false, true},
      {"abc", {}, false, false, false, false},
      {"abc", {""}, true, true, true, true},
      {"", {""}, true, true, true, true},
      {"", {"a"}, false, false, false, false},
      {"ab", {"abc"}, false, false, false, false},
      {"xxab", {"ab"}, true, true, false, false},
      {"\xC3\x89tat", {"\xC3\xA9tat"}, false, false, false, false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(contains_any(c.text, c.needles), c.contains);
    EXPECT_EQ(contains_any_ignore_ascii_case(c.text, c.needles), c.contains_folded);
    EXPECT_EQ(starts_with_any(c.text, c.needles), c.starts);
    EXPECT_EQ(starts_with_any_ignore_ascii_case(c.text, c.needles), c.starts_folded);
  }
  // A table the caller keeps (std::array, span) takes the same path.
  static constexpr std::array<std::string_view, 2> kTable = {"index: ", "@@ -"};
  EXPECT_TRUE(contains_any("x\n@@ -1 +1 @@", kTable));
  EXPECT_FALSE(starts_with_any("Index: a.c", std::span<const std::string_view>(kTable)));
  EXPECT_TRUE(starts_with_any_ignore_ascii_case("Index: a.c", kTable));
}

}  // namespace
}  // namespace quellarix::core::text
