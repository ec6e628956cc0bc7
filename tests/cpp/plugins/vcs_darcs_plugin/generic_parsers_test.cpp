// The generic log and status parsers the darcs and Fossil backends share,
// the darcs hunk record and the darcs diff parser, rendered as the darcs
// backend renders them.
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {
namespace {

namespace kit = vcs_plugin::kit;

struct Case {
  std::string_view input;
  std::string_view expected;
};

constexpr std::array<std::string_view, 1> kRecord = {"darcs record"};

// Each record on its own line, in the darcs backend's style; "<none>" when
// the parser found nothing.
std::string rendered(const std::optional<VcsDocument>& doc) {
  if (!doc) return "<none>";
  std::string out;
  for (const VcsRecord& r : doc->records) {
    if (!out.empty()) out.push_back('\n');
    kit::display_verbose(r, out);
  }
  return out;
}

std::string log_of(std::string_view text) { return rendered(parse_generic_log_for_tool(text, kRecord)); }
std::string status_of(std::string_view text, HunkLines hunks = HunkLines::AsPaths) {
  return rendered(parse_generic_status_for_tool(text, kRecord, hunks));
}

TEST(GenericLogParser, LabelsEachLine) {
  const std::string path219 = "src/" + std::string(215, 'a');
  const std::string path220 = path219 + "b";
  const Case cases[] = {
      {"Author: Jane Roe", "au:Jane Roe"},
      {"user: jane", "au:user: jane"},  // only "Author:" leaves the verbose author
      {"Committer: Bob", "au:Committer: Bob"},
      {"Date:   Mon Jan 1 10:00:00 UTC 2024", "Date: Mon Jan 1 10:00:00 UTC 2024"},
      {"date:", "Date: "},
      {"Timestamp: 2024-01-02", "Date: 2024-01-02"},
      {"    fix the parser", "fix the parser"},
      {"\tfix it", "fix it"},
      {"  two words", "two words"},
      {"src/main.c", "src/main.c"},
      {"src/main.c: the comment", "src/main.c: the comment"},
      {"====\n---\n--", "--"},
      {"darcs record -m fix\nDarcs Record -m fix\ndarcs recorded x\nFinished recording patch 'fix'",
       "Finished recording patch 'fix'"},
      {"\n  \ndarcs record\n", "<none>"},
      {"a\r\r\nb\r", "a\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_of(c.input), c.expected) << c.input;
  // The kinds behind the texts: a path line is a file record, a long one raw.
  const auto doc = parse_generic_log_for_tool(path219 + "\n" + path220 + "\n  two words\nuser: x", kRecord);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->kind, kit::DocumentKind::LogLike);
  EXPECT_TRUE(std::holds_alternative<kit::record::FileStatus>(doc->records[0]));
  EXPECT_TRUE(std::holds_alternative<kit::record::Raw>(doc->records[1]));
  EXPECT_TRUE(std::holds_alternative<kit::record::Raw>(doc->records[2]));
  EXPECT_TRUE(std::holds_alternative<kit::record::Author>(doc->records[3]));
}

TEST(GenericStatusParser, CodesWordsHunksAndPaths) {
  const Case cases[] = {
      {"M src/a.c", "M src/a.c"},
      {"?? notes.txt", "? notes.txt"},
      {"MM src/a.c", "M src/a.c"},
      {"12 apples", "12 apples"},
      {"X src/a.c", "X src/a.c"},
      {"Modified:   src/a.c", "M src/a.c"},
      {"RENAMED: a -> b", "R a -> b"},
      {"deleted:\tx.c", "D x.c"},
      {"modified:", "modified:"},
      {"hunk ./src/a.c 12", "./src/a.c"},
      {"hunk", "hunk"},
      {"----", "----"},  // no separator rule here
      {"darcs record\n\nREADME", "README"},
      {"", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(c.input), c.expected) << c.input;
  // Without the hunk step the line is a path as a whole.
  EXPECT_EQ(status_of("hunk ./src/a.c 12", HunkLines::AsText), "hunk ./src/a.c 12");
  const auto doc = parse_generic_status_for_tool("hunk ./src/a.c 12\nX src/a.c", kRecord, HunkLines::AsText);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->kind, kit::DocumentKind::StatusLike);
  const auto* whole = std::get_if<kit::record::FileStatus>(&doc->records[0]);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->path, "hunk ./src/a.c 12");
  const auto* bare = std::get_if<kit::record::FileStatus>(&doc->records[1]);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, "");
}

TEST(DarcsHunkRecord, PathOfAHunkLine) {
  const auto r = parse_darcs_hunk_record("  hunk   ./src/a.c 3  ");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<kit::record::FileStatus>(*r).path, "./src/a.c");
  EXPECT_FALSE(parse_darcs_hunk_record("hunk"));
  EXPECT_FALSE(parse_darcs_hunk_record("Hunk ./a.c 1"));
  EXPECT_FALSE(parse_darcs_hunk_record("hunks ./a.c"));
}

