/*
 * Checks how a command is read from the first non-blank line of a text. The steps are tested both
 * singly and together: taking the line, splitting off its first word, reducing that word to a
 * keyword, and turning the keyword into a tool or a parsed command by way of a VcsRouteContext.
 * Two randomised tests hold the quick readers against plainer ways of getting the same answer.
 */
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"
#include "core/plugin_config_loader/command_words.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "vcs_test_support.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

using testing::fixture_routes;
using testing::no_routes;

struct ToolCase {
  const char* name;
  std::string_view text;
  std::optional<VcsTool::Value> tool;
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

std::optional<VcsTool::Value> value_of(std::optional<VcsTool> tool) {
  if (!tool) return std::nullopt;
  return VcsTool::Value(*tool);
}

// Without any route capability: only the tool keys and their further names.
class InferToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(InferToolTest, FirstWordOfFirstNonBlankLine) {
  EXPECT_EQ(value_of(infer_tool_from_explicit_command(GetParam().text, no_routes())), GetParam().tool);
}

// A path is reduced to its last part and one launcher suffix is removed, so "/usr/bin/hg" gives
// hg, while "git.exe.exe" leaves "git.exe", which is no tool. The slash is the separator, hence
// the backslash path stays one word. A byte order mark is dropped at the very start of the text
// but not after indentation. The first non-blank line decides alone: a command on a later line is
// not looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, InferToolTest,
    ::testing::Values(
        ToolCase{"git_status", "git status\nOn branch main", VcsTool::Git},
        ToolCase{"indented_capitals_exe", "  GIT.EXE status", VcsTool::Git},
        ToolCase{"absolute_directory", "/usr/bin/hg log", VcsTool::Hg},
        ToolCase{"subversion", "subversion info", VcsTool::Svn},
        ToolCase{"perforce", "perforce opened", VcsTool::P4},
        ToolCase{"prompt_word", "$ git status", std::nullopt},
        ToolCase{"single_quoted_tool", "'svn' log", VcsTool::Svn},
        ToolCase{"open_double_quote", "git commit -m \"fix it\ndone", std::nullopt},
        ToolCase{"byte_order_mark", "\xEF\xBB\xBFgit status", VcsTool::Git},
        ToolCase{"mark_after_indentation", "  \xEF\xBB\xBFgit status", std::nullopt},
        ToolCase{"blank_lines_first", " \t\n\t\n  cvs update\n", VcsTool::Cvs},
        ToolCase{"crlf_line", "bzr status\r\n", VcsTool::Bzr},
        ToolCase{"exe_only", ".exe status", std::nullopt},
        ToolCase{"exe_twice", "git.exe.exe status", std::nullopt},
        ToolCase{"parent_component", "bin/git/.. status", std::nullopt},
        ToolCase{"windows_path_stays_whole", "\"C:\\\\bin\\\\git.exe\" status", std::nullopt},
        ToolCase{"ordinary_word", "On branch main\ngit status", std::nullopt},
        ToolCase{"empty", "", std::nullopt},
        ToolCase{"blank_only", " \n\t\n", std::nullopt}),
    test_support::CaseName{});

TEST(VcsToolAliasesTest, FixtureAliasesNameToolsAndBadTargetsAreDropped) {
  const VcsRouteContext& routes = fixture_routes();
  EXPECT_EQ(value_of(infer_tool_from_explicit_command("g status", routes)), VcsTool::Git);
  EXPECT_EQ(value_of(infer_tool_from_explicit_command("SUB info", routes)), VcsTool::Svn);
  EXPECT_EQ(value_of(infer_tool_from_explicit_command("nope x", routes)), std::nullopt);
  // The count covers the aliases that were kept, so one with a bad target must be missing from the
  // table and not merely fail at lookup.
  EXPECT_EQ(routes.tool_aliases().size(), 2u);
  EXPECT_EQ(routes.tool_aliases().count("g"), 1u);
}

