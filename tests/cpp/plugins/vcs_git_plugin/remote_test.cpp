// The remote and ref parsers (fetch, push, pull, remote, tag, branch,
// submodule) and their line functions, over hand-made and real git output.
#include "plugins/vcs_git_plugin/remote.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "git_history_fixtures.hpp"
#include "plugins/vcs_git_plugin/other.hpp"

namespace quellarix::plugins::vcs_git_plugin {
namespace {

using testing::history_fixture;

// The match is case-sensitive and looks at the start of the line. Behind "remote: " a shorter set
// counts as noise: "Resolving deltas" is noise when bare but is kept when the server prefixes it.
// "Totally" checks that "Total" does not match as part of a longer word.
TEST(GitRemoteLinesTest, TransferNoise) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Counting objects: 100% (5/5), done.", true},
      {"Compressing objects: 100% (2/2), done.", true},
      {"Receiving objects: 100% (3/3)", true},
      {"Resolving deltas: 100% (1/1)", true},
      {"Writing objects: 100% (3/3), 300 bytes", true},
      {"Total 3 (delta 1), reused 0 (delta 0)", true},
      {"remote: Counting objects: 5", true},
      {"remote: Compressing objects: 5", true},
      {"remote: Total 3 (delta 0)", true},
      {"Enumerating objects: 5, done.", false},
      {"remote: Enumerating objects: 5, done.", false},
      {"remote: Resolving deltas: 100%", false},
      {"Unpacking objects: 100% (3/3)", false},
      {"counting objects: 5", false},
      {"Totally", false},
  };
  for (auto [line, noise] : cases) EXPECT_EQ(parser::is_git_transfer_noise(line), noise) << line;
}

// Runs of spaces shrink to one space, at the ends too, so two leading spaces leave one and nothing
// is trimmed. Tabs stay as they are, two in a row included. A caller that wants a clean edge has
// to trim separately.
TEST(GitRemoteLinesTest, CollapseMultiSpacesTouchesBlanksOnly) {
  EXPECT_EQ(parser::collapse_multi_spaces("  a    b\t\tc  "), " a b\t\tc ");
  EXPECT_EQ(parser::collapse_multi_spaces(""), "");
}

// Update lines lose their indent but keep the padding between columns, because only the outer
// blanks go.
TEST(GitRemoteParsersTest, FetchKeepsHeaderUpdatesAndNews) {
  // Two "From" lines go in and one comes out: the first is kept, and the update that stood under
  // /srv/git/other follows the earlier ones without a header of its own. The "remote: Counting
  // objects" line is dropped as transfer noise.
  EXPECT_EQ(methods::compact_git_fetch_for_ai("git fetch\n"
                                              "From /srv/git/app\n"
                                              "remote: Counting objects: 5, done.\n"
                                              "   1a2b3c4..5d6e7f8  main       -> origin/main\n"
                                              " * [new branch]      topic      -> origin/topic\n"
                                              "From /srv/git/other\n"
                                              " + 9a8b7c6...1a2b3c4 wip        -> origin/wip  (forced update)\n"),
            "git fetch\nFrom /srv/git/app\n1a2b3c4..5d6e7f8  main       -> origin/main\n"
            "* [new branch]      topic      -> origin/topic\n"
            "+ 9a8b7c6...1a2b3c4 wip        -> origin/wip  (forced update)");
  EXPECT_EQ(methods::compact_git_fetch_for_ai(history_fixture("fetch_updates")),
            "git fetch origin\nFrom /tmp/qx-git-history/origin\n"
            "57d9a29..275d3a7  main               -> origin/main\n"
            "* [new branch]      feature/remote-new -> origin/feature/remote-new\n"
            "* [new tag]         v1.1               -> v1.1");
  // A fetch that failed has neither a "From" line nor an update. Its fatal lines must survive on
  // their own, otherwise the reader would see only the command and miss the failure.
  EXPECT_EQ(methods::compact_git_fetch_for_ai("git fetch upstream\nfatal: 'upstream' does not appear to be a git "
                                              "repository\nfatal: Could not read from remote repository.\n"),
            "git fetch upstream\nfatal: 'upstream' does not appear to be a git repository\n"
            "fatal: Could not read from remote repository.");
}

