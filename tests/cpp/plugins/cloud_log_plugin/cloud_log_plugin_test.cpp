// The cloud log plugin as the pipeline sees it: the line collection,
// detection and its gate, the record lines, access summaries, multi-line CSV
// exports, compress, unwrap and peel_document.
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"
#include "cloud_log_test_support.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::cloud_log_plugin {
namespace {

using methods::CloudRecord;
using Strings = std::vector<std::string>;
using test_support::PluginHarness;

using tests::plugin;
using tests::rec;

// Runs the whole plugin through the harness and checks the shape of the result before taking the
// first token's text. An empty token list reads as an empty string, which lets the tests compare
// blank input with its output directly.
std::string compress(std::string_view text) {
  PluginHarness h;
  const core::plugin::CompressResult result = h.run(plugin(), text);
  test_support::expect_plain_text_result(result, "cloud_log");
  return result.tokens.empty() ? std::string() : std::string(result.tokens[0].str());
}

// The stamps run from .100Z to .600Z within one second. They become equal once the fraction is
// dropped, which is what lets the six lines fold into one.
std::string six_timeouts() {
  std::string text;
  for (int i = 1; i <= 6; ++i) text += "2024-05-01T10:00:00." + std::to_string(i) + "00Z ERROR api-7 db timeout after 30s retrying\n";
  return text;
}

// One echoed command followed by two records, the smallest input here that gives peel_document
// both a command and a count of records for its skin.
constexpr std::string_view kLambdaTail =
    "aws logs tail /aws/lambda/fn --follow\n{\"@message\":\"m1\"}\n{\"@message\":\"m2\"}\n";

// ---- Construction and the trivial operations ----------------------------------

TEST(CloudLogPlugin, NameAndTrivialOperations) {
  const CloudLogPlugin& p = plugin();
  EXPECT_EQ(p.name(), "cloud_log");
  EXPECT_EQ(p.priority(), 41);
  EXPECT_TRUE(p.next_plugins().empty());
  // Folded records cannot be restored, and decompress hands its input back as it is, which fits
  // the Lossy mark.
  EXPECT_EQ(p.fidelity(), core::plugin::Fidelity::Lossy);
  // The text looks like the plugin's own output but mixes in a CRLF and lacks a final newline, so
  // a pass that tidied line ends would show up as a difference.
  const std::string odd = "$CL|META|providers=aws|sources=|records=2\r\n!$CL|REC|msg=x";
  EXPECT_EQ(p.decompress(odd, core::dictionary_engine::Dictionary{}), odd);
  EXPECT_EQ(p.normalize(odd), odd);
}

// ---- Collection ------------------------------------------------------------------

TEST(CloudCollection, EmptyTextGivesNothing) {
  const methods::CloudCollectOutput out = plugin().collect_cloud_records("");
  EXPECT_TRUE(out.command_lines.empty());
  EXPECT_TRUE(out.records.empty());
  EXPECT_TRUE(out.other_lines.empty());
  EXPECT_TRUE(out.sequence.empty());
}

TEST(CloudCollection, CommandKeptRawAndBlankLinesLeaveNoTrace) {
  // Six lines go in and four entries come out: one command and three records. The empty line and
  // the line of spaces add nothing to the sequence, and the command keeps its leading spaces.
  const methods::CloudCollectOutput out = plugin().collect_cloud_records(
      "  aws logs tail /aws/lambda/fn\n\n{\"@message\":\"a\"}\n   \n{\"@message\":\"b\"}\r\n{\"@message\":\"c\"}");
  EXPECT_EQ(out.command_lines, Strings{"  aws logs tail /aws/lambda/fn"});
  ASSERT_EQ(out.records.size(), 3u);
  // The arguments of rec are provider, time, message, source and level, in that order. The message
  // is "b" although its line ended in CRLF.
  EXPECT_EQ(out.records[1], rec("aws", "", "b", std::nullopt, std::nullopt));
  EXPECT_TRUE(out.other_lines.empty());
  EXPECT_EQ(out.sequence.size(), 4u);
}

TEST(CloudCollection, JsonRecordHoldingAPipeAndMessageIsARecord) {
  // The line holds both a pipe and the word message, as a table header would, so it has to be
  // taken as JSON before the table reading can claim it.
  const methods::CloudCollectOutput out =
      plugin().collect_cloud_records(R"({"message":"cache | miss","timestamp":"2024-05-01T10:00:00Z"})");
  ASSERT_EQ(out.records.size(), 1u);
  EXPECT_EQ(out.records[0].message, "cache | miss");
}

TEST(CloudCollection, PrintedTableFieldsByColumnName) {
  // The header row and the dashed rule describe the table and end up neither as records nor as
  // other lines. Values are matched to fields by the header's names, and with no hint of a
  // provider the records are called "cloud".
  const methods::CloudCollectOutput out = plugin().collect_cloud_records(
      "| timestamp            | level | message                  |\n"
      "|----------------------|-------|--------------------------|\n"
      "| 2024-05-01T10:00:00Z | INFO  | worker started           |\n"
      "| 2024-05-01T10:00:05Z | ERROR | message queue unreachable |\n");
  EXPECT_TRUE(out.command_lines.empty());
  EXPECT_TRUE(out.other_lines.empty());
  ASSERT_EQ(out.records.size(), 2u);
  EXPECT_EQ(out.records[0], rec("cloud", "2024-05-01T10:00:00Z", "worker started", std::nullopt, "INFO"));
  // A data row that holds the word message is a record too.
  EXPECT_EQ(out.records[1], rec("cloud", "2024-05-01T10:00:05Z", "message queue unreachable", std::nullopt, "ERROR"));
}

TEST(CloudCollection, HeadersAndHintsNameProviders) {
  const methods::CloudCollectOutput huawei =
      plugin().collect_cloud_records("timestamp,message,logGroupName\nt1,disk full,lg-app\nt2,disk ok,lg-app\n");
  ASSERT_EQ(huawei.records.size(), 2u);
  // The logGroupName column does two jobs: it names the provider for the rows below and supplies
  // their source.
  EXPECT_EQ(huawei.records[0], rec("huawei", "t1", "disk full", "lg-app", std::nullopt));

  const methods::CloudCollectOutput aliyun = plugin().collect_cloud_records(
      "| __time__ | __source__ |\n2024-05-01T10:00:00Z ERROR api-7 db down\n[ERROR] 2024-05-01T10:00:00Z ab-12 x\n");
  ASSERT_EQ(aliyun.records.size(), 3u);
  // This pipe line sets the hint for the lines below and is a record itself, with __source__ as
  // its message and an empty time.
  EXPECT_EQ(aliyun.records[0], rec("aliyun", "", "__source__", std::nullopt, std::nullopt));
  EXPECT_EQ(aliyun.records[1].provider, "aliyun");  // inferred "cloud", hinted
  EXPECT_EQ(aliyun.records[2].provider, "aws");      // a named provider keeps its name

  const methods::CloudCollectOutput replaced = plugin().collect_cloud_records(
      "TimeGenerated,Message\nt1,a b\ntimestamp,message\nt2,c d\n");
  // Both header lines are consumed, so two records remain out of four lines.
  ASSERT_EQ(replaced.records.size(), 2u);
  EXPECT_EQ(replaced.records[0].provider, "azure");
  EXPECT_EQ(replaced.records[1].provider, "cloud");  // the second header cleared the hint
}

TEST(CloudCollection, SequenceKeepsInputOrder) {
  using Kind = methods::CollectedLine::Kind;
  const methods::CloudCollectOutput out =
      plugin().collect_cloud_records("{\"@message\":\"a\"}\nplain\naws logs tail g\n{\"@message\":\"b\"}\n");
  ASSERT_EQ(out.sequence.size(), 4u);
  EXPECT_EQ(out.sequence[0].kind, Kind::Record);
  EXPECT_EQ(out.sequence[1].kind, Kind::Other);
  EXPECT_EQ(out.sequence[1].raw, "plain");
  EXPECT_EQ(out.sequence[2].kind, Kind::Command);
  EXPECT_EQ(out.sequence[3].kind, Kind::Record);
  // The index counts within the line's own kind: this is the fourth entry of the sequence but the
  // second record, hence 1.
  EXPECT_EQ(out.sequence[3].index, 1u);
}

// Unwrapping and peeling read the other lines through the sequence's views:
// a collection that does not copy them sorts every line the same way.
TEST(CloudCollection, ViewedOtherLinesSortAsCopiedOnes) {
  const std::string text =
      "aws logs tail g\nplain one\n{\"@message\":\"a\"}\n\ntimestamp,message\nt1,m1\n| a | b |\nplain two\n";
  const methods::CloudCollectOutput copied = plugin().collect_cloud_records(text);
  const methods::CloudCollectOutput viewed = plugin().collect_cloud_records(text, methods::OtherLines::Viewed);
  EXPECT_EQ(copied.other_lines, (std::vector<std::string>{"plain one", "plain two"}));
  // In Viewed mode the text of an other line is reached through raw. Its index still counts up as
  // in the copying mode, so it must not be used to look into the empty other_lines.
  EXPECT_TRUE(viewed.other_lines.empty());
  EXPECT_EQ(viewed.command_lines, copied.command_lines);
  EXPECT_EQ(viewed.records, copied.records);
  // This has to be fatal, since the loop below indexes both sequences by the size of one.
  ASSERT_EQ(viewed.sequence.size(), copied.sequence.size());
  for (size_t i = 0; i < copied.sequence.size(); ++i) {
    EXPECT_EQ(viewed.sequence[i].kind, copied.sequence[i].kind) << i;
    EXPECT_EQ(viewed.sequence[i].index, copied.sequence[i].index) << i;
    EXPECT_EQ(viewed.sequence[i].raw, copied.sequence[i].raw) << i;
    // For an other line the index points into other_lines; for the remaining kinds it refers to a
    // different list, so the lookup is limited to this kind.
    if (copied.sequence[i].kind == methods::CollectedLine::Kind::Other) {
      EXPECT_EQ(copied.other_lines[copied.sequence[i].index], copied.sequence[i].raw) << i;
    }
  }
}

// ---- Detection ---------------------------------------------------------------------

TEST(CloudDetection, Scores) {
  PluginHarness h;
  // The command hint gives 0.45, and no line here is a record that could raise the score.
  EXPECT_EQ(h.detect(plugin(), "aws logs tail /aws/lambda/fn --follow\n"), 0.45f);
  EXPECT_EQ(h.detect(plugin(), "| timestamp\n"), 0.35f);  // the hint alone: the line is no record
  // The hint scores for this text would come to 0.45 + 0.45 + 0.35 + 0.35 = 1.6, while the
  // reported confidence is held at 1.
  const std::string all =
      "aws logs tail g\n{\"@message\":\"a\",\"logStream\":\"s\"}\n| timestamp | x |\ntimestamp,message\n";
  EXPECT_EQ(h.detect(plugin(), all), 1.0f);
  EXPECT_EQ(h.detect(plugin(), ""), std::nullopt);
  // The command needle is matched with its case, so a capital A is enough to lose the match.
  EXPECT_EQ(h.detect(plugin(), "Aws logs tail group\nsomething else\n"), std::nullopt);
}

TEST(CloudDetection, GateOpensWithoutHintOnlyForParsableLines) {
  PluginHarness h;
  // The counter is written as the last digit of the seconds, so parsable has to stay at ten or
  // below for the stamps to remain well formed.
  const auto lines = [](int parsable, int plain) {
    std::string text;
    for (int i = 0; i < parsable; ++i) text += "2024-05-01T10:00:0" + std::to_string(i) + "Z INFO logstream-1 ok\n";
    for (int i = 0; i < plain; ++i) text += "plain line\n";
    return text;
  };
  // Seven lines of ten parse, and 0.7 * 0.5 gives 0.35, which is a match. Six of ten would give
  // 0.30, which is reported as no match at all.
  EXPECT_EQ(h.detect(plugin(), lines(7, 3)), 0.35f);
  EXPECT_EQ(h.detect(plugin(), lines(6, 4)), std::nullopt);
  // JSON records of no named provider and no needle: the gate stays shut.
  EXPECT_EQ(h.detect(plugin(), "{\"msg\":\"a\"}\n{\"msg\":\"b\"}\n"), std::nullopt);
  // Line 13 is beyond the sample, however blank the first twelve are.
  EXPECT_EQ(h.detect(plugin(), std::string(12, '\n') + "{\"textPayload\":\"a\",\"severity\":\"INFO\"}\n"), 0.45f);
  EXPECT_FALSE(methods::has_cloud_shell_signal(std::string(12, '\n') + "{\"logName\":\"a\",\"msg\":\"b\"}\n"));
  EXPECT_TRUE(methods::has_cloud_shell_signal("{\"logName\":\"a\",\"msg\":\"b\"}\n"));
}

// The signal is settled by the first hint needle found: every text with a
// hint score above 0 has it, whatever surrounds the needle.
TEST(CloudDetection, EveryHintNeedleGivesTheSignal) {
  // A needle that gains a hint score but is left out here goes untested, so the list has to grow
  // together with the hint functions.
  const std::vector<std::string> needles = {
      "aws logs tail", "gcloud logging", "az monitor", "aliyun", "oci logging", "tccli cls", "hcloud lts",
      "wrangler tail", "\"textPayload\"", "\"jsonPayload\"", "\"httpRequest\"", "\"logGroup\"", "\"logStream\"",
      "\"logStreamName\"", "\"TimeGenerated\"", "\"@message\"", "__time__", "\"timeLocal\"", "\"logContent\"",
      "\"rayID\"", "\"RayID\"", "| timestamp", "| TimeGenerated", "| @timestamp", "| datetime", "timestamp,",
      "TimeGenerated,", "@timestamp,", "datetime,"};
  const std::vector<std::string> pieces = {" ", "\n", "x", "\"", "|", ",", "A", "\xC3\xA9"};
  // The fixed seed repeats the same edits on each run, so a failing text can be reproduced.
  std::mt19937 rng(29);
  for (const std::string& needle : needles) {
    for (int i = 0; i < 300; ++i) {
      // The first round takes the needle unchanged; the others damage or surround it with
      // characters that matter to the matching, such as quotes, pipes and line breaks.
      const std::string text = i == 0 ? needle : test_support::edit_with_pieces(needle, pieces, rng);
      const bool hinted = methods::detect_command_hint_score(text) > 0.0f ||
                          methods::detect_structured_field_hint_score(text) > 0.0f ||
                          methods::detect_table_or_csv_hint_score(text) > 0.0f;
      // The rule runs one way: a hint must bring the signal, but an edit may destroy the needle,
      // and a signal without a hint score is allowed.
      if (hinted) {
        ASSERT_TRUE(methods::has_cloud_shell_signal(text)) << text;
      }
    }
  }
}

TEST(CloudDetection, HintScores) {
  EXPECT_EQ(methods::detect_command_hint_score("x aliyun y"), 0.45f);
  EXPECT_EQ(methods::detect_command_hint_score("Gcloud logging"), 0.0f);
  // Field hints include the JSON quotes, so the bare word textPayload on the next line scores
  // nothing.
  EXPECT_EQ(methods::detect_structured_field_hint_score("\"RayID\": 1"), 0.45f);
  EXPECT_EQ(methods::detect_structured_field_hint_score("textPayload"), 0.0f);
  // The pipe header and the CSV header count separately. The sum is spelled out so that the
  // comparison uses the same float addition and can be exact.
  EXPECT_EQ(methods::detect_table_or_csv_hint_score("| datetime | x\ndatetime,y"), 0.35f + 0.35f);
  // The header and its row parse, "nothing" does not, and the blank line is left out of the count:
  // two of three, weighted by 0.5.
  EXPECT_EQ(methods::detect_parse_ratio_score(plugin(), "timestamp,message\nt,m\nnothing\n\n"), 2.0f / 3.0f * 0.5f);
}

// Every text that detect matches, unwraps or peels must pass the gate.
TEST(CloudDetection, GateIsLooserThanTheSignal) {
  const core::plugin::DetectGate gate = plugin().gate();
  // One literal found anywhere in the text is enough, and case is ignored, which makes this check
  // wider than the case-sensitive command and field hints.
  const auto passes = [&](std::string_view text) {
    for (std::string_view literal : gate.literals) {
      if (core::text::contains_ignore_ascii_case(text, literal)) return true;
    }
    return false;
  };
  // The entries mix bare needles with JSON lines whose key or value gives the signal. The last one
  // is an everyday word that happens to hold the letters oci. A new signal needs an entry here, or
  // a gate that shuts it out would go unnoticed.
  const std::string_view signals[] = {
      "aws logs tail", "gcloud logging", "az monitor", "aliyun", "oci logging", "tccli cls", "hcloud lts",
      "wrangler tail", "\"textPayload\"", "\"jsonPayload\"", "\"httpRequest\"", "\"logGroup\"", "\"logStream\"",
      "\"TimeGenerated\"", "\"@message\"", "__time__", "\"timeLocal\"", "\"logContent\"", "\"rayID\"",
      "| timestamp", "| @timestamp", "| datetime", "datetime,", "logs tail", "logmessage", "__source__",
      "logsetname", "loggroupname", "log_content", "logstream", "ocid1.", "oraclecloud", "Timestamp and Message",
      "{\"logName\":\"a\",\"msg\":\"b\"}", "{\"protoPayload\":{},\"msg\":\"b\"}", "{\"topic\":1,\"msg\":\"b\"}",
      "{\"scriptName\":1,\"msg\":\"b\"}", "{\"ClientRequestURI\":\"/\",\"msg\":\"b\"}",
      "{\"EdgeStartTimestamp\":1,\"msg\":\"b\"}", "{\"type\":\"ocid1.x\",\"msg\":\"b\"}",
      "{\"msg\":\"huaweicloud\"}", "{\"msg\":\"see lts/x\"}", "{\"msg\":\"tencentcloud\"}", "{\"msg\":\"cls/x\"}",
      "{\"msg\":\"cloudflare\"}", "{\"msg\":\"ecs/x\"}", "{\"msg\":\"googleapis.com\"}", "{\"msg\":\"projects/x\"}",
      "{\"msg\":\"Microsoft.Web\"}", "{\"msg\":\"resourceId\"}", "{\"msg\":\"social\"}",
  };
  for (std::string_view text : signals) {
    // Checked first because an entry without the signal would prove nothing about the gate.
    EXPECT_TRUE(methods::has_cloud_shell_signal(text)) << text;
    EXPECT_TRUE(passes(text)) << text;
  }
}

// ---- Record lines -------------------------------------------------------------------

TEST(CloudRecordLines, CompactTimeAndSource) {
  // The T becomes a space, and the fraction goes together with the Z, which is what makes records
  // of the same second share one time.
  EXPECT_EQ(methods::compact_cloud_time("2024-05-01T10:00:00.123Z"), "2024-05-01 10:00:00");
  EXPECT_EQ(methods::compact_cloud_time("2024-05-01T10:00:00+08:00"), "2024-05-01 10:00:00");
  // A negative offset stays in the text while a positive one is dropped, so the two forms must not
  // be expected to look alike.
  EXPECT_EQ(methods::compact_cloud_time("2024-05-01T10:00:00-07:00"), "2024-05-01 10:00:00-07:00");
  // Blanks around the stamp go, but a fraction written with a comma stays, unlike one written with
  // a dot.
  EXPECT_EQ(methods::compact_cloud_time(" 2024-05-01 10:00:00,123 "), "2024-05-01 10:00:00,123");
  EXPECT_EQ(methods::compact_cloud_time("2024-05-01TZ"), "2024-05-01TZ");
  // The path is split at its slashes; the first two pieces and the last are kept, the last one cut
  // to eight bytes. The leading slash makes the first piece empty, so "", "aws" and "order-se"
  // join to "/aws/order-se".
  EXPECT_EQ(methods::compact_cloud_source("/aws/lambda/order-service"), "/aws/order-se");
  EXPECT_EQ(methods::compact_cloud_source("projects/demo/logs/requests"), "projects/demo/requests");
  // With two pieces there is nothing between the first two and the last to drop, so the source
  // stays as it is.
  EXPECT_EQ(methods::compact_cloud_source("app/web"), "app/web");
  EXPECT_EQ(methods::compact_cloud_source("/aws/lambda/fn"), "/aws/fn");
  // Byte 8 inside a two-byte character: the piece stays whole.
  EXPECT_EQ(methods::compact_cloud_source("a/b/abcdefg\xC3\xA9z"), "a/b/abcdefg\xC3\xA9z");
}

TEST(CloudRecordLines, DedupeFormStripsUpToThreePrefixes) {
  EXPECT_EQ(methods::normalize_cloud_message_for_dedupe("[INFO] 2024-05-01T10:00:00Z 7c1d-22 user created"),
            "user created");
  // Two prefixes are removed in turn: first the bracketed time with its INFO, then "[x] INFO:".
  EXPECT_EQ(methods::normalize_cloud_message_for_dedupe("[2024-05-01 10:00:00,123] INFO: [x] INFO: done"), "done");
  // There are four prefixes and three are removed, so the fourth stays and remains part of the
  // comparison.
  EXPECT_EQ(methods::normalize_cloud_message_for_dedupe("[a] INFO: [b] INFO: [c] INFO: [d] INFO: e"), "[d] INFO: e");
  // A bracketed level alone does not make a prefix; the first case had a time and an id behind it.
  EXPECT_EQ(methods::normalize_cloud_message_for_dedupe("[INFO] short"), "[INFO] short");
}

TEST(CloudRecordLines, ErrorRecords) {
  EXPECT_TRUE(methods::is_error_level("error"));
  EXPECT_TRUE(methods::is_error_level("Severe"));
  // Case is ignored but blanks are not trimmed, so a padded level does not count.
  EXPECT_FALSE(methods::is_error_level(" ERROR"));
  // A level that is present settles the question, even when the message speaks of an error. The
  // message is searched when there is no level, as in the next case.
  EXPECT_FALSE(methods::is_error_record(rec("aws", "", "", std::nullopt, "Warning"), "connection error"));
  EXPECT_TRUE(methods::is_error_record(rec("aws", "", "", std::nullopt, std::nullopt), "TimeoutError raised"));
  EXPECT_FALSE(methods::is_error_record(rec("aws", "", "", std::nullopt, "INFO"), "error"));
}

// The meta line has to be appended before the record lines, as both write to the end of the same
// string.
std::string rec_lines(const std::vector<CloudRecord>& records) {
  std::string out;
  methods::append_cloud_meta_line(out, records);
  methods::append_cloud_record_messages(out, records);
  return out;
}

TEST(CloudRecordLines, MetaAndRecLines) {
  // Both stamps shorten to the same second and the messages match, so one line remains and shows
  // the first record's source. That s2 took part is visible in the meta line alone.
  EXPECT_EQ(rec_lines({rec("aws", "2024-05-01T10:00:00.120Z", "m", "s1", std::nullopt),
                       rec("aws", "2024-05-01T10:00:00.870Z", "m", "s2", std::nullopt)}),
            "$CL|META|providers=aws|sources=s1,s2|records=2\n$CL|REC|t=2024-05-01 10:00:00|src=s1|msg=m\n");
  // Neither the differing level nor the trailing blanks keep these two apart, as INFO and DEBUG
  // are both no errors. Providers are listed in sorted order, so aws comes before gcp although it
  // arrived second.
  EXPECT_EQ(rec_lines({rec("gcp", "t", "same", "a", "INFO"), rec("aws", "t", "same  ", "b", "DEBUG")}),
            "$CL|META|providers=aws,gcp|sources=a,b|records=2\n$CL|REC|t=t|lvl=INFO|src=a|msg=same\n");
  // The ids and inner times differ, but they belong to the prefix that the dedupe form strips. The
  // line that is printed still shows the first message in full.
  EXPECT_EQ(rec_lines({rec("cloud", "2024-05-01T10:00:00Z", "[INFO] 2024-05-01T10:00:00Z 7c1d-22 user created",
                           std::nullopt, std::nullopt),
                       rec("cloud", "2024-05-01T10:00:00Z", "[INFO] 2024-05-01T10:00:01Z 9e4f-10 user created",
                           std::nullopt, std::nullopt)}),
            "$CL|META|providers=cloud|sources=|records=2\n"
            "$CL|REC|t=2024-05-01 10:00:00|msg=[INFO] 2024-05-01T10:00:00Z 7c1d-22 user created\n");
  // A single record gets no meta line. A time made of blanks is printed as an empty t= field.
  EXPECT_EQ(rec_lines({rec("cloud", "   ", "m", std::nullopt, std::nullopt)}), "$CL|REC|t=|msg=m\n");
  EXPECT_EQ(rec_lines({}), "");
}

TEST(CloudRecordLines, AnErrorIsNeverHiddenBehindAnInfoRecord) {
  // Being an error is part of what must match for two records to fold. INFO and ERROR therefore
  // stay apart, while CRITICAL folds into the ERROR line before it and its own level is no longer
  // shown. The leading exclamation mark flags the error line.
  EXPECT_EQ(rec_lines({rec("cloud", "t", "payment declined", std::nullopt, "INFO"),
                       rec("cloud", "t", "payment declined", std::nullopt, "ERROR"),
                       rec("cloud", "t", "payment declined", std::nullopt, "CRITICAL")}),
            "$CL|META|providers=cloud|sources=|records=3\n$CL|REC|t=t|lvl=INFO|msg=payment declined\n"
            "!$CL|REC|t=t|lvl=ERROR|msg=payment declined\n");
}

TEST(CloudRecordLines, MetaListsAtMostThreeCompactedSources) {
  std::vector<CloudRecord> records;
  // The limit of three applies before the sources are shortened: three are picked, two of them
  // shorten to /aws/aa, and two names remain. With the steps swapped, b would fill the third
  // place. The record count still covers all five.
  for (std::string s : {"/aws/lambda/zz", "/aws/lambda/aa", "/aws/ecs/aa", "b", "c"}) {
    records.push_back(rec("aws", "", "m " + s, s, std::nullopt));
  }
  std::string out;
  methods::append_cloud_meta_line(out, records);
  EXPECT_EQ(out, "$CL|META|providers=aws|sources=/aws/aa,/aws/zz|records=5\n");
}

// ---- Access summaries ----------------------------------------------------------------

std::vector<CloudRecord> access_records(std::string_view status_reason, std::vector<std::string> ips,
                                        std::vector<std::string> times) {
  std::vector<CloudRecord> out;
  // The loop runs over the addresses, so times must hold at least as many entries; extra ones are
  // ignored, as in the 503 case, which passes two addresses and three times.
  for (size_t i = 0; i < ips.size(); ++i) {
    out.push_back(rec("gcp", times[i],
                      "INFO:     " + ips[i] + ":5123 - \"GET /health HTTP/1.1\" " + std::string(status_reason),
                      std::nullopt, std::nullopt));
  }
  return out;
}

TEST(CloudAccessSummary, HealthAndAccessLines) {
  const std::vector<std::string> times = {"2024-05-01T10:00:00Z", "2024-05-01T10:01:00Z", "2024-05-01T10:02:00Z"};
  EXPECT_EQ(plugin().try_render_access_summary(access_records("200 OK", {"10.0.0.5", "10.0.0.7", "10.0.0.5"}, times)),
            "$CL|WEB_HEALTH|provider=gcp|2024-05-01 10:00:00..2024-05-01 10:02:00|source=-|GET /health|200 OK|"
            "hits=3|ips=10.0.0.5:2,10.0.0.7:1|level=INFO\n");
  // The path is a health path, but a failing answer makes it an ordinary access line and adds the
  // exclamation mark, so a broken health check stands out.
  EXPECT_EQ(plugin().try_render_access_summary(
                access_records("503 Service Unavailable", {"10.0.0.5", "10.0.0.7"}, times)),
            "!$CL|WEB_ACCESS|provider=gcp|2024-05-01 10:00:00..2024-05-01 10:01:00|source=-|GET /health|"
            "503 Service Unavailable|hits=2|ips=10.0.0.5:1,10.0.0.7:1|level=INFO\n");
  // The address itself contains colons, so the port has to be split off at the last one:
  // "::1:5123" gives "::1", and the "::1:2" in the summary means two hits from it. Runs of spaces
  // in the reason shrink to one.
  EXPECT_EQ(plugin().try_render_access_summary(access_records("404 Not   Found", {"::1", "::1"}, times)),
            "!$CL|WEB_ACCESS|provider=gcp|2024-05-01 10:00:00..2024-05-01 10:01:00|source=-|GET /health|"
            "404 Not Found|hits=2|ips=::1:2|level=INFO\n");
}

TEST(CloudAccessSummary, GroupsAndTags) {
  const auto line = [](std::string_view request, std::string_view answer) {
    return rec("aws", "2024-05-01T10:00:00Z", "INFO: 1.2.3.4:0 - \"" + std::string(request) + " HTTP/1.1\" " + std::string(answer),
               "/aws/ecs/web", std::nullopt);
  };
  // Five requests at the same time from the same source, with no two alike in method, path, status
  // and reason together, so no two may share a group.
  const std::vector<CloudRecord> records = {line("HEAD /health", "200 OK"), line("GET /healthz", "200 OK"),
                                            line("GET /health", "200 Healthy"), line("GET /health", "200 Ok"),
                                            line("GET /health", "200 OK")};
  const std::optional<std::string> out = plugin().try_render_access_summary(records);
  ASSERT_TRUE(out);
  // The lines are views into the summary text, so out has to stay alive and unchanged while they
  // are read.
  const std::vector<std::string_view> lines = core::text::split_lines(*out);
  ASSERT_EQ(lines.size(), 5u);  // the reason is part of the key: 200 Ok and 200 OK apart
  size_t health = 0;
  for (std::string_view l : lines) health += l.starts_with("$CL|WEB_HEALTH|") ? 1 : 0;
  // Neither the path /healthz nor the reason Healthy passes as a health check, which leaves two of
  // the five.
  EXPECT_EQ(health, 2u);
  // The groups start at the same time and so appear in key order, where /healthz comes before
  // /health.
  EXPECT_EQ(lines[0], "$CL|WEB_ACCESS|provider=aws|2024-05-01 10:00:00..2024-05-01 10:00:00|source=/aws/web|"
                      "GET /healthz|200 OK|hits=1|ips=1.2.3.4:1|level=INFO");
  EXPECT_EQ(lines[1], "$CL|WEB_ACCESS|provider=aws|2024-05-01 10:00:00..2024-05-01 10:00:00|source=/aws/web|"
                      "GET /health|200 Healthy|hits=1|ips=1.2.3.4:1|level=INFO");
}

TEST(CloudAccessSummary, SpanFollowsInputOrderAndEveryRecordMustBeAnAccessLine) {
  // The span shows the first and the last record as they arrived, not the earliest and the latest,
  // so unsorted input gives a span that runs backwards.
  const std::vector<CloudRecord> backwards =
      access_records("200 OK", {"a", "b"}, {"2024-05-01T10:05:00Z", "2024-05-01T10:00:00Z"});
  EXPECT_EQ(plugin().try_render_access_summary(backwards),
            "$CL|WEB_HEALTH|provider=gcp|2024-05-01 10:05:00..2024-05-01 10:00:00|source=-|GET /health|200 OK|"
            "hits=2|ips=a:1,b:1|level=INFO\n");
  std::vector<CloudRecord> mixed = access_records("200 OK", {"a"}, {"t"});
  // One record that is no access line is enough to decline the whole summary; the caller then has
  // to print record lines.
  mixed.push_back(rec("gcp", "t", "worker started", std::nullopt, std::nullopt));
  EXPECT_EQ(plugin().try_render_access_summary(mixed), std::nullopt);
  // A single access record is declined as well, so a summary needs at least two.
  EXPECT_EQ(plugin().try_render_access_summary(access_records("200 OK", {"a"}, {"t"})), std::nullopt);
}

TEST(CloudAccessSummary, GroupsOrderedByFirstTime) {
  // The fields are filled by position, so reordering the members of AccessRecord would silently
  // mix up these strings.
  const auto access = [](std::string time, std::string path) {
    return methods::AccessRecord{"aws", std::move(time), "INFO", "1.1.1.1", "GET", std::move(path), "200", "OK", std::nullopt};
  };
  // The first time of /b is "2", from the record that arrived first, although a later one has "0".
  // It therefore sorts after /c with "1" and ties with /a; taking the minimum would have put /b in
  // front.
  const std::vector<std::vector<methods::AccessRecord>> groups =
      methods::group_access_records({access("2", "/b"), access("1", "/c"), access("2", "/a"), access("0", "/b")});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0][0].path, "/c");
  EXPECT_EQ(groups[1][0].path, "/a");  // equal first times stay in key order
  EXPECT_EQ(groups[2].size(), 2u);
  // An empty group has no record to take the fields from and gives no line.
  EXPECT_EQ(methods::format_access_summary_line({}), std::nullopt);
  EXPECT_EQ(methods::compact_spaces("  a \t b\n c  "), "a b c");
}

