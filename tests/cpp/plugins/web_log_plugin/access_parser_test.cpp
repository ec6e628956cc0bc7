#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../fixture_file.hpp"
#include "kept_text.hpp"
#include "core/text/text.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"
#include "plugins/web_log_plugin/patterns.hpp"
#include "plugins/web_log_plugin/structured_sources.hpp"
#include "plugins/web_log_plugin/plugin.hpp"

namespace quellarix::plugins::web_log_plugin {

void PrintTo(const WebAccessRecord& r, std::ostream* os) {
  *os << "{source=" << r.source << " time=" << r.time << " ip=" << r.ip << " method=" << r.method
      << " path=" << r.path << " status=" << r.status << " bytes=" << r.bytes << " referer=" << r.referer
      << " ua=" << r.ua << " reason=" << r.reason << " raw=" << r.raw << " ms="
      << (r.duration_ms ? std::to_string(*r.duration_ms) : "none") << "}";
}

namespace {

constexpr std::string_view kCombined =
    R"x(192.168.100.200 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326 "http://www.example.com/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)")x";
constexpr std::string_view kNginx =
    R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET / HTTP/1.1" 200 5 "-" "curl/8.0")";

struct ParseCase {
  const char* name;
  std::string line;
  std::optional<WebAccessRecord> record;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

WebAccessRecord nginx_record(std::string source, std::string time, std::string raw) {
  return {.source = kept(std::move(source)), .time = kept(std::move(time)), .ip = "10.0.0.1", .method = "GET",
          .path = "/", .status = "200", .bytes = "5", .referer = "-", .ua = "curl/8.0", .reason = "OK",
          .raw = kept(std::move(raw))};
}

class WebLogParseAccessRecordTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WebLogParseAccessRecordTest, GivesTheRecord) {
  const WebLogPlugin plugin;
  EXPECT_EQ(plugin.parse_access_record(GetParam().line, nullptr, nullptr), GetParam().record);
}

constexpr std::string_view kStreamLine =
    R"(2024-01-02T03:04:05.000Z a/b/c/0123456789 10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET / HTTP/1.1" 200 5 "-" "curl/8.0")";
constexpr std::string_view kTableLine =
    R"(| 2024-01-02T03:04:05.000Z | 10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET / HTTP/1.1" 200 5 "-" "curl/8.0" |)";
constexpr std::string_view kThreeField =
    R"(2024-01-02T03:04:05Z,nginx-edge,"10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] ""GET / HTTP/1.1"" 200 5 ""-"" ""curl/8.0""")";
constexpr std::string_view kThreeFieldBlankProvider =
    R"(2024-01-02T03:04:05Z,nginx edge,"10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] ""GET / HTTP/1.1"" 200 5 ""-"" ""curl/8.0""")";
constexpr std::string_view kEnvoy =
    R"([2024-01-02T03:04:05.678Z] "GET https://svc/api/v1/x HTTP/1.1" 200 - 0 15 17 16 "10.1.2.3" "curl/8.0" "req-id" "svc" "10.0.0.9:8080")";
constexpr std::string_view kEnvoyNoDuration =
    R"([2024-01-02T03:04:05.678Z] "GET /x HTTP/1.1" 503 UF 0 91 - - "10.1.2.3" "curl/8.0" "req-id" "svc" "-")";
constexpr std::string_view kAlb =
    R"(https 2024-01-02T03:04:05.123456Z app/my-lb/50dc6c495c0c9188 203.0.113.9:46532 10.0.0.66:80 0.000 0.012 0.000 200 200 34 366 "GET https://example.com:443/api/x?y=1 HTTP/1.1" "curl/8.0" ECDHE-RSA-AES128-GCM-SHA256 TLSv1.2)";
constexpr std::string_view kAlbNoTarget =
    R"(h2 2024-01-02T03:04:05.123456Z app/my-lb/50dc 203.0.113.9:46532 - -1 -1 -1 502 - 34 0 "POST https://example.com:443/pay HTTP/2.0" "Go-http-client/2.0" -)";
constexpr std::string_view kGcp =
    R"({"httpRequest":{"requestMethod":"POST","requestUrl":"https://h/api/v1/pay?x=1","status":502,"responseSize":"120","remoteIp":"198.51.100.7","userAgent":"Go-http-client/1.1","latency":"0.532s"},"timestamp":"2024-01-02T03:04:05.5Z"})";
constexpr std::string_view kGcpNoStatus =
    R"({"httpRequest":{"requestMethod":"GET"},"method":"GET","status":200})";
constexpr std::string_view kFlatJson =
    R"({"remote_addr":"10.0.0.2","request_method":"GET","request_uri":"/x","status":200,"body_bytes_sent":512,"http_user_agent":"curl/8","time_local":"02/Jan/2024:03:04:05 +0000","request_time":"0.2"})";
constexpr std::string_view kFlatJsonFractionalStatus = R"({"method":"GET","status":200.5})";
constexpr std::string_view kFlatJsonNumericTime =
    R"({"method":"GET","status":"404","path":"/y","request_time":0.2,"source":"edge"})";