TEST(GitRemoteParsersTest, PushKeepsWhatWentWrong) {
  // The progress line stands after the update here, so noise has to be dropped wherever it appears
  // and not just ahead of the "To" line.
  EXPECT_EQ(methods::compact_git_push_for_ai("git push\nTo /srv/git/app\n   1a2b3c4..5d6e7f8  main -> main\n"
                                             "Writing objects: 100% (3/3)\n"),
            "git push\nTo /srv/git/app\n1a2b3c4..5d6e7f8  main -> main");
  // A rejected push keeps its refusal and the error beside the "To" line.
  EXPECT_EQ(methods::compact_git_push_for_ai(history_fixture("push_rejected")),
            "git push origin main\nTo /tmp/qx-git-history/origin.git\n"
            "! [rejected]        main -> main (non-fast-forward)\n"
            "error: failed to push some refs to '/tmp/qx-git-history/origin.git'");
  // "Everything up-to-date" is left out once a header and a refusal have been recorded. The
  // refusal keeps its reason in brackets, which is the only part that says why the push failed.
  EXPECT_EQ(methods::compact_git_push_for_ai("git push\nTo x\n ! [remote rejected] main -> main (pre-receive hook "
                                             "declined)\nEverything up-to-date\n"),
            "git push\nTo x\n! [remote rejected] main -> main (pre-receive hook declined)");
  EXPECT_EQ(methods::compact_git_push_for_ai(history_fixture("push_new_branch")),
            "git push -u origin feature/local-new\nTo /tmp/qx-git-history/origin.git\n"
            "* [new branch]      feature/local-new -> feature/local-new");
  EXPECT_EQ(methods::compact_git_push_for_ai(history_fixture("push_accepted")),
            "git push origin main\nTo /tmp/qx-git-history/origin.git\n275d3a7..2673674  main -> main");
  // What the server refuses stays (the backend kit's rule); git's advice
  // after it goes.
  EXPECT_EQ(methods::compact_git_push_for_ai("git push\nTo x\nremote: Permission to o/r denied to ana.\n"
                                             "hint: Updates were rejected because the remote has work\n"
                                             "fatal: unable to access 'x': The requested URL returned error: 403\n"),
            "git push\nTo x\nremote: Permission to o/r denied to ana.\n"
            "fatal: unable to access 'x': The requested URL returned error: 403");
  // Neither header nor update: nothing recognised.
  const std::string_view up_to_date = "git push\nEverything up-to-date\n";
  // The same "Everything up-to-date" line that is dropped beside an update is not a record by
  // itself. With nothing recognised the input comes back whole, down to its final newline, so the
  // message still reaches the reader.
  EXPECT_EQ(methods::compact_git_push_for_ai(up_to_date), up_to_date);
}

TEST(GitRemoteParsersTest, Pull) {
  // Two lines begin with "Updating". The commit range is dropped, while "Updating files: 100%
  // (3/3), done." is kept, so a filter on the first word alone would break this expectation. File
  // statistics lose their leading blank.
  EXPECT_EQ(methods::compact_git_pull_for_ai("git pull\nUpdating 1a2b3c4..5d6e7f8\nFast-forward\n"
                                             " README.md | 2 +-\n"
                                             " 1 file changed, 1 insertion(+), 1 deletion(-)\n"
                                             "Updating files: 100% (3/3), done.\n"),
            "git pull\nFast-forward\nREADME.md | 2 +-\n1 file changed, 1 insertion(+), 1 deletion(-)\n"
            "Updating files: 100% (3/3), done.");
  EXPECT_EQ(methods::compact_git_pull_for_ai(history_fixture("pull_merge")),
            "git pull --no-edit origin main\nFrom /tmp/qx-git-history/origin\n"
            "* branch            main       -> FETCH_HEAD\nMerge made by the 'ort' strategy.\n"
            "docs/notes.md | 1 +\n1 file changed, 1 insertion(+)");
}

// Rows are folded by name and URL together, and the kinds seen for a pair are joined as
// "(fetch/push)".
TEST(GitRemoteParsersTest, RemoteFoldsKindsPerNameAndUrl) {
  // The push row for origin arrives after backup, yet the result lists origin first with both
  // kinds. A pair keeps the place of its first appearance, and later rows only add to it.
  EXPECT_EQ(methods::compact_git_remote_for_ai("git remote -v\norigin /srv/a (fetch)\nbackup /srv/b (fetch)\n"
                                               "origin /srv/a (push)\n"),
            "git remote -v\norigin /srv/a (fetch/push)\nbackup /srv/b (fetch)");
  // The second origin row differs only in its blanks and repeats the same kind, so it adds neither
  // a row nor a second "fetch". Rows with fewer than three words have no URL to fold on and pass
  // through as they are: "origin (fetch)" and "upstream".
  EXPECT_EQ(methods::compact_git_remote_for_ai("git remote -v\norigin /srv/a (fetch)\norigin  /srv/a  (fetch)\n"
                                               "origin (fetch)\nupstream\n"),
            "git remote -v\norigin /srv/a (fetch)\norigin (fetch)\nupstream");
  EXPECT_EQ(methods::compact_git_remote_for_ai(history_fixture("remote_verbose")),
            "git remote -v\nbackup /tmp/qx-git-history/origin.git (fetch/push)\n"
            "origin /tmp/qx-git-history/origin.git (fetch/push)");
}