TEST(VcsRouteContextTest, SelectsTheCapabilityNamedOrGroupedVcs) {
  ASSERT_NE(fixture_routes().capability(), nullptr);
  EXPECT_EQ(fixture_routes().capability()->name, "vcs");

  core::plugin_config_loader::RunRouteCapability grouped;
  grouped.name = "version_control";
  grouped.route.route_group = "vcs";
  core::plugin_config_loader::RunRouteCapability other;
  other.name = "Vcs";  // case matters
  // The capability that must not match comes first, so taking the front element instead of
  // comparing names and groups would fail here.
  const testing::Capabilities both = {other, grouped};
  const VcsRouteContext routes(both);
  ASSERT_NE(routes.capability(), nullptr);
  EXPECT_EQ(routes.capability()->name, "version_control");

  const testing::Capabilities other_only = {other};
  EXPECT_EQ(VcsRouteContext(other_only).capability(), nullptr);
}

TEST(ParseCommandTest, NothingWithoutACapability) {
  // Parsing depends on a capability even for plain tool names, unlike
  // infer_tool_from_explicit_command, which recognises "git status" with these same routes.
  const VcsRouteContext& no_capability = no_routes();
  for (std::string_view text : {"git status", "git stash list", "svn log -l 5"}) {
    EXPECT_FALSE(parse_command_from_raw(text, no_capability)) << text;
    EXPECT_FALSE(command_is(text, "git", "status", no_capability)) << text;
    EXPECT_FALSE(command_tool_is(text, "git", no_capability)) << text;
    EXPECT_FALSE(command_first_arg_is(text, "stash", "list", no_capability)) << text;
  }
}

TEST(ParseCommandTest, FixtureCapabilityRecognisesEchoedCommands) {
  // The option "-C" and its value "/repo" are stepped over to reach the subcommand, and neither
  // appears among the arguments. Tool and subcommand come back in lower case.
  const VcsRouteContext& routes = fixture_routes();
  EXPECT_EQ(parse_command_from_raw("\n  git -C /repo log --oneline\nabc", routes),
            (ParsedCommand{"git", "log", {"--oneline"}}));
  EXPECT_EQ(parse_command_from_raw("\xEF\xBB\xBFSVN STATUS\r\r\n", routes),
            (ParsedCommand{"svn", "status", {}}));
  EXPECT_FALSE(parse_command_from_raw("git -C", routes)) << "no subcommand";
  EXPECT_FALSE(parse_command_from_raw("make all", routes)) << "another capability's keyword";
  EXPECT_FALSE(parse_command_from_raw("", routes));

  EXPECT_TRUE(command_is("git stash list", "git", "stash", routes));
  EXPECT_TRUE(command_first_arg_is("git stash list", "stash", "list", routes));
  EXPECT_TRUE(command_first_arg_is("GIT STASH LIST", "stash", "list", routes));
  EXPECT_FALSE(command_first_arg_is("git status", "status", "status", routes)) << "no argument";
  // The call takes no tool name and answers for git alone, so a matching subcommand and argument
  // of hg must still give false.
  EXPECT_FALSE(command_first_arg_is("hg shelve list", "shelve", "list", routes)) << "git only";
  EXPECT_TRUE(command_tool_is("hg shelve list", "hg", routes));
}

TEST(CommandLineWordsTest, NormaliseKeywords) {
  EXPECT_EQ(normalize_command_keyword("\"/usr/bin/GIT.EXE\""), "git");
  EXPECT_EQ(normalize_command_keyword("git/"), "git");
  EXPECT_EQ(normalize_command_keyword(".exe"), "");
  // Leading blanks go, and so does the line end with one carriage return. The second carriage
  // return and the blank before it stay, so callers must cope with trailing white space.
  EXPECT_EQ(first_non_empty_line(" \n\t  git status \r\r\nx"), "git status \r");
  EXPECT_EQ(first_non_empty_line(" \n\t\n"), "");
}