constexpr std::string_view kJsonLog =
    R"({"log":"[2024-01-02T03:04:05.678Z] \"GET /x HTTP/1.1\" 200 - 0 15 17 16 \"10.1.2.3\" \"curl/8.0\" \"id\" \"svc\" \"-\"","stream":"stdout"})";
constexpr std::string_view kJsonMessage =
    R"({"message":"10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"curl/8.0\"","resource":{"type":"k8s_container"},"timestamp":"2024-01-02T03:04:05Z"})";

INSTANTIATE_TEST_SUITE_P(
    Shapes, WebLogParseAccessRecordTest,
    ::testing::Values(
        ParseCase{"Combined", std::string(kCombined),
                  WebAccessRecord{.source = "WEB", .time = "10/Oct/2000:13:55:36 -0700", .ip = "192.168.100.200",
                                  .method = "GET", .path = "/apache_pb.gif", .status = "200", .bytes = "2326",
                                  .referer = "http://www.example.com/start.html",
                                  .ua = "Mozilla/4.08 [en] (Win98; I ;Nav)", .reason = "OK",
                                  .raw = kCombined}},
        ParseCase{"CombinedTrimmed", "  " + std::string(kNginx) + " \t",
                  nginx_record("WEB", "02/Jan/2024:03:04:05", std::string(kNginx))},
        ParseCase{"CombinedTailSeconds", std::string(kNginx) + " 0.123",
                  [] {
                    auto r = nginx_record("WEB", "02/Jan/2024:03:04:05", std::string(kNginx) + " 0.123");
                    r.duration_ms = 123;
                    return r;
                  }()},
        ParseCase{"CombinedTailWholeNumber", std::string(kNginx) + " upstream=x 200",
                  [] {
                    auto r = nginx_record("WEB", "02/Jan/2024:03:04:05", std::string(kNginx) + " upstream=x 200");
                    r.duration_ms = 200000;
                    return r;
                  }()},
        ParseCase{"CombinedTailWords", std::string(kNginx) + " rt=0.1 up=-",
                  nginx_record("WEB", "02/Jan/2024:03:04:05", std::string(kNginx) + " rt=0.1 up=-")},
        ParseCase{"Common", R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 404 -)",
                  WebAccessRecord{.source = "WEB", .time = "02/Jan/2024:03:04:05", .ip = "10.0.0.1", .method = "GET",
                                  .path = "/a", .status = "404", .bytes = "-", .referer = "-", .ua = "-",
                                  .reason = "Not Found",
                                  .raw = R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 404 -)"}},
        ParseCase{"Uvicorn", R"(INFO:     127.0.0.1:51234 - "GET /items/5 HTTP/1.1" 200   OK)",
                  WebAccessRecord{.source = "WEB", .time = "-", .ip = "127.0.0.1", .method = "GET",
                                  .path = "/items/5", .status = "200", .bytes = "-", .referer = "-", .ua = "-",
                                  .reason = "OK", .raw = R"(INFO:     127.0.0.1:51234 - "GET /items/5 HTTP/1.1" 200   OK)"}},
        ParseCase{"Envoy", std::string(kEnvoy),
                  WebAccessRecord{.source = "Envoy", .time = "2024-01-02 03:04:05", .ip = "10.1.2.3",
                                  .method = "GET", .path = "/api/v1/x", .status = "200", .bytes = "15",
                                  .referer = "-", .ua = "curl/8.0", .reason = "-", .raw = kEnvoy,
                                  .duration_ms = 17}},
        ParseCase{"EnvoyWithoutDuration", std::string(kEnvoyNoDuration),
                  WebAccessRecord{.source = "Envoy", .time = "2024-01-02 03:04:05", .ip = "10.1.2.3",
                                  .method = "GET", .path = "/x", .status = "503", .bytes = "91", .referer = "-",
                                  .ua = "curl/8.0", .reason = "UF", .raw = kEnvoyNoDuration}},
        ParseCase{"Alb", std::string(kAlb),
                  WebAccessRecord{.source = "ALB:https", .time = "2024-01-02 03:04:05", .ip = "203.0.113.9",
                                  .method = "GET", .path = "/api/x?y=1", .status = "200", .bytes = "366",
                                  .referer = "-", .ua = "curl/8.0", .reason = "OK", .raw = kAlb,
                                  .duration_ms = 12}},
        ParseCase{"AlbElbStatusWhenNoTarget", std::string(kAlbNoTarget),
                  WebAccessRecord{.source = "ALB:h2", .time = "2024-01-02 03:04:05", .ip = "203.0.113.9",
                                  .method = "POST", .path = "/pay", .status = "502", .bytes = "0", .referer = "-",
                                  .ua = "Go-http-client/2.0", .reason = "Bad Gateway",
                                  .raw = kAlbNoTarget, .duration_ms = 0}},
        ParseCase{"TimeStream", std::string(kStreamLine),
                  nginx_record("AWS:a/b/01234567", "2024-01-02 03:04:05", std::string(kStreamLine))},
        // \d is Unicode's: a year opening with ARABIC-INDIC DIGIT TWO is a date.
        ParseCase{"TimeStreamUnicodeDigit", "\xD9\xA2" + std::string(kStreamLine.substr(1)),
                  nginx_record("AWS:a/b/01234567", "\xD9\xA2" "024-01-02 03:04:05",
                               "\xD9\xA2" + std::string(kStreamLine.substr(1)))},
        ParseCase{"CloudwatchTableRow", std::string(kTableLine),
                  nginx_record("CLOUD_TABLE", "2024-01-02 03:04:05", std::string(kTableLine))},
        ParseCase{"ThreeFieldWrapper", std::string(kThreeField),
                  nginx_record("nginx-edge", "2024-01-02 03:04:05", std::string(kThreeField))},
        // A blank in the provider: no wrapper, and the row is no other shape.
        ParseCase{"ThreeFieldBlankProvider", std::string(kThreeFieldBlankProvider), std::nullopt},
        ParseCase{"JsonLogKeepsEnvoy", std::string(kJsonLog),
                  WebAccessRecord{.source = "Envoy", .time = "2024-01-02 03:04:05", .ip = "10.1.2.3",
                                  .method = "GET", .path = "/x", .status = "200", .bytes = "15", .referer = "-",
                                  .ua = "curl/8.0", .reason = "-", .raw = kJsonLog,
                                  .duration_ms = 17}},
        ParseCase{"JsonMessageWithResourceType", std::string(kJsonMessage),
                  nginx_record("k8s_container", "2024-01-02 03:04:05", std::string(kJsonMessage))},
        ParseCase{"GcpRequest", std::string(kGcp),
                  WebAccessRecord{.source = "GCP_HTTP", .time = "2024-01-02 03:04:05", .ip = "198.51.100.7",
                                  .method = "POST", .path = "/api/v1/pay?x=1", .status = "502", .bytes = "120",
                                  .referer = "-", .ua = "Go-http-client/1.1", .reason = "Bad Gateway",
                                  .raw = kGcp, .duration_ms = 532}},
        ParseCase{"GcpWithoutStatusIsNone", std::string(kGcpNoStatus), std::nullopt},
        ParseCase{"FlatJson", std::string(kFlatJson),
                  WebAccessRecord{.source = "JSON_ACCESS", .time = "02/Jan/2024:03:04:05", .ip = "10.0.0.2",
                                  .method = "GET", .path = "/x", .status = "200", .bytes = "512", .referer = "-",
                                  .ua = "curl/8", .reason = "OK", .raw = kFlatJson,
                                  .duration_ms = 200}},
        ParseCase{"FlatJsonFractionalStatus", std::string(kFlatJsonFractionalStatus), std::nullopt},
        ParseCase{"FlatJsonNumericRequestTime", std::string(kFlatJsonNumericTime),
                  WebAccessRecord{.source = "edge", .time = "-", .ip = "-", .method = "GET", .path = "/y",
                                  .status = "404", .bytes = "-", .referer = "-", .ua = "-", .reason = "Not Found",
                                  .raw = kFlatJsonNumericTime}},
        ParseCase{"JsonWithTrailingText", std::string(kFlatJson) + " x", std::nullopt},
        ParseCase{"NginxErrorLine",
                  R"(2024/01/02 03:04:05 [error] 123#0: *45 open() "/var/www/x" failed (2: No such file or directory))",
                  std::nullopt},
        ParseCase{"Comment", "# " + std::string(kNginx), std::nullopt},
        ParseCase{"Blank", "   ", std::nullopt},
        ParseCase{"TableBorder", "+-----+----+", std::nullopt},
        ParseCase{"StatusOfFourDigits", R"(10.0.0.1 - - [t] "GET / HTTP/1.1" 2000 5 "-" "-")", std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(WebLogStructuredSourcesTest, CsvHeaders) {
  EXPECT_TRUE(csv_header("timestamp,message"));
  EXPECT_TRUE(csv_header("request_time,status"));
  EXPECT_FALSE(csv_header("method,path"));
  EXPECT_FALSE(csv_header("{\"status\":1,\"method\":2}"));
  EXPECT_FALSE(csv_header("[status,method]"));
  EXPECT_FALSE(csv_header("message"));
  EXPECT_EQ(csv_header("Time,STATUS,Method")->headers, (std::vector<std::string>{"time", "status", "method"}));
  // Quotes leave the names they split: the name is read as the split reads it.
  EXPECT_EQ(csv_header("time,\"Mes\"sage")->headers, (std::vector<std::string>{"time", "message"}));
  EXPECT_FALSE(csv_header("time,\"mes\"\"sage\""));
  EXPECT_EQ(csv_header("time,m\"e\"ssage")->headers, (std::vector<std::string>{"time", "message"}));
  EXPECT_EQ(csv_header("\"S\"tatus,me\"th\"od")->headers, (std::vector<std::string>{"status", "method"}));
  EXPECT_FALSE(csv_header("client: 10.0.0.1, server: shop, request: \"GET / HTTP/1.1\""));
}

TEST(WebLogStructuredSourcesTest, CsvHeadersAgreeWithTheirSplitOnRandomLines) {
  // The header test looks for the column words in the raw line before
  // splitting it; that look must never refuse a line whose split fields
  // name them. Lines built from pieces of the words, quotes and commas.
  const std::vector<std::string> pieces = {"message", "MeSsAgE", "mes", "sage", "me", "ssage", "m\"e",
                                           "e\"s", "status", "STA", "tus", "s", "S", "m", "e", "method",
                                           "request", "\"", "\"\"", ",", " ", "x", "{", "["};
  std::mt19937 rng(11);
  size_t headers = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const size_t n = 1 + rng() % 10;
    for (size_t i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
    std::optional<CsvState> expected;
    const std::string_view lead = core::text::trim_start(line);
    if (!lead.starts_with('{') && !lead.starts_with('[') && csv_field_count(line, 2) >= 2) {
      CsvState state;
      for (const std::string& field : split_csv_line(line)) state.headers.push_back(core::text::ascii_lower(field));
      const auto any = [&state](std::string_view word) {
        return std::any_of(state.headers.begin(), state.headers.end(),
                           [word](const std::string& h) { return h.find(word) != std::string::npos; });
      };
      if (any("message") || (any("status") && (any("method") || any("request")))) expected = std::move(state);
    }
    if (expected) ++headers;
    ASSERT_EQ(csv_header(line), expected) << line;
  }
  EXPECT_GT(headers, 100u);
}

TEST(WebLogStructuredSourcesTest, W3cHeaders) {
  EXPECT_EQ(w3c_header("  #Fields: date cs-method sc-status")->headers,
            (std::vector<std::string>{"date", "cs-method", "sc-status"}));
  EXPECT_FALSE(w3c_header("#Fields: date time cs-uri-stem sc-status"));
  EXPECT_FALSE(w3c_header("#fields: cs-method sc-status"));
}

TEST(WebLogStructuredSourcesTest, CsvValueExactBeforeContained) {
  const std::vector<std::string> headers = {"http_status", "status", "x"};
  const std::vector<std::string> values = {"404", "200", "y"};
  EXPECT_EQ(csv_value(headers, values, {"status"}), "200");
  EXPECT_EQ(csv_value({"http_status", "x"}, {"404", "y"}, {"status"}), "404");
  EXPECT_EQ(csv_value(headers, {"1"}, {"x"}), std::nullopt);
  EXPECT_EQ(csv_value(headers, values, {"nothing"}), std::nullopt);
}

TEST(WebLogStructuredSourcesTest, JsonStatusTakesStringsAndIntegers) {
  const auto tree = core::json::parse_tree(
      R"({"a":"x","b":-5,"c":200.5,"d":true,"e":null,"f":18446744073709551615,"g":{"h":"i"}})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(json_status(*tree, "a"), "x");
  EXPECT_EQ(json_status(*tree, "b"), "-5");
  for (std::string_view name : {"c", "d", "e", "f", "g", "missing"}) {
    EXPECT_EQ(json_status(*tree, name), std::nullopt) << name;
  }
  EXPECT_EQ(json_string(*tree, {"g", "h"}), "i");
  EXPECT_EQ(json_string(*tree, {"a", "h"}), std::nullopt);
  EXPECT_EQ(json_string(*tree, {"b"}), std::nullopt);
}

// The JSON shapes read a message member (message, log, textPayload), whose
// text every access shape reads only with a double quote in it, or one of
// httpRequest, method, request_method and ClientRequestMethod: a text with
// neither is not parsed. Held against the JSON parser on random objects:
// near-miss names, names in values and nested objects, quotes escaped in
// messages, and names spelled with escapes.
TEST(WebLogStructuredSourcesTest, RecordMemberTestHoldsEveryTextAShapeMayRead) {
  constexpr std::array<std::string_view, 4> kOtherNames = {"httpRequest", "method", "request_method",
                                                           "ClientRequestMethod"};
  constexpr std::array<std::string_view, 3> kMessageNames = {"message", "log", "textPayload"};
  const std::vector<std::string> keys = {
      "message", "log", "textPayload", "httpRequest", "method", "request_method", "ClientRequestMethod",
      "messages", "Message", "logs", "lo", "mess", "methods", "text", "status", "path", "msg",
      "mess\\u0061ge", "l\\u006fg", "met\\u0068od", "a\\\"b", "x"};
  const std::vector<std::string> values = {
      "\"v\"", "1", "null", "\"message\"", "\"say \\\"log\\\"\"", "{\"method\":\"GET\"}", "[\"log\"]",
      "\"\\\"\"", "\"\\u0022GET\""};
  const auto names_any = [](const core::json::Tree::Object& object, auto names, bool quoted_string) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
      const auto it = object.find(name);
      if (it == object.end()) return false;
      if (!quoted_string) return true;
      const std::string* s = it->second.as_string();
      return s != nullptr && s->find('"') != std::string::npos;
    });
  };
  std::mt19937 rng(5);
  size_t readable = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string json = "{";
    for (size_t k = rng() % 4; k > 0; --k) {
      if (json.size() > 1) json.push_back(',');
      json.append("\"").append(keys[rng() % keys.size()]).append("\":").append(values[rng() % values.size()]);
    }
    json.push_back('}');
    const std::optional<core::json::Tree> tree = core::json::parse_tree(json);
    ASSERT_TRUE(tree) << json;
    const core::json::Tree::Object* object = tree->as_object();
    ASSERT_NE(object, nullptr) << json;
    if (names_any(*object, kOtherNames, false) || names_any(*object, kMessageNames, true)) {
      ++readable;
      ASSERT_TRUE(may_name_record_member(json)) << json;
    }
  }
  EXPECT_GT(readable, 0u);
  EXPECT_FALSE(may_name_record_member(R"({"level":"info","msg":"started","path":"/log/x"})"));
  EXPECT_FALSE(may_name_record_member(R"({"messages":["a"],"Method":"GET"})"));
  EXPECT_FALSE(may_name_record_member(R"({"message":"started in 5 ms","log":"x"})"));
  EXPECT_TRUE(may_name_record_member(R"({"message":"1.2.3.4 - - [t] \"GET / HTTP/1.1\" 200 5"})"));
  EXPECT_TRUE(may_name_record_member(R"({"method":"GET","status":200})"));
  EXPECT_TRUE(may_name_record_member(R"({"mess\u0061ge":"x"})"));
}

