/*
 * Checks how svn output is recognised, either by the command echoed on its first non-blank line or
 * by the look of the lines below it. The subcommand reader is tested first, because the detectors
 * build on the word it finds. Tables of sample outputs then run through a shared list of
 * detectors, each row naming those that should claim the text. The same kinds of text are tried
 * without a usable route, where line cues alone decide, and with one that lists svn, where the
 * echoed word adds its claim. Several detectors may claim one text, so the rows record overlaps as
 * well as refusals.
 */
#include "plugins/vcs_svn_plugin/methods.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../vcs_detector_table.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {
namespace {

using testing::Caps;
using testing::Detector;
using testing::no_route;
using testing::Row;
using testing::show;

// A deployment whose route files recognise svn (and hg) command lines, with
// "--username" taking a value before the subcommand.
Caps svn_route() { return testing::vcs_route({"svn", "hg"}, {{"svn", {"--username"}}}); }

// The subcommand comes back in lower case, and leading blank lines are skipped. "--username" takes
// "bob" with it, so "update" is found in the third case, while "svn --username bob" has no word
// left. An unclosed quote gives no result, and a command below other text is not looked for.
TEST(SvnSubcommandFromRaw, ReadsTheEchoedCommandLine) {
  const testing::SubcommandCase cases[] = {
      {"svn log -l 5\n----\n", "log"},
      {"  svn   LOG", "log"},
      {"\n\t\nsvn --username bob --non-interactive update\nAt revision 5.\n", "update"},
      {"svn switch ^/branches/b .", "switch"},
      {"svn", std::nullopt},
      {"svn --username bob", std::nullopt},
      {"svn \"log", std::nullopt},
      {"hg log", std::nullopt},  // recognised, but not svn
      {"Updating '.':\nsvn update", std::nullopt},
      {"", std::nullopt},
      {"\n  \n", std::nullopt},
  };
  testing::expect_subcommands(svn_subcommand_from_raw, cases, svn_route());
}

// The strings are the names used in the rows below; a row with an empty list expects no claim.
// Status is the one detector here that has no line cue.
const Detector kDetectors[] = {
    {"log", echoes_or_looks_like_svn_log},     {"info", echoes_or_looks_like_svn_info},
    {"list", echoes_or_looks_like_svn_list},   {"prop", echoes_or_looks_like_svn_prop},
    {"blame", echoes_or_looks_like_svn_blame}, {"status", echoes_svn_status},
};

void expect_claims(const std::vector<Row>& rows, const Caps& caps) {
  testing::expect_claims(kDetectors, rows, caps);
}

// The "r1234 |" line is the cue: the next table holds it alone, without dashes or paths, and it is
// still claimed as a log.
constexpr std::string_view kLog =
    "------------------------------------------------------------------------\n"
    "r1234 | alice | 2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024) | 1 line\n"
    "Changed paths:\n"
    "   M /trunk/src/main.c\n"
    "\n"
    "Fix the build\n"
    "------------------------------------------------------------------------\n";

// Not each key counts as a cue: "Repository UUID:" alone is refused below, while "Path:",
// "Relative URL:" and "Repository Root:" each suffice.
constexpr std::string_view kInfo =
    "Path: .\n"
    "Working Copy Root Path: /home/alice/wc\n"
    "URL: https://svn.example.org/repo/trunk\n"
    "Relative URL: ^/trunk\n"
    "Repository Root: https://svn.example.org/repo\n"
    "Repository UUID: 6f1c3a2e-0d4b-4c8e-9a7f-2b5d8e1f0c3a\n"
    "Revision: 1234\n"
    "Node Kind: directory\n"
    "Last Changed Author: alice\n"
    "Last Changed Date: 2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024)\n";

// The last line has dashes for both revision and author, the form of a line not yet committed, and
// the blame cue accepts that too.
constexpr std::string_view kBlame =
    "  1230      alice #include <stdio.h>\n"
    "  1231        bob int main(void) {\n"
    "     -          - (local edit)\n";

// A verbose listing opens with a number and a blank, just as a blame line does, so both detectors
// claim it.
constexpr std::string_view kListVerbose =
    "   1230 alice                 Jan 02 10:00 ./\n"
    "   1228 bob            1024 Dec 30  2023 main.c\n";

// Without a capability that lists svn no subcommand is recognised: the status
// detector is always false and the others decide on their line cues.
TEST(SvnDetectors, DecideOnLineCuesWithoutACommandLine) {
  // The list cue wants a number and at least four more words: "12 alice bob carol" is blame alone,
  // and adding "dave" makes it a list too. For the log cue the bar needs a blank and text after
  // it, and "URL:" needs the blank before its value.
  std::vector<Row> rows = {
      {"", {}},
      {"\n \t\n\r\n", {}},
      {kLog, {"log"}},
      {"r1234 | alice | 2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024) | 1 line", {"log"}},
      {"rev 12 | x", {"log"}},
      {"  r5 | bob\n", {"log"}},
      {"R1 | x", {}},  // case-sensitive
      {"r1|x\n", {}},
      {"r1 |\n", {}},  // the blank after the bar is trimmed away
      {kInfo, {"info"}},
      {"  URL: file:///repo", {"info"}},
      {"URL:file", {}},
      {"Path: .\n", {"info"}},
      {"Relative URL: ^/trunk\n", {"info"}},
      {"Repository Root: file:///repo\n", {"info"}},
      {"Repository UUID: 6f1c\n", {}},
      {"docs/", {"list"}},
      {"  src/\n", {"list"}},
      {"12 alice bob carol dave", {"list", "blame"}},  // also a revision and more text
      {"12 alice bob carol", {"blame"}},
      {"x12 alice bob carol dave", {}},
      {"1.0 alice bob carol dave", {}},
      {kListVerbose, {"list", "blame"}},
      {kBlame, {"blame", "list"}},  // the second line has six words after a number
      {"- - line text", {"blame"}},
      {"1234 alice code", {"blame"}},
      {"1234\talice", {"blame"}},
      {"1234 \n", {"blame"}},  // white space after the number, even trailing
      {"1234\n", {}},          // a revision number alone is no cue
      {"12a alice x", {}},
      {"-- alice x", {}},
      {"Properties on 'trunk/a.c':\n  svn:eol-style\n", {"prop"}},
      {"  Properties on '.':\n", {"prop"}},
      {"properties on 'a':\n", {}},
      {"M       src/main.c\n?       notes.txt\n", {}},
      {"svn status\nM       src/main.c\n", {}},
      {"Committed revision 6.\n", {}},
  };
  // The rows must hold both for a route that recognises no svn command and for an empty set of
  // capabilities.
  expect_claims(rows, no_route());
  expect_claims(rows, {});
}

// In the "hg log" row the command belongs to another client, so the claim rests on the "r1 | x"
// line below it. The propset, commit and switch rows show that the log detector answers for more
// than svn log.
TEST(SvnDetectors, AnEchoedSubcommandDecides) {
  expect_claims(
      {
          {"svn log -l 5\n", {"log"}},
          {"  svn   LOG", {"log"}},
          {"svn --username bob log\n", {"log"}},
          {"svn commit -m x\nSending        a.c\nCommitted revision 6.\n", {"log"}},
          {"svn info\n", {"info"}},
          {"svn list ^/trunk\n", {"list"}},
          {"svn ls ^/trunk\n", {}},  // only the full word counts
          {"svn proplist -v .\n", {"prop"}},
          {"svn propget svn:ignore .\n", {"prop"}},
          {"svn propset svn:ignore x .\nproperty 'svn:ignore' set on '.'\n", {"log"}},
          {"svn blame a.c\n", {"blame"}},
          {"svn annotate a.c\n", {}},
          {"svn praise a.c\n", {}},
          {"svn st\nM       a.c\n", {"status"}},
          {"svn update\nUpdating '.':\nAt revision 5.\n", {"status"}},
          // Claimed by both; the router asks status first.
          {"svn switch ^/branches/b .\n", {"log", "status"}},
          // The subcommand adds to the cues, it does not silence them.
          {"svn status\nr7 | carol\n", {"status", "log"}},
          {"hg log\nr1 | x\n", {"log"}},
          {"svn 'log\n", {}},
      },
      svn_route());
}

// The second list holds near misses: "st" and "status" are claimed, but "stat" is not, so a prefix
// of a known word is not enough.
TEST(SvnDetectors, StatusAndLogCommandsAreClaimedByWordAlone) {
  testing::expect_word_claims(echoes_svn_status, "svn", svn_route(),
                              {"st", "status", "update", "switch", "revert", "unlock", "export",
                               "lock", "resolve", "cleanup"},
                              {"stat", "up", "log", "resolved", "checkout"});
  // "switch" stands in both accepted lists, which is why the row above has two claimants.
  testing::expect_word_claims(echoes_or_looks_like_svn_log, "svn", svn_route(),
                              {"log", "merge", "commit", "switch", "import", "propset",
                               "relocate"},
                              {"ci", "status", "merginfo", "logs"});
}

}  // namespace
}  // namespace quellarix::plugins::vcs_svn_plugin::methods
