// The glab client's AI-compact functions: dispatch, the generic line filter,
// merge-request and issue listings, views and creation reports.
#include "plugins/vcs_glab_plugin/methods.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../plugin_harness.hpp"
#include "../vcs_gh_plugin/hosting_test_support.hpp"

namespace quellarix::plugins::vcs_glab_plugin::methods {
namespace {

using test_support::CaseName;
using vcs_gh_plugin::testing::hosting_capabilities;
using vcs_gh_plugin::testing::no_capabilities;

// One row for the two parameterised suites below: an input line and the text its parser must
// return. An empty optional means the parser refuses the line; the list compactors then keep such
// a row as it stands instead of losing it.
struct RowCase {
  const char* name;
  std::string_view input;
  std::optional<std::string_view> output;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name when a
// parameter fails; without it the report would show the struct's raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

TEST(GlabEntryTest, FiftyBytesIsWhereCompactionStarts) {
  // The parts are 17 + 14 + 18 = 49 bytes. The ruler is long enough for the line filter to drop,
  // so getting the text back whole, final line feed included, shows that no pass ran. One more "="
  // makes 50 bytes, and both entry points then drop the ruler.
  const std::string short_text = "glab mr merge 12\n" + std::string(14, '=') + "\nMerged into main\n";
  ASSERT_EQ(short_text.size(), 49u);
  EXPECT_EQ(compact_glab_log_for_ai(short_text, hosting_capabilities()), short_text);
  const std::string long_text = "glab mr merge 12\n" + std::string(15, '=') + "\nMerged into main\n";
  EXPECT_EQ(compact_glab_log_for_ai(long_text, hosting_capabilities()), "glab mr merge 12\nMerged into main");
  EXPECT_EQ(compact_glab_other_for_ai(long_text, hosting_capabilities()), "glab mr merge 12\nMerged into main");
}

TEST(GlabEntryTest, TheEchoedCommandPicksTheCompactor) {
  // The same listing goes through twice. With the hosting capabilities the echoed "glab mr list"
  // is recognised and the row is parsed into tagged fields; without them the generic filter runs,
  // which drops the column header but leaves the row unparsed.
  const std::string_view listing = "glab mr list\nID TITLE BRANCH\n!12 Fix login [opened] dev1 2024-05-01\n";
  EXPECT_EQ(compact_glab_dispatch(listing, hosting_capabilities()),
            "glab mr list\n!12 ST:opened OW:@dev1 Fix login 2024-05-01");
  EXPECT_EQ(compact_glab_dispatch(listing, no_capabilities()),
            "glab mr list\n!12 Fix login [opened] dev1 2024-05-01");
}

TEST(GlabEntryTest, AResultOfTheCommandAloneGivesTheInputBack) {
  // Well over 50 bytes, so compaction does run. It drops the progress line and the URL line, which
  // would leave nothing but the echoed command; a result that says so little is discarded and the
  // input returned.
  const std::string_view text =
      "glab mr create\nCreating merge request for feature into main\nURL: https://gitlab.com/g/p/-/merge_requests/1\n";
  EXPECT_EQ(compact_glab_log_for_ai(text, hosting_capabilities()), text);
}

TEST(GlabGenericTest, FiltersLineByLine) {
  // What each line meets: a failure line gains "!" unless it already opens with one; a check mark
  // is stripped, so a lone mark leaves an empty line; URL, link and plain "Created:" lines go.
  // "Created: error in job" holds a failure word and stays, unmarked. A ruler goes from ten
  // characters on, so the nine dashes survive. A column header must be wholly upper or wholly
  // lower case to be dropped.
  EXPECT_EQ(compact_glab_generic("glab mr merge 12\nglab mr list\nError: rejected by hook\n! push failed\n"
                                 "\u2713 Merged\n\u2713\nURL: x\nurl: y\nhttps://gitlab.com/x\nCreated: 3 days ago\n"
                                 "Created: error in job\n---------\n----------\nID TITLE BRANCH\nname status author\n"
                                 "ID Title Branch\ncreated merge request !3\n"),
            "glab mr merge 12\nglab mr list\n!Error: rejected by hook\n! push failed\nMerged\n\n"
            "Created: error in job\n---------\nID Title Branch");
}

TEST(GlabLineTest, Tests) {
  EXPECT_TRUE(is_glab_table_header("ID TITLE BRANCH"));
  EXPECT_TRUE(is_glab_table_header("name status author"));
  EXPECT_FALSE(is_glab_table_header("ID Title Branch"));
  EXPECT_FALSE(is_glab_table_header("NAME STATUS"));
  // A failure word overrules the noise label, even inside a longer word such as "fatal-bug".
  EXPECT_TRUE(is_glab_view_noise("Labels: x"));
  EXPECT_FALSE(is_glab_view_noise("Labels: fatal-bug"));
  // "Changes:" ends a description when it stands alone, "Expected:" also with text after it,
  // except where that text holds "error": such a line stays part of the description.
  EXPECT_TRUE(is_glab_desc_boundary("Changes:"));
  EXPECT_TRUE(is_glab_desc_boundary("Expected: it works"));
  EXPECT_FALSE(is_glab_desc_boundary("Expected: no error"));
  EXPECT_FALSE(is_glab_desc_boundary("Changes: 3"));
}

class GlabIdTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(GlabIdTest, ReadsAnUnsigned32BitNumber) { EXPECT_EQ(parse_glab_mr_id(GetParam().input), GetParam().output); }

// The number must fit 32 bits: 4294967295 is 2^32 - 1 and passes, one more is refused rather than
// wrapped. A plus sign before the digits is accepted and copied to the result, and text after the
// number is cut off.
INSTANTIATE_TEST_SUITE_P(Cases, GlabIdTest,
                         ::testing::Values(RowCase{"largest", "!4294967295", "!4294967295"},
                                           RowCase{"overflow", "!4294967296", std::nullopt},
                                           RowCase{"plus_kept", "!+7 title", "!+7"},
                                           RowCase{"bang_alone", "!", std::nullopt},
                                           RowCase{"plus_alone", "!+", std::nullopt},
                                           RowCase{"letters", "!abc", std::nullopt}),
                         CaseName{});

class GlabMrRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(GlabMrRowTest, ReadsOneRow) { EXPECT_EQ(parse_glab_mr_row(GetParam().input), GetParam().output); }

// The row is read from its end: a date if there is one, then the owner, then a bracketed state;
// what remains is the title. A missing state becomes "ST:?". With no title left, its two
// surrounding spaces remain, hence the double space in "empty_title".
INSTANTIATE_TEST_SUITE_P(
    Cases, GlabMrRowTest,
    ::testing::Values(
        RowCase{"dated", "!12 Fix login [opened] dev1 2024-05-01", "!12 ST:opened OW:@dev1 Fix login 2024-05-01"},
        RowCase{"no_state", "!7 Update docs dev2", "!7 ST:? OW:@dev2 Update docs"},
        RowCase{"empty_title", "!5 dev1 2024-05-01", "!5 ST:? OW:@dev1  2024-05-01"},
        RowCase{"no_bang", "12 Fix login dev1", std::nullopt}),
    CaseName{});

TEST(GlabListTest, MergeRequestsAndIssues) {
  // The count line and the row without "!" are not parsed but stay; the ten-character ruler goes.
  EXPECT_EQ(compact_glab_mr_list("glab mr list\nShowing 2 open merge requests\n==========\n"
                                 "!12 Fix login [opened] dev1 2024-05-01\n12 Fix login dev1\n"),
            "glab mr list\nShowing 2 open merge requests\n!12 ST:opened OW:@dev1 Fix login 2024-05-01\n12 Fix login dev1");
  // Issue columns are also taken from the end: state, author, assignee, label. A "-" leaves its
  // field out, and an assignee equal to the author is not repeated. Row 43 has neither title nor
  // label, so its record ends in a space. A row that already opens with "#" is not parsed and
  // stays as it is.
  EXPECT_EQ(compact_glab_issue_list("glab issue list\nID TITLE LABELS\n42 Crash on start ui - dev3 open\n"
                                    "42 Crash on start ui dev4 dev3 open\n42 Crash on start ui dev3 dev3 open\n"
                                    "43 - - dev3 closed\n#42 Crash on start ui - dev3 open\n"),
            "glab issue list\n#42 ST:open OW:@dev3 Crash on start LB:ui\n"
            "#42 ST:open OW:@dev3 Crash on start LB:ui AS:@dev4\n#42 ST:open OW:@dev3 Crash on start LB:ui\n"
            "#43 ST:closed OW:@dev3 \n#42 Crash on start ui - dev3 open");
}

TEST(GlabViewTest, MergeRequestFieldsAndDescription) {
  // "!123" sets the number and the later "!12: title" does not replace it. "Expected: no error" is
  // no boundary, so it joins the description; "Actual: it breaks" ends it and "after" is lost. The
  // URL line still counts as a field after that point.
  EXPECT_EQ(compact_glab_mr_view("glab mr view 12\n!123\n!abc\nStatus: merged\nAuthor: Build Bot <bot>\n"
                                 "Source: feature -> main\nReviewers: rev1 (First Reviewer), rev2\nLabels: x\n"
                                 "Milestone: y\nPipeline: passed\n!12: title\nDescription:\nFirst line\n"
                                 "Expected: no error\nActual: it breaks\nafter\n"
                                 "Web URL: https://gitlab.com/g/p/-/merge_requests/12\n"),
            "glab mr view 12\n!123 ST:merged OW:@Build Bot BR:feature->main RV:rev1,rev2 URL:gl:g/p/-/merge_requests/12\n"
            "DESC: First line Expected: no error");
}

TEST(GlabViewTest, IssueFieldsKeepFailures) {
  // Fields follow the input order, so the assignee precedes "!77", while the alert moves above
  // them. No "Description:" heading is needed for the last line to become the description.
  EXPECT_EQ(compact_glab_issue_view("glab issue view 4\nAssignee: dev4\n!77\nPipeline failed: job 3\n"
                                    "Fatal crash on start\n"),
            "glab issue view 4\n!Pipeline failed: job 3\nAS:@dev4 !77\nDESC: Fatal crash on start");
}

// A line a compactor drops stays, in its alert form, when it is a failure
// line by the backend kit's rule; "error" without a colon raises no alert on
// a line the pass keeps anyway.
TEST(GlabDroppedLinesTest, KeepFailures) {
  EXPECT_EQ(compact_glab_generic("glab ci view\nLabels: cannot load\nURL: access denied\n"
                                 "https://gitlab.com/x could not be opened\n"
                                 "merge request created, but failed to assign\n"),
            "glab ci view\n!Labels: cannot load\n!URL: access denied\n!https://gitlab.com/x could not be opened\n"
            "!merge request created, but failed to assign");
  // "Expected: cannot be empty" ends the description, unlike "Expected: no error" above, and is
  // then saved as an alert. Alerts keep their input order ahead of the field line.
  EXPECT_EQ(compact_glab_mr_view("glab mr view 12\nStatus: open\nUpdated: cannot read\nDescription:\nFirst line\n"
                                 "Expected: cannot be empty\nActual: refused\n"),
            "glab mr view 12\n!Updated: cannot read\n!Expected: cannot be empty\n!Actual: refused\nST:open\n"
            "DESC: First line");
  EXPECT_EQ(compact_glab_mr_create("glab mr create\nCreating merge request failed: no branch\nURL: x\n"),
            "glab mr create\n!Creating merge request failed: no branch");
  // A column header is normally dropped; the word "WARNING" in it is enough to keep it as an
  // alert.
  EXPECT_EQ(compact_glab_issue_list("glab issue list\nID TITLE WARNING\n42 Crash on start ui - dev3 open\n"),
            "glab issue list\n!ID TITLE WARNING\n#42 ST:open OW:@dev3 Crash on start LB:ui");
}

TEST(GlabCreateTest, KeepsTheResult) {
  // Both wordings of the result shrink to "A:" and the number. The progress line and the links go,
  // and an unknown line stays without its check mark.
  EXPECT_EQ(compact_glab_mr_create("glab mr create\nCreating merge request for feature into main in g/p\n"
                                   "Merge request created: !9\nCreated merge request !10\nURL: x\n"
                                   "https://gitlab.com/g/p/-/merge_requests/9\n\u2713 other\n"),
            "glab mr create\nA:!9\nA:!10\nother");
  EXPECT_EQ(compact_glab_issue_create("glab issue create\nCreated issue: #4\nCreated issue #5\nURL: y\n"),
            "glab issue create\nA:#4\nA:#5");
}

}  // namespace
}  // namespace quellarix::plugins::vcs_glab_plugin::methods