class WebLogHeaderStateTest : public ::testing::Test {
 protected:
  std::optional<WebAccessRecord> csv(std::string_view header, std::string_view row) const {
    const std::optional<CsvState> state = csv_header(header);
    EXPECT_TRUE(state) << header;
    return state ? plugin.parse_access_record(row, &*state, nullptr) : std::nullopt;
  }
  std::optional<WebAccessRecord> w3c(std::string_view header, std::string_view row) const {
    const std::optional<CsvState> state = w3c_header(header);
    EXPECT_TRUE(state) << header;
    return state ? plugin.parse_access_record(row, nullptr, &*state) : std::nullopt;
  }

  WebLogPlugin plugin;
};

TEST_F(WebLogHeaderStateTest, CsvMessageColumn) {
  const std::string row =
      R"(2024-01-02T03:04:05Z,"10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] ""GET / HTTP/1.1"" 200 5 ""-"" ""curl/8.0""")";
  EXPECT_EQ(csv("timestamp,message", row), nginx_record("CSV", "2024-01-02 03:04:05", row));
}

TEST_F(WebLogHeaderStateTest, CsvAccessColumns) {
  const std::string_view header = "time,client_ip,method,url,http_status,status,bytes,request_time,provider";
  const std::string_view row = "2024-01-02T03:04:05Z,10.0.0.3,GET,https://h/a?b=1,499,404,0,0.120,cdn";
  EXPECT_EQ(csv(header, row),
            (WebAccessRecord{.source = "cdn", .time = "2024-01-02 03:04:05", .ip = "10.0.0.3", .method = "GET",
                             .path = "/a?b=1", .status = "404", .bytes = "0", .referer = "-", .ua = "-",
                             .reason = "Not Found", .raw = row, .duration_ms = 120}));
  // One field more than the header: no CSV record, and no other shape either.
  EXPECT_EQ(csv(header, kept(std::string(row) + ",extra")), std::nullopt);
  // No method column, exact or contained: the row goes on to the other shapes.
  EXPECT_EQ(csv("status,request", "200,GET /"), std::nullopt);
}

TEST_F(WebLogHeaderStateTest, W3cSources) {
  const std::string_view generic = "#Fields: date time cs-method cs-uri-stem cs-uri-query sc-status time-taken c-ip cs(User-Agent)";
  const std::string_view row = "2024-01-02 03:04:05 GET /p a=1 200 15 10.0.0.4 Mozilla/5.0+(X11;+Linux)";
  EXPECT_EQ(w3c(generic, row),
            (WebAccessRecord{.source = "W3C", .time = "2024-01-02 03:04:05", .ip = "10.0.0.4", .method = "GET",
                             .path = "/p?a=1", .status = "200", .bytes = "-", .referer = "-",
                             .ua = "Mozilla/5.0 (X11; Linux)", .reason = "OK", .raw = row,
                             .duration_ms = 15000}));
  const auto iis = w3c(std::string(generic) + " s-sitename", kept(std::string(row) + " W3SVC1"));
  ASSERT_TRUE(iis);
  EXPECT_EQ(iis->source, "IIS_W3C");
  EXPECT_EQ(iis->duration_ms, 15u);
  const auto cloudfront = w3c(std::string(generic) + " x-edge-location", kept(std::string(row) + " FRA2"));
  ASSERT_TRUE(cloudfront);
  EXPECT_EQ(cloudfront->source, "CloudFront");
  EXPECT_EQ(cloudfront->duration_ms, 15000u);
  // Query "-" leaves the path alone; no date or time gives an empty time.
  const auto bare = w3c("#Fields: cs-method cs-uri-stem cs-uri-query sc-status", "GET /p - 404");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, "/p");
  EXPECT_EQ(bare->time, "");
  // Fewer values than names: no W3C record.
  EXPECT_EQ(w3c(generic, "2024-01-02 03:04:05 GET /p"), std::nullopt);
}

// The byte scanner must take exactly the groups the patterns take. Lines
// made by mutating real ones with the bytes the patterns care about probe
// the places where a scanner could go its own way.
constexpr std::string_view kNcsaBytes = " \t\"[]-0123456789aZ/|:.\r\v";

std::string mutate(std::string line, std::mt19937& rng, std::string_view bytes = kNcsaBytes) {
  std::uniform_int_distribution<size_t> edits(1, 3);
  for (size_t n = edits(rng); n > 0 && !line.empty(); --n) {
    const size_t at = rng() % line.size();
    const char c = bytes[rng() % bytes.size()];
    switch (rng() % 3) {
      case 0: line[at] = c; break;
      case 1: line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c); break;
      default: line.erase(at, 1); break;
    }
  }
  return line;
}

void expect_same_groups(std::string_view line, bool combined) {
  const auto caps = (combined ? combined_re() : common_re()).captures(line);
  const auto fields = scan_ncsa_ascii(line, combined);
  ASSERT_EQ(caps.has_value(), fields.has_value()) << (combined ? "combined: " : "common: ") << line;
  if (!caps) return;
  EXPECT_EQ(fields->ip, caps->str("ip")) << line;
  EXPECT_EQ(fields->ident, caps->str("ident")) << line;
  EXPECT_EQ(fields->user, caps->str("user")) << line;
  EXPECT_EQ(fields->time, caps->str("time")) << line;
  EXPECT_EQ(fields->method, caps->str("method")) << line;
  EXPECT_EQ(fields->path, caps->str("path")) << line;
  EXPECT_EQ(fields->proto, caps->str("proto")) << line;
  EXPECT_EQ(fields->status, caps->str("status")) << line;
  EXPECT_EQ(fields->bytes, caps->str("bytes")) << line;
  if (combined) {
    EXPECT_EQ(fields->referer, caps->str("referer")) << line;
    EXPECT_EQ(fields->ua, caps->str("ua")) << line;
  }
  EXPECT_EQ(fields->tail, caps->name("tail")) << line;
}

TEST(WebLogNcsaScannerTest, TakesTheGroupsThePatternsTake) {
  const std::vector<std::string> seeds = {
      std::string(kCombined),
      std::string(kNginx) + " 0.004",
      R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a  HTTP/1.1" 404 -)",
      R"(::1 - - [t] "GET /  " 200 1 "" "")",
      R"(10.0.0.1 - - [t] "GET /a"b HTTP/1.1" 200 12 "r" "u" tail words)",
      R"(1 a b [x] "A b c" 123 - "" ""   )",
  };
  std::mt19937 rng(20240102);
  size_t matched = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : mutate(seed, rng);
      expect_same_groups(line, true);
      expect_same_groups(line, false);
      // The whole reading, first tests included, answers as the patterns,
      // and takes no line whose tail is no field.
      for (const bool combined : {true, false}) {
        const auto caps = (combined ? combined_re() : common_re()).captures(line);
        const bool line_read = caps && (!caps->name("tail") || is_field_tail(*caps->name("tail")));
        ASSERT_EQ((combined ? match_combined(line) : match_common(line)).has_value(), line_read) << line;
      }
      if (scan_ncsa_ascii(line, true)) ++matched;
      if (HasFailure()) return;
    }
  }
  // The mutations must leave enough lines matching to compare groups.
  EXPECT_GT(matched, 2000u);
}

// The shortcut for NCSA lines whose commas all sit inside quotes must read
// only lines the full order of shapes reads the same way: one CSV field, no
// header, and the very record. Commas and quotes are moved around real lines
// (and a wrapper's comma-joined row) to probe where the shortcut must step
// aside.
TEST(WebLogNcsaScannerTest, PlainReadingAgreesWithTheFullOrder) {
  const WebLogPlugin plugin;
  const std::vector<std::string> seeds = {
      std::string(kCombined),
      std::string(kNginx) + " 0.004 rt=\"1,5\"",
      R"x(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a,b HTTP/1.1" 200 5 "-" "Mozilla/5.0 (KHTML, like Gecko)")x",
      R"(10.0.0.1 a,b - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 404 - "" "x")",
      R"(2024-01-02T03:04:05Z,nginx-edge,"10.0.0.1 - - [t] ""GET / HTTP/1.1"" 200 5 ""-"" ""curl/8.0""")",
  };
  std::mt19937 rng(20240217);
  size_t plain = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      const std::string line = i == 0 ? seed : mutate(seed, rng, ",\"\" -[]a");
      const std::string_view t = core::text::trim(line);
      if (t.empty() || t.starts_with('#')) continue;
      const std::optional<WebAccessRecord> shortcut = plugin.parse_plain_ncsa_record(t);
      if (!shortcut) continue;
      ++plain;
      ASSERT_EQ(csv_field_count(t, 4), 1u) << t;
      ASSERT_FALSE(csv_header(t)) << t;
      ASSERT_EQ(shortcut, plugin.parse_trimmed_access_record(t, nullptr, nullptr)) << t;
    }
  }
  EXPECT_GT(plain, 2000u);
}

