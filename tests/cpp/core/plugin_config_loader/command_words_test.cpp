/*
 * Checks how a command line is recognised as a version control call and reduced to a lower-case
 * keyword plus the words from its subcommand on. A line is first split into words by quoting
 * rules, the first word is normalised to a keyword, a capability that lists this keyword is
 * chosen, and its hints tell which leading options to skip. The entry points for a line, an
 * argument list and a whole output share these steps, and the helpers for splitting, normalising
 * and finding the subcommand are also checked alone. Capabilities come from the "vcs" fixture
 * directory or from small JSON texts inside the tests.
 */
#include "core/plugin_config_loader/command_words.hpp"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin_config_loader/json_form.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "core/text/unicode.hpp"
#include "test_support.hpp"

namespace quellarix::core::plugin_config_loader {
namespace {

using Words = std::vector<std::string>;
using testing::fixture_dir;

// Returns an optional so that expected words and std::nullopt can stand in the same table column
// and be compared directly with what the parsers return.
std::optional<VcsCommandWords> words_of(std::string keyword, Words words) {
  return VcsCommandWords{std::move(keyword), std::move(words)};
}

// An ASSERT cannot be used in a function that returns a value, so bad JSON is reported with
// ADD_FAILURE. The test goes on with an empty capability but already counts as failed, and the
// parser's message shows why.
RunRouteCapability capability(std::string_view json) {
  json::Result<RunRouteCapability> c = parse_run_route_capability(json);
  if (!c) {
    ADD_FAILURE() << c.error().message;
    return RunRouteCapability{};
  }
  return c.value();
}

// The fixture is loaded on first use and then shared by the tests in this process. It is const
// because a change made by one test would reach the others; tests that need a changed capability
// build their own.
const std::vector<RunRouteCapability>& fixture_caps() {
  static const std::vector<RunRouteCapability> caps = load_run_route_capabilities(fixture_dir("vcs"));
  return caps;
}

// Without a vcs capability even a plain "git status" is unknown: the keywords come from
// configuration and are not built into the parser. The second line uses generic_text as a command
// word, which is no way in either.
TEST(CommandWords, OnlyTheBuiltinCapabilityRecognisesNothing) {
  const std::vector<RunRouteCapability> builtin = builtin_run_route_capabilities();
  for (const char* line : {"git status", "generic_text status", "git -C /repo log"}) {
    EXPECT_EQ(parse_vcs_command_words_from_line(line, builtin), std::nullopt) << line;
  }
}

struct LineCase {
  const char* line;
  std::optional<VcsCommandWords> expected;
};

// Each row becomes a test of its own, so one failing line does not hide the rows after it.
class CommandWordsWithVcsRoute : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandWordsWithVcsRoute, Recognises) {
  const LineCase& c = GetParam();
  EXPECT_EQ(parse_vcs_command_words_from_line(c.line, fixture_caps()), c.expected);
}

// Options before the subcommand disappear from the result, while those after it stay: "git -C
// /repo -c core.pager=cat log -p" leaves "log" and "-p". Lower-casing touches ASCII only, so
// "Ärger" keeps its capital. The unquoted Windows path fails because a backslash does not separate
// path components, so the keyword would be the whole "c:\bin\git". A line with an open quote is
// refused altogether, even though its first words are readable.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandWordsWithVcsRoute,
    ::testing::Values(
        LineCase{"git status", words_of("git", {"status"})},
        LineCase{"git Log --Oneline", words_of("git", {"log", "--oneline"})},
        LineCase{"GIT.EXE status", words_of("git", {"status"})},
        LineCase{"/usr/bin/git status", words_of("git", {"status"})},
        LineCase{"./git status", words_of("git", {"status"})},
        LineCase{"\"C:/Program Files/Git/bin/git.exe\" status", words_of("git", {"status"})},
        LineCase{"C:\\bin\\git.exe status", std::nullopt},
        LineCase{"git -C /repo log", words_of("git", {"log"})},
        LineCase{"git -C /repo -c core.pager=cat log -p", words_of("git", {"log", "-p"})},
        LineCase{"git --GIT-DIR /x Status", words_of("git", {"status"})},
        LineCase{"git -c", std::nullopt},
        LineCase{"git --work-tree=/w status", words_of("git", {"status"})},
        LineCase{"git --work-tree/w status", words_of("git", {"status"})},
        LineCase{"git --no-pager diff HEAD~1", words_of("git", {"diff", "head~1"})},
        LineCase{"git -- status", words_of("git", {"status"})},
        LineCase{"git --", std::nullopt},
        LineCase{"git --x=1 -v", std::nullopt},
        LineCase{"git", std::nullopt},
        LineCase{"git LOG --Author=ME Ärger", words_of("git", {"log", "--author=me", "Ärger"})},
        LineCase{"hg log -l 3", words_of("hg", {"log", "-l", "3"})},
        LineCase{"svn --username bob update", words_of("svn", {"update"})},
        // Keywords listed only by the non-vcs capability, aliases, prompts
        // and wrapper commands are not recognised.
        LineCase{"make all", std::nullopt},
        LineCase{"G status", std::nullopt},
        LineCase{"$ git status", std::nullopt},
        LineCase{"sudo git status", std::nullopt},
        LineCase{"  \t git\u00a0 status\u3000 ", words_of("git", {"status"})},
        LineCase{"\"git\" 'log' \"--Format=%H %s\"", words_of("git", {"log", "--format=%h %s"})},
        LineCase{"git commit -m 'unterminated", std::nullopt},
        LineCase{"", std::nullopt},
        LineCase{" \u2028 ", std::nullopt}));