// ---- Multi-line CSV exports ---------------------------------------------------------

constexpr std::string_view kTracebackCsv =
    "timestamp,message,logStream\n"
    "2024-05-01T10:00:00Z,\"Traceback (most recent call last):\n"
    "  File \"\"/app/main.py\"\", line 3, in <module>\n"
    "ZeroDivisionError: division by zero\",web-1\n"
    "2024-05-01T10:00:02Z,worker restarted,web-1\n";

TEST(CloudMultilineCsv, OneRecordPerRow) {
  // The quoted message runs over three physical lines and still makes one record, so a $CL|REC
  // line can be followed by continuation lines without a marker. Doubled quotes become single
  // ones, and the traceback earns the exclamation mark.
  EXPECT_EQ(methods::render_multiline_csv_records(kTracebackCsv),
            "$CL|META|providers=cloud|sources=web-1|records=2\n"
            "!$CL|REC|t=2024-05-01 10:00:00|src=web-1|msg=Traceback (most recent call last):\n"
            "  File \"/app/main.py\", line 3, in <module>\n"
            "ZeroDivisionError: division by zero\n"
            "$CL|REC|t=2024-05-01 10:00:02|src=web-1|msg=worker restarted\n");
}

TEST(CloudMultilineCsv, OtherShapesTakeTheLineRoad) {
  std::string crlf;
  for (std::string_view line : core::text::split_lines(kTracebackCsv)) crlf.append(line).append("\r\n");
  // The same export with CRLF line ends is declined here and left to the line-by-line reading.
  EXPECT_EQ(methods::render_multiline_csv_records(crlf), std::nullopt);
  EXPECT_EQ(methods::render_multiline_csv_records("Traceback (most recent call last):\n  File \"x\"\n"), std::nullopt);
  // A quote that is never closed takes in the rest of the text, so nothing is lost. With one
  // record there is again no meta line.
  EXPECT_EQ(methods::render_multiline_csv_records("time,message\nt1,\"Traceback (most recent call last):\nunclosed\n"),
            "!$CL|REC|t=t1|msg=Traceback (most recent call last):\nunclosed\n");
  // A doubled quote inside a field counts as two, so it leaves the balance as it was. Three quotes
  // in a row remain open.
  EXPECT_TRUE(methods::csv_quotes_balanced("a,\"b \"\"c\"\" d\",e"));
  EXPECT_FALSE(methods::csv_quotes_balanced("a,\"b"));
  EXPECT_FALSE(methods::csv_quotes_balanced("\"\"\""));
}