// What follows an access line's fields: more fields of the format, which a
// row may drop, or anything else, which keeps the line whole. Each tail
// beside its near miss.
TEST(WebLogNcsaScannerTest, ReadsALineOnlyWhenItsTailIsFields) {
  struct TailCase {
    const char* tail;
    bool fields;
  };
  const std::vector<TailCase> cases = {
      {"0.004", true},
      {"0.004 0.003 -", true},
      {"rt=0.123 uct=\"0.000\" cache=HIT", true},
      {"\"-\" \"203.0.113.9, 10.0.0.1\"", true},
      {"12ms", true},
      {"panic: runtime error in frobnicate_pool", false},
      {"upstream=\"connect() failed\"", false},
      {"-----BEGIN PRIVATE KEY-----", false},
      {"[PK]", false},
      {"took longer than usual", false},
      {"\"unclosed", false},
      {"12minutes", false},
  };
  for (const TailCase& c : cases) {
    EXPECT_EQ(is_field_tail(c.tail), c.fields) << c.tail;
    const std::string line = std::string(kNginx) + " " + c.tail;
    EXPECT_EQ(match_combined(line).has_value(), c.fields) << line;
    EXPECT_EQ(match_common(line).has_value(), c.fields) << line;
  }
  // A line without a tail is read as always.
  EXPECT_TRUE(match_combined(kNginx).has_value());
}

