/*
 * Checks how one line of version control output is examined and shortened, from finding paths up
 * to rewriting whole text. The first tests run hand-written readers beside the regex patterns they
 * stand in for, so the patterns serve as the reference. Table-driven cases then fix which tokens
 * count as paths and how far indentation shrinks. The later tests follow state and data between
 * steps: diff header lines set a context that decides whether later lines keep their indentation,
 * and paths are swapped for references issued by a dictionary. The last tests run these steps
 * together through compact_generic_lines.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// ---- The status forms' first tests -------------------------------------------------

// A line a status pattern matches must pass that pattern's first test: the
// tests only spare the patterns the lines they cannot match.
TEST(StatusFormOpenings, EveryMatchedLinePassesItsTest) {
  // One pool serves all three forms, so each pattern also meets lines meant for the others and
  // near misses of its own.
  const std::string_view lines[] = {
      "\tmodified:   src/main.rs", "  new file:   a b/c.txt", "deleted: x", "renamed:\u3000y", "copied:  z",
      "M  src/main.rs", "?? notes.txt", " M a.c", "AM\tb/c", "!! build/", "~ x", "I  y", "UU conflict.c",
      "... //depot/main/a.c#3", "...\t//d/x", "modified src/a", "X  a.c", "....", "", " ", ":", "M",
      "\u00a0M  a.c", "..//depot/x"};
  struct Form {
    const core::regex::Regex& re;
    bool (*may_match)(std::string_view);
  };
  const Form forms[] = {{patterns::status_path_re(), patterns::may_match_status_path},
                        {patterns::short_status_re(), patterns::may_match_short_status},
                        {patterns::p4_path_re(), patterns::may_match_p4_path}};
  for (const Form& form : forms) {
    size_t matched = 0;
    for (std::string_view line : lines) {
      // The check runs one way. A first test may let through a line its pattern then refuses,
      // which costs only time, but refusing a line the pattern matches would lose a path.
      if (!form.re.is_match(line)) continue;
      ++matched;
      EXPECT_TRUE(form.may_match(line)) << line;
    }
    // Without this count, a pattern that matched none of the lines would skip every check above
    // and still pass.
    EXPECT_GE(matched, 2u);
  }
  // A first test that returned true for everything would satisfy the loop, so each must also
  // refuse a near miss. The last one has two dots before the slashes, where the matching form in
  // the list has three.
  EXPECT_FALSE(patterns::may_match_status_path("modified src/a"));
  EXPECT_FALSE(patterns::may_match_short_status("X  a.c"));
  EXPECT_FALSE(patterns::may_match_p4_path("..//depot/x"));
}

// The hand readings give what the patterns capture, at the same place of
// the line: blanks of every kind, a status word with nothing after its
// colon, a path of one blank, drives, runs that end without "/", dots.
TEST(StatusFormReadings, AgreeWithThePatterns) {
  const std::string_view lines[] = {
      "\tmodified:   src/main.rs", "  new file:   a b/c.txt", "deleted: x", "copied:  z", "renamed:\v\fy",
      "modified:", "modified: ", "modified:  ", "modified:\t\r", " \fdeleted:x", "new file :a", "modifieda: b",
      "M  src/main.rs", "?? notes.txt", " M a.c", "AM\tb/c", "!! build/", "~ x", "I  y", "UU conflict.c",
      "X  a.c", "M", "M ", "M  ", "MM", "MM ", "  ", "   ", " ", "", "?!\r", "A\v", " \tz", "II  I  "};
  for (std::string_view line : lines) {
    std::optional<std::string_view> want;
    if (auto caps = patterns::status_path_re().captures(line)) want = caps->name("path");
    std::optional<std::string_view> got = patterns::read_status_path(line);
    // Stops the test on a mismatch, because the block below dereferences both optionals once want
    // is known to hold a value.
    ASSERT_EQ(want.has_value(), got.has_value()) << line;
    if (want) {
      // gtest compares these char pointers as addresses, so the reader must return a view into the
      // line itself, at the pattern's own position. Equal text found elsewhere, or in a copy,
      // fails. It also pins down where an empty path sits, which comparing the text cannot do.
      EXPECT_EQ(want->data(), got->data()) << line;
      EXPECT_EQ(*want, *got) << line;
    }

    // want still holds the result of the first pattern. Without the reset, a line that only that
    // pattern matches would carry its path into the second comparison. got needs no reset, as it
    // is assigned either way.
    want.reset();
    if (auto caps = patterns::short_status_re().captures(line)) want = caps->name("path");
    got = patterns::read_short_status_path(line);
    ASSERT_EQ(want.has_value(), got.has_value()) << line;
    if (want) {
      EXPECT_EQ(want->data(), got->data()) << line;
      EXPECT_EQ(*want, *got) << line;
    }
  }
}

// Compares the full list of matches per line, in order and by start and end offsets, so a reader
// that splits or joins a run differently fails even if it covers the same text.
TEST(GenericPathReading, AgreesWithThePattern) {
  const std::string_view lines[] = {
      "src/main.rs and ./b.c", "C:\\x\\y.txt", "c:\\", "//server/share", "//", "/", "a/", "a/b/", ".x",
      "..", "x.y z", "foo.bar/baz", "a-b_c.d/e", "word.ext, other", "http://x.org/a/b", "x:\\a",
      "a.b.c/d:e/f", "--/x", "a//b", "run.without.slash then/one", "\\a\\b", "../up/one", "_/_"};
  for (std::string_view line : lines) {
    const std::vector<core::regex::Match> want = patterns::generic_path_re().find_all(line);
    const std::vector<core::regex::Match> got = patterns::read_generic_paths(line);
    // The loop indexes both vectors by the size of want, so unequal sizes must end the test here.
    ASSERT_EQ(want.size(), got.size()) << line;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].start, got[i].start) << line;
      EXPECT_EQ(want[i].end, got[i].end) << line;
    }
  }
}

// ---- The path test -----------------------------------------------------------------

struct PathCase {
  const char* name;
  // A view that owns nothing. The cases use string literals, which live as long as the program; a
  // temporary string would leave it dangling.
  std::string_view token;
  bool path;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of PathCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class LooksLikeVcsPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LooksLikeVcsPathTest, Decides) { EXPECT_EQ(looks_like_vcs_path(GetParam().token), GetParam().path); }

// A slash or backslash makes a plain token a path, yet "@", "=", "(" or a web address turns it
// down even with a slash. Bare names with one dot fail unless known exactly, as Cargo.toml is and
// Cargo.lock is not. Two dots are enough for "..-", but not for the digits of "1.2.3" or for a
// token with an unquoted blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeVcsPathTest,
    ::testing::Values(PathCase{"relative_with_slash", "src/main.rs", true},
                      PathCase{"quoted", "\"src/a b.c\"", true},
                      PathCase{"backslash", "src\\main.c", true},
                      PathCase{"bare_name_one_dot", "main.rs", false},
                      PathCase{"cargo_lock_one_dot", "Cargo.lock", false},
                      PathCase{"package_json", "package.json", true},
                      PathCase{"cargo_toml", "Cargo.toml", true},
                      PathCase{"makefile", "Makefile", true},
                      PathCase{"dockerfile", "Dockerfile", true},
                      PathCase{"known_names_are_case_sensitive", "makefile", false},
                      PathCase{"two_dots_with_letters", "archive.tar.gz", true},
                      PathCase{"two_dots_ending_rs", "a.b.rs", true},
                      PathCase{"version", "1.2.3", false},
                      PathCase{"dotted_config", ".eslintrc.json", true},
                      PathCase{"dot_name", ".gitignore", false},
                      PathCase{"bare_extension", ".rs", false},
                      PathCase{"at_sign", "user@host:repo.git", false},
                      PathCase{"web_address", "https://x.org/a", false},
                      PathCase{"parenthesis", "src/(a)", false},
                      PathCase{"assignment", "a=b/c", false},
                      PathCase{"blank_and_dots", "a b.c.d", false},
                      PathCase{"one_dot_dash_name", ".-x", false},
                      PathCase{"dots_without_letters", "..-", true},
                      PathCase{"word", "main", false},
                      PathCase{"empty", "", false}),
    test_support::CaseName{});

// ---- Leading white space ---------------------------------------------------------------

struct WsCase {
  const char* name;
  std::string_view line;
  bool python_file;
  std::string_view out;
};

void PrintTo(const WsCase& c, std::ostream* os) { *os << c.name; }

class LeadingWsGuardTest : public ::testing::TestWithParam<WsCase> {};

TEST_P(LeadingWsGuardTest, Shortens) {
  EXPECT_EQ(compact_leading_ws_with_language_guard(GetParam().line, GetParam().python_file), GetParam().out);
}

// The width left does not grow steadily with the width given. After "+", 4 blanks become 1, 6
// become 3 and 8 become 2; without a sign, 4 stay, 5 become 2 and 9 become 3. A line starting with
// a range such as "a..b" loses its whole indent, but not in a Python file. Two no-break spaces
// shrink to one ordinary blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingWsGuardTest,
    ::testing::Values(
        WsCase{"python_untouched", "        return x", true, "        return x"},
        WsCase{"four_blanks_odd_gap", "    word", false, "    word"},
        WsCase{"five_blanks", "     word", false, "  word"},
        WsCase{"nine_blanks_quartered", "         word", false, "   word"},
        WsCase{"two_tabs", "\t\tword", false, " word"},
        WsCase{"one_tab", "\tmodified:   a", false, "\tmodified:   a"},
        WsCase{"plus_eight", "+        code", false, "+  code"},
        WsCase{"plus_six", "+      code", false, "+   code"},
        WsCase{"plus_four", "+    code", false, "+ code"},
        WsCase{"plus_one", "+ code", false, "+ code"},
        WsCase{"minus_three", "-   code", false, "-   code"},
        WsCase{"range_loses_indent", "      a..b", false, "a..b"},
        WsCase{"range_needs_alnum_start", "     ..b", false, "  ..b"},
        WsCase{"range_in_python_stays", "   a..b", true, "   a..b"},
        WsCase{"diff_headers", "--- a/x", false, "--- a/x"},
        WsCase{"hunk_header", "@@ -1 +1 @@", false, "@@ -1 +1 @@"},
        WsCase{"single_blank", " ", false, " "},
        WsCase{"single_plus", "+", false, "+"},
        WsCase{"empty", "", false, ""},
        WsCase{"nbsp_run", "\u00a0\u00a0x", false, " x"}),
    test_support::CaseName{});

TEST(WsContextTest, DiffHeadersSetTheFile) {
  // The same context passes through all the calls below, so each expectation depends on the lines
  // before it and their order matters.
  WsContext c;
  update_ws_context_from_line("diff --git a/tool.py b/tool.py", c);
  EXPECT_TRUE(c.python_file);
  EXPECT_TRUE(c.diff_seen);
  update_ws_context_from_line("+++ b/b/src/lib.rs", c);
  EXPECT_FALSE(c.python_file);
  // The name is quoted and its extension is in capitals, and it must still switch the flag back
  // on.
  update_ws_context_from_line("+++ \"b/stub.PYI\"", c);
  EXPECT_TRUE(c.python_file);
  update_ws_context_from_line("+++ /dev/null", c);
  EXPECT_TRUE(c.python_file) << "a deleted file names nothing";
  // The lone token ends in .rs, so taking the file from it would turn the flag off.
  update_ws_context_from_line("diff --git a/only_one_token.rs", c);
  EXPECT_TRUE(c.python_file) << "no second token leaves the context alone";
  update_ws_context_from_line("diff --git \"a/x y.rs\" \"b/x y.rs\"", c);
  EXPECT_FALSE(c.python_file);

  WsContext fresh;
  // Three bare dashes count as a diff header although they name no file, so only diff_seen
  // changes.
  update_ws_context_from_line("---", fresh);
  EXPECT_TRUE(fresh.diff_seen);
  EXPECT_FALSE(fresh.python_file);
  WsContext plain;
  update_ws_context_from_line("  -- not a header", plain);
  EXPECT_FALSE(plain.diff_seen);
}

TEST(ParseGitPathTokenTest, PlainAndQuoted) {
  using R = std::optional<std::pair<std::string, size_t>>;
  // The second value is the number of input bytes the token takes up, here 6, which leaves the
  // caller at the blank before the next token.
  EXPECT_EQ(parse_git_path_token("a/x.py b/x.py"), R(std::pair(std::string("a/x.py"), size_t{6})));
  // The count covers the raw text: 9 characters of path, 2 quotes and 2 escaping backslashes make
  // 13.
  EXPECT_EQ(parse_git_path_token("\"a/q\\\"t\\\\.py\" rest"),
            R(std::pair(std::string("a/q\"t\\.py"), size_t{13})));
  EXPECT_EQ(parse_git_path_token("\"unterminated"), std::nullopt);
  // Leading blanks are not skipped, so a caller must stand on the first character of the token.
  EXPECT_EQ(parse_git_path_token(" a"), std::nullopt);
  EXPECT_EQ(parse_git_path_token(""), std::nullopt);
}

// ---- Path rewrite and the whole path ---------------------------------------------------------

TEST(RewriteLineWithPathsTest, StatusDiffAndGenericLines) {
  PluginHarness h = PluginHarness::with_dictionary();
  const auto& dict = h.dict();
  const std::string long_path = "src/plugins/vcs_plugin/router.cpp";
  // Adding a path that is already known must give the same reference again; the expectations below
  // rely on it.
  const std::string ref = dict.add_path_layered(long_path);
  // If the reference equalled the path, the rewrite checks below would pass with nothing
  // rewritten.
  ASSERT_NE(ref, long_path);

  EXPECT_EQ(VcsPlugin::rewrite_line_with_paths(true, "\tmodified:   " + long_path, dict),
            "\tmodified:   " + ref);
  // With the first argument false, the same line comes back unchanged.
  EXPECT_EQ(VcsPlugin::rewrite_line_with_paths(false, "\tmodified:   " + long_path, dict),
            "\tmodified:   " + long_path);
  EXPECT_EQ(VcsPlugin::rewrite_line_with_paths(true, "+ see " + long_path, dict), "+ see " + long_path);
  EXPECT_EQ(VcsPlugin::rewrite_line_with_paths(true, "see https://example.org/a/b/c.html", dict),
            "see https://example.org/a/b/c.html");
  // Only the long path is replaced. main.rs has one dot and no slash, which the path test above
  // turns down.
  EXPECT_EQ(VcsPlugin::rewrite_line_with_paths(true, "copy " + long_path + " to main.rs", dict),
            "copy " + ref + " to main.rs");
}

TEST(CompactGenericLinesTest, HeaderLineEndsAndBlankRuns) {
  const core::dictionary_engine::DictionaryEngine no_dictionary;
  const VcsSettings defaults;
  // A given tool puts a "$VCS" line first. Both carriage returns before the line feed go, and the
  // last line gains the newline it lacked.
  EXPECT_EQ(compact_generic_lines("git remote -v\r\r\norigin x (fetch)", VcsTool::Git, defaults, no_dictionary),
            "$VCS git\ngit remote -v\norigin x (fetch)\n");
  EXPECT_EQ(compact_generic_lines("a\n\n\n\nb\n", std::nullopt, defaults, no_dictionary), "a\n\nb\n");
  EXPECT_EQ(compact_generic_lines("", VcsTool::Fossil, defaults, no_dictionary), "$VCS fossil\n");
  EXPECT_EQ(compact_generic_lines("", std::nullopt, defaults, no_dictionary), "");

  VcsSettings two = defaults;
  two.max_blank_lines = 2;
  // Lines of only white space count as blank. Of the three between a and b, the empty one and the
  // single blank are kept as they are, and the tab line exceeds the limit of 2.
  EXPECT_EQ(compact_generic_lines("a\n\n \n\t\nb", VcsTool::Hg, two, no_dictionary), "$VCS hg\na\n\n \nb\n");
  VcsSettings keep = defaults;
  keep.collapse_blank_lines = false;
  EXPECT_EQ(compact_generic_lines("a\n\n\n\nb", VcsTool::Hg, keep, no_dictionary), "$VCS hg\na\n\n\n\nb\n");
}

TEST(CompactGenericLinesTest, PythonDiffKeepsIndentationOtherFilesDoNot) {
  const core::dictionary_engine::DictionaryEngine no_dictionary;
  const VcsSettings defaults;
  const std::string_view py = "+++ b/tool.py\n+        return x\n";
  // The "+++" line sets the context within the same call, so the 8 blanks of the next line survive
  // here, while the .rs header below lets them shrink to 2.
  EXPECT_EQ(compact_generic_lines(py, VcsTool::Git, defaults, no_dictionary),
            "$VCS git\n+++ b/tool.py\n+        return x\n");
  const std::string_view rs = "+++ b/lib.rs\n+        return x\n";
  EXPECT_EQ(compact_generic_lines(rs, VcsTool::Git, defaults, no_dictionary),
            "$VCS git\n+++ b/lib.rs\n+  return x\n");
  VcsSettings no_ws = defaults;
  no_ws.compact_leading_ws = false;
  EXPECT_EQ(compact_generic_lines(rs, VcsTool::Git, no_ws, no_dictionary),
            "$VCS git\n+++ b/lib.rs\n+        return x\n");
}

TEST(CompactGenericLinesTest, PathsBecomeReferences) {
  PluginHarness h = PluginHarness::with_dictionary();
  const VcsSettings defaults;
  const std::string out = compact_generic_lines(
      "git branch -vv\n* main 1a2b3c4 [origin/feature/long-name] msg\n  src/core/text/text.cpp\n",
      VcsTool::Git, defaults, h.dict());
  // An indented line reads as a short status line: its whole rest is the path.
  const std::string branch = h.dict().add_path_layered("origin/feature/long-name");
  // Asked for after the compaction, so it must return the reference already issued for this path,
  // not a new one.
  const std::string file = h.dict().add_path_layered("src/core/text/text.cpp");
  EXPECT_EQ(out, "$VCS git\ngit branch -vv\n* main 1a2b3c4 [" + branch + "] msg\n  " + file + "\n");
  VcsSettings plain = defaults;
  plain.dictionaryize_paths = false;
  // The dictionary already knows this path from the first call, so only the setting keeps the text
  // as it is.
  EXPECT_EQ(compact_generic_lines("* main [origin/feature/long-name]", VcsTool::Git, plain, h.dict()),
            "$VCS git\n* main [origin/feature/long-name]\n");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::methods
