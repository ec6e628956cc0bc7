/*
 * Exercises the regex wrapper and its companions, the LiteralSet search and the escape function,
 * through fixed tables of cases and randomly built texts. Tables pair a pattern and a text with
 * the exact match, byte offsets or output wanted. Where a table would be too small, a faster path
 * is held against a slower one for the same answer: LiteralSet against an alternation run by the
 * engine, and replacement in stretches against a single walk. Offsets count bytes of UTF-8, not
 * characters. The random generators have fixed seeds, so a failure comes back on the next run.
 */
#include "core/regex/regex.hpp"

#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quellarix::core::regex {
namespace {

using Span = std::pair<size_t, size_t>;

// Keeps only the byte offsets, so that a whole list of matches can be compared with a list of
// pairs in one expectation.
std::vector<Span> spans(const std::vector<Match>& matches) {
  std::vector<Span> out;
  for (const Match& m : matches) out.emplace_back(m.start, m.end);
  return out;
}

// First match of `pattern` in `text`, or "<none>".
std::string first_match(std::string_view pattern, std::string_view text) {
  const std::optional<Match> m = Regex(pattern).find(text);
  return m ? std::string(m->text) : "<none>";
}

// The fields are plain C strings, so a pattern or text with a zero byte would be cut short there.
struct FindCase {
  const char* pattern;
  const char* text;
  const char* expected;  // matched text, "<none>" for no match
};

// Uses EXPECT rather than ASSERT, so one failing row does not hide the rows after it. The message
// names the pattern and text, since all rows report from the same line.
void expect_finds(const std::vector<FindCase>& cases) {
  for (const FindCase& c : cases) {
    EXPECT_EQ(first_match(c.pattern, c.text), c.expected)
        << "pattern " << c.pattern << " on \"" << c.text << "\"";
  }
}

// Both spellings of a named group, with and without the P, are numbered together from left to
// right. group_count leaves out the whole match while the size of a Captures counts it, hence 2
// and 3 for the same pattern.
TEST(RegexGroups, NamedGroupsByNameAndIndex) {
  const Regex re(R"((?P<year>\d{4})-(?<month>\d{2}))");
  EXPECT_EQ(re.group_count(), 2u);
  EXPECT_EQ(re.group_index("year"), 1);
  EXPECT_EQ(re.group_index("month"), 2);
  EXPECT_EQ(re.group_index("day"), -1);

  const std::optional<Captures> caps = re.captures("due 2024-05, ok");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->size(), 3u);
  // The four bytes of "due " come first, so the year takes 4 to 8, the hyphen is byte 8 and the
  // month takes 9 to 11. Ends are exclusive.
  EXPECT_EQ(caps->whole().start, 4u);
  EXPECT_EQ(caps->whole().end, 11u);
  EXPECT_EQ(caps->str("year"), "2024");
  EXPECT_EQ(caps->str(2), "05");
  EXPECT_EQ(caps->group(2)->start, 9u);
  // A name or index that the pattern does not have gives an empty result and does not throw.
  EXPECT_FALSE(caps->name("day"));
  EXPECT_FALSE(caps->get(7));
  EXPECT_FALSE(caps->group(7));
}

// On "xb" the second branch matches: group 1 took no part, while group 3 took part and matched
// nothing at offset 2. Only get and group can tell the two apart, as str gives "" for both.
TEST(RegexGroups, AbsentGroupDiffersFromEmptyGroup) {
  const Regex re("(a)|(b)(c?)");
  const std::optional<Captures> caps = re.captures("xb");
  ASSERT_TRUE(caps);
  EXPECT_FALSE(caps->get(1).has_value());
  EXPECT_EQ(caps->str(1), "");
  ASSERT_TRUE(caps->get(2).has_value());
  EXPECT_EQ(*caps->get(2), "b");
  ASSERT_TRUE(caps->get(3).has_value());
  EXPECT_EQ(*caps->get(3), "");
  EXPECT_EQ(caps->group(3)->start, 2u);
}

TEST(RegexGroups, CapturesOutliveTheirRegex) {
  // The temporary Regex dies at the end of this statement, so the lookup by name below works only
  // if the captures keep what they need from it.
  std::optional<Captures> caps = Regex("(?P<word>b+)").captures("abbc");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->str("word"), "bb");
}