TEST(GitRemoteParsersTest, TagAndBranch) {
  // A command line with no tags under it is not rewritten, which is why the trailing newline is
  // still there. The next case does have tags, and its output loses that newline.
  EXPECT_EQ(methods::compact_git_tag_for_ai("git tag\n"), "git tag\n");
  // The command is recognised whatever its case, but is echoed in the spelling it came with.
  EXPECT_EQ(methods::compact_git_tag_for_ai("GIT TAG -l\nv1.0\n  v1.1\n"), "GIT TAG -l\nv1.0\nv1.1");
  // Branch rows have their padding collapsed, unlike fetch and push rows, so "*  main" becomes "*
  // main". The hint line is dropped, and the symbolic origin/HEAD row is kept with its arrow.
  EXPECT_EQ(methods::compact_git_branch_for_ai("git branch -v\n*  main\n  feature    1a2b3c4 Add x\n"
                                               "  remotes/origin/HEAD -> origin/main\nhint: x\n"),
            "git branch -v\n* main\nfeature 1a2b3c4 Add x\nremotes/origin/HEAD -> origin/main");
  // Only two rows of this listing are checked, by searching the result. The newlines at both ends
  // of each needle make it match a whole row, so leftover padding or a shortened subject would
  // fail. The result is printed on failure because the search itself shows nothing useful.
  const std::string branches = methods::compact_git_branch_for_ai(history_fixture("branch_verbose"));
  EXPECT_NE(branches.find("\n* main 2673674 [origin/main] Merge branch 'main' of /tmp/qx-git-history/origin\n"),
            std::string::npos)
      << branches;
  EXPECT_NE(branches.find("\nconflict/a fc1d692 Readme from a\n"), std::string::npos) << branches;
}

TEST(GitRemoteParsersTest, Submodule) {
  // The checkout line is folded to the path, "@" and the commit. The commit keeps its full length
  // here, unlike the ten characters that a hash record shows. Clone progress such as "done." is
  // kept.
  EXPECT_EQ(methods::compact_git_submodule_for_ai(history_fixture("submodule_update")),
            "git submodule update --init\n"
            "vendor/lib  (/tmp/qx-git-history/lib.git) registered for path 'vendor/lib'\n"
            "Cloning into '/tmp/qx-git-history/fresh/vendor/lib'...\ndone.\n"
            "vendor/lib @b1500983b4b51124b7c475312518662945da69b2");
  // Five commit lines after the summary line, then the mark once.
  EXPECT_EQ(methods::compact_git_submodule_for_ai(history_fixture("submodule_summary")),
            "git submodule summary\n* vendor/lib 03bd80d...b150098 (10):\n> Lib change 12\n"
            "> Lib change 11\n> Lib change 10\n> Lib change 9\n> Lib change 8\n<TRUNCATED>");
  // The summary line claims three commits but ten follow. Five are still shown, so the limit
  // counts the lines actually read and does not use the number in brackets.
  std::string ten = "git submodule summary\nSubmodule lib 1a2b3c4...5d6e7f8 (3):\n";
  // Commits 0 to 4 are kept, commit 5 brings the mark, and 6 to 9 add nothing more. A mark for
  // each line dropped would defeat the purpose of the limit.
  for (int i = 0; i < 10; ++i) ten += "  > commit " + std::to_string(i) + "\n";
  EXPECT_EQ(methods::compact_git_submodule_for_ai(ten),
            "git submodule summary\nSubmodule lib 1a2b3c4...5d6e7f8 (3):\n> commit 0\n> commit 1\n> commit 2\n"
            "> commit 3\n> commit 4\n<TRUNCATED>");
  // A new summary line starts the count again; other lines leave it be.
  std::string block = "git submodule summary\nSubmodule lib 1a2b3c4...5d6e7f8 (3):\n";
  // c0 to c3 use four of the five places. "note" is printed without taking one, and "< c4" takes
  // the fifth, as both arrow directions count alike. c5 then puts out the mark and c6 is silent.
  for (int i = 0; i < 4; ++i) block += "  > c" + std::to_string(i) + "\n";
  block += "note\n  < c4\n  < c5\n  < c6\nSubmodule 'x\n  > d0\n";
  // After the mark, "Submodule 'x" resets the count although its quote is never closed, so d0 is
  // shown again. Without the reset, one long submodule would hide the commits of those after it.
  EXPECT_EQ(methods::compact_git_submodule_for_ai(block),
            "git submodule summary\nSubmodule lib 1a2b3c4...5d6e7f8 (3):\n> c0\n> c1\n> c2\n> c3\nnote\n< c4\n"
            "<TRUNCATED>\nSubmodule 'x\n> d0");
  // A short commit goes through the same folding as a full one, and the quotes around both the
  // path and the commit are removed.
  EXPECT_EQ(methods::compact_git_submodule_for_ai("git submodule\nSubmodule path 'lib': checked out '1a2b3c4d'\n"),
            "git submodule\nlib @1a2b3c4d");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_git_plugin
