#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/log_reorderer/reorderer.hpp"

namespace quellarix::core::log_reorderer {
namespace {

using Lines = std::vector<std::string>;

ReorderConfig enabled(std::size_t max_buffered_lines = 100000) {
  ReorderConfig c;
  c.enabled = true;
  c.max_buffered_lines = max_buffered_lines;
  return c;
}

// The key a line on its own would give a fresh reorderer.
std::string key_of(std::string_view line) {
  LogReorderer r(enabled());
  r.process_line(std::string(line));
  return r.current_key();
}

TEST(LogReorderer, DisabledPassesEveryLineAtOnce) {
  LogReorderer r(ReorderConfig{});
  for (const char* line : {"make[1]: Entering directory", "", "    at foo", "[tag] x"}) {
    EXPECT_EQ(r.process_line(line), Lines{line});
  }
  EXPECT_TRUE(r.flush().empty());
}

TEST(LogReorderer, BuildTargetKeys) {
  struct Case { const char* line; std::optional<std::string> key; };
  const Case cases[] = {
      {"gcc -c foo.c -o foo.o", "build_target:foo.o|foo.c"},
      {"cl.exe x.cpp /Fobuild/x.obj", "build_target:build/x.obj|x.cpp"},
      // The /Fo word is also the first word ending in a source suffix.
      {"cl.exe /Fobuild/x.obj x.cpp", "build_target:build/x.obj|/Fobuild/x.obj"},
      {"link.exe /OUT:app.exe main.obj", "build_target:app.exe|main.obj"},
      {"CL.EXE /FEapp.exe main.cpp", "build_target:app.exe|main.cpp"},
      {"clang -omain main.c", "build_target:main|main.c"},
      {"g++ main.cpp --output prog", "build_target:prog|main.cpp"},
      {"ar rcs libfoo.a a.o b.o", "build_target:libfoo.a|a.o"},
      {"jar cvf app.jar Main.class", "build_target:app.jar"},
      {"rustc --edition 2021 src/MAIN.RS", "build_target:src/MAIN.RS"},  // suffix test is case-blind
      {"swiftc -o app a.swift -o app2", "build_target:app2|a.swift"},     // a later target wins
      {"gcc -c foo.c -o", "build_target:foo.c"},                          // "-o" with nothing after
      {"link.exe /OUT: main.obj", "build_target:main.obj"},               // empty target is none
      {"gcc --version", std::nullopt},
      {"compiling foo.c -o foo.o", std::nullopt},  // no tool word anywhere
      // The tool test sees the fully lower-cased line: the Kelvin sign becomes "k".
      {"LIN\xe2\x84\xaa.EXE /OUT:a.exe", "build_target:a.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(build_target_key(c.line), c.key);
  }
}

TEST(LogReorderer, RuleKeysAndTheirOrder) {
  struct Case { const char* line; const char* key; };
  const Case cases[] = {
      {"make[2]: Entering directory '/src'", "make_id:2"},
      {"[worker-1] started", "bracket_tag:worker-1"},
      {"+ npm install", "shell_trace:npm"},
      {"01-02 03:04:05.678  1234  5678 I Tag: message", "android_log:1234"},
      {"CompileSwift normal arm64 (in target 'App' from project 'App')", "xcode_task:App"},
      {"[builder] make[3]: Leaving directory", "make_id:3"},  // make_id is tried before bracket_tag
      {"gcc -c a.c -o a.o [tag]", "build_target:a.o|a.c"},   // tool keys come before rules
      {"nothing to see here", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(key_of(c.line), c.key);
  }
}

TEST(LogReorderer, OwnRulesReplaceTheBuiltInOnes) {
  std::vector<ReorderRule> rules;
  rules.push_back({"opt", regex::Regex("^(x)?job (\\d+)"), 1});  // group 1 may sit out
  rules.push_back({"job", regex::Regex("^x?job (\\d+)"), 1});
  LogReorderer r(enabled(), std::move(rules));
  r.process_line("job 7 started");
  EXPECT_EQ(r.current_key(), "job:7");  // first rule matched without its group
  r.process_line("xjob 8 started");
  EXPECT_EQ(r.current_key(), "opt:x");
  r.process_line("make[2]: built-in rules are not consulted");
  EXPECT_EQ(r.current_key(), "opt:x");
}

TEST(LogReorderer, ContinuationsAndKeylessLinesJoinTheCurrentGroup) {
  // Keys sort as bracket_tag:b < default < shell_trace:npm.
  const Lines input = {"+ npm install", "plain line", "    [a] indented is a continuation", "  | detail",
                       "\xc2\xa0^~~~ caret after a no-break space", "[b] other"};
  struct Case { bool inherit; Lines flushed; };
  const Case cases[] = {
      {true, {"[b] other", "+ npm install", "plain line", "    [a] indented is a continuation", "  | detail",
              "\xc2\xa0^~~~ caret after a no-break space"}},
      {false, {"[b] other", "plain line", "    [a] indented is a continuation", "  | detail",
               "\xc2\xa0^~~~ caret after a no-break space", "+ npm install"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inherit);
    ReorderConfig config = enabled();
    config.inherit_context = c.inherit;
    LogReorderer r(config);
    for (const auto& line : input) EXPECT_TRUE(r.process_line(line).empty());
    EXPECT_EQ(r.flush(), c.flushed);
  }
}

TEST(LogReorderer, FlushGroupsSortedByKeyOrInFirstSeenOrder) {
  const Lines input = {"make[2]: a", "make[1]: b", "make[2]: c", "plain follows job two", "make[1]: d"};
  for (bool sort : {true, false}) {
    SCOPED_TRACE(sort);
    ReorderConfig c = enabled();
    c.sort_groups = sort;
    LogReorderer r(c);
    for (const auto& line : input) EXPECT_TRUE(r.process_line(line).empty());
    EXPECT_EQ(r.buffered_count(), 5u);
    const Lines by_key = {"make[1]: b", "make[1]: d", "make[2]: a", "make[2]: c", "plain follows job two"};
    const Lines first_seen = {"make[2]: a", "make[2]: c", "plain follows job two", "make[1]: b", "make[1]: d"};
    EXPECT_EQ(r.flush(), sort ? by_key : first_seen);
    EXPECT_EQ(r.buffered_count(), 0u);
    EXPECT_EQ(r.current_key(), "default");
    EXPECT_TRUE(r.flush().empty());
  }
}

TEST(LogReorderer, OverfullBufferReleasesTheOlderHalfOfTheGroups) {
  LogReorderer r(enabled(4));
  for (const char* line : {"[k4] one", "[k1] two", "[k3] three", "[k5] four"}) {
    EXPECT_TRUE(r.process_line(line).empty());
  }
  // Five keys: two groups go, sorted by key among themselves.
  EXPECT_EQ(r.process_line("[k2] five"), (Lines{"[k1] two", "[k4] one"}));
  EXPECT_EQ(r.buffered_count(), 3u);
  EXPECT_EQ(r.flush(), (Lines{"[k2] five", "[k3] three", "[k5] four"}));
}

TEST(LogReorderer, CurrentGroupIsNeverReleased) {
  LogReorderer r(enabled(4));
  for (const char* line : {"[A] 1", "[B] 2", "[A] 3", "[C] 4"}) EXPECT_TRUE(r.process_line(line).empty());
  // A is current and first in the order: it moves to the back, nothing goes.
  EXPECT_TRUE(r.process_line("[A] 5").empty());
  EXPECT_EQ(r.buffered_count(), 5u);
  // The next line tries again with the order B, C, A.
  EXPECT_EQ(r.process_line("[A] 6"), (Lines{"[B] 2"}));
  EXPECT_EQ(r.buffered_count(), 5u);
  EXPECT_EQ(r.flush(), (Lines{"[A] 1", "[A] 3", "[A] 5", "[A] 6", "[C] 4"}));
}

TEST(LogReorderer, ZeroBufferReleasesEveryOtherGroupAsSoonAsPossible) {
  LogReorderer r(enabled(0));
  EXPECT_TRUE(r.process_line("[a] 1").empty());  // only the current group exists
  EXPECT_EQ(r.process_line("[b] 2"), (Lines{"[a] 1"}));
  EXPECT_EQ(r.process_line("[b] 3"), Lines{});
  EXPECT_EQ(r.flush(), (Lines{"[b] 2", "[b] 3"}));
}

}  // namespace
}  // namespace quellarix::core::log_reorderer