// A flag holds from where it stands to the end of its group. In "a(?i)b" the a is still exact, so
// "AB" is passed over and "aB" is found; in "(?i:a)b" it is the b that stays exact.
TEST(RegexFlags, InlineFlags) {
  expect_finds({
      {"(?i)hello", "say HeLLo", "HeLLo"},
      {"a(?i)b", "AB aB", "aB"},
      {"(?i:a)b", "AB Ab", "Ab"},
      {"(?i)k", "\u212A", "\u212A"},  // Kelvin sign folds to k
      {"^b$", "a\nb\nc", "<none>"},
      {"(?m)^b$", "a\nb\nc", "b"},
      {"a$", "a\n", "<none>"},  // without (?m), $ is the end of the text only
      {"a.b", "a\nb", "<none>"},
      {"(?s)a.b", "a\nb", "a\nb"},
      {"(?U)a+", "aaa", "a"},
      {"(?u)\\w+", "\u00e9t\u00e9", "\u00e9t\u00e9"},
      {"(?:ab)+", "ababa", "abab"},
      {"a|ab", "ab", "a"},  // leftmost-first, not leftmost-longest
  });
}

// RE2 has no x flag of its own, so these rows test the wrapper's handling of it. Space is dropped
// inside classes too: if "[a b]" kept its space, the match in "x ab ba" would be " ab ba" and not
// "ab". An escaped space stays, and so does space after the flag is turned off.
TEST(RegexFlags, VerboseModeDropsSpaceAndComments) {
  expect_finds({
      {"(?x) a b # a comment\n c", "abc", "abc"},
      {"(?x)a\\ b", "a b ab", "a b"},
      {"(?x)[a b]+", "x ab ba", "ab"},
      {"(?x:a b)c d", "abc d", "abc d"},  // the scope ends with the group
      {"(?x)(a b)c d", "abcd", "abcd"},
      {"(?ix) A B", "ab", "ab"},
      {"(?x)a(?-x) b", "a b", "a b"},
      {"(?x)a\u3000b", "ab", "ab"},
  });
}

// RE2's own \w, \d and \s know ASCII only, so these rows fail if a pattern reaches the engine with
// its shorthands unchanged. The negated forms must be exact complements: \D stops at an Arabic
// digit just as \d accepts it.
TEST(RegexUnicode, ShorthandsHaveUnicodeMeanings) {
  expect_finds({
      {"\\w+", "caf\u00e9!", "caf\u00e9"},
      {"\\w+", "-e\u0301x-", "e\u0301x"},   // combining mark
      {"\\w+", "a\u203Fb c", "a\u203Fb"},  // connector punctuation
      {"\\w+", "x\u2167", "x"},            // Roman numeral (Nl) is not a word char
      {"\\d+", "x\u0663\u0664y", "\u0663\u0664"},
      {"\\d", "x\u00b2", "<none>"},  // superscript two is not a decimal digit
      {"\\s", "a\u00a0", "\u00a0"},
      {"\\s", "a\u3000", "\u3000"},
      {"\\s+", "a\u0085\u2028\n", "\u0085\u2028\n"},
      {"\\s", "a\u200bb", "<none>"},  // zero width space is not white space
      {"\\W+", "\u00e9-\u00fc", "-"},
      {"\\D+", "\u0663a\u0664", "a"},
      {"\\S+", "\u3000x\u00a0", "x"},
      {"\\pL+", "1\u65e5\u672cx2", "\u65e5\u672cx"},
  });
}