// The listed keyword "GIT" still matches, but the hint key "Git" is looked up with the normalised
// "git" and misses. So -C counts as a flag without a value, and "/repo" is taken for the
// subcommand.
TEST(CommandWords, HintKeysAreMatchedExactly) {
  std::vector<RunRouteCapability> caps = {capability(R"({"name": "vcs",
      "route": {"command_keywords": ["GIT"]},
      "run_parse_hints": {"Git": {"options_with_value": ["-C"]}}})")};
  EXPECT_EQ(parse_vcs_command_words_from_line("git -C /repo log", caps),
            words_of("git", {"/repo", "log"}));
}

// The first capability says --only takes a value, so it swallows "status" and no subcommand is
// left. That answer is final: the second capability, which would have found one, is not tried.
TEST(CommandWords, OnlyTheFirstQualifyingCapabilityIsAsked) {
  std::vector<RunRouteCapability> caps = {
      capability(R"({"name": "strict", "priority": 30, "route": {"command_keywords": ["git"],
          "route_group": "vcs"}, "run_parse_hints": {"git": {"options_with_value": ["--only"]}}})"),
      capability(R"({"name": "vcs", "priority": 20, "route": {"command_keywords": ["git"]}})")};
  EXPECT_EQ(parse_vcs_command_words_from_line("git --only status", caps), std::nullopt);
  EXPECT_EQ(parse_vcs_command_words_from_line("git --only x status", caps),
            words_of("git", {"status"}));
  // Without the first one the second finds the subcommand behind the flag.
  std::vector<RunRouteCapability> second_only = {caps[1]};
  EXPECT_EQ(parse_vcs_command_words_from_line("git --only status", second_only),
            words_of("git", {"status"}));
}