// ---- compress ----------------------------------------------------------------------------

TEST(CloudCompress, SixTimeoutsBecomeOneRecordLine) {
  // One line stands for six, and records=6 is the remaining trace of how many there were.
  EXPECT_EQ(compress(six_timeouts()),
            "$CL|META|providers=cloud|sources=api-7|records=6\n"
            "!$CL|REC|t=2024-05-01 10:00:00|lvl=ERROR|src=api-7|msg=db timeout after 30s retrying\n");
}

TEST(CloudCompress, GcpHealthChecksBecomeOneSummaryLine) {
  const std::string uvicorn =
      R"({"textPayload":"INFO:     10.0.0.5:52100 - \"GET /health HTTP/1.1\" 200 OK","timestamp":"2024-05-01T10:00:00Z"})"
      "\n"
      R"({"textPayload":"INFO:     10.0.0.7:52101 - \"GET /health HTTP/1.1\" 200 OK","timestamp":"2024-05-01T10:01:00Z"})"
      "\n"
      R"({"textPayload":"INFO:     10.0.0.5:52102 - \"GET /health HTTP/1.1\" 200 OK","timestamp":"2024-05-01T10:02:00Z"})"
      "\n";
  // The summary for log text written by the web server must equal the one built from structured
  // fields, apart from the source, which is missing here.
  EXPECT_EQ(compress(uvicorn),
            "$CL|WEB_HEALTH|provider=gcp|2024-05-01 10:00:00..2024-05-01 10:02:00|source=-|GET /health|200 OK|"
            "hits=3|ips=10.0.0.5:2,10.0.0.7:1|level=INFO\n");
  // Here the request comes from the httpRequest object: the URL is reduced to its path, and the
  // bare status 200 is printed as "200 OK". logName supplies the source, from which the piece
  // "logs" is dropped.
  const std::string text =
      R"({"httpRequest":{"requestMethod":"GET","requestUrl":"https://api.example.com/health","status":200,"remoteIp":"10.0.0.5"},"timestamp":"2024-05-01T10:00:00Z","severity":"INFO","logName":"projects/demo/logs/requests"})"
      "\n"
      R"({"httpRequest":{"requestMethod":"GET","requestUrl":"https://api.example.com/health","status":200,"remoteIp":"10.0.0.5"},"timestamp":"2024-05-01T10:01:00Z","severity":"INFO","logName":"projects/demo/logs/requests"})"
      "\n"
      R"({"httpRequest":{"requestMethod":"GET","requestUrl":"https://api.example.com/health","status":200,"remoteIp":"10.0.0.7"},"timestamp":"2024-05-01T10:02:00Z","severity":"INFO","logName":"projects/demo/logs/requests"})"
      "\n";
  EXPECT_EQ(compress(text),
            "$CL|WEB_HEALTH|provider=gcp|2024-05-01 10:00:00..2024-05-01 10:02:00|source=projects/demo/requests|"
            "GET /health|200 OK|hits=3|ips=10.0.0.5:2,10.0.0.7:1|level=INFO\n");
}