TEST(WebLogNginxErrorScannerTest, TakesTheGroupsThePatternTakes) {
  const std::vector<std::string> seeds = {
      "2026/12/14 17:58:44 [error] 3031#3031: *6957 connect() failed (111: Connection refused) while "
      "connecting to upstream, client: 151.60.68.64, request: \"POST /api/pay HTTP/1.1\"",
      "2024/01/02 03:04:05 [warn] 7#7: *1 an upstream response is buffered",
      "2024/01/02 03:04:05\t[crit]  12#0:\t*3 \t",
      "2024/01/02 03:04:05 [error] 1#1: *2 a\nb",
  };
  std::mt19937 rng(20261214);
  size_t matched = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : mutate(seed, rng, " \t\n\r\v[]#*:/0123456789az-Z");
      const auto caps = nginx_error_re().captures(line);
      const auto fields = scan_nginx_error_ascii(line);
      ASSERT_EQ(caps.has_value(), fields.has_value()) << line;
      EXPECT_EQ(is_nginx_error(line), caps.has_value()) << line;
      if (caps) {
        ++matched;
        EXPECT_EQ(fields->time, caps->str("time")) << line;
        EXPECT_EQ(fields->level, caps->str("level")) << line;
        EXPECT_EQ(fields->pid, caps->str("pid")) << line;
        EXPECT_EQ(fields->msg, caps->str("msg")) << line;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(matched, 2000u);
  // A line with other than ASCII bytes goes through the pattern, whose blank
  // is Unicode's.
  const std::string spaced = "2024/01/02 03:04:05\xE2\x80\x83[error] 1#1: *2 caf\xC3\xA9";
  EXPECT_FALSE(scan_nginx_error_ascii(spaced));
  const auto f = match_nginx_error(spaced);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->level, "error");
  EXPECT_EQ(f->msg, "caf\xC3\xA9");
}

// A stream line without a double quote is settled before its groups are
// read, on the ground that no access shape reads a message without one.
// Mutated messages of every shape hold that ground; the stream line's own
// answer follows from it.
// The opening tests spare the uvicorn and ALB patterns: held against them on
// edited lines, Unicode white space (U+2003, U+00A0) and level words among
// the edits.
TEST(WebLogAccessMessageTest, OpeningTestsNeverRefuseWhatThePatternsTake) {
  const std::vector<std::string> seeds = {
      std::string(kAlb), R"(INFO:     127.0.0.1:51234 - "GET /items/5 HTTP/1.1" 200   OK)",
      "https\u2003" + std::string(kAlb).substr(std::string_view(kAlb).find(' ') + 1),
      "wss " + std::string(kAlb).substr(std::string_view(kAlb).find(' ') + 1),
      "WARNING:\u00a0127.0.0.1:80 - \"GET / HTTP/1.0\" 500 Internal"};
  constexpr std::string_view kBytes = " \t:\"AZaghswp2\xe2\x80\x83\xc2\xa0";
  std::mt19937 rng(17);
  size_t alb = 0;
  size_t uvicorn = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : mutate(seed, rng, kBytes);
      if (alb_re().captures(line)) {
        ++alb;
        ASSERT_TRUE(may_match_alb(line)) << line;
      }
      if (uvicorn_re().captures(line)) {
        ++uvicorn;
        ASSERT_TRUE(may_match_uvicorn(line)) << line;
      }
    }
  }
  EXPECT_GT(alb, 1000u);
  EXPECT_GT(uvicorn, 1000u);
  EXPECT_FALSE(may_match_uvicorn("Error: \"x\""));
  EXPECT_FALSE(may_match_uvicorn(":x"));
  EXPECT_FALSE(may_match_alb("httpx 2024"));
  EXPECT_FALSE(may_match_alb("http"));
}

