#include "plugins/web_log_plugin/plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/web_log_plugin/classify.hpp"
#include "plugins/web_log_plugin/rows.hpp"

namespace quellarix::plugins::web_log_plugin {
namespace {

using test_support::PluginHarness;

constexpr std::string_view kFrank =
    R"x(192.168.100.200 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326 "http://www.example.com/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)")x";
constexpr std::string_view kFrankRestored =
    R"x(192.168.100.200 - - [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.1" 200 2326 "http://www.example.com/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)")x";
constexpr std::string_view kNginxError =
    R"(2024/01/02 03:04:05 [error] 123#0: *45 open() "/var/www/x" failed (2: No such file or directory), client: 10.0.0.1)";
constexpr std::string_view kShort = R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 200 5 "-" "curl/8.0")";
constexpr std::string_view kPlain = "nothing to see here";

std::string repeat(std::string_view line, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(line).append("\n");
  return out;
}

std::string probe_line(int second, std::string_view path = "/healthz", std::string_view status = "200") {
  return "10.0.0.7 - - [02/Jan/2024:03:04:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
         " +0000] \"GET " + std::string(path) + " HTTP/1.1\" " + std::string(status) + " 2 \"-\" \"kube-probe/1.28\"";
}

TEST(WebLogPluginTest, Identity) {
  const WebLogPlugin p;
  EXPECT_EQ(p.name(), "web_log");
  EXPECT_EQ(p.priority(), 170);
  EXPECT_EQ(p.next_plugins(), std::vector<std::string_view>{"smart_path"});
  EXPECT_EQ(p.fidelity(), core::plugin::Fidelity::Lossy);
  ASSERT_EQ(p.decoder_literals().size(), 1u);
  EXPECT_EQ(p.decoder_literals()[0], "$W|");
}

// ---- Detection ---------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string text;
  std::optional<float> confidence;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class WebLogDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(WebLogDetectTest, ScoresTheShareOfTheFirstTwelveLines) {
  const WebLogPlugin p;
  const std::optional<float> got = PluginHarness().detect(p, GetParam().text);
  ASSERT_EQ(got.has_value(), GetParam().confidence.has_value());
  if (got) {
    EXPECT_FLOAT_EQ(*got, *GetParam().confidence);
  }
}

const std::string kW3c =
    "#Software: Microsoft Internet Information Services 10.0\n"
    "#Version: 1.0\n"
    "#Fields: date time cs-method cs-uri-stem sc-status\n" +
    repeat("2024-01-02 03:04:05 GET /index.html 200", 9);

