/*
 * Checks the CloudFormation compaction at two levels. Direct calls to compact_cloudformation fix
 * its output layout: the first line, a line of status counts, the body, then error lines. Calls
 * through PluginHarness add what the plugin puts around it, namely detection, the removal of
 * escape sequences, the final line end and the rule that a rewrite longer than its input is not
 * used. The cases share no state; event_lines and the describe-stack-events table supply the
 * longer inputs.
 */
#include "plugins/cloudformation_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../plugin_harness.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "plugins/cloudformation_plugin/methods.hpp"

namespace quellarix::plugins::cloudformation_plugin {
namespace {

using test_support::PluginHarness;

TEST(CloudFormationPluginTest, NameAndPriority) {
  CloudFormationPlugin p;
  EXPECT_EQ(p.name(), "cloudformation");
  EXPECT_EQ(p.priority(), 93);
  EXPECT_TRUE(p.next_plugins().empty());
}

TEST(CloudFormationPluginTest, Detection) {
  CloudFormationPlugin p;
  PluginHarness h;
  // Typed as an optional so that each result compares directly with either a score or
  // std::nullopt. The score is the same wherever the match stands and whatever its case.
  const std::optional<float> hit = 0.9f;
  EXPECT_EQ(h.detect(p, ""), std::nullopt);
  // CREATE_COMPLETE alone is no sign of CloudFormation, although compaction counts it as a status
  // once the text is accepted.
  EXPECT_EQ(h.detect(p, "CREATE_COMPLETE only"), std::nullopt);
  EXPECT_EQ(h.detect(p, "$ AWS CloudFormation deploy"), hit);
  EXPECT_EQ(h.detect(p, "x Create_In_Progress y"), hit);
  EXPECT_EQ(h.detect(p, "UPDATE_ROLLBACK_COMPLETE"), hit);
  // Only ASCII letters fold: a long s is not an "s".
  EXPECT_EQ(h.detect(p, "create_in_progre\xC5\xBFs"), std::nullopt);
}

TEST(CompactCloudFormationTest, CountsStatusesAndKeepsEventLines) {
  // Counts are sorted by status name, not by appearance: CREATE_IN_PROGRESS comes first in the
  // input but second in the EVENTS line. The input's last line end is not written here.
  EXPECT_EQ(compact_cloudformation("Stack events\nx CREATE_IN_PROGRESS y\nx CREATE_COMPLETE y\n"),
            "Stack events\nEVENTS: CREATE_COMPLETE=1 CREATE_IN_PROGRESS=1\n"
            "x CREATE_IN_PROGRESS y\nx CREATE_COMPLETE y");
}

// With nothing counted, no EVENTS line is written. The three blanks folded to one show that the
// first status line was handled as body text.
TEST(CompactCloudFormationTest, StatusAtLineEndIsNoEvent) {
  // No white space after the status word: an ordinary line, then an error line.
  EXPECT_EQ(compact_cloudformation("head\nstack   CREATE_COMPLETE\nstack UPDATE_ROLLBACK\n"),
            "head\nstack CREATE_COMPLETE\nstack UPDATE_ROLLBACK");
}

// The status matches in any case and is counted under its upper-case name, while the line keeps
// its own spelling. It also holds the word rollback, so a second copy among the error lines would
// show up here.
TEST(CompactCloudFormationTest, LowerCaseRollbackIsCountedAndWrittenOnce) {
  EXPECT_EQ(compact_cloudformation("head\nx update_rollback_complete   y\n"),
            "head\nEVENTS: UPDATE_ROLLBACK_COMPLETE=1\nx update_rollback_complete y");
}

// Only the outer blanks of an error line are trimmed, whereas "plain   line" is folded and moves
// ahead of it.
TEST(CompactCloudFormationTest, ErrorLinesFollowTheBodyWithInnerBlanksKept) {
  EXPECT_EQ(compact_cloudformation("head\n  Error:   access   denied  \nplain   line\n"),
            "head\nplain line\nError:   access   denied");
}

// Rules made of dashes, with or without bars, are dropped; a rule with plus signs stays, as in the
// full table below.
TEST(CompactCloudFormationTest, BordersAndBlankLinesVanish) {
  EXPECT_EQ(compact_cloudformation("head\n|------|------|\n-----\n\n+------+\nrow  one\n"),
            "head\n+------+\nrow one");
}

// A repeat of the first line does not count as body, so the fallback runs and lists each line that
// is not blank, even the border that is otherwise dropped. Text with blank lines only comes back
// untouched.
TEST(CompactCloudFormationTest, AnchorOnlyTextListsItsLinesTwice) {
  EXPECT_EQ(compact_cloudformation("  head  \nhead\n|--|\n"), "head\nhead\nhead\n|--|");
  EXPECT_EQ(compact_cloudformation("\n \n"), "\n \n");
  EXPECT_EQ(compact_cloudformation("one line"), "one line\none line");
}

// Numbers start at 0, so the line of Resource79 is the eightieth. The word after the status
// matters: a status at the line end would not count as an event.
std::string event_lines(std::string_view status, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.append("Resource").append(std::to_string(i)).append(" ").append(status).append(" reason\n");
  }
  return out;
}

TEST(CompactCloudFormationTest, BodyIsCutAfterEightyLines) {
  // The first line is not part of the eighty: Resource0 to Resource79 fill the body. The count
  // still says 100, so events cut from the body are not lost from the total.
  const std::string text = "head\n" + event_lines("CREATE_COMPLETE", 100);
  const std::string out = compact_cloudformation(text);
  EXPECT_NE(out.find("EVENTS: CREATE_COMPLETE=100\n"), std::string::npos);
  EXPECT_NE(out.find("Resource79 CREATE_COMPLETE reason"), std::string::npos);
  EXPECT_EQ(out.find("Resource80 "), std::string::npos);
}

TEST(CompactCloudFormationTest, FailedEventsPastTheBodyAreCappedButErrorLinesStay) {
  // Eighty completed events fill the body exactly, which pushes all twelve failed ones past it.
  // Both runs number from 0, so the searches below need the status word to tell one Resource7 from
  // the other.
  std::string text = "head\n" + event_lines("CREATE_COMPLETE", 80) + event_lines("CREATE_FAILED", 12);
  for (int i = 0; i < 10; ++i) text.append("fatal: problem ").append(std::to_string(i)).append("\n");
  const std::string out = compact_cloudformation(text);
  EXPECT_NE(out.find("EVENTS: CREATE_COMPLETE=80 CREATE_FAILED=12\n"), std::string::npos);
  // The first eight failed events are written after the body; the rest are
  // stood for by their count.
  EXPECT_NE(out.find("Resource7 CREATE_FAILED reason"), std::string::npos);
  EXPECT_EQ(out.find("Resource8 CREATE_FAILED reason"), std::string::npos);
  // Error lines that no count stands for are all kept, in order.
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(out.find("fatal: problem " + std::to_string(i)), std::string::npos) << i;
  }
  // This comparison would also hold if the last line were missing, since npos is the largest
  // value; the loop above has to prove its presence first.
  EXPECT_LT(out.find("fatal: problem 0"), out.find("fatal: problem 9"));
}

