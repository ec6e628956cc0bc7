// git log in its forms: one line per commit with the shortest unique hash,
// the line helpers the other git parsers share, and the patch of -p left out.
#include "plugins/vcs_git_plugin/log_parser.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace log_parser_test {

// Runs the text through the shared driver with a new parser each time, so no state carries over
// between cases. The expectations therefore cover the driver's framing too: the command line stays
// on top, and the final newline goes once something was compacted.
std::string compact(std::string_view text) { return methods::process_parser(text, GitLogParser{}); }

// The name is printed on a mismatch. Input and output own their text because some inputs are
// joined from kHashA at run time.
struct Case {
  std::string_view name;
  std::string input;
  std::string output;
};

// Forty characters, the length of a full SHA-1 hash: 12 + 28. With no similar hash beside it, it
// is shown as its first ten, 4f2a9c1d0b.
const std::string kHashA = "4f2a9c1d0b7e" + std::string(28, '1');

TEST(GitLogParserTest, Forms) {
  // Stat lines and reflog selectors found inside a commit are written ahead of that commit's own
  // line. A selector is shortened to "co:main->topic" only there; in a plain reflog it stays as
  // git wrote it. In the shortlog, "Bob (two):" has no numeric count, so it is no header and
  // becomes a message of Ann.
  const Case cases[] = {
      {"full commit",
       "git log\ncommit " + kHashA +
           " (HEAD -> main, origin/main, tag: stable)\nAuthor: Jane Roe <jroe@x.org>\n"
           "Date:   Tue Mar 5 09:15:02 2024 +0100\n\n    Fix parser\n\n    Handle empty input.\n",
       "git log\n4f2a9c1d0b @jroe 2024-03-05 09:15:02 [HEAD -> main, o/main, t:stable] Fix parser Handle empty "
       "input."},
      {"without author or date, merge parents",
       "git log\ncommit abcdef1234\nMerge: 1a2b3c4 5d6e7f8\n    Merge topic\ncommit 0123456789abc\n",
       "git log\nabcdef1234 merge=1a2b3c4+5d6e7f8 Merge topic\n0123456789"},
      {"oneline keeps a seven-character hash and its decoration",
       "git log --oneline\nabc1234 (HEAD -> main) Fix\nabc1235 Add\n",
       "git log --oneline\nabc1234 (HEAD -> main) Fix\nabc1235 Add"},
      {"graph prefixes",
       "git log --graph --oneline\n* abc1234 Fix\n| * def5678 Fix\n* 9876543 Merge\n",
       "git log --graph --oneline\nabc1234 Fix\n9876543 Merge"},
      {"stat and summary lines come before their commit",
       "git log --stat\ncommit " + kHashA + "\nAuthor: A <a@b>\n\n    Msg\n\n src/a.rs | 4 ++--\n"
           " 1 file changed, 2 insertions(+), 2 deletions(-)\n",
       "git log --stat\nsrc/a.rs | 4 ++--\n1 file, 2 ins, 2 del\n4f2a9c1d0b @a Msg"},
      {"reflog",
       "git reflog\nabc1234 HEAD@{0}: checkout: moving from main to topic\nHEAD@{1}: commit: Fix\n",
       "git reflog\nabc1234 HEAD@{0}: checkout: moving from main to topic\nHEAD@{1}: commit: Fix"},
      {"reflog selectors inside a commit",
       "git reflog\ncommit abcdef1234\nabc1234 HEAD@{0}: checkout: moving from main to topic\n"
       "HEAD@{2}: checkout: moving from a to b\n",
       "git reflog\nabc1234 HEAD@{0}: co:main->topic\nHEAD@{2}: co:a->b\nabcdef1234"},
      {"log -g",
       "git log -g\ncommit abcdef1234\nReflog: HEAD@{0} (Jane <j@x>)\nReflog message: x\n",
       "git log -g\nReflog: HEAD@{0} (Jane <j@x>)\nabcdef1234 Reflog message: x"},
      {"shortlog",
       "git shortlog\nJane Roe (2):\n      Fix parser\n      Add tests\n\nAnn (1):\nBob (two):\n",
       "git shortlog\nJane Roe(2): Fix parser | Add tests\nAnn(1): Bob (two):"},
      {"shortlog -s has no headers", "git shortlog -s\n     2\tJane Roe\n", "git shortlog -s\n2\tJane Roe"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact(c.input), c.output) << c.name;
}

// Bullets starting with "-" or "+" look like patch lines, so only the position after "diff --git "
// can tell them apart. The second commit's "- next" shows that the patch state ends with the next
// commit line.
TEST(GitLogParserTest, PatchBodyLeavesNoTraceButMessageBulletsStay) {
  const std::string input =
      "git log -p\ncommit abcdef1234\nAuthor: A <a@b>\n\n    Add notes\n\n    - handle empty input\n"
      "    + keep the rest\n\ndiff --git a/n.md b/n.md\nnew file mode 100644\nindex 0000000..1101583\n"
      "--- /dev/null\n+++ b/n.md\n@@ -0,0 +1,2 @@\n+-- old note\n-x | y - z\n keep\n"
      "commit 0123456789abc\n\n    - next\n";
  // From "diff --git " to the next commit every line is the patch: its
  // context line, "-- old note" and the stat-like removed line alike.
  EXPECT_EQ(compact(input), "git log -p\nabcdef1234 @a Add notes - handle empty input + keep the rest\n0123456789 - next");
}

// With no record produced, the input returns byte for byte, trailing newline included.
TEST(GitLogParserTest, NothingOutsideACommitGivesTheTextBack) {
  for (std::string_view input : {"git log\n", "git log\nUse '--' to separate paths from revisions\n", ""}) {
    EXPECT_EQ(compact(input), input);
  }
}

// Outside a commit and in a patch only git's own reports stay; a stat line
// naming error.c reports nothing, nor does a patch line that says "error".
TEST(GitLogParserTest, FailureLinesOutsideCommitsStayMarked) {
  EXPECT_EQ(compact("git log\nfatal: bad revision\n"), "git log\n!fatal: bad revision");
  // No commit line precedes these, so even the summary, which would become "1 file, 1 ins, 1 del"
  // inside a commit, must stay as it is.
  const std::string_view stat = "git log --format=%s --stat\n src/error.c | 2 +-\n"
                                "1 file changed, 1 insertion(+), 1 deletion(-)\n";
  EXPECT_EQ(compact(stat), stat);
  // The warning follows its commit's line, unlike stat lines, which come before it.
  EXPECT_EQ(compact("git log -p\ncommit abcdef1234\nAuthor: A <a@b>\n\n    Fix\n\ndiff --git a/e.c b/e.c\n"
                    "@@ -1 +1 @@\n-return error;\n+return failure;\n"
                    "warning: inexact rename detection was skipped due to too many files.\n"),
            "git log -p\nabcdef1234 @a Fix\n!warning: inexact rename detection was skipped due to too many files.");
}

TEST(GitLogParserTest, ShortestUniquePrefixes) {
  const std::string a = "0123456789ab" + std::string(28, 'a');
  const std::string b = "0123456789ab" + std::string(28, 'b');
  const std::string c(40, 'c');
  const std::string d = "7a7a7a7";
  const std::string d_long = d + std::string(33, '0');
  const std::vector<std::string_view> candidates = {a, b, c, a, d, d_long, "0123456", "01234567"};
  const PrefixMap map = build_shortest_unique_prefix_map(candidates);
  // Eight candidates give seven keys, since a is listed twice; a duplicate must not count as a
  // clash with itself.
  EXPECT_EQ(map.size(), 7U);
  // a and b agree on twelve characters, so the thirteenth is the first that separates them.
  EXPECT_EQ(map.at(a), a.substr(0, 13));
  EXPECT_EQ(map.at(b), b.substr(0, 13));
  // Nothing shares a beginning with c, so the minimum of ten applies.
  EXPECT_EQ(map.at(c), c.substr(0, 10));
  EXPECT_EQ(map.at(d), d);  // begins another: whole
  // Eight characters would already tell this from d, but the minimum of ten still holds.
  EXPECT_EQ(map.at(d_long), d_long.substr(0, 10));
  EXPECT_EQ(map.at("0123456"), "0123456");
  EXPECT_EQ(map.at("01234567"), "01234567");
  // The order of the candidates does not matter.
  const std::vector<std::string_view> reversed(candidates.rbegin(), candidates.rend());
  EXPECT_EQ(build_shortest_unique_prefix_map(reversed), map);
  // Multi-byte characters are never cut.
  const std::string wide = "ééééééééééé";
  // The first string begins the second, and the second differs only by its last character, so both
  // stay whole.
  const PrefixMap wide_map = build_shortest_unique_prefix_map({wide, wide + "x"});
  EXPECT_EQ(wide_map.at(wide), wide);
  EXPECT_EQ(wide_map.at(wide + "x"), wide + "x");
}

// The first commit already shows thirteen characters, so the second hash must be known before the
// first line is written.
TEST(GitLogParserTest, TwoHashesSharingTwelveCharactersShowThirteen) {
  const std::string a = "0123456789ab" + std::string(28, 'a');
  const std::string b = "0123456789ab" + std::string(28, 'b');
  EXPECT_EQ(compact("git log\ncommit " + a + "\n    One\ncommit " + b + "\n    Two\n"),
            "git log\n0123456789aba One\n0123456789abb Two");
}

TEST(GitLogParserTest, HashCandidates) {
  // Six characters are the least accepted: "abcde" and "xyz12" have five and drop out. Before a
  // HEAD@{n} selector the word need not be hexadecimal, so "xyz123" counts, while "nothex" before
  // an ordinary word does not. "beef12" is listed once.
  const std::string_view text =
      "commit abcdef\ncommit abcde\nxyz123 HEAD@{0}: x\nxyz12 HEAD@{1}: y\nbeef12 word\nnothex word\nbeef12\n";
  EXPECT_EQ(collect_git_log_hash_candidates(text),
            (std::vector<std::string_view>{"abcdef", "xyz123", "beef12"}));
  // Under a command line with --oneline the first word is taken as the hash without the
  // hexadecimal test.
  EXPECT_EQ(collect_git_log_hash_candidates("git log --oneline\nnothex word\n"),
            (std::vector<std::string_view>{"nothex"}));
}

TEST(GitLogParserTest, LineHelpers) {
  EXPECT_EQ(compact_git_reflog_line(" HEAD@{2}: checkout: moving from main to topic "), "HEAD@{2}: co:main->topic");
  // Without " to " there is no target to put after the arrow, so the line is left alone.
  EXPECT_EQ(compact_git_reflog_line("HEAD@{2}: checkout: moving from main"), "HEAD@{2}: checkout: moving from main");
  EXPECT_EQ(compact_git_summary_line(" 3 files changed, 10 insertions(+), 2 deletions(-)"), "3 files, 10 ins, 2 del");
  EXPECT_EQ(compact_git_summary_line(" 1 file changed, 1 insertion(+), 1 deletion(-)"), "1 file, 1 ins, 1 del");
  EXPECT_EQ(compact_diff_stat_line(" src/a.rs | 4 ++--  "), "src/a.rs | 4 ++--");

  std::vector<VcsRecord> records;
  std::string header;
  std::vector<std::string> messages = {"x"};
  // With an empty header nothing is recorded and the messages are kept: "x" is not added again,
  // yet it appears in the record of the next flush.
  flush_git_shortlog_bucket(records, header, messages);
  EXPECT_TRUE(records.empty());
  header = "Jane(1):";
  flush_git_shortlog_bucket(records, header, messages);
  // Stops the test here on a wrong count, since records[0] is read next.
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(std::get<vcs_plugin::kit::record::Line>(records[0]).text, "Jane(1): x");
  // A flush that writes a record also empties the caller's header and messages, so the next author
  // starts with neither.
  EXPECT_TRUE(header.empty());
  EXPECT_TRUE(messages.empty());
}

}  // namespace log_parser_test
}  // namespace quellarix::plugins::vcs_git_plugin::parser
