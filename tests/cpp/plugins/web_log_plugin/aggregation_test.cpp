/*
 * Checks how parsed web access records become summary counts, scan, burst and routine groups,
 * short tokens for addresses and agents, and finally text lines. A test describes its records as
 * small rows, turns them into WebAccessRecord values, runs a collector over them and either looks
 * at the collected numbers or passes them to an emitter and compares the text. Collected groups
 * can point back into the record vector, so that vector has to stay alive and must not grow while
 * a collection made from it is in use. The random tests use a fixed seed, so a failing round comes
 * back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/text/text.hpp"
#include "kept_text.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"
#include "plugins/web_log_plugin/summary.hpp"
#include "plugins/web_log_plugin/plugin.hpp"
#include "plugins/web_log_plugin/v3_collection.hpp"
#include "plugins/web_log_plugin/v3_render.hpp"

namespace quellarix::plugins::web_log_plugin {
namespace {

// One request with harmless defaults, so that a test names just the fields it is about. Designated
// initializers must follow the order of declaration, so moving a field here breaks the rows that
// name it together with its neighbours; that is why .ms stands before .bytes in the rows below.
struct R {
  std::string ip = "10.0.0.1";
  std::string method = "GET";
  std::string path = "/";
  std::string status = "200";
  std::string ua = "curl/8.0";
  // Empty means that the log gave no duration, which is not the same as 0 ms: a routine line
  // without durations shows avg_ms=- instead of a number.
  std::optional<uint64_t> ms{};
  std::string time = "t";
  std::string bytes = "1";
  std::string source = "WEB";
  std::string referer = "-";

  WebAccessRecord make() const {
    WebAccessRecord r{.source = kept(source), .time = kept(time), .ip = kept(ip), .method = kept(method),
                      .path = kept(path), .status = kept(status), .bytes = kept(bytes), .referer = kept(referer),
                      .ua = kept(ua), .reason = "", .raw = "", .duration_ms = ms};
    r.raw = kept(ip + " - - [" + time + "] \"" + method + " " + path + " HTTP/1.1\" " + status + " " + bytes);
    return r;
  }
};

std::vector<WebAccessRecord> records_of(std::initializer_list<R> rows) {
  std::vector<WebAccessRecord> out;
  for (const R& row : rows) out.push_back(row.make());
  return out;
}

// Appending may reallocate the vector, which would leave pointers held by an earlier collection
// dangling. Tests that add more records therefore collect again afterwards.
void add(std::vector<WebAccessRecord>& records, const R& row, size_t times = 1) {
  for (size_t i = 0; i < times; ++i) records.push_back(row.make());
}

// Copies the lines into strings, so the result does not depend on the text passed in. The tests
// count on a final newline giving no empty last line: they compare size() with the number of lines
// written and read the last one with back().
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view line : core::text::split_lines(text)) out.emplace_back(line);
  return out;
}

std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

// ---- Summary statistics and the summary lines ------------------------------

TEST(WebLogSummaryStatsTest, BytesErrorGroupsAndSlowRequests) {
  // The byte fields cover the number formats: "-" adds nothing, "+512" is 512,
  // 18446744073709551616 is 2^64 and so one too large for 64 bits, "0012" is 12, and "1.2K" is not
  // a number. What is left is 512 + 12 = 524.
  const auto records = records_of({
      {.status = "404", .bytes = "-"},
      {.status = "403", .bytes = "+512"},
      {.status = "", .bytes = "18446744073709551616"},
      {.status = "200", .ms = 1000, .bytes = "0012"},
      {.status = "200", .ms = 999, .bytes = "1.2K"},
  });
  const AccessSummaryStats s = collect_access_summary_stats(records);
  EXPECT_EQ(s.total_bytes, 524u);
  ASSERT_EQ(s.error_groups.size(), 2u);
  EXPECT_TRUE(s.error_groups.contains("404 GET /"));
  EXPECT_TRUE(s.error_groups.contains("403 GET /"));
  // A status that is empty goes to the "other" bucket and makes no error group, which is why there
  // are two groups for five records.
  EXPECT_EQ(s.status_buckets.at("other"), 1u);
  // The limit for a slow request is inclusive: 1000 ms counts and 999 ms does not.
  ASSERT_EQ(s.slow.size(), 1u);
  EXPECT_EQ(s.slow[0]->duration_ms, 1000u);
  // All five rows keep the default referer "-", which stands for no referer and is not counted.
  EXPECT_TRUE(s.referers.empty());
}

TEST(WebLogSummaryStatsTest, MethodRoutesCountTheirText) {
  // Counted by method and route, shown as "method route": two pairs that
  // make one text (a blank in a method or a path) are one entry, and one
  // route asked with two methods makes two.
  std::vector<WebAccessRecord> records;
  add(records, {.method = "GET /x", .path = "/a"}, 2);
  add(records, {.method = "GET", .path = "/x /a"}, 3);
  add(records, {.method = "POST", .path = "/x /a"});
  add(records, {.method = "GET", .path = "/a"});
  // Comes back to the first pair after other records, so the merged entry has to be found again: 2
  // + 3 + 1 = 6 for "GET /x /a". The separate maps still keep the parts apart, with "/a" at 2 + 1
  // + 1 = 4.
  add(records, {.method = "GET /x", .path = "/a"});
  const AccessSummaryStats s = collect_access_summary_stats(records);
  EXPECT_EQ(s.method_routes, (CountMap{{"GET /x /a", 6}, {"POST /x /a", 1}, {"GET /a", 1}}));
  EXPECT_EQ(s.routes, (CountMap{{"/a", 4}, {"/x /a", 4}}));
  EXPECT_EQ(s.methods, (CountMap{{"GET /x", 3}, {"GET", 4}, {"POST", 1}}));
}

TEST(WebLogSummaryStatsTest, TopEntries) {
  // Larger counts come first and equal counts are ordered by key, so with a limit of 2 the entry
  // "a" is kept and "b" is dropped. A limit above the number of entries simply gives them all.
  CountMap map{{"b", 2}, {"a", 2}, {"c", 5}};
  EXPECT_EQ(top_entries(map, 2), "c:5,a:2");
  EXPECT_EQ(top_entries(map, 9), "c:5,a:2,b:2");
  EXPECT_EQ(top_entries(CountMap{}, 3), "");
  // One character over the limit of 80, the shortest key that gets cut. The token variant cuts a
  // plain key at 28 already, but a key that has a token is replaced whole and never cut.
  const std::string long_key(81, 'k');
  EXPECT_EQ(top_entries(CountMap{{long_key, 1}}, 1), std::string(80, 'k') + "...:1");
  EXPECT_EQ(top_entries_tok(CountMap{{long_key, 1}}, 1, {}), std::string(28, 'k') + "...:1");
  EXPECT_EQ(top_entries_tok(CountMap{{long_key, 1}}, 1, {{long_key, "$IP1"}}), "$IP1:1");
}

TEST(WebLogSummaryLinesTest, UniformTrafficGivesTheCompactLine) {
  std::vector<WebAccessRecord> records;
  add(records, {.ip = "10.0.0.7", .path = "/health", .ua = "kube-probe/1.28"}, 20);
  std::string out;
  // The statistics are a temporary that lives until the end of the whole expression, so they are
  // still valid while the line is written.
  ASSERT_TRUE(try_emit_compact_health_summary(collect_access_summary_stats(records), records.size(), out));
  EXPECT_EQ(out,
            "$W|SUMMARY|records=20|2xx=20|3xx=0|4xx=0|5xx=0|TOP_URL=GET /health:20|TOP_IP=10.0.0.7:20"
            "|TOP_UA=kube-probe/1.28:20\n");

  // Each variant is the twenty plain requests plus one more record: a 404, a second route, or a
  // request of 1000 ms. The compact line must be refused for all three, and a refusal must leave
  // the output string untouched.
  auto with_error = records;
  add(with_error, {.path = "/health", .status = "404"});
  auto with_route = records;
  add(with_route, {.path = "/other"});
  auto with_slow = records;
  add(with_slow, {.path = "/health", .ms = 1000});
  for (const auto* variant : {&with_error, &with_route, &with_slow}) {
    std::string none;
    EXPECT_FALSE(try_emit_compact_health_summary(collect_access_summary_stats(*variant), variant->size(), none));
    EXPECT_EQ(none, "");
  }
}

TEST(WebLogSummaryLinesTest, SummaryBlock) {
  // The times are out of order on purpose. The window runs from the first record to the last in
  // input order, t2..t3, although t1 is the smallest.
  const auto records = records_of({
      {.ip = "10.0.0.1", .path = "/a/12345", .time = "t2", .bytes = "10", .referer = "https://r/"},
      {.ip = "10.0.0.2", .method = "POST", .path = "/a/67890", .status = "304", .time = "t1", .bytes = "-"},
      {.ip = "10.0.0.1", .path = "/b", .status = "502", .ua = "-", .time = "t3", .bytes = "5"},
  });
  const AccessSummaryStats s = collect_access_summary_stats(records);
  std::string out;
  emit_access_summary_block(records, s, false, {}, {}, out);
  // Routes are counted in their normalized form, so /a/12345 and /a/67890 make one of the two
  // urls, while TOP_URL keeps GET and POST apart. An agent of "-" counts as an agent (ua=2), but a
  // referer of "-" is left out of TOP_REF. Bytes are 10 + 0 + 5 = 15.
  EXPECT_EQ(out,
            "$W|SUMMARY|records=3|window=t2..t3|2xx=1|3xx=1|4xx=0|5xx=1|other=0|ips=2|urls=2|ua=2|bytes=15"
            "|st=200:1,304:1,502:1|m=GET:2,POST:1|src=WEB:3\n"
            "$W|TOP_URL|GET /a/:id:1,GET /b:1,POST /a/:id:1\n"
            "$W|TOP_IP|10.0.0.1:2,10.0.0.2:1|$W|TOP_UA|curl/8.0:2,-:1|$W|TOP_REF|https://r/:1\n");
  std::string tokened;
  emit_access_summary_block(records, s, true, {{"10.0.0.1", "$IP1"}}, {{"curl/8.0", "$UA_CLI"}}, tokened);
  EXPECT_EQ(lines_of(tokened).back(), "$W|TOP_IP|$IP1:2,10.0.0.2:1|$W|TOP_UA|$UA_CLI:2,-:1|$W|TOP_REF|https://r/:1");
}

TEST(WebLogSummaryLinesTest, SlowLinesSlowestFirstEqualInInputOrder) {
  // Six of the seven rows are slow, but five lines are written at most, so "a" with 1000 ms falls
  // off the end. "b" and "d" both took 5000 ms and must keep their input order, which an unstable
  // sort would not promise. "g" has a 504 but stays under the limit with 999 ms.
  const auto records = records_of({
      {.ip = "a", .ms = 1000}, {.ip = "b", .ms = 5000}, {.ip = "c", .ms = 2000},
      {.ip = "d", .ms = 5000}, {.ip = "e", .ms = 1500}, {.ip = "f", .ms = 1200},
      {.ip = "g", .path = "/users/12345", .status = "504", .ua = std::string(70, 'u'), .ms = 999},
  });
  std::string out;
  emit_access_slow_lines(collect_access_summary_stats(records), out);
  EXPECT_EQ(out,
            "!$W|SLOW|GET /|status=200|ms=5000|ip=b|ua=curl/8.0\n"
            "!$W|SLOW|GET /|status=200|ms=5000|ip=d|ua=curl/8.0\n"
            "!$W|SLOW|GET /|status=200|ms=2000|ip=c|ua=curl/8.0\n"
            "!$W|SLOW|GET /|status=200|ms=1500|ip=e|ua=curl/8.0\n"
            "!$W|SLOW|GET /|status=200|ms=1200|ip=f|ua=curl/8.0\n");
  std::string one;
  // The vector from records_of is a temporary too and lives until the end of this full expression.
  // Splitting the call, with the statistics stored in a variable first, would leave its slow
  // entries pointing at destroyed records.
  emit_access_slow_lines(collect_access_summary_stats(records_of({{.path = "/users/12345", .ua = std::string(70, 'u'),
                                                                   .ms = 1000}})),
                         one);
  // The slow line shows the normalized route and cuts the agent at 60 characters, so 70 become 60
  // and the dots.
  EXPECT_EQ(one, "!$W|SLOW|GET /users/:id|status=200|ms=1000|ip=10.0.0.1|ua=" + std::string(60, 'u') + "...\n");
}

TEST(WebLogAnomalyLinesTest, LargestGroupsFirstTiesByKeyEightAtMost) {
  std::vector<WebAccessRecord> records;
  // Nine groups of one hit. The next three calls raise /c and /g to 3 and /e to 2, which gives the
  // order c, g, e, a, b, d, f, h. The ninth, /i, is beyond the limit of eight.
  for (char route = 'a'; route <= 'i'; ++route) add(records, {.path = std::string("/") + route, .status = "404"});
  add(records, {.path = "/c", .status = "404"}, 2);
  add(records, {.path = "/g", .status = "404"}, 2);
  add(records, {.path = "/e", .status = "404"});
  std::string out;
  emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_TRUE(lines[0].starts_with("!$W|ANOMALY|404 GET /c|hits=3|ips=10.0.0.1:3|r=|sample=")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("!$W|ANOMALY|404 GET /g|hits=3|")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("!$W|ANOMALY|404 GET /e|hits=2|")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("!$W|ANOMALY|404 GET /a|hits=1|")) << lines[3];
  EXPECT_TRUE(lines[7].starts_with("!$W|ANOMALY|404 GET /h|hits=1|")) << lines[7];
}

TEST(WebLogAnomalyLinesTest, EveryServerErrorGroupIsNamedAheadOfClientErrors) {
  std::vector<WebAccessRecord> records;
  for (char route = 'a'; route <= 'j'; ++route) {
    // Four hits for each client error group against one for each server error group below, so an
    // order by size alone would put the 404 lines first.
    add(records, {.ip = "203.0.113.5", .path = std::string("/.env") + route, .status = "404"}, 4);
  }
  for (char route = 'a'; route <= 'j'; ++route) {
    add(records, {.ip = "10.0.0.9", .method = "POST", .path = std::string("/pay/") + route, .status = "502"});
  }
  std::string out;
  emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
  const auto lines = lines_of(out);
  // Ten lines, all of them 502: the limit of eight does not hold back server errors, and once they
  // have used it up no 404 group is added. The ten groups have one hit each, so they appear in key
  // order, a to j.
  ASSERT_EQ(lines.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(lines[i].starts_with("!$W|ANOMALY|502 POST /pay/" + std::string(1, static_cast<char>('a' + i))))
        << lines[i];
  }
  // With the v3 block, groups made only of scanner requests are left to the
  // SCAN lines; server errors are named whoever caused them.
  std::vector<WebAccessRecord> scanned;
  add(scanned, {.ip = "203.0.113.5", .path = "/.env", .status = "404"}, 3);
  add(scanned, {.ip = "203.0.113.5", .path = "/cgi", .status = "500"});
  add(scanned, {.ip = "10.0.0.2", .path = "/x", .status = "404"});
  std::string suppressed;
  // The 404 on /.env has three hits, all from the listed scanner address, and is dropped. The 500
  // on /cgi comes from the same address and stays, as does the 404 on /x from another client.
  emit_access_anomaly_lines(collect_access_summary_stats(scanned), true, {"203.0.113.5"}, suppressed);
  // From here to the end of the test this name hides the kept() helper, so it cannot be called
  // below.
  const auto kept = lines_of(suppressed);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].starts_with("!$W|ANOMALY|500 GET /cgi|")) << kept[0];
  EXPECT_TRUE(kept[1].starts_with("!$W|ANOMALY|404 GET /x|")) << kept[1];
}

TEST(WebLogAnomalyLinesTest, GroupsAreTheirTextRankedByServerErrorSizeAndKey) {
  // Two method and route pairs that make one text (a blank in a method or
  // a path) are one group; groups of one size are ranked by their text,
  // whatever order they came in.
  std::vector<WebAccessRecord> records;
  // /b comes before /a in the input, and the pairs that make "404 GET /x /a" have other records
  // between them. The three 404 groups all reach two hits, so their order rests on the key alone,
  // while the single 503 still goes first.
  add(records, {.path = "/b", .status = "404"}, 2);
  add(records, {.method = "GET /x", .path = "/a", .status = "404"});
  add(records, {.path = "/a", .status = "404"}, 2);
  add(records, {.method = "GET", .path = "/x /a", .status = "404"});
  add(records, {.ip = "10.0.0.7", .path = "/c", .status = "503"});
  const AccessSummaryStats s = collect_access_summary_stats(records);
  EXPECT_EQ(s.error_groups.size(), 4u);
  EXPECT_TRUE(s.error_groups.contains("404 GET /x /a"));
  std::string out;
  emit_access_anomaly_lines(s, false, {}, out);
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("!$W|ANOMALY|503 GET /c|hits=1|")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("!$W|ANOMALY|404 GET /a|hits=2|")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("!$W|ANOMALY|404 GET /b|hits=2|")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("!$W|ANOMALY|404 GET /x /a|hits=2|")) << lines[3];
}

TEST(WebLogAnomalyLinesTest, SampleIsTheFirstLineFoldedCutAndQuoteFree) {
  WebAccessRecord r = R{.status = "502"}.make();
  r.raw = "1.2.3.4  -  -  \"GET /pay\"";
  r.reason = "Bad Gateway";
  std::vector<WebAccessRecord> records = {r};
  std::string out;
  emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
  EXPECT_EQ(out, "!$W|ANOMALY|502 GET /|hits=1|ips=10.0.0.1:1|r=Bad Gateway|sample=\"1.2.3.4 - - 'GET /pay'\"\n");
  records[0].raw = kept(std::string(50, 'x') + "\"");
  out.clear();
  emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
  // The 51 characters are cut to 36 before the dots, so the quote at the end of the raw line is
  // never reached.
  EXPECT_TRUE(out.ends_with("sample=\"" + std::string(36, 'x') + "...\"\n")) << out;
}

// Only the head of a long line is folded when that settles the sample: lines
// whose blanks, words and wide blanks straddle that head must give the
// sample of the whole line folded.
TEST(WebLogAnomalyLinesTest, SampleOfALongLineIsTheWholeLineFolded) {
  const std::string em = "\xE2\x80\x83";
  // The lengths gather around 128 bytes: 126 blanks and "ab" end exactly there, as do 120 blanks
  // and eight digits, while 127 x's put the three bytes of the wide blank across it. The first
  // line is 204 bytes long but folds to just "a b c", so its start alone cannot settle the sample.
  const std::vector<std::string> raws = {
      "a" + std::string(200, ' ') + "b c",
      std::string(126, ' ') + "ab" + std::string(10, ' ') + std::string(40, 'y'),
      std::string(127, 'x') + em + std::string(40, 'y'),
      "x" + std::string(30, ' ') + "y" + em + em + std::string(60, ' ') + em + "z " + std::string(40, 'w'),
      std::string(120, ' ') + "12345678" + std::string(30, 'q'),
  };
  for (const std::string& raw : raws) {
    WebAccessRecord r = R{.status = "502"}.make();
    // The record takes its text straight from raws, which outlives it.
    r.raw = raw;
    std::vector<WebAccessRecord> records = {r};
    std::string out;
    emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
    // None of these lines holds a double quote, so the folded and cut text can be compared without
    // replacing quotes.
    EXPECT_TRUE(out.ends_with("|sample=\"" + trim_to(compact_spaces(raw), 36) + "\"\n")) << out;
  }
}

TEST(WebLogAnomalyLinesTest, SampleIsTheFoldedLineCutOnRandomLines) {
  // ASCII lines are folded only as far as the sample reaches; any line, with
  // wide blanks and other characters at any place, gives the sample of the
  // whole line folded and cut.
  const std::vector<std::string> pieces = {" ", "  ", "\t", "\v", "\x1c", "ab", "x", "\"", "12345678", "-",
                                           "\xE2\x80\x83", "\xC2\xA0", "\xC3\xA9", std::string(30, 'w')};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string raw;
    const size_t n = rng() % 16;
    // The first ten pieces are ASCII. Two rounds in three draw from those alone and the third from
    // the whole list, so both the shortened and the full folding are used. A new ASCII piece has
    // to go among the first ten, and the 10 has to grow with it. With n = 0 the line is empty.
    for (size_t i = 0; i < n; ++i) raw += pieces[rng() % (round % 3 == 0 ? pieces.size() : 10)];
    WebAccessRecord r = R{.status = "502"}.make();
    r.raw = kept(raw);
    std::vector<WebAccessRecord> records = {r};
    std::string out;
    emit_access_anomaly_lines(collect_access_summary_stats(records), false, {}, out);
    std::string expected = trim_to(compact_spaces(raw), 36);
    // Quotes are replaced after the cut. One character takes the place of one, so the length and
    // the point of the cut stay the same.
    std::replace(expected.begin(), expected.end(), '"', '\'');
    // An ASSERT, so the first bad line ends the test instead of repeating the failure for
    // thousands of rounds. The raw text is printed escaped because it can hold tabs and other
    // control characters.
    ASSERT_TRUE(out.ends_with("|sample=\"" + expected + "\"\n")) << ::testing::PrintToString(raw) << "\n" << out;
  }
}

// ---- Routine, scan and burst collection -------------------------------------

TEST(WebLogV3CollectionTest, ScanGroupsOfOneClient) {
  std::vector<WebAccessRecord> five_routes;
  // Five error hits on five routes are enough for a scan group, and the first four of them, used
  // next, are not.
  for (char c = 'a'; c <= 'e'; ++c) add(five_routes, {.path = std::string("/") + c, .status = "404"});
  const AccessV3Collection five = collect_access_v3_collection(five_routes);
  ASSERT_EQ(five.scans.size(), 1u);
  EXPECT_EQ(five.scans[0].records.size(), 5u);
  EXPECT_EQ(five.scans[0].targets.size(), 5u);
  EXPECT_EQ(five.scan_ips, (TextSet{"10.0.0.1"}));

  std::vector<WebAccessRecord> four(five_routes.begin(), five_routes.begin() + 4);
  EXPECT_TRUE(collect_access_v3_collection(four).scans.empty());

  // Five hits on two routes, of which two ask for /.env, still make a scan. The case after it also
  // has five hits on two routes but asks for /.env once, and that is not enough.
  std::vector<WebAccessRecord> two_routes;
  add(two_routes, {.path = "/.env", .status = "403"}, 2);
  add(two_routes, {.path = "/x", .status = "404"}, 3);
  EXPECT_EQ(collect_access_v3_collection(two_routes).scans.size(), 1u);
  std::vector<WebAccessRecord> one_sensitive;
  add(one_sensitive, {.path = "/.env", .status = "403"});
  add(one_sensitive, {.path = "/x", .status = "404"}, 4);
  EXPECT_TRUE(collect_access_v3_collection(one_sensitive).scans.empty());
}

TEST(WebLogV3CollectionTest, ScanGroupsAreTheirClientTextInTextOrder) {
  // A client is its "address|agent" text: two pairs that make one text are
  // one client, its records in input order; groups come in text order.
  std::vector<WebAccessRecord> records;
  for (char c = 'a'; c <= 'e'; ++c) add(records, {.ip = "10.0.0.9", .path = std::string("/n") + c, .status = "404"});
  for (char c = 'a'; c <= 'e'; ++c) {
    if (c % 2 == 0) {
      add(records, {.ip = "10.0.0.1|x", .path = std::string("/m") + c, .status = "404", .ua = "y"});
    } else {
      add(records, {.ip = "10.0.0.1", .path = std::string("/m") + c, .status = "403", .ua = "x|y"});
    }
  }
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.scans.size(), 2u);
  ASSERT_EQ(c.scans[0].records.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(c.scans[0].records[i], &records[5 + i]);
  EXPECT_EQ(c.scans[1].records.front()->ip, "10.0.0.9");
}

// The aggregate skips the collection of a short slice that may_hold_scans
// turns away: no such slice may have a scan group.
TEST(WebLogV3CollectionTest, SlicesTurnedAwayByTheScanTestHoldNoScan) {
  const std::string statuses[] = {"200", "403", "404", "404", "500"};
  const std::string paths[] = {"/.env", "/wp-login.php", "/a", "/b", "/c", "/admin"};
  const std::string ips[] = {"10.0.0.1", "203.0.113.7", "198.51.100.2"};
  std::mt19937 rng(5);
  size_t turned_away = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<WebAccessRecord> records;
    for (size_t n = rng() % 12; n > 0; --n) {
      // Initializers in braces are evaluated from left to right, so the three draws happen in a
      // fixed order and the seed gives the same records with any compiler.
      add(records, {.ip = ips[rng() % 3], .path = paths[rng() % 6], .status = statuses[rng() % 5]});
    }
    // The test may err in one direction only: letting through a slice without a scan merely costs
    // a collection, but turning away one with a scan would lose it.
    if (may_hold_scans(records)) continue;
    ++turned_away;
    EXPECT_TRUE(collect_access_v3_collection(records).scans.empty());
  }
  // Makes sure that the check above really ran, since a test that let nearly every slice through
  // would otherwise pass unnoticed.
  EXPECT_GT(turned_away, 100u);

  std::vector<WebAccessRecord> four;
  add(four, {.path = "/.env", .status = "404"}, 4);
  // Thirty good requests do not help a slice over the limit: there are 34 records but four error
  // hits. The 403 added next is the fifth and tips it.
  add(four, {.status = "200"}, 30);
  EXPECT_FALSE(may_hold_scans(four));
  add(four, {.path = "/x", .status = "403"});
  EXPECT_TRUE(may_hold_scans(four));
}

TEST(WebLogV3CollectionTest, DistributedProbeReplacesTheScanGroups) {
  std::vector<WebAccessRecord> records;
  // Three hits each, so neither client reaches the five of a scan by itself. Together they probe
  // two paths from two addresses, and one group of six takes the place of groups by client.
  add(records, {.ip = "203.0.113.7", .path = "/.env", .status = "404"}, 3);
  add(records, {.ip = "198.51.100.2", .path = "/wp-login.php", .status = "403"}, 3);
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.scans.size(), 1u);
  EXPECT_EQ(c.scans[0].records.size(), 6u);
  EXPECT_EQ(c.scans[0].targets, (TextSet{"/.env", "/wp-login.php"}));
  EXPECT_EQ(c.scan_ips, (TextSet{"198.51.100.2", "203.0.113.7"}));

  std::vector<WebAccessRecord> one_client;
  add(one_client, {.ip = "203.0.113.7", .path = "/.env", .status = "404"}, 3);
  add(one_client, {.ip = "203.0.113.7", .path = "/wp-login.php", .status = "403"}, 3);
  const AccessV3Collection alone = collect_access_v3_collection(one_client);
  // The client's own two lists (404 and 403 share a key) make one group of six.
  ASSERT_EQ(alone.scans.size(), 1u);
  EXPECT_EQ(alone.scans[0].records.size(), 6u);
  EXPECT_EQ(alone.scan_ips, (TextSet{"203.0.113.7"}));
}

TEST(WebLogV3CollectionTest, BurstsAreRunsOfOneServerError) {
  std::vector<WebAccessRecord> records;
  // Three hits of one status on one route make a burst. The two 500s on the same route are not
  // added to the 502s, although the route has five server errors in all, and two 503s are too few.
  add(records, {.path = "/api/pay", .status = "502"}, 3);
  add(records, {.path = "/api/pay", .status = "500"}, 2);
  add(records, {.path = "/api/x", .status = "503"}, 2);
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.bursts.size(), 1u);
  EXPECT_EQ(c.bursts[0].size(), 3u);
  EXPECT_EQ(c.bursts[0][0]->status, "502");
}

TEST(WebLogV3CollectionTest, CountsKindsAndRoutineBuckets) {
  std::vector<WebAccessRecord> records;
  // A 404 on a health path still counts as a health hit, but it gets no routine bucket. The empty
  // status on /a does get one, so the four buckets are /app.js, /b, /c and /a.
  add(records, {.path = "/health", .status = "404"});
  add(records, {.path = "/a", .status = ""});
  add(records, {.path = "/b", .ms = 10}, 5);
  add(records, {.path = "/c"}, 5);
  add(records, {.path = "/app.js", .ms = 15}, 7);
  const AccessV3Collection c = collect_access_v3_collection(records);
  EXPECT_EQ(c.health_hits, 1u);
  EXPECT_EQ(c.static_hits, 7u);
  EXPECT_EQ(c.ip_counts.at("10.0.0.1"), records.size());
  EXPECT_EQ(c.status_counts.at("4xx"), 1u);
  ASSERT_EQ(c.routines.size(), 4u);
  EXPECT_EQ(c.routines[0].route, "/app.js");
  EXPECT_EQ(c.routines[0].kind, "static");
  // Seven requests of 15 ms make 105. /b and /c both have five hits, so their route decides the
  // order.
  EXPECT_EQ(c.routines[0].duration_sum_ms, 105u);
  EXPECT_EQ(c.routines[1].route, "/b");
  EXPECT_EQ(c.routines[2].route, "/c");
  EXPECT_EQ(c.routines[3].route, "/a");
  EXPECT_EQ(c.routines[3].status, "");
}

TEST(WebLogV3CollectionTest, RoutineBucketsCountDistinctClientsAndAgents) {
  std::vector<WebAccessRecord> records;
  // Clients come back after others: a repeat that is not the last one seen
  // is still the same client.
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    add(records, {.ip = ip, .path = "/mixed", .ua = "curl/8.0"});
  }
  add(records, {.ip = "10.0.0.9", .path = "/one", .ua = "agent-b"});
  add(records, {.ip = "10.0.0.9", .path = "/one", .ua = "agent-a"});
  add(records, {.ip = "10.0.0.9", .path = "/one", .ua = "agent-b"});
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.routines.size(), 2u);
  EXPECT_EQ(c.routines[0].route, "/mixed");
  EXPECT_EQ(c.routines[0].ips.count, 3u);
  EXPECT_EQ(c.routines[0].uas.count, 1u);
  // The sole text is what a line shows when a bucket saw one value. With several values the
  // reference gives their number, as in "Mixed(3)", and with none it gives "-".
  EXPECT_EQ(c.routines[0].uas.sole, "curl/8.0");
  EXPECT_EQ(c.routines[1].ips.count, 1u);
  EXPECT_EQ(c.routines[1].ips.sole, "10.0.0.9");
  EXPECT_EQ(c.routines[1].uas.count, 2u);
  EXPECT_EQ(distinct_token_ref(c.routines[0].ips, {}), "Mixed(3)");
  EXPECT_EQ(distinct_token_ref(c.routines[1].ips, {{"10.0.0.9", "$IP1"}}), "$IP1");
  EXPECT_EQ(distinct_token_ref(DistinctTexts{}, {}), "-");
}

TEST(WebLogV3CollectionTest, TheSummarysNumbersGiveTheSameCollection) {
  // The aggregation hands the second pass the summary's counts and numbers
  // of addresses, agents and routes; counted afresh they give the same.
  std::vector<WebAccessRecord> records;
  const char* ips[] = {"10.0.0.1", "10.0.0.2", "203.0.113.5", "10.0.0.1"};
  const char* uas[] = {"curl/8.0", "Mozilla/5.0 (X11)", "kube-probe/1.28", "Googlebot/2.1"};
  const char* paths[] = {"/a", "/healthz", "/app.js", "/users/12345", "/users/67890", "/.env"};
  const char* statuses[] = {"200", "204", "304", "404", "502", "200"};
  for (int i = 0; i < 60; ++i) {
    // Different steps through the lists mix the fields without random numbers: i = 3 gives
    // /users/12345 with status 404 and the Mozilla agent. The two /users/ paths fall together into
    // one normalized route.
    add(records, {.ip = ips[i % 4], .method = i % 7 == 0 ? "POST" : "GET", .path = paths[(i * 5) % 6],
                  .status = statuses[(i * 7) % 6], .ua = uas[(i / 3) % 4], .ms = uint64_t(i)});
  }
  const NormalizedRoutes routes = normalized_routes(records);
  const AccessSummaryStats stats = collect_access_summary_stats(records, routes);
  // This collection keeps reading the counts inside stats, so stats has to outlive it. The one
  // below counts for itself.
  const AccessV3Collection given = collect_access_v3_collection(
      records, routes,
      RecordCounts{stats.ips, stats.uas, stats.status_buckets, stats.ip_keys, stats.ua_keys, stats.route_keys});
  const AccessV3Collection fresh = collect_access_v3_collection(records, routes);
  EXPECT_EQ(given.ips(), fresh.ips());
  EXPECT_EQ(given.uas(), fresh.uas());
  EXPECT_EQ(given.status_classes(), fresh.status_classes());
  EXPECT_EQ(&given.ips(), &stats.ips);  // read in place, not copied
  EXPECT_EQ(given.health_hits, fresh.health_hits);
  EXPECT_EQ(given.static_hits, fresh.static_hits);
  EXPECT_EQ(given.bot_hits, fresh.bot_hits);
  EXPECT_EQ(given.scan_ips, fresh.scan_ips);
  EXPECT_EQ(build_ua_tokens(given), build_ua_tokens(fresh));
  for (const auto& [ua, count] : given.uas()) {
    EXPECT_EQ(profile_of(given, ua).token_base, ua_token_base(ua)) << ua;
    EXPECT_EQ(profile_of(fresh, ua).ua_class, ua_class(ua)) << ua;
  }
  ASSERT_EQ(given.routines.size(), fresh.routines.size());
  // Guards against a comparison of nearly empty lists, which would agree without proving much.
  EXPECT_GT(given.routines.size(), 4u);
  for (size_t i = 0; i < given.routines.size(); ++i) {
    const RoutineBucket& a = given.routines[i];
    const RoutineBucket& b = fresh.routines[i];
    // The fields are compared through tuples of references, so a field of RoutineBucket is checked
    // only if it is named here, on both sides and in the same order.
    EXPECT_EQ(std::tie(a.kind, a.status, a.method, a.route, a.count, a.duration_sum_ms, a.duration_count),
              std::tie(b.kind, b.status, b.method, b.route, b.count, b.duration_sum_ms, b.duration_count));
    EXPECT_EQ(std::tie(a.ips.count, a.ips.sole, a.uas.count, a.uas.sole),
              std::tie(b.ips.count, b.ips.sole, b.uas.count, b.uas.sole));
  }
}

TEST(WebLogV3CollectionTest, OneRouteTakesTheKindOfEachAgent) {
  // The kind of a record depends on its agent as well as its route: one
  // route asked by a browser, a crawler and a probe falls into three buckets.
  std::vector<WebAccessRecord> records;
  const std::vector<std::string> agents = {"Mozilla/5.0 (X11)", "Googlebot/2.1", "kube-probe/1.28"};
  for (int round = 0; round < 2; ++round) {
    // The agents get 2, 3 and 4 requests in each of two rounds, so 4, 6 and 8 in all. Different
    // sizes fix the order of the buckets, and the loop below can find them by counting back from
    // the end.
    for (size_t a = 0; a < agents.size(); ++a) add(records, {.path = "/x", .ua = agents[a]}, a + 2);
  }
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.routines.size(), 3u);
  for (size_t a = 0; a < agents.size(); ++a) {
    const RoutineBucket& b = c.routines[agents.size() - 1 - a];  // larger buckets first
    EXPECT_EQ(b.uas.sole, agents[a]);
    EXPECT_EQ(b.kind, routine_kind("/x", agents[a])) << agents[a];
  }
  EXPECT_NE(c.routines[0].kind, c.routines[1].kind);
  EXPECT_NE(c.routines[1].kind, c.routines[2].kind);
  EXPECT_NE(c.routines[0].kind, c.routines[2].kind);
}

TEST(WebLogV3CollectionTest, RoutineBucketTiesFollowTheirKeys) {
  // Same count, kind and route: status, then method decide, whatever order
  // the records came in.
  std::vector<WebAccessRecord> records;
  add(records, {.method = "POST", .path = "/x", .status = "204"}, 2);
  add(records, {.method = "POST", .path = "/x"}, 2);
  add(records, {.method = "GET", .path = "/x", .status = "204"}, 2);
  add(records, {.method = "GET", .path = "/x"}, 2);
  const AccessV3Collection c = collect_access_v3_collection(records);
  ASSERT_EQ(c.routines.size(), 4u);
  std::vector<std::string> order;
  for (const RoutineBucket& b : c.routines) order.push_back(std::string(b.status) + " " + std::string(b.method));
  // Input order would start with "204 POST", and sorting by method before status would put "204
  // GET" second, so either mistake shows in the list.
  EXPECT_EQ(order, (std::vector<std::string>{"200 GET", "200 POST", "204 GET", "204 POST"}));
}

TEST(WebLogV3CollectionTest, AddressTokens) {
  std::vector<WebAccessRecord> records;
  // The counts fall from 20 to 9, so rank follows the last part of the address: .10 is first, .19
  // is tenth with 11 records, and .20 is left without a token.
  for (int i = 0; i < 12; ++i) add(records, {.ip = "10.0.0." + std::to_string(10 + i)}, 20 - i);
  TokenMap tokens = build_ip_tokens(collect_access_v3_collection(records));
  EXPECT_EQ(tokens.size(), 10u);
  EXPECT_EQ(tokens.at("10.0.0.10"), "$IP1");
  EXPECT_EQ(tokens.at("10.0.0.19"), "$IP10");
  EXPECT_FALSE(tokens.contains("10.0.0.20"));

  // Five errors on five routes turn .12 into a scanner and raise it from 18 to 23 records. Its
  // special token uses up one of the ten places but no number, so .10 keeps $IP1 and .13 moves up
  // to $IP3.
  for (char c = 'a'; c <= 'e'; ++c) add(records, {.ip = "10.0.0.12", .path = std::string("/") + c, .status = "404"});
  tokens = build_ip_tokens(collect_access_v3_collection(records));
  EXPECT_EQ(tokens.at("10.0.0.12"), "$IP_ATK");
  EXPECT_EQ(tokens.at("10.0.0.10"), "$IP1");
  EXPECT_EQ(tokens.at("10.0.0.11"), "$IP2");
  EXPECT_EQ(tokens.at("10.0.0.13"), "$IP3");
  EXPECT_EQ(tokens.at("10.0.0.19"), "$IP9");
  EXPECT_EQ(tokens.size(), 10u);
}

TEST(WebLogV3CollectionTest, UserAgentTokensCarryTheRankWhenTheTagIsTaken) {
  std::vector<WebAccessRecord> records;
  add(records, {.ua = "curl/8"}, 3);
  add(records, {.ua = "Mozilla/5.0 A"}, 2);
  add(records, {.ua = "curl/7"}, 1);
  const TokenMap tokens = build_ua_tokens(collect_access_v3_collection(records));
  // The number is the rank among all agents and not a count of agents with that tag: curl/7 is the
  // second CLI agent but the third in frequency, hence $UA_CLI3.
  EXPECT_EQ(tokens, (TokenMap{{"curl/8", "$UA_CLI"}, {"Mozilla/5.0 A", "$UA_BROWSER"}, {"curl/7", "$UA_CLI3"}}));
}

TEST(WebLogV3CollectionTest, TokenSetReferences) {
  const TokenMap tokens = {{"10.0.0.5", "$IP1"}};
  EXPECT_EQ(token_set_ref({}, tokens), "-");
  EXPECT_EQ(token_set_ref({"10.0.0.5"}, tokens), "$IP1");
  // A single text without a token is cut at 28 characters, so 40 become 28 and the dots.
  EXPECT_EQ(token_set_ref({std::string(40, 'u')}, tokens), std::string(28, 'u') + "...");
  EXPECT_EQ(token_set_ref({"a", "b", "c"}, tokens), "Mixed(3)");
}

// ---- The v3 block ------------------------------------------------------------

std::string v3_block(const std::vector<WebAccessRecord>& records) {
  const AccessV3Collection c = collect_access_v3_collection(records);
  std::string out;
  append_access_v3_ir(out, records, c, build_ip_tokens(c), build_ua_tokens(c));
  return out;
}

TEST(WebLogV3RenderTest, ErrorRateRoundsTiesToEven) {
  EXPECT_EQ(format_error_rate(0, 24), "0.0%");
  EXPECT_EQ(format_error_rate(3, 24), "12.5%");
  EXPECT_EQ(format_error_rate(25, 30), "83.3%");
  // 49 of 400 is 12.25%, an exact tie between 12.2 and 12.3, and the even digit wins. The second
  // argument of should_emit_access_v3 says whether a scan was found, and then a single record is
  // enough.
  EXPECT_EQ(format_error_rate(49, 400), "12.2%");
  EXPECT_TRUE(should_emit_access_v3(24, false));
  EXPECT_FALSE(should_emit_access_v3(23, false));
  EXPECT_TRUE(should_emit_access_v3(1, true));
}

TEST(WebLogV3RenderTest, NothingForFewRecordsWithoutScan) {
  std::vector<WebAccessRecord> records;
  add(records, {.path = "/a"}, 23);
  EXPECT_EQ(v3_block(records), "");
}

TEST(WebLogV3RenderTest, WholeBlock) {
  std::vector<WebAccessRecord> records;
  add(records, {.ip = "10.0.0.5", .path = "/api/users/1234", .ms = 10}, 1);
  add(records, {.ip = "10.0.0.5", .path = "/api/users/5678", .ms = 15}, 1);
  add(records, {.ip = "10.0.0.5", .path = "/teapot", .status = "207", .ua = "Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101"}, 2);
  add(records, {.ip = "10.0.0.6", .path = "/healthz", .ua = "kube-probe/1.28", .time = "t0"}, 12);
  // Sent by the scanner's address with the default agent and status 200, so it is no part of the
  // scan: the SCAN line stays at five hits, and this request shows up as a routine line of its
  // own.
  add(records, {.ip = "203.0.113.9", .path = "/once", .time = "t1"});
  for (char c = 'a'; c <= 'e'; ++c) {
    add(records, {.ip = "203.0.113.9", .path = std::string("/scan/") + c, .status = "404",
                  .ua = "zgrab", .time = std::string("s") + c});
  }
  add(records, {.ip = "10.0.0.7", .method = "POST", .path = "/pay", .status = "502", .time = "b1"});
  add(records, {.ip = "10.0.0.8", .method = "POST", .path = "/pay", .status = "502", .time = "b2"});
  add(records, {.ip = "10.0.0.7", .method = "POST", .path = "/pay", .status = "502", .time = "b3"});
  // The numbers below depend on this total: the error rate is 8 of 25, or 32.0%, and the DIAG line
  // needs at least 24 records.
  ASSERT_EQ(records.size(), 25u);
  EXPECT_EQ(v3_block(records),
            "$W|DICT_IP|$IP1=10.0.0.6(Internal),$IP_ATK=203.0.113.9(Documentation/Scanner),$IP2=10.0.0.5(Internal),"
            "$IP3=10.0.0.7(Internal),$IP4=10.0.0.8(Internal)\n"
            "$W|DICT_UA|$UA_KUBE=kube-probe/1.28(Health/Kubernetes),$UA_CLI=curl/8.0(Bot/Script),"
            "$UA=zgrab(Other),$UA_BROWSER=Mozilla/5.0 (X11; Linux x86_64) Gecko/2010...(Browser)\n"
            "$W|DIAG|err_rate=32.0%|4xx=5|5xx=3\n"
            "$W|ROUTINE|kind=health|200 OK|GET /healthz|count=12|ips=$IP1|ua=$UA_KUBE|avg_ms=-\n"
            "$W|ROUTINE|kind=bot|200 OK|GET /api/users/:id|count=2|ips=$IP2|ua=$UA_CLI|avg_ms=12\n"
            "$W|ROUTINE|kind=routine|207 |GET /teapot|count=2|ips=$IP2|ua=$UA_BROWSER|avg_ms=-\n"
            "$W|ROUTINE|kind=bot|200 OK|GET /once|count=1|ips=$IP_ATK|ua=$UA_CLI|avg_ms=-\n"
            "!$W|SCAN|source=$IP_ATK|ua=$UA|window=sa..se|hits=5|targets=5|sample=/scan/a,/scan/b,/scan/c,/scan/d,"
            "/scan/e\n"
            "!$W|BURST|502 Bad Gateway|POST /pay|window=b1..b3|count=3|ips=2|sample_ip=Mixed(2)\n");
}

TEST(WebLogV3RenderTest, RoutineLinesSkipSingleRoutineBucketsAndStopAtEight) {
  std::vector<WebAccessRecord> records;
  add(records, {.path = "/lonely", .ua = "Mozilla/5.0"});
  // Nine buckets of three requests compete for eight lines, and the single browser request on
  // /lonely must not take one of them.
  for (char c = 'a'; c <= 'i'; ++c) add(records, {.path = std::string("/r") + c, .ua = "Mozilla/5.0"}, 3);
  const auto routines = lines_starting(v3_block(records), "$W|ROUTINE|");
  ASSERT_EQ(routines.size(), 8u);
  for (const std::string& line : routines) EXPECT_EQ(line.find("/lonely"), std::string::npos) << line;
}

TEST(WebLogV3RenderTest, NoiseSourcesAddTheNoiseCounts) {
  std::vector<WebAccessRecord> records;
  add(records, {.path = "/a"}, 100);
  // One record from this source among 101 is enough to add the noise part, which the WEB records
  // in the test of the whole block did not bring out. The request has the curl agent but counts as
  // health, so bot stays at 100.
  add(records, {.path = "/health", .source = "IIS_W3C"});
  const auto diag = lines_starting(v3_block(records), "$W|DIAG|");
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_EQ(diag[0], "$W|DIAG|err_rate=0.0%|4xx=0|5xx=0|noise=health:1,static:0,bot:100");
}

TEST(WebLogV3RenderTest, ScanLineShowsEightOfItsTargets) {
  std::vector<WebAccessRecord> records;
  // Numbers of two digits keep text order and input order the same, so /p10 to /p17 are the first
  // eight either way. Twelve records are fewer than 24, but the scan alone brings out the block.
  for (int i = 10; i < 22; ++i) add(records, {.path = "/p" + std::to_string(i), .status = "404"});
  const auto scans = lines_starting(v3_block(records), "!$W|SCAN|");
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_TRUE(scans[0].ends_with("|hits=12|targets=12|sample=/p10,/p11,/p12,/p13,/p14,/p15,/p16,/p17")) << scans[0];
  // No DIAG line below 24 records.
  EXPECT_TRUE(lines_starting(v3_block(records), "$W|DIAG|").empty());
}

TEST(WebLogV3RenderTest, DictIpNeedsATokenAmongTheTenMostFrequent) {
  const TokenMap tokens = {{"192.0.2.99", "$IP_ATK"}};
  AccessV3Collection c;
  // Filled by hand, not collected: ten addresses with five hits push the one that has a token,
  // with one hit, to eleventh place. With no token among the first ten there is nothing to
  // explain, and the whole line is left out.
  for (int i = 0; i < 10; ++i) c.ip_counts["10.0.0." + std::to_string(i)] = 5;
  c.ip_counts["192.0.2.99"] = 1;
  std::vector<WebAccessRecord> records;
  // Thirty default records bring the block over the limit of 24, so the missing line is not due to
  // an empty block.
  add(records, {}, 30);
  std::string out;
  append_access_v3_ir(out, records, c, tokens, {});
  EXPECT_EQ(out.find("DICT_IP"), std::string::npos) << out;
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin
