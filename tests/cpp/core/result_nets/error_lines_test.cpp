#include "core/result_nets/error_lines.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "../../text_builders.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"

namespace quellarix::core::result_nets {
namespace {

struct SignalCase {
  const char* line;
  bool signal;
};

TEST(ErrorSignalTest, WordsCodesAndTheirBoundaries) {
  const std::vector<SignalCase> cases = {
      {"src/ring.c:17:13: error: expected ';' before '}' token", true},
      {"FATAL: role \"nobody\" does not exist", true},
      {"1 failed, 3 passed in 0.24s", true},
      {"=================================== FAILURES ===================================", true},
      {"java.lang.NullPointerException: deep", true},
      {"thread 'main' panicked at src/main.rs:4:5", true},
      {"Traceback (most recent call last):", true},
      {"error: aborting due to previous error", true},
      {"make: *** [Makefile:8: build/ring.o] Error 1", true},
      {"Permission denied (publickey)", true},
      {"! [rejected]        main -> main (fetch first)", true},
      {"Segmentation fault (core dumped)", true},
      {"error[E0308]: mismatched types", true},
      {"warning E0308 only by its code", true},
      {"src/app.ts(3,7): TS2304: Cannot find name 'x'.", true},
      {"Program.cs(5,3): CS1002: ; expected", true},
      {"ERROR 1045 (28000): Access denied for user", true},
      {"TRACEBACK FOLLOWS", true},
      {"E0308E0309 glued codes", false},
      // A capitalised signal closes a CamelCase name.
      {"raise AssertionError", true},
      {"urllib.error.HTTPError: HTTP Error 404", true},
      {"E       IOError: no such file", true},
      // A signal word inside a name says nothing failed: a snake_case or
      // camelCase identifier, a file name, a path, a package or a tag.
      {"tests/test_calc.py::test_expected_failure XFAIL", false},
      {"tests/test_error_handling.py::test_retry PASSED                          [ 20%]", false},
      {"\tmodified:   src/error_handler.rs", false},
      {"\tmodified:   docs/failures.md", false},
      {"   Compiling error-chain v0.12.4", false},
      {"Downloaded error-pages-1.0.tar.gz", false},
      {"src/error/mod.rs | 4 ++--", false},
      {"const errorHandler = require('./handlers')", false},
      {"restart policy: on-failure", false},
      {"#define EXIT_FAILURE 1", false},
      {"--- src/MyError.java", false},
      // The same words as words of the message still signal, also glued to
      // punctuation, a dotted class path or a log level's tag.
      {"error: could not compile `error-chain` due to previous error", true},
      {"Build failed.", true},
      {"java.lang.IllegalStateException: closed", true},
      {"requests.exceptions.ConnectionError: refused", true},
      {"[2024-05-01 10:00:00,120: ERROR/MainProcess] consumer: Cannot connect to amqp://mq:5672//", true},
      {"FAILED tests/test_error_handling.py::test_retry - AssertionError", true},
      {"npm ERR! Failed at the shop@1.0.0 test script.", true},
      // Inside a word, or a compiler flag: no signal.
      {"a story of terror", false},
      {"gcc -Werror -O2 -c main.c", false},
      {"MIRRORS_UPDATED", false},
      // Counts a summary prints are no error of their own.
      {"Tests run: 4, Failures: 0, Errors: 0, Skipped: 1", false},
      {"<testsuite tests=\"4\" errors=\"1\" failures=\"1\">", false},
      {"PYTEST: passed=3 failed=1", false},
      // A closing tag only ends the element that holds the message.
      {"]]></failure>", false},
      {"all 12 targets built", false},
      {"codes like e0308 in lower case are words", false},
      // A count of zero failures says nothing failed, in every form tools
      // print it; a real count still signals.
      {"test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s", false},
      {"Tests: 12 passed, 0 failed", false},
      {"0 errors, 2 warnings", false},
      {"Errors: 0", false},
      {"failures=0", false},
      {"test result: FAILED. 1 passed; 2 failed; 0 ignored", true},
      {"Tests: 10 passed, 10 failed", true},
      {"1,000 failed", true},
      {"2.0 errors", true},
      {"0failed builds", false},
      // A signal word after a tool's "name:" or "[tag]" prefix.
      {"worker 3: panic: runtime error: invalid memory address in frobnicate_widget_v2", true},
      {"[api] error: upstream closed the connection", true},
      {"web_1  | FATAL: could not bind to port 8080", true},
      // A conflict as version-control tools report one: in capitals, with
      // where or how it came up after it, or unresolved.
      {"CONFLICT (content): Merge conflict in src/c.rs", true},
      {"CONFLICT (modify/delete): src/old.rs deleted in HEAD and modified in feature.", true},
      {"CONFLICT   src/parser.c", true},
      {"Merge conflict in src/c.rs", true},
      {"warning: conflicts while merging src/main.rs! (edit, then use 'hg resolve --mark')", true},
      {"Conflict discovered in file 'src/c.rs'.", true},
      {"Tree conflict on 'docs'", true},
      {"rcsmerge: warning: conflicts during merge", true},
      {"cvs update: conflicts found in src/run.c", true},
      {"1 conflicts encountered.", true},
      {"File: run.c            \tStatus: Unresolved Conflict", true},
      {"possible unresolved merge conflict in ./src/parser.c", true},
      {"cvs commit: file `src/run.c' had a conflict and has not been modified", true},
      // Prose, names and counts that tell of no conflict that happened.
      {"hint: Resolve all conflicts manually, mark them as resolved with", false},
      {"git merge conflict/a", false},
      {"use the --mark-conflicts or --allow-conflicts options to apply", false},
      {"# A branch with changes to merge back, one of them conflicting.", false},
      {"HTTP/1.1 409 Conflict", false},
      {"1 conflict resolved, 0 remaining", false},
      {"Summary of conflicts:", false},
      {"  Text conflicts: 1", false},
      {"conflicts: 0", false},
      {"0 conflicts", false},
      {"0 conflicts in 12 files", false},
      {"NO CONFLICTS", false},
      {"merged without conflicts in 3 files", false},
      {"MergeConflict handler registered", false},
      {"merge_conflict in progress", false},
  };
  for (const SignalCase& c : cases) {
    EXPECT_EQ(carries_error_signal(c.line), c.signal) << c.line;
    // The quick test never says no to a line that carries a signal.
    if (c.signal) {
      EXPECT_TRUE(may_carry_error_signal(c.line)) << c.line;
    }
  }
  // It looks at the words alone, not at what surrounds them.
  for (std::string_view line : {"a story of terror", "errors=0", "]]></failure>", "TRACEBACK", "E1234"}) {
    EXPECT_TRUE(may_carry_error_signal(line)) << line;
  }
  for (std::string_view line : {"", "all 12 targets built", "e0308 E123 TS123 CS12 EX0308"}) {
    EXPECT_FALSE(may_carry_error_signal(line)) << line;
  }
}

// The byte-by-byte search of an ASCII line finds what the pattern's search
// finds, from every start, on lines built from the words in mixed case, their
// near misses, codes with too few or too many digits and the bytes that make
// or break a word boundary.
TEST(ErrorSignalTest, TheByteSearchFindsWhatThePatternFinds) {
  const regex::Regex pattern(
      R"((?i:error|fatal|failed|failure|exception|panic|traceback|abort|denied|rejected|conflict|)"
      R"(segmentation[ \t]+fault)|\b(?:E\d{4}|TS\d{4,5}|CS\d{4})\b)");
  const std::vector<std::string> pieces = {
      "error", "ERROR", "Error", "erro", "exception", "eXcEpTiOn", "fatal", "failed", "FAILURE", "failur", "fail",
      "panic", "traceback", "TraceBack", "abort", "denied", "rejected", "segmentation", "SEGMENTATION", "fault",
      "conflict", "CONFLICT", "Conflicts", "conflic", "CoNfLiCt", "E1234", "E123", "E12345", "TS1234", "TS12345",
      "TS123456", "CS1002", "cs1002", "ts2304", "e0308", "T", "S", "C", "E", "1", "12", "_", "x", " ", "  ", "\t",
      ":", "-", "<", "/", "\n"};
  std::mt19937 random(11);
  size_t matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const size_t count = 1 + random() % 8;
    for (size_t i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    for (size_t from = 0; from <= line.size(); ++from) {
      const std::optional<regex::Match> want = pattern.find_at(line, from);
      const std::optional<regex::Match> got = ascii_signal_at(line, from);
      ASSERT_EQ(got.has_value(), want.has_value()) << line << " from " << from;
      if (!want) continue;
      ++matched;
      ASSERT_EQ(got->start, want->start) << line << " from " << from;
      ASSERT_EQ(got->end, want->end) << line << " from " << from;
    }
  }
  EXPECT_GT(matched, 20000u);
}

// The quick test never says no to a text with a line that carries a
// signal: mutated lines with words, codes, case-folded letters (the Kelvin
// sign, the long s) and digits of another script.
TEST(ErrorSignalTest, TheQuickTestNeverMissesASignal) {
  const std::vector<std::string> lines = {"build finished", "src/a.rs:3:5: error[E0308]: mismatched types",
                                          "Tracebac\xE2\x84\xAA (most recent call last):",
                                          "\xC5\xBF" "egmentation fault (core dumped)", "x.ts(1,2): TS2304: no name",
                                          "all 12 targets built", "PANIC at the disco", "CS1002 ; expected",
                                          "CONFLICT (content): Merge conflict in src/c.rs"};
  const std::vector<std::string> pieces = {"E", "TS", "CS", "S", "0308", "12345", "\xD9\xA0\xD9\xA3\xD9\xA0\xD9\xA8",
                                           "rror", "ERR", "fail", "ed", "ure", "abort", "denied", "rejected",
                                           "exception", "fatal", "panic", "\xE2\x84\xAA", "\xC5\xBF", " ", "\t",
                                           "x", "_", "segmentation", "fault", "conflict", "CONFLICT", " in ", "\n"};
  std::mt19937 rng(1215);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = test_support::edit_with_pieces(lines[rng() % lines.size()], pieces, rng);
    bool carries = false;
    size_t start = 0;
    while (!carries && start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      carries = carries_error_signal(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
    if (carries) {
      ASSERT_TRUE(may_carry_error_signal(text)) << text;
    }
  }
  // The shortest signals stand alone on their lines.
  for (const char* line : {"E0308", "PANIC", "abort", "error", "\u0661E0308"}) {
    EXPECT_TRUE(carries_error_signal(line)) << line;
    EXPECT_TRUE(may_carry_error_signal(line)) << line;
  }
  EXPECT_FALSE(may_carry_error_signal("E030"));
}

// The quick test answers for a block of lines at once: a line it may find
// a signal in makes any text holding that line one it may find a signal in,
// whatever the lines around it and their ends ("\n", "\r\n").
TEST(ErrorSignalTest, ABlockOfLinesAnswersForEachOfItsLines) {
  const std::vector<std::string> lines = {"E0308", "x TS2304", "CS1002 y", "panic", "abort", "tick 12",
                                          "E030", "S1002", "erro", "r later", "\xE2\x84\xAA", "d\xC5\xBF" "enied"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\n\n"};
  std::mt19937 rng(1216);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const size_t count = 1 + rng() % 5;
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t n = 0; n < count; ++n) {
      const size_t start = text.size();
      text += lines[rng() % lines.size()];
      if (rng() % 2 == 0) text += lines[rng() % lines.size()];
      spans.emplace_back(start, text.size() - start);
      if (n + 1 < count) text += ends[rng() % ends.size()];
    }
    for (const auto& [start, size] : spans) {
      const std::string_view line = std::string_view(text).substr(start, size);
      if (may_carry_error_signal(line)) {
        ASSERT_TRUE(may_carry_error_signal(text)) << text;
      }
    }
  }
}

struct WordsCase {
  const char* line;
  std::vector<std::string> words;
};

TEST(DistinctiveWordsTest, WhatTellsALineApart) {
  const std::vector<WordsCase> cases = {
      {"src/ring.c:17:13: error: expected ';' before '}' token", {"src", "ring", "expected", "before", "token"}},
      // A leading timestamp, its zone included, tells nothing.
      {"2026-12-14 18:07:31.436 UTC [23648] ERROR:  relation \"order_lines\" does not exist",
       {"relation", "order_lines", "does", "not", "exist"}},
      {"2024-03-01T10:00:02.000002Z 12 [ERROR] [MY-012592] [InnoDB] disk full", {"innodb", "disk", "full"}},
      {"Jan  5 10:00:04 build-01 sshd[1042]: error: too many attempts", {"build", "sshd", "too", "many", "attempts"}},
      // Field names of records and markup tags are not what a line says.
      {"{\"level\":\"error\",\"msg\":\"upstream timed out\",\"pod\":\"checkout-x2kqp\"}",
       {"upstream", "timed", "out", "checkout", "x2kqp"}},
      {"level=error msg=\"disk full\" code=28", {"disk", "full"}},
      {"<div class=\"exception_message\">Call to getName() on null</div>",
       {"exception_message", "call", "getname", "null"}},
      // String escapes separate words.
      {"\"Output\":\"FAIL\\tbroken [build failed]\\n\"", {"fail", "broken", "build"}},
      // Codes count although they hold one letter; Unicode quotes separate.
      {"error[E0425]: cannot find `missing_offset`", {"e0425", "cannot", "find", "missing_offset"}},
      {"unused variable \u2018unused\u2019", {"unused", "variable"}},
      // Letters past ASCII are word characters; a backslash before any
      // other letter, or at the end, is only a separator.
      {"na\u00efve Stra\u00dfe \u2018quoted\u2019 \\qword end\\", {"na\u00efve", "stra\u00dfe", "quoted", "qword", "end"}},
      {"\u00e9t\u00e9 \xff\xfe broken\\Nbytes", {"\u00e9t\u00e9", "broken", "bytes"}},
      {"x.ts(3,7): TS2304 CS1002 ts23045 t1234 c12345 e123 7e12", {"ts2304", "cs1002", "ts23045"}},
      // Blanks and a bracket may come before the time, and its digits may
      // be of another script; a zone after it goes with it.
      {" \t[2024-03-01 10:00:02 UTC] disk full", {"disk", "full"}},
      {"\u0662\u0660\u0662\u0664-\u0660\u0663-\u0660\u0661 \u0661\u0660:\u0660\u0660:\u0660\u0662 UTC disk full",
       {"disk", "full"}},
      {"[Jan  5 10:00:04] utc disk full", {"utc", "disk", "full"}},
      {"jan5 10:00:04 utc disk full", {"jan5", "utc", "disk", "full"}},
      {"x 2024-03-01 10:00:02 utc disk full", {"utc", "disk", "full"}},
      // A time that runs into a word cuts it; the tail is read as a word of
      // its own, a field name as ever.
      {"2024-03-01 10:00:02foo bar", {"foo", "bar"}},
      {"2024-03-01 10:00:02.5zlevel=3 disk", {"disk"}},
      // The month and day names of a date anywhere in the line tell no more
      // than its numbers; the same words elsewhere do.
      {"4242:M 01 May 2024 10:00:01.456 # Background saving   error", {"background", "saving"}},
      {"backup of 15-Jan-2024 failed on Mon, 15 Jan", {"backup"}},
      {"deploy stopped Sun Dec 14 2026", {"deploy", "stopped"}},
      {"this may break the march build", {"this", "may", "break", "the", "march", "build"}},
      {"sun shines on may day", {"sun", "shines", "may", "day"}},
      // Only signal words: none.
      {"=== FAILURES ===", {}},
      // "conflict" is one of them; the form's words are the line's own.
      {"CONFLICT (content): Merge conflict in src/c.rs", {"content", "merge", "src"}},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(distinctive_words(c.line), c.words) << c.line;
  // A NUL byte separates words too; the last word runs to the end.
  EXPECT_EQ(distinctive_words(std::string("disk\0full quota", 15)),
            (std::vector<std::string>{"disk", "full", "quota"}));
}

// The opening date and time is read by hand where the line is ASCII: it
// must end where the pattern of log timestamps ends its match, on the
// shapes log writers print and on every way of spoiling them.
TEST(DistinctiveWordsTest, TheOpeningTimestampEndsWhereThePatternEndsIt) {
  const regex::Regex pattern(
      R"(^[ \t]*\[?(?:\d{4}[-/]\d{2}[-/]\d{2}[t ]\d{2}:\d{2}:\d{2}(?:[.,]\d+)?(?:z|[+-]\d{2}:?\d{2})?)"
      R"((?: [a-z]{3,4}\b)?|[a-z]{3} +\d{1,2} \d{2}:\d{2}:\d{2})\]?)");
  const auto expected = [&](std::string_view line) -> size_t {
    const std::optional<regex::Match> m = pattern.find(line);
    return m ? m->end : 0;
  };
  const std::vector<std::string> shapes = {
      "2024-03-01 10:00:02 disk full",      "2024/03/01t10:00:02.123z] x",  "[2024-03-01 10:00:02,5 utc] x",
      " \t[2024-03-01t10:00:02+05:30 cest]", "2024-03-01 10:00:02-0530 abc_", "2024-03-01 10:00:02 utc9",
      "2024-03-01 10:00:02 abcde",          "2024-03-01 10:00:02.",         "2024-03-01 10:00:02+05:3",
      "jan  5 10:00:04 host sshd",          "[mon 15 10:00:04]",            "jan5 10:00:04",
      "jan 15 10:00:0",                     "2024-03-01 10:00:02 ab\u00e9",  "\u0662\u0660\u0662\u0664-03-01 10:00:02",
      "2024-03-01 10:00:02 utc\u00e9",      "",                             "[",
  };
  for (const std::string& line : shapes) EXPECT_EQ(leading_timestamp_end(line), expected(line)) << line;
  // Each shape with bytes replaced, dropped or doubled at random.
  const std::string alphabet = "0123456789 \t-/:.,+tzaeu[]_x\xd9\xa3";
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string line = shapes[rng() % shapes.size()];
    for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0 && !line.empty(); --edits) {
      const size_t at = rng() % line.size();
      switch (rng() % 3) {
        case 0: line[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: line.erase(at, 1); break;
        default: line.insert(at, 1, line[at]); break;
      }
    }
    ASSERT_EQ(leading_timestamp_end(line), expected(line)) << line;
  }
}

// A long line (a record of many fields) names some words again and again:
// each stays once, where it first stood, however many words share a shape.
TEST(DistinctiveWordsTest, ALongLineKeepsEachWordOnceInOrder) {
  std::vector<std::string> expected;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b : std::string("bcxy")) expected.push_back(std::string("zq") + a + b);
  }
  std::string line = "ERROR";
  for (size_t i = 0; i < expected.size(); ++i) {
    line += " " + expected[i];
    // Every word again later on, in upper case, and one from much earlier.
    if (i % 3 == 0) line += " " + text::ascii_upper(expected[i / 2]);
  }
  for (const std::string& w : expected) line += " " + w;
  EXPECT_EQ(distinctive_words(line), expected);
}