INSTANTIATE_TEST_SUITE_P(
    Shares, WebLogDetectTest,
    ::testing::Values(
        DetectCase{"Empty", "", std::nullopt},
        DetectCase{"ThreeOfTwelve", repeat(kShort, 3) + repeat(kPlain, 9), 0.45f},
        DetectCase{"TwoOfTwelve", repeat(kShort, 2) + repeat(kPlain, 10), std::nullopt},
        DetectCase{"TwelveThenAnything", repeat(kShort, 12) + repeat(kPlain, 50), 1.0f},
        // Around full confidence: the share of the twelve lines (or of all
        // lines when fewer) decides, wherever the counted lines stand.
        DetectCase{"NineOfTwelveThenRecords", repeat(kShort, 9) + repeat(kPlain, 3) + repeat(kShort, 10), 0.95f},
        DetectCase{"TenOfTwelveThenAnything", repeat(kShort, 10) + repeat(kPlain, 40), 1.0f},
        DetectCase{"TwoPlainThenTen", repeat(kPlain, 2) + repeat(kShort, 10), 1.0f},
        DetectCase{"TenOfEleven", repeat(kShort, 10) + std::string(kPlain), 1.0f},
        DetectCase{"EightOfTen", repeat(kShort, 8) + repeat(kPlain, 2), 1.0f},
        DetectCase{"SevenOfTen", repeat(kShort, 7) + repeat(kPlain, 3), 0.9f},
        DetectCase{"OnlyLinesPastTheTwelfth", repeat(kPlain, 12) + repeat(kShort, 50), std::nullopt},
        DetectCase{"W3cCommentsCountBelow", kW3c, 1.0f},
        // Without cs-method and sc-status the directive is a comment: the data
        // lines then fit no shape.
        DetectCase{"FieldsWithoutMethodAndStatus",
                   "#Fields: date time cs-uri-stem sc-status\n" + repeat("2024-01-02 03:04:05 /index.html 200", 3),
                   std::nullopt},
        DetectCase{"CsvHeaderAlone", "time,status,method", 1.0f},
        DetectCase{"NginxErrorLines", repeat(kNginxError, 4), 1.0f},
        DetectCase{"NginxErrorWithoutConnection",
                   repeat("2024/01/02 03:04:05 [notice] 123#123: signal process started", 4), std::nullopt},
        DetectCase{"NginxErrorIndented", repeat(" " + std::string(kNginxError), 4), std::nullopt}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// The gate must let through every text detection matches.
bool passes_gate(const core::plugin::DetectGate& gate, std::string_view text) {
  for (std::string_view literal : gate.literals) {
    if (core::text::contains_ignore_ascii_case(text, literal)) return true;
  }
  for (std::string_view pattern : gate.patterns) {
    if (core::regex::Regex(pattern).is_match(text)) return true;
  }
  return false;
}

TEST(WebLogGateTest, LetsThroughEveryShapeDetectionCounts) {
  const WebLogPlugin p;
  const core::plugin::DetectGate gate = p.gate();
  const std::vector<std::string> matched = {
      std::string(kFrank),
      std::string(kNginxError),
      kW3c,
      "time,status,method",
      "ts,msg_text,request_status",
      R"(INFO:     127.0.0.1:51234 - "GET /items/5 HTTP/1.1" 200 OK)",
      R"({"httpRequest":{"status":200}})",
      R"({"request_method":"GET","status":200})",
      R"({"log":"10.0.0.1 - - [t] \"GET / HTTP/1.1\" 200 5"})",
      "2024-01-02T03:04:05Z,edge,\"10.0.0.1 - - [t] \"\"GET / HTTP/1.1\"\" 200 5\"",
      // Quotes that CSV reading removes: the header names status and method.
      "\"sta\"tus,met\"hod\"",
      R"({"log":"10.0.0.1 - - [t] \u0022GET / HTTP/1.1\u0022 200 5"})",
  };
  for (const std::string& text : matched) {
    ASSERT_TRUE(PluginHarness().detect(p, text)) << text;
    EXPECT_TRUE(passes_gate(gate, text)) << text;
  }
  EXPECT_FALSE(passes_gate(gate, "plain words, nothing quoted\nanother line"));
}

// ---- Compression: access rows, their tails and what they keep -------------

TEST(WebLogCompressTest, CombinedLineBecomesAnAccessRowAndComesBack) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const core::plugin::CompressResult result = h.run(p, std::string(kFrank) + "\n");
  test_support::expect_plain_text_result(result, "web_log");
  const std::string rows(result.tokens[0].str());
  EXPECT_EQ(rows, "$W|A|$M1|10/Oct/2000:13:55:36 -0700|GET|$P1|200|2326|http://www.example.com/start.html|$M2\n");
  EXPECT_EQ(p.decompress(rows, h.dictionary()), std::string(kFrankRestored) + "\n");
}

TEST(WebLogCompressTest, NginxErrorLineBecomesAnErrorRowAndComesBack) {
  const WebLogPlugin p;
  PluginHarness h;
  const std::string rows = h.compress_text(p, std::string(kNginxError) + "\n");
  EXPECT_EQ(rows,
            "$W|E|2024/01/02 03:04:05|error|open() \"/var/www/x\" failed (2: No such file or directory), client: "
            "10.0.0.1\n");
  EXPECT_EQ(p.decompress(rows, {}),
            "2024/01/02 03:04:05 [error] 0#0: *0 open() \"/var/www/x\" failed (2: No such file or directory), "
            "client: 10.0.0.1\n");
}

TEST(WebLogCompressTest, IdenticalProbesBecomeOneSummaryLine) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  std::string text;
  for (int i = 0; i < 20; ++i) text.append(probe_line(i)).append("\n");
  EXPECT_EQ(h.compress_text(p, text),
            "$W|SUMMARY|records=20|2xx=20|3xx=0|4xx=0|5xx=0|TOP_URL=GET /healthz:20|TOP_IP=10.0.0.7:20"
            "|TOP_UA=kube-probe/1.28:20\n");
  // The rows were never written, so the dictionary holds nothing for them.
  const core::dictionary_engine::Dictionary dict = h.dictionary();
  EXPECT_TRUE(dict.macros.empty());
  EXPECT_TRUE(dict.paths.empty());
}

