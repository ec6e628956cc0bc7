/*
 * Checks that a SARIF log is condensed into a count line, finding lines and a rule tally, and that
 * text which cannot be read as such a log comes back unchanged. Small builders assemble JSON from
 * raw fragments, the first line of the condensed text is cut off, and the rest is compared with
 * exact expected lines. Strings built at namespace scope feed the parameterised cases, while size
 * limits, refusals and the marker check have tests of their own.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/artifact_summary_plugin/methods.hpp"
#include "../plugin_harness.hpp"
#include "fixture.hpp"

namespace quellarix::plugins::artifact_summary_plugin::methods {
namespace {

using test_support::TextCase;

// A SARIF log around the given runs, pretty enough to have an anchor line.
std::string sarif_log(const std::string& runs) {
  // The line break right after the brace makes "{" the whole first line, which summary_of cuts
  // off. The schema value supplies the word sarif, without which a log lacking any ruleId would
  // not be recognised.
  return "{\n\"version\": \"2.1.0\", \"$schema\": \"sarif\",\n\"runs\": [" + runs + "]\n}";
}

std::string run_with(const std::string& tool, const std::string& results,
                     const std::string& invocations = "") {
  std::string run = "{\"tool\": {\"driver\": {\"name\": \"" + tool + "\"}}, \"results\": [" + results + "]";
  // An empty fragment leaves the member out altogether, which is why the summaries of such runs
  // carry no inv= field.
  if (!invocations.empty()) run += ", \"invocations\": [" + invocations + "]";
  return run + "}";
}

// Everything after the anchor line.
std::string summary_of(const std::string& log) {
  const std::string out = compact_artifact_summary(log);
  const size_t nl = out.find('\n');
  // A refused log comes back with its own line breaks, so the placeholder appears only when the
  // output is a single line.
  return nl == std::string::npos ? "<no summary>" : out.substr(nl + 1);
}

TEST(SarifSummaryTest, ReportsTheClangAnalyzerLogOfThisMachine) {
  EXPECT_EQ(compact_artifact_summary(test_fixture::read("clang/clang_analyzer.sarif")),
            "{\n"
            "SARIF|SUMMARY|runs=1 results=2 error=0 warning=2 note=0 none=0 tools=clang\n"
            "!SARIF|RESULT|level=warning rule=core.DivideZero loc=file:///tmp/artfx/demo2.c:8 msg=Division by zero\n"
            "!SARIF|RESULT|level=warning rule=unix.Malloc loc=file:///tmp/artfx/demo2.c:13 "
            "msg=Potential leak of memory pointed to by 'q'\n"
            "SARIF|RULES|core.DivideZero=1,unix.Malloc=1");
}

TEST(SarifSummaryTest, EmptyRunsGiveACountOfNothing) {
  // The odd tool, results and sarif members are there to satisfy the marker check. Without runs
  // there is no tool name, hence tools=?, and without results the RULES line is left out.
  const std::string log = "{\n\"runs\": [], \"tool\": 1, \"results\": [], \"sarif\": true\n}";
  EXPECT_EQ(compact_artifact_summary(log),
            "{\nSARIF|SUMMARY|runs=0 results=0 error=0 warning=0 note=0 none=0 tools=?");
}

class SarifSummaryLinesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SarifSummaryLinesTest, WritesTheSummaryLines) {
  EXPECT_EQ(summary_of(std::string(GetParam().input)), GetParam().output);
}

const std::string kToolsOnce = sarif_log(run_with("a", "") + "," + run_with("a", "") + "," + run_with("b", ""));
// One of four invocations counts as failed: the string "false" and the missing flag do not, giving
// inv=4 exec=fail:1. The line break and repeated blanks in the command shrink to single blanks, so
// it stays on one summary line.
const std::string kInvocations = sarif_log(run_with(
    "t", "",
    "{\"executionSuccessful\": true}, {\"executionSuccessful\": false, \"commandLine\": \"lint\\n  --all   src\"},"
    "{\"executionSuccessful\": \"false\"}, {}"));
const std::string kAllOk = sarif_log(run_with("t", "", "{\"executionSuccessful\": true}"));
// A missing level and the number 3 both fall back to warning. "Warning!" is printed as warning!
// yet counted as a warning, so the six results split into 1 error, 3 warnings, 1 note and 1 none.
// Rule ids keep their case: R1 is tallied twice and r1 once.
const std::string kLevels = sarif_log(run_with(
    "t",
    "{\"ruleId\": \"R1\"}, {\"level\": \"Error\", \"ruleId\": \"R1\"}, {\"level\": \"Warning!\"},"
    "{\"level\": \"note\", \"ruleId\": \"r1\"}, {\"level\": \"none\"}, {\"level\": 3}"));
// The first result has a line but no address in its first location, so it shows ?:7 and the x.c of
// its second location is ignored. Start lines of 7.0, -1 and 1e2 are not shown. Markdown serves
// when the text is missing or, like the number 5, not a string.
const std::string kLocations = sarif_log(run_with(
    "t",
    "{\"ruleId\": \"R\", \"message\": {\"text\": \"  a   b \"}, \"locations\": [{\"physicalLocation\": "
    "{\"region\": {\"startLine\": 7}}}, {\"physicalLocation\": {\"artifactLocation\": {\"uri\": \"x.c\"}}}]},"
    "{\"ruleId\": \"R\", \"message\": {\"markdown\": \"**m**\"}, \"locations\": [{\"physicalLocation\": "
    "{\"artifactLocation\": {\"uri\": \"b.c\"}, \"region\": {\"startLine\": 7.0}}}]},"
    "{\"ruleId\": \"R\", \"message\": {\"text\": 5, \"markdown\": \"md\"}, \"locations\": [{\"physicalLocation\": "
    "{\"region\": {\"startLine\": -1}}}]},"
    "{\"ruleId\": \"R\", \"locations\": [], \"message\": {\"text\": \"x\"}},"
    "{\"ruleId\": \"R\", \"locations\": [{\"physicalLocation\": {\"region\": {\"startLine\": 1e2}}}]}"));

INSTANTIATE_TEST_SUITE_P(
    Cases, SarifSummaryLinesTest,
    ::testing::Values(
        TextCase{"tool_names_once_in_order_of_appearance", kToolsOnce,
                 "SARIF|SUMMARY|runs=3 results=0 error=0 warning=0 note=0 none=0 tools=a,b"},
        TextCase{"failed_invocations_only_on_boolean_false", kInvocations,
                 "SARIF|SUMMARY|runs=1 results=0 error=0 warning=0 note=0 none=0 tools=t inv=4 exec=fail:1\n"
                 "!SARIF|EXEC|cmd=lint --all src"},
        TextCase{"all_invocations_ok", kAllOk,
                 "SARIF|SUMMARY|runs=1 results=0 error=0 warning=0 note=0 none=0 tools=t inv=1 exec=ok"},
        TextCase{"levels_lower_cased_and_counted", kLevels,
                 "SARIF|SUMMARY|runs=1 results=6 error=1 warning=3 note=1 none=1 tools=t\n"
                 "!SARIF|RESULT|level=warning rule=R1 loc=? msg=\n"
                 "!SARIF|RESULT|level=error rule=R1 loc=? msg=\n"
                 "!SARIF|RESULT|level=warning! rule=unknown loc=? msg=\n"
                 "!SARIF|RESULT|level=note rule=r1 loc=? msg=\n"
                 "!SARIF|RESULT|level=none rule=unknown loc=? msg=\n"
                 "!SARIF|RESULT|level=warning rule=unknown loc=? msg=\n"
                 "SARIF|RULES|unknown=3,R1=2,r1=1"},
        TextCase{"first_location_address_and_integer_start_line", kLocations,
                 "SARIF|SUMMARY|runs=1 results=5 error=0 warning=5 note=0 none=0 tools=t\n"
                 "!SARIF|RESULT|level=warning rule=R loc=?:7 msg=a b\n"
                 "!SARIF|RESULT|level=warning rule=R loc=b.c msg=**m**\n"
                 "!SARIF|RESULT|level=warning rule=R loc=? msg=md\n"
                 "!SARIF|RESULT|level=warning rule=R loc=? msg=x\n"
                 "!SARIF|RESULT|level=warning rule=R loc=? msg=\n"
                 "SARIF|RULES|R=5"}),
    test_support::CaseName{});

TEST(SarifSummaryTest, BoundsFindingsCommandsAndRules) {
  std::string results;
  // Rules r0..r7 with counts 1, 2, ..., 8, spread over 36 results; plus a
  // tie at the top of the list.
  for (int rule = 0; rule < 8; ++rule) {
    for (int n = 0; n <= rule; ++n) {
      if (!results.empty()) results += ",";
      results += "{\"ruleId\": \"r" + std::to_string(rule) + "\", \"level\": \"error\"}";
    }
  }
  // Without a level these eight count as warnings, which makes 36 + 8 = 44 results. Rule q ties
  // with r7 at 8 but comes later in the log, so its place ahead of r7 shows that ties do not
  // follow the order of appearance.
  for (int n = 0; n < 8; ++n) results += ",{\"ruleId\": \"q\"}";
  std::string invocations;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) invocations += ",";
    invocations += "{\"executionSuccessful\": false, \"commandLine\": \"cmd" + std::to_string(i) + "\"}";
  }
  const std::string out = summary_of(sarif_log(run_with("t", results, invocations)));
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "SARIF|SUMMARY|runs=1 results=44 error=36 warning=8 note=0 none=0 tools=t inv=4 exec=fail:4");
  // The limits cut the listed lines, not the totals: 12 findings are shown out of 44, and the
  // third failed command but not the fourth, while exec=fail still says 4.
  EXPECT_EQ(core::text::count_occurrences(out, "!SARIF|RESULT|"), 12u);
  EXPECT_NE(out.find("!SARIF|EXEC|cmd=cmd2\n"), std::string::npos);
  EXPECT_EQ(out.find("cmd=cmd3"), std::string::npos);
  // Six of the nine rules are listed; r2, r1 and r0 with counts 3, 2 and 1 fall off the end.
  EXPECT_TRUE(out.ends_with("\nSARIF|RULES|q=8,r7=8,r6=7,r5=6,r4=5,r3=4")) << out;
}

TEST(SarifSummaryTest, LongMessagesAndCommandsAreCut) {
  const std::string long_text(300, 'm');
  const std::string out = summary_of(sarif_log(run_with(
      "t", "{\"message\": {\"text\": \"" + long_text + "\"}}",
      "{\"executionSuccessful\": false, \"commandLine\": \"" + long_text + "\"}")));
  // The dots come on top of the limits of 260 and 180 characters, so the cut pieces are 263 and
  // 183 long.
  EXPECT_NE(out.find("cmd=" + std::string(260, 'm') + "...\n"), std::string::npos);
  EXPECT_NE(out.find("msg=" + std::string(180, 'm') + "...\n"), std::string::npos);
}

class SarifUnreadableTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SarifUnreadableTest, GivesTheTextBack) {
  // The input is itself the expected text, so the output field of these cases stays empty.
  EXPECT_EQ(compact_artifact_summary(GetParam().input), GetParam().input);
}

// The first four inputs carry the markers and are turned down for their shape. In no_runs_member
// the word "runs" is a string inside an array, enough for the marker check but not a member.
INSTANTIATE_TEST_SUITE_P(
    Cases, SarifUnreadableTest,
    ::testing::Values(
        TextCase{"json_followed_by_a_log_line", "{\n\"runs\": [], \"tool\": {}, \"results\": [], \"ruleId\": 1\n}\n"
                                                "INFO scan done", ""},
        TextCase{"runs_not_an_array", "{\n\"runs\": {}, \"tool\": {}, \"results\": [], \"sarif\": 1\n}", ""},
        TextCase{"top_level_array", "[\n{\"runs\": [], \"tool\": {}, \"results\": [], \"sarif\": 1}\n]", ""},
        TextCase{"no_runs_member", "{\n\"run\": [\"runs\"], \"tool\": {}, \"results\": [], \"sarif\": 1\n}", ""},
        TextCase{"missing_marker", "{\n\"runs\": [], \"tool\": {}, \"results\": []\n}", ""}),
    test_support::CaseName{});

TEST(SarifUnreadableTest, RefusesNestingBeyondTheReaderLimit) {
  // The brackets are balanced, so the JSON is well formed and depth alone must cause the refusal.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string log = "{\n\"runs\": [{\"tool\": " + deep + ", \"results\": []}], \"sarif\": 1\n}";
  EXPECT_EQ(compact_artifact_summary(log), log);
}

// The bare word sarif is enough as the fourth marker, whereas ruleid and runs must stand in
// quotes.
TEST(SarifLooksLikeTest, NeedsTheFourMarkers) {
  EXPECT_TRUE(looks_like_sarif("\"runs\" \"tool\" \"results\" sarif"));
  EXPECT_TRUE(looks_like_sarif("\"runs\" \"tool\" \"results\" \"ruleid\""));
  EXPECT_FALSE(looks_like_sarif("\"runs\" \"tool\" \"results\" ruleid"));
  EXPECT_FALSE(looks_like_sarif("runs \"tool\" \"results\" sarif"));
  EXPECT_FALSE(looks_like_sarif("\"runs\" \"tool\" sarif"));
}

}  // namespace
}  // namespace quellarix::plugins::artifact_summary_plugin::methods