TEST(RegexUnicode, ShorthandsInsideClasses) {
  expect_finds({
      {"[^\\s]+", " \u00a0ab\u3000", "ab"},
      {"[\\w-]+", "!foo-b\u00e4r baz", "foo-b\u00e4r"},
      {"[\\w.]+", "(v1.\u0663)", "v1.\u0663"},
      {"[\\W]+", "ab\u2026\u00a0cd", "\u2026\u00a0"},
      {"[\\W_]+", "a_!\u00e9", "_!"},
      {"[^\\W\\d]+", "12ab\u0663c", "ab"},   // word and not digit
      {"[^\\S\\n]+", "a \t\u00a0\nb", " \t\u00a0"},
      {"[\\D]+", "\u0663\u0664abc5", "abc"},
      {"[\\s\\d]+", "a 1\u0663\u3000b", " 1\u0663\u3000"},
      {"[^\\w]+", "\u00e9\u2014\u00e9", "\u2014"},
      {"[\\w-z]+", "!a-z", "a-z"},  // a '-' after a shorthand stays literal
      {"[]a]+", "x]a]b", "]a]"},
      {"[^]a]+", "]xy", "xy"},
      {"[[:alpha:]\\d]+", ".ab1\u0663.", "ab1\u0663"},
      {"(?i)[\\W]", "A", "<none>"},
  });
}

// What counts is how many backslashes stand before the letter. Two are a literal backslash
// followed by a plain w; three are a literal backslash followed by the shorthand. Between \Q and
// \E nothing is a shorthand.
TEST(RegexUnicode, EscapedBackslashIsNotAShorthand) {
  expect_finds({
      {"\\\\w", "a\\w", "\\w"},
      {"\\\\w", "\u00e9", "<none>"},
      {"[\\\\w]+", "xw\\y", "w\\"},
      {"\\\\\\w", "\\\u00e9", "\\\u00e9"},
      {"\\Q\\w\\E", "\u00e9\\w", "\\w"},
  });
}

// With "a*" on "baaa" the walk finds an empty match at 0, then 1 to 4; the empty match at 4
// touches the one before and is dropped. The \B row also shows that word boundaries go by ASCII,
// unlike \w: the accented letter is no word character there, so offset 1 is a boundary and offset
// 3 is not.
TEST(RegexIteration, EmptyMatchRightAfterAMatchIsSkipped) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<Span> expected;
  };
  const std::vector<Case> cases = {
      {"a*", "baaa", {{0, 0}, {1, 4}}},
      {"", "ab", {{0, 0}, {1, 1}, {2, 2}}},
      {"", "", {{0, 0}}},
      {"", "\u00e9", {{0, 0}, {2, 2}}},  // advances by a character, not a byte
      {"x*", "\u00e9a", {{0, 0}, {2, 2}, {3, 3}}},
      {"a*", "aba", {{0, 1}, {2, 3}}},
      {"\\b", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      {"(?m)^", "a\nb", {{0, 0}, {2, 2}}},
      {"\\B", "a\u00e9", {{3, 3}}},  // never inside a character
      {"\\d+", "a1b22c", {{1, 2}, {3, 5}}},
      {"z", "abc", {}},
  };
  for (const Case& c : cases) {
    const Regex re(c.pattern);
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " on \"" + c.text + "\"");
    // The four ways of walking the text must agree on the same matches, so a change to the rule on
    // empty matches has to reach all of them.
    EXPECT_EQ(spans(re.find_all(c.text)), c.expected);
    EXPECT_EQ(re.count(c.text), c.expected.size());
    EXPECT_EQ(re.is_match(c.text), !c.expected.empty());
    const std::vector<Captures> caps = re.captures_all(c.text);
    // Stops here on a difference in length, since the loop below indexes the expected list by the
    // position in the found one.
    ASSERT_EQ(caps.size(), c.expected.size());
    for (size_t i = 0; i < caps.size(); ++i) {
      EXPECT_EQ(Span(caps[i].whole().start, caps[i].whole().end), c.expected[i]);
    }
  }
}

// The offset says where the search starts, not where the text starts. "^a" from 1 in "aa" finds
// nothing, and "\bfoo" from 1 in "xfoo foo" skips the first foo because the x before it is still
// seen. An offset equal to the length is still searched; one past it gives no match.
TEST(RegexSearch, FindAtSeesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    size_t from;
    std::optional<Span> expected;
  };
  const std::vector<Case> cases = {
      {"^a", "aa", 1, std::nullopt},
      {"(?m)^b", "a\nb", 1, Span{2, 3}},
      {"\\bfoo", "xfoo foo", 1, Span{5, 8}},
      {"\\Bfoo", "xfoo foo", 1, Span{1, 4}},
      {"$", "ab", 2, Span{2, 2}},
      {"a", "ab", 3, std::nullopt},
      {"b", "abab", 2, Span{3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " from " + std::to_string(c.from));
    const std::optional<Match> m = Regex(c.pattern).find_at(c.text, c.from);
    // Once this holds, a found match means an expected one is there, so the dereference below is
    // sound.
    ASSERT_EQ(m.has_value(), c.expected.has_value());
    if (m) {
      EXPECT_EQ(Span(m->start, m->end), *c.expected);
    }
  }
  const std::optional<Captures> caps = Regex("(?P<n>\\d)").captures_at("1a2", 1);
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->group(1)->start, 2u);
}

