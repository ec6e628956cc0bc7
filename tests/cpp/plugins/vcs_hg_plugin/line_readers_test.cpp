/*
 * Checks helpers that each read a single token or line of hg output, by running them over tables
 * of inputs and expected results. In the tables whose result is optional, nullopt marks input that
 * the helper turns down. The last test works differently, because its function reports success
 * through a bool and appends what it read to a vector. There the test passes the raw and the
 * trimmed line, then checks both the type of the record and the text that hg_test::hg_lines
 * renders from it.
 */
#include "plugins/vcs_hg_plugin/line_readers.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "hg_test_support.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

// Neither a dot nor a blank decides alone: "1.2.3" has dots and is refused, while "my notes.txt"
// has a blank and passes. A backslash path needs no file ending, and surrounding quotes do no
// harm.
TEST(HgLooksLikeVcsPath, DotNamesArePathsButWebEndingsAreNot) {
  const std::pair<std::string_view, bool> cases[] = {
      {"src/main.rs", true},      {"deps.lock", true},     {"lib.so", true},
      {".gitignore", true},       {".hgtags", true},       {"\".hgignore\"", true},
      {"...", false},             {".com", false},         {".ORG", false},
      {".io", false},             {".a-b", false},         {"README", false},
      {"1.2.3", false},           {"alice@example.org", false}, {"f(x)", false},
      {"a=b", false},             {"https://x.org/a", false},   {"C:\\dir\\file", true},
      {"notes.txt", true},        {"my notes.txt", true},  {"two words.c", false},
      {".", true},                {".123", true},          {"", false},
  };
  for (const auto& [token, expected] : cases) EXPECT_EQ(looks_like_vcs_path(token), expected) << token;
}

// A run means at least two white space characters, so "a b" stays whole. Later runs remain in the
// second half, as in "8:4d5e6f  (inactive)", and a run with nothing before or after it gives no
// split.
TEST(HgSplitOnRepeatedWhitespace, SplitsAtTheFirstRunOnly) {
  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<std::string_view, Split> cases[] = {
      {"default     3:abcdef", Split{{"default", "3:abcdef"}}},
      {"stable  8:4d5e6f  (inactive)", Split{{"stable", "8:4d5e6f  (inactive)"}}},
      {"a\t\tb", Split{{"a", "b"}}},
      {"a \u00A0b", Split{{"a", "b"}}},  // NBSP is white space too
      {"a b", std::nullopt},
      {"  default   3:ab", std::nullopt},  // the first run opens the line
      {"default   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(split_on_repeated_whitespace(line), expected) << line;
}

// The blank before "(inactive)" belongs to the suffix that "~" replaces. That is why " (inactive)"
// shrinks to "~" but the bare word in brackets stays as it is.
TEST(HgCompactBranchLine, MarksInactiveBranches) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"stable 12:0a1b2c3d4e5f (inactive)", "stable 12:0a1b2c3d4e5f~"},
      {" (inactive)", "~"},
      {"(inactive)", "(inactive)"},
      {"stable (closed)", "stable (closed)"},
      {"default 3:ab", "default 3:ab"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(compact_hg_branch_line(line), expected) << line;
}

// Outer blanks are ignored, but a blank, not a tab, must follow the code, and the rest must look
// like a path.
TEST(HgParseSimpleStatusPath, ReadsTheLetterAndThePath) {
  using Status = std::optional<std::pair<char, std::string>>;
  const std::pair<std::string_view, Status> cases[] = {
      {"M src/main.rs", Status{{'M', "src/main.rs"}}},
      {"?? notes.txt", Status{{'?', "notes.txt"}}},
      {"M  a.txt", Status{{'M', "a.txt"}}},
      {"  A docs/guide.txt  ", Status{{'A', "docs/guide.txt"}}},
      {"A b", std::nullopt},        // three bytes
      {"M README", std::nullopt},   // no path
      {"MM src/a.rs", Status{{'M', "src/a.rs"}}},  // two-letter codes keep the first
      {"M\tsrc/a.rs", std::nullopt},
      // A letter outside ASCII is no status: the first byte would be half
      // of "É" ("Ã" once written out).
      {"\u00C9 a/b", std::nullopt},
      {"\u00E9\u00E9 a/b", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parse_simple_status_path(line), expected) << line;
}

// Counts are read as numbers and written anew, so "+007" becomes 7 and a value beyond 64 bits is
// refused. Empty parts between commas are skipped, yet one unreadable part rejects the whole line,
// as does having no part at all.
TEST(HgCompactUpdateSummaryLine, CountsEachPart) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"3 files updated, 0 files merged, 0 files removed, 0 files unresolved",
       "3 updated, 0 merged, 0 removed, 0 unresolved"},
      {"1 file updated, 2 files merged.", "1 updated, 2 merged"},
      {"+007 files removed", "7 removed"},
      {"1 files updated,, 0 files merged", "1 updated, 0 merged"},
      {"0 files updated, 0 files merged, 1 files removed, 0 files unresolved (see hg resolve)", std::nullopt},
      {"- files updated", std::nullopt},
      {"99999999999999999999 files updated", std::nullopt},
      {"1 changes updated", std::nullopt},
      {"1 files added", std::nullopt},
      {", . ,", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(compact_hg_update_summary_line(line), expected) << line;
}

TEST(HgParseGenericPatchOrStatLine, ClassifiesPatchLines) {
  struct Case {
    std::string_view raw;
    std::optional<std::string_view> written;  // nullopt: not taken
    size_t variant;                           // VcsRecord alternative when taken
  };
  // These are positions in the VcsRecord variant as index() reports them, so inserting or moving
  // an alternative ahead of them means updating the numbers here.
  constexpr size_t kRaw = 12, kDetail = 10, kLine = 11, kNote = 9;
  const Case cases[] = {
      {"--- a/src/lib.rs\t2024-01-02 10:00:00", "--- a/src/lib.rs", kRaw},
      {"+++ b/src/lib.rs", "+++ b/src/lib.rs", kRaw},
      {"*** old.c\tMon", "*** old.c", kRaw},
      {"index 1a2b..3c4d 100644", "index 1a2b..3c4d 100644", kRaw},
      {"  rename from a.rs", "rename from a.rs", kRaw},
      {"Binary files a.png and b.png differ", "Binary files a.png and b.png differ", kRaw},
      {"@@ -1,3 +1,4 @@ fn main", "@@ -1,3 +1,4 @@ fn main", kDetail},
      {" context line", " context line", kLine},
      {"+added", "+added", kLine},
      {"-", "-", kLine},
      {"src/lib.rs | 4 ++--", "src/lib.rs | 4 ++--", kNote},
      {" src/lib.rs | 4 ++--", " src/lib.rs | 4 ++--", kLine},  // the content test comes first
      {"+++", std::nullopt, 0},
      {"a | b", std::nullopt, 0},
      {"plain words", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::vector<VcsRecord> records;
    // The raw line is passed too because its leading blank marks a context line, which trimming
    // would hide.
    const bool taken = parse_generic_patch_or_stat_line(c.raw, core::text::trim(c.raw), records);
    // Stops the test on a mismatch, since the lines below dereference c.written and read
    // records[0].
    ASSERT_EQ(taken, c.written.has_value()) << c.raw;
    if (!taken) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    // The text alone cannot tell the types apart: the stat line prints alike as kNote and, when
    // indented, as kLine.
    EXPECT_EQ(records[0].index(), c.variant) << c.raw;
    EXPECT_EQ(hg_test::hg_lines(records), *c.written);
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_hg_plugin::parser
