/*
 * Checks both ways a StreamReader hands out its text: line by line through an iterator, and in
 * pieces cut after line feeds for parallel work. The line tests compare every record's text, byte
 * offset, number and terminator with a table. The piece tests build large texts with lines_of,
 * split them and hand the result to expect_pieces_rejoin, which demands pieces without gaps or
 * overlaps. Records can borrow the reader's text, so a reader has to outlive what was taken from
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stream_reader/reader.hpp"

namespace quellarix::core::stream_reader {
namespace {

// Entry i of each vector describes line i. Offsets are in bytes and count terminators, so in
// "a\r\nb" the second line starts at 3.
struct LineCase {
  std::string text;
  std::vector<std::string> lines;
  std::vector<uint64_t> offsets;
  std::vector<std::string> terminators;
};

// A lone carriage return is content while a line feed still follows: "a\rb\nc" gives "a\rb" and
// "c", but in "a\nb\rc" it ends "b". A terminator at the very end opens no further empty line.
TEST(LineIteratorTest, LinesOffsetsAndTerminators) {
  const std::vector<LineCase> cases = {
      {"a\r\nb", {"a", "b"}, {0, 3}, {"\r\n", ""}},
      {"a\n\nb", {"a", "", "b"}, {0, 2, 3}, {"\n", "\n", ""}},
      {"a\n", {"a"}, {0}, {"\n"}},
      {"", {}, {}, {}},
      {"a\rb\nc", {"a\rb", "c"}, {0, 4}, {"\n", ""}},
      {"a\nb\rc", {"a", "b", "c"}, {0, 2, 4}, {"\n", "\r", ""}},
      {"\n", {""}, {0}, {"\n"}},
      {"x\r", {"x"}, {0}, {"\r"}},
      // Redraws of a progress line: each carriage return after the last line
      // feed ends a line.
      {"a\rb\rc", {"a", "b", "c"}, {0, 2, 4}, {"\r", "\r", ""}},
      {"a\nb\r\rc\r", {"a", "b", "", "c"}, {0, 2, 4, 5}, {"\n", "\r", "\r", "\r"}},
  };
  for (const auto& c : cases) {
    auto reader = StreamReader::from_str_owned(c.text);
    auto it = reader.iter_lines();
    std::vector<std::string> lines, terms;
    std::vector<uint64_t> offsets;
    uint64_t expected_line = 1;
    while (auto rec = it.next()) {
      lines.emplace_back(rec->text);
      offsets.push_back(rec->offset);
      // The terminator belongs to the record next() just returned, so it is read before the loop
      // advances.
      terms.emplace_back(it.last_terminator());
      EXPECT_EQ(rec->line_number, expected_line++);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(offsets, c.offsets) << c.text;
    EXPECT_EQ(terms, c.terminators) << c.text;
  }
}

TEST(LineIteratorTest, InvalidBytesAreReplaced) {
  // The literal is split because "\xffb" would be read as one longer hex escape.
  const std::string text = std::string("ok\n") + "a\xff" "b\n";
  auto reader = StreamReader::from_str_owned(text);
  auto it = reader.iter_lines();
  auto first = it.next();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->is_owned());
  auto second = it.next();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->is_owned());
  EXPECT_EQ(second->text, "a\xEF\xBF\xBD" "b");
  // A copy must view its own storage, not the original's.
  SliceInput copy = *second;
  // Destroys the original's storage; without this, a copy still viewing it would pass unnoticed.
  second.reset();
  EXPECT_EQ(copy.text, "a\xEF\xBF\xBD" "b");
}

// The width includes the line feed and must be at least 1, since width - 1 would wrap on 0.
std::string lines_of(size_t count, size_t width, char fill = 'x') {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    s.append(width - 1, fill);
    s.push_back('\n');
  }
  return s;
}

void expect_pieces_rejoin(const std::string& text, const std::vector<SliceInput>& pieces) {
  std::string joined;
  uint64_t line = 1;
  for (const auto& p : pieces) {
    EXPECT_FALSE(p.text.empty());
    EXPECT_EQ(p.offset, joined.size());
    EXPECT_EQ(p.line_number, line);
    joined.append(p.text);
    line += std::count(p.text.begin(), p.text.end(), '\n');
  }
  EXPECT_EQ(joined, text);
}

TEST(CountLineFeedsTest, CountsEveryLineFeedAndNothingElse) {
  struct Case {
    std::string text;
    size_t line_feeds;
  };
  const std::vector<Case> cases = {
      {"", 0},          {"a", 0},        {"\n", 1},     {"a\nb", 1},
      {"a\nb\n", 2},    {"\r\n\r\n", 2}, {"\r\r", 0},   {std::string("a\0\nb", 4), 1},
      {"\n\n\n", 3},    {"日本\n語\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(count_line_feeds(c.text), c.line_feeds) << c.text;
  // A view counts only its own bytes.
  const std::string text = "x\ny\nz\n";
  EXPECT_EQ(count_line_feeds(std::string_view(text).substr(0, 3)), 1u);
  EXPECT_EQ(count_line_feeds(std::string_view(text).substr(1, 4)), 2u);
}

TEST(SplitForParallelTest, EmptyTextGivesNoPiece) {
  EXPECT_TRUE(StreamReader::from_str_owned("").split_for_parallel(4).empty());
}

TEST(SplitForParallelTest, CountOneKeepsUpToFiveMiBTogether) {
  const std::string text = lines_of(5 * 1024 * 1024 / 64, 64);
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(1);
  ASSERT_EQ(pieces.size(), 1u);
  expect_pieces_rejoin(text, pieces);
}

// 5242880 is no multiple of 100, so each cut moves on to the next line end, at 5242900 bytes; two
// such pieces leave 2097100 for the third.
TEST(SplitForParallelTest, TwelveMiBGivesPiecesOfAboutFiveMiB) {
  const std::string text = lines_of(12 * 1024 * 1024 / 100, 100);
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(1);
  ASSERT_EQ(pieces.size(), 3u);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].text.back(), '\n');
    EXPECT_GE(pieces[i].text.size(), 5242880u);
    EXPECT_LT(pieces[i].text.size(), 5242880u + 100);
  }
  expect_pieces_rejoin(text, pieces);
}

// An eighth of 1 MiB is 128 KiB, below the floor, so four pieces come back instead of eight.
TEST(SplitForParallelTest, SmallTargetIsRaisedTo256KiB) {
  const std::string text = lines_of(1024 * 1024 / 32, 32);
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(8);
  EXPECT_EQ(pieces.size(), 4u);
  expect_pieces_rejoin(text, pieces);
}

// The only line feed is at byte 4, long before the first possible cut, so all 600005 bytes stay
// together.
TEST(SplitForParallelTest, NoLineFeedAfterTargetIsOnePiece) {
  std::string text = "head\n" + std::string(600000, 'z');
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(4);
  ASSERT_EQ(pieces.size(), 1u);
  expect_pieces_rejoin(text, pieces);
}

TEST(SplitForParallelTest, ContinuationLinesStayWithTheirPiece) {
  // 256 KiB of plain lines, then indented continuation lines right at the cut.
  std::string text = lines_of(262144 / 64, 64);
  for (int i = 0; i < 10; ++i) text += "\tat frame " + std::to_string(i) + "\n";
  text += lines_of(262144 / 64, 64);
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(8);
  ASSERT_GE(pieces.size(), 2u);
  // A cut at byte 262144 would fall just before "at frame 0"; it has to move past all ten indented
  // lines.
  EXPECT_NE(pieces[1].text.front(), '\t');
  EXPECT_TRUE(pieces[0].text.find("at frame 9\n") != std::string_view::npos);
  expect_pieces_rejoin(text, pieces);
}

TEST(SplitForParallelTest, OverlongContinuationRunLeavesTheCut) {
  std::string text = lines_of(262144 / 64, 64);
  // More indented lines than the extension limit (another 256 KiB) can hold.
  while (text.size() < 262144 * 3) text += "\tcontinued line of a very long stack trace\n";
  text += "end\n";
  const auto reader = StreamReader::from_str_owned(text);
  auto pieces = reader.split_for_parallel(8);
  ASSERT_GE(pieces.size(), 2u);
  // The cut falls back to the first line end at the target, 4096 lines of 64 bytes, though the
  // next piece then opens with a continuation line.
  EXPECT_EQ(pieces[0].text.size(), 262144u);
  expect_pieces_rejoin(text, pieces);
}

}  // namespace
}  // namespace quellarix::core::stream_reader
