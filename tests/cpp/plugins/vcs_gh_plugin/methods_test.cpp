// The gh client's AI-compact functions: dispatch by the echoed command, the
// generic line filter, the subcommand compactors and their row, reference,
// key/value, address and JSON readers.
#include "plugins/vcs_gh_plugin/methods.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"
#include "hosting_test_support.hpp"

namespace quellarix::plugins::vcs_gh_plugin::methods {
namespace {

using test_support::CaseName;
using test_support::TextCase;
using testing::hosting_capabilities;
using testing::no_capabilities;

// An absent output means that the reader declines the line; an empty string is a real answer. The
// two must stay apart, because the JSON cases expect both.
struct OptionalCase {
  const char* name;
  std::string_view input;
  std::optional<std::string_view> output;
};

// Has to share the namespace of OptionalCase for gtest to find it; a failure then names the case.
void PrintTo(const OptionalCase& c, std::ostream* os) { *os << c.name; }

// ---- Entry points and dispatch ------------------------------------------------

TEST(GhEntryTest, FiftyBytesIsWhereCompactionStarts) {
  // 14 bytes of command, 15 of status, 19 dashes and a line feed make 49, so even the run of
  // blanks after "Status:" comes back untouched.
  const std::string short_text = "gh pr view 12\nStatus:   OPEN\n" + std::string(19, '-') + "\n";
  ASSERT_EQ(short_text.size(), 49u);
  EXPECT_EQ(compact_gh_log_for_ai(short_text, hosting_capabilities()), short_text);
  const std::string long_text = "gh pr view 12\nStatus:   OPEN\n" + std::string(20, '-') + "\n";
  // With 50 bytes the status takes its short label, the rule of dashes is dropped and the final
  // line feed goes. The log and the other entry agree on it.
  EXPECT_EQ(compact_gh_log_for_ai(long_text, hosting_capabilities()), "gh pr view 12\nST:OPEN");
  EXPECT_EQ(compact_gh_other_for_ai(long_text, hosting_capabilities()), "gh pr view 12\nST:OPEN");
}

TEST(GhEntryTest, NeverLongerThanTheInput) {
  // The row form is longer than the row: the input stands.
  const std::string_view text = "gh pr list\n#1 [OPEN] a b\n#2 [OPEN] c d\n#3 [OPEN] e f\n#4 [OPEN] g h\n";
  // The dispatch itself has no length rule and returns the longer form: the 13 bytes of "#1 [OPEN]
  // a b" become the 18 of "#1 ST:OPEN OW:@b a", five more on each of four rows.
  EXPECT_EQ(compact_gh_dispatch(text, hosting_capabilities()),
            "gh pr list\n#1 ST:OPEN OW:@b a\n#2 ST:OPEN OW:@d c\n#3 ST:OPEN OW:@f e\n#4 ST:OPEN OW:@h g");
  // The entry compares the lengths and falls back to the input, here 67 bytes against 86.
  EXPECT_EQ(compact_gh_log_for_ai(text, hosting_capabilities()), text);
}

TEST(GhEntryTest, TheEchoedCommandPicksTheCompactor) {
  // The last row has only three words, too few for a number, a title and an owner, so the listing
  // drops it while the filter keeps it. That makes the two paths easy to tell apart.
  const std::string_view listing =
      "gh pr list\nShowing 2 of 2 open pull requests\n\n#12 [OPEN] Fix login  alice 2024-05-01\n#5 Fix it\n";
  EXPECT_EQ(compact_gh_dispatch(listing, hosting_capabilities()),
            "gh pr list\n#12 ST:OPEN OW:@alice CR:2024-05-01 Fix login");
  // Without a capability that knows the gh word every text takes the filter.
  EXPECT_EQ(compact_gh_dispatch(listing, no_capabilities()),
            "gh pr list\nShowing 2 of 2 open pull requests\n#12 [OPEN] Fix login alice 2024-05-01\n#5 Fix it");
  // One subcommand word, or a pair outside the table: the filter.
  EXPECT_EQ(compact_gh_dispatch("gh pr\n#12 [OPEN] Fix login alice 2024-05-01\nStatus: OPEN\n", hosting_capabilities()),
            "gh pr\n#12 [OPEN] Fix login alice 2024-05-01\nST:OPEN");
  // "pr checks" has two subcommand words but no compactor; the row is left in its original form,
  // where the listing would have written "ST:OPEN".
  EXPECT_EQ(compact_gh_dispatch("gh pr checks 12\n#12 [OPEN] Fix login alice 2024-05-01\n", hosting_capabilities()),
            "gh pr checks 12\n#12 [OPEN] Fix login alice 2024-05-01");
  // api and auth take any further words.
  EXPECT_EQ(compact_gh_dispatch("gh api repos/o/r\n{\n  \"name\": \"repo1\",\n  \"id\": 5\n}\n", hosting_capabilities()),
            "gh api repos/o/r\nNM:repo1 ID:5");
  // The line without a colon disappears, which shows that the auth compactor ran and not the
  // filter, which keeps plain lines.
  EXPECT_EQ(compact_gh_dispatch("gh auth status --show-token\nCurrent account: alice\nsomething else here\n",
                                hosting_capabilities()),
            "gh auth status --show-token\nACC:alice");
}

// A compactor that keeps nothing but the command line gives the text back:
// gh's own answer when nobody is logged in stays whole.
TEST(GhEntryTest, AResultOfCommandLinesAloneGivesTheInputBack) {
  // Neither advice line is a row or a failure, so the listing would shrink to "gh pr list" and the
  // reader would never learn that a login is needed.
  const std::string_view not_logged_in =
      "gh pr list\nTo get started with GitHub CLI, please run:  gh auth login\n"
      "Alternatively, populate the GH_TOKEN environment variable with a GitHub API authentication token.\n";
  EXPECT_EQ(compact_gh_dispatch(not_logged_in, hosting_capabilities()), not_logged_in);
  EXPECT_EQ(compact_gh_log_for_ai(not_logged_in, hosting_capabilities()), not_logged_in);
  // Nothing at all left: the input too.
  const std::string_view noise = "----------\n----------------\nCreated pull request #12\nLogged in to the host\n";
  // The text opens with no command, so it goes to the filter, which drops all four lines: two
  // rules of ten dashes or more and two success messages. The empty result is replaced by the
  // input.
  EXPECT_EQ(compact_gh_dispatch(noise, hosting_capabilities()), noise);
}

std::string real_output(std::string_view name) {
  // Binary mode keeps the line ends as they are in the fixture, since the tests compare lengths
  // and exact text. A file that cannot be opened gives an empty string and no error.
  std::ifstream in(std::filesystem::path(QX_TEST_FIXTURES) / "../fixtures/real/gh" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// gh's own answers where it cannot reach a server.
TEST(GhEntryTest, RealOfflineAnswers) {
  // Nothing in them but the command and lines no compactor reads: whole.
  for (std::string_view name : {"pr_list_not_logged_in.txt", "auth_status_not_logged_in.txt"}) {
    const std::string text = real_output(name);
    // An empty or short text would come back unchanged anyway, so this makes sure that the fixture
    // was read and is long enough for compaction to be tried.
    ASSERT_GE(text.size(), 50u) << name;
    EXPECT_EQ(compact_gh_log_for_ai(text, hosting_capabilities()), text) << name;
  }
  // A listing or an API answer keeps the failure line it does not read,
  // marked, and drops the advice after it.
  EXPECT_EQ(compact_gh_log_for_ai(real_output("pr_list_no_network.txt"), hosting_capabilities()),
            "gh pr list -R octo/hello\n!error connecting to api.github.com");
  EXPECT_EQ(compact_gh_log_for_ai(real_output("api_no_network.txt"), hosting_capabilities()),
            "gh api repos/octo/hello\n!error connecting to api.github.com");
  // The run listing reads the address line as a field and keeps the failure
  // line; with its "!" that is one byte longer than the text without its
  // final line feed, so the entry keeps the text.
  const std::string run_list = real_output("run_list_no_network.txt");
  EXPECT_EQ(compact_gh_log_for_ai(run_list, hosting_capabilities()), run_list);
  // A git failure underneath keeps its line; with the "!" the result is one
  // byte longer than the text without its final line feeds, so the entry
  // keeps the text.
  const std::string outside = real_output("pr_list_outside_a_repository.txt");
  // Calling the dispatch directly shows the compacted form that the entry throws away for its
  // length; the entry's answer alone could not tell this case from one where nothing was
  // compacted.
  EXPECT_EQ(compact_gh_dispatch(outside, hosting_capabilities()),
            "gh pr list\n!failed to run git: fatal: not a git repository (or any of the parent directories): .git");
  EXPECT_EQ(compact_gh_log_for_ai(outside, hosting_capabilities()), outside);
}

TEST(GhEntryTest, AFailedCreationKeepsItsFailureLine) {
  // The "Creating pull request" line is progress and goes. The failure line holds no reference to
  // a created pull request, so it survives only by the failure rule, with its "!" in front.
  const std::string_view text =
      "gh pr create --title x --body y\nCreating pull request for feature into main in octo/hello\n"
      "pull request create failed: GraphQL: No commits between main and feature (createPullRequest)\n";
  EXPECT_EQ(compact_gh_log_for_ai(text, hosting_capabilities()),
            "gh pr create --title x --body y\n"
            "!pull request create failed: GraphQL: No commits between main and feature (createPullRequest)");
}

// ---- Generic pass -------------------------------------------------------------

// gh and glab keep the same lines whatever else they drop.
TEST(HostingTextTest, PreservedKeywordsInAnyCase) {
  // The words are found anywhere in a line, even inside a longer one: "TypeError" counts because
  // it contains "error".
  for (std::string_view line : {"Uncaught TypeError", "FATAL: no remote", "panic: nil map", "an Exception", "error"}) {
    EXPECT_TRUE(hosting::line_has_preserved_keyword(line)) << line;
  }
  // This list is narrower than the backend kit's failure rule: "failed to fetch" has no keyword
  // here, and a part of a word such as "err" is not enough.
  for (std::string_view line : {"", "Labels: bug", "failed to fetch", "err"}) {
    EXPECT_FALSE(hosting::line_has_preserved_keyword(line)) << line;
  }
}

TEST(GhGenericTest, FiltersLineByLine) {
  // Near pairs mark the limits of each rule: ten dashes against nine, "merge conflict" against
  // "conflicts: none", a creation message with and without "error". Adding a line in the middle
  // means adding or leaving out its counterpart at the same place in the expected text.
  const std::string_view text =
      "gh pr view 12\n"
      "ID  TITLE  BRANCH  CREATED AT\n"
      "Name Status Author\n"
      "ID Title branch\n"
      "----------\n"
      "---------\n"
      "\u2713 Checks passed\n"
      "  \u2713  \n"
      "\u2717 test\n"
      "\u2717 Checks: 2 failing\n"
      "Created pull request #12\n"
      "Logged in to the host as alice\n"
      "Created pull request: error 500\n"
      "merge conflict in a.txt\n"
      "! push rejected\n"
      "conflicts: none\n"
      "- branch: main\n"
      "branch:\n"
      "Html_URL: x\n"
      "gh run list\n"
      "Status:   OPEN\n"
      "Title:\tFix   login\n"
      "URL: https://github.com/o/r/pull/12\n"
      "Description: fixes it\n";
  // Ten dashes are dropped and nine stay. A check mark is removed, leaving an empty line when
  // nothing follows it, while a cross turns into the alert mark. A line already marked with "!"
  // gets no second one. "Created pull request: error 500" is saved by its keyword and then read as
  // a key and a value, which lower-cases the key. "branch:" has no value and stays as it is. The
  // "URL" and "Description" lines are dropped, though "Html_URL" is kept under the label URL.
  EXPECT_EQ(compact_gh_generic(text),
            "gh pr view 12\n"
            "ID Title branch\n"
            "---------\n"
            "Checks passed\n"
            "\n"
            "!test\n"
            "!checks:2 failing\n"
            "created pull request:error 500\n"
            "!merge conflict in a.txt\n"
            "! push rejected\n"
            "conflicts:none\n"
            "BR:main\n"
            "branch:\n"
            "URL:x\n"
            "gh run list\n"
            "ST:OPEN\n"
            "title:Fix login");
}

// A line a pass drops (noise, a header row, a line no compactor reads)
// stays, in its alert form, when it is a failure line by the backend kit's
// rule; the pass's own alert marking knows fewer words.
TEST(GhGenericTest, DroppedFailureLinesStay) {
  // The last line was never up for dropping: it is read as a key and a value and so gets no "!",
  // although it holds the same word as the header row above it.
  EXPECT_EQ(compact_gh_generic("gh pr view 12\nLabeled as bug, but could not add ui\nID STATUS WARNING\n"
                               "Logged in as ana, token access denied\nwarning: stale cache\n"),
            "gh pr view 12\n!Labeled as bug, but could not add ui\n!ID STATUS WARNING\n"
            "!Logged in as ana, token access denied\nwarning:stale cache");
  // The failure is written ahead of the field line, although the status came first in the input.
  // The ordinary step "build in 3s" is dropped.
  EXPECT_EQ(compact_gh_run_view("gh run view 9\nStatus: completed\n  cannot upload artifact a.zip\n  build in 3s\n"),
            "gh run view 9\n!cannot upload artifact a.zip\nST:completed");
  // The auth compactor reads neither line; "refused" alone decides that the first one stays.
  EXPECT_EQ(compact_gh_auth("gh auth status\nToken refresh refused\nshort\n"),
            "gh auth status\n!Token refresh refused");
}

TEST(GhGenericTest, OnlyTheFirstCommandLineIsCopiedAsItStands) {
  // The command need not open the text: the line before it is kept and the first gh line after it
  // is still recognised.
  EXPECT_EQ(compact_gh_generic("note\ngh pr view 12\ngh run list\n"), "note\ngh pr view 12\ngh run list");
  // The first command line keeps its runs of blanks; the second goes through the normal clean-up,
  // which reduces each run to one.
  EXPECT_EQ(compact_gh_generic("gh  pr   view\ngh  run   list\n"), "gh  pr   view\ngh run list");
}

// ---- Key/value, addresses, JSON ------------------------------------------------

class GhKvTest : public ::testing::TestWithParam<OptionalCase> {};

// An absent result tells the caller that the line is not a field, and what follows is the caller's
// choice: the filter keeps "branch:" as it stands, the run listing drops "Title:".
TEST_P(GhKvTest, ShortensTheKey) { EXPECT_EQ(compact_gh_kv(GetParam().input), GetParam().output); }

// The line is split at its first colon, so "Created: 2024-05-01 10:00" keeps the colon of the time
// in its value. A leading dash is removed before the key is looked up, and a key without a label
// is only lower-cased. An empty key is accepted where an empty value is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhKvTest,
    ::testing::Values(OptionalCase{"status", "Status:   OPEN", "ST:OPEN"},
                      OptionalCase{"unknown_key_lower_cased", "Title: Fix login", "title:Fix login"},
                      OptionalCase{"dash_item", "- Default Branch: main", "DB:main"},
                      OptionalCase{"two_word_key", "Merge Commit: 1a2b", "MC:1a2b"},
                      OptionalCase{"url_abbreviated", "Web URL: https://github.com/o/r/pull/3", "URL:gh:o/r/pull/3"},
                      OptionalCase{"value_keeps_colons", "Created: 2024-05-01 10:00", "CR:2024-05-01 10:00"},
                      OptionalCase{"empty_key", ": v", ":v"},
                      OptionalCase{"empty_value", "branch:", std::nullopt},
                      OptionalCase{"no_colon", "just words", std::nullopt}),
    CaseName{});

TEST(GhUrlTest, ShortensEveryKnownPrefix) {
  // Every address in the text is shortened, not just the first, and the words between them are
  // left alone.
  EXPECT_EQ(abbreviate_gh_url("see https://github.com/o/r/pull/1 and https://github.com/o/r"), "see gh:o/r/pull/1 and gh:o/r");
  EXPECT_EQ(abbreviate_gh_url("https://gitlab.com/g/p https://dev.azure.com/org/p https://bitbucket.org/w/r"),
            "gl:g/p az:org/p bb:w/r");
  EXPECT_EQ(abbreviate_gh_url("https://gist.github.com/u/1 https://api.github.com/repos/o/r"), "gist:u/1 api:o/r");
  // Other schemes, upper case and other hosts stay.
  EXPECT_EQ(abbreviate_gh_url("http://github.com/o HTTPS://github.com/o https://github.community/x https://github.com"),
            "http://github.com/o HTTPS://github.com/o https://github.community/x https://github.com");
}

class GhJsonTest : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(GhJsonTest, ReadsTheFirstField) {
  const std::string_view input = GetParam().input;
  // Each input packs two arguments into one string, the field name before the first bar and the
  // JSON after it, so a new case needs that bar and may have more of them later.
  const size_t bar = input.find('|');
  EXPECT_EQ(extract_gh_json(input.substr(bar + 1), input.substr(0, bar)), GetParam().output);
}

// The reader searches the text for the key and does not follow the nesting, so the owner's "name"
// is returned when it stands before the outer one. A quoted value runs to its closing quote,
// commas included, and has no result if that quote is missing. An empty quoted value gives an
// empty string, an empty unquoted one gives no result.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhJsonTest,
    ::testing::Values(OptionalCase{"number", R"(id|{"id": 7, "name": "x"})", "7"},
                      OptionalCase{"string", R"(name|{"id": 7, "name": "x"})", "x"},
                      OptionalCase{"blank_before_colon", R"(name|"name" : "x")", R"(: "x")"},
                      OptionalCase{"comma_inside_quotes", R"(name|"name":"a,b")", "a,b"},
                      OptionalCase{"empty_string", R"(name|"name": "")", ""},
                      OptionalCase{"open_quote", R"(name|"name": "x)", std::nullopt},
                      OptionalCase{"empty_unquoted", R"(id|"id": , "x": 1)", std::nullopt},
                      OptionalCase{"nested_wins_when_first", R"(name|{"owner": {"name": "o"}, "name": "r"})", "o"},
                      OptionalCase{"missing", R"(name|{"id": 7})", std::nullopt}),
    CaseName{});

// ---- Listings -----------------------------------------------------------------

class GhRowTest : public ::testing::TestWithParam<OptionalCase> {};

// Rows are read from both ends: number and state from the left, date and owner from the right, and
// what remains between them is the title.
TEST_P(GhRowTest, ReadsOneRow) { EXPECT_EQ(parse_gh_pr_row(GetParam().input), GetParam().output); }

// The last word decides the reading. In "#12 [OPEN] Fix login alice 2024-05-01" it is a date, so
// the owner is the word before it; in "#9 [OPEN] alice 2024-05-01 x" it is not, so x is the owner
// and the date stays in the title. A missing state is written "?", an owner/repository word after
// the number is skipped, and an empty title leaves a blank at the end. Three words or a number
// without "#" make no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhRowTest,
    ::testing::Values(
        OptionalCase{"dated", "#12 [OPEN] Fix login alice 2024-05-01", "#12 ST:OPEN OW:@alice CR:2024-05-01 Fix login"},
        OptionalCase{"owner_repository", "#7 owner/repo [MERGED] Update docs bob", "#7 ST:MERGED OW:@bob Update docs"},
        OptionalCase{"owner_repository_without_state", "#7 owner/repo Update docs bob", "#7 ST:? OW:@bob Update docs"},
        OptionalCase{"no_state", "#3 a b c", "#3 ST:? OW:@c a b"},
        OptionalCase{"last_word_no_date", "#9 [OPEN] alice 2024-05-01 x", "#9 ST:OPEN OW:@x alice 2024-05-01"},
        OptionalCase{"empty_title", "#9 [OPEN] alice 2024-05-01", "#9 ST:OPEN OW:@alice CR:2024-05-01 "},
        OptionalCase{"three_words", "#5 Fix it", std::nullopt},
        OptionalCase{"no_hash", "12 [OPEN] Fix login alice", std::nullopt}),
    CaseName{});

TEST(GhListingTest, KeepsCommandAndRowsAndFailures) {
  // Issues take the same row form as pull requests. The count line goes without trace, while the
  // GraphQL line, no row either, stays because it reports a failure.
  EXPECT_EQ(compact_gh_issue_list("gh issue list\nShowing 1 of 1 open issue\n#4 [OPEN] Crash bob\n"
                                  "GraphQL: Could not resolve to a Repository (repository) failed\n"),
            "gh issue list\n#4 ST:OPEN OW:@bob Crash\n!GraphQL: Could not resolve to a Repository (repository) failed");
}

// ---- Creation and merge reports -----------------------------------------------

TEST(GhReportTest, CreationKeepsTheReferenceAndTheLabels) {
  // The labels are collected over the whole text and written as one line at the end, even after a
  // later command line. The address on its own line adds nothing, since the reference #42 is
  // already known.
  EXPECT_EQ(compact_gh_pr_create("gh pr create --fill\n\u2713 Created pull request #42\nhttps://github.com/o/r/pull/42\n"
                                 "Labeled as ui\nLabeled as docs\ncreated pull request #43\ngh pr create --web\n"),
            "gh pr create --fill\nA:#42\ngh pr create --web\nLB:ui,docs");
  // The line has no "#", so the number comes from the last part of the address, with the closing
  // slash ignored.
  EXPECT_EQ(compact_gh_issue_create("gh issue create\nCreated issue https://github.com/o/r/issues/9/\n"),
            "gh issue create\nA:#9");
}

TEST(GhReportTest, MergeNamesThePullRequestAndTheBranch) {
  // Everything after "Deleted branch" is kept, not just the name, and the title in parentheses
  // stays with the number. The line that already opens with "!" is copied as it is, while "fatal:"
  // gets the mark. A line that reports neither a result nor a failure is dropped.
  EXPECT_EQ(compact_gh_pr_merge("gh pr merge 42 --squash\n\u2713 Merged pull request #42 (Fix #7)\n"
                                "\u2713 Deleted branch fix-login and switched to branch main\n"
                                "! Pull request #42 is not mergeable: the merge commit cannot be cleanly created.\n"
                                "fatal: refusing to merge unrelated histories\nsome other line\n"),
            "gh pr merge 42 --squash\nMRG:#42 (Fix #7)\nD:fix-login and switched to branch main\n"
            "! Pull request #42 is not mergeable: the merge commit cannot be cleanly created.\n"
            "!fatal: refusing to merge unrelated histories");
}

class GhResultTest : public ::testing::TestWithParam<TextCase> {};

// A plain string and not an optional: a report without any reference comes back as it was, so the
// caller has something to print either way.
TEST_P(GhResultTest, NamesTheReference) { EXPECT_EQ(compact_gh_result(GetParam().input), GetParam().output); }

// The result starts at the first "#" followed by a digit and runs to the end of the line, so the
// "#7" in the title does not displace "#42". A hash without a digit serves only when there is no
// numbered one, an address only when there is no hash.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhResultTest,
    ::testing::Values(TextCase{"number", "Created pull request #42", "#42"},
                      TextCase{"first_numbered_hash", "Merged pull request #42 (Fix #7)", "#42 (Fix #7)"},
                      TextCase{"title_hash_without_digit", "Merged pull request #42 (Fix #x)", "#42 (Fix #x)"},
                      TextCase{"hash_without_digit", "Created issue #x", "#x"},
                      TextCase{"address", "Created pull request https://github.com/o/r/pull/42/", "#42"},
                      TextCase{"nothing", "Merged", "Merged"}),
    CaseName{});