TEST(WebLogCompressTest, EmptySliceGivesOneEmptyText) {
  const WebLogPlugin p;
  PluginHarness h;
  const core::plugin::CompressResult result = h.run(p, "");
  test_support::expect_plain_text_result(result, "web_log");
  EXPECT_EQ(result.tokens[0].str(), "");
}

TEST(WebLogCompressTest, RowsKeepShortAddressesAndCopyOtherLines) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  // A 101 answer stops the aggregate: every line gets its own form.
  const std::string text = std::string(kShort) + "\n" +
                           R"(10.0.0.1 - - [02/Jan/2024:03:04:06 +0000] "GET /ws HTTP/1.1" 101 0 "-" "curl/8.0")" + "\n" +
                           R"(10.0.0.1 - - [02/Jan/2024:03:04:07 +0000] "GET /common HTTP/1.1" 200 5)" + "\n\n" +
                           "2024/01/02 03:04:05 [error] 123#0: open() failed\n";
  EXPECT_EQ(h.compress_text(p, text),
            "$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/a|200|5|-|curl/8.0\n"
            "$W|A|10.0.0.1|02/Jan/2024:03:04:06 +0000|GET|/ws|101|0|-|curl/8.0\n"
            "10.0.0.1 - - [02/Jan/2024:03:04:07 +0000] \"GET /common HTTP/1.1\" 200 5\n"
            "\n"
            "2024/01/02 03:04:05 [error] 123#0: open() failed\n");
}

TEST(WebLogCompressTest, LineEndsOfCopiedLinesAndTheLastLineStay) {
  const WebLogPlugin p;
  PluginHarness h;
  // The redirect keeps the slice from being aggregated.
  const std::string redirect = R"(10.0.0.1 - - [t] "GET /old HTTP/1.1" 301 0 "-" "curl/8.0")";
  const std::string text = std::string(kShort) + "\r\n" + "kept as it is\r\n" + redirect;
  EXPECT_EQ(h.compress_text(p, text),
            "$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/a|200|5|-|curl/8.0\n"
            "kept as it is\r\n"
            "$W|A|10.0.0.1|t|GET|/old|301|0|-|curl/8.0");
}

TEST(WebLogCompressTest, BarInAFieldBeforeTheUserAgentKeepsTheLine) {
  const WebLogPlugin p;
  PluginHarness h;
  const std::string barred_path =
      R"x(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a|b HTTP/1.1" 200 5 "-" "curl/8.0 (a|b)")x";
  const std::string barred_ua =
      R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 200 5 "-" "agent|with|bars")";
  const std::string text = barred_path + "\n" + barred_ua + "\n" + barred_ua + "\n";
  const std::string out = h.compress_text(p, text);
  // Whichever form wins, the line with a bar in its path is never a row.
  EXPECT_EQ(out.find("$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/a|b"), std::string::npos) << out;
  const std::string rows = RowPlan(text).write(h.dict());
  EXPECT_EQ(rows, barred_path + "\n" +
                      "$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/a|200|5|-|agent|with|bars\n"
                      "$W|A|10.0.0.1|02/Jan/2024:03:04:05 +0000|GET|/a|200|5|-|agent|with|bars\n");
  const std::string back = p.decompress(rows, {});
  EXPECT_EQ(core::text::split_lines(back)[1],
            R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 200 5 "-" "agent|with|bars")");
  EXPECT_EQ(core::text::split_lines(back)[0], barred_path);
}

TEST(WebLogCompressTest, AggregateWinsWhenShorterThanTheSliceEvenIfRowsAreShorter) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string ua = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
  std::string text;
  for (int i = 0; i < 3; ++i) {
    text += "198.51.100.23 - - [02/Jan/2024:03:04:0" + std::to_string(i) +
            " +0000] \"GET /shop/catalogue/items/list HTTP/1.1\" 200 5120 \"https://shop.example.test/start\" \"" + ua +
            "\"\n";
  }
  text += "198.51.100.23 - - [02/Jan/2024:03:04:09 +0000] \"GET /shop/other HTTP/1.1\" 200 5120 \"-\" \"" + ua + "\"\n";
  const std::optional<std::string> aggregate = p.compress_access_records(text);
  ASSERT_TRUE(aggregate);
  const std::string rows = RowPlan(text).write(PluginHarness::with_dictionary().dict());
  ASSERT_GE(aggregate->size(), rows.size());
  ASSERT_LT(aggregate->size(), text.size());
  EXPECT_EQ(h.compress_text(p, text), *aggregate);
}

