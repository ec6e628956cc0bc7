// git show folded to a summary line and "DIFF://" lines; git blame with the
// commit written once per run.
#include "plugins/vcs_git_plugin/show_blame_parser.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace show_blame_parser_test {

// Both helpers go through process_parser, so an expected text includes the echoed command line as
// well as the parser's own records. It also means that an input without records comes back
// unchanged.
std::string show(std::string_view text) { return methods::process_parser(text, GitShowParser{}); }
std::string blame(std::string_view text) { return methods::process_parser(text, GitBlameParser{}); }

// Input and output own their text because some inputs are joined with kHash at run time. A
// string_view there would point into a temporary that is gone before the loop reads it.
struct Case {
  std::string_view name;
  std::string input;
  std::string output;
};

// Twelve distinct characters plus 28 twos make a full 40-character hash. The summary line shows
// the first ten, "4f2a9c1d0b", so the cut falls inside the distinct part and a wrong length is
// visible.
const std::string kHash = "4f2a9c1d0b7e" + std::string(28, '2');

// "--- old note" and "+++ new note" are content because they stand inside a hunk, whereas the same
// markers before the "@@" line are file headers and are dropped. The parser has to track which
// side of "@@" it is on. The deleted file is still named b.md although its new side is /dev/null.
// Message paragraphs are joined on the summary line, and a commit without an author simply lacks
// that part.
TEST(GitShowParserTest, Forms) {
  const Case cases[] = {
      {"commit with a patch",
       "git show\ncommit " + kHash + " (HEAD -> main)\nAuthor: Jane Roe <jroe@x.org>\n"
           "Date:   Tue Mar 5 09:15:02 2024 +0100\n\n    Fix parser\n\n    Body.\n\n"
           "diff --git a/src/a.rs b/src/a.rs\nindex 1..2 100644\n--- a/src/a.rs\n+++ b/src/a.rs\n"
           "@@ -1,2 +1,2 @@\n fn a() {}\n--- old note\n+++ new note\n-x\n+y\n"
           "diff --git a/b.md b/b.md\ndeleted file mode 100644\n--- a/b.md\n+++ /dev/null\n@@ -1 +0,0 @@\n-z\n",
       "git show\n4f2a9c1d0b @jroe 2024-03-05 09:15:02 Fix parser Body.\nDIFF://src/a.rs\n@@ -1,2 +1,2 @@\n"
       "fn a() {}\n--- old note\n+++ new note\n-x\n+y\nDIFF://b.md\ndeleted file mode 100644\n@@ -1 +0,0 @@\n-z"},
      {"commit without a patch", "git show -s\ncommit abcdef1234\nMerge: 1 2\n\n    Merge topic\n",
       "git show -s\nabcdef1234 Merge: 1 2 Merge topic"},
      {"annotated tag",
       "git show v1\ntag v1\nTagger: Jane <j@x>\n\nRelease\n\ncommit abcdef1234\nAuthor: Ann <ann@x>\n\n    Msg\n",
       "git show v1\ntag v1\nTagger: Jane <j@x>\nRelease\nabcdef1234 @ann Msg"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.input), c.output) << c.name;
  EXPECT_EQ(show("git show\n"), "git show\n");
}

// Within a run, later lines carry "^" and the line number in place of commit, author and date.
// "not blame" sits between two lines of ^4f2a9c1 without ending the run, but 4f2a9c1 without the
// caret is a different commit and is written out again. Code loses its indent, and empty code
// becomes <BLANK>. A row with a file column, or with only a year for a date, is passed through as
// printed.
TEST(GitBlameParserTest, Forms) {
  const Case cases[] = {
      {"runs of one commit",
       "git blame src/main.rs\n4f2a9c1d (Jane Roe 2024-03-05 09:15:02 +0100 1) fn main() {\n"
       "4f2a9c1d (Jane Roe 2024-03-05 09:15:02 +0100 2)     run();\n"
       "9b8e7f6a (Ann Lee 2024-02-01 10:00:00 +0000 3) }\n",
       "git blame src/main.rs\n4f2a9c1d @Jane Roe 2024-03-05 09:15:02 1 fn main() {\n^ 2 run();\n"
       "9b8e7f6a @Ann Lee 2024-02-01 10:00:00 3 }"},
      {"details keep the run; blank content; boundary and address authors",
       "git blame x\n^4f2a9c1 (<jroe@x.org> 2024-03-05 09:15:02 +0100 1) a\nnot blame\n"
       "^4f2a9c1 (<jroe@x.org> 2024-03-05 09:15:02 +0100 2)    \n4f2a9c1 (Jane 2024-03-05 09:15:02 7) b\n"
       "4f2a9c1 src/x.rs (Jane 2024-03-05 09:15:02 8) c\n4f2a9c1 (Jane 2024 8) d\n",
       "git blame x\n^4f2a9c1 @<jroe 2024-03-05 09:15:02 1 a\nnot blame\n^ 2 <BLANK>\n"
       "4f2a9c1 @Jane 2024-03-05 09:15:02 7 b\n4f2a9c1 src/x.rs (Jane 2024-03-05 09:15:02 8) c\n"
       "4f2a9c1 (Jane 2024 8) d"},
  };
  for (const Case& c : cases) EXPECT_EQ(blame(c.input), c.output) << c.name;
  EXPECT_EQ(blame("git blame x\n"), "git blame x\n");
}

// The flush is called directly because through process_parser an empty record list would be hidden
// by the text coming back. The hash decides whether there is a commit to write: an author and a
// message collected without one add no record.
TEST(GitShowParserTest, FlushWithoutHashLeavesNothing) {
  std::vector<VcsRecord> records;
  std::string hash;
  std::string author = "jane";
  std::string date;
  std::vector<std::string> message = {"x"};
  flush_git_show_commit(records, hash, author, date, message, PrefixMap{});
  EXPECT_TRUE(records.empty());
}

}  // namespace show_blame_parser_test
}  // namespace quellarix::plugins::vcs_git_plugin::parser