// Each row changes one thing in a capability that is recognised as loaded, so a false can be
// traced to that change alone. A different name is acceptable if the route group is "vcs", and
// both comparisons respect case.
TEST(CommandWords, SkipsCapabilitiesThatAreNotEnabledVcsNonFallbacks) {
  const char* base = R"({"name": "vcs", "route": {"command_keywords": ["git"]}})";
  struct Case {
    const char* label;
    void (*change)(RunRouteCapability&);
    bool recognised;
  };
  const Case cases[] = {
      {"as_loaded", [](RunRouteCapability&) {}, true},
      {"disabled", [](RunRouteCapability& c) { c.enabled = false; }, false},
      {"fallback", [](RunRouteCapability& c) { c.is_fallback = true; }, false},
      {"other_name", [](RunRouteCapability& c) { c.name = "scm"; }, false},
      {"grouped_vcs", [](RunRouteCapability& c) { c.name = "scm"; c.route.route_group = "vcs"; }, true},
      {"name_case_differs", [](RunRouteCapability& c) { c.name = "VCS"; }, false},
      {"group_case_differs", [](RunRouteCapability& c) { c.name = "scm"; c.route.route_group = "Vcs"; },
       false},
      {"keyword_not_listed", [](RunRouteCapability& c) { c.route.command_keywords = {"hg"}; }, false},
  };
  for (const Case& c : cases) {
    // Parsed anew for each row, so that a change made by one row cannot leak into the next.
    RunRouteCapability cap = capability(base);
    c.change(cap);
    std::vector<RunRouteCapability> caps = {cap};
    EXPECT_EQ(parse_vcs_command_words_from_line("git status", caps).has_value(),
              c.recognised)
        << c.label;
  }
}

// The words are not split or unquoted again: "a b" remains one word. The quotes round the first
// word vanish only because normalising a keyword strips them, together with the ".Cmd" suffix.
TEST(CommandWords, ArgvEntryPointTakesWordsAsGiven) {
  std::vector<std::string> argv = {"\"Git.Cmd\"", "a b", "--X"};
  EXPECT_EQ(parse_vcs_command_words_from_argv(argv, fixture_caps()),
            words_of("git", {"a b", "--x"}));
  EXPECT_EQ(parse_vcs_command_words_from_argv({}, fixture_caps()), std::nullopt);
}

// Blank lines, including those holding only a carriage return, are skipped, but the search ends at
// the first line with content. A command further down, after "M a.c", is not looked for, since it
// would be part of the output and not its echo.
TEST(CommandWords, OutputIsReadFromItsFirstNonBlankLine) {
  EXPECT_EQ(parse_vcs_command_words_of_output(" \r\n\n\t git -C /repo Log -p \r\nM a.c\n",
                                              fixture_caps()),
            words_of("git", {"log", "-p"}));
  EXPECT_EQ(parse_vcs_command_words_of_output("M a.c\ngit status\n", fixture_caps()), std::nullopt);
  EXPECT_EQ(parse_vcs_command_words_of_output(" \n\n", fixture_caps()), std::nullopt);
}

struct EchoedCase {
  const char* text;
  const char* tool;
  std::vector<std::string_view> subcommands;
  bool expected;
};

// The parsed words are lower-case and are compared as they are with the tool and subcommands
// passed in. A caller therefore has to pass both in lower case: "git Status" matches "status",
// while asking for "Status" or "Git" finds nothing. Whole words are compared, so neither "stat"
// nor "statusx" passes for "status".
TEST(CommandWords, EchoedSubcommandTest) {
  const EchoedCase cases[] = {
      {"git status\nOn branch main\n", "git", {"status"}, true},
      {"\n  \r\n git -C /repo log\nabc\n", "git", {"status", "log"}, true},
      {"git Status", "git", {"status"}, true},  // subcommands arrive lower-cased
      {"HG.EXE log", "hg", {"log"}, true},      // so does the keyword, without its suffix
      {"git Status", "git", {"Status"}, false},
      {"git status", "Git", {"status"}, false},
      {"hg log", "git", {"log"}, false},
      {"git statusx", "git", {"status"}, false},
      {"git stat", "git", {"status"}, false},
      {"git status", "git", {}, false},
      {"git", "git", {"status"}, false},       // no subcommand word
      {"git -C", "git", {"status"}, false},     // only options
      {"make status", "make", {"status"}, false},  // not a vcs capability's keyword
      {"M a.c\ngit status", "git", {"status"}, false},
      {"git commit -m 'open", "git", {"commit"}, false},
      {"", "git", {"status"}, false},
  };
  for (const EchoedCase& c : cases) {
    EXPECT_EQ(echoed_vcs_subcommand_is(c.text, c.tool, c.subcommands, fixture_caps()), c.expected)
        << c.text;
  }
  // Without a vcs capability nothing is an echoed command.
  const std::vector<RunRouteCapability> unconfigured = builtin_run_route_capabilities();
  // The same rows run again, including those that were true above, so the result depends on the
  // capabilities and not on the text alone.
  for (const EchoedCase& c : cases) {
    EXPECT_FALSE(echoed_vcs_subcommand_is(c.text, c.tool, c.subcommands, unconfigured)) << c.text;
  }
}