// A bare name after $ runs as far as word characters go, so "$1a" asks for a group called "1a",
// and braces are needed to put a letter after a group. An unknown group, even with a number too
// big for any integer, expands to nothing, while a $ that starts no valid reference is kept as
// written.
TEST(RegexReplace, TemplateExpansion) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* templ;
    const char* expected;
  };
  const char* kMail = "(?P<user>\\w+)@(?P<host>\\w+)";
  const std::vector<Case> cases = {
      {kMail, "me@box", "$2 at $1", "box at me"},
      {kMail, "me@box", "${host}/${user}", "box/me"},
      {kMail, "me@box", "$host-$user", "box-me"},
      {kMail, "me@box", "[$1a]", "[]"},  // the name is "1a": no such group
      {kMail, "me@box", "${1}a", "mea"},
      {kMail, "me@box", "$$1", "$1"},
      {kMail, "me@box", "$$$1", "$me"},
      {kMail, "me@box", "cost $", "cost $"},
      {kMail, "me@box", "$-", "$-"},
      {kMail, "me@box", "${open", "${open"},
      {kMail, "me@box", "<$9|${nope}|$99999999999999999999999>", "<||>"},
      {kMail, "me@box", "<$0>", "<me@box>"},
      {kMail, "a me@box b x@y", "$user", "a me b x"},
      {"(a)|(b)", "ab", "[$1$2]", "[a][b]"},  // a group that did not take part is empty
      {"x*", "abc", "-", "-a-b-c-"},
      {"a*", "baaa", "-", "-b-"},
      {"\\d", "none", "#", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Regex(c.pattern).replace_all(c.text, c.templ), c.expected)
        << "pattern " << c.pattern << " template " << c.templ;
  }
}

TEST(RegexReplace, FirstLiteralAndCallbackForms) {
  const Regex digit("(\\d)");
  EXPECT_EQ(digit.replace_first("a1b2", "<$1>"), "a<1>b2");
  EXPECT_EQ(digit.replace_first("ab", "<$1>"), "ab");
  // The literal form puts the replacement in byte for byte, so "$1" is not expanded.
  EXPECT_EQ(digit.replace_all_literal("a1b2", "$1"), "a$1b$1");

  const Regex number("(?P<n>\\d+)");
  const std::string doubled = number.replace_all_with("a1 b22 c", [](const Captures& caps) {
    return std::to_string(2 * std::stoi(std::string(caps.str("n"))));
  });
  EXPECT_EQ(doubled, "a2 b44 c");

  // Records each call of the callback. "baaa" gives two, at 0 and 1; a third at 4 would mean that
  // the empty match after "aaa" was not skipped.
  std::vector<size_t> starts;
  (void)Regex("a*").replace_all_with("baaa", [&](const Captures& caps) {
    starts.push_back(caps.whole().start);
    return std::string();
  });
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1}));
}

