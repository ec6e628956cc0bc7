// The Fossil backend's parsers, AI-compact entry points and dispatcher, real
// fossil 2.21 outputs (tests/fixtures/real/fossil), and outputs taken
// through the version-control plugin with the mode on.
#include <string>
#include <utility>
#include <string_view>

#include <gtest/gtest.h>

#include "../fixture_file.hpp"
#include "../vcs_backend_ai_route.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"
#include "plugins/vcs_fossil_plugin/parser.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;
using vcs_plugin::testing::no_capabilities;

struct FossilEntryCase {
  std::string_view input;
  std::string_view expected;
};

// The row of "=" that follows each Index line in the diffs below; the parser drops it outside a
// hunk.
const std::string kRule(66, '=');

TEST(FossilParsers, GenericOnesBoundToTheirCommands) {
  // The status parser reads no darcs hunk lines here.
  EXPECT_EQ(process_parser(parser::FossilChangesParser{}, "fossil changes\nM src/a.c\nhunk ./src/a.c 12\n?? n.txt\n"),
            "M src/a.c\nhunk ./src/a.c 12\n? n.txt");
  // The author record keeps its "user:" label, so the rendering is "OW:@user: alice". The "==="
  // row stays because it holds a date and is no bare separator.
  EXPECT_EQ(process_parser(parser::FossilTimelineParser{}, "fossil timeline\nuser: alice\n=== 2024-01-02 ===\n"),
            "OW:@user: alice\n=== 2024-01-02 ===");
  EXPECT_EQ(process_parser(parser::FossilUndoParser{}, "fossil undo\n    reverted\n"), "reverted");
  EXPECT_EQ(process_parser(parser::FossilStashParser{}, "fossil stash\nDate: 2024-01-02\n"), "Date: 2024-01-02");
  EXPECT_EQ(process_parser(parser::FossilMergeParser{}, "fossil merge x\nMERGE src/a.c\n"), "MERGE src/a.c");
  // With its own command line dropped nothing is left, so process_parser hands back the input,
  // final newline included. The results above lose that newline.
  EXPECT_EQ(process_parser(parser::FossilSyncParser{}, "fossil sync\n"), "fossil sync\n");
}

// Goes through process_parser, so a text without any records comes back unchanged, as the "FOSSIL
// GDIFF" case shows.
std::string diff_of(std::string_view text) { return process_parser(parser::FossilDiffParser{}, text); }

TEST(FossilDiffParser, IndexLinesHunksAndContent) {
  // A line of blanks makes no record, and "---x" and "==" are not separator rows. In the last case
  // the header gives two old lines and one new: " ======" uses one of each, "----" uses the second
  // old line, and the hunk is complete. The "-----" after it is therefore a separator and is
  // dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"fossil diff\nIndex: src/main.c\n" + kRule + "\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c",
       "DIFF://src/main.c\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c"},
      {"a.c\n \tx\n   \n---x\n==\nIndex: README", "a.c\n \tx\n---x\n==\nIndex: README"},
      {"FOSSIL GDIFF\n" + kRule, "FOSSIL GDIFF\n" + kRule},
      // Inside a hunk, rows of "-" or "=" are content.
      {"@@ -1,2 +1,1 @@\n ======\n----\n-----\n", "@@ -1,2 +1,1 @@\n ======\n----"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(diff_of(input), expected) << input;
}

TEST(FossilDiffEntry, ListOrDiffUnderTheCommand) {
  const std::string diff = "Index: src/main.c\n" + kRule + "\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n";
  EXPECT_EQ(compact_fossil_diff_for_ai(diff),
            "Index: src/main.c\nDIFF://src/main.c\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c");
  EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff\n" + diff),
            "fossil diff\nDIFF://src/main.c\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c");
  // With no Index line or hunk the text is a change list, so the status words are mapped.
  EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff --brief\nEDITED     src/a.c\nADDED      b.c\n"),
            "fossil diff --brief\nST:M src/a.c\nST:A b.c");
  // A real diff that lists an added file, or whose changed line holds a
  // status word, is still read as a diff.
  EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff\nIndex: a.c\n" + kRule + "\n@@ -1 +1 @@\n-x\n+ADDED y\n\nADDED    new.c\n"),
            "fossil diff\nDIFF://a.c\n@@ -1 +1 @@\n-x\n+ADDED y\nADDED    new.c");
}

