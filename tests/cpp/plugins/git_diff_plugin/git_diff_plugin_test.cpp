/*
 * Pins how the git diff plugin recognises a diff and how it shortens the unchanged lines of a
 * hunk. Detection is checked through the harness on short texts. Folding is checked twice:
 * fold_hunk_context directly on tiny hunks, and the whole plugin on stored git output. The two
 * levels differ in one rule that decides where a case belongs: the fold returns its rewrite even
 * when that is longer, while the plugin then hands back its input.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/git_diff_plugin/methods.hpp"
#include "plugins/git_diff_plugin/types.hpp"
#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"

namespace quellarix::plugins::git_diff_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// Built on first use from the constants of the class and then shared by all tests, so they run
// with the registered name, context width and priority.
const GitDiffPlugin& registered() {
  static const GitDiffPlugin plugin(GitDiffPlugin::kName, GitDiffPlugin::kContextLines, GitDiffPlugin::kPriority);
  return plugin;
}

// Real `git diff` / `git log -p` output, among the real tool outputs.
std::string fixture(std::string_view name) {
  const std::filesystem::path path =
      std::filesystem::path(QX_TEST_FIXTURES) / "../fixtures/real/git" / name;
  // Binary mode keeps "\r\n" as stored. Where text mode translates line ends, the line-end test
  // below would lose the very byte it looks for.
  std::ifstream in(path, std::ios::binary);
  // EXPECT is used because ASSERT needs a function that returns void. A file that cannot be opened
  // is reported with its path, and the caller goes on with empty text.
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Detection ----------------------------------------------------------------

struct DetectCase {
  // An empty confidence means that the plugin does not claim the text at all, which is not the
  // same as a score of zero.
  const char* name;
  std::string_view text;
  std::optional<float> confidence;
};

// Lets GoogleTest show the name of a case instead of its raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class GitDiffDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(GitDiffDetectTest, ScoresHeadersAndALeadingHunk) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(registered(), GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GitDiffDetectTest,
    ::testing::Values(
        // 0.2 + 0.2 is exactly 0.4, which is not above the threshold.
        DetectCase{"file_headers_only", "--- a/x.c\n+++ b/x.c\n", std::nullopt},
        DetectCase{"file_headers_and_diff_line", "diff --git a/x.c b/x.c\n--- a/x.c\n+++ b/x.c\n", 1.0f},
        DetectCase{"diff_line_only", "diff --git a/x.c b/x.c\nBinary files differ\n", 0.6f},
        DetectCase{"diff_line_and_one_header", "diff --git a/x b/x\n--- a/x\n", 0.0f + 0.6f + 0.2f},
        DetectCase{"leading_hunk_alone", "@@ -1,2 +1,2 @@\n a\n-b\n+c\n", 0.5f},
        DetectCase{"hunk_on_second_line_adds_nothing", "patch:\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n", std::nullopt},
        DetectCase{"leading_hunk_and_all_headers_capped",
                   "@@ -1,2 +1,2 @@\n-b\n+c\ndiff --git a/x b/x\n--- a/x\n+++ b/x\n", 1.0f},
        DetectCase{"hunk_without_counts", "@@ -1 +1 @@\n-a\n+b\n", std::nullopt},
        DetectCase{"plain_text", "nothing to see here\n", std::nullopt},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

// ---- Folding ----------------------------------------------------------------

struct FoldCase {
  // The context width is the number of unchanged lines kept on either side of a change; more than
  // that between two changes is replaced by a note with the count.
  const char* name;
  size_t context_lines;
  std::string_view input;
  std::string_view output;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

// The counts in the hunk header decide where a hunk ends. An unchanged line uses up one old and
// one new line, a removed line one old, an added line one new. With "@@ -1,2 +1,2 @@" the lines
// -a, +b and c use up both sides, so the commit message behind them is copied, although its
// indented lines begin with a blank just like context. A header without both counts opens no hunk
// for folding.
class GitDiffFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(GitDiffFoldTest, FoldsContextAroundChanges) {
  // Calls the fold without the plugin around it, so results longer than their input can be seen
  // here.
  EXPECT_EQ(methods::fold_hunk_context(GetParam().input, GetParam().context_lines), GetParam().output);
}

// In the first case a and b go, and c stays as the line before the change. After it e stays, f
// goes and g stays: the last lines of a hunk are kept as if a change could still follow. Kept
// lines gain one blank, so " c" becomes "  c", while an empty line stays empty. With a width of 1,
// two unchanged lines between changes are both kept, one for each side, and the third is the first
// to be suppressed. With a width of 0 even the last line goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, GitDiffFoldTest,
    ::testing::Values(
        FoldCase{"three_context_one_added_three_context", 1,
                 "@@ -1,6 +1,7 @@\n a\n b\n c\n+d\n e\n f\n g\n",
                 "@@ -1,6 +1,7 @@\n  ... 2 context lines suppressed ...\n  c\n+d\n  e\n"
                 "  ... 1 context lines suppressed ...\n  g\n"},
        FoldCase{"section_heading_dropped", 1, "@@ -4,2 +4,2 @@ def load(path):\n-a\n+b\n",
                 "@@ -4,2 +4,2 @@\n-a\n+b\n"},
        FoldCase{"hunk_without_a_count_is_copied", 1, "@@ -1 +1,4 @@\n a\n b\n c\n+d\n",
                 "@@ -1 +1,4 @@\n a\n b\n c\n+d\n"},
        FoldCase{"only_context_lines", 1, "@@ -1,3 +1,3 @@\n a\n b\n c\n",
                 "@@ -1,3 +1,3 @@\n  ... 2 context lines suppressed ...\n  c\n"},
        FoldCase{"single_context_line_no_note", 1, "@@ -1,1 +1,1 @@\n a\n", "@@ -1,1 +1,1 @@\n  a\n"},
        FoldCase{"changes_one_context_apart", 1, "@@ -1,3 +1,3 @@\n-a\n+A\n b\n-c\n+C\n",
                 "@@ -1,3 +1,3 @@\n-a\n+A\n  b\n-c\n+C\n"},
        FoldCase{"changes_two_context_apart", 1, "@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n-d\n+D\n",
                 "@@ -1,4 +1,4 @@\n-a\n+A\n  b\n  c\n-d\n+D\n"},
        FoldCase{"changes_three_context_apart", 1, "@@ -1,5 +1,5 @@\n-a\n+A\n b\n c\n d\n-e\n+E\n",
                 "@@ -1,5 +1,5 @@\n-a\n+A\n  b\n  ... 1 context lines suppressed ...\n  d\n-e\n+E\n"},
        // An empty line is an empty context line: folded like any other,
        // counted against the header, and empty when kept.
        FoldCase{"empty_line_is_context", 1, "@@ -1,5 +1,5 @@\n a\n b\n\n c\n-d\n+D\n",
                 "@@ -1,5 +1,5 @@\n  ... 3 context lines suppressed ...\n  c\n-d\n+D\n"},
        FoldCase{"kept_empty_context_stays_empty", 1, "@@ -1,3 +1,3 @@\n-a\n+A\n\n b\n",
                 "@@ -1,3 +1,3 @@\n-a\n+A\n\n  b\n"},
        FoldCase{"empty_context_lines_count_to_the_hunk_end", 1,
                 "@@ -1,4 +1,4 @@\n a\n\n-b\n+B\n\ncommit 2\n\n    first\n    second\n    third\n",
                 "@@ -1,4 +1,4 @@\n  ... 1 context lines suppressed ...\n\n-b\n+B\n\ncommit 2\n\n    first\n"
                 "    second\n    third\n"},
        // A line that is neither context nor change comes out in its place,
        // after the context held before it.
        FoldCase{"other_line_keeps_its_place", 1, "@@ -1,4 +1,4 @@\n a\n b\n~ x\n c\n-d\n+D\n",
                 "@@ -1,4 +1,4 @@\n  ... 1 context lines suppressed ...\n  b\n~ x\n  c\n-d\n+D\n"},
        FoldCase{"no_newline_marker_stays_after_its_line", 1,
                 "@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n",
                 "@@ -1,3 +1,3 @@\n-a\n+A\n  b\n  c\n\\ No newline at end of file\n"},
        FoldCase{"crlf_line_ends_kept", 1, "@@ -1,3 +1,3 @@\r\n a\r\n b\r\n-four\n+four\r\n",
                 "@@ -1,3 +1,3 @@\r\n  ... 1 context lines suppressed ...\n  b\r\n-four\n+four\r\n"},
        FoldCase{"missing_final_line_feed_stays_missing", 1, "@@ -1,4 +1,4 @@\n a\n b\n-c\n+C\n d",
                 "@@ -1,4 +1,4 @@\n  ... 1 context lines suppressed ...\n  b\n-c\n+C\n  d"},
        FoldCase{"suppressed_last_lines_end_with_last_line", 1, "@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n d",
                 "@@ -1,4 +1,4 @@\n-a\n+A\n  b\n  ... 1 context lines suppressed ...\n  d"},
        // The header's counts close the hunk: a commit message after it is
        // no context to fold.
        FoldCase{"text_after_counted_lines_is_not_context", 1,
                 "@@ -1,2 +1,2 @@\n-a\n+b\n c\ncommit 1\n\n    first line\n    second line\n    third\n",
                 "@@ -1,2 +1,2 @@\n-a\n+b\n  c\ncommit 1\n\n    first line\n    second line\n    third\n"},
        FoldCase{"uncounted_hunk_after_a_counted_one", 1, "@@ -1,2 +1,2 @@\n-a\n+b\n c\n@@ -9 +9 @@\n x\n y\n-z\n",
                 "@@ -1,2 +1,2 @@\n-a\n+b\n  c\n@@ -9 +9 @@\n x\n y\n-z\n"},
        FoldCase{"next_file_header_ends_hunk", 1,
                 "@@ -1,9 +1,9 @@\n a\n b\n c\ndiff --git a/y b/y\n--- a/y\n+++ b/y\n",
                 "@@ -1,9 +1,9 @@\n  ... 2 context lines suppressed ...\n  c\ndiff --git a/y b/y\n--- a/y\n+++ b/y\n"},
        FoldCase{"next_hunk_header_ends_hunk", 1,
                 "@@ -1,9 +1,9 @@\n a\n b\n c\n@@ -20,2 +20,2 @@\n d\n e\n",
                 "@@ -1,9 +1,9 @@\n  ... 2 context lines suppressed ...\n  c\n"
                 "@@ -20,2 +20,2 @@\n  ... 1 context lines suppressed ...\n  e\n"},
        FoldCase{"count_beyond_range_folds_to_next_header", 1,
                 "@@ -1,99999999999999999999999 +1,1 @@\n a\n b\n c\n",
                 "@@ -1,99999999999999999999999 +1,1 @@\n  ... 2 context lines suppressed ...\n  c\n"},
        FoldCase{"empty_hunk_holds_nothing", 1, "@@ -0,0 +0,0 @@\n a\n b\n", "@@ -0,0 +0,0 @@\n a\n b\n"},
        FoldCase{"file_headers_copied", 1, "diff --git \"a/sp ace\" \"b/sp ace\"\ndiff --git a/x b/x\r\n",
                 "diff --git \"a/sp ace\" \"b/sp ace\"\ndiff --git a/x b/x\r\n"},
        FoldCase{"lines_outside_hunks_copied", 1,
                 "commit abc\nnew file mode 100644\nBinary files a/x and b/x differ\n",
                 "commit abc\nnew file mode 100644\nBinary files a/x and b/x differ\n"},
        FoldCase{"no_context_kept", 0, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n",
                 "@@ -1,3 +1,3 @@\n  ... 1 context lines suppressed ...\n-b\n+B\n  ... 1 context lines suppressed ...\n"},
        FoldCase{"two_context_lines_kept", 2, "@@ -1,7 +1,7 @@\n a\n b\n c\n-d\n+D\n e\n f\n g\n",
                 "@@ -1,7 +1,7 @@\n  ... 1 context lines suppressed ...\n  b\n  c\n-d\n+D\n  e\n  f\n  g\n"},
        FoldCase{"empty_text", 1, "", ""}),
    test_support::CaseName{});

// ---- Compression ----------------------------------------------------------------

TEST(GitDiffCompressTest, FoldsRealGitDiffWithWideContext) {
  PluginHarness harness;
  const core::plugin::CompressResult result =
      harness.run(registered(), fixture("two_files_u10.diff"));
  test_support::expect_plain_text_result(result, "git_diff");
  // The text is expected as one token, and the size must be asserted before the index below is
  // used.
  ASSERT_EQ(result.tokens.size(), 1u);
  // The hunk header keeps git's counts although fewer lines follow, so the result is meant for
  // reading and not for applying as a patch. The notes make up the difference: in tool.py 5 + 8 +
  // 2 suppressed lines, 5 kept ones and 2 removed ones give the 22 old lines of the header.
  EXPECT_EQ(result.tokens[0].str(),
            "diff --git a/notes.txt b/notes.txt\n"
            "index b9e9ab4..4f5bfe4 100644\n"
            "--- a/notes.txt\n"
            "+++ b/notes.txt\n"
            "@@ -1,3 +1,3 @@\n"
            "  ... 1 context lines suppressed ...\n"
            "  beta\n"
            "-gamma\n"
            "\\ No newline at end of file\n"
            "+delta\n"
            "\\ No newline at end of file\n"
            "diff --git a/tool.py b/tool.py\n"
            "index 5d9ec24..4f23de5 100644\n"
            "--- a/tool.py\n"
            "+++ b/tool.py\n"
            "@@ -1,22 +1,22 @@\n"
            "  ... 5 context lines suppressed ...\n"
            "      with open(path) as fh:\n"
            "-        data = fh.read()\n"
            "+        data = fh.read().strip()\n"
            "      return data\n"
            "  ... 8 context lines suppressed ...\n"
            "      data = load(sys.argv[1])\n"
            "-    save(sys.argv[2], data)\n"
            "+    save(sys.argv[2], data.upper())\n"
            "  \n"
            "  ... 2 context lines suppressed ...\n"
            "      main()\n");
}

// With git's default three lines of context the notes cost more than the
// lines they fold, so the diff comes back as it was.
TEST(GitDiffCompressTest, RealGitDiffWithDefaultContextComesBackWhole) {
  PluginHarness harness;
  const std::string diff = fixture("two_files.diff");
  EXPECT_EQ(harness.compress_text(registered(), diff), diff);
}

TEST(GitDiffCompressTest, LogWithPatchesKeepsEveryCommitMessage) {
  PluginHarness harness;
  const std::string log = fixture("log_patch.txt");
  const std::string out = harness.compress_text(registered(), log);
  // Shows that the fold really took effect. Had the plugin handed back its input, the messages
  // searched for below would be there without proving anything.
  EXPECT_LT(out.size(), log.size());
  // The message lines are indented by four blanks and would pass for context if a hunk ran on past
  // its counted end; three or more in a row would then be folded.
  const std::string_view message =
      "\n"
      "    Log before running\n"
      "    \n"
      "    The tool now configures logging first, so that failures\n"
      "    while loading the input file are reported with a timestamp.\n"
      "    No behaviour changes otherwise.\n"
      "\n"
      "diff --git a/tool.py b/tool.py\n";
  EXPECT_NE(out.find(message), std::string::npos) << out;
  // The hunk ends in an added line here, and the empty line and the next commit line must follow
  // it directly.
  EXPECT_NE(out.find("+line number 20 of the settings file\n\ncommit 0405c599552b1e25aa918ad903cc4ac91268787e\n"),
            std::string::npos)
      << out;
  // The numbers agree with the header: four kept lines and 18 suppressed ones are the 22 old
  // lines, and the two added lines make 24 new ones.
  EXPECT_NE(out.find("@@ -1,22 +1,24 @@\n  import os\n+import logging\n  import sys\n"
                     "  ... 18 context lines suppressed ...\n  if __name__ == '__main__':\n"
                     "+    logging.basicConfig()\n      main()\n"),
            std::string::npos)
      << out;
}

TEST(GitDiffCompressTest, LogWithEmptyContextLinesKeepsEveryMessageLine) {
  // git log -p with diff.suppressBlankEmpty: the empty source lines of each
  // hunk come as empty lines.
  const std::string log = test_support::read_fixture("../fixtures/real/git/claims_log_patch_blank_context.txt");
  // The fold itself: so short a log comes back whole from the plugin, whose
  // rewrite would be longer.
  const std::string out = methods::fold_hunk_context(log, 1);
  // Each expected piece runs from the empty line before the message to the next "diff --git", so a
  // line folded or moved anywhere between them makes the search fail.
  for (std::string_view message :
       {"\n    Write store files as UTF-8 too\n    \n"
        "    Symmetric with the reader so that a round trip keeps every byte.\n"
        "    Reported by the nightly export job.\n\ndiff --git",
        "\n    Read store files as UTF-8\n    \n"
        "    Files written on Windows hosts carry a BOM-less UTF-8 body;\n"
        "    reading them with the locale encoding broke on C.UTF-8 images.\n    Closes #41.\n\ndiff --git",
        "\n    Add store helpers\n\ndiff --git"}) {
    EXPECT_NE(out.find(message), std::string::npos) << message << "\n---\n" << out;
  }
  // The two empty lines before "commit" have different origins. Of the 7 old lines, 2 + 1 are
  // suppressed, and "def", the removed line, "return" and the first empty line make up the other
  // four. The count is then used up, so the second empty line belongs to the log and is copied.
  EXPECT_NE(out.find("@@ -2,7 +2,7 @@\n  ... 2 context lines suppressed ...\n  def load(path):\n"
                     "-    with open(path) as f:\n+    with open(path, encoding=\"utf-8\") as f:\n"
                     "          return f.read()\n  ... 1 context lines suppressed ...\n\n\ncommit "),
            std::string::npos)
      << out;
}

TEST(GitDiffCompressTest, LineEndChangeStaysVisible) {
  PluginHarness harness;
  const std::string out = harness.compress_text(registered(), fixture("line_end_change.diff"));
  // The removed and the added line differ in nothing but the "\r", so dropping or unifying line
  // ends would make the change look like no change. The count holds here too: 8 + 8 suppressed, 3
  // kept and 1 removed line are 20.
  EXPECT_NE(out.find("@@ -1,20 +1,20 @@\n  ... 8 context lines suppressed ...\n"
                     "  line number 9 of the settings file\n"
                     "-line number 10 of the settings file\n"
                     "+line number 10 of the settings file\r\n"
                     "  line number 11 of the settings file\n"
                     "  ... 8 context lines suppressed ...\n"
                     "  line number 20 of the settings file\n"),
            std::string::npos)
      << out;
  // The single-line hunk has no counts and is copied as git printed it.
  EXPECT_NE(out.find("@@ -1 +1 @@\n-v1\n+v2\n"), std::string::npos) << out;
}

TEST(GitDiffCompressTest, RewriteLongerThanTheSliceIsDropped) {
  PluginHarness harness;
  // The notes are longer than the one-byte lines they replace.
  const std::string_view diff = "@@ -1,6 +1,7 @@\n a\n b\n c\n+d\n e\n f\n g\n";
  // The first note alone takes 37 bytes with its line feed and stands for " a" and " b", which
  // take 6.
  EXPECT_EQ(harness.compress_text(registered(), diff), diff);
}

TEST(GitDiffCompressTest, TextWithoutADiffPassesThrough) {
  PluginHarness harness;
  // The texts cover a missing final line feed and "\r\n" line ends, neither of which may be
  // changed on the way through.
  for (std::string_view text : {"hello\nworld", "hello\nworld\n", "a\r\nb\r\n"}) {
    EXPECT_EQ(harness.compress_text(registered(), text), text);
  }
}

TEST(GitDiffPluginTest, RegisteredShapeAndIdentityRestore) {
  EXPECT_EQ(registered().name(), "git_diff");
  EXPECT_EQ(registered().priority(), 160);
  EXPECT_EQ(registered().context_lines(), 1u);
  EXPECT_TRUE(registered().next_plugins().empty());
  // A note carries a count but not the lines it replaced, so they cannot be brought back. The
  // sample also holds $P1, $M2 and a "\r\n" to show that the plugin's own restore step leaves
  // these as they are too.
  const std::string_view compact = "@@ -1,3 +1,3 @@\n  ... 2 context lines suppressed ...\n  c\n$P1 $M2\r\n";
  EXPECT_EQ(registered().decompress(compact, core::dictionary_engine::Dictionary{}), compact);
}

}  // namespace
}  // namespace quellarix::plugins::git_diff_plugin
