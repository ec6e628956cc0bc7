#include "core/result_nets/hidden_pieces.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

// A piece standing in a text, read off the definition: some occurrence
// whose word edges have no letter, digit or "_" beside them.
bool stands_in(std::string_view shown, std::string_view piece) {
  for (size_t at = shown.find(piece); at != std::string_view::npos; at = shown.find(piece, at + 1)) {
    const size_t end = at + piece.size();
    const bool opens =
        at == 0 || !text::is_ascii_word_byte(piece.front()) || !text::is_ascii_word_byte(shown[at - 1]);
    const bool closes =
        end == shown.size() || !text::is_ascii_word_byte(piece.back()) || !text::is_ascii_word_byte(shown[end]);
    if (opens && closes) return true;
  }
  return false;
}

// Whether some piece that does not stand in `masked` stands in `shown`.
bool shown_by_definition(const std::vector<std::string_view>& pieces, std::string_view masked, std::string_view shown) {
  for (const std::string_view piece : pieces) {
    if (stands_in(shown, piece) && !stands_in(masked, piece)) return true;
  }
  return false;
}

TEST(HiddenPiecesTest, APieceStandsWhereNoWordByteGoesOnBesideItsWordEdges) {
  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;
    std::string_view masked;
    std::string_view shown;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"alone", {"hunter2"}, "password=[SEC]", "hunter2", true},
      {"between blanks", {"hunter2"}, "password=[SEC]", "x hunter2 y", true},
      {"between punctuation", {"hunter2"}, "password=[SEC]", "(hunter2).", true},
      {"inside a longer word", {"ab"}, "", "about", false},
      {"a word goes on after it", {"ab"}, "", "x abc", false},
      {"a word goes on before it", {"ab"}, "", "cab x", false},
      {"\"_\" is a word byte", {"ab"}, "", "x_ab", false},
      {"a later occurrence stands", {"ab"}, "", "about ab", true},
      {"an edge that is no word byte stands anywhere", {"-b1"}, "", "a-b1", true},
      {"an open end that is no word byte", {"b1-"}, "", "xb1-", false},
      {"a non-word edge beside a word", {"a-"}, "", "a-b", true},
      {"inner word edges must meet the text's", {"a-b"}, "", "xa-b", false},
      {"inner punctuation matched as it stands", {"a-b"}, "", "a_b", false},
      {"the masked text shows it", {"ci"}, "password=ci\nuser=ci", "user=ci", false},
      {"the masked text holds it only inside a word", {"cic"}, "log cicada", "cic", true},
      {"one of two is shown by the masked text", {"ci", "Qx7"}, "user=ci", "ci and Qx7", true},
      {"a piece inside another, shown alone", {"abcd", "bc"}, "", "x bc y", true},
      {"a piece inside another, inside a word", {"abcd", "bc"}, "", "xbcy", false},
      {"a prefix of a piece that fails late", {"aab", "ab"}, "", "aaab", false},
      {"a suffix reached through a failed prefix", {"aab", "ab"}, "", "a-aab", true},
      {"non-ASCII bytes", {"pässwort"}, "", "x pässwort y", true},
      {"none at all", {}, "", "anything", false},
      {"nothing to show in", {"x"}, "", "", false},
  };
  for (const Case& c : cases) {
    HiddenPieces pieces(c.pieces);
    pieces.set_aside_shown_in(c.masked);
    EXPECT_EQ(pieces.shown_in(c.shown), c.expected) << c.name;
    EXPECT_EQ(shown_by_definition(c.pieces, c.masked, c.shown), c.expected) << c.name << " (definition)";
  }
}

// Pieces and texts drawn from a few letters, digits and punctuation meet
// every kind of partial match and word edge: the automaton answers as the
// definition does.
TEST(HiddenPiecesTest, AnswersAsTheDefinitionOnDrawnTexts) {
  std::mt19937 draw(20240611);
  const std::string alphabet = "ab1_-. ";
  const auto drawn = [&](size_t most) {
    std::string s(std::uniform_int_distribution<size_t>(1, most)(draw), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(draw)];
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> owned;
    const size_t count = std::uniform_int_distribution<size_t>(1, 6)(draw);
    for (size_t i = 0; i < count; ++i) owned.push_back(drawn(5));
    const std::vector<std::string_view> pieces(owned.begin(), owned.end());
    const std::string masked = drawn(12), shown = drawn(16);
    HiddenPieces hidden(pieces);
    // Before anything is set aside, every piece counts.
    ASSERT_EQ(hidden.shown_in(shown), shown_by_definition(pieces, "", shown))
        << "shown \"" << shown << "\" first piece \"" << owned.front() << "\"";
    hidden.set_aside_shown_in(masked);
    ASSERT_EQ(hidden.shown_in(shown), shown_by_definition(pieces, masked, shown))
        << "masked \"" << masked << "\" shown \"" << shown << "\" first piece \"" << owned.front() << "\"";
  }
}