TEST(WebLogCompressTest, RowsWinOverALongerAggregate) {
  const WebLogPlugin p;
  PluginHarness h;
  const std::string text = std::string(kShort) + "\n" + std::string(kShort) + "\n" +
                           R"(10.0.0.2 - - [02/Jan/2024:03:04:05 +0000] "GET /b HTTP/1.1" 404 5 "-" "curl/8.0")" + "\n";
  const std::optional<std::string> aggregate = p.compress_access_records(text);
  ASSERT_TRUE(aggregate);
  ASSERT_GT(aggregate->size(), text.size());
  EXPECT_EQ(h.compress_text(p, text), RowPlan(text).write(h.dict()));
}

TEST(WebLogCompressTest, TextWithoutRowsStaysAsItIs) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string text = "no access line\r\nat all";
  EXPECT_EQ(h.compress_text(p, text), text);
  EXPECT_TRUE(h.dictionary().macros.empty());
}

TEST(WebLogCompressTest, AggregateRecordCountReadsTheFirstRecordsKey) {
  EXPECT_EQ(aggregate_record_count("copied records=1 line\n$W|SUMMARY|records=20|"), 1u);
  EXPECT_EQ(aggregate_record_count("$W|SUMMARY|records=20|2xx=20"), 20u);
  EXPECT_EQ(aggregate_record_count("no count here"), 0u);
  EXPECT_EQ(aggregate_record_count("records=x"), 0u);
  EXPECT_EQ(aggregate_record_count("records=99999999999999999999"), 0u);
}

// ---- Detection handing its lines to compression -------------------------------

// Compress goes on from the first line detect did not read, with the column
// names detect saw: what it writes must not depend on whether detect read
// the first lines.
TEST(WebLogHandoffTest, CompressFromDetectedLinesWritesWhatCompressAloneWrites) {
  const WebLogPlugin p;
  std::string probes;  // longer than detect reads, scanner answers among them
  for (int i = 0; i < 30; ++i) {
    probes.append(probe_line(i, i % 3 == 0 ? "/.env" : "/healthz", i % 3 == 0 ? "404" : "200")).append("\n");
  }
  std::string crlf;  // detect stops two lines early; the rest starts after a "\r\n"
  for (int i = 0; i < 16; ++i) crlf.append(probe_line(i)).append("\r\n");
  std::string mixed;  // lines no parser reads on both sides of detect's twelfth
  for (int i = 0; i < 24; ++i) mixed.append(i % 4 == 1 ? std::string(kPlain) : probe_line(i, "/api/v1")).append("\n");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"short", repeat(kShort, 5)},
      {"long", probes},
      {"crlf", crlf},
      {"mixed", mixed + "no final line feed"},
      {"w3c names read by detect, rows after", kW3c + repeat("2024-01-02 03:04:06 GET /about.html 404", 14)},
      {"csv header after detect's lines", repeat(kShort, 12) + "time,method,path,status\n" +
                                               repeat("2024-01-02T03:04:05Z,GET,/a,200", 4)},
  };
  for (const auto& c : cases) {
    PluginHarness handed;
    PluginHarness alone;
    const std::optional<std::string> from_detect = handed.detect_then_compress_text(p, c.text);
    ASSERT_TRUE(from_detect) << c.name;
    EXPECT_EQ(*from_detect, alone.compress_text(p, c.text)) << c.name;
  }
}

// ---- The aggregation driver -------------------------------------------------

TEST(WebLogAggregateTest, GatesOnRecordCountAndStatuses) {
  const WebLogPlugin p;
  const auto with_status = [](std::string_view status) {
    return std::string(kShort) + "\n" + "10.0.0.1 - - [t] \"GET /a HTTP/1.1\" " + std::string(status) + " 5 \"-\" \"curl/8.0\"\n";
  };
  EXPECT_FALSE(p.compress_access_records(std::string(kShort) + "\nother\nlines\n"));
  EXPECT_TRUE(p.compress_access_records(with_status("304")));
  EXPECT_FALSE(p.compress_access_records(with_status("301")));
  EXPECT_FALSE(p.compress_access_records(with_status("101")));
  EXPECT_TRUE(p.compress_access_records(std::string(kShort) + "\n" + R"({"method":"GET","status":""})" + "\n"));
}