TEST(DarcsParsers, EachDropsItsOwnCommand) {
  EXPECT_EQ(methods::process_parser(DarcsWhatsnewParser{}, "darcs whatsnew\nhunk ./a.c 2\n+int b;\n"),
            "./a.c\n+int b;");
  EXPECT_EQ(methods::process_parser(DarcsStatusParser{}, "darcs status\ndarcs whatsnew -s\nA ./b.c\n"), "A ./b.c");
  EXPECT_EQ(methods::process_parser(DarcsAmendParser{}, "darcs amend\n    new name\n"), "new name");
  EXPECT_EQ(methods::process_parser(DarcsObliterateParser{}, "darcs obliterate -a\nFinished obliterating.\n"),
            "Finished obliterating.");
  EXPECT_EQ(methods::process_parser(DarcsRecordParser{}, "darcs record -a\n"), "darcs record -a\n");
}

std::string diff_of(std::string_view text) { return methods::process_parser(DarcsDiffParser{}, text); }

TEST(DarcsDiffParser, HeadersHunksAndContent) {
  const Case cases[] = {
      {"Index: src/a.c", "--- src/a.c\n+++ src/a.c"},
      {"--- old/src/a.c\n+++ new/src/a.c", "--- old/src/a.c\n+++ new/src/a.c"},
      {"---\n+++", "+++"},
      // (The rendering as a whole is trimmed: a path line leads here.)
      {"a.c\n word\n+new\n-old\n-", "a.c\n word\n+new\n-old\n-"},
      {"a.c\n    M ./a.c", "a.c\n    M ./a.c"},
      {"hunk ./src/a.c 3", "./src/a.c"},
      {"Darcs Diff -u\n=====\nx", "x"},
      {"diff -rN -u old/a.c new/a.c", "diff -rN -u old/a.c new/a.c"},
      {"\\ No newline at end of file", "\\ No newline at end of file"},
  };
  for (const Case& c : cases) EXPECT_EQ(diff_of(c.input), c.expected) << c.input;
}

TEST(DarcsDiffParser, SeparatorRowsInsideAHunkAreContent) {
  // The hunk's counts say which lines are its body: a removed "---" and a
  // context " =====" stay, and the row of "=" after the hunk is dropped.
  EXPECT_EQ(diff_of("darcs diff\n@@ -1,3 +1,2 @@\n ====\n----\n keep \n=====\nafter.c\n"),
            "@@ -1,3 +1,2 @@\n ====\n----\n keep \nafter.c");
  // A blank context line counts toward the hunk without making a record.
  EXPECT_EQ(diff_of("@@ -1,2 +1,2 @@\n \n-===\n+---\n---\n"), "@@ -1,2 +1,2 @@\n-===\n+---");
  // Unreadable counts end the hunk: the separator rule applies again.
  EXPECT_EQ(diff_of("@@ -1 +1 @@\n-a\n+b\n@@ nonsense @@\n----\n"), "@@ -1 +1 @@\n-a\n+b\n@@ nonsense @@");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