TEST(FossilDispatch, ShortTextsSubcommandsAndTheGenericPass) {
  const auto caps = fixture_capabilities();
  // The EDITED lines would be mapped in a longer text; at this length each entry point returns its
  // input untouched. The size check below keeps an edit of the text from silently moving the case
  // past the length limit.
  const std::string_view short_text = "fossil changes\nEDITED     src/a.c\nEDITED  b.c123\n";
  ASSERT_EQ(short_text.size(), 49u);
  // The braced list compiles only while all four entry points have the same signature.
  for (auto entry : {compact_fossil_dispatch, compact_fossil_other_for_ai, compact_fossil_status_for_ai,
                     compact_fossil_log_for_ai}) {
    EXPECT_EQ(entry(short_text, caps), short_text);
  }
  // The subcommand picks the compactor. Commit has none of its own here and shows the generic
  // pass: an error gains a "!", a line already marked is not marked twice, CONFLICT becomes
  // "!CONFLICT" instead of "ST:!", EDITED is mapped, and "Done." goes. The merge compactor, by
  // contrast, leaves its WARNING line unmarked.
  const FossilEntryCase by_subcommand[] = {
      {"fossil changes\nrepository:   /home/u/r\nEDITED     src/a.c\n", "fossil changes\nST:M src/a.c"},
      {"fossil undo\nUNDO       src/a.c\nreverted to the previous version 1a2b3c4d\n", "fossil undo\nREVERT:@1a2b3c4d"},
      {"fossil sync\nSync with https://example.org/r\nArtifacts sent: 0\nPull: ok\n", "fossil sync\nPull: ok"},
      {"fossil stash list\nStash changes:\n1: [f174131d90] on 2024-01-02\n", "fossil stash list\n1: [f174131d90] on 2024-01-02"},
      {"fossil merge feature\nMERGE src/parser.c\nDone.\nWARNING: 1 merge conflicts\n",
       "fossil merge feature\nMERGE src/parser.c\nWARNING: 1 merge conflicts"},
      {"fossil log\nuser: alice\n[8f3a2c1d] 2024-01-02 10:11:12 [alice] Fix parser crash\n",
       "fossil log\n@8f3a2c1d 2024-01-02 10:11:12 OW:@alice Fix parser crash"},
      {"fossil commit -m x\nError: repository locked\n!failed earlier\nfossil commit\nCONFLICT   a.txt\nEDITED   b.c\nDone.\n",
       "fossil commit -m x\n!Error: repository locked\n!failed earlier\nfossil commit\n!CONFLICT   a.txt\nST:M b.c"},
  };
  for (const FossilEntryCase& c : by_subcommand) EXPECT_EQ(compact_fossil_dispatch(c.input, caps), c.expected) << c.input;
  // Without a capability listing fossil every text takes the generic pass.
  EXPECT_EQ(compact_fossil_dispatch("fossil undo\nUNDO       src/a.c\nreverted to version 1a2b3c4d\n", no_capabilities()),
            "fossil undo\nUNDO       src/a.c\nreverted to version 1a2b3c4d");
}