TEST(CloudCompress, AccessRoadKeepsCommandsAndOtherLines) {
  // The summary takes the place of the first access line. The second one is counted there, so it
  // moves ahead of the traceback line, which otherwise keeps its position after the first.
  const std::string text =
      "gcloud logging read 'resource.type=cloud_run_revision' --limit=4\n"
      "2024-05-01T10:00:00Z /run/api/web INFO: 10.0.0.5:4410 - \"GET /orders HTTP/1.1\" 200 OK\n"
      "Traceback (most recent call last): ValueError: bad order id\n"
      "2024-05-01T10:00:01Z /run/api/web INFO: 10.0.0.6:4411 - \"GET /orders HTTP/1.1\" 200 OK\n";
  EXPECT_EQ(compress(text),
            "gcloud logging read 'resource.type=cloud_run_revision' --limit=4\n"
            "$CL|WEB_ACCESS|provider=aws|2024-05-01 10:00:00..2024-05-01 10:00:01|source=/run/web|GET /orders|"
            "200 OK|hits=2|ips=10.0.0.5:1,10.0.0.6:1|level=INFO\n"
            "Traceback (most recent call last): ValueError: bad order id\n");
}

TEST(CloudCompress, RecordLineRoadAndFallbacks) {
  // One access line and one other record: record lines for both.
  std::string two = "2024-05-01T10:00:00Z /aws/lambda/checkout INFO: 1.2.3.4:1 - \"GET /cart HTTP/1.1\" 200 OK\n";
  // Four stamps within one second fold into one line. The saving matters, because a result that is
  // longer than its input is not used.
  for (int i = 1; i <= 4; ++i) {
    two += "2024-05-01T10:00:01." + std::to_string(i) + "Z ERROR checkout-7 card processor rejected the request\n";
  }
  two += "stray line\n";
  EXPECT_EQ(compress(two),
            "$CL|META|providers=aws,cloud|sources=/aws/checkout,checkout-7|records=5\n"
            "$CL|REC|t=2024-05-01 10:00:00|src=/aws/checkout|msg=INFO: 1.2.3.4:1 - \"GET /cart HTTP/1.1\" 200 OK\n"
            "!$CL|REC|t=2024-05-01 10:00:01|lvl=ERROR|src=checkout-7|msg=card processor rejected the request\n"
            "stray line\n");
  // No record, blank text, and a short single record that would grow.
  for (std::string_view unchanged : {std::string_view(""), std::string_view("\n \n"),
                                     std::string_view("plain words\n"),
                                     std::string_view("[2024-05-01 10:00:00,1] WARNING: w\n")}) {
    // When there is nothing to gain the text must come back byte for byte, blank lines included.
    EXPECT_EQ(compress(unchanged), unchanged);
  }
  std::string export_csv(kTracebackCsv);
  // Appends the data rows three more times without the header. The repeats fold away, which makes
  // the rendering shorter than the export.
  for (int i = 0; i < 3; ++i) export_csv.append(kTracebackCsv.substr(kTracebackCsv.find('\n') + 1));
  const std::optional<std::string> rendered = methods::render_multiline_csv_records(export_csv);
  ASSERT_TRUE(rendered);
  // The comparison below depends on this: a rendering that did not save space would make compress
  // keep the original text.
  ASSERT_LT(rendered->size(), export_csv.size());
  EXPECT_EQ(compress(export_csv), *rendered);
}

