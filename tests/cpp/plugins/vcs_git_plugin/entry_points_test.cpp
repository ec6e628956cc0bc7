// The git entry points over real git output (tests/fixtures/real/git_compact,
// made by make_git_compact_fixtures.sh), the path tree around the rendered
// records, and the backend's slots as the version-control plugin reaches
// them in the AI-compact mode.
#include "plugins/vcs_git_plugin/entry_points.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../vcs_plugin/vcs_test_support.hpp"
#include "plugins/vcs_plugin/plugin.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"
#include "plugins/vcs_git_plugin/process.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {
namespace entry_points_test {

using Entry = std::string (*)(std::string_view);

// Adapts a parser type to the Entry signature, so parsers such as GitSwitchParser and
// GitCleanParser can share one table with the compact_git_*_for_ai functions. Rows using it call
// process_parser directly, so they say nothing about what an entry point adds around that call,
// such as the path tree.
template <class Parser>
std::string parsed_by(std::string_view text) {
  // The parser is a temporary built for each call, so a type used here must be
  // default-constructible, and no member state passes from one table row to the next.
  return process_parser(text, Parser{});
}

// One row: a fixture, the function to run over it and the whole expected text. The string members
// are views, so a row must be filled from literals or other storage that outlives the table; a
// temporary std::string would dangle.
struct FixtureCase {
  std::string_view file;
  // A plain function pointer, which both the named entry points and an instance of parsed_by
  // convert to; a lambda with captures would not fit.
  Entry entry;
  // Compared whole, final line feed included. The two status rows drawn as a tree end with one and
  // so do the two git restore rows, while the other rows end without.
  std::string_view output;
};

// Pins each renderer against complete git output, so a change in one shared rule, such as how
// hashes or dates are cut, can break several rows at once. Check every row that moved before
// updating its text.
TEST(GitEntryPointsTest, RealOutputs) {
  const FixtureCase cases[] = {
      {"log_patch_rfc.txt", parsed_by<parser::GitLogParser>,
       "git log -p --date=rfc\n"
       "0b9c138119 @jroe Wed, 6 Mar 2024 11:00:00 +0000 Rename config, add notes\n"
       "ae84beaa86 @ann.lee Tue, 5 Mar 2024 09:15:02 +0100 Add the library Handle empty input. - handle empty input - keep the old note\n"
       "cbd8f542b9 @jroe Thu, 1 Feb 2024 10:00:00 +0000 Initial import"},
      {"log_stat_decorate.txt", parsed_by<parser::GitLogParser>,
       "git log --stat --decorate=short\ndocs/notes.md                       | 2 ++\n2 files, 2 ins\n"
       "0b9c138119 @jroe 2024-03-06 11:00:00 [HEAD -> main] Rename config, add notes conf/{app.toml => application.toml} | 0\n"
       "src/lib.rs  | 150 ++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n"
       "src/main.rs |   1 +\n2 files, 151 ins\n"
       "ae84beaa86 @ann.lee 2024-03-05 09:15:02 [t:stable] Add the library Handle empty input. - handle empty input - keep the old note\n"
       "README.md     | 3 +++\nconf/app.toml | 2 ++\nsrc/main.rs   | 3 +++\n3 files, 8 ins\n"
       "cbd8f542b9 @jroe 2024-02-01 10:00:00 Initial import"},
      {"log_oneline.txt", parsed_by<parser::GitLogParser>,
       "git log --oneline --decorate\n0b9c138 (HEAD -> main) Rename config, add notes\n"
       "ae84bea (tag: stable) Add the library\ncbd8f54 Initial import"},
      {"shortlog.txt", parsed_by<parser::GitLogParser>,
       "git shortlog HEAD\nAnn Lee(1): Add the library\n"
       "Jane Roe(2): Initial import | Rename config, add notes"},
      {"reflog.txt", parsed_by<parser::GitLogParser>,
       "git reflog\n0b9c138 HEAD@{0}: commit: Rename config, add notes\n"
       "ae84bea HEAD@{1}: commit: Add the library\ncbd8f54 HEAD@{2}: commit (initial): Initial import"},
      {"show_head.txt", compact_git_show_for_ai,
       "git show HEAD\n0b9c138119 @jroe 2024-03-06 11:00:00 Rename config, add notes\n"
       "DIFF://conf/application.toml\nsimilarity index 100%\nrename from conf/app.toml\n"
       "rename to conf/application.toml\nDIFF://docs/notes.md\nnew file mode 100644\n@@ -0,0 +1,2 @@\n"
       "+-- old note\n+keep"},
      {"show_tag.txt", compact_git_show_for_ai,
       "git show stable --stat\ntag stable\nTagger: Jane Roe <jroe@example.org>\nStable line\n"
       // The stat below a shown commit's message is message text.
       "ae84beaa86 @ann.lee 2024-03-05 09:15:02 Add the library Handle empty input. - handle empty input - "
       "keep the old note src/lib.rs  | 150 ++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++ "
       "src/main.rs |   1 + 2 files changed, 151 insertions(+)"},
      {"show_removed_note.txt", compact_git_show_for_ai,
       "git show HEAD\n16ad89febc @jroe 2024-03-07 09:00:00 Right side\nDIFF://conf/application.toml\n"
       "@@ -1,2 +1,2 @@\n[app]\n-name = \"demo\"\n+name = \"right\"\nDIFF://docs/both.md\n"
       "new file mode 100644\n@@ -0,0 +1 @@\n+right\nDIFF://docs/notes.md\ndeleted file mode 100644\n"
       "@@ -1,2 +0,0 @@\n--- old note\n-keep"},
      {"blame_main.txt", compact_git_blame_for_ai,
       "git blame src/main.rs\n^cbd8f54 @Jane Roe 2024-02-01 10:00:00 1 fn main() {\n^ 2 run();\n"
       "ae84beaa @Ann Lee 2024-03-05 09:15:02 3 done();\n^cbd8f54 @Jane Roe 2024-02-01 10:00:00 4 }"},
      {"diff_name_only.txt", compact_git_diff_for_ai,
       "git diff --name-only HEAD~2 HEAD\nconf/application.toml\ndocs/notes.md\nsrc/lib.rs\nsrc/main.rs"},
      {"diff_name_status.txt", compact_git_diff_for_ai,
       "git diff --name-status HEAD~2 HEAD\nR conf/app.toml -> conf/application.toml\nA docs/notes.md\n"
       "A src/lib.rs\nM src/main.rs"},
      {"diff_stat.txt", compact_git_diff_for_ai,
       "git diff --stat HEAD~2 HEAD\nconf/{app.toml => application.toml} |   0\n"
       "docs/notes.md                       |   2 +\n"
       "src/lib.rs                          | 150 ++++++++++++++++++++++++++++++++++++\n"
       "src/main.rs                         |   1 +\n4 files, 153 ins"},
      {"diff_removed_note.txt", compact_git_diff_for_ai,
       "git diff HEAD~1 HEAD\nDIFF://conf/application.toml\n@@ -1,2 +1,2 @@\n[app]\n-name = \"demo\"\n"
       "+name = \"right\"\nDIFF://docs/both.md\nnew file mode 100644\n@@ -0,0 +1 @@\n+right\n"
       "DIFF://docs/notes.md\ndeleted file mode 100644\n@@ -1,2 +0,0 @@\n--- old note\n-keep"},
      {"status_long.txt", compact_git_status_for_ai,
       "git status\nBR:main\nA src/new.rs\nM README.md\nM src/main.rs\n? todo"},
      {"status_short.txt", compact_git_status_for_ai,
       "git status -s -b\nM README.md\nM src/main.rs\nA src/new.rs\n? todo"},
      {"status_tree.txt", compact_git_status_for_ai,
       "git status\nBR:main\n└─ src\n   ├─ util\n   │  ├─ A a.rs\n   │  └─ A b.rs\n   ├─ M lib.rs\n"
       "   ├─ M main.rs\n   └─ A new.rs\nM README.md\n? todo\n"},
      {"status_tree_short.txt", compact_git_status_for_ai,
       "git status --short\nM README.md\n└─ src\n   ├─ util\n   │  ├─ A a.rs\n   │  └─ A b.rs\n"
       "   ├─ M lib.rs\n   ├─ M main.rs\n   └─ A new.rs\n? todo\n"},
      {"status_conflict.txt", compact_git_status_for_ai,
       "git status\nBR:main\nUU conf/application.toml\nAA docs/both.md\nDU docs/notes.md\n? notes"},
      {"status_conflict_short.txt", compact_git_status_for_ai,
       "git status --short --branch\nU conf/application.toml\nA docs/both.md\nD docs/notes.md\n? notes"},
      {"checkout_main.txt", compact_git_checkout_for_ai,
       "git checkout main\nBR:main"},
      {"checkout_detached_back.txt", compact_git_checkout_for_ai,
       "git checkout main\nBR:prev@ae84bea\nBR:main"},
      {"switch_new.txt", parsed_by<parser::GitSwitchParser>,
       "git switch -c feature\nBR:*feature"},
      {"switch_back.txt", parsed_by<parser::GitSwitchParser>,
       "git switch main\nBR:main"},
      {"clean_dry_run.txt", parsed_by<parser::GitCleanParser>,
       "git clean -n -d\n? build/\n? scratch.log"},
      {"clean_force.txt", parsed_by<parser::GitCleanParser>,
       "git clean -f -d\nD build/\nD scratch.log"},
      {"rm_files.txt", compact_git_rm_for_ai,
       "git rm -r src/lib.rs docs\nD docs/notes.md\nD src/lib.rs"},
      {"restore_staged.txt", parsed_by<parser::GitRestoreParser>,
       "git restore --staged README.md\n"},
      {"restore_worktree.txt", parsed_by<parser::GitRestoreParser>,
       "git restore README.md src/main.rs\n"},
      {"reset_mixed.txt", parsed_by<parser::GitResetParser>,
       "git reset HEAD\nM\tREADME.md\nM\tsrc/main.rs"},
      {"reset_hard.txt", parsed_by<parser::GitResetParser>,
       "git reset --hard HEAD~1\nHEAD is now at ae84bea Add the library"},
      {"stash_push.txt", parsed_by<parser::GitStashParser>,
       "git stash push\n"
       "Saved working directory and index state WIP on main: 0b9c138 Rename config, add notes"},
      {"stash_pop.txt", parsed_by<parser::GitStashParser>,
       "git stash pop\nBR:main\nM README.md\nM src/main.rs\n"
       "Dropped refs/stash@{0} (ccd1ec5ecd3080c77bb2e67473d65bc9126c0e5d)"},
  };
  for (const FixtureCase& c : cases) {
    // The row holds only the file name; the directory is added here. The name is turned into a
    // std::string first because a string_view cannot be appended to a literal with +.
    const std::string input = test_support::read_fixture("../fixtures/real/git_compact/" + std::string(c.file));
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // broken row, and the streamed file name tells them apart.
    EXPECT_EQ(c.entry(input), c.output) << c.file;
  }
}

// Checks the per-file limit through the entry point on a real diff of two files: the first goes
// over the limit, the second must come through whole.
TEST(GitEntryPointsTest, AFileOfOneHundredFiftyLinesKeepsNinetySix) {
  const std::string input = test_support::read_fixture("../fixtures/real/git_compact/diff_lib.txt");
  // A new file: its mode line, the two file lines and the hunk header take
  // four of the hundred.
  std::string expected = "git diff HEAD~2 HEAD~1\nDIFF://src/lib.rs\nnew file mode 100644\n@@ -0,0 +1,150 @@\n";
  // Rebuilds the function lines f1 to f96 that survive. The bound is 100 - 4, so it has to move
  // together with the limit or with the set of header lines that count; f97 to f150, 54 lines,
  // must be absent.
  for (int i = 1; i <= 96; ++i) expected += "+pub fn f" + std::to_string(i) + "() -> u32 { " + std::to_string(i) + " }\n";
  expected += "<TRUNCATED>\nDIFF://src/main.rs\n@@ -1,3 +1,4 @@\nfn main() {\nrun();\n+    done();\n}";
  EXPECT_EQ(compact_git_diff_for_ai(input), expected);
}

// Covers when the tree is drawn and what happens to lines outside it. Grouping needs at least four
// paths under one top directory; lines that do not belong to the group must survive unchanged
// around the tree.
TEST(GitEntryPointsTest, PathTreeKeepsTheLinesItDoesNotHold) {
  // In the first row a.rs, b.rs, c/d.rs and e.rs make four paths under src, so they are grouped,
  // while README.md stays above the tree and the untracked notes below it. Inside src the
  // subdirectory c comes before the files, although git listed it after b.rs. Each leaf keeps its
  // status letter, and drawn output ends with a line feed, unlike the two rows that stay flat.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"git status\nOn branch main\n\tmodified:   README.md\n\tmodified:   src/a.rs\n\tmodified:   src/b.rs\n"
       "\tnew file:   src/c/d.rs\n\tdeleted:    src/e.rs\nUntracked files:\n\tnotes\n",
       "git status\nBR:main\nM README.md\n"
       "└─ src\n   ├─ c\n   │  └─ A d.rs\n   ├─ M a.rs\n   ├─ M b.rs\n   └─ D e.rs\n"
       "? notes\n"},
      // Three paths, or four without a shared top directory: no tree.
      {"git status\n\tmodified:   src/a.rs\n\tmodified:   src/b.rs\n\tmodified:   src/c.rs\n",
       "git status\nM src/a.rs\nM src/b.rs\nM src/c.rs"},
      {"git status\n\tmodified:   a/x.rs\n\tmodified:   b/x.rs\n\tmodified:   c/x.rs\n\tmodified:   d/x.rs\n",
       "git status\nM a/x.rs\nM b/x.rs\nM c/x.rs\nM d/x.rs"},
      // Nothing recognised: the tree is drawn over the input itself.
      {"src/a.rs\nsrc/b.rs\nsrc/c.rs\nsrc/d.rs", "└─ src\n   ├─ a.rs\n   ├─ b.rs\n   ├─ c.rs\n   └─ d.rs\n"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(compact_git_status_for_ai(in), out) << in;

  // The name lists of git diff only.
  const std::string_view names = "git diff --name-status\nM\tsrc/a.rs\nR087\told.rs\tsrc/new.rs\nD\tsrc/b.rs\nA\tsrc/c.rs\n";
  // The rename is filed by its new path: only with src/new.rs counted do the entries under src
  // reach four. The leaf shows the old path in full and the new one by its last part, and the
  // similarity score 087 is dropped. Leaves come out in name order, so the rename moves from
  // second place to last.
  EXPECT_EQ(compact_git_diff_for_ai(names),
            "git diff --name-status\n└─ src\n   ├─ M a.rs\n   ├─ D b.rs\n   ├─ A c.rs\n   └─ R old.rs -> new.rs\n");
  // The list form is read from the very first line only.
  EXPECT_EQ(compact_git_diff_for_ai("\ngit diff --name-only\nsrc/a.rs\nsrc/b.rs\nsrc/c.rs\nsrc/d.rs\n"),
            "git diff --name-only\nsrc/a.rs\nsrc/b.rs\nsrc/c.rs\nsrc/d.rs");
  // Four stat lines under one directory would be enough for a tree, but the command line has
  // neither --name-only nor --name-status, so these are not a name list.
  const std::string_view listed = "git diff\n src/a.rs | 1 +\n src/b.rs | 1 +\n src/c.rs | 1 +\n src/d.rs | 1 +\n";
  // Only the leading blank of each line goes; the paths stay whole and in git's order.
  EXPECT_EQ(compact_git_diff_for_ai(listed),
            "git diff\nsrc/a.rs | 1 +\nsrc/b.rs | 1 +\nsrc/c.rs | 1 +\nsrc/d.rs | 1 +");
}

// Through the version-control plugin in the AI-compact mode, with a route
// capability that knows git's command words and routes them by intent.
TEST(GitEntryPointsTest, TheBackendAnswersOnItsRoutes) {
  // Unlike FixtureCase, a row here names no function: the plugin has to find the right one from
  // the command line in the input, and mode records which route it took.
  struct Case {
    std::string_view input;
    std::string_view output;
    // The expected "mode" metadata. It mostly follows the intent in the capability table below:
    // status gives ai-compact, diff gives ai-compact-diff, and blame, routed as other, gives
    // ai-compact-other. Show is listed under log like reset and stash, yet reports ai-compact-show
    // while those two report ai-compact-log.
    std::string_view mode;
  };
  // The finishing passes give each block its final line feed back and write
  // date-times in their compact form.
  const Case cases[] = {
      {"git status\nOn branch main\nChanges to be committed:\n\tnew file:   src/new.rs\n"
       "Changes not staged for commit:\n\tmodified:   src/lib.rs\nUntracked files:\n\tnotes\n",
       "git status\nBR:main\nA src/new.rs\nM src/lib.rs\n? notes\n", "ai-compact"},
      {"git checkout main\nSwitched to branch 'main'\nhint: x\n", "git checkout main\nBR:main\n", "ai-compact"},
      {"git switch -c topic\nSwitched to a new branch 'topic'\n", "git switch -c topic\nBR:*topic\n", "ai-compact"},
      {"git clean -n -d\nWould remove build/\n", "git clean -n -d\n? build/\n", "ai-compact"},
      {"git diff --name-status\nR087\told.rs\tnew.rs\n", "git diff --name-status\nR old.rs -> new.rs\n", "ai-compact-diff"},
      {"git show\ncommit 4f2a9c1d0b7e\nAuthor: Jane <jroe@x>\n\n    Fix\n\ndiff --git a/a.rs b/a.rs\n@@ -1 +1 @@\n-x\n+y\n",
       "git show\n4f2a9c1d0b @jroe Fix\nDIFF://a.rs\n@@ -1 +1 @@\n-x\n+y\n", "ai-compact-show"},
      {"git blame a.rs\n4f2a9c1d (Jane Roe 2024-03-05 09:15:02 +0100 1) fn main() {\n"
       "4f2a9c1d (Jane Roe 2024-03-05 09:15:02 +0100 2)     run();\n",
       "git blame a.rs\n4f2a9c1d @Jane Roe 20240305 09:15 1 fn main() {\n^ 2 run();\n", "ai-compact-other"},
      {"git reset HEAD\nUnstaged changes after reset:\nM  src/lib.rs\n", "git reset HEAD\nM src/lib.rs\n", "ai-compact-log"},
      {"git stash pop\nOn branch main\n\tmodified:   src/a.rs\nDropped refs/stash@{0} (4f2a9c1e)\n",
       "git stash pop\nBR:main\nM src/a.rs\nDropped refs/stash@{0} (4f2a9c1e)\n", "ai-compact-log"},
  };
  // Maps each git command word to an intent, and the plugin routes by it; a new row with another
  // command word needs an entry here too. The object is static because the harness switches keep
  // only its address, so it must outlive every run.
  static const vcs_plugin::testing::Capabilities capabilities{vcs_plugin::testing::vcs_capability(
      {{"git",
        {{"status", "status"}, {"checkout", "status"}, {"switch", "status"}, {"clean", "status"},
         {"diff", "diff"}, {"show", "log"}, {"reset", "log"}, {"stash", "log"}, {"blame", "other"}}}})};
  test_support::PluginHarness h;
  h.switches().route_capabilities = &capabilities;
  // Both switches have to be set before the first run, since the expected modes and texts are
  // those of the compact mode.
  h.switches().vcs_ai_compact = true;
  // The settings stay at their defaults, so the rows depend on the harness switches alone. One
  // plugin and one harness serve all the rows, which also means that no row may depend on what an
  // earlier one left behind.
  const vcs_plugin::VcsPlugin plugin{vcs_plugin::VcsSettings{}};
  for (const Case& c : cases) {
    const auto result = h.run(plugin, c.input);
    // The whole block must come back as a single token. This is an ASSERT because the next line
    // indexes tokens[0], which would be out of range on an empty result; a failure here ends the
    // test and leaves the later rows unrun.
    ASSERT_EQ(result.tokens.size(), 1U) << c.input;
    // The text differs from a direct call: blame's date-time appears as "20240305 09:15" here, but
    // with dashes and seconds in RealOutputs.
    EXPECT_EQ(result.tokens[0].str(), c.output) << c.input;
    // Checks the route separately, because the right text alone would not show which one had
    // answered.
    EXPECT_EQ(result.metadata->at("mode"), c.mode) << c.input;
  }
}

}  // namespace entry_points_test
}  // namespace quellarix::plugins::vcs_git_plugin::methods
