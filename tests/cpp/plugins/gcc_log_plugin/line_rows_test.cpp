/*
 * Checks how single build log lines become compact rows such as $NINJA, $CTEST or $GCC, and how
 * paths inside a text become $P references. The table cases go through row_of, which attaches no
 * dictionary manager, so their expected rows show paths in full. The tests that attach a manager
 * share it between their calls, so the reference numbers they expect depend on the order of those
 * calls. Two more tests hold a hand-written reader and a quick byte test against the regular
 * expressions they must agree with, so a change to either side has to be made on both.
 */
#include <memory>
#include <optional>
#include <utility>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/arena.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/dictionary_manager/manager.hpp"
#include "plugins/gcc_log_plugin/line_rows.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {
namespace {

using core::dictionary_engine::DictionaryEngine;
using test_support::CaseName;
using test_support::TextCase;

// Without a manager every path stays as written, so the rows read plainly.
std::string row_of(std::string_view line) {
  // The result is copied into a std::string before the function returns, because the row may be a
  // view into the local arena, which is gone afterwards.
  const DictionaryEngine engine;
  core::TextArena arena;
  return std::string(compress_line_standardized(line, engine, arena));
}

class LineRowTest : public testing::TestWithParam<TextCase> {};

// Each suite below fills this one test with its own table. A line goes through the whole chain of
// rules and not just the group the suite is named after, so a case also shows that no earlier rule
// takes the line away.
TEST_P(LineRowTest, TheFirstRuleThatGivesARowWins) {
  EXPECT_EQ(row_of(GetParam().input), GetParam().output);
}

// The step counter moves out of its brackets to stand behind $NINJA, and the known messages shrink
// to CXX, CC, LINK or CUSTOM followed by the target. A counter with another message still gives a
// row: "Linking C static library" has no short form here, so its text follows 7/9 unchanged.
// Blanks before the counter are dropped, as c_object shows.
INSTANTIATE_TEST_SUITE_P(
    Ninja, LineRowTest,
    testing::Values(
        TextCase{"cxx_object", "[3/12] Building CXX object src/CMakeFiles/core.dir/a.cpp.o",
                 "$NINJA 3/12 CXX src/CMakeFiles/core.dir/a.cpp.o"},
        TextCase{"c_object", "  [1/9] Building C object CMakeFiles/sensor.dir/src/units.c.o",
                 "$NINJA 1/9 CC CMakeFiles/sensor.dir/src/units.c.o"},
        TextCase{"link_cxx", "[9/9] Linking CXX executable bin/app", "$NINJA 9/9 LINK bin/app"},
        TextCase{"custom", "[2/9] Running custom command gen/version.h", "$NINJA 2/9 CUSTOM gen/version.h"},
        TextCase{"other_message", "[7/9] Linking C static library libsensor.a",
                 "$NINJA 7/9 Linking C static library libsensor.a"}),
    CaseName{});

// Two layouts carry a result. The summary entry "3 - name (Failed)" gives a bare number, while the
// progress line "Test #3: name" keeps its "#" and loses the dots and the time. Blanks in a name
// turn into underscores so that it stays one field: "slow io" becomes slow_io. The start row
// treats everything from "Start" on as such a name, hence "Start_1:_filter_smoothing".
INSTANTIATE_TEST_SUITE_P(
    CTest, LineRowTest,
    testing::Values(
        TextCase{"failed_heading", "The following tests FAILED:", "$CTEST failed:"},
        TextCase{"errors_while_running", "Errors while running CTest", "$CTEST error"},
        TextCase{"failed_entry", "\t  3 - filter overflow check (Failed)", "$CTEST fail 3 filter_overflow_check"},
        TextCase{"timeout_entry", "  12 - slow_io (Timeout)", "$CTEST timeout 12 slow_io"},
        // Neither Timeout nor Failed: the CTest rules decline, the later
        // rules leave the line as it is.
        TextCase{"other_entry", "  4 - flaky (Not Run)", "  4 - flaky (Not Run)"},
        TextCase{"passed", "1/3 Test #1: filter_smoothing .................   Passed    0.00 sec",
                 "$CTEST pass #1 filter_smoothing"},
        TextCase{"failed_result", "3/3 Test #3: filter_overflow ..................***Failed    0.00 sec",
                 "$CTEST fail #3 filter_overflow"},
        TextCase{"timeout_result", "2/3 Test #2: slow io ......***Timeout  10.01 sec",
                 "$CTEST timeout #2 slow_io"},
        TextCase{"start", "    Start 1: filter_smoothing", "$CTEST start Start_1:_filter_smoothing"},
        TextCase{"total_time_declines", "Total Test time (real) =   0.01 sec",
                 "Total Test time (real) =   0.01 sec"}),
    CaseName{});

// The ending decides whether a detection line gives a row: "done" becomes ok, "skipped" becomes
// skip, and a line with neither stays as it is. "Configuring done" has to end there, so the form
// with a time behind it is left alone. The last case drops the bracketed time in front of "--",
// whereas the compiler diagnostics further down keep theirs.
INSTANTIATE_TEST_SUITE_P(
    CMake, LineRowTest,
    testing::Values(
        TextCase{"c_compiler", "-- The C compiler identification is GNU 12.2.0", "$CMAKE C=GNU 12.2.0"},
        TextCase{"cxx_compiler", "-- The CXX compiler identification is Clang 14.0.6",
                 "$CMAKE CXX=Clang 14.0.6"},
        TextCase{"detecting_done", "-- Detecting C compiler ABI info - done",
                 "$CMAKE detect:C compiler ABI info ok"},
        TextCase{"detecting_skipped", "-- Detecting CXX compile features - skipped",
                 "$CMAKE detect:CXX compile features skip"},
        TextCase{"detecting_running", "-- Detecting C compiler ABI info", "-- Detecting C compiler ABI info"},
        TextCase{"check_skipped", "-- Check for working C compiler: /usr/bin/cc - skipped",
                 "$CMAKE check:skip compiler"},
        TextCase{"configuring_done", "-- Configuring done", "$CMAKE configured"},
        TextCase{"generating_done", "-- Generating done", "$CMAKE generated"},
        TextCase{"configuring_done_with_time", "-- Configuring done (0.3s)", "-- Configuring done (0.3s)"},
        TextCase{"build_dir", "-- Build files have been written to: /home/dev/proj/build",
                 "$CMAKE build_dir /home/dev/proj/build"},
        TextCase{"after_timestamp", "[10:01] -- Generating done", "$CMAKE generated"}),
    CaseName{});

// Three shapes give a row. With "in function" the object and the function are joined, main.o:main;
// without it the file is followed by the rest of the line; a line that opens with the source file
// gives section and symbol, and "undef" replaces the words. The two unchanged cases show what is
// required: a colon behind the file part, and an undefined reference in the message.
INSTANTIATE_TEST_SUITE_P(
    Linker, LineRowTest,
    testing::Values(
        TextCase{"ld_in_function",
                 "/usr/bin/ld: main.o: in function 'main': undefined reference to 'core_missing'",
                 "$LD main.o:main undefined reference to 'core_missing'"},
        TextCase{"ld_plain", "/usr/bin/ld: main.c:(.text+0x13): undefined reference to `f'",
                 "$LD main.c (.text+0x13): undefined reference to `f'"},
        TextCase{"ld_without_colon", "/usr/bin/ld: undefined reference", "/usr/bin/ld: undefined reference"},
        TextCase{"source_reference", "main.c:(.text.startup+0x2f): undefined reference to `core_missing'",
                 "$LD main.c .text.startup+0x2f undef core_missing"},
        TextCase{"ld_note_without_reference", "/usr/bin/ld: main.o: in function `main':",
                 "/usr/bin/ld: main.o: in function `main':"}),
    CaseName{});

// A row needs file, line and column in front of the level, which is why "collect2: error:" is left
// alone. The colon after the level goes, but colons inside the message stay, as in "missing.h: No
// such file or directory". A bracketed prefix is no part of the file name and is put back before
// $GCC.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, LineRowTest,
    testing::Values(
        TextCase{"warning", "a.c:3:7: warning: unused variable 'x' [-Wunused-variable]",
                 "$GCC a.c:3:7 warning unused variable 'x' [-Wunused-variable]"},
        TextCase{"fatal", "a.c:1:10: fatal error: missing.h: No such file or directory",
                 "$GCC a.c:1:10 fatal error missing.h: No such file or directory"},
        TextCase{"bracket_prefix_kept", "[2024-05-01 10:00:01] a.c:3:7: error: expected ';'",
                 "[2024-05-01 10:00:01] $GCC a.c:3:7 error expected ';'"},
        TextCase{"error_without_position", "collect2: error: ld returned 1 exit status",
                 "collect2: error: ld returned 1 exit status"}),
    CaseName{});