// ---- unwrap and peel_document ----------------------------------------------------------

TEST(CloudUnwrap, LambdaTail) {
  // unwrap leaves the command in place and puts each message where its record stood, ending with a
  // newline.
  EXPECT_EQ(plugin().unwrap(kLambdaTail), "aws logs tail /aws/lambda/fn --follow\nm1\nm2\n");
  const std::optional<core::plugin::PeeledDocument> peeled = plugin().peel_document(kLambdaTail);
  ASSERT_TRUE(peeled);
  // Peeling splits the same content in two: the skin holds the leading command and the meta line,
  // the inner part holds the messages, here without the final newline.
  EXPECT_EQ(peeled->skin, "aws logs tail /aws/lambda/fn --follow\n$CL|META|providers=aws|sources=|records=2\n");
  EXPECT_EQ(peeled->inner, "m1\nm2");
}

TEST(CloudUnwrap, LinesKeepTheirOrderAndWarningsTheirLevel) {
  const std::string text =
      "{\"@message\":\"  starting  \"}\n"
      "plain line\n"
      "{\"@message\":\"\"}\n"
      "aws logs tail /aws/lambda/fn\n"
      "{\"@message\":\"disk at 91%\",\"level\":\"WARN\"}\n"
      "{\"@message\":\"[ERROR] charge failed\",\"level\":\"ERROR\"}\n"
      "{\"@message\":\"Error: charge failed\",\"level\":\"error\"}\n"
      "{\"@message\":\"db timeout\",\"level\":\"CRITICAL\"}\n"
      "{\"@message\":\"cache warm\",\"level\":\"INFO\"}\n";
  // Leading blanks of a message stay, trailing ones go, and an empty message still keeps its line.
  // Warning and error levels are put in front, unless the message already names the error as
  // "[ERROR]" or "Error:" does; INFO adds nothing.
  EXPECT_EQ(plugin().unwrap(text),
            "  starting\nplain line\n\naws logs tail /aws/lambda/fn\n[WARN] disk at 91%\n[ERROR] charge failed\n"
            "Error: charge failed\n[CRITICAL] db timeout\ncache warm\n");
  const std::optional<core::plugin::PeeledDocument> peeled = plugin().peel_document(text);
  ASSERT_TRUE(peeled);
  // The command stands after the first record, so it stays in the inner text and the skin has just
  // the meta line.
  EXPECT_EQ(peeled->skin, "$CL|META|providers=aws|sources=|records=7\n");
  EXPECT_EQ(peeled->inner,
            "  starting\nplain line\n\naws logs tail /aws/lambda/fn\n[WARN] disk at 91%\n[ERROR] charge failed\n"
            "Error: charge failed\n[CRITICAL] db timeout\ncache warm");
}