TEST(WebLogAccessMessageTest, NoShapeReadsAMessageWithoutAQuote) {
  const WebLogPlugin plugin;
  const std::vector<std::string> seeds = {
      std::string(kCombined), std::string(kNginx), std::string(kEnvoy), std::string(kAlb),
      R"(INFO:     127.0.0.1:51234 - "GET /items/5 HTTP/1.1" 200   OK)",
      R"(10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] "GET /a HTTP/1.1" 404 -)"};
  std::mt19937 rng(20261215);
  size_t read = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      const std::string message = i == 0 ? seed : mutate(seed, rng);
      if (plugin.parse_access_message(message, "WEB", std::nullopt, message)) ++read;
      std::string unquoted = message;
      std::erase(unquoted, '"');
      ASSERT_EQ(plugin.parse_access_message(unquoted, "WEB", std::nullopt, unquoted), std::nullopt) << unquoted;
    }
  }
  EXPECT_GT(read, 1000u);
  const std::string stream = "2024-01-02T03:04:05.000Z stream/web/1 ";
  EXPECT_TRUE(plugin.parse_access_record(stream + std::string(kNginx), nullptr, nullptr));
  std::string unquoted = stream + std::string(kNginx);
  std::erase(unquoted, '"');
  EXPECT_EQ(plugin.parse_access_record(unquoted, nullptr, nullptr), std::nullopt);
  // A three-field row unquotes its message from the line: no quote in the
  // line, none in the message.
  std::string row = std::string(kThreeField);
  ASSERT_TRUE(plugin.parse_access_record(row, nullptr, nullptr));
  std::erase(row, '"');
  EXPECT_EQ(plugin.parse_access_record(row, nullptr, nullptr), std::nullopt);
}