TEST(FossilEntries, AnchorOnTopAndNeverEmpty) {
  const auto caps = fixture_capabilities();
  // Nothing survives: the text comes back.
  const std::string_view quiet = "fossil sync\nSync with https://example.org/r\nArtifacts sent: 0\nPull: \n";
  // All three lines are meta data or narrative, so the result would be empty and the input is
  // returned with its newline.
  EXPECT_EQ(compact_fossil_other_for_ai("Repository: /home/u/r\nDone.\ncomment: a long enough comment\n", caps),
            "Repository: /home/u/r\nDone.\ncomment: a long enough comment\n");
  // This is not the fallback: "Pull: " survives, trimmed to "Pull:", while the other two lines
  // after the command go.
  EXPECT_EQ(compact_fossil_log_for_ai(quiet, caps), "fossil sync\nPull:");
  // The status entry puts the first line on top of what the pass kept.
  EXPECT_EQ(compact_fossil_status_for_ai("checkout: 1a2b\nfossil changes\nEDITED     src/a.c\nMISSING    x.c\n", caps),
            "checkout: 1a2b\nfossil changes\nST:M src/a.c\nMISSING    x.c");
}

// ---- Real outputs of fossil 2.21 -------------------------------------------------

std::string real_fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/fossil/" + std::string(name) + ".txt");
}

TEST(FossilRealOutputs, ReadAsTheirCommandsWrote) {
  const auto caps = fixture_capabilities();
  // The config-db and parent lines are not meta noise and stay. A rename keeps the blanks around
  // its arrow, since only those after the status word collapse.
  EXPECT_EQ(compact_fossil_status_for_ai(real_fixture("status"), caps),
            "fossil status\nconfig-db:    /tmp/fossil-fixture-work/.fossil\n"
            "parent:       48af8a2d5fd909ea1cb80332a8d3b8f6d9b10be3 2024-01-11 09:30:00 UTC\n"
            "ST:M README.md\nMISSING    docs/notes.txt\nST:D docs/usage.txt\nST:A src/limits.c\n"
            "ST:R src/parser.h  ->  src/parse.h");
  // The parser alone leaves EDITED and CONFLICT as they are; turning them into ST: codes is the
  // work of the compactors.
  EXPECT_EQ(process_parser(parser::FossilChangesParser{}, real_fixture("changes_conflict")),
            "EDITED     README.md\nADDED      src/limits.c\nCONFLICT   src/parser.c\n"
            "MERGED_WITH df11b46ec230391e6ed6c594163787c4ce6af12d2f52de00996258f57f23e5eb");
  // Fossil's own timeline rows fit neither row shape and pass unchanged.
  const std::string timeline = real_fixture("timeline_limit");
  // The expected text is the fixture less its last character, the final newline that the entry
  // point does not return.
  EXPECT_EQ(compact_fossil_log_family_for_ai(timeline, caps), timeline.substr(0, timeline.size() - 1));
  // The format given with -F in the echoed command produces the bracketed rows that the compactor
  // can rewrite. The closing "--- entry limit" row holds words and is kept.
  EXPECT_EQ(compact_fossil_timeline(real_fixture("timeline_bracketed")),
            "fossil timeline -F '[%h] %d [%a] %c' -n 4\n@f174131d90 2024-01-13 12:00:00 OW:@alice Return the digit value\n"
            "@df11b46ec2 2024-01-12 11:00:00 OW:@carol Mask the digit on the feature branch\n"
            "@01823b80e2 2024-01-11 10:00:00 OW:@carol Create new branch named \"feature\"\n"
            "@48af8a2d5f 2024-01-11 09:30:00 OW:@bob Guard against a null string\n--- entry limit (4) reached ---");
  // The header counts three old lines but two are rendered, because a blank context line makes no
  // record. The rows after the hunk keep their status words: a text read as a diff does not get
  // the list mapping.
  EXPECT_EQ(compact_fossil_diff_for_ai(real_fixture("diff")),
            "fossil diff\nDIFF://README.md\n--- README.md\n+++ README.md\n@@ -1,3 +1,3 @@\n # Parser\n-Reads numbers.\n"
            "+Reads numbers from a stream.\nMISSING  docs/notes.txt\nDELETED  docs/usage.txt\nADDED    src/limits.c");
  EXPECT_EQ(compact_fossil_other_for_ai(real_fixture("undo_nothing"), caps), real_fixture("undo_nothing"));
  // The test appends a narrative line to the real output, and the sync pass has to remove it
  // again.
  EXPECT_EQ(compact_fossil_dispatch(real_fixture("sync_unknown") + "Sync with ../missing.fossil\n", caps),
            "fossil sync ../missing.fossil\nunknown repository: ../missing.fossil");
  // Both lines speak of a conflict, so the generic pass marks each with "!", though neither begins
  // with an error word.
  EXPECT_EQ(compact_fossil_dispatch(real_fixture("commit_conflict"), caps),
            "fossil commit -m 'Merge the feature'\n!abort due to unresolved merge conflicts; use --allow-conflict to override\n"
            "!possible unresolved merge conflict in ./src/parser.c");
  // A stash keeps all but its narrative, each line trimmed.
  const std::string stash = compact_fossil_dispatch(real_fixture("stash_pop"), caps);
  // Only the two ends of the output are compared; what stands between "from " and the closing
  // lines is left open. "Popped stash:" is kept, unlike "Stash changes:".
  EXPECT_TRUE(stash.starts_with("fossil stash pop\nUPDATE README.md\nUPDATE docs/notes.txt\nUPDATE docs/usage.txt\n"
                                "UPDATE src/parser.c\nADDED  src/limits.c\nPopped stash:\n1: [f174131d907c1c] from "))
      << stash;
  EXPECT_TRUE(stash.ends_with("\nTry a limit\n\"fossil undo\" is available to undo changes to the working checkout.")) << stash;
}