TEST(WebLogAggregateTest, PassthroughLinesHeadersCommentsAndBlanks) {
  const WebLogPlugin p;
  const std::string text =
      "#Fields: date time cs-method cs-uri-stem sc-status\r\n"
      "#Remark: not carried\r\n"
      "2024-01-02 03:04:05 GET /a 200\r\n"
      "   \r\n"
      "  unparsed words  \r\n"
      "+-----+-----+\r\n"
      "| timestamp | message |\r\n"
      "2024-01-02 03:04:06 GET /a 200\r\n";
  const std::optional<std::string> out = p.compress_access_records(text);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "  unparsed words  \n"
            "$W|SUMMARY|records=2|2xx=2|3xx=0|4xx=0|5xx=0|TOP_URL=GET /a:2|TOP_IP=-:2|TOP_UA=-:2\n");
}

TEST(WebLogAggregateTest, LinesWithErrorWordsStayReadable) {
  const WebLogPlugin p;
  const std::string failed1 = R"(10.0.0.1 - - [t1] "GET /jobs/1234/failed HTTP/1.1" 200 5 "-" "curl/8.0")";
  const std::string failed2 = R"(10.0.0.2 - - [t2] "GET /jobs/5678/failed HTTP/1.1" 200 5 "-" "curl/8.0")";
  const std::string denied = R"(10.0.0.1 - - [t3] "GET /access-denied HTTP/1.1" 200 5 "-" "curl/8.0")";
  const std::string agent = R"x(10.0.0.3 - - [t4] "GET / HTTP/1.1" 200 5 "-" "Probe (Exception test)")x";
  const std::string text = std::string(kShort) + "\n" + failed1 + "\n" + failed2 + "\n" + denied + "\n" + agent + "\n";
  const std::optional<std::string> out = p.compress_access_records(text);
  ASSERT_TRUE(out);
  // One line per status, method and route: the second failed job shares the
  // first one's route.
  EXPECT_TRUE(out->starts_with(failed1 + "\n" + denied + "\n" + agent + "\n$W|SUMMARY|records=5|")) << *out;
  EXPECT_TRUE(carries_error_words("x TS2304 y"));
  EXPECT_TRUE(carries_error_words("Segmentation Fault"));
  EXPECT_FALSE(carries_error_words("GET /orders/1234 200"));
  EXPECT_FALSE(carries_error_words("GET /ok XE12345"));
}

// What follows an access line's fields and is no field of the format (an
// error message, the begin line of a key block) keeps the line whole, in
// the aggregate and in the rows; a duration there is dropped as before.
TEST(WebLogAggregateTest, LinesWithATailThatIsNoFieldStayWhole) {
  const WebLogPlugin p;
  const std::string base = R"(10.0.0.9 - - [02/Jan/2024:03:04:09 +0000] "GET /x HTTP/1.1" 200 12 "-" "curl/8.0")";
  const std::string panic1 = base + " panic: runtime error in frobnicate_pool";
  const std::string panic2 = base + " panic: runtime error in frobnicate_queue";
  const std::string key = base + " -----BEGIN PRIVATE KEY-----";
  const std::string timed = base + " 0.004";
  const std::string text = std::string(kShort) + "\n" + panic1 + "\n" + panic2 + "\n" + key + "\n" + timed + "\n";
  const std::optional<std::string> out = p.compress_access_records(text);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->starts_with(panic1 + "\n" + panic2 + "\n" + key + "\n$W|SUMMARY|records=2|")) << *out;

  const RowPlan rows(panic1 + "\n" + timed + "\n");
  ASSERT_EQ(rows.lines().size(), 2u);
  EXPECT_EQ(rows.lines()[0].kind, PlannedLine::Kind::Copy);
  EXPECT_EQ(rows.lines()[1].kind, PlannedLine::Kind::Access);
}

// ASCII lines are compared byte by byte, others through the case-blind
// pattern: both must find the same words.
TEST(WebLogAggregateTest, ErrorWordsInEitherCaseAndInAnyLine) {
  const struct {
    std::string_view line;
    bool carries;
  } cases[] = {
      {"ERROR", true},
      {"GET /x?e=FaTaL", true},
      {"a-traceback", true},
      {"aborted", true},
      {"the segmentation FAULT here", true},
      {"segmentation  fault", false},
      {"GET /erro", false},
      {"fail ed", false},
      {"", false},
      {"caf\xC3\xA9 rejected", true},
      {"\xC5\xBF" "egmentation fault", true},  // the long s folds to "s"
      {"caf\xC3\xA9 ok", false},
  };
  for (const auto& c : cases) EXPECT_EQ(carries_error_words(c.line), c.carries) << c.line;
}