constexpr std::string_view kDescribeStackEvents =
    "$ aws cloudformation describe-stack-events --stack-name web --output table\n"
    "-----------------------------------------------------------------------------------------------\n"
    "|                                    DescribeStackEvents                                       |\n"
    "+--------------------------+----------------------+---------------------------------------------+\n"
    "|  LogicalResourceId       |  ResourceStatus      |  ResourceStatusReason                       |\n"
    "+--------------------------+----------------------+---------------------------------------------+\n"
    "|  web                     |  ROLLBACK_COMPLETE   |  None                                       |\n"
    "|  AppBucket               |  DELETE_COMPLETE     |  None                                       |\n"
    "|  AppBucket               |  CREATE_FAILED       |  web-assets already exists                  |\n"
    "|  AppBucket               |  CREATE_IN_PROGRESS  |  None                                       |\n"
    "|  web                     |  CREATE_IN_PROGRESS  |  User Initiated                             |\n"
    "+--------------------------+----------------------+---------------------------------------------+\n";

TEST(CloudFormationPluginTest, CompressesAStackEventTable) {
  CloudFormationPlugin p;
  PluginHarness h;
  // The CREATE_FAILED row fits in the body and so is not repeated after it. The input ends with a
  // line end, and the plugin's result does too, unlike the direct calls above.
  const std::string out = h.compress_text(p, kDescribeStackEvents);
  EXPECT_EQ(out,
            "$ aws cloudformation describe-stack-events --stack-name web --output table\n"
            "EVENTS: CREATE_FAILED=1 CREATE_IN_PROGRESS=2 DELETE_COMPLETE=1 ROLLBACK_COMPLETE=1\n"
            "| DescribeStackEvents |\n"
            "+--------------------------+----------------------+---------------------------------------------+\n"
            "| LogicalResourceId | ResourceStatus | ResourceStatusReason |\n"
            "+--------------------------+----------------------+---------------------------------------------+\n"
            "| web | ROLLBACK_COMPLETE | None |\n"
            "| AppBucket | DELETE_COMPLETE | None |\n"
            "| AppBucket | CREATE_FAILED | web-assets already exists |\n"
            "| AppBucket | CREATE_IN_PROGRESS | None |\n"
            "| web | CREATE_IN_PROGRESS | User Initiated |\n"
            "+--------------------------+----------------------+---------------------------------------------+\n");
}

TEST(CloudFormationPluginTest, CompressStripsEscapesAndNeverExpands) {
  CloudFormationPlugin p;
  PluginHarness h;
  // Anchor only: the fallback lists the lines again, longer than the input.
  EXPECT_EQ(h.compress_text(p, "cloudformation\ncloudformation\n"), "cloudformation\ncloudformation\n");
  // Escape sequences go before the lines are read; the rewrite is measured
  // against the slice as it came, escapes included.
  const std::string coloured = "\x1b[1m" + std::string(kDescribeStackEvents) + "\x1b[0m";
  // The coloured text ends with an escape sequence instead of a line end, so its result lacks the
  // final "\n" and is one byte shorter than this one.
  const std::string plain = h.compress_text(p, kDescribeStackEvents);
  EXPECT_EQ(h.compress_text(p, coloured), plain.substr(0, plain.size() - 1));
}

// The dictionary is empty, so nothing can be replaced: an EVENTS line is not turned back into
// events, and the "\r\n" stays as it is.
TEST(CloudFormationPluginTest, DecompressExpandsKnownReferencesOnly) {
  CloudFormationPlugin p;
  core::dictionary_engine::Dictionary dict;
  EXPECT_EQ(test_support::restore_text("EVENTS: A_B=1\r\nno refs", dict), "EVENTS: A_B=1\r\nno refs");
}

}  // namespace
}  // namespace quellarix::plugins::cloudformation_plugin