// Text in front of the match is kept and set off by a blank. That is why make[1] shows up twice,
// once as prefix and once as the level 1, and why a line that starts with "skipping" gives a row
// with a leading blank: its prefix is empty, the separator is still written. A line of blanks and
// tabs becomes empty text.
INSTANTIATE_TEST_SUITE_P(
    MakeAndOthers, LineRowTest,
    testing::Values(
        TextCase{"entering", "make[1]: Entering directory '/home/dev/proj/tools'",
                 "make[1] $MAKE 1 Entering /home/dev/proj/tools"},
        TextCase{"leaving", "make[2]: Leaving directory '/home/dev/proj/core'",
                 "make[2] $MAKE 2 Leaving /home/dev/proj/core"},
        TextCase{"make_error", "make[1]: *** [Makefile:3: sensord] Error 1",
                 "make[1]: *** [Makefile:3: sensord] Error 1"},
        TextCase{"skipping", "skipping incompatible /usr/lib32/libm.so when searching for -lm",
                 " $SKIP incompatible /usr/lib32/libm.so when searching for -lm"},
        TextCase{"skipping_with_prefix", "[ld] skipping /opt/lib/libx.a",
                 "[ld] $SKIP /opt/lib/libx.a"},
        TextCase{"plain", "cc -Wall -O2 -c -o main.o main.c", "cc -Wall -O2 -c -o main.o main.c"},
        TextCase{"blank", "   \t", ""}),
    CaseName{});