TEST(WebLogAggregateTest, FullBlockWithV3FromTwentyFourRecords) {
  const WebLogPlugin p;
  std::string text;
  for (int i = 0; i < 23; ++i) text.append(probe_line(i)).append("\n");
  text.append(probe_line(23, "/other")).append("\n");
  const std::optional<std::string> out = p.compress_access_records(text);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "$W|SUMMARY|records=24|window=02/Jan/2024:03:04:00..02/Jan/2024:03:04:23|2xx=24|3xx=0|4xx=0|5xx=0|other=0"
            "|ips=1|urls=2|ua=1|bytes=48|st=200:24|m=GET:24|src=WEB:24\n"
            "$W|TOP_URL|GET /healthz:23,GET /other:1\n"
            "$W|TOP_IP|$IP1:24|$W|TOP_UA|$UA_KUBE:24\n"
            "$W|DICT_IP|$IP1=10.0.0.7(Internal)\n"
            "$W|DICT_UA|$UA_KUBE=kube-probe/1.28(Health/Kubernetes)\n"
            "$W|DIAG|err_rate=0.0%|4xx=0|5xx=0\n"
            "$W|ROUTINE|kind=health|200 OK|GET /healthz|count=23|ips=$IP1|ua=$UA_KUBE|avg_ms=-\n"
            "$W|ROUTINE|kind=health|200 OK|GET /other|count=1|ips=$IP1|ua=$UA_KUBE|avg_ms=-\n");
  // One record fewer: the full block without the v3 block.
  const size_t cut = text.find(probe_line(22));
  const std::optional<std::string> fewer = p.compress_access_records(text.substr(0, cut) + probe_line(23, "/other"));
  ASSERT_TRUE(fewer);
  EXPECT_EQ(fewer->find("DICT_IP"), std::string::npos) << *fewer;
  EXPECT_NE(fewer->find("$W|TOP_IP|10.0.0.7:23|$W|TOP_UA|kube-probe/1.28:23\n"), std::string::npos) << *fewer;
}

// ---- Restoration ---------------------------------------------------------------

TEST(WebLogRestoreTest, OtherTextKeepsItsBytesAndLineEnds) {
  const WebLogPlugin p;
  for (std::string_view text : {"", "a\r\nb\r\n", "no final line feed", "x\n\n\ny", "$M1 and $IP1 outside rows\r\n"}) {
    EXPECT_EQ(p.decompress(text, {}), text);
  }
  const std::string mixed = "$W|DICT_IP|$IP1=10.0.0.5(Internal)\nplain $IP1 line\r\n$W|TOP_IP|$IP1:3\nend";
  EXPECT_EQ(p.decompress(mixed, {}), "plain $IP1 line\r\n$W|TOP_IP|10.0.0.5:3\nend");
}

// Lines without a tag travel in stretches between the tagged ones: each
// tagged line must still be cut with its own end, wherever it stands.
TEST(WebLogRestoreTest, TaggedLinesAnywhereAmongOtherLines) {
  const WebLogPlugin p;
  struct Case {
    std::string_view text;
    std::string_view restored;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"$W|TOP_IP|$IP1:2 $W|x\r\nplain\n\n$W|DICT_IP|$IP1=10.0.0.1(Internal)",
            "$W|TOP_IP|10.0.0.1:2 $W|x\r\nplain\n\n"},
           {"a\nb\r\n$W|DICT_IP|$IP1=10.0.0.1(Internal)\r\nc $IP1\n!$W|ANOMALY|ips=$IP1:1",
            "a\nb\r\nc $IP1\n!$W|ANOMALY|ips=10.0.0.1:1"},
           {"x $W| in the middle stays\n$W|E|a|b|c\nlast\n", "x $W| in the middle stays\na [b] 0#0: *0 c\nlast\n"},
       }) {
    EXPECT_EQ(p.decompress(c.text, {}), c.restored) << c.text;
  }
}