// Texts most of whose bytes start no piece: the walk passes over them from
// the root, and must still see the word edge before a piece that starts
// after them, and a piece that ends the text. Masked texts set aside add up.
TEST(HiddenPiecesTest, PassesOverBytesWhereNoPieceStartsAsTheDefinitionDoes) {
  std::mt19937 draw(20261216);
  const auto drawn = [&](std::string_view alphabet, size_t least, size_t most) {
    std::string s(std::uniform_int_distribution<size_t>(least, most)(draw), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(draw)];
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> owned;
    const size_t count = std::uniform_int_distribution<size_t>(1, 3)(draw);
    for (size_t i = 0; i < count; ++i) owned.push_back(drawn("a1-", 1, 1) + drawn("ab1_-.", 0, 3));
    const std::vector<std::string_view> pieces(owned.begin(), owned.end());
    const std::string masked = drawn("xyzab1_-. ", 1, 12), more = drawn("xyza1- ", 1, 12);
    const std::string shown = drawn("xyzxyz_. :ab1-", 1, 24);
    HiddenPieces hidden(pieces);
    ASSERT_EQ(hidden.shown_in(shown), shown_by_definition(pieces, "", shown)) << "shown \"" << shown << "\"";
    hidden.set_aside_shown_in(masked);
    hidden.set_aside_shown_in(more);
    ASSERT_EQ(hidden.shown_in(shown), shown_by_definition(pieces, masked + "\n" + more, shown))
        << "masked \"" << masked << "\" and \"" << more << "\" shown \"" << shown << "\"";
  }
}

// One long line hides a value per assignment: each is told apart from its
// neighbours wherever it stands, and one pass over the line answers.
TEST(HiddenPiecesTest, ManyPiecesOnOneLongLine) {
  std::vector<std::string> values;
  std::string masked, clean;
  for (int i = 0; i < 20000; ++i) {
    values.push_back("Qp1x" + std::to_string(i) + "Rk");
    masked += "password=[SEC] ";
    clean += "step " + std::to_string(i) + " done ";
  }
  const std::vector<std::string_view> pieces(values.begin(), values.end());
  HiddenPieces hidden(pieces);
  EXPECT_FALSE(hidden.shown_in(masked));
  EXPECT_TRUE(hidden.shown_in(clean + "Qp1x7Rk"));
  hidden.set_aside_shown_in(masked);
  EXPECT_FALSE(hidden.shown_in(clean));
  EXPECT_TRUE(hidden.shown_in(clean + "Qp1x19999Rk"));
  EXPECT_TRUE(hidden.shown_in("Qp1x0Rk " + clean));
  EXPECT_FALSE(hidden.shown_in(clean + "Qp1x19999Rk0"));
  EXPECT_FALSE(hidden.shown_in(clean + "Qp1x20000Rk"));
}

// The hashes' test before the automaton: false only where no piece stands.
// Pieces of every kind it reads apart (a word alone, a longer piece opening
// with a word byte or with another, a short one with punctuation), drawn
// from a few bytes so that prefixes meet, and texts drawn from the same: it
// says true wherever the definition finds a piece, and false on texts that
// hold no piece's first bytes.
TEST(HiddenPiecesTest, TheHashesTestMissesNoPieceThatStands) {
  std::mt19937 draw(20261217);
  const auto drawn = [&](std::string_view alphabet, size_t least, size_t most) {
    std::string s(std::uniform_int_distribution<size_t>(least, most)(draw), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(draw)];
    return s;
  };
  size_t stood = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> owned;
    const size_t count = std::uniform_int_distribution<size_t>(1, 5)(draw);
    for (size_t i = 0; i < count; ++i) owned.push_back(drawn("ab1_-.", 1, 11));
    // Pieces the text is built of, so that many stand somewhere.
    std::string shown;
    for (size_t i = 0, parts = std::uniform_int_distribution<size_t>(1, 6)(draw); i < parts; ++i) {
      shown += std::uniform_int_distribution<int>(0, 2)(draw) == 0 ? owned[i % owned.size()] : drawn("ab1_-. ", 0, 4);
    }
    const std::vector<std::string_view> pieces(owned.begin(), owned.end());
    const bool stands = shown_by_definition(pieces, "", shown);
    stood += stands ? 1 : 0;
    if (stands) {
      ASSERT_TRUE(may_show_any(pieces, shown)) << "shown \"" << shown << "\" first piece \"" << owned.front() << "\"";
    }
    ASSERT_EQ(HiddenPieces(pieces).shown_in(shown), stands);
  }
  EXPECT_GT(stood, 1000u);

  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;
    std::string_view shown;
    bool may;
  };
  const std::vector<Case> cases = {
      {"a word alone, as a word", {"hunter2"}, "x hunter2.", true},
      {"a word alone, inside a longer word", {"hunter2"}, "hunter22 xhunter2", false},
      {"a longer piece by its first eight bytes", {"dXNlcjpwYXNz=="}, "auth dXNlcjpwYXNz", true},
      {"a longer piece, its first bytes inside a word", {"dXNlcjpwYXNz=="}, "xdXNlcjpwYXNz==", false},
      {"a longer piece opening with punctuation", {"+/abcdefgh"}, "x+/abcdefgh", true},
      {"a short piece with punctuation", {"p@ss!"}, "my p@ss! here", true},
      {"a short piece with punctuation, absent", {"p@ss!"}, "my pass here", false},
      {"a masked text shows none", {"dXNlcjpwYXNz==", "hunter2", "p@ss!"}, "_auth=[SEC] password=[SEC]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_show_any(c.pieces, c.shown), c.may) << c.name;
    if (!c.may) {
      EXPECT_FALSE(HiddenPieces(c.pieces).shown_in(c.shown)) << c.name;
    }
  }
}

}  // namespace
}  // namespace quellarix::core::result_nets
