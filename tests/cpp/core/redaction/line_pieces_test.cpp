#include "core/redaction/line_pieces.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "three_threads.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::on_three_threads;

std::vector<Span> one_walk(const regex::Regex& pattern, std::string_view text) {
  std::vector<Span> spans;
  for (const regex::Match& m : pattern.find_all(text)) spans.push_back({m.start, m.end});
  return spans;
}

TEST(LinePiecesTest, CutsAfterLineFeeds) {
  EXPECT_EQ(line_pieces("", 4), (std::vector<size_t>{0, 0}));
  EXPECT_EQ(line_pieces("no line feed at all", 4), (std::vector<size_t>{0, 19}));
  // Each piece holds at least the asked bytes and ends after a line feed.
  EXPECT_EQ(line_pieces("ab\ncd\nef\ngh\n", 4), (std::vector<size_t>{0, 6, 12}));
  EXPECT_EQ(line_pieces("ab\ncd\nef\ngh\n", 1), (std::vector<size_t>{0, 3, 6, 9, 12}));
  EXPECT_EQ(line_pieces("abcdef\ng\nh", 2), (std::vector<size_t>{0, 7, 9, 10}));

  EXPECT_EQ(past_line_feeds("a\nb\nc", 0, 0), 0u);
  EXPECT_EQ(past_line_feeds("a\nb\nc", 0, 1), 2u);
  EXPECT_EQ(past_line_feeds("a\nb\nc", 1, 2), 4u);
  EXPECT_EQ(past_line_feeds("a\nb\nc", 2, 2), 5u);
}

// Asked in order, the cursor answers as past_line_feeds does: positions one
// by one, in jumps over several line feeds, the same place twice, and past
// the text's end.
TEST(LinePiecesTest, LineFeedsAheadAnswersAsPastLineFeeds) {
  const std::vector<std::string> texts = {"", "no line feed", "\n", "a\nb\nc", "\n\n\nab\n\n", "x\ry\rz\n"};
  for (const std::string& text : texts) {
    for (size_t count = 0; count <= 4; ++count) {
      for (size_t stride = 1; stride <= 3; ++stride) {
        LineFeedsAhead ahead(text, count);
        for (size_t from = 0; from <= text.size() + 1; from += stride) {
          const size_t expected = past_line_feeds(text, from, count);
          EXPECT_EQ(ahead.past(from), expected) << '"' << text << "\" from " << from << " count " << count;
          EXPECT_EQ(ahead.past(from), expected) << '"' << text << "\" again from " << from << " count " << count;
        }
      }
    }
  }
}

// Texts of one unit repeated put matches against every line feed, so that
// whatever line feed a piece ends at, a match crosses it, ends at it or
// stands beside it; pieces of every size from one line up.
TEST(LinePiecesTest, PiecesFindWhatOneWalkFinds) {
  struct Case {
    const char* name;
    const char* pattern;
    size_t line_feeds;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"a name, its value on a later line", R"(key[ \n]{0,4}=[ \n]{0,4}[a-z]+)", 8, "key\n=\nvalue\n"},
      {"a match across every cut and one beside it", R"(key[ \n]{0,4}=[ \n]{0,4}[a-z]+)", 8,
       "x key = one\nkey\n=\n two\n"},
      // A piece whose first line ends a match of the line before finds a
      // match of its own that the one walk never makes: the one walk steps on
      // alone until the two meet.
      {"matches that overlap from either side", "a\nb|b\na", 1, "a\nb\n"},
      {"walks that keep apart for many lines", "a\nb|b\na", 1, "a\nb\na\nb\na\nb\nc\n"},
      {"a match of the most line feeds", "begin\n[^\n]*\n[^\n]*\nend", 3, "begin\nx\ny\nend\nend\n"},
      {"blank lines and carriage returns", R"(token\s{0,6}:\s{0,6}\S+)", 12, "token\r\n\r\n:\r\n v\r\n\n"},
      {"a match that ends with its line feed", "id[0-9]\n", 1, "id1\nid2\nx\n"},
      {"nothing at all", "key[ \n]*=", 4, "plain line\n"},
  };
  const regex::RunEach in_turn = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const regex::Regex pattern(c.pattern);
    std::string text;
    while (text.size() < 400) text += c.unit;
    const std::vector<Span> expected = one_walk(pattern, text);
    for (size_t bytes = 1; bytes <= 48; ++bytes) {
      const std::vector<size_t> cuts = line_pieces(text, bytes);
      ASSERT_EQ(matches_in_pieces(pattern, c.line_feeds, text, cuts, in_turn), expected) << bytes;
      ASSERT_EQ(matches_in_pieces(pattern, c.line_feeds, text, cuts, on_three_threads), expected) << bytes;
    }
  }
}

