// The CVS output parsers through the record kit's runner: update, edit,
// commit and tag outputs as abbreviated record lines.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_cvs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::parser {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

void expect_parsed(const VcsParser& parser, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(process_parser(parser, c.input), c.expected) << c.input;
}

TEST(CvsStatusPathReading, OneByteWordThenAPath) {
  using Found = std::optional<std::pair<char, std::string_view>>;
  EXPECT_EQ(parse_single_char_status_path("U\tsrc/a.c", "UM"), Found({'U', "src/a.c"}));
  EXPECT_EQ(parse_single_char_status_path("M   b c", "UM"), Found({'M', "b c"}));
  EXPECT_EQ(parse_single_char_status_path("U\xC2\xA0x", "U"), Found({'U', "x"}));  // any white space ends the word
  EXPECT_EQ(parse_single_char_status_path("X a.c", "UM"), std::nullopt);
  EXPECT_EQ(parse_single_char_status_path("UU a.c", "UM"), std::nullopt);
  EXPECT_EQ(parse_single_char_status_path("U", "UM"), std::nullopt);
}

TEST(CvsQuotedPath, FirstOpeningToTheNextClosing) {
  EXPECT_EQ(parse_cvs_quoted_path("cvs commit: Up-to-date check failed for `src/a.c'", '`', '\''), "src/a.c");
  EXPECT_EQ(parse_cvs_quoted_path("file ' a.c ' here", '\'', '\''), "a.c");
  EXPECT_EQ(parse_cvs_quoted_path("say \"README\"", '"', '"'), std::nullopt);  // no path
  EXPECT_EQ(parse_cvs_quoted_path("`a.c", '`', '\''), std::nullopt);
  EXPECT_EQ(parse_cvs_quoted_path("`' x", '`', '\''), std::nullopt);
}

TEST(CvsUpdateParser, FileLinesAsStatuses) {
  expect_parsed(CvsUpdateParser{}, {
      {"cvs update: Updating src\nU src/a.c\nM   b.c\n? new.txt\n", "U src/a.c\nM b.c\n? new.txt"},
      // Only directory progress: nothing parsed, the text as it was.
      {"cvs update\ncvs update: Updating .\n", "cvs update\ncvs update: Updating .\n"},
      {"CVS UPDATE\nU\ta.c\nX a.c\nUU a.c\n! gone.c\nD old.c\n",
       "U a.c\nX a.c\nUU a.c\n! gone.c\nD old.c"},
      {"src/dir/file.c\nsrc/dir/file.c:12\ncvs update: conflicts   found in a.c\n",
       "src/dir/file.c\nsrc/dir/file.c:12\ncvs update: conflicts found in a.c"},
  });
}

TEST(CvsEditParser, EditorsAndTheEchoedTarget) {
  expect_parsed(CvsEditParser{}, {
      {"cvs edit src/a.c\n", "ST:edit src/a.c"},
      {"cvs edit src/a.c\ncvs edit: `src/a.c' is being edited by ann\n", "ST:edited(ann) src/a.c"},
      {"cvs edit: `src/a.c' is being Edited By \nother   text\n", "ST:edited src/a.c\nother text"},
      // A record already made: the target is not added at the end.
      {"cvs edit b/x.c\nsome   note\n", "some note"},
      {"cvs edit README\n", "cvs edit README\n"},  // no path: nothing parsed
  });
}

TEST(CvsCommitParser, CheckedInFilesAndTheirRevisions) {
  expect_parsed(CvsCommitParser{}, {
      {"Checking in a.c;\n/cvs/a.c,v  <--  a.c\nnew revision: 1.2; previous revision: 1.1\ndone\n",
       "ST:checkin a.c\n/cvs/a.c,v  <--  a.c\nnew revision: 1.2; previous revision: 1.1\ndone"},
      {"Checking in a.c;\n1.5\n", "ST:1.5 a.c"},
      {"Checking in a.c;\n1_5\n", "ST:checkin a.c\n1_5"},
      {"Checking in a.c;\nChecking in b.c;\n", "ST:checkin a.c\nST:checkin b.c"},
      // A name that is no path: the line goes on as an ordinary one.
      {"Checking in README;\nsrc/x.c\n", "Checking in README;\nsrc/x.c"},
      {"cvs commit -m x a.c\ncvs commit: Up-to-date check failed for `a.c'\n",
       "cvs commit -m x a.c\ncvs commit: Up-to-date check failed for `a.c'"},
  });
}

TEST(CvsTagParser, TaggedFilesUnderTheTagName) {
  expect_parsed(CvsTagParser{}, {
      {"cvs tag -F REL_2\nT src/a.c\ncvs tag: Tagging src\n", "ST:tag(REL_2) src/a.c"},
      {"T src/a.c\n", "ST:tag src/a.c"},
      {"CVS TAG -b -F br_1\nT a.c\ncvs tag REL_3\nT b.c\n", "ST:tag(br_1) a.c\nST:tag(REL_3) b.c"},
      {"cvs tag: could not tag `lib/x.c'\n", "ST:tag lib/x.c"},
      {"W src/b.c : NEWTAG already exists on version 1.1 : NOT MOVING tag to version 1.2\n",
       "W src/b.c : NEWTAG already exists on version 1.1 : NOT MOVING tag to version 1.2"},
      // "cvs tag -F" names no tag: the line is an ordinary one.
      {"cvs tag -F\nT a.c\n", "cvs tag -F\nST:tag a.c"},
  });
}

}  // namespace
}  // namespace quellarix::plugins::vcs_cvs_plugin::parser
