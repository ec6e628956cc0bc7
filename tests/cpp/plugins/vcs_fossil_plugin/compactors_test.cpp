// The Fossil line filters, status mapping and compactors.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_fossil_plugin/methods.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {
namespace {

struct FossilCase {
  std::string_view input;
  std::string_view expected;
};

TEST(FossilLineFilters, NarrativeMetaAndStatusWords) {
  // "Done." has to be the whole line, in either case, while "Sync with" and "Pulling from" match
  // as openings with text after them.
  for (std::string_view line : {"Done.", "done.", "Undo successful", "Sync with file:///r", "Pulling from x",
                                "Stash changes: 2"}) {
    EXPECT_TRUE(is_fossil_narrative(line)) << line;
  }
  // "Pull: ok" is a result that compact_fossil_sync has to keep, so it must not count as
  // narrative.
  for (std::string_view line : {"Done. (3 files)", "Pull: ok", "sync"}) EXPECT_FALSE(is_fossil_narrative(line)) << line;
  // Labels match in any letter case, hence "LOCAL-ROOT:" beside "tags:".
  for (std::string_view line : {"Repository: /home/u/repo.fossil", "Comment: x", "tags:         trunk", "LOCAL-ROOT: /w"}) {
    EXPECT_TRUE(is_fossil_meta_noise(line)) << line;
  }
  EXPECT_FALSE(is_fossil_meta_noise("parent: 48af8a2d5f"));

  // Blanks after the word collapse to one: "ADDED      a" gives "ST:A a". "ADDED " maps too, with
  // an empty path.
  const FossilCase mapped[] = {
      {"EDITED     src/main.c", "ST:M src/main.c"}, {"MODIFIED x", "ST:M x"},   {"ADDED      a", "ST:A a"},
      {"DELETED    old.c", "ST:D old.c"},           {"RENAMED a -> b", "ST:R a -> b"},
      {"CONFLICT   a.txt", "ST:! a.txt"},           {"ADDED ", "ST:A "},
  };
  for (const FossilCase& c : mapped) EXPECT_EQ(map_fossil_status(c.input).value_or("<none>"), c.expected) << c.input;
  // The word must be in capitals and followed by a space. A tab is refused, and MISSING has no
  // mapping, so callers pass such lines on as they are.
  for (std::string_view line : {"MISSING    a.txt", "edited a.txt", "ADDED", "EDITED\ta.c"}) {
    EXPECT_FALSE(map_fossil_status(line)) << line;
  }
}

TEST(FossilStatusCmd, CommandMetaStatusAndLetters) {
  // Change letters give "M:path", status words "ST:M path". A letter accepts a tab after it, as in
  // "R\tx.c", though the words do not. Of several command lines the first status or changes one
  // stays: "fossil help" and the repeated "fossil status" go, a bare "fossil" remains.
  const FossilCase cases[] = {
      {"fossil changes\nrepository:   /home/u/r\nEDITED     src/a.c", "fossil changes\nST:M src/a.c"},
      {"M  src/a.c\nDELETED    old.c\nA\nAb\nR\tx.c", "M:src/a.c\nST:D old.c\nA\nAb\nR:x.c"},
      // A change letter needs white space after it.
      {"MISSING    x.c\nMakefile\nMERGED_WITH 1a2b", "MISSING    x.c\nMakefile\nMERGED_WITH 1a2b"},
      {"fossil help\nfossil status\nfossil status\nfossil\nparent: x", "fossil status\nfossil\nparent: x"},
      {"", ""},
  };
  for (const FossilCase& c : cases) EXPECT_EQ(compact_fossil_status_cmd(c.input), c.expected) << c.input;
}

TEST(FossilUndoStashMergeSync, SummariesAndNarrative) {
  // A version line turns into REVERT:@ with its id, and the "UNDO" file row then goes, while error
  // lines stay behind a "!".
  const FossilCase undo[] = {
      {"fossil undo\nUNDO       src/a.c\nreverted to version 1a2b3c4d\nfossil undo",
       "fossil undo\nREVERT:@1a2b3c4d\nfossil undo"},
      {"fossil undo\nerror: locked\nversion 9\nUndo successful", "fossil undo\n!error: locked\nREVERT:@9"},
      // Without a version line only the narrative goes.
      {"fossil undo\nnothing to undo\nDone.", "fossil undo\nnothing to undo"},
  };
  for (const FossilCase& c : undo) EXPECT_EQ(compact_fossil_undo(c.input), c.expected) << c.input;
  EXPECT_EQ(compact_fossil_stash("fossil stash list\nStash changes:\n   1: [f174131d90] on 2024-01-02\nDone.\n"),
            "fossil stash list\n1: [f174131d90] on 2024-01-02");
  EXPECT_EQ(compact_fossil_merge("fossil merge feature\nMERGE src/a.c\nDone."), "fossil merge feature\nMERGE src/a.c");
  // Zero counts and a bare "ok" are dropped, "Push: 3 sent" stays, and a rejection gains a "!".
  const FossilCase sync[] = {
      {"fossil sync\nSync with http://x\nArtifacts sent: 0\nPull: ok\nPush: 3 sent\nok\nrejected by server",
       "fossil sync\nPull: ok\nPush: 3 sent\n!rejected by server"},
      {"fossil sync ../missing.fossil\nunknown repository: ../missing.fossil\nok\nSync with x",
       "fossil sync ../missing.fossil\nunknown repository: ../missing.fossil"},
  };
  for (const FossilCase& c : sync) EXPECT_EQ(compact_fossil_sync(c.input), c.expected) << c.input;
}

TEST(FossilTimeline, BracketedAndDatedRows) {
  // A bracketed row reads as hash, date, time, user, comment, and a dated row as date, user, hash,
  // comment. Without a separate "[user]" field the output ends early, so "Fix crash" is absent.
  // Fields split at single spaces: two blanks after the date give an empty time and a trailing
  // space. An unclosed bracket, a date with slashes or a dated row of three fields leaves the line
  // unchanged.
  const FossilCase cases[] = {
      {"[8f3a2c1d] 2024-01-02 10:11:12 [alice] Fix parser crash", "@8f3a2c1d 2024-01-02 10:11:12 OW:@alice Fix parser crash"},
      {"2024-01-02 alice 8f3a2c1d Fix parser crash", "@8f3a2c1d 2024-01-02 OW:@alice Fix parser crash"},
      {"[8f3a2c1d] 2024-01-02 10:11:12 Fix crash", "@8f3a2c1d 2024-01-02 10:11:12"},
      {"[8f3a2c1d] 2024-01-02 10:11:12 [alice]Fix", "@8f3a2c1d 2024-01-02 10:11:12 OW:@alice"},
      {"[8f3a2c1d] 2024-01-02  10:11:12", "@8f3a2c1d 2024-01-02 "},
      {"[8f3a2c1d] x", "[8f3a2c1d] x"},
      {"[2024-01-02 alice h c", "[2024-01-02 alice h c"},
      {"2024/01/02 alice h c\n2024-01-02 alice h", "2024/01/02 alice h c\n2024-01-02 alice h"},
      {"User: alice\nUsers: 3\n=== 2024-01-02 ===", "Users: 3\n=== 2024-01-02 ==="},
      {"fossil timeline -n 5\nfossil log\nfossil timeline\n15:37:23 [a95b3346d1] *CURRENT* Fix parser crash (user: alice tags: trunk)",
       "fossil timeline -n 5\n15:37:23 [a95b3346d1] *CURRENT* Fix parser crash (user: alice tags: trunk)"},
  };
  for (const FossilCase& c : cases) EXPECT_EQ(compact_fossil_timeline(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