// ---- Through the version-control plugin, mode on ------------------------------

// A deployment whose intents send fossil commit to the other route.
const vcs_plugin::testing::Capabilities& commit_is_other() {
  // Static, so the reference returned stays valid after the call and the table is built once.
  static const vcs_plugin::testing::Capabilities caps = {
      vcs_plugin::testing::vcs_capability({{"fossil", {{"commit", "other"}}}})};
  return caps;
}

TEST(FossilThroughThePlugin, EachRouteRunsItsOperation) {
  // Each row gives the input, the text expected from the plugin and the operation it should
  // report. Unlike the direct calls above, these results end with a newline. The timeline row
  // shows the parser's rendering: "user: alice" comes out as an owner line, where the dispatcher's
  // log case drops it.
  const test_support::AiRouteCase cases[] = {
      {"fossil status\nrepository:   /home/u/r\nEDITED     src/a.c\nDELETED    b.c\n",
       "fossil status\nST:M src/a.c\nST:D b.c\n", "ai-compact"},
      {"fossil changes\nM src/a.c\n?? notes.txt\n", "fossil changes\nM src/a.c\n? notes.txt\n", "ai-compact"},
      {"fossil timeline\nuser: alice\n=== 2024-01-02 ===\nDate: 2024-01-02\n", "fossil timeline\nOW:@user: alice\n=== 2024-01-02 ===\nDate: 2024-01-02\n",
       "ai-compact-log"},
      {"fossil diff\nIndex: src/main.c\n" + kRule + "\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n",
       "fossil diff\nDIFF://src/main.c\n--- src/main.c\n+++ src/main.c\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n", "ai-compact-diff"},
      {"fossil commit -m x\nError: repository locked\nrepository: /home/u/r.fossil\n",
       "fossil commit -m x\n!Error: repository locked\n", "ai-compact-other"},
  };
  for (const test_support::AiRouteCase& c : cases) {
    // Only the commit text needs the deployment that sends it to the other route; the remaining
    // texts use the fixture capabilities.
    test_support::expect_ai_compact_route(c, c.input.starts_with("fossil commit") ? commit_is_other() : fixture_capabilities());
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
