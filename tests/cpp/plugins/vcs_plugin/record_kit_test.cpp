// The backends' record kit: record display in the three shared styles, the
// parser run that falls back to the raw text, the anchor guard, the small
// line helpers and the failure-line rule.
#include "plugins/vcs_plugin/record_kit.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quellarix::plugins::vcs_plugin::kit {
namespace {

std::string shown(RecordDisplay display, const VcsRecord& r) {
  std::string out;
  display(r, out);
  return out;
}

// Sections, file statuses, diff files and the four plain-text records look the same in all three
// styles; each other kind differs in at least one.
TEST(VcsRecordKitTest, DisplaysEachRecordInEachStyle) {
  struct Case {
    VcsRecord record;
    std::string_view abbreviated, verbose, hg;
  };
  // An empty status gives the path alone, with no leading blank. For the author the first two
  // styles take off both "Author:" prefixes and the blanks around the name, while the hg style
  // puts "OW:" before the untouched text.
  const Case cases[] = {
      {record::Section{"MERGE"}, "[MERGE]", "[MERGE]", "[MERGE]"},
      {record::Branch{"main"}, "BR:main", "branch: main", "BR:main"},
      {record::FileStatus{"M", "src/a.c"}, "M src/a.c", "M src/a.c", "M src/a.c"},
      {record::FileStatus{"", "src/a.c"}, "src/a.c", "src/a.c", "src/a.c"},
      {record::Tagged{"U", "src/a.c"}, "ST:U src/a.c", "U: src/a.c", "[U] src/a.c"},
      {record::DiffFile{"a.c", "b.c"}, "--- a.c\n+++ b.c", "--- a.c\n+++ b.c", "--- a.c\n+++ b.c"},
      {record::Message{"fix"}, "fix", "fix", "CM:fix"},
      {record::Author{"Author:Author:  ana "}, "OW:@ana", "au:ana", "OW:Author:Author:  ana "},
      {record::Date{"2024-01-02"}, "Date: 2024-01-02", "Date: 2024-01-02", "DT:2024-01-02"},
      {record::Hash{"1a2b"}, "CH:1a2b", "commit 1a2b", "CH:1a2b"},
      {record::Note{"n"}, "n", "n", "n"},
      {record::Detail{"d"}, "d", "d", "d"},
      {record::Line{"l"}, "l", "l", "l"},
      {record::Raw{"r"}, "r", "r", "r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(display_abbreviated, c.record), c.abbreviated);
    EXPECT_EQ(shown(display_verbose, c.record), c.verbose);
    EXPECT_EQ(shown(display_hg, c.record), c.hg);
  }
}

// Records the test hands it, or nothing.
class FixedParser final : public VcsParser {
 public:
  // No value stands for a parser that gives up, an empty list for one that ran and found nothing.
  // The first returns before to_doc_if_any, the second gets its nullopt from it.
  explicit FixedParser(std::optional<std::vector<VcsRecord>> records) : records_(std::move(records)) {}
  std::optional<VcsDocument> parse(std::string_view) const override {
    if (!records_) return std::nullopt;
    return to_doc_if_any(DocumentKind::LogLike, *records_);
  }

 private:
  std::optional<std::vector<VcsRecord>> records_;
};

// Records are joined by a line feed with none after the last, though the raw text ends in one.
// Where nothing can be shown the raw text comes back byte for byte, so a parser that recognises
// nothing loses no output.
TEST(VcsRecordKitTest, ProcessParserRendersRecordsOrKeepsTheText) {
  const std::string_view raw = "cvs update\nU a.c\n";
  EXPECT_EQ(process_parser(FixedParser({{record::Tagged{"U", "a.c"}, record::Branch{"b"}}}), raw,
                           display_abbreviated),
            "ST:U a.c\nBR:b");
  EXPECT_EQ(process_parser(FixedParser(std::nullopt), raw, display_abbreviated), raw);
  // The type is spelled out so that the optional is set and holds an empty list, unlike the
  // nullopt above.
  EXPECT_EQ(process_parser(FixedParser(std::vector<VcsRecord>{}), raw, display_abbreviated), raw);
  // Records that all display as blank text: the text stays.
  EXPECT_EQ(process_parser(FixedParser({{record::Line{"  "}, record::Note{""}}}), raw, display_verbose), raw);
}

// An empty list gives no document rather than an empty one, so a parser can pass on whatever it
// collected and process_parser still falls back to the raw text.
TEST(VcsRecordKitTest, ToDocIfAnyNeedsARecord) {
  EXPECT_FALSE(to_doc_if_any(DocumentKind::Diff, {}));
  const auto doc = to_doc_if_any(DocumentKind::Diff, {record::Line{"x"}});
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->kind, DocumentKind::Diff);
  EXPECT_EQ(doc->records.size(), 1u);
}

// The anchor is the first line with text in it, trimmed: "cvs update" here. It goes on top of a
// result that does not start with it, and the result's own leading blanks go, so "  U a.c" becomes
// "cvs update\nU a.c". The raw text itself starts with a line feed, not with the anchor, so only
// the equality test keeps an unchanged text from getting the line twice.
TEST(VcsRecordKitTest, AnchorGuardPutsTheFirstLineBack) {
  const std::string_view raw = "\n  cvs update  \nU a.c\n";
  auto drop_first = [](std::string_view) { return std::string("  U a.c"); };
  EXPECT_EQ(anchor_guard(raw, drop_first), "cvs update\nU a.c");
  // Unchanged, empty and already-anchored results stay as they are.
  EXPECT_EQ(anchor_guard(raw, [](std::string_view t) { return std::string(t); }), raw);
  EXPECT_EQ(anchor_guard(raw, [](std::string_view) { return std::string(); }), "");
  EXPECT_EQ(anchor_guard(raw, [](std::string_view) { return std::string("cvs update\nx"); }),
            "cvs update\nx");
  // Without the equality test an unchanged text gets the anchor on top too.
  EXPECT_EQ(anchor_guard_result(raw, std::string(raw), AnchorGuard::WithoutEqualityTest),
            "cvs update\ncvs update  \nU a.c\n");
  // No anchor: every result starts with the empty anchor.
  EXPECT_EQ(anchor_guard_result(" \n", "x"), "x");
}

// first_non_empty_line skips lines of blanks, tabs or a lone carriage return and gives the line it
// finds without its line ending but with its own blanks. collapse_inline_whitespace trims both
// ends as well.
TEST(VcsRecordKitTest, LineHelpers) {
  EXPECT_EQ(first_non_empty_line("\n \r\n  a b \r\nc"), "  a b ");
  EXPECT_EQ(first_non_empty_line(" \n\t\n"), "");
  EXPECT_EQ(collapse_inline_whitespace("\t a \t  b   c  "), "a b c");

  std::vector<VcsRecord> records;
  // Blank entries are passed over: alone they give no record, and among others they leave no empty
  // field, hence "first | second" below. The collection is emptied either way, so nothing carries
  // over into the next batch.
  std::vector<std::string> collected{" ", ""};
  push_compact_raw_line(records, collected);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(collected.empty());
  collected = {"first", "  ", "second"};
  push_compact_raw_line(records, collected);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(shown(display_abbreviated, records[0]), "first | second");
  EXPECT_TRUE(collected.empty());
}

TEST(VcsRecordKitTest, FailureLines) {
  // Each word in any case and inside longer words, and the tools' own
  // wordings; the words of the lists the backends had before among them.
  for (std::string_view failure :
       {"error: could not restore untracked files from stash", "fatal: not a git repository",
        "CONFLICT (content): Merge conflict in src/c.rs", "Text conflict in src/main.c", "abort: no repository found",
        "cvs [update aborted]: no repository", "Permission denied", "connect: Connection refused",
        "! [rejected] main -> main (fetch first)", "cannot open directory docs", "could not check out a.c",
        "Submit failed -- fix problems", "Build FAILURE", "warning: no revision `v9'",
        "bzr: ERROR: Not a branch", "brz: ERROR: Path(s) are not versioned", "darcs failed:  Not a repository",
        "Can't clobber writable file /ws/b.c", "2 errors", "svn: E155007: '/x' is not a working copy",
        "  svn: E160013: File not found: revision 5"}) {
    EXPECT_TRUE(is_failure_line(failure)) << failure;
  }
  // Near misses: "svn: E" with nothing after it, or as the start of "Exporting", is no error code,
  // while "svn: E160013:" above counts even behind leading blanks.
  for (std::string_view other :
       {"M src/a.c", "The stash entry is kept in case you need it again.", "no such file(s).", "Updated to revision 5",
        "svn: E", "svn: Exporting x", "svn: A/b.c", ""}) {
    EXPECT_FALSE(is_failure_line(other)) << other;
  }
  // A line that already starts with "!" comes back unchanged, so marking twice does no harm.
  // kept_failure_line gives the marked line for a failure and no value for other lines.
  EXPECT_EQ(failure_marked("error: x"), "!error: x");
  EXPECT_EQ(failure_marked("!error: x"), "!error: x");
  EXPECT_EQ(kept_failure_line("fatal: x"), "!fatal: x");
  EXPECT_EQ(kept_failure_line("Committing to: /srv/trunk/"), std::nullopt);

  // Matching the noise test is not enough for a line to be dropped: the second line starts with
  // "Committing" too, but "failed" makes it a failure line and it stays. The third does not match
  // the noise test to begin with.
  const auto committing = [](std::string_view line) { return line.starts_with("Committing"); };
  EXPECT_TRUE(drops_as_noise("Committing to: /srv/trunk/", committing));
  EXPECT_FALSE(drops_as_noise("Committing to: /srv/trunk/ failed", committing));
  EXPECT_FALSE(drops_as_noise("Pushed up to revision 8.", committing));
}

// A failure word counts where the line says it, not inside a name: a path,
// a file, tag, branch or package name, an identifier. Near misses and true
// failure lines side by side.
TEST(VcsRecordKitTest, FailureWordsCountAsWordsNotInsideNames) {
  struct Case {
    std::string_view line;
    bool failure;
  };
  // What counts is how the word stands in its line. In "tags: error-pages-1.0" a hyphen ties
  // "error" into a name and it is passed over; in "Ship the error pages" it stands alone and
  // counts, so some harmless lines are kept as failures too. "ConnectionError:" at the end of a
  // dotted name counts, "src/ConnectionError.java" does not.
  const Case cases[] = {
      // Names: a tag, a branch, paths, files, option and package names.
      {"tags: error-pages-1.0", false},
      {"branch nick: fix-abort-button", false},
      {"Auto-merging src/error_handler.rs", false},
      {"modified:   docs/failures.md", false},
      {"?   test_error_handling.py", false},
      {" M  src/error_handler.rs", false},
      {"* [new branch]      fix-abort-button -> fix-abort-button", false},
      {"branch 'fix-abort-button' set up to track 'origin/fix-abort-button'.", false},
      {"A    /tags/error-pages-1.0 (from /trunk:1)", false},
      {"Sending        trunk\\errors\\main.c", false},
      {"fixes bug: https://bugs.example.org/error/12", false},
      {"author: Bob Stone <bob@error.example.org>", false},
      {"use the --mark-conflicts or --allow-conflicts options to apply", false},
      {"Installing libabort-dev (2.1-3)", false},
      {"merging src/conflict_view.c:12:", false},
      // Words of what the line says, beside names or alone.
      {"CONFLICT (content): Merge conflict in src/error_handler.rs", true},
      {"Automatic merge failed; fix conflicts and then commit the result.", true},
      {"error: Your local changes to src/error_handler.rs would be overwritten", true},
      {"fatal: 'fix-abort-button' is not a commit", true},
      {"bzr: ERROR: Not a branch: \"/srv/error-pages/\".", true},
      {"src/main.c:12: error: expected ';'", true},
      {"warning: LF will be replaced by CRLF in docs/failures.md", true},
      {"Permission denied (publickey).", true},
      {"merge failed", true},
      {"Build failed.", true},
      {"hint: or run \"git merge --abort\"", true},
      {"!CONFLICT:src/main.rs", true},
      {"Can't clobber writable file //depot/main/error_handler.c", true},
      {"svn: E155004: Run 'svn cleanup' on trunk/error-pages", true},
      {"Ship the error pages", true},
      // A name that ends in a raised error's name reports it.
      {"error.GitError: manifests var: fatal", true},
      {"requests.exceptions.ConnectionError: HTTPSConnectionPool(host='x')", true},
      {"java.nio.file.AccessDeniedException: /srv/repo", true},
      {"src/ConnectionError.java", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_failure_line(c.line), c.failure) << c.line;
}

TEST(VcsRecordKitTest, PathTest) {
  struct Case {
    std::string_view token;
    bool path;
  };
  const Case cases[] = {
      {"src/main.c", true},    {"\"a\\b\"", true},      {"deps.lock", true},   {"lib.so", true},
      {"notes.txt", true},     {"...", true},           {".", false},          {".gitignore", false},
      {".git/config", true},   {"README", false},       {"1.2.3", false},      {"a@b.c", false},
      {"f(x).c", false},       {"a=b", false},          {"http://x/y", false}, {"", false},
      {"two words.c", false},  {". x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_vcs_path(c.token), c.path) << c.token;
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin::kit