// ---- Runs ---------------------------------------------------------------------

TEST(GhRunTest, ListingGivesOneLinePerRecord) {
  // A blank line closes a record, and the end of the text closes the last one, so run 100 is
  // written though no blank line follows it.
  EXPECT_EQ(compact_gh_run_list("Run: 99\nStatus: completed\nDuration: 1m2s\n\nRun: 100\nCommit: abc\n"),
            "RN:99 ST:completed DUR:1m2s\nRN:100 CM:abc");
  // The command is moved to the front and does not end the record it interrupts: "Run: 1" and
  // "Event: push" still share a line. Two blank lines in a row give no empty record, and lines
  // without a value or a colon add nothing.
  EXPECT_EQ(compact_gh_run_list("Run: 1\ngh run list\nEvent: push\nTitle:\nno colon\n\n\nWorkflow: CI\n"),
            "gh run list\nRN:1 EV:push\nWF:CI");
}

TEST(GhRunTest, ViewGivesOneFieldLine) {
  // The failed job loses its indentation and moves ahead of the fields, while the passed job and
  // the bare word are dropped. Labels differ between the two run compactors: "Commit" is "CM" in
  // the listing but only lower-cased here.
  EXPECT_EQ(compact_gh_run_view("gh run view 5\nStatus: completed\nJobs: 3\nCommit: abc\n  \u2713 build in 1m\n"
                                "\tX deploy failed in 2s\nbuild\n"),
            "gh run view 5\n!X deploy failed in 2s\nST:completed JB:3 commit:abc");
}