// The hand reading gives the groups the pattern captures, at the same
// places: drives with and without "\\", a file that is only the drive
// letter, starts after "]" with blanks given back, every level, lines the
// pattern refuses; digits and blanks of other scripts.
TEST(DiagnosticReading, AgreesWithThePattern) {
  const std::string_view lines[] = {
      "src/a.c:12:5: error: expected ';'", "C:\\src\\a.c:1:2: warning: w", "C:12:3: error: x",
      "C:\\:1:2: note: n", "[3/9] b.c:4:1:  fatal error: missing.h", "] :1:2: error: e", "]  :1:2: note: ",
      "x] y.c:1:2:\terror: m", "a]b]c.c:7:8: warning: ok", "a.c:1:2: error:no blank", "a.c:1:: error: x",
      "a.c::2: error: x", "a.c:1:2: remark: x", ":1:2: error: x", "[x.c:1:2: error: y", "a.c:1:2: error: \r",
      "\u00e9.c:1:2: error: accent", "a.c:\u0661:2: error: \u2018x\u2019", "]\u00a0:1:2: error: e",
      "]\u3000 b.c:1:2:\u3000note: n", "", "]", "a.c:1:2: fatal error:"};
  for (std::string_view line : lines) {
    const std::optional<core::regex::Captures> want = diagnostic_re().captures(line);
    const std::optional<DiagnosticParts> got = read_diagnostic(line);
    // This has to be an ASSERT: if the reader refused a line the pattern accepts, the code below
    // would dereference an empty optional.
    ASSERT_EQ(want.has_value(), got.has_value()) << line;
    // Both sides refused the line, so there are no groups to compare.
    if (!want) continue;
    const std::pair<std::string_view, std::string_view> groups[] = {
        {want->str("file"), got->file}, {want->str("line"), got->line}, {want->str("col"), got->col},
        {want->str("lvl"), got->lvl},   {want->str("msg"), got->msg}};
    for (const auto& [expected, read] : groups) {
      // On two const char pointers EXPECT_EQ compares addresses, not text. Equal text would not be
      // enough: in a position such as 1:1 the line and the column read the same, and an empty
      // group equals an empty group from anywhere. It also requires both sides to return views
      // into the line itself instead of copies.
      EXPECT_EQ(expected.data(), read.data()) << line;
      EXPECT_EQ(expected, read) << line;
    }
  }
}

// The directory part is registered and the last component stays readable, so
// /home/dev/proj/src/units.c gives $P1/units.c. In the make line the path is a directory, yet it
// is split in the same way: "src" stays and its parent /home/dev/proj becomes $P2.
TEST(LineRows, PathsInRowsAreHandedToTheDictionary) {
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
  core::TextArena arena;
  EXPECT_EQ(compress_line_standardized("/home/dev/proj/src/units.c:2:8: error: conflicting types",
                                       engine, arena),
            "$GCC $P1/units.c:2:8 error conflicting types");
  EXPECT_EQ(compress_line_standardized("make[1]: Entering directory '/home/dev/proj/src'", engine, arena),
            "make[1] $MAKE 1 Entering $P2/src");
  // A line that no rule turns into a row still has its paths replaced. Both paths here lie in
  // /home/dev/proj/src, which the first call registered, so $P1 is used again and no third entry
  // is needed.
  EXPECT_EQ(compress_line_standardized("cc -I/home/dev/proj/src/include -c /home/dev/proj/src/a.c",
                                       engine, arena),
            "cc -I$P1/include -c $P1/a.c");
  // Taken after the last call so that it holds what all three lines registered.
  const core::dictionary_engine::Dictionary dictionary = manager->snapshot();
  EXPECT_EQ(dictionary.paths.at("$P1"), "/home/dev/proj/src");
  EXPECT_EQ(dictionary.paths.at("$P2"), "/home/dev/proj");
}