TEST(CloudUnwrap, AnErrorOutsideTheMessageKeepsTheWholeLine) {
  // The first record has its error in a field beside the message. The second has a code in the
  // message but a different one in detail, so having some code in the message is not enough; that
  // very code must be there.
  const std::string text =
      "{\"@message\":\"request done\",\"error\":\"upstream reset\"}   \n"
      "{\"@message\":\"E0425 in build\",\"detail\":\"E0308\"}\n"
      "{\"@message\":\"fine\"}\n";
  EXPECT_EQ(plugin().unwrap(text),
            "{\"@message\":\"request done\",\"error\":\"upstream reset\"}\n"
            "{\"@message\":\"E0425 in build\",\"detail\":\"E0308\"}\nfine\n");
}

// A record line keeps its raw line when the envelope holds an error word
// (any case) or a compiler code the message lacks; letters before digits
// that make no code, and words the message repeats, change nothing.
TEST(CloudUnwrap, RecordLineKeepsEveryErrorWordAndCode) {
  struct Case {
    const char* message;
    const char* raw;
    const char* expected;
  };
  // A code needs the right number of digits and no letter directly before it: S3, E4, E12345 and
  // xE1234 do not count, while E1234, CS1002 and TS2304 do. Words are compared without case, so
  // "Fatal" in the message covers "fatal" in the envelope.
  const Case cases[] = {
      {"done", "{\"m\":\"done\"}", "done"},
      {"done", "{\"m\":\"done\",\"s\":\"S3 E4 bucket\"}", "done"},
      {"done", "{\"m\":\"done\",\"x\":\"FATAL\"}", "{\"m\":\"done\",\"x\":\"FATAL\"}"},
      {"Fatal stop", "{\"m\":\"Fatal stop\",\"x\":\"fatal\"}", "Fatal stop"},
      {"done", "{\"m\":\"done\",\"c\":\"CS1002\"}", "{\"m\":\"done\",\"c\":\"CS1002\"}"},
      {"TS2304 seen", "{\"m\":\"TS2304 seen\",\"c\":\"TS2304\"}", "TS2304 seen"},
      {"done", "{\"m\":\"done\",\"c\":\"E12345\"}", "done"},
      {"done", "{\"m\":\"done\",\"c\":\"xE1234\"}", "done"},
      {"done", "{\"m\":\"done\",\"c\":\"E1234\"}  ", "{\"m\":\"done\",\"c\":\"E1234\"}"},
      {"done", "{\"m\":\"done\",\"w\":\"Segmentation Fault\"}", "{\"m\":\"done\",\"w\":\"Segmentation Fault\"}"},
  };
  for (const Case& c : cases) {
    // The record is built by hand and the raw line passed beside it, so the choice between message
    // and whole line is tested without depending on the parser.
    EXPECT_EQ(methods::inner_record_line(tests::rec("aws", "", c.message, std::nullopt, std::nullopt), c.raw),
              c.expected)
        << c.raw;
  }
}

