#include "plugins/vcs_hg_plugin/methods.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../vcs_detector_table.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {
namespace {

using testing::Caps;
using testing::Detector;
using testing::no_route;
using testing::Row;
using testing::show;

// A deployment whose route files recognise hg (and svn) command lines, with
// "-R" and "--cwd" taking a value before the subcommand.
Caps hg_route() { return testing::vcs_route({"hg", "svn"}, {{"hg", {"-R", "--cwd"}}}); }

TEST(HgFirstNonEmptyLine, KeepsLeadingWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view line;
  };
  const Case cases[] = {
      {"", ""},
      {"\n \t\n\r\n", ""},
      {"\n  hg log\nchangeset: 1", "  hg log"},
      {"\u00A0\r\nM a.rs\r\n", "M a.rs"},
      {"\t\n\tx \n", "\tx "},
  };
  for (const Case& c : cases) EXPECT_EQ(first_non_empty_line(c.text), c.line) << show(c.text);
}

TEST(HgSubcommandFromRaw, ReadsTheEchoedCommandLine) {
  const testing::SubcommandCase cases[] = {
      {"hg log -l 3\nchangeset: 4:9f2c1a7b3e5d", "log"},
      {"   HG   LOG", "log"},  // the words come back lower-cased
      {"\n\nhg heads\nchangeset: 2:aa", "heads"},
      {"hg -R /srv/repo --cwd sub status", "status"},
      {"/usr/local/bin/hg.exe summary", "summary"},
      {"hg --verbose incoming", "incoming"},
      {"hg", std::nullopt},              // no subcommand
      {"hg -R /srv/repo", std::nullopt},  // only options
      {"hg 'log", std::nullopt},          // unbalanced quote
      {"svn log -l 5", std::nullopt},     // recognised, but not hg
      {"git log", std::nullopt},          // not listed at all
      {"$ hg log", std::nullopt},         // a prompt is the command word
      {"changeset: 4:9f2c1a7b3e5d\nhg log", std::nullopt},
      {"", std::nullopt},
      {" \n\t\n", std::nullopt},
  };
  testing::expect_subcommands(hg_subcommand_from_raw, cases, hg_route());
}

using testing::ignoring_capabilities;

const Detector kDetectors[] = {
    {"log", echoes_or_looks_like_hg_log},
    {"diff", echoes_or_looks_like_hg_diff},
    {"heads", echoes_or_looks_like_hg_heads},
    {"parents", echoes_or_looks_like_hg_parents},
    {"status", echoes_or_looks_like_hg_status},
    {"incoming", echoes_or_looks_like_hg_incoming},
    {"outgoing", echoes_or_looks_like_hg_outgoing},
    {"other", echoes_hg_other},
    {"merge", ignoring_capabilities<looks_like_hg_merge>},
    {"rollback", ignoring_capabilities<looks_like_hg_rollback>},
    {"backout", ignoring_capabilities<looks_like_hg_backout>},
    {"shelve", ignoring_capabilities<looks_like_hg_shelve>},
    {"phase", ignoring_capabilities<looks_like_hg_phase>},
    {"bookmarks", ignoring_capabilities<looks_like_hg_bookmarks>},
    {"tag", ignoring_capabilities<looks_like_hg_tag>},
};

void expect_claims(const std::vector<Row>& rows, const Caps& caps) {
  testing::expect_claims(kDetectors, rows, caps);
}

constexpr std::string_view kLog =
    "changeset:   4:9f2c1a7b3e5d\n"
    "tag:         tip\n"
    "user:        Alice <alice@example.org>\n"
    "date:        Tue Jan 02 10:00:00 2024 +0000\n"
    "summary:     fix the parser\n";

constexpr std::string_view kIncoming =
    "comparing with https://hg.example.org/repo\n"
    "searching for changes\n"
    "changeset:   5:0b1c2d3e4f5a\n"
    "user:        Bob <bob@example.org>\n";