// ---- path replacement -------------------------------------------------------

TEST(ReplacePaths, OnlyPathsWithASeparatorOrBehindAnIncludeOption) {
  // One manager serves all the calls below, so the numbers run on. The paths that come back
  // unchanged use up no number: the next directory registered after $P1 is $P2.
  auto manager = std::make_shared<core::dictionary_manager::DictionaryManager>();
  const DictionaryEngine engine = DictionaryEngine::with_manager(manager);
  core::TextArena arena;
  // "./include" is registered through its directory ".", too short for a
  // reference, so the path comes back as it was.
  EXPECT_EQ(replace_paths_in_text("gcc -I./include -c x.c", engine, arena), "gcc -I./include -c x.c");
  EXPECT_EQ(replace_paths_in_text("run ./a.out", engine, arena), "run ./a.out");
  EXPECT_EQ(replace_paths_in_text("ls .hidden", engine, arena), "ls .hidden");
  // The quotes and the bracket around the path are not taken for part of it; /var/lib/sensor is
  // replaced and the file name stays.
  EXPECT_EQ(replace_paths_in_text("open('/var/lib/sensor/db.sqlite')", engine, arena),
            "open('$P1/db.sqlite')");
  // A directory too short for a reference stays; a path without a separator
  // after its first byte is registered whole.
  EXPECT_EQ(replace_paths_in_text("cc -L/usr/lib/x86_64-linux-gnu x.o", engine, arena),
            "cc -L/usr/lib/x86_64-linux-gnu x.o");
  EXPECT_EQ(replace_paths_in_text("cc -I/optvendorsdk x.c", engine, arena), "cc -I$P2 x.c");
  EXPECT_EQ(manager->snapshot().paths.at("$P2"), "/optvendorsdk");
}

// The result can be the input view itself or a view into the arena, so a caller has to keep both
// alive for as long as it uses the result.
TEST(ReplacePaths, TheTextItselfWhenNothingIsFound) {
  const DictionaryEngine engine;
  core::TextArena arena;
  const std::string_view plain = "nothing to see";
  // Comparing data() shows that the same bytes come back and not an equal copy.
  EXPECT_EQ(replace_paths_in_text(plain, engine, arena).data(), plain.data());
  const std::string_view dashes = "a - b";
  EXPECT_EQ(replace_paths_in_text(dashes, engine, arena).data(), dashes.data());
  // A match puts the text in the arena even when no path is rewritten.
  const std::string_view dotted = "ls -a .hidden";
  const std::string_view out = replace_paths_in_text(dotted, engine, arena);
  EXPECT_EQ(out, dotted);
  EXPECT_NE(out.data(), dotted.data());
}

// Build log lines edited with the bytes a path's opening is made of: the
// byte test ahead of the pattern refuses no text the pattern finds a path in.
TEST(ReplacePaths, TheByteTestRefusesNoTextWithAPath) {
  // The list mixes lines with and without paths, so that an edit can create an opening as well as
  // destroy one.
  const std::vector<std::string> lines = {
      "gcc -I/usr/include -L./lib -c src/main.c -o build/main.o",
      "In file included from ./include/app.h:3,",
      "main.c:3:7: warning: unused variable 'x' [-Wunused-variable]",
      "cl.exe \"C:\\src\\main.c\" /Fo(out)",
      "[ 50%] Building C object CMakeFiles/app.dir/main.c.o",
      "make[1]: Leaving directory '/home/u/app'",
      "plain words and a sentence. Done.",
      "",
  };
  // "\xC2\xA0" is a no-break space in UTF-8, a blank that a test on single bytes could easily
  // miss.
  const std::vector<std::string> pieces = {" ", "\t", "(", "\"", "'", "-I", "-L", "-", "/", ".", "\\",
                                           ":", "C:\\", "x", "\xC2\xA0", "~", "@"};
  // The seed is fixed so that a failing text turns up again on the next run.
  std::mt19937 rng(7);
  std::size_t found = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = lines[rng() % lines.size()];
    // About one round in four keeps its line unedited.
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    // The check runs in one direction. The byte test may let through a text without a path, which
    // merely costs a search, but a refusal here would mean a path that is not replaced.
    if (path_re().is_match(text)) {
      ++found;
      ASSERT_TRUE(may_hold_path(text)) << text;
    }
  }
  // Without this the test could pass while checking nothing, since the assertion in the loop runs
  // just for texts the pattern matches. The bound asks for more than one round in ten.
  EXPECT_GT(found, 3000u);
}

}  // namespace
}  // namespace quellarix::plugins::gcc_log_plugin::methods