TEST(WebLogRestoreTest, DictionaryLinesFillTheTokenMapAndVanish) {
  const WebLogPlugin p;
  const std::string text =
      "$W|DICT_IP|$IP1=10.0.0.5(Internal),$IP10=10.0.0.50(Internal),broken,=nokey\n"
      "$W|DICT_UA|$UA_CLI=curl/8.4.0(Bot/Script),$UA_BROWSER=Mozilla/5.0 (X11; Linux)(Browser),$UA=a, b(Other)\n"
      "$W|ROUTINE|kind=bot|200 OK|GET /|count=2|ips=$IP1|ua=$UA_CLI|avg_ms=-\n"
      "!$W|SCAN|source=$IP10|ua=$UA_BROWSER|hits=$IP12,$UA_CLI3,$IP_ATK\n"
      "$W|TOP_UA|$UA:1\n";
  EXPECT_EQ(p.decompress(text, {}),
            "$W|ROUTINE|kind=bot|200 OK|GET /|count=2|ips=10.0.0.5|ua=curl/8.4.0|avg_ms=-\n"
            "!$W|SCAN|source=10.0.0.50|ua=Mozilla/5.0 (X11; Linux)|hits=$IP12,$UA_CLI3,$IP_ATK\n"
            "$W|TOP_UA|a:1\n");
  TokenMap tokens;
  EXPECT_TRUE(read_dict_line("$W|DICT_UA|$UA=a, b(Other)", tokens));
  EXPECT_EQ(tokens, (TokenMap{{"$UA", "a"}}));
  EXPECT_FALSE(read_dict_line("$W|TOP_UA|$UA=a", tokens));
}

TEST(WebLogRestoreTest, EachAggregateKeepsItsOwnTokens) {
  const WebLogPlugin p;
  const std::string text =
      "$W|SUMMARY|records=30|window=a..b\n"
      "$W|TOP_IP|$IP1:20|$W|TOP_UA|$UA_CLI:30\n"
      "$W|DICT_IP|$IP1=10.0.0.1(Internal)\n"
      "$W|DICT_UA|$UA_CLI=curl/8.0(Bot/Script)\n"
      "$W|ROUTINE|kind=bot|200 OK|GET /|count=30|ips=$IP1|ua=$UA_CLI|avg_ms=-\n"
      "copied line\n"
      "$M7$W|SUMMARY|records=25|window=c..d\n"
      "$W|TOP_IP|$IP1:25|$W|TOP_UA|$UA_CLI:25\n"
      "$W|DICT_IP|$IP1=192.0.2.9(External)\n"
      "$W|ROUTINE|kind=bot|200 OK|GET /|count=25|ips=$IP1|ua=$UA_CLI|avg_ms=-\n";
  EXPECT_EQ(p.decompress(text, {}),
            "$W|SUMMARY|records=30|window=a..b\n"
            "$W|TOP_IP|10.0.0.1:20|$W|TOP_UA|curl/8.0:30\n"
            "$W|ROUTINE|kind=bot|200 OK|GET /|count=30|ips=10.0.0.1|ua=curl/8.0|avg_ms=-\n"
            "copied line\n"
            "$M7$W|SUMMARY|records=25|window=c..d\n"
            "$W|TOP_IP|192.0.2.9:25|$W|TOP_UA|$UA_CLI:25\n"
            "$W|ROUTINE|kind=bot|200 OK|GET /|count=25|ips=192.0.2.9|ua=$UA_CLI|avg_ms=-\n");
}

TEST(WebLogRestoreTest, TokensNeedABoundaryAfterThem) {
  const TokenMap tokens = {{"$IP1", "A"}, {"$IP10", "B"}, {"$UA_CLI", "C"}};
  EXPECT_EQ(replace_tokens("$IP10 $IP1 $IP12 $IP1_x $IP1|$UA_CLI,$UA_CLI3 $$IP1", tokens),
            "B A $IP12 $IP1_x A|C,$UA_CLI3 $A");
  EXPECT_EQ(replace_tokens("no tokens", {}), "no tokens");
}

