/*
 * Checks how TextSlicer cuts a stream of lines into slices in line, paragraph and tag mode. Lines
 * go in one at a time with their terminator; finished slices are appended to an output list, and
 * flush hands out whatever is still pending, so a test needs both to see the full result. The
 * tests cover the type, line range, offset and ownership of slices, the size limits of paragraphs,
 * and the order in which tag rules are tried. The last test ties the modes together: joined slices
 * must give back the input byte for byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/stream_reader/reader.hpp"
#include "core/text_slicer/methods.hpp"
#include "line_record.hpp"

namespace quellarix::core::text_slicer {
namespace {

using slicer_test::rec;

using dictionary_manager::DictionaryManager;
using stream_reader::FileMetadata;
using stream_reader::SliceInput;
using stream_reader::StreamReader;

// Tag-mode slicers in these tests get an explicit (often empty) rule list, so
// the process-wide rules are never loaded here.
const std::vector<FrameworkDetectionConfig> kNoRules;

// Every slicer gets a dictionary manager of its own, so tests do not share references. The rule
// list is passed by address; kNoRules lives as long as the program, so it outlasts any slicer made
// here.
TextSlicer make_slicer(uint8_t mode, bool suppress = true) {
  TextSlicer slicer =
      TextSlicer::with_dict_manager(suppress, mode, std::make_shared<DictionaryManager>());
  slicer.use_framework_configs(&kNoRules);
  return slicer;
}

// Feeds every line of the reader, with its terminator, then flushes.
std::vector<Slice> slice_reader(TextSlicer& slicer, const StreamReader& reader) {
  std::vector<Slice> out;
  auto lines = reader.iter_lines();
  while (auto line = lines.next()) slicer.push_slices_by_mode(*line, lines.last_terminator(), out);
  // Without this flush the last paragraph or blank run would be missing, since in those modes it
  // stays pending until something ends it.
  for (Slice& s : slicer.flush()) out.push_back(std::move(s));
  return out;
}

std::string joined(const std::vector<Slice>& slices) {
  std::string out;
  for (const Slice& s : slices) out += s.content;
  return out;
}

struct Expected {
  std::string content;
  SliceType type;
  uint64_t start_line;
  uint64_t end_line;
};

void expect_slices(const std::vector<Slice>& got, const std::vector<Expected>& want,
                   const std::string& label) {
  // Guards the indexing below. A failed ASSERT returns from this helper only, so the calling test
  // goes on with its next case.
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].content, want[i].content) << label << " slice " << i;
    EXPECT_EQ(got[i].slice_type, want[i].type) << label << " slice " << i;
    EXPECT_EQ(got[i].start_line, want[i].start_line) << label << " slice " << i;
    EXPECT_EQ(got[i].end_line, want[i].end_line) << label << " slice " << i;
  }
}

// ---- The three modes ----------------------------------------------------------

TEST(TextSlicerModes, EachModeCutsTheSameInputItsOwnWay) {
  // Five lines: "a", "b", two blank ones and "c". That gives a paragraph of two lines, a blank run
  // longer than one, and a paragraph that only flush can end.
  const std::string input = "a\nb\n\n\nc\n";
  struct Case {
    std::string label;
    uint8_t mode;
    bool suppress;
    std::vector<Expected> want;
  };
  // With no markup and no rules, tag mode has nothing to tag and must cut exactly like paragraph
  // mode.
  const std::vector<Case> cases = {
      {"line mode",
       kLineMode,
       true,
       {{"a\n", SliceType::Line, 1, 1},
        {"b\n", SliceType::Line, 2, 2},
        {"\n", SliceType::Line, 3, 3},
        {"\n", SliceType::Line, 4, 4},
        {"c\n", SliceType::Line, 5, 5}}},
      // Blank lines end the paragraph; their run is one Line slice.
      {"paragraph, suppressed",
       kParagraphMode,
       true,
       {{"a\nb\n", SliceType::Paragraph, 1, 2},
        {"\n\n", SliceType::Line, 3, 4},
        {"c\n", SliceType::Paragraph, 5, 5}}},
      // Without suppression each blank line is a slice of its own.
      {"paragraph, newline slices",
       kParagraphMode,
       false,
       {{"a\nb\n", SliceType::Paragraph, 1, 2},
        {"\n", SliceType::Line, 3, 3},
        {"\n", SliceType::Line, 4, 4},
        {"c\n", SliceType::Paragraph, 5, 5}}},
      {"tag mode",
       kTagMode,
       true,
       {{"a\nb\n", SliceType::Paragraph, 1, 2},
        {"\n\n", SliceType::Line, 3, 4},
        {"c\n", SliceType::Paragraph, 5, 5}}},
  };
  for (const Case& c : cases) {
    auto reader = StreamReader::from_str_owned(input);
    TextSlicer slicer = make_slicer(c.mode, c.suppress);
    expect_slices(slice_reader(slicer, reader), c.want, c.label);
  }
}

TEST(TextSlicerModes, EveryModeValueFromTwoUpIsTagMode) {
  // The "diff --git" line tells the modes apart: paragraph mode would keep both lines in one
  // Paragraph slice, while tag mode cuts the second off as a GitDiffBlock.
  for (int mode : {2, 3, 128, 255}) {
    auto reader = StreamReader::from_str_owned("text\ndiff --git a/x b/x\n");
    TextSlicer slicer = make_slicer(static_cast<uint8_t>(mode));
    expect_slices(slice_reader(slicer, reader),
                  {{"text\n", SliceType::Paragraph, 1, 1},
                   {"diff --git a/x b/x\n", SliceType::GitDiffBlock, 2, 2}},
                  "mode " + std::to_string(mode));
  }
}

// In the reader's buffer the terminator follows its line directly, so one view can cover both and
// nothing is copied. Such slices are valid only while the reader's text is.
TEST(TextSlicerModes, LineModeBorrowsTheReadersTextWithItsTerminator) {
  auto reader = StreamReader::from_str_owned("first\r\nsecond");
  TextSlicer slicer = make_slicer(kLineMode);
  const std::vector<Slice> slices = slice_reader(slicer, reader);
  ASSERT_EQ(slices.size(), 2u);
  const std::string_view text = reader.text();
  // Comparing addresses proves the borrowing: each slice must lie wholly inside the reader's text,
  // which equal contents alone would not show.
  for (const Slice& s : slices) {
    EXPECT_FALSE(s.owns_content());
    EXPECT_GE(s.content.data(), text.data());
    EXPECT_LE(s.content.data() + s.content.size(), text.data() + text.size());
  }
  EXPECT_EQ(slices[0].content, "first\r\n");
  // The last line of the input has no terminator, and none is made up for it.
  EXPECT_EQ(slices[1].content, "second");
}

TEST(TextSlicerModes, OwnedRecordsAndDetachedTerminatorsAreCopied) {
  TextSlicer slicer = make_slicer(kLineMode);
  std::vector<Slice> out;
  {
    // The record and its string are gone when this block ends, while the slice is read afterwards,
    // so the slice has to hold the text itself.
    SliceInput owned(std::string("decoded line"), 0, 1, nullptr);
    slicer.push_slices_by_mode(owned, "\n", out);
  }
  const std::string buffer = "borrowed";
  // The "\r\n" does not lie behind the text in this buffer, so no single view can cover both and
  // the slicer has to build a copy. The offsets follow the pieces: "decoded line" and "\n" are 13
  // bytes, "borrowed" and "\r\n" 10 more, which puts the third record at 23.
  slicer.push_slices_by_mode(rec(buffer, 13, 2, nullptr), "\r\n", out);
  slicer.push_slices_by_mode(rec(buffer, 23, 3, nullptr), out);  // terminator unknown
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].owns_content());
  EXPECT_EQ(out[0].content, "decoded line\n");
  EXPECT_TRUE(out[1].owns_content());
  EXPECT_EQ(out[1].content, "borrowed\r\n");
  // A record pushed without naming its terminator gets "\n".
  EXPECT_EQ(out[2].content, "borrowed\n");
}

// A slice takes its source from the record being pushed when it is handed out. Flush gets no
// record, so its slices have no source even though their lines came from the same file.
TEST(TextSlicerModes, SlicesCarryTheRecordsSourceExceptThoseOfFlush) {
  FileMetadata file;
  file.path = "/var/log/build.log";
  TextSlicer slicer = make_slicer(kParagraphMode);
  std::vector<Slice> out;
  const std::vector<std::string> lines = {"one", "two", "", "three"};
  uint64_t offset = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    slicer.push_slices_by_mode(rec(lines[i], offset, i + 1, &file), "\n", out);
    // The extra byte is the "\n" passed with each push. The records therefore start at 0, 4, 8 and
    // 9, which are the offsets expected below.
    offset += lines[i].size() + 1;
  }
  ASSERT_EQ(out.size(), 2u);  // "one\ntwo\n" and the blank line "three" ended
  EXPECT_EQ(out[0].source, file.path);
  EXPECT_EQ(out[0].offset, 0u);
  EXPECT_EQ(out[1].content, "\n");
  EXPECT_EQ(out[1].source, file.path);
  EXPECT_EQ(out[1].offset, 8u);
  const std::vector<Slice> rest = slicer.flush();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].content, "three\n");
  EXPECT_EQ(rest[0].offset, 9u);
  EXPECT_FALSE(rest[0].source.has_value());
}

// ---- Paragraph mode -------------------------------------------------------------

TEST(TextSlicerParagraphs, BlankMeansOnlyWhiteSpaceAndParagraphLinesKeepTheirIndent) {
  // U+00A0 and U+3000 are White_Space, so those lines are blank as well.
  const std::string input = "  a\n\t  \nb\n\xC2\xA0\xE3\x80\x80\n  c\n";
  auto reader = StreamReader::from_str_owned(input);
  TextSlicer slicer = make_slicer(kParagraphMode);
  // White-space lines separate paragraphs, but they come out with their bytes unchanged. Each is a
  // Line slice of its own because the paragraph "b" stands between them.
  expect_slices(slice_reader(slicer, reader),
                {{"  a\n", SliceType::Paragraph, 1, 1},
                 {"\t  \n", SliceType::Line, 2, 2},
                 {"b\n", SliceType::Paragraph, 3, 3},
                 {"\xC2\xA0\xE3\x80\x80\n", SliceType::Line, 4, 4},
                 {"  c\n", SliceType::Paragraph, 5, 5}},
                "white space");
}

TEST(TextSlicerParagraphs, TheTwoThousandthLineEndsItsParagraph) {
  std::string input;
  for (int i = 0; i < 2001; ++i) input += "x\n";
  auto reader = StreamReader::from_str_owned(input);
  TextSlicer slicer = make_slicer(kParagraphMode);
  std::vector<Slice> out;
  auto lines = reader.iter_lines();
  std::vector<size_t> emitted_at;  // line numbers whose push handed out a slice
  while (auto line = lines.next()) {
    // Comparing the size before and after each push shows which push handed out a slice, which the
    // final list cannot tell.
    const size_t before = out.size();
    slicer.push_slices_by_mode(*line, lines.last_terminator(), out);
    if (out.size() != before) emitted_at.push_back(line->line_number);
  }
  EXPECT_EQ(emitted_at, std::vector<size_t>{2000});
  for (Slice& s : slicer.flush()) out.push_back(std::move(s));
  ASSERT_EQ(out.size(), 2u);  // no separator slice between the two
  EXPECT_EQ(out[0].start_line, 1u);
  EXPECT_EQ(out[0].end_line, 2000u);
  // 2000 lines of "x" and "\n" make 4000 bytes, which is also the offset where the second
  // paragraph starts.
  EXPECT_EQ(out[0].content.size(), 4000u);
  EXPECT_EQ(out[1].start_line, 2001u);
  EXPECT_EQ(out[1].end_line, 2001u);
  EXPECT_EQ(out[1].offset, 4000u);
}

// A paragraph's byte count is its lines plus one per line break between them,
// whatever the terminators, so the cut falls on the same line for LF and CRLF.
TEST(TextSlicerParagraphs, TheLineThatReachesTheByteLimitEndsTheParagraph) {
  struct Case {
    std::string label;
    std::vector<size_t> line_sizes;
    uint64_t cut_line;  // 0: no cut before flush
  };
  const std::vector<Case> cases = {
      // 127 * 1023 + 1024 + 127 separators = 131072 exactly.
      {"reaches exactly", [] { std::vector<size_t> v(127, 1023); v.push_back(1024); return v; }(), 128},
      {"one byte short", std::vector<size_t>(128, 1023), 0},
      {"passes the limit", std::vector<size_t>(140, 1000), 131},
      {"one huge line", {131072}, 1},
      {"one line a byte short", {131071}, 0},
  };
  for (const Case& c : cases) {
    // Both terminators must cut at the same line. Counting the real bytes of "\r\n" would move the
    // CRLF cut to an earlier line.
    for (const std::string terminator : {"\n", "\r\n"}) {
      std::string input;
      for (size_t i = 0; i < c.line_sizes.size(); ++i) {
        input += std::string(c.line_sizes[i], static_cast<char>('a' + i % 26)) + terminator;
      }
      auto reader = StreamReader::from_str_owned(input);
      TextSlicer slicer = make_slicer(kParagraphMode);
      std::vector<Slice> out;
      auto lines = reader.iter_lines();
      while (auto line = lines.next()) slicer.push_slices_by_mode(*line, lines.last_terminator(), out);
      const std::string label = c.label + (terminator == "\n" ? " LF" : " CRLF");
      // Zero means the paragraph stayed under the limit, so nothing may come out before flush.
      if (c.cut_line == 0) {
        EXPECT_TRUE(out.empty()) << label;
      } else {
        ASSERT_EQ(out.size(), 1u) << label;
        EXPECT_EQ(out[0].start_line, 1u) << label;
        EXPECT_EQ(out[0].end_line, c.cut_line) << label;
        EXPECT_EQ(out[0].slice_type, SliceType::Paragraph) << label;
      }
      for (Slice& s : slicer.flush()) out.push_back(std::move(s));
      // The line that reaches the limit stays in the paragraph it ends, and the lines after it
      // come with flush, so nothing is lost or doubled at the cut.
      EXPECT_EQ(joined(out), input) << label;
    }
  }
}

TEST(TextSlicerParagraphs, ALongRunOfBlankLinesIsCutAtTheLineLimit) {
  const std::string input = "a\n" + std::string(4500, '\n') + "b\n";
  auto reader = StreamReader::from_str_owned(input);
  TextSlicer slicer = make_slicer(kParagraphMode);
  expect_slices(slice_reader(slicer, reader),
                {{"a\n", SliceType::Paragraph, 1, 1},
                 {std::string(2000, '\n'), SliceType::Line, 2, 2001},
                 {std::string(2000, '\n'), SliceType::Line, 2002, 4001},
                 {std::string(500, '\n'), SliceType::Line, 4002, 4501},
                 {"b\n", SliceType::Paragraph, 4502, 4502}},
                "blank run");
}

TEST(TextSlicerParagraphs, FlushHandsOutWhatIsPendingAndLeavesTheSlicerReusable) {
  TextSlicer slicer = make_slicer(kParagraphMode);
  // Flushing a slicer that has seen no lines is allowed and gives no slices.
  EXPECT_TRUE(slicer.flush().empty());

  std::vector<Slice> out;
  slicer.push_slices_by_mode(rec("x", 0, 7, nullptr), "\n", out);
  slicer.push_slices_by_mode(rec("y", 2, 8, nullptr), "", out);
  EXPECT_TRUE(out.empty());
  std::vector<Slice> first = slicer.flush();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].content, "x\ny");
  EXPECT_EQ(first[0].start_line, 7u);
  EXPECT_EQ(first[0].end_line, 8u);
  EXPECT_EQ(first[0].offset, 0u);
  // The first flush has emptied the slicer, so a second one in a row must not hand out the
  // paragraph again.
  EXPECT_TRUE(slicer.flush().empty());

  // A flush between records cuts there; a pending blank run is flushed too.
  slicer.push_slices_by_mode(rec("", 3, 9, nullptr), "\n", out);
  // A line with one space continues the blank run that the line before it began, and the space is
  // kept in the slice.
  slicer.push_slices_by_mode(rec(" ", 4, 10, nullptr), "\n", out);
  std::vector<Slice> second = slicer.flush();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].content, "\n \n");
  EXPECT_EQ(second[0].slice_type, SliceType::Line);
  EXPECT_EQ(second[0].start_line, 9u);
  EXPECT_EQ(second[0].end_line, 10u);
  slicer.push_slices_by_mode(rec("z", 6, 11, nullptr), "\n", out);
  std::vector<Slice> third = slicer.flush();
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].content, "z\n");
  // Flush resets what is pending but not the id counter, so ids keep rising over the life of a
  // slicer.
  EXPECT_GT(third[0].id, second[0].id);
  EXPECT_GT(second[0].id, first[0].id);
}

// The same reader is walked twice, once per setting. Suppression decides how blank lines are
// grouped, but it must change neither the scan of paragraphs nor the lack of flags on blank
// slices.
TEST(TextSlicerParagraphs, BlankSlicesCarryNoFlagsButParagraphsAreScanned) {
  auto reader = StreamReader::from_str_owned("see /etc/hosts\n\n[2024-01-01T00:00:00Z] up\n");
  for (bool suppress : {true, false}) {
    TextSlicer slicer = make_slicer(kParagraphMode, suppress);
    const std::vector<Slice> slices = slice_reader(slicer, reader);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_TRUE(slices[0].has_path);
    EXPECT_EQ(slices[1].flags(), SpecialContentFlags{});
    EXPECT_TRUE(slices[1].owns_content());
    EXPECT_TRUE(slices[2].has_log_header);
  }
}

// ---- Tag mode --------------------------------------------------------------------

TEST(TextSlicerTags, LineKindsOfTheTagTests) {
  struct Case {
    std::string line;
    SliceType type;
  };
  // Leading white space is skipped when tags are tried, so "  <html>" is HtmlBlock although its
  // indent alone would make it CodeBlock. The diff test needs its full prefix; "diff --gi" falls
  // through to Paragraph like any other text.
  const std::vector<Case> cases = {
      {"  <html>", SliceType::HtmlBlock},
      {"<!DOCTYPE html>", SliceType::HtmlBlock},
      {"<?xml version=\"1.0\"?>", SliceType::XmlBlock},
      {"<svg width=\"4\">", SliceType::HtmlBlock},
      {"Hello ${name}", SliceType::HtmlBlock},
      {"value #{expr}", SliceType::HtmlBlock},
      {"<br/>", SliceType::HtmlBlock},
      {"<ns:element attr=1>", SliceType::HtmlBlock},
      {"x &amp; y", SliceType::HtmlBlock},
      {"&#39;quoted&#39;", SliceType::HtmlBlock},
      {"diff --git a/x b/x", SliceType::GitDiffBlock},
      {"    let x = 1;", SliceType::CodeBlock},
      {"\tmore();", SliceType::CodeBlock},
      {"\t<html>", SliceType::HtmlBlock},  // tags are tried before the indent
      {"<HTML>", SliceType::Paragraph},    // prefix tests are case-sensitive
      {"key: <b>", SliceType::Paragraph},  // "<" only after the first ":"
      {"diff --gi", SliceType::Paragraph},
      {"plain words", SliceType::Paragraph},
  };
  for (const Case& c : cases) {
    TextSlicer slicer = make_slicer(kTagMode);
    std::vector<Slice> out;
    slicer.push_slices_by_mode(SliceInput(c.line, 0, 1, nullptr), "\n", out);
    // A tagged line and a plain one may come out at different moments, so the slices of push and
    // flush are gathered before they are counted.
    for (Slice& s : slicer.flush()) out.push_back(std::move(s));
    ASSERT_EQ(out.size(), 1u) << c.line;
    EXPECT_EQ(out[0].slice_type, c.type) << c.line;
    EXPECT_EQ(out[0].content, c.line + "\n") << c.line;
  }
}

TEST(TextSlicerTags, TaggedLinesCutTheParagraphSoSlicesFollowInputOrder) {
  auto reader = StreamReader::from_str_owned("a\n  code\nb\n\n<html>\n\n\n  more\n");
  TextSlicer slicer = make_slicer(kTagMode);
  const std::vector<Slice> slices = slice_reader(slicer, reader);
  expect_slices(slices,
                {{"a\n", SliceType::Paragraph, 1, 1},
                 {"  code\n", SliceType::CodeBlock, 2, 2},
                 {"b\n", SliceType::Paragraph, 3, 3},
                 {"\n", SliceType::Line, 4, 4},
                 {"<html>\n", SliceType::HtmlBlock, 5, 5},
                 {"\n\n", SliceType::Line, 6, 7},
                 {"  more\n", SliceType::CodeBlock, 8, 8}},
                "tag order");
  // Ids rise in the order of output, so sorting slices by id gives the input order.
  for (size_t i = 1; i < slices.size(); ++i) EXPECT_GT(slices[i].id, slices[i - 1].id);
}

TEST(TextSlicerTags, FrameworkRulesApplyInListOrderBetweenMarkupAndEntities) {
  FeaturePattern vif{FeaturePatternType::Contains, "v-if=", std::nullopt};
  FeaturePattern moustache{FeaturePatternType::PairedDelimiters, "{{", "}}"};
  FeaturePattern entity{FeaturePatternType::Contains, "&amp;", std::nullopt};
  // The first two rules overlap on purpose, since both accept "v-if=", so a line holding it shows
  // which rule is asked first. The priorities fall from 30 to 10 along the list, so list order and
  // priority order agree here.
  const std::vector<FrameworkDetectionConfig> rules = {
      {{DetectionRule{DetectionRule::Kind::Any, {vif}, {}, {}}}, "vue", SliceType::VueComponent, 30},
      {{DetectionRule{DetectionRule::Kind::Any, {moustache, vif}, {}, {}}},
       "handlebars", SliceType::HandlebarsTemplate, 20},
      {{DetectionRule{DetectionRule::Kind::All, {entity}, {}, {}}}, "entity", SliceType::BladeTemplate, 10},
  };
  struct Case {
    std::string line;
    SliceType type;
  };
  const std::vector<Case> cases = {
      {"<div v-if=\"shown\">", SliceType::VueComponent},
      {"{{ title }} v-if=", SliceType::VueComponent},  // first matching rule wins
      {"{{ title }}", SliceType::HandlebarsTemplate},
      {"a &amp; b", SliceType::BladeTemplate},        // rules come before entities
      {"<x:y v-if=1>", SliceType::HtmlBlock},         // markup comes before rules
      {"{{ unclosed", SliceType::Paragraph},
  };
  for (const Case& c : cases) {
    TextSlicer slicer = make_slicer(kTagMode);
    // Replaces the empty list set by make_slicer and has to happen before the first push. The
    // rules are declared outside the loop and so outlive every slicer that points to them.
    slicer.use_framework_configs(&rules);
    std::vector<Slice> out;
    slicer.push_slices_by_mode(SliceInput(c.line, 0, 1, nullptr), "\n", out);
    for (Slice& s : slicer.flush()) out.push_back(std::move(s));
    ASSERT_EQ(out.size(), 1u) << c.line;
    EXPECT_EQ(out[0].slice_type, c.type) << c.line;
  }
}

// ---- Rejoining -------------------------------------------------------------------

// The contents of all slices, in the order handed out, give back the input;
// each slice starts where the previous one ended, in bytes and in lines.
TEST(TextSlicerRejoin, SlicesJoinedGiveBackTheInputInEveryMode) {
  std::string long_paragraphs;
  // Line index 2099 is the only blank one. The 2099 lines before it pass the 2000-line limit, so
  // this input has a forced cut, a short remainder of 99 lines, a blank line and then 200 more
  // lines.
  for (int i = 0; i < 2300; ++i) long_paragraphs += (i % 2100 == 2099) ? "\r\n" : "line " + std::to_string(i) + "\n";
  // The inputs mix LF, CRLF and lone CR, ends with and without a terminator, and text that is all
  // white space. The last one opens with a line of 140000 bytes, which is over the paragraph limit
  // by itself.
  const std::vector<std::string> inputs = {
      "",
      "a",
      "a\n",
      "\n",
      "\n\n\n",
      "a\nb\n\n\nc\n",
      "a\nb\n\n\nc",
      "\n  a  \n\n",
      "a\r\nb\r\n\r\nc",
      "a\r\n\r\n\r\nb\r\n",
      "a\rb\r\rc\r",
      "x\r\n\ny\n  \r\nz",
      "  \t \n\t\n",
      "<html>\n  body\n\n&amp; text\ndiff --git a/x b/x\n+added\n",
      "/usr/bin/gcc -DDEBUG -O2 -c main.c -o main.o\n\n    at Foo.bar(Foo.java:1)\n",
      "caf\xC3\xA9\n\xE2\x80\x83\n\xE6\x97\xA5\xE6\x9C\xAC",
      long_paragraphs,
      std::string(140000, 'w') + "\n" + std::string(10, 'v'),
  };
  struct Mode {
    uint8_t mode;
    bool suppress;
  };
  // Line mode runs with one setting only; suppression concerns the grouping of blank lines, which
  // the other two modes do.
  for (Mode m : {Mode{kLineMode, true}, Mode{kParagraphMode, true}, Mode{kParagraphMode, false},
                 Mode{kTagMode, true}, Mode{kTagMode, false}}) {
    for (const std::string& input : inputs) {
      const std::string label = "mode " + std::to_string(m.mode) + (m.suppress ? " suppressed" : "") +
                                " input of " + std::to_string(input.size()) + " bytes: " +
                                input.substr(0, 40);
      auto reader = StreamReader::from_str_owned(input);
      TextSlicer slicer = make_slicer(m.mode, m.suppress);
      const std::vector<Slice> slices = slice_reader(slicer, reader);
      // Equal text alone would not catch wrong positions, so the loop below checks offsets and
      // line numbers as well.
      EXPECT_EQ(joined(slices), input) << label;
      uint64_t offset = 0;
      uint64_t next_line = 1;
      for (const Slice& s : slices) {
        // No slice may be empty, so an empty input has to give no slices at all.
        EXPECT_FALSE(s.content.empty()) << label;
        EXPECT_EQ(s.offset, offset) << label;
        EXPECT_EQ(s.start_line, next_line) << label;
        EXPECT_GE(s.end_line, s.start_line) << label;
        // Content includes its terminators, so adding its size leads to the first byte of the next
        // slice. A gap or an overlap shows up at the next comparison.
        offset += s.content.size();
        // The end line is included in the slice, so the next one starts one line later.
        next_line = s.end_line + 1;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::core::text_slicer
