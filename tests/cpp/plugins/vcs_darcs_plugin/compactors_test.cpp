// The darcs compactors: noise and the length gate, status and whatsnew, the
// commands that change the repository, and the structured log.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_darcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(DarcsNoise, PromptsAndProgressOnly) {
  // Whole-line phrases match in any case, while prompts and progress lines may carry more text,
  // such as an answer after "(yes/no)".
  for (std::string_view noise : {"No changes!", "NO PATCHES SELECTED.", "Recording patch 'x' ...", "yes",
                                 "Really delete these patches? (yes/no)", "Shall I go on? (yes/no) yes",
                                 "Deleted 3 files", "Rebase in progress: 1 suspended patch", "Amending patch 'x'"}) {
    EXPECT_TRUE(is_darcs_noise(noise)) << noise;
  }
  // Near misses that must survive: a missing or different closing mark, words after "yes", and
  // "recording patch" away from the start of the line.
  for (std::string_view kept : {"no changes", "deleted_files", "yes please", "No patches selected!",
                                "Finished recording patch 'x'"}) {
    EXPECT_FALSE(is_darcs_noise(kept)) << kept;
  }
}

TEST(DarcsCostGate, OnlyAStrictlyShorterCandidateWins) {
  // Equal length is no gain, so the original stays. An empty candidate is shorter and wins, so a
  // caller that must not return nothing has to check for that itself.
  EXPECT_EQ(cost_gate("abcd", "wxyz"), "abcd");
  EXPECT_EQ(cost_gate("abcd", "xyz"), "xyz");
  EXPECT_EQ(cost_gate("abcd", ""), "");
}