// The keyword read as a view (case kept, no copy) against the keyword built
// the plain way: quotes dropped, the text split at every "/", the last part
// that is neither empty nor "." kept (the whole word when there is none or it
// is ".."), lowered, one launcher suffix removed. Random words of slashes,
// dots, quotes and suffixes in either case.
TEST(CommandLineWordsTest, KeywordViewAnswersAsTheBuiltKeyword) {
  const auto built = [](std::string_view word) {
    std::string_view unquoted = word;
    while (!unquoted.empty() && unquoted.front() == '"') unquoted.remove_prefix(1);
    while (!unquoted.empty() && unquoted.back() == '"') unquoted.remove_suffix(1);
    std::optional<std::string_view> last;
    for (std::string_view part : core::text::split(unquoted, "/")) {
      if (!part.empty() && part != ".") last = part;
    }
    // With no usable last part the fallback is the word as it came in, quotes included:
    // "bin/git/.." stays whole and does not become "git".
    if (last && *last == "..") last.reset();
    std::string keyword = core::text::ascii_lower(last.value_or(word));
    // The break keeps this to one suffix: "git.cmd.exe" becomes "git.cmd". Without it the next
    // pass would also take ".cmd" and leave "git".
    for (std::string_view suffix : {".exe", ".cmd", ".bat", ".com", ".ps1"}) {
      if (std::string_view(keyword).ends_with(suffix)) {
        keyword.resize(keyword.size() - suffix.size());
        break;
      }
    }
    return keyword;
  };
  const std::vector<std::string> pieces = {"/", "/", ".", "..", "\"", "GIT", "git", "Hg", ".EXE", ".exe",
                                           ".Ps1", ".cmd", ".Com", "x", "\xC3\x89", "\xFF"};
  std::mt19937 rng(31);
  for (int i = 0; i < 40000; ++i) {
    std::string word;
    const size_t count = rng() % 6;
    for (size_t k = 0; k < count; ++k) word += pieces[rng() % pieces.size()];
    const std::string expected = built(word);
    ASSERT_EQ(core::text::ascii_lower(core::plugin_config_loader::command_keyword_in(word)), expected) << word;
    ASSERT_EQ(normalize_command_keyword(word), expected) << word;
    // Passed in beside the line; both are named variables of this round, so they outlive the last
    // use of the returned view.
    std::string storage;
    const std::string line = "  " + word + " status";
    const std::optional<std::string_view> view = first_command_keyword_view(line, storage);
    const std::optional<std::string> owned = first_command_keyword(line);
    // Must hold before either value is read. A word with an odd number of quotes can leave a quote
    // open on the line, and then both readers have to agree that there is no keyword.
    ASSERT_EQ(view.has_value(), owned.has_value()) << line;
    if (view) {
      ASSERT_EQ(core::text::ascii_lower(*view), *owned) << line;
    }
  }
}

// The first word is read without splitting the whole line (and without
// decoding a plain ASCII line); held against the split on lines edited with
// quotes, escapes, Unicode blanks and bytes that are no UTF-8.
TEST(FirstCommandWord, AnswersAsTheSplit) {
  const std::vector<std::string> seeds = {"git status", "  git  log --oneline", "\"C:/Program Files/Git/git.exe\" diff",
                                          "'' hg pull", "svn \"up\" 'x y'", "a\"b c\"d e", "", "echo \"a\\\"b\" c",
                                          // Plain ASCII lines, which are read without the split.
                                          "\v\fmake\r-j4\tall \x01\x7f", "2026/12/14 17:58:44 [error] 3031#3031:"};
  // Besides quotes and escapes these hold a no-break space, an ideographic space and cut-off UTF-8
  // sequences, so edits can produce Unicode blanks as well as bytes that do not decode.
  const std::vector<std::string> pieces = {"'", "\"", "\\", " ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\xC2",
                                           "\xE2\x80", "\xFF", "g", "it", "\\\"", "\\\\"};
  std::mt19937 rng(86);
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      // The first round takes the seed unedited, so each listed line is itself tested.
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const std::optional<std::vector<std::string>> words = parse_command_line_tokens(line);
      // Reading front() needs at least one word, so the split has to answer nullopt, not an empty
      // list, for a line without words. The empty seed goes through here.
      const std::optional<std::string> expected = words ? std::optional<std::string>(words->front()) : std::nullopt;
      ASSERT_EQ(first_command_word(line), expected) << line;
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::methods