struct SplitCase {
  const char* label;
  std::string line;
  std::optional<Words> expected;
};

// The label of a row also serves as the test name, so labels must be unique and made of letters,
// digits and underscores.
class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, Splits) {
  EXPECT_EQ(split_command_line(GetParam().line), GetParam().expected);
}

// Quotes only switch the mode and do not end a word, so 'ab'cd"e f"g is one word. Inside double
// quotes a backslash escapes just a quote or another backslash; before other characters it stays.
// Outside quotes it escapes nothing, which is why a\'b opens a quote that never closes and is
// refused. An empty pair of quotes adds no characters and so makes no word by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    ::testing::Values(
        SplitCase{"plain", "a b", Words{"a", "b"}},
        SplitCase{"runs_of_blanks", " \t a \n\r  b\t", Words{"a", "b"}},
        SplitCase{"unicode_white_space", "a\u2003b\u0085c\u00a0d\u3000e\u202fF", Words{"a", "b", "c", "d", "e", "F"}},
        SplitCase{"zero_width_space_is_no_separator", "a\u200bb", Words{"a\u200bb"}},
        SplitCase{"single_quoted_blank", "'a b' c", Words{"a b", "c"}},
        SplitCase{"single_quotes_keep_backslash", R"('a\' b)", Words{"a\\", "b"}},
        SplitCase{"double_quote_escapes", R"("a\"b" "c\\d")", Words{"a\"b", "c\\d"}},
        SplitCase{"double_keeps_other_backslash", R"("a\nb")", Words{"a\\nb"}},
        SplitCase{"double_backslash_then_quote_closes", R"("a\x"b)", Words{"a\\xb"}},
        SplitCase{"adjacent_pieces_join", R"('ab'cd"e f"g)", Words{"abcde fg"}},
        SplitCase{"other_quote_inside", R"('a"b' "c'd")", Words{"a\"b", "c'd"}},
        SplitCase{"empty_pair_alone_is_no_word", R"(a "" '' b)", Words{"a", "b"}},
        SplitCase{"empty_pair_attached", R"(a"" ''b)", Words{"a", "b"}},
        SplitCase{"quoted_blank_word", R"(" ")", Words{" "}},
        SplitCase{"backslash_outside_escapes_no_blank", R"(a\ b\"c")", Words{"a\\", "b\\c"}},
        SplitCase{"backslash_outside_escapes_no_quote", R"(a\'b)", std::nullopt},
        SplitCase{"only_empty_pair", R"("")", std::nullopt},
        SplitCase{"only_blanks", " \t\u00a0", std::nullopt},
        SplitCase{"empty", "", std::nullopt},
        SplitCase{"unterminated_single", "git 'log", std::nullopt},
        SplitCase{"unterminated_double", "git \"log", std::nullopt},
        SplitCase{"trailing_backslash_in_double", "git \"log\\", std::nullopt},
        SplitCase{"escaped_closing_quote", R"(git "log\")", std::nullopt},
        SplitCase{"invalid_utf8_passes", "a\xff\xfe b", Words{"a\xff\xfe", "b"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

// The split reads runs of plain bytes and quoted text whole; held against a
// reading one character at a time (the rules as the table above states
// them) on random lines of quotes, backslashes, blanks of every kind,
// characters past ASCII and bytes that are no UTF-8.
TEST(SplitCommandLine, AnswersAsReadingCharacterByCharacter) {
  // A simple state machine that serves as the reference. It is kept slow and plain, so that it can
  // be checked against the rules by reading it.
  const auto by_character = [](std::string_view line) -> std::optional<Words> {
    enum class State { Plain, Single, Double };
    State state = State::Plain;
    Words words;
    std::string word;
    for (size_t i = 0; i < line.size();) {
      // The decoded value is used only to decide what the character means; the raw bytes are what
      // gets copied. Bytes that are not valid UTF-8 therefore pass through unchanged.
      const text::Decoded d = text::decode_at(line, i);
      const std::string_view raw = line.substr(i, d.size);
      i += d.size;
      if (state == State::Plain) {
        if (text::is_white_space(d.value)) {
          // A word is stored only if it has characters, so runs of blanks add nothing and a lone
          // "" or '' is dropped.
          if (!word.empty()) words.push_back(word);
          word.clear();
        } else if (d.value == U'\'') {
          state = State::Single;
        } else if (d.value == U'"') {
          state = State::Double;
        } else {
          word += raw;
        }
      } else if (state == State::Single) {
        if (d.value == U'\'') {
          state = State::Plain;
        } else {
          word += raw;
        }
      } else if (d.value == U'"') {
        state = State::Plain;
      } else if (d.value == U'\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
        // The index already stands behind the backslash, so this copies the escaped character and
        // steps over it. An escaped quote can then not close the string: "a\"b" in double quotes
        // gives a"b.
        word += line[i++];
      } else {
        word += raw;
      }
    }
    // An open quote voids the whole line, including words that were already complete.
    if (state != State::Plain) return std::nullopt;
    if (!word.empty()) words.push_back(word);
    if (words.empty()) return std::nullopt;
    return words;
  };
  // The pieces include cut-off UTF-8 sequences, a zero-width space that must not separate words,
  // and ready-made escapes, which single random characters would seldom form.
  const std::vector<std::string> pieces = {"'", "\"", "\\", " ", "\t", "\r", "\u00a0", "\u2003", "\u3000",
                                           "\u200b", "\xC2", "\xE2\x80", "\xFF", "git", "log", "a", "-x=1", "\\\"",
                                           "\\\\", "\xC3\xA9"};
  // Fixed seed, and the numbers are used only through the remainder operator, so the same 50000
  // lines are built with each standard library.
  std::mt19937 rng(64);
  for (int i = 0; i < 50000; ++i) {
    std::string line;
    // Up to 11 pieces; a count of 0 gives the empty line, for which nullopt is expected.
    const size_t count = rng() % 12;
    for (size_t k = 0; k < count; ++k) line += pieces[rng() % pieces.size()];
    const std::optional<Words> expected = by_character(line);
    ASSERT_EQ(split_command_line(line), expected) << line;
    // The first word alone has to follow the same rules as the full split. For "git 'log" it must
    // be nullopt, so the function may not stop after "git" without looking at the rest. front() is
    // valid here because the reference never returns an empty list.
    ASSERT_EQ(first_command_word(line), expected ? std::optional<std::string>(expected->front()) : std::nullopt)
        << line;
  }
}

// Surrounding quotes go first, then everything up to the last path component, then one known
// suffix. That order shows in the last row: the inner quote is hidden behind ".EXE" when quotes
// are stripped, so it stays and gives ..". Only one suffix is removed, hence "git.exe.exe" becomes
// "git.exe", and ".sh" is not among them.
TEST(CommandKeywordForRoute, NormalisationTable) {
  struct Case {
    std::string word;
    std::string keyword;
  };
  const Case cases[] = {
      {"git", "git"},
      {"GIT.EXE", "git"},
      {"git.Exe", "git"},
      {"git.cmd", "git"},
      {"git.BAT", "git"},
      {"git.com", "git"},
      {"git.ps1", "git"},
      {"git.sh", "git.sh"},
      {"git.exe.exe", "git.exe"},
      {"git.exe.bak", "git.exe.bak"},
      {".exe", ""},
      {"exe", "exe"},
      {"/usr/bin/git", "git"},
      {"./git", "git"},
      {"bin/Git/", "git"},
      {"bin/git/.", "git"},
      {"a/../GIT", "git"},
      {"\"git\"", "git"},
      {"\"\"Git.CMD\"\"", "git"},
      {"\"C:/Program Files/Git/bin/git.exe\"", "git"},
      {"C:\\bin\\git.exe", "c:\\bin\\git"},
      {"Ärger", "Ärger"},
      // No final component: the word as passed in, lower-cased.
      {"bin/..", "bin/.."},
      {"..", ".."},
      {".", "."},
      {"/", "/"},
      {"", ""},
      {"\"\"", "\"\""},
      {"\"/\"", "\"/\""},
      {"\"/BIN/\"", "bin"},
      {"\"..\".EXE", "..\""},
  };
  for (const Case& c : cases) EXPECT_EQ(command_keyword_for_route(c.word), c.keyword) << c.word;
}

// The result is an index into the arguments, so values that belong to options are counted: {"-C",
// "/repo", "log"} gives 2. Hints ignore case, but the keyword does not: "Git" finds no hints, so
// callers must pass it normalised. The argument "x=" merely equals its prefix and carries no
// value; as it does not begin with a dash either, it is itself taken as the subcommand.
TEST(FindSubcommandIndexForRoute, HintsAndOptionRules) {
  RunRouteCapability hinted = capability(R"({"name": "vcs", "route": {},
      "run_parse_hints": {"git": {"options_with_value": ["-C", "--Git-Dir"],
                                  "inline_value_prefixes": ["--work-tree", "x="]}}})");
  RunRouteCapability plain = capability(R"({"name": "vcs", "route": {}})");
  // The rows point at the two capabilities above instead of copying them, so those have to outlive
  // the table.
  struct Case {
    const RunRouteCapability* cap;
    std::string keyword;
    Words args;
    std::optional<size_t> index;
  };
  const Case cases[] = {
      {&hinted, "git", {"log"}, 0},
      {&hinted, "git", {"-C", "/repo", "log"}, 2},
      {&hinted, "git", {"-c", "/repo", "log"}, 2},
      {&hinted, "git", {"--GIT-DIR", "/g", "log"}, 2},
      {&hinted, "git", {"-C"}, std::nullopt},
      {&hinted, "git", {"-C", "/repo"}, std::nullopt},
      {&hinted, "git", {"--work-tree/w", "log"}, 1},
      {&hinted, "git", {"--WORK-TREE/w", "log"}, 1},
      // Equal to an inline prefix: not skipped as an inline value, but a flag.
      {&hinted, "git", {"--work-tree", "log"}, 1},
      {&hinted, "git", {"x=1", "log"}, 1},
      {&hinted, "git", {"x=", "log"}, 0},
      {&hinted, "git", {"--", "Log"}, 1},
      {&hinted, "git", {"--"}, std::nullopt},
      {&hinted, "git", {"--a=b", "-v", "-"}, std::nullopt},
      {&hinted, "git", {}, std::nullopt},
      // Hints belong to their keyword only.
      {&hinted, "hg", {"-C", "/repo", "log"}, 1},
      {&hinted, "Git", {"-C", "/repo", "log"}, 1},
      {&plain, "git", {"-C", "/repo", "log"}, 1},
      {&plain, "git", {"--no-pager", "diff"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_subcommand_index_for_route(*c.cap, c.keyword, c.args), c.index)
        << c.keyword << " " << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace quellarix::core::plugin_config_loader