// Some of these are valid in other engines: RE2 has no lookbehind and limits a repeat count to
// 1000. The same pattern must fail both ways, as an empty result with a message from compile and
// as an exception from the constructor.
TEST(RegexErrors, InvalidPatternsAreReported) {
  for (const char* pattern : {"(", "a)", "[a", "[\\w", "\\", "(?P<n>a)(?P<n>b)", "(?<=a)b",
                              "a{1001}", "(?y)a", "(?i-)a"}) {
    SCOPED_TRACE(pattern);
    std::string error;
    EXPECT_FALSE(Regex::compile(pattern, &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_LT(error.size(), 200u);  // RE2's words about the pattern as written
    EXPECT_THROW(Regex{pattern}, std::invalid_argument);
  }
  std::string error;
  EXPECT_FALSE(Regex::compile("[\\w", &error));
  // The message has to quote the pattern as the caller wrote it, not a form in which \w has been
  // expanded.
  EXPECT_NE(error.find("[\\w"), std::string::npos) << error;
  // The error pointer is optional, and null is accepted.
  EXPECT_TRUE(Regex::compile("a(b)c", nullptr).has_value());
}

TEST(RegexValue, CopiesAndMovesShareOneProgram) {
  Regex a("(?P<x>b)");
  Regex b = a;
  Regex c = std::move(a);
  EXPECT_EQ(b.pattern(), "(?P<x>b)");
  EXPECT_TRUE(c.is_match("abc"));
  EXPECT_TRUE(a.is_match("abc"));  // NOLINT(bugprone-use-after-move): stays usable
  // Assigning to one copy must leave the others alone: c still finds its group x afterwards.
  b = Regex("z");
  EXPECT_FALSE(b.is_match("abc"));
  EXPECT_EQ(c.group_index("x"), 1);
}

TEST(RegexValue, OneRegexServesManyThreads) {
  const Regex re("(?P<w>\\w+)=(?P<v>\\d+)");
  std::string text;
  for (int i = 0; i < 200; ++i) text += "k\u00e9y" + std::to_string(i) + "=" + std::to_string(i) + " ";
  const std::string expected = re.replace_all(text, "${v}");
  ASSERT_EQ(expected.substr(0, 6), "0 1 2 ");
  // Sized before the threads start, because each thread holds a reference to its own element and a
  // later growth would move the elements.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::string& result : results) {
    threads.emplace_back([&re, &text, &result] {
      // Each round copies the shared Regex and then searches with the copy, so copying and
      // searching run at the same time in several threads.
      for (int round = 0; round < 20; ++round) result = Regex(re).replace_all(text, "${v}");
    });
  }
  // The results may be read only after all threads have been joined.
  for (std::thread& t : threads) t.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// The literals are full of characters with a meaning in patterns. The start of 1 shows that the
// match begins right after the "<" put in front.
TEST(RegexEscape, EscapedTextMatchesItselfOnly) {
  for (const char* literal : {"a.b*c", "\\w+", "$1 (x)", "[^]", "\u00e9?{2}", "a|b"}) {
    const Regex re(escape(literal));
    const std::string haystack = std::string("<") + literal + ">";
    const std::optional<Match> m = re.find(haystack);
    ASSERT_TRUE(m) << literal;
    EXPECT_EQ(m->text, literal);
    EXPECT_EQ(m->start, 1u);
  }
  EXPECT_FALSE(Regex(escape("a.b")).is_match("axb"));
  // An empty literal escapes to the empty pattern, which matches at 0, 1 and 2 in "ab".
  EXPECT_EQ(Regex(escape("")).find_all("ab").size(), 3u);
}

// The answer is the index of the literal in the list, not an offset in the text. The leftmost
// occurrence decides first and list order second: "bar foo" gives 1 for {"foo", "bar"}, as bar
// stands earlier. A repeated literal is reported by its first index, and an empty set finds
// nothing.
TEST(LiteralSetTest, FindsLeftmostLiteral) {
  struct Case {
    std::vector<std::string> literals;
    bool case_insensitive;
    const char* text;
    std::optional<size_t> expected;
  };
  const std::vector<Case> cases = {
      {{"foo", "bar"}, false, "xxbarxx", 1},
      {{"foo", "bar"}, false, "bar foo", 1},
      {{"foo", "bar"}, false, "baz", std::nullopt},
      {{"ab", "abc"}, false, "xabc", 0},  // same start: the earlier listed wins
      {{"abc", "ab"}, false, "xabc", 0},
      {{"abc", "ab"}, false, "xabd", 1},
      {{"x", "x"}, false, "ax", 0},
      {{"a.b", "(c)"}, false, "axb f(c)", 1},
      {{"\\w"}, false, "a\\w", 0},
      {{"Error", "WARN"}, true, "a warning", 1},
      {{"Error", "WARN"}, false, "a warning", std::nullopt},
      {{"\u00c9CHEC"}, true, "un \u00e9chec", 0},
      {{}, false, "anything", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LiteralSet set(c.literals, c.case_insensitive);
    EXPECT_EQ(set.find_first(c.text), c.expected);
    EXPECT_EQ(set.contains_any(c.text), c.expected.has_value());
  }
}

// UTF-8 bytes of one code point.
std::string utf8(char32_t cp) {
  // Expects a code point up to 0x10FFFF that is no surrogate; it checks neither. Each continuation
  // byte carries six bits, so 0x212A splits into 2, 4 and 0x2A and becomes E2 84 AA.
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// LiteralSet answers case-insensitive ASCII sets by ASCII folding and asks
// the engine again only on texts holding the Kelvin sign or the long s. That
// is exact only if these two are the engine's only characters past ASCII
// that fold onto an ASCII letter.
TEST(LiteralSetTest, OnlyKelvinSignAndLongSFoldOntoAsciiLetters) {
  // The anchors make the one character the whole match, so broken-up bytes cannot pass for a
  // letter.
  const Regex letter("(?i)^[a-z]$");
  std::vector<char32_t> folding;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (letter.is_match(utf8(cp))) folding.push_back(cp);
  }
  EXPECT_EQ(folding, (std::vector<char32_t>{0x017F, 0x212A}));
}

// contains_any against the engine's own case-insensitive alternation on
// texts mixing ASCII, the two folding characters, other non-ASCII letters
// and broken UTF-8.
TEST(LiteralSetTest, ContainsAnyAgreesWithTheEngine) {
  const std::vector<std::vector<std::string>> sets = {
      {"kubectl", "docker build"}, {"error", "fatal", "failed"}, {"sk", "#"}, {"tok", "\u00e9t\u00e9"},
      {"x:", "k"}, {"secret", "key=", "token"}};
  // "ku" and "bectl" make a literal only when they fall side by side. The lone "\xC5" and
  // "\xE2\x84" are the first bytes of the long s and the Kelvin sign with the last byte cut off,
  // which must not be taken for the whole character.
  const std::vector<std::string> pieces = {"ku", "bectl", "\u212Aubectl", "doc", "\u212A", "\u017F", "e",
                                           "rror", "fatal", "FAILED", "\u017Fecret", "key=", "to", "\u212A",
                                           "\u00c9T\u00c9", " ", "\n", "\xC5", "\xE2\x84", "#", "x:", "s"};
  std::mt19937 rng(7);
  for (const std::vector<std::string>& literals : sets) {
    std::string alternation = "(?i)";
    // Each literal is escaped and put in its own group, giving for example "(?i)(sk)|(\#)" in
    // shape, so that no character of a literal acts as an operator.
    for (size_t i = 0; i < literals.size(); ++i) alternation += (i ? "|(" : "(") + escape(literals[i]) + ")";
    const Regex engine(alternation);
    for (const bool insensitive : {true, false}) {
      const LiteralSet set(literals, insensitive);
      // Dropping the first four characters removes "(?i)" and leaves the same alternation with
      // exact case.
      const Regex exact(alternation.substr(4));
      for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (size_t n = rng() % 6; n > 0; --n) text += pieces[rng() % pieces.size()];
        const bool expected = insensitive ? engine.is_match(text) : exact.is_match(text);
        ASSERT_EQ(set.contains_any(text), expected) << text << " insensitive=" << insensitive;
      }
    }
  }
}

// Whether a match may hold a line feed, read from the pattern; what cannot
// be judged counts as may.
TEST(RegexLineFeedTest, TellsWhetherAMatchMayHoldALineFeed) {
  struct Case {
    const char* pattern;
    bool may;
  };
  // The rows marked true include some that can never match a line feed, such as "\pL+" and
  // "[[:alpha:]]"; these are the ones not judged. That is the harmless direction, since a wrong
  // false would let the replacement in stretches cut a match at a line feed. "[\t-\r]" is true
  // because the range from 9 to 13 takes in 10.
  for (const Case& c : {Case{R"(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)", false}, Case{R"([^@\s/]+@)", false},
                        Case{R"(a.b)", false}, Case{R"((?m)^id=\w+$)", false}, Case{R"([^\n]*x)", false},
                        Case{R"(\S+\w\d[ -~])", false}, Case{R"(\Qa.b\E)", false}, Case{R"((?i)[\]\\-]x)", false},
                        Case{R"((?P<name>a)(?-s:.))", false},
                        Case{R"(key\s*=\s*v)", true}, Case{R"([^a-z]x)", true}, Case{R"((?s)a.b)", true},
                        Case{R"(a\nb)", true}, Case{R"(a\x0Ab)", true}, Case{R"(a\x{a}b)", true},
                        Case{R"([\t-\r])", true}, Case{R"(\pL+)", true}, Case{R"([[:alpha:]])", true},
                        Case{R"(\W)", true}, Case{R"(\D)", true}, Case{R"(a\012)", true}, Case{R"([\W_])", true}}) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Regex(c.pattern).may_match_line_feed(), c.may);
  }
}