TEST(CloudUnwrap, DeclinedTexts) {
  // The gate opens, but commands and plain lines alone do not unwrap.
  EXPECT_EQ(plugin().unwrap("aws logs tail g\nplain\n"), std::nullopt);
  EXPECT_EQ(plugin().peel_document("aws logs tail g\nplain\n"), std::nullopt);
  // Records without the gate signal.
  const std::string no_gate = "[2024-05-01 10:00:00,123] INFO: a\n[2024-05-01 10:00:01,123] INFO: b\n";
  // Shows that the lines do parse as records, so the refusals below come from the missing signal.
  ASSERT_TRUE(plugin().parse_cloud_record(core::text::split_lines(no_gate)[0], nullptr));
  EXPECT_EQ(plugin().unwrap(no_gate), std::nullopt);
  EXPECT_EQ(plugin().peel_document(no_gate), std::nullopt);
  EXPECT_EQ(plugin().unwrap(""), std::nullopt);
}

TEST(CloudUnwrap, AnApplicationsOwnJsonLogIsNoCloudExport) {
  const std::string app =
      "{\"timestamp\": \"2024-05-01T10:00:00Z\", \"level\": \"INFO\", \"message\": \"invoice sent\", \"invoice\": \"INV-1\"}\n"
      "{\"timestamp\": \"2024-05-01T10:00:01Z\", \"level\": \"ERROR\", \"message\": \"invoice failed\", \"invoice\": \"INV-2\"}\n";
  // The signal is present, so the refusal has to come from a second check that looks for a cloud
  // command or an envelope key.
  ASSERT_TRUE(methods::has_cloud_shell_signal(app));
  EXPECT_EQ(plugin().unwrap(app), std::nullopt);
  EXPECT_EQ(plugin().peel_document(app), std::nullopt);
  // The same records under an echoed cloud command, or with a provider's
  // envelope key, are a cloud export.
  EXPECT_EQ(plugin().unwrap("gcloud logging read 'severity>=INFO'\n" + app),
            "gcloud logging read 'severity>=INFO'\ninvoice sent\n[ERROR] invoice failed\n");
  // One logName in the first record is enough for the whole text: the second record lacks it and
  // is unwrapped too.
  EXPECT_EQ(plugin().unwrap("{\"message\": \"a\", \"logName\": \"l\"}\n{\"message\": \"b\"}\n"), "a\nb\n");
}