// ---- API and auth -------------------------------------------------------------

TEST(GhApiTest, KeepsTheFirstLineAndTheKnownFields) {
  // The known fields share one line under the command and the braces vanish. Each value loses its
  // quotes, and the address is shortened as well.
  EXPECT_EQ(compact_gh_api("gh api repos/o/r\n{\n  \"name\": \"repo1\",\n  \"id\": 5,\n  \"full_name\": \"o/repo1\",\n"
                           "  \"description\": \"A repo\",\n  \"html_url\": \"https://github.com/o/repo1\"\n}\n"),
            "gh api repos/o/r\nNM:repo1 ID:5 FN:o/repo1 DESC:A repo URL:gh:o/repo1");
  // An answer without known fields leaves the command alone; it is the dispatch, not this
  // function, that gives the input back in such a case.
  EXPECT_EQ(compact_gh_api("gh api x\n{\n}\n"), "gh api x");
}

TEST(GhAuthTest, KeepsAccountsAndDropsTheRest) {
  // Only the login line with an "@" name gives an owner, freed of the parenthesis after it; the
  // one that says "as alice (keyring)" is dropped. The scopes keep their lower-cased key because
  // they have no short label, and the bare host name and the line "short" go.
  EXPECT_EQ(compact_gh_auth("gh auth status\ngithub.com\n  \u2713 Logged in to github.com as alice (keyring)\n"
                            "  \u2713 Logged in as @alice)\n  - Token scopes: repo\nCurrent account: alice\n"
                            "short\n"),
            "gh auth status\nOW:@alice\ntoken scopes:repo\nACC:alice");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_gh_plugin::methods
