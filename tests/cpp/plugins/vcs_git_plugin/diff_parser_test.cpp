// git diff: "DIFF://" lines, at most 100 counted lines per file, and the
// lists of --name-only and --name-status.
#include "plugins/vcs_git_plugin/diff_parser.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace diff_parser_test {

std::string compact(std::string_view text) { return methods::process_parser(text, GitDiffParser{}); }

// A modified file of `changed` added lines in one hunk.
std::string file_diff(std::string_view path, int changed) {
  std::string out = "diff --git a/" + std::string(path) + " b/" + std::string(path) + "\nindex 1..2 100644\n--- a/" +
                    std::string(path) + "\n+++ b/" + std::string(path) + "\n@@ -1 +1," + std::to_string(changed) + " @@\n";
  for (int i = 1; i <= changed; ++i) out += "+line " + std::to_string(i) + "\n";
  return out;
}

std::string added_lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "\n+line " + std::to_string(i);
  return out;
}

TEST(GitDiffParserTest, EachFileKeepsAHundredCountedLines) {
  // The two file lines and the hunk header take three of the hundred.
  EXPECT_EQ(compact("git diff\n" + file_diff("src/a.rs", 150) + file_diff("b.rs", 97)),
            "git diff\nDIFF://src/a.rs\n@@ -1 +1,150 @@" + added_lines(1, 97) + "\n<TRUNCATED>\nDIFF://b.rs\n@@ -1 +1,97 @@" +
                added_lines(1, 97));
  EXPECT_EQ(compact("git diff\n" + file_diff("a.rs", 98)),
            "git diff\nDIFF://a.rs\n@@ -1 +1,98 @@" + added_lines(1, 97) + "\n<TRUNCATED>");
  // Stat, summary and binary lines still come after the cut.
  EXPECT_EQ(compact("git diff\n" + file_diff("a.rs", 98) + "Binary files a/x and b/x differ\n"),
            "git diff\nDIFF://a.rs\n@@ -1 +1,98 @@" + added_lines(1, 97) + "\nBinary files a/x and b/x differ\n<TRUNCATED>");
}

TEST(GitDiffParserTest, Lines) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // After the first hunk header "--- x" is a removed "-- x".
      {"git diff\ndiff --git a/n.md b/n.md\n--- a/n.md\n+++ b/n.md\n@@ -1,2 +0,0 @@\n--- old note\n+++ x\n  \n-keep\n",
       "git diff\nDIFF://n.md\n@@ -1,2 +0,0 @@\n--- old note\n+++ x\n-keep"},
      {"git diff --stat\n src/a.rs | 4 ++--\n 1 file changed, 2 insertions(+), 2 deletions(-)\nother\n",
       "git diff --stat\nsrc/a.rs | 4 ++--\n1 file, 2 ins, 2 del\nother"},
      {"git diff --name-status\nM\tsrc/a.rs\nR087\told.rs\tnew.rs\nD\tb.rs\nC75\tx\ty\nmy file\n",
       "git diff --name-status\nM src/a.rs\nR old.rs -> new.rs\nD b.rs\nC75\tx\ty\nmy file"},
      {"git diff --name-only\nsrc/a.rs\nb.rs\n", "git diff --name-only\nsrc/a.rs\nb.rs"},
      // Only the very first line names the list form.
      {"\ngit diff --name-status\nM\tsrc/a.rs\n", "git diff --name-status\nM\tsrc/a.rs"},
      {"git diff\ndiff --git a/x\nnew file mode 100644\n", "git diff\nnew file mode 100644"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(compact(in), out) << in;
  EXPECT_EQ(compact("git diff\n"), "git diff\n");
}

}  // namespace diff_parser_test
}  // namespace quellarix::plugins::vcs_git_plugin::parser