// The dispatcher unwraps an inner log again until it stays the same, handing
// each pass what the one before read; the passes after the first skip the
// lines the one before read as other lines. Each pass must give what a fresh
// unwrap of its text gives, also where a message becomes a header that turns
// a later plain line into a record, or a one-cell pipe line's hint names the
// provider of a later record.
TEST(CloudUnwrap, EveryPassUnwrapsAsAFreshOne) {
  // The nested entries need further passes, up to three for the one with three envelopes. The
  // header and pipe entries change how lines below them are read, which is where reusing an
  // earlier reading could go wrong.
  const std::vector<std::string> pool = {
      "aws logs tail /aws/lambda/fn",
      "plain line one",
      "t9,late message",
      "t8,other message",
      "| logsetname |",
      "| __time__ |",
      "  indented plain line",
      "",
      "| --- |",
      "{\"@message\":\"timestamp,message\"}",
      "{\"@message\":\"{\\\"@message\\\":\\\"nested once\\\"}\"}",
      "{\"@message\":\"{\\\"@message\\\":\\\"{\\\\\\\"msg\\\\\\\":\\\\\\\"twice\\\\\\\"}\\\"}\"}",
      "{\"@message\":\"| timestamp | message |\"}",
      "{\"@message\":\"| 2024-05-01T10:00:00Z | piped |\"}",
      "{\"@message\":\"line a\\nline b\"}",
      "{\"@message\":\"warn one\",\"level\":\"WARN\"}",
      "2024-05-01T10:00:00Z ERROR api-7 db timeout",
      "[2024-05-01 10:00:00,123] INFO: bracketed",
      "TimeGenerated,Message",
      "t1,csv row",
      "plain line two\r",
  };
  // The fixed seed makes the rounds repeat from run to run, so a reported round number can be
  // found again.
  std::mt19937 random(16);
  size_t handed = 0;  // passes that were handed what the one before read
  for (int round = 0; round < 300; ++round) {
    // Starting with a record that has a cloud envelope key makes sure the first pass has something
    // to unwrap, whatever the random lines are.
    std::string text = "{\"@message\":\"start\",\"logStream\":\"s\"}\n";
    const size_t lines = 2 + random() % 14;
    for (size_t i = 0; i < lines; ++i) text += pool[random() % pool.size()] + "\n";
    // Kept apart because text changes with each pass, while a failure message has to show the
    // input the round began with.
    const std::string original = text;
    // The empty second argument marks a first pass, with no earlier reading to build on.
    std::optional<core::plugin::Unwrapped> chained = plugin().unwrap_prepared(original, {});
    for (int pass = 0; pass < 5; ++pass) {
      const std::optional<std::string> expected = plugin().unwrap(text);
      // Both ways must agree on declining too, not just on the text they give.
      ASSERT_EQ(chained.has_value(), expected.has_value()) << "round " << round << " pass " << pass << "\n" << original;
      if (!expected) break;
      ASSERT_EQ(chained->inner, *expected) << "round " << round << " pass " << pass << "\n" << original;
      // A pass that changes nothing is the end of the chain; the loop's limit of five is there for
      // texts that take longer to settle.
      if (*expected == text) break;
      text = *expected;
      if (!chained->prepared.empty()) ++handed;
      // The text and the prepared reading come from the same pass and have to be handed on
      // together, since the reading refers to that text.
      chained = plugin().unwrap_prepared(chained->inner, chained->prepared);
    }
  }
  // Without this check the test would also pass if prepared were empty throughout, as it would
  // then compare two fresh unwraps.
  EXPECT_GT(handed, 0u);
}

TEST(CloudUnwrap, PeelOfOneRecordAndALaterCommand) {
  const std::optional<core::plugin::PeeledDocument> one = plugin().peel_document("{\"@message\":\"m\"}\nplain\n");
  ASSERT_TRUE(one);
  // One record brings no meta line, and there is no command in front, so the skin is empty but the
  // document is still peeled.
  EXPECT_EQ(one->skin, "");
  EXPECT_EQ(one->inner, "m\nplain");
  const std::optional<core::plugin::PeeledDocument> later =
      plugin().peel_document("aws logs tail a\n{\"@message\":\"m1\"}\naws logs tail b\n{\"@message\":\"m2\"}\n");
  ASSERT_TRUE(later);
  // The first command goes to the skin because it stands before the first record. The second one
  // introduces later records, so it stays between their messages in the inner text.
  EXPECT_EQ(later->skin, "aws logs tail a\n$CL|META|providers=aws|sources=|records=2\n");
  EXPECT_EQ(later->inner, "m1\naws logs tail b\nm2");
}

}  // namespace
}  // namespace quellarix::plugins::cloud_log_plugin