// Without a capability that lists hg no subcommand is ever recognised: every
// detector decides on its cue, and the "other" detector on nothing.
TEST(HgDetectors, DecideOnTextCuesWithoutACommandLine) {
  std::vector<Row> rows = {
      {"", {}},
      {"\n \n", {}},
      {kLog, {"log", "heads", "parents"}},
      {"CHANGESET:   4:9f2c1a7b3e5d\n", {"log", "heads", "parents"}},
      // Heads and parents need the phrase at the very first byte.
      {std::string_view("\nchangeset:   4:9f2c1a7b3e5d\n"), {"log"}},
      {" changeset:   4:9f2c1a7b3e5d\n", {"log"}},
      {"hg log -l 1\nchangeset:   4:9f2c1a7b3e5d\n", {"log"}},
      {"changeset 4\n", {}},
      {"M src/main.rs", {"status"}},
      {"a src/new.rs\n? notes.txt\n", {"status"}},
      {"? notes.txt", {"status"}},
      {"M src/main.rs\ndiff -r 1a2b3c src/main.rs\n", {"diff"}},
      {"R src/old.rs", {}},
      {"! src/gone.rs", {}},
      {"M\tsrc/main.rs", {}},  // the cue is the letter and one blank
      {" M src/main.rs", {}},
      {"M", {}},
      {"DIFF -R 1a2b3c a.rs\n", {"diff"}},
      {"diff -r1a2b a.rs\n", {}},
      {kIncoming, {"incoming", "outgoing", "log"}},
      {"searching for changes\nno changes found\n", {"outgoing"}},
      {"comparing with default\n", {"incoming"}},
      {"abort: no changes found", {}},
      {"hg copy a.rs b.rs\n", {}},
      {"hg summarize\n", {}},
      // Cue detectors: a phrase anywhere, case ignored, across lines too.
      {"merging with changeset 3:1a2b3c4d5e6f\n", {"merge"}},
      {"Auto-merging src/lib.rs\n", {"merge"}},
      {"0 files updated, 1 files merged\nmerge\ncompleted\n", {}},
      {"Merge Completed\n", {"merge"}},
      {"rollback completed\n", {"rollback"}},
      {"rolling back to revision 3 (undo commit)\n", {"rollback"}},
      {"repository tip rolled back to revision 3 (undo commit)\n", {}},
      {"backing out changeset 5:abc\n", {"backout"}},
      {"Backed out changeset 3f2a1b\n", {"backout"}},
      {"changeset 6:aa backs out changeset 5:bb\n", {}},
      {"shelved as default\n1 files updated, 0 files merged\n", {"shelve"}},
      {"unshelving change 'default'\n", {}},
      {"5: 1a2b3c4d (draft)\n", {"phase"}},
      {"3: 0a1b2c3d (PUBLIC)\n", {"phase"}},
      {"3: public\n(draft)\n", {}},
      {"abort: tag 'v1.0' already exists (use -f to force)\n", {"tag"}},
      {"TAG 'v2' removed\n", {"tag"}},
      {"tag \"v1\"\n", {}},
      // Bookmarks: line by line, trimmed.
      {"  * feature-x   12:3b1f0c9d2e4a\n", {"bookmarks"}},
      {"hg bookmarks\n   feature-y @ 9:0a1b2c3d4e5f\n", {"bookmarks"}},
      {"hg bookmarks\n\n  \n", {}},
      {"HG Bookmarks\n   feature-y   9:0a1b2c3d4e5f\n", {}},
      {"user@host\n", {}},
      {"no bookmarks set\n", {}},
  };
  expect_claims(rows, no_route());
  expect_claims(rows, {});  // an empty capability list recognises nothing either
}

TEST(HgDetectors, AnEchoedSubcommandDecides) {
  expect_claims(
      {
          {"hg log -l 3\nabort: unknown revision 'x'!\n", {"log"}},
          {"   HG   LOG", {"log"}},
          {"hg logs", {}},  // whole words only
          {"\nhg heads\nno open branch heads found\n", {"heads"}},
          {"hg parents\n", {"parents"}},
          {"hg diff\n", {"diff"}},
          {"hg incoming\nno changes found\n", {"incoming"}},
          {"hg outgoing\n", {"outgoing"}},
          {"hg -R /srv/repo status\nM src/a.rs\n? x\n", {"status"}},
          {"hg st\n", {"status"}},
          {"hg update\n1 files updated, 0 files merged\n", {"status"}},
          {"hg summary\nparent: 4:9f2c1a7b3e5d tip\n", {"status"}},
          {"hg summarize\n", {"status", "other"}},
          // A diff header vetoes status even under a status command.
          {"hg status\nM src/main.rs\ndiff -r 1a2b3c src/main.rs\n", {"diff"}},
          // Under another command the status cue is not looked at: the text
          // begins with the command line, not with a status letter.
          {"hg diff\nM a\n", {"diff"}},
          {"M a\nhg diff\n", {"status"}},
          {"hg status\nchangeset: 1:aa\n", {"status", "log"}},
          {"hg bookmarks\n * feature 3:abc\n", {"bookmarks"}},
          {"hg merge\nmerging with changeset 3:abc\n", {"merge"}},
          {"svn log\nchangeset: 3\n", {"log"}},
          {"hg 'log\n", {}},
      },
      hg_route());
}

TEST(HgDetectors, OtherCommandsAreClaimedByWordAlone) {
  testing::expect_word_claims(echoes_hg_other, "hg", hg_route(),
                              {"copy", "move", "purge", "paths", "verify", "config", "archive",
                               "identify", "summarize", "transplant"},
                              {"cp", "mv", "id", "log", "status", "identify-x"});
}

}  // namespace
}  // namespace quellarix::plugins::vcs_hg_plugin::methods