TEST(DarcsStatusCmd, OneCommandLineAndShortChangeLines) {
  // Only an upper-case letter with a path behind it gets the colon; "m ./a.c" and a bare "M" stay.
  // A repeated status line and "darcs help" are dropped, yet "No changes!" is kept here although
  // it is noise elsewhere. The first case comes out as long as it went in and is still rewritten,
  // so this compactor does not apply the strict length gate to its result.
  const Case cases[] = {
      {"darcs whatsnew -s\nM ./src/a.c -3 +5\nA ./src/b.c", "darcs whatsnew -s\nM:./src/a.c -3 +5\nA:./src/b.c"},
      {"R    ./old.c\nm ./a.c\nM", "R:./old.c\nm ./a.c\nM"},
      {"darcs help\ndarcs status\nD ./x.c", "darcs status\nD:./x.c"},
      {"darcs status\ndarcs status\nhunk ./src/a.c 3\n+x\nNo changes!", "darcs status\nhunk ./src/a.c 3\n+x\nNo changes!"},
      // darcs' own failure lines stay visible.
      {"darcs whatsnew\ndarcs failed:  Not a repository: ../x\ndarcs push: Rejected\ndarcs help",
       "darcs whatsnew\n!darcs failed:  Not a repository: ../x\n!darcs push: Rejected"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_darcs_status_cmd(c.input), c.expected) << c.input;
}

TEST(DarcsRepositoryCommands, RecordAmendRebaseObliterate) {
  // The prompt and the "Recording changes" line go, while the second command line stays, unlike in
  // the status compactor.
  EXPECT_EQ(compact_darcs_record_cmd("darcs record -a\nShall I record this change? (yes/no)\n"
                                     "Finished recording patch 'fix'\nRecording changes in 'src'\ndarcs record -a\n"),
            "darcs record -a\nFinished recording patch 'fix'\ndarcs record -a");
  // A completed pair leaves its place and is written as one AMEND line at the end, after "Finished
  // amending patch.". In the last case the second old message replaces the first, so "a" is lost
  // and b->c remains.
  const Case amend[] = {
      {"darcs amend -m new\nOld message: fix typo\nNew message: fix typo in parser\nFinished amending patch.",
       "darcs amend -m new\nFinished amending patch.\nAMEND:fix typo->fix typo in parser"},
      // A half without its partner keeps its place.
      {"darcs amend\nNew message: only new\nFinished", "darcs amend\nNew message: only new\nFinished"},
      {"darcs amend\nOld message: a\nx\nOld message: b\nNew message: c", "darcs amend\nx\nAMEND:b->c"},
  };
  for (const Case& c : amend) EXPECT_EQ(compact_darcs_amend_cmd(c.input), c.expected) << c.input;
  // "Rebasing from:" with no value still counts as a half and pairs up as "->feature". With no
  // such line at all, "Rebasing to:" stays where it was.
  const Case rebase[] = {
      {"darcs rebase pull\nRebasing from: main\nRebasing onto x\nRebasing to: feature",
       "darcs rebase pull\nRebasing onto x\nREBASE:main->feature"},
      {"Rebasing from:\nRebasing to: feature", "REBASE:->feature"},
      {"darcs rebase\nRebasing to: feature\nRebase in progress", "darcs rebase\nRebasing to: feature"},
  };
  for (const Case& c : rebase) EXPECT_EQ(compact_darcs_rebase_cmd(c.input), c.expected) << c.input;
  // D: marks lines that open with a short label, a colon and a blank. "Note, see" and "patch 1a2b"
  // hold more than one word, "key:value" has no blank after the colon, and the 13 letters of
  // "abcdefghijklm" are too many. A label with a non-ASCII letter or a digit counts, and so does
  // an empty one.
  EXPECT_EQ(compact_darcs_obliterate_cmd("darcs obliterate -p x\npatch 1a2b: fix\nRemoved: 3 patches\n"
                                         "Note, see: x\nkey:value\nabcdefghijklm: x\nÄnderung2: y\n: bare\n"
                                         "Really delete these patches? (yes/no)\ndarcs obliterate -p x"),
            "darcs obliterate -p x\npatch 1a2b: fix\nD:Removed: 3 patches\nNote, see: x\nkey:value\n"
            "abcdefghijklm: x\nD:Änderung2: y\nD:: bare\ndarcs obliterate -p x");
}

TEST(DarcsStructuredLog, OneLinePerPatch) {
  // Date, author, id and name lines are gathered into one CR/OW/@/CM line, with the file changes
  // indented below it. The text's first line is kept as it is and still read: "Author: ann" stays
  // on top and also gives OW:@ann. A date in the patch header fills CR unless a later field such
  // as "Timestamp: late" replaces it. In the undated case the 19 bytes of a date and time would
  // end inside the two-byte letter, so the first word, 2024-01-31, becomes the id instead.
  const Case cases[] = {
      {"darcs log\npatch 1f2e3d4c5b6a\nAuthor: Jane Roe\nDate: Mon Jan 1 10:00:00 UTC 2024\n  * fix parser\n"
       "  a comment\n  * and a second name\n    M ./src/a.c -1 +2\n    A ./src/b.c\n",
       "darcs log\nCR:Mon Jan 1 10:00:00 UTC 2024 OW:@Jane Roe @1f2e3d4c5b6a CM:fix parser a comment and a second name\n"
       "  M ./src/a.c -1 +2\n  A ./src/b.c"},
      {"patch 2024-01-31 12:00:00 build\nauthor: x\nTimestamp: late", "patch 2024-01-31 12:00:00 build\nCR:late OW:@x"},
      {"patch 2024-01-31 12:00:00\n* n", "patch 2024-01-31 12:00:00\nCR:2024-01-31 12:00:00 CM:n"},
      // A cut inside a character leaves the header undated.
      {"patch 2024-01-31 12:00:0\xC3\xA9 x", "patch 2024-01-31 12:00:0\xC3\xA9 x\n@2024-01-31"},
      {"Author: ann\ndate: d1\nfirst\nauthor: lower stays\nAuthor: bob\npatch\tx\nM ./a.c",
       "Author: ann\nCR:d1 OW:@ann CM:first author: lower stays\nOW:@bob CM:patch\tx\n  M ./a.c"},
  };
  // The placeholder makes a missing result show up as a plain mismatch next to its input.
  for (const Case& c : cases) EXPECT_EQ(compact_darcs_log_structured(c.input).value_or("<none>"), c.expected) << c.input;
  // The classic form has no patch header or author field to gather, so there is no value, which
  // callers can tell apart from an empty rendering.
  EXPECT_FALSE(compact_darcs_log_structured("darcs changes\nMon Jan 1 2024  Jane Roe\n  * fix\n"));
  EXPECT_FALSE(compact_darcs_log_structured(" \n"));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