// The stretched replacement writes what one walk writes, wherever the
// stretches fall: matches that cross a stretch's end, one match longer than
// a stretch, empty matches (which take the one walk), and none at all.
TEST(RegexReplaceOnTest, WritesWhatOneWalkWrites) {
  // Backwards, so that no stretch can count on the one before it.
  const RunEach backwards = [](size_t count, const std::function<void(size_t)>& work) {
    // Tests before it decrements, so the unsigned index runs from count - 1 down to 0 and a count
    // of zero does no work.
    for (size_t i = count; i-- > 0;) work(i);
  };
  std::string text;
  std::mt19937 random(7);
  while (text.size() < (size_t{3} << 20)) {
    switch (random() % 5) {
      // The line feeds after the equals sign are part of a "key\s*=\s*" match, so such a match can
      // lie across the end of a line.
      case 0: text += "key = \n\n   " + std::string(random() % 40 + 1, 'v') + "\n"; break;
      case 1: text += std::string(random() % 3000, ' '); break;
      // The string is split after the bytes of the accented letter because the f of "fix" would
      // otherwise be read as another hex digit of the escape.
      case 2: text += "pr\xc3\xa9" "fix key=abc;"; break;
      case 3: text += "ghp_" + std::to_string(random()) + "\nghs_x" + std::to_string(random()) + " "; break;
      default: text += "plain line " + std::to_string(random()) + "\n"; break;
    }
  }
  text += "key=" + std::string(size_t{600} << 10, 'w') + "\n";  // longer than a stretch
  struct Case {
    const char* pattern;
    const char* templ;
  };
  // The patterns of the second line hold no line feed in any match: their
  // stretches end after line feeds and are searched on their own, anchors
  // and word boundaries at a stretch's edges judged by the text around.
  for (const Case& c : {Case{R"((key\s*=\s*)(\w+))", "${1}[X]"}, Case{R"(\s+)", " "}, Case{R"(x*)", "-"},
                        Case{"nowhere", "[N]"}, Case{R"(\bgh[ps]_\w{4,}\b)", "[T]"}, Case{R"((?m)^plain)", "P"},
                        Case{R"((?m)\d+$)", "#"}, Case{R"([^\s=]+=\w+)", "[A]"}, Case{R"(\d$)", "<end>"},
                        Case{"absent here", "[N]"}}) {
    SCOPED_TRACE(c.pattern);
    const Regex re(c.pattern);
    const std::string walked = re.replace_all(text, c.templ);
    const std::optional<std::string> stretched = re.replace_all_on(text, c.templ, backwards);
    // An empty result stands for a text without any match, so the original text takes its place in
    // the comparison. The next expectation pins this down: a value comes back exactly when the
    // pattern matches.
    EXPECT_EQ(stretched.value_or(text), walked);
    EXPECT_EQ(stretched.has_value(), re.is_match(text));
    // Despite its name this changes no case: it returns the first three bytes of the match in
    // angle brackets, so "key=abc" becomes "<key>" and an empty match becomes "<>".
    const auto upper = [](const Captures& m) { return "<" + std::string(m.str(0).substr(0, 3)) + ">"; };
    EXPECT_EQ(re.replace_all_with_on(text, upper, backwards).value_or(text), re.replace_all_with(text, upper));
  }
}

}  // namespace
}  // namespace quellarix::core::regex
