/*
 * Checks how a text is scanned for paths, compiler flags, compile commands, stack frames and log
 * headers, and what the scan registers in a DictionaryManager. Some tests call the scan directly;
 * others go through a TextSlicer to show which text it passes on. A randomized test holds the
 * hand-written scans against the regular expressions they must agree with. Tests that look at
 * registrations start each case with a fresh manager, so expected references can count from $M1
 * and $C1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary_manager/manager.hpp"
#include "core/stream_reader/reader.hpp"
#include "core/text_slicer/methods.hpp"
#include "line_record.hpp"
#include "../../text_builders.hpp"

namespace quellarix::core::text_slicer {
namespace {

using slicer_test::rec;

using dictionary_engine::StringMap;
using dictionary_manager::DictionaryManager;
using methods::detect_and_add_special_content;

// The order of the five arguments is the field order of SpecialContentFlags. They are all bool, so
// two swapped arguments would still compile and quietly change what a case expects.
SpecialContentFlags flags(bool path, bool macros, bool command, bool trace, bool header) {
  return SpecialContentFlags{path, macros, command, trace, header};
}

// The registered macros in reference order ($M1, $M2, ...).
std::vector<std::string> registered_macros(const DictionaryManager& m) {
  std::vector<std::string> out;
  // Has no upper bound: the walk ends at the first number without an entry, so it relies on
  // references being numbered from 1 without gaps.
  for (int i = 1;; ++i) {
    auto entry = m.find_reference("$M" + std::to_string(i));
    if (!entry) return out;
    out.push_back(entry->text);
  }
}

// The flags and the registrations are separate results. A text can have has_macros set and
// register no macro at all, so each case states both.
TEST(SpecialContent, FlagsAndRegistrationsPerText) {
  struct Case {
    std::string text;
    SpecialContentFlags want;
    std::vector<std::string> macros;  // registered, in order (texts of 10+ bytes)
    StringMap commands;
  };
  const std::string gcc_line = "/usr/bin/gcc -DDEBUG -O2 -c main.c -o main.o";
  const std::string cross_line = "x86_64-linux-gnu-gcc -fomit-frame-pointer -c a.c -o a.o";
  // The 10-byte limit explains the macro lists: "-DDEBUG" has 7 bytes and "-Wall" 5, so they only
  // set the flag, while "-DFEATURE_FLAG=1" with 16 and "-fomit-frame-pointer" with 20 get
  // references. A command is registered as the whole text, including a log timestamp in front of
  // it. The header itself has to start at the first byte and needs the "T" between date and time.
  // "attribute" begins with "at" but has no space after it, so it is no stack frame.
  const std::vector<Case> cases = {
      // -DDEBUG and -O2 are found but are too short to get references.
      {gcc_line, flags(true, true, true, false, false), {}, {{"$C1", gcc_line}}},
      // No path or target prefix before the compiler name: not a command.
      {"gcc -c main.c -o main.o", flags(false, false, false, false, false), {}, {}},
      {cross_line, flags(false, true, true, false, false), {"-fomit-frame-pointer"}, {{"$C1", cross_line}}},
      // The pattern wants something between the compiler and "-c".
      {"/usr/bin/gcc -c main.c -o main.o", flags(true, false, false, false, false), {}, {}},
      {"[2024-01-01T00:00:00Z] /opt/bin/g++ -O1 -c x.cc -o x.o",
       flags(true, true, true, false, true), {},
       {{"$C1", "[2024-01-01T00:00:00Z] /opt/bin/g++ -O1 -c x.cc -o x.o"}}},
      // Every flag in order, repeats included (a repeat keeps its reference).
      {"cc -DFEATURE_FLAG=1 -fomit-frame-pointer -DFEATURE_FLAG=1 -Wall",
       flags(false, true, false, false, false), {"-DFEATURE_FLAG=1", "-fomit-frame-pointer"}, {}},
      {"C:\\temp", flags(true, false, false, false, false), {}, {}},
      {"a:b", flags(false, false, false, false, false), {}, {}},
      {"ab:c", flags(false, false, false, false, false), {}, {}},
      {"[2024-01-01T00:00:00Z] started", flags(false, false, false, false, true), {}, {}},
      {" [2024-01-01T00:00:00Z] started", flags(false, false, false, false, false), {}, {}},
      {"[2024-01-01 00:00:00Z] started", flags(false, false, false, false, false), {}, {}},
      {"    at com.example.Foo.bar(Foo.java:42)", flags(false, false, false, true, false), {}, {}},
      {"panic in main.run", flags(false, false, false, true, false), {}, {}},
      {"attribute", flags(false, false, false, false, false), {}, {}},
      {"hello world", flags(false, false, false, false, false), {}, {}},
      {"", flags(false, false, false, false, false), {}, {}},
  };
  for (const Case& c : cases) {
    auto manager = std::make_shared<DictionaryManager>();
    EXPECT_EQ(detect_and_add_special_content(c.text, manager.get()), c.want) << c.text;
    EXPECT_EQ(registered_macros(*manager), c.macros) << c.text;
    // The compile commands, keyed $C1 and so on, are found in the map that the snapshot calls
    // flags.
    EXPECT_EQ(manager->snapshot().flags, c.commands) << c.text;
  }
}

// The first text is the compiler line that sets path, macros and command when a manager is passed;
// with null only the path remains. The log header and the stack frame go unreported in the same
// way.
TEST(SpecialContent, WithoutAManagerOnlyThePathIsLookedFor) {
  const std::vector<std::pair<std::string, SpecialContentFlags>> cases = {
      {"/usr/bin/gcc -DDEBUG -O2 -c main.c -o main.o", flags(true, false, false, false, false)},
      {"[2024-01-01T00:00:00Z] started", flags(false, false, false, false, false)},
      {"    at Foo.bar(Foo.java:1)", flags(false, false, false, false, false)},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(detect_and_add_special_content(text, nullptr), want) << text;
  }
}

// The compiler patterns anchor at the start of the whole text and "\s" spans
// line breaks, so a paragraph is scanned as one text: its lines joined by
// "\n", whatever the input's terminators were.
TEST(SpecialContent, AParagraphIsScannedAsItsLinesJoinedByLineFeeds) {
  struct Case {
    std::string label;
    std::vector<std::string> lines;
    std::string terminator;
    SpecialContentFlags want;
    StringMap commands;
  };
  // In the split command neither line is a command alone; the match needs the compiler from the
  // first and "-c" from the second. All three terminators must register the same text with "\n" in
  // the middle, so one command gets one form whatever its source file used.
  const std::vector<Case> cases = {
      {"command split over lines, LF", {"/usr/bin/gcc -DLEVEL=3", "-c a.c -o a.o"}, "\n",
       flags(true, true, true, false, false), {{"$C1", "/usr/bin/gcc -DLEVEL=3\n-c a.c -o a.o"}}},
      {"command split over lines, CRLF", {"/usr/bin/gcc -DLEVEL=3", "-c a.c -o a.o"}, "\r\n",
       flags(true, true, true, false, false), {{"$C1", "/usr/bin/gcc -DLEVEL=3\n-c a.c -o a.o"}}},
      {"command split over lines, CR", {"/usr/bin/gcc -DLEVEL=3", "-c a.c -o a.o"}, "\r",
       flags(true, true, true, false, false), {{"$C1", "/usr/bin/gcc -DLEVEL=3\n-c a.c -o a.o"}}},
      // (A first line holding "ld" or "gcc" would itself start a command.)
      {"command after the first line", {"compiling", "/usr/bin/gcc -O2 -c a.c -o a.o"}, "\n",
       flags(true, true, false, false, false), {}},
      {"command in a first line that holds ld", {"build", "/usr/bin/gcc -O2 -c a.c -o a.o"}, "\n",
       flags(true, true, true, false, false), {{"$C1", "build\n/usr/bin/gcc -O2 -c a.c -o a.o"}}},
      {"log header only at the start", {"boot", "[2024-01-01T00:00:00Z] up"}, "\r\n",
       flags(false, false, false, false, false), {}},
  };
  for (const Case& c : cases) {
    auto manager = std::make_shared<DictionaryManager>();
    TextSlicer slicer = TextSlicer::with_dict_manager(true, kParagraphMode, manager);
    std::vector<Slice> out;
    std::string input;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The offset is the size of the input built so far, so the push has to come before the line
      // is appended below.
      slicer.push_slices_by_mode(rec(c.lines[i], input.size(), i + 1, nullptr),
                                 c.terminator, out);
      input += c.lines[i] + c.terminator;
    }
    for (Slice& s : slicer.flush()) out.push_back(std::move(s));
    // No case holds a blank line, so nothing ends the paragraph early and all its lines arrive as
    // one slice from flush.
    ASSERT_EQ(out.size(), 1u) << c.label;
    // The slice keeps the input's own terminators, even though the text that was scanned and
    // registered has "\n" in their place.
    EXPECT_EQ(out[0].content, input) << c.label;
    EXPECT_EQ(out[0].flags(), c.want) << c.label;
    EXPECT_EQ(manager->snapshot().flags, c.commands) << c.label;
  }
}

TEST(SpecialContent, OneLineSlicesAreScannedWithoutTheirTerminator) {
  auto manager = std::make_shared<DictionaryManager>();
  TextSlicer slicer = TextSlicer::with_dict_manager(true, kLineMode, manager);
  std::vector<Slice> out;
  const std::string line = "/usr/bin/gcc -O2 -c main.c -o main.o";
  // The terminator travels beside the line, not inside it. The registered command must therefore
  // equal the bare line, without "\r\n". Line mode hands the slice out on this push, so no flush
  // is needed.
  slicer.push_slices_by_mode(stream_reader::SliceInput(line, 0, 1, nullptr), "\r\n", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].has_compile_command);
  EXPECT_EQ(manager->snapshot().flags, (StringMap{{"$C1", line}}));
}

// The byte tests in front of the flag and command patterns never turn away a
// text the pattern matches, and the scans standing in for the flag and
// stack-frame patterns find what the patterns find: compiler lines, frames
// and their near misses, edited at random with the bytes the patterns turn
// on.
TEST(SpecialContent, ScansAgreeWithThePatterns) {
  // Besides real compiler lines and frames there are near misses such as "re-open" and "x-small",
  // and spaces or marks outside ASCII. The literal with "frame" is split in two because a hex
  // escape takes every hex digit that follows, and the "f" would become part of it.
  const std::vector<std::string> lines = {
      "/usr/bin/gcc -DDEBUG -O2 -c main.c -o main.o",
      "x86_64-linux-gnu-gcc -fomit-frame-pointer -pipe -std=c11 -c a.c -o a.o",
      "clang++ -Wall -Wextra -fPIC -I/usr/include -L/lib -lm -Uold -mavx2 -Oz",
      "[2024-01-01T00:00:00Z] /opt/bin/g++ -O1 -c x.cc -o x.o",
      "re-open the self-signed top-most x-small pre-process file -- -s -o",
      "2024-03-01 12:00:00 -0700 ld -r\t-c\t-o out",
      "-D\xc3\xa9t\xc3\xa9 -W\xe2\x82\xac -o\xcc\x81x",
      "    at com.example.Foo.bar(Foo.java:42) in <module> at\t[x] in\v::y",
      "Exception in thread \"main\" at  (Main.java) in\xc2\xa0x at\xe2\x80\x83y",
      "-DA-DB-Wall-Wextra-fPIC-fomit-frame-pointer-pipe-std=c++17-O3z-Os-std=-O-p",
      "look at - this, in . that; then at\tfoo",
      "at \xc2\xa0" "frame in \xe2\x80\x83" "x",
      "a lot at  stake in this long line, in which at-least one word at :the end in ()  sat in at, at [x]",
  };
  // Edits use single bytes, whole tokens and complete multi-byte characters, so they can both
  // build and break a match.
  const std::vector<std::string> pieces = {"-", "D", "I", "U", "L", "f", "W", "o", "m", "s", "O", "p", "c",
                                           "z", "1", "=", "+", ".", "_", " ", "\t", "\n", "\xc3\xa9", "gcc",
                                           "ld", "std=", "Wall", "-c ", "-o ", "at", "in", "at ", "in ",
                                           "\v", "(", ")", "[", "]", "<", ">", ":", "\xc2\xa0", "\xe2\x80\x83",
                                           "\xcc\x81", "pipe"};
  // A fixed seed keeps a failure repeatable. The generator is shared by all lines, so adding or
  // moving a line changes the edits of those after it.
  std::mt19937 rng(5);
  for (const std::string& line : lines) {
    for (int i = 0; i < 3000; ++i) {
      // The first round takes the line unedited, so each sample is also checked as written.
      const std::string text = i == 0 ? line : test_support::edit_with_pieces(line, pieces, rng);
      std::vector<std::string> macros;
      for (const regex::Match& m : methods::macro_re().find_all(text)) macros.emplace_back(m.text);
      // This check runs one way only. The byte test may say yes to a text without a flag, which
      // merely costs a pattern run, but a no for a text that has one would lose the flag.
      if (!macros.empty()) {
        ASSERT_TRUE(methods::may_hold_macro(text)) << text;
      }
      // Here agreement has to be exact: the same texts in the same order, repeats included.
      ASSERT_EQ(methods::macro_texts(text), macros) << text;
      // The pattern alone is not the reference. The text must also hold "at " or "in " with a
      // plain space somewhere, so a text whose only "at" is followed by a tab counts as having no
      // frame, whatever the pattern says.
      const bool frame = (text.find("at ") != std::string::npos || text.find("in ") != std::string::npos) &&
                         methods::stack_trace_re().is_match(text);
      ASSERT_EQ(methods::has_stack_trace_text(text), frame) << text;
      const bool command = !methods::compile_cmd_re().find_all(text).empty();
      if (command) {
        ASSERT_TRUE(methods::may_hold_compile_command(text)) << text;
      }
      // The scan of a slice reaches the same answers through its own walk.
      DictionaryManager manager;
      // A manager is needed here, because without one just the path would be looked for and the
      // three comparisons below would mean nothing.
      const SpecialContentFlags flags = methods::detect_and_add_special_content(text, &manager);
      ASSERT_EQ(flags.has_macros, !macros.empty()) << text;
      ASSERT_EQ(flags.has_compile_command, command) << text;
      ASSERT_EQ(flags.has_stack_trace, frame) << text;
    }
  }
  // And they do turn texts away.
  EXPECT_FALSE(methods::may_hold_macro("2024-03-01 re-run x-ray -D"));
  // A byte test that said yes to everything would pass the one-way checks in the loop; these last
  // expectations rule that out.
  EXPECT_FALSE(methods::may_hold_compile_command("gcc -c main.c"));
}

// Named entities must be known and are case-sensitive, so "&AMP;" fails where "&amp;" would not.
// Numeric ones may be decimal or hex, with "x" or "X". A space after the "&" breaks the entity.
TEST(SpecialContent, HtmlEntities) {
  for (std::string_view text : {"&nbsp;", "a &lt; b", "&hellip;", "&#x41;", "&#X41;", "&#65;"}) {
    EXPECT_TRUE(methods::contains_html_entities(text)) << text;
  }
  for (std::string_view text : {"&", "& amp;", "&AMP;", "&unknown;", "plain"}) {
    EXPECT_FALSE(methods::contains_html_entities(text)) << text;
  }
}

}  // namespace
}  // namespace quellarix::core::text_slicer