TEST(WebLogNcsaScannerTest, NonAsciiLinesGoThroughThePattern) {
  const std::string line = "10.0.0.1 - j\xC3\xBCrgen [t] \"GET /caf\xC3\xA9 HTTP/1.1\" 200 5 \"-\" \"Agent\xE2\x80\x83X\"";
  EXPECT_FALSE(scan_ncsa_ascii(line, true));
  const auto f = match_combined(line);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->user, "j\xC3\xBCrgen");
  EXPECT_EQ(f->path, "/caf\xC3\xA9");
  // An em space is white space to the pattern.
  const std::string spaced = "10.0.0.1\xE2\x80\x83- - [t] \"GET / HTTP/1.1\" 200 5";
  EXPECT_TRUE(match_common(spaced));
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin

namespace quellarix::plugins::web_log_plugin {
namespace {

// Detection only asks whether a line is a record: the shortcut through the
// NCSA shapes must answer as the full parse does, for every kind of line and
// under CSV and W3C column states.
TEST(WebLogReadsAccessRecordTest, AnswersAsTheFullParse) {
  const WebLogPlugin plugin;
  std::vector<std::string> lines = {std::string(kCombined), std::string(kNginx), std::string(kStreamLine),
                                    std::string(kTableLine), std::string(kThreeField),
                                    std::string(kThreeFieldBlankProvider), std::string(kEnvoy),
                                    std::string(kEnvoyNoDuration), std::string(kAlb), "", "   ", "# comment",
                                    "| --- | --- |", "{\"status\": 200, \"method\": \"GET\", \"path\": \"/\"}",
                                    "2024-01-02T03:04:05Z,10.0.0.3,GET,/a,200,200,0,0.1,cdn",
                                    "2024-01-02 03:04:05 GET /p a=1 200 15 10.0.0.4 Mozilla/5.0"};
  for (std::string_view fixture : {"nginx/access_combined_session.txt", "nginx/access_request_time_session.txt",
                                   "nginx/error_session.txt", "aws/insights_lambda_errors_download.csv.txt",
                                   "aws/insights_markdown_copy.txt", "aws/logs_tail_lambda_python.txt"}) {
    const std::string text = test_support::read_fixture("../fixtures/real/" + std::string(fixture));
    ASSERT_FALSE(text.empty()) << fixture;
    for (std::string_view line : core::text::each_line(text)) lines.emplace_back(line);
  }
  const std::optional<CsvState> csv = csv_header("time,client_ip,method,url,http_status,status,bytes");
  const std::optional<CsvState> w3c =
      w3c_header("#Fields: date time cs-method cs-uri-stem cs-uri-query sc-status time-taken c-ip");
  ASSERT_TRUE(csv && w3c);
  for (const std::string& line : lines) {
    for (const CsvState* c : {static_cast<const CsvState*>(nullptr), &*csv}) {
      for (const CsvState* w : {static_cast<const CsvState*>(nullptr), &*w3c}) {
        EXPECT_EQ(plugin.reads_access_record(line, c, w), plugin.parse_access_record(line, c, w).has_value())
            << line;
      }
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins::web_log_plugin