// Texts of random lines, cut at random sizes: the pieces find what one walk
// finds, and a piece marked as holding no match start is not walked.
TEST(LinePiecesTest, RandomTextsInPieces) {
  const regex::Regex pattern(R"((?:a|b)[ \n]{0,3}(?:=[ \n]{0,3})?[ab]{2,}|a\nb\n?a)");
  const std::vector<std::string> bits = {"a", "b", "=", " ", "\n", "\n", "ab", "x"};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += bits[rng() % bits.size()];
    const std::vector<Span> expected = one_walk(pattern, text);
    const std::vector<size_t> cuts = line_pieces(text, 1 + rng() % 8);
    ASSERT_EQ(matches_in_pieces(pattern, 8, text, cuts, {}), expected) << text;
    // Pieces where no match starts may be left out.
    std::vector<std::uint8_t> searched(cuts.size() - 1, 0);
    for (const Span& span : expected) {
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (span.start >= cuts[i] && span.start < cuts[i + 1]) searched[i] = 1;
      }
    }
    ASSERT_EQ(matches_in_pieces(pattern, 8, text, cuts, {}, searched), expected) << text;
  }
}

// Spans that run over cuts, masks longer and shorter than what they
// replace: each piece writes from where the spans before it left off.
TEST(LinePiecesTest, ReplacesSpansPieceByPiece) {
  const std::string text = "ab\ncd\nef\ngh\nij\n";
  const std::vector<Span> spans = {{1, 4}, {5, 11}, {12, 13}};
  const std::vector<std::string> masks = {"[1]", "", "[three]"};
  const std::string expected = "a[1]d\n[three]j\n";
  for (size_t bytes = 1; bytes <= 16; ++bytes) {
    const std::vector<size_t> cuts = line_pieces(text, bytes);
    EXPECT_EQ(replace_spans(text, spans, masks, cuts, on_three_threads), expected) << bytes;
    EXPECT_EQ(replace_spans(text, spans, masks, cuts, {}), expected) << bytes;
  }
  EXPECT_EQ(replace_spans(text, {}, {}, line_pieces(text, 3), {}), text);
}

// Texts of many pieces are written in groups of neighbouring pieces, each
// group about as many bytes: wherever a group ends, inside a span or beside
// one, the text is the one a single writer makes.
TEST(LinePiecesTest, ReplacesSpansInGroupsOfPieces) {
  std::string text;
  for (int i = 0; text.size() < 6000; ++i) text += "line " + std::to_string(i) + (i % 3 == 0 ? " long\n" : "\n");
  std::mt19937 rng(20261221);
  std::vector<Span> spans;
  std::vector<std::string> masks;
  for (size_t at = rng() % 20; at + 40 < text.size(); at += 1 + rng() % 60) {
    const size_t end = at + 1 + rng() % 30;
    spans.push_back({at, end});
    masks.push_back(std::string(rng() % 8, 'x'));
    at = end;
  }
  std::string expected;
  size_t copied = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    expected.append(text, copied, spans[k].start - copied).append(masks[k]);
    copied = spans[k].end;
  }
  expected.append(text, copied);
  for (size_t bytes = 1; bytes <= 64; bytes += 7) {
    const std::vector<size_t> cuts = line_pieces(text, bytes);
    ASSERT_GT(cuts.size(), kPieceGroups);
    EXPECT_EQ(replace_spans(text, spans, masks, cuts, on_three_threads), expected) << bytes;
  }
}

}  // namespace
}  // namespace quellarix::core::redaction