// A line that is a whole log (its line feeds lost) holds thousands of
// words: each still stays once, where it first stood, whether the line has
// a few dozen words or many thousands, a word met again far past its first
// place or right after it.
TEST(DistinctiveWordsTest, AWholeLogOnOneLineKeepsEachWordOnceInOrder) {
  for (const size_t count : {63, 64, 65, 66, 67, 300, 20000}) {
    std::vector<std::string> expected;
    std::string line = "2024-03-01 10:00:02 ERROR";
    for (size_t n = 0; n < count; ++n) {
      expected.push_back("mod" + std::to_string(n));
      line += " " + expected.back();
      // The first word again right away, and an earlier one of each tenth.
      if (n % 2 == 1) line += " MOD0";
      if (n % 10 == 9) line += " mod" + std::to_string(n / 3);
    }
    line += " " + line.substr(26);
    EXPECT_EQ(distinctive_words(line), expected) << count << " words";
  }
}

std::string no_view() { return {}; }

struct RestoreCase {
  const char* name;
  std::string slice;
  std::string result;
  std::optional<std::string> restored;
};

class RestoreLostErrorLinesTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreLostErrorLinesTest, PutsBackWhatTheResultLost) {
  const RestoreCase& c = GetParam();
  EXPECT_EQ(restore_lost_error_lines(c.slice, c.result, no_view), c.restored);
}