TEST(WebLogRestoreTest, OnlyTokensOfTheBlockAreLookedFor) {
  // A "$" is passed over by the byte after it unless a token goes on with
  // that byte; a lone "$" token and one without "$" test the edges.
  const struct {
    TokenMap tokens;
    std::string_view line, want;
  } cases[] = {
      {{{"$IP1", "A"}}, "$W|TOP_IP|$IP1:2,$UA1:1|$", "$W|TOP_IP|A:2,$UA1:1|$"},
      {{{"$UA1", "U"}, {"$IP1", "A"}}, "$$UA1 $IP1$UA1 $IP2", "$U AU $IP2"},
      {{{"$", "D"}, {"$IP1", "A"}}, "a$ $IP1 $W| end$", "aD A $W| endD"},
      {{{"IP1", "A"}}, "$IP1 IP1", "$IP1 IP1"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_tokens(c.line, c.tokens), c.want) << c.line;
}

TEST(WebLogRestoreTest, RowsRebuildAndShortRowsStay) {
  const WebLogPlugin p;
  core::dictionary_engine::Dictionary dict;
  dict.macros["$M3"] = "192.168.100.200";
  dict.paths["$P2"] = "/var/www/site";
  const std::string text =
      "$W|DICT_IP|$IP1=10.9.9.9(Internal)\n"
      "$W|A|$M3|t|GET|$P2/index.html|200|5|-|agent|with|bar\n"
      "$W|A|$IP1|t|GET|/x|404|0|-|$UA_X\n"
      "$W|A|1|2|3|4|5|6|7\n"
      "$W|E|a|b|c|d|e\n"
      "$W|E|a|$IP1\n";
  EXPECT_EQ(p.decompress(text, dict),
            "192.168.100.200 - - [t] \"GET /var/www/site/index.html HTTP/1.1\" 200 5 \"-\" \"agent|with|bar\"\n"
            "10.9.9.9 - - [t] \"GET /x HTTP/1.1\" 404 0 \"-\" \"$UA_X\"\n"
            "$W|A|1|2|3|4|5|6|7\n"
            "a [b] 0#0: *0 c|d|e\n"
            "$W|E|a|10.9.9.9\n");
}

// ---- Real nginx output --------------------------------------------------------

std::string nginx_fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/nginx/" + std::string(name));
}

TEST(WebLogRealOutputTest, LoadRunAggregateNamesEveryServerErrorGroup) {
  const WebLogPlugin p;
  PluginHarness h = PluginHarness::with_dictionary();
  const std::string text = nginx_fixture("access_combined_load_run.txt");
  ASSERT_GT(text.size(), 500000u);
  EXPECT_FLOAT_EQ(h.detect(p, text).value_or(0), 1.0f);
  const std::string out = h.compress_text(p, text);
  EXPECT_LT(out.size() * 50, text.size()) << out;
  for (std::string_view group : {"!$W|ANOMALY|502 POST /api/pay|", "!$W|ANOMALY|504 GET /api/report|",
                                 "!$W|ANOMALY|500 GET /api/crash|", "!$W|BURST|502 Bad Gateway|POST /api/pay|"}) {
    EXPECT_NE(out.find(group), std::string::npos) << group << "\n" << out;
  }
  EXPECT_NE(out.find("!$W|SCAN|"), std::string::npos) << out;
}

TEST(WebLogRealOutputTest, ErrorLogRowsKeepEveryMessage) {
  const WebLogPlugin p;
  PluginHarness h;
  const std::string text = nginx_fixture("error_load_run.txt");
  const std::string out = h.compress_text(p, text);
  ASSERT_LT(out.size(), text.size());
  const std::vector<std::string_view> in_lines = core::text::split_lines(text);
  const std::vector<std::string_view> out_lines = core::text::split_lines(out);
  ASSERT_EQ(in_lines.size(), out_lines.size());
  const std::string back = p.decompress(out, {});
  const std::vector<std::string_view> back_lines = core::text::split_lines(back);
  ASSERT_EQ(back_lines.size(), in_lines.size());
  for (size_t i = 0; i < in_lines.size(); ++i) {
    // Everything after "*conn " comes back as it was.
    const size_t star = in_lines[i].find(": *");
    if (star == std::string_view::npos) {
      EXPECT_EQ(back_lines[i], in_lines[i]);
      continue;
    }
    const std::string_view message = in_lines[i].substr(in_lines[i].find(' ', star + 3) + 1);
    EXPECT_TRUE(back_lines[i].ends_with(message)) << back_lines[i];
    EXPECT_TRUE(back_lines[i].starts_with(in_lines[i].substr(0, in_lines[i].find("] ") + 2))) << back_lines[i];
  }
}

TEST(WebLogRealOutputTest, SessionWithRequestTimesReportsSlowRequests) {
  const WebLogPlugin p;
  PluginHarness h;
  const std::string text = nginx_fixture("access_request_time_session.txt");
  const std::string out = h.compress_text(p, text);
  EXPECT_LT(out.size() * 4, text.size()) << out;
  EXPECT_NE(out.find("!$W|ANOMALY|502 POST /api/pay|"), std::string::npos) << out;
  EXPECT_NE(out.find("!$W|SLOW|"), std::string::npos) << out;
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin
