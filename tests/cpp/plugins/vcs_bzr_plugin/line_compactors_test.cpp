// The bzr backend's line compactors: the noise and long-status line tests,
// the log compaction, the dispatcher and its command compactions.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {
namespace {

using vcs_plugin::testing::fixture_capabilities;
using vcs_plugin::testing::no_capabilities;

struct LineCase {
  std::string_view input;
  std::string_view expected;
};

TEST(BzrNoise, PhrasesAnywhereOrAtTheStartInAnyCase) {
  const std::string_view noise[] = {
      "Committing to: /home/u/trunk/", "COMMITTED REVISION 7.", "committed revision 7.",
      "All changes applied successfully.", "Now: all changes applied", "5 revisions in branch",
      "Resolved conflicts in:", "To push to a branch, use:", "bzr push lp:~u/p/b", "bzr pushed",
      "Pulled 3 revisions.", "Branched 12 revisions.", "You are missing 2 revisions:",
      "These commits are missing from the other branch",
  };
  for (std::string_view line : noise) EXPECT_TRUE(is_bzr_noise(line)) << line;
  const std::string_view kept[] = {"revision 7 committed", "bzr pull", "Pulled", "Branched", "modified:",
                                   "we are missing nothing", "push to a branch"};
  for (std::string_view line : kept) EXPECT_FALSE(is_bzr_noise(line)) << line;
}

TEST(BzrLongStatus, HeadingsAndStatusWords) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"Modified: src/App.c", "ST:M src/App.c"},
      {"modified:", "ST:M "},
      {"unknown:", "ST:? "},
      {"added  docs/a.txt", "ST:A docs/a.txt"},
      {"reverted: a.c", "ST:R a.c"},
      {"reverted  a.c", "ST:R a.c"},
      {"DELETED: old.c", "ST:D old.c"},
      {"removed docs/usage.txt", "ST:D docs/usage.txt"},
      {"renamed README.md => README.txt", "ST:R README.md => README.txt"},
      {"unknown foo.o", std::nullopt},
      {"added", std::nullopt},
      {"modifiedx", std::nullopt},
      {"modified", std::nullopt},
      {"conflicts:", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(map_bzr_long_status(line), expected ? std::optional<std::string>(*expected) : std::nullopt) << line;
  }
}

// ---- Log -------------------------------------------------------------------------