const std::string kBuild =
    "$ make\n"
    "gcc -c a.c\n"
    "a.c:3:1: error: unknown type name 'uint'\n"
    "gcc -c b.c\n"
    "b.c:9:5: error: 'count' undeclared\n"
    "make: *** [Makefile:4: b.o] Error 1\n";

// MySQL and Redis lines of one log; Redis writes its date after the pid.
const std::string kDbLog =
    "2024-05-01T10:00:00.123456Z 12 [Note] Server started\n"
    "4242:M 01 May 2024 10:00:00.123 * Ready to accept connections\n"
    "2024-05-01T10:00:01.000000Z 13 [Note] Connection opened\n"
    "4242:M 01 May 2024 10:00:01.456 # Background saving   error\n"
    "2024-05-01T10:00:02.000000Z 14 [Note] Query done\n";

const std::string kDbLogNoSpace = std::string(kDbLog).replace(
    kDbLog.find("Background saving   error"), 25, "Background saving error: no space left on device");

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLostErrorLinesTest,
    ::testing::Values(
        RestoreCase{"no_error_lines", "ok\nall good\n", "2 lines\n", std::nullopt},
        RestoreCase{"every_error_line_verbatim", kBuild, "$ make\n" + kBuild.substr(18), std::nullopt},
        // The row holds three quarters of the line's words.
        RestoreCase{"rows_keep_their_lines", kBuild,
                    "$ make\nE|a.c:3|unknown type name 'uint'\nE|b.c:9|'count' undeclared\n"
                    "make: *** [Makefile:4: b.o] Error 1\n",
                    std::nullopt},
        // Words match in any case, and a string escape separates them in
        // either case ("\\N" as "\\n").
        RestoreCase{"rows_in_another_case_keep_their_lines", kBuild,
                    "$ make\nE|A.C:3|UNKNOWN TYPE NAME 'UINT'\nE|B.C:9|'Count' Undeclared\n"
                    "make: *** [Makefile:4: b.o] Error 1\n",
                    std::nullopt},
        RestoreCase{"an_upper_case_escape_separates_words", "job failed: start unit\n", "X|JOB\\NSTART UNIT\n",
                    std::nullopt},
        // The row holds two of the three words: the line goes back before it.
        RestoreCase{"a_word_glued_to_a_letter_is_another_word", "job failed: start unit\n", "X|JOB\\QSTART UNIT\n",
                    "job failed: start unit\nX|JOB\\QSTART UNIT\n"},
        // Words in more than half of the lines (an envelope every record
        // carries) are not needed to keep a line; in half of them they are.
        RestoreCase{"envelope_words_are_not_needed",
                    "app relay started\napp relay loading\napp relay error: disk quota exceeded\napp relay stopped\n",
                    "app relay started\nE|disk quota exceeded\n", std::nullopt},
        RestoreCase{"words_in_half_of_the_lines_are_needed",
                    "app relay started\nloading\napp relay error: disk quota exceeded\nstopped\n",
                    "app relay started\nE|disk quota exceeded\n",
                    "app relay started\napp relay error: disk quota exceeded\nE|disk quota exceeded\n"},
        // A count is no row for the lines it counts; lost lines go back after
        // the nearest line before them that the result repeats.
        RestoreCase{"count_does_not_replace_lines", kBuild, "$ make\nBUILD: errors=2\n",
                    "$ make\n"
                    "a.c:3:1: error: unknown type name 'uint'\n"
                    "b.c:9:5: error: 'count' undeclared\n"
                    "make: *** [Makefile:4: b.o] Error 1\n"
                    "BUILD: errors=2\n"},
        RestoreCase{"lines_go_between_the_lines_the_result_kept", kBuild,
                    "$ make\ngcc -c a.c\ngcc -c b.c\n",
                    "$ make\ngcc -c a.c\na.c:3:1: error: unknown type name 'uint'\ngcc -c b.c\n"
                    "b.c:9:5: error: 'count' undeclared\nmake: *** [Makefile:4: b.o] Error 1\n"},
        // Without any line to place them by, right after the summary.
        RestoreCase{"no_positions_after_the_summary", "x failed\ny ok\n", "SUMMARY 1\n", "SUMMARY 1\nx failed\n"},
        // A line of signal words alone is kept only as it stands.
        RestoreCase{"signal_only_line_needs_its_text", "=== FAILURES ===\ntest_a\n", "FAILURES: 1\n",
                    "FAILURES: 1\n=== FAILURES ===\n"},
        RestoreCase{"signal_only_line_kept_as_it_stands", "=== FAILURES ===\ntest_a\n", "x === FAILURES === y\n",
                    std::nullopt},
        // Signals at the bounds of lines count as they would alone: a code
        // that opens a line, a word that ends one, but no closing tag or
        // count, nor a code glued to the line before it.
        RestoreCase{"signals_at_line_bounds", "ok\nE0308\n</failure>\nerrors=0\nthe job failed\nxE0309\n", "",
                    "E0308\nthe job failed\n"},
        // Line ends: the slice's own, and a result without a final line end
        // keeps none.
        RestoreCase{"crlf_lines", "head\r\nboom failed\r\n", "head\r\n", "head\r\nboom failed\r\n"},
        RestoreCase{"result_without_final_line_end", "head\nboom failed\n", "head", "head\nboom failed"},
        RestoreCase{"empty_result", "boom failed", "", "boom failed"},
        // A row that keeps the signal and the message keeps the line; the
        // date and the ids in it are not asked for.
        RestoreCase{"a_row_without_the_date_keeps_the_line", kDbLog,
                    "MY|tid=12|Note|Server started\nREDIS|role=M|INF|Ready to accept connections\n"
                    "MY|tid=13|Note|Connection opened\n!REDIS|role=M|ERR|Background saving error\n"
                    "MY|tid=14|Note|Query done\n",
                    std::nullopt},
        // A row cut short loses the line, which goes back where it stood:
        // right before that row, not after the result.
        RestoreCase{"a_line_goes_back_before_its_row_cut_short", kDbLogNoSpace,
                    "MY|tid=12|Note|Server started\nREDIS|role=M|INF|Ready to accept connections\n"
                    "MY|tid=13|Note|Connection opened\n!REDIS|role=M|ERR|Background saving: no space\n"
                    "MY|tid=14|Note|Query done\n",
                    "MY|tid=12|Note|Server started\nREDIS|role=M|INF|Ready to accept connections\n"
                    "MY|tid=13|Note|Connection opened\n"
                    "4242:M 01 May 2024 10:00:01.456 # Background saving error: no space left on device\n"
                    "!REDIS|role=M|ERR|Background saving: no space\nMY|tid=14|Note|Query done\n"},
        // One word in common is no row of the line's own: the line goes
        // back after the last line the result repeats, before the summary.
        // A rewrite of one row a record tells where each line stood: the
        // broken record goes back right before its own row, not after the
        // row that repeats the message of a record before it.
        RestoreCase{"a_row_for_row_rewrite_places_a_line_before_its_own_row",
                    "{\"level\":\"info\",\"msg\":\"request completed\"}\n"
                    "{\"level\":\"warn\",\"msg\":\"request completed\"}\n"
                    "{\"level\":\"\",\"message\":\"x\"} error: pricing service unavailable\n"
                    "{\"level\":\"info\",\"msg\":\"request completed\"}\n",
                    "request completed\nwarn: request completed\nx\nrequest completed\n",
                    "request completed\nwarn: request completed\n"
                    "{\"level\":\"\",\"message\":\"x\"} error: pricing service unavailable\n"
                    "x\nrequest completed\n"},
        // As many lines, but a row repeats another line than its own: no
        // row for row rewrite, and the lost line keeps its place among the
        // lines the result repeats.
        RestoreCase{"as_many_lines_in_another_order_are_no_row_for_row_rewrite",
                    "build step one\nerror: disk quota exceeded on vol7\nbuild step two\n",
                    "BUILD errors=1\nbuild step one\nbuild step two\n",
                    "BUILD errors=1\nbuild step one\nerror: disk quota exceeded on vol7\nbuild step two\n"},
        // A line of signal words alone is kept by its text less the date and
        // time opening it: a log peeled of its runner's timestamps keeps it.
        RestoreCase{"a_line_kept_without_its_opening_timestamp",
                    "2024-05-01T10:00:01.4000000Z \n2024-05-01T10:00:01.5000000Z failures:\n"
                    "2024-05-01T10:00:01.5100000Z === FAILURES ===\n",
                    "\nfailures:\n=== FAILURES ===\n", std::nullopt},
        RestoreCase{"a_line_without_its_timestamp_still_needs_its_text",
                    "2024-05-01T10:00:01.5000000Z failures:\nok\n", "1 failed\nok\n",
                    "2024-05-01T10:00:01.5000000Z failures:\n1 failed\nok\n"},
        // A reported conflict is an error line; one named in prose is not.
        RestoreCase{"a_reported_conflict_goes_back",
                    "error: could not restore untracked files from stash\n"
                    "CONFLICT (content): Merge conflict in src/c.rs\n"
                    "The stash entry is kept in case you need it again.\n",
                    "error: could not restore untracked files from stash\nBR:main\n",
                    "error: could not restore untracked files from stash\n"
                    "CONFLICT (content): Merge conflict in src/c.rs\nBR:main\n"},
        RestoreCase{"conflicts_in_prose_stay_out",
                    "hint: Resolve all conflicts manually, mark them as resolved with\ngit merge conflict/a\n"
                    "Text conflicts: 0\nno conflicts found\n",
                    "", std::nullopt},
        RestoreCase{"one_shared_word_is_no_row_of_its_own",
                    "collected 1 item / 1 error\n_____ ERROR collecting t2/test_imp.py _____\n",
                    "collected 1 item / 1 error\nPYTEST: errors=1\nERROR t2/test_imp.py\n",
                    "collected 1 item / 1 error\n_____ ERROR collecting t2/test_imp.py _____\n"
                    "PYTEST: errors=1\nERROR t2/test_imp.py\n"}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// Each row stands for the lines it holds whole, and for a line it holds in
// part unless another of its lines says a word that one lacks: two lines
// that differ in a word are two lines.
INSTANTIATE_TEST_SUITE_P(
    OwnRows, RestoreLostErrorLinesTest,
    ::testing::Values(
        // The row of the first host holds most words of the second line too;
        // the second host goes back, after that row.
        RestoreCase{"a_sibling_row_keeps_no_line_that_differs_in_a_word",
                    "Fetching origin\nerror: could not resolve host gitlab.example.com\nFetching mirror\n"
                    "Retrying in 5 seconds\nerror: could not resolve host registry.example.com\n"
                    "##[error]Process completed with exit code 1.\n",
                    "CI|STEP|n=job st=failed e=3\n!CI|ERROR|msg=error: could not resolve host gitlab.example.com\n"
                    "##[error]Process completed with exit code 1.\n",
                    "CI|STEP|n=job st=failed e=3\n!CI|ERROR|msg=error: could not resolve host gitlab.example.com\n"
                    "error: could not resolve host registry.example.com\n"
                    "##[error]Process completed with exit code 1.\n"},
        // A line the result repeats has that row: another line it holds in
        // part goes back.
        RestoreCase{"a_row_repeating_a_line_is_that_lines",
                    "error: could not resolve host gitlab.example.com\n"
                    "error: could not resolve host registry.example.com\n",
                    "error: could not resolve host gitlab.example.com\n",
                    "error: could not resolve host gitlab.example.com\n"
                    "error: could not resolve host registry.example.com\n"},
        // Two lines a row holds in part: the first has it.
        RestoreCase{"a_row_held_in_part_stands_for_one_line",
                    "error: upload of report.pdf to bucket alpha failed\n"
                    "error: upload of report.pdf to bucket beta failed\n",
                    "E|upload report pdf bucket\n",
                    "E|upload report pdf bucket\nerror: upload of report.pdf to bucket beta failed\n"},
        // Lines that say the same words share a row, with a count or not.
        RestoreCase{"lines_saying_the_same_share_a_row",
                    "10:00:01 error: disk full on vol7\nok\n10:00:02 error: disk full on vol7\n",
                    "E|disk full on vol7 (x2)\nok\n", std::nullopt},
        RestoreCase{"lines_saying_the_same_share_a_row_without_a_count",
                    "10:00:01 error: disk full on vol7\nok\n10:00:02 error: disk full on vol7\n",
                    "E|disk full on vol7\nok\n", std::nullopt},
        // A row that joins the lines of a report holds each whole.
        RestoreCase{"a_row_joining_lines_keeps_each_it_holds_whole",
                    "$ helm upgrade web ./chart\nError: INSTALLATION FAILED: timed out waiting for the condition\n"
                    "NAME: web\nSTATUS:   failed\n",
                    "$ helm upgrade web ./chart\n"
                    "Error: INSTALLATION FAILED: timed out waiting for the condition | NAME: web | STATUS: failed\n",
                    std::nullopt},
        // The row of a test's progress line is its summary line's cut short:
        // the progress line says nothing the summary line does not.
        RestoreCase{"a_line_saying_more_keeps_the_row_of_one_saying_less",
                    "tests/test_calc.py::test_add_wrong FAILED [ 50%]\nE   assert 4 == 5\n"
                    "FAILED tests/test_calc.py::test_add_wrong - assert 4 == 5\n",
                    "FAILED tests/test_calc.py::test_add_wrong\nE assert 4 == 5\n", std::nullopt}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// A lost line stands after the rows of the lines before it and before the
// rows of the lines after it, right before its own row cut short.
INSTANTIATE_TEST_SUITE_P(
    Places, RestoreLostErrorLinesTest,
    ::testing::Values(
        RestoreCase{"after_the_row_of_the_line_before_it",
                    "git cherry-pick topic\nAuto-merging src/main.rs\n"
                    "CONFLICT (content): Merge conflict in src/main.rs\nerror: could not apply 1a2b3c4... msg\n",
                    "git cherry-pick topic\nauto:src/main.rs\n!CONFLICT:src/main.rs\n"
                    "!error:could not apply 1a2b3c4... msg\n",
                    "git cherry-pick topic\nauto:src/main.rs\nCONFLICT (content): Merge conflict in src/main.rs\n"
                    "!CONFLICT:src/main.rs\n!error:could not apply 1a2b3c4... msg\n"},
        // No line before it is placed: no row of another line comes first.
        RestoreCase{"after_the_row_of_the_line_before_it_with_no_anchor",
                    "Auto-merging src/main.rs\nCONFLICT (content): Merge conflict in src/main.rs\n",
                    "auto:src/main.rs\nconflicted\n",
                    "auto:src/main.rs\nCONFLICT (content): Merge conflict in src/main.rs\nconflicted\n"},
        // Records that share a class name: each row stands for the record it
        // holds best, and the failure goes back between the rows of the
        // records around it, not after the summary.
        RestoreCase{"between_the_rows_of_the_records_around_it",
                    "<testcase name=\"adds\" classname=\"com.example.CartTest\"/>\n"
                    "<testcase name=\"discounts\" classname=\"com.example.CartTest\">\n"
                    "<failure message=\"expected 90\">AssertionError: expected 90</failure>\n"
                    "<testcase name=\"refunds\" classname=\"com.example.CartTest\"/>\n",
                    "SUMMARY tests=3\nFAIL com.example.CartTest::discounts\nPASS com.example.CartTest::refunds\n",
                    "SUMMARY tests=3\nFAIL com.example.CartTest::discounts\n"
                    "<failure message=\"expected 90\">AssertionError: expected 90</failure>\n"
                    "PASS com.example.CartTest::refunds\n"}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// Hundreds of error lines, each with words of its own: the rows keep every
// other line, and exactly the others go back, each after the row of the
// line before it.
TEST(RestoreLostErrorLinesTest, ManyLinesEachWithWordsOfItsOwn) {
  const auto word = [](size_t n) {
    std::string w = "qq";
    do {
      w.push_back(static_cast<char>('g' + n % 20));
      n /= 20;
    } while (n > 0);
    return w;
  };
  std::string slice, result, restored;
  for (size_t n = 0; n < 600; ++n) {
    const std::string says = word(3 * n) + " " + word(3 * n + 1) + " " + word(3 * n + 2);
    const std::string line = "worker error: " + says + "\n";
    slice += line;
    if (n % 2 == 0) {
      result += "E|" + says + "\n";
      restored += "E|" + says + "\n";
    } else {
      restored += line;
    }
  }
  EXPECT_EQ(restore_lost_error_lines(slice, result, no_view), restored);
  // Rows for every line keep them all.
  std::string every_row;
  for (size_t n = 0; n < 600; ++n) every_row += "E|" + word(3 * n) + " " + word(3 * n + 1) + " " + word(3 * n + 2) + "\n";
  EXPECT_EQ(restore_lost_error_lines(slice, every_row, no_view), std::nullopt);
}

// A build log whose line feeds were lost is one line of thousands of error
// reports, each naming paths of its own. A result that rewrote its paths
// to references keeps too few of its words: the line goes back, whole,
// before its row; a row that keeps them all keeps the line.
TEST(RestoreLostErrorLinesTest, AWholeBuildLogOnOneLine) {
  constexpr size_t kReports = 12000;
  std::string line, rewritten, row_whole;
  for (size_t n = 0; n < kReports; ++n) {
    const std::string name = std::to_string(n);
    line += "ERROR: failed to copy /home/ci/build/out/mod" + name + "/file" + name + ".o: permission denied ";
    rewritten += "ERROR: failed to copy $P" + name + "/file" + name + ".o: permission denied ";
    row_whole += "E|copy home build out mod" + name + " file" + name + " permission denied ";
  }
  const std::string slice = "$ make copy\n" + line + "\n";
  const std::string result = "$ make copy\n" + rewritten + "\n";
  EXPECT_EQ(restore_lost_error_lines(slice, result, no_view), "$ make copy\n" + line + "\n" + rewritten + "\n");
  // The rendering of the rewritten row says the line again: kept.
  EXPECT_EQ(restore_lost_error_lines(slice, result, [&] { return slice; }), std::nullopt);
  EXPECT_EQ(restore_lost_error_lines(slice, "$ make copy\n" + row_whole + "\n", no_view), std::nullopt);
  // A summary in one row: the line goes back after it.
  EXPECT_EQ(restore_lost_error_lines(slice, "12000 copies failed\n", no_view), "12000 copies failed\n" + line + "\n");
}

TEST(RestoreLostErrorLinesTest, TheRestoredViewCountsAndIsAskedOnlyWhenNeeded) {
  int asked = 0;
  const auto view = [&] {
    ++asked;
    return std::string("Traceback (most recent call last):\nValueError: bad value\n");
  };
  // The compact rows restore to the lines: nothing goes back.
  EXPECT_EQ(restore_lost_error_lines("Traceback (most recent call last):\nValueError: bad value\n",
                                     "$PY|TB\n$PY|EX|ValueError|bad value\n", view),
            std::nullopt);
  EXPECT_EQ(asked, 1);
  // The result keeps every line itself: the view is not built.
  EXPECT_EQ(restore_lost_error_lines("a failed\n", "a failed\n", view), std::nullopt);
  EXPECT_EQ(asked, 1);
}

// A result rewritten line for line that moved words behind its own
// shorthand keeps a line when the rendering of that line's row holds it;
// a row whose rendering lacks the line's words does not.
TEST(RestoreLostErrorLinesTest, ALineForLineRewriteIsCheckedRowByRow) {
  const std::string slice =
      "10:00 worker error: disk quota exceeded on vol7\n"
      "10:01 worker ok\n"
      "10:02 reader error: socket reset by peer\n"
      "10:03 worker ok\n";
  const std::string result = "E|$P1 quota exceeded on vol7\nok\nE|$P2 reset\nok\n";
  struct Case {
    std::string rendering;
    bool lost;
  };
  const Case cases[] = {
      {"E|disk quota exceeded on vol7\nok\nE|reader socket reset by peer\nok\n", false},
      // The rows swapped: each line's words stand in another row only.
      {"E|reader socket reset by peer\nok\nE|disk quota exceeded on vol7\nok\n", false},
      {"E|disk quota exceeded on vol7\nok\nE|reset\nok\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const auto view = [&] {
      ++asked;
      return c.rendering;
    };
    const std::optional<std::string> out = restore_lost_error_lines(slice, result, view);
    EXPECT_EQ(asked, 1) << c.rendering;
    ASSERT_EQ(out.has_value(), c.lost) << c.rendering;
    if (out) {
      EXPECT_NE(out->find("10:02 reader error: socket reset by peer\n"), std::string::npos) << *out;
      EXPECT_EQ(out->find("10:00 worker"), std::string::npos) << *out;
    }
  }
}

// A row that repeats the end of its line keeps the words read there, but
// not the tail of a word the line's opening timestamp cut: the row reads
// "00abc" where the line reads "abc".
TEST(RestoreLostErrorLinesTest, ARowSharingTheLinesEndKeepsOnlyWholeWords) {
  const auto restored = [](std::string_view slice, std::string_view result) {
    return restore_lost_error_lines(slice, result, [] { return std::string(); });
  };
  EXPECT_EQ(restored("2024-03-01 10:00:00 job error: disk full\nok\n", "E 10:00:00 job error: disk full\nok\n"),
            std::nullopt);
  EXPECT_EQ(restored("2024-03-01 10:00:00abc error: disk full\nok\n", "E 10:00:00abc error: disk full\nok\n"),
            "2024-03-01 10:00:00abc error: disk full\nE 10:00:00abc error: disk full\nok\n");
  // What the row does not share is weighed: a field name it drops costs
  // nothing, words it drops do.
  EXPECT_EQ(restored("level=error msg=disk full\nok\n", "E msg=disk full\nok\n"), std::nullopt);
  EXPECT_EQ(restored("worker error: disk quota on vol7\nok\n", "E|quota on vol7\nok\n"),
            "worker error: disk quota on vol7\nE|quota on vol7\nok\n");
}

// Whether a word stands in more than half of the lines is counted to the
// last line: one more line holding "disk" at the very end makes it an
// envelope word, one line less keeps it a word the row must hold.
TEST(RestoreLostErrorLinesTest, EnvelopeWordsAreCountedToTheLastLine) {
  const auto slice_with = [](size_t disk_lines, bool disk_at_end) {
    std::string slice;
    for (size_t n = 0; n < 39; ++n) {
      if (n == 19) slice += "app relay error: disk quota exceeded\n";
      else if (n < disk_lines - 1) slice += "app relay disk tick\n";
      else slice += "app relay tick\n";
    }
    slice += disk_at_end ? "disk check\n" : "done\n";
    return slice;
  };
  const std::string result = "E|quota exceeded\n";
  // "disk" in 21 of 40 lines: not needed.
  EXPECT_EQ(restore_lost_error_lines(slice_with(20, true), result, no_view), std::nullopt);
  // In 20 of 40: needed, and the row lacks it; the line goes back before
  // the row that holds the rest of it.
  EXPECT_EQ(restore_lost_error_lines(slice_with(20, false), result, no_view),
            "app relay error: disk quota exceeded\nE|quota exceeded\n");
}

// A result about as long as the slice (a text rewritten in places) counts
// the envelope words of the lines it repeats as the slice does.
TEST(RestoreLostErrorLinesTest, EnvelopeWordsOfARewrittenTextAreCountedAsInTheSlice) {
  const auto texts = [](size_t disk_lines, bool disk_at_end) {
    std::string slice, result;
    for (size_t n = 0; n < 39; ++n) {
      std::string line;
      if (n == 19) line = "app relay error: disk quota exceeded\n";
      else if (n < disk_lines - 1) line = "app relay disk tick " + std::to_string(n) + "\n";
      else line = "app relay tick " + std::to_string(n) + "\n";
      slice += line;
      result += n == 19 ? "E|quota exceeded\n" : line;
    }
    slice += disk_at_end ? "disk check\n" : "done\n";
    result += disk_at_end ? "disk check\n" : "done\n";
    return std::make_pair(slice, result);
  };
  const auto [enveloped, enveloped_result] = texts(20, true);
  EXPECT_EQ(restore_lost_error_lines(enveloped, enveloped_result, no_view), std::nullopt);
  const auto [needed, needed_result] = texts(20, false);
  std::string restored = needed_result;
  restored.insert(restored.find("E|quota"), "app relay error: disk quota exceeded\n");
  EXPECT_EQ(restore_lost_error_lines(needed, needed_result, no_view), restored);
}

// A long text whose every line the result shortens: each lost line goes
// back right after the shortened form of the line before it.
TEST(RestoreLostErrorLinesTest, LostLinesOfALongShortenedTextGoBackInPlace) {
  std::string slice, result, restored;
  for (size_t n = 0; n < 3000; ++n) {
    if (n % 97 == 5) {
      const std::string line = "2024-03-01 10:00:00 job-" + std::to_string(n) + " error: lost volume v" +
                               std::to_string(n) + "x\n";
      slice += line;
      restored += line;
      continue;
    }
    const std::string says = "job-" + std::to_string(n) + " finished step " + std::to_string(n % 7);
    slice += "2024-03-01 10:00:00 host=a1 " + says + "\n";
    result += says + "\n";
    restored += says + "\n";
  }
  EXPECT_EQ(restore_lost_error_lines(slice, result, no_view), restored);
}

TEST(RestoreLostErrorLinesTest, ASummaryRowNeverDisplacesACarriedLine) {
  // The summary row stands for the last line but comes first; the line the
  // result carries as it is fixes the place of the lost lines around it.
  const std::string slice = "$ run tests\nt1 failed\nat x.py:17: AssertionError\nt2 failed\n2 failed, 3 passed\n";
  const std::string result = "$ run tests\nSUMMARY 2 failed 3 passed\nat x.py:17: AssertionError\n";
  EXPECT_EQ(restore_lost_error_lines(slice, result, no_view),
            "$ run tests\nt1 failed\nSUMMARY 2 failed 3 passed\nat x.py:17: AssertionError\nt2 failed\n");
}

}  // namespace
}  // namespace quellarix::core::result_nets

namespace quellarix::core::result_nets {
namespace {

// The loose word test the plugins share: any case, inside a word too, no
// codes; it never misses a line the strict test counts by the words of the
// list. A conflict counts only by its form, which the loose test leaves to
// the strict one.
TEST(ErrorSignalWords, LooseTestAndTheListAgree) {
  const std::vector<SignalCase> cases = {
      {"Build FAILED", true},
      {"terror", true},               // inside a word: loose
      {"errors=0", true},             // counts are not weighed here
      {"Segmentation Fault (core dumped)", true},
      {"segmentation  fault", false},  // the phrase is one blank apart
      {"error[E0308]", true},
      {"E0308 mismatched types", false},  // a code alone is no word
      {"all good", false},
      {"", false},
      {"CONFLICT (content): Merge conflict in src/c.rs", false},
  };
  for (const SignalCase& c : cases) EXPECT_EQ(mentions_error_signal_word(c.line), c.signal) << c.line;
  for (std::string_view word : kErrorSignalWords) {
    const std::string line = "step: " + std::string(word) + " here";
    EXPECT_TRUE(mentions_error_signal_word(line)) << line;
    EXPECT_TRUE(carries_error_signal(line)) << line;
    EXPECT_TRUE(may_carry_error_signal(line)) << line;
    std::string upper(line);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(mentions_error_signal_word(upper)) << upper;
  }
}

// The lines a plugin's check for a lost error word reads: every line that
// mentions a signal word as the loose test does, but one in a name.
TEST(ErrorSignalWords, TheLinesMentioningThemLeaveOutNames) {
  struct Case {
    const char* text;
    const char* lines;
  };
  const Case cases[] = {
      {"   Compiling error-chain v0.12.4\n   Compiling shop v0.1.0\n", ""},
      {"tests/test_error_handling.py::test_retry PASSED\nINTERNALERROR> broke\n", "INTERNALERROR> broke\n"},
      {"a story of terror\r\nsrc/error_handler.rs\nstep: fatal here", "a story of terror\r\nstep: fatal here"},
      {"Build FAILED\ndocs/failures.md\nSegmentation fault (core dumped)\n",
       "Build FAILED\nSegmentation fault (core dumped)\n"},
      // A conflict or a code alone is no word of the list.
      {"CONFLICT (content): Merge conflict in a.rs\nE0308 mismatched types\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_mentioning_error_signal(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace quellarix::core::result_nets