TEST(BzrLog, LongFormatOneLinePerRevision) {
  const LineCase cases[] = {
      {"bzr log\n------------------------------------------------------------\nrevno: 1\n"
       "committer: Jane Roe <jane@x.org>\nbranch nick: b\ntimestamp: Mon 2024-01-15 10:30:00 +0000\n"
       "message:\n  initial import\n",
       "bzr log\nr1 Mon 2024-01-15 10:30:00 +0000 OW:@Jane Roe CM:initial import"},
      // Three entries; a committer without an address; a message of two
      // indented lines; an unindented "tags:" field ignored.
      {"bzr log -l 3\n-----\nrevno: 3\ntags: v1\ncommitter: Ann\ntimestamp: Wed 2024-01-17 09:00:00 +0000\n"
       "message:\n  Fix the parser\n  and its tests\n-----\nrevno: 2\ncommitter: Bo <b@x>\nmessage:\n  Two\n"
       "-----\nrevno: 1\n",
       "bzr log -l 3\nr3 Wed 2024-01-17 09:00:00 +0000 OW:@Ann CM:Fix the parser and its tests\n"
       "r2 OW:@Bo CM:Two\nr1"},
      // Entries without separators; the later committer line wins; an
      // unindented colon-free line continues a message, a tab-indented one too.
      {"revno: 5\ncommitter: A\ncommitter: B <b@x>\nmessage:\n  one\ntwo\n\tthree\nrevno: 4\nmessage:\n  four\n",
       "revno: 5\nr5 OW:@B CM:one two three\nr4 CM:four"},
      // A blank line ends the entry: what follows belongs to none.
      {"bzr log\nrevno: 2\nmessage:\n  Add the parser\n  \n  It reads records.\n",
       "bzr log\nr2 CM:Add the parser"},
      // A message of a line of dashes under three is message material.
      {"revno: 9\nmessage:\n  --\n", "revno: 9\nr9 CM:--"},
      {"bzr log\nrevno:\n", "bzr log\nr"},
      // An empty timestamp is a part of its own: the line loses the blank it
      // leaves at its end, not the one it leaves inside.
      {"bzr log\nrevno: 3\ntimestamp:\n", "bzr log\nr3"},
      {"bzr log\nrevno: 3\ntimestamp:   \nmessage:\n  Fix\n", "bzr log\nr3  CM:Fix"},
      {"bzr log\r\n-----\r\nrevno: 3\r\ncommitter: Ann <a@x>\r\nmessage:\r\n  Fix\r\n", "bzr log\nr3 OW:@Ann CM:Fix"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_log_cmd(c.input), c.expected) << c.input;
  EXPECT_EQ(compact_bzr_log_structured("bzr log --line\n6: Ann 2024-01-15 Fix\n"), std::nullopt);
}

// A field of an entry names things (a tag, a person, a bug, a branch): a
// failure word in it never ends the entry. bzr's own failure line does.
TEST(BzrLog, FieldLinesNeverEndAnEntry) {
  const LineCase cases[] = {
      {"bzr log\n------------------------------------------------------------\nrevno: 5\n"
       "tags: error-pages-1.0\ncommitter: Ann <ann@example.com>\nbranch nick: trunk\n"
       "timestamp: Mon 2024-01-15 10:05:00 +0000\nmessage:\n  Ship the error pages\n",
       "bzr log\nr5 Mon 2024-01-15 10:05:00 +0000 OW:@Ann CM:Ship the error pages"},
      // Each field with a failure word as a word of its own.
      {"bzr log\nrevno: 5\ntags: abort, v1.0\ncommitter: Ann <ann@example.com>\nmessage:\n  Fix\n",
       "bzr log\nr5 OW:@Ann CM:Fix"},
      {"bzr log\nrevno: 5\nauthor: Error Bot <bot@example.com>\ncommitter: Ann <ann@example.com>\nmessage:\n  Fix\n",
       "bzr log\nr5 OW:@Ann CM:Fix"},
      {"bzr log\nrevno: 5\nfixes bug: https://bugs.example.org/1234\nfixes bugs: ab:1 conflict:2\n"
       "committer: Ann <ann@example.com>\nmessage:\n  Fix\n",
       "bzr log\nr5 OW:@Ann CM:Fix"},
      {"bzr log\nrevno: 5\nparent: error@example.com-20240115100500-abc\nsignature: failed\n"
       "committer: Ann <ann@example.com>\nmessage:\n  Fix\n",
       "bzr log\nr5 OW:@Ann CM:Fix"},
      {"bzr log\nrevno: 5\nbranch nick: errors\ncommitter: Fatal Ann <ann@example.com>\n"
       "timestamp: Mon 2024-01-15 10:05:00 +0000\nmessage:\n  Fix\n",
       "bzr log\nr5 Mon 2024-01-15 10:05:00 +0000 OW:@Fatal Ann CM:Fix"},
      // bzr's failure lines after an entry end it and stay on their own
      // line; a message word is message material.
      {"bzr log\nrevno: 5\ntags: error-pages-1.0\ncommitter: Ann <ann@example.com>\nmessage:\n"
       "  Fix the error pages\nbzr: ERROR: Requested revision: '9' does not exist in branch: /srv/errors/\n",
       "bzr log\nr5 OW:@Ann CM:Fix the error pages\n"
       "bzr: ERROR: Requested revision: '9' does not exist in branch: /srv/errors/"},
      {"bzr log\nrevno: 5\ncommitter: Ann <ann@example.com>\nbrz: warning: some compiled extensions could not be "
       "loaded\nmessage:\n  Fix\n",
       "bzr log\nr5 OW:@Ann\nbrz: warning: some compiled extensions could not be loaded"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_log_cmd(c.input), c.expected) << c.input;
}

TEST(BzrLog, OtherFormatsThroughTheLineFilter) {
  const LineCase cases[] = {
      // The first echoed command stays; a later one is an ordinary line.
      {"bzr log --short\n    6 Ann\t2024-01-15\n      Fix it\n\n-----\nbzr log\nPulled 2 revisions.\n",
       "bzr log --short\n6 Ann\t2024-01-15\nFix it\nbzr log"},
      {"  --\n---\nbzr: ERROR: Not a branch: \"/tmp/x/\".\n", "--\nbzr: ERROR: Not a branch: \"/tmp/x/\"."},
      {"", ""},
      {"\n \n", ""},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_log_cmd(c.input), c.expected) << c.input;
}

// ---- Dispatcher --------------------------------------------------------------------

TEST(BzrDispatch, ShortTextsAndTheGenericPass) {
  const auto caps = fixture_capabilities();
  const std::string_view short_text = "bzr info\nStandalone tree\n\n\n\n\n";  // 29 bytes
  ASSERT_EQ(short_text.size(), 29u);
  EXPECT_EQ(compact_bzr_dispatch(short_text, caps), short_text);
  EXPECT_EQ(compact_bzr_dispatch("bzr info\nStandalone tree\n\n\n\n\n\n", caps), "bzr info\nStandalone tree");

  const LineCase cases[] = {
      {"bzr: ERROR: Not a branch: \"/tmp/x/\".\n", "!bzr: ERROR: Not a branch: \"/tmp/x/\"."},
      {"bzr info\n!conflict already marked\nText conflict in a.c\n", "bzr info\n!conflict already marked\n!Text conflict in a.c"},
      {"bzr update\nreverted  a.c\nUpdated to revision 5 of branch /srv/trunk\n",
       "bzr update\nST:R a.c\nUpdated to revision 5 of branch /srv/trunk"},
      // The generic pass keeps a second command line (unless it is noise).
      {"bzr info\nbzr info -v\nbzr push there\nRepository tree (format: 2a)\n",
       "bzr info\nbzr info -v\nRepository tree (format: 2a)"},
      // "st" takes the generic pass: short status lines stay as they are.
      {"bzr st -S\n M  src/a.c\n+N  docs/b.txt\nconflicts:\n  Text conflict in src/a.c\n",
       "bzr st -S\nM  src/a.c\n+N  docs/b.txt\n!conflicts:\n!Text conflict in src/a.c"},
      {"Committed revision 7.\nCommitting to: /srv/trunk/\n", ""},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_dispatch(c.input, caps), c.expected) << c.input;
  // Without a "vcs" capability no command is recognised: the generic pass.
  EXPECT_EQ(compact_bzr_dispatch("bzr status\n M  src/a.c\nbzr status\n", no_capabilities()),
            "bzr status\nM  src/a.c\nbzr status");
}

TEST(BzrDispatch, StatusCompaction) {
  const auto caps = fixture_capabilities();
  const LineCase cases[] = {
      {"bzr status --short\n\n M  src/a.c\n+N  docs/b.txt\n M  Makefile\n?   notes.tmp\n-D  old.c\n"
       "R   a.c => b.c\nbzr status\n",
       "bzr status --short\nST:M src/a.c\nST:A docs/b.txt\nST:M Makefile\nST:? notes.tmp\n-D  old.c\n"
       "ST:R a.c => b.c"},
      // Long form: the headings become tag lines, the paths below them stay
      // as they are, capitals and all.
      {"bzr status\nmodified:\n  README.md\n  src/a.c\nunknown:\n  ADDED.txt\n",
       "bzr status\nST:M \nREADME.md\nsrc/a.c\nST:? \nADDED.txt"},
      {"bzr status\r\nmodified:\r\n  src/a.c\r\n\r\nunknown:\r\n  b.o\r\n", "bzr status\nST:M \nsrc/a.c\nST:? \nb.o"},
      // Noise that names a conflict is a failure line to the kit's rule,
      // which no compactor drops.
      {"bzr resolve --all\nAll conflicts resolved.\nResolved conflicts in: a.c\nM\nMX\n",
       "bzr resolve --all\nAll conflicts resolved.\nResolved conflicts in: a.c\nM\nMX"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_dispatch(c.input, caps), c.expected) << c.input;
}

TEST(BzrDispatch, CommandCompactions) {
  const auto caps = fixture_capabilities();
  const LineCase cases[] = {
      {"bzr pull ../trunk\nbzr pull again\n M  a.c\nAll changes applied successfully.\nNow on revision 6.\n",
       "bzr pull ../trunk\nbzr pull again\nM  a.c\nNow on revision 6."},
      {"bzr push ../pub\nbzr push ../other\nTo push to a branch, use:\nPushed up to revision 8.\n",
       "bzr push ../pub\nPushed up to revision 8."},
      {"bzr merge ../feature\n M  src/parser.c\nText conflict in a.c\nAll changes applied successfully.\n",
       "bzr merge ../feature\nM  src/parser.c\nText conflict in a.c"},
      {"bzr commit -m x\nCommitting to: /srv/trunk/\nmodified src/main.c\nadded config.mk\n"
       "COMMITTED REVISION 6.\n",
       "bzr commit -m x\nST:M src/main.c\nST:A config.mk"},
      {"bzr revert a.c b.c\nreverted  a.c\nreverted: b.c\nreverted\nbzr revert\nCommitted revision 1.\n",
       "bzr revert a.c b.c\nST:R a.c\nST:R : b.c\nST:R \nbzr revert"},
      {"bzr log\n-----\nrevno: 2\nmessage:\n  Two\n", "bzr log\nr2 CM:Two"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(compact_bzr_dispatch(c.input, caps), c.expected) << c.input;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
