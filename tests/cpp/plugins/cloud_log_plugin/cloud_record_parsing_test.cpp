// The record readers of the cloud log plugin: provider names, JSON, CSV and
// pipe-table records, the line patterns, and message compaction.
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/tree.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"
#include "cloud_log_test_support.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::cloud_log_plugin {
namespace {

using methods::CloudRecord;
using Strings = std::vector<std::string>;

using tests::plugin;
using tests::rec;

// Checks that a screened test answers as its unscreened form on every seed
// and 4000 edits of each; the number of lines both accept (a screen held
// only against rejected lines proves nothing).
template <typename Screened, typename Reference>
size_t agreeing_lines(const std::vector<std::string>& seeds, const std::vector<std::string>& pieces, unsigned seed,
                      Screened screened, Reference reference) {
  // One generator runs through the seeds in turn, and its fixed starting value makes a failing
  // line come back on every run. Adding a seed or changing the round count shifts the edits of the
  // seeds after it, so the accepted count can move too.
  std::mt19937 rng(seed);
  size_t accepted = 0;
  for (const std::string& start : seeds) {
    for (int i = 0; i < 4000; ++i) {
      // Round 0 takes the seed unedited, so the hand-written line is checked before its variants.
      // Later rounds edit the seed again rather than the previous result, which keeps every line
      // near a shape that was chosen on purpose.
      const std::string line = i == 0 ? start : test_support::edit_with_pieces(start, pieces, rng);
      const bool expected = reference(line);
      accepted += expected ? 1 : 0;
      EXPECT_EQ(screened(line), expected) << line;
      // EXPECT_EQ records a failure and goes on, so this return is what keeps one broken screen
      // from reporting thousands of lines. The count is then partial, and the caller's lower bound
      // may fail as well.
      if (screened(line) != expected) return accepted;
    }
  }
  return accepted;
}

// ---- Provider names -----------------------------------------------------------

struct ProviderCase {
  const char* text;
  const char* provider;
};

// Each text is matched as a lower-cased whole, with no regard for word edges. That is why
// "associated" names oci and "results/" names huawei: the needles "oci" and "lts/" lie inside
// those words. A line without a needle, the empty one included, gets the generic "cloud".
TEST(CloudProvider, LineNeedlesEarlierGroupWins) {
  const ProviderCase cases[] = {
      {"HuaweiCloud export of logGroup app", "huawei"},  // group 1 before group 5
      {"the request was associated with user 7", "oci"},  // bare "oci" inside a word
      {"wrote build/results/out.txt", "huawei"},          // "lts/" inside results/
      {"projects/demo uses Microsoft.Compute", "gcp"},    // group 6 before group 7
      {"logName=projects/demo/logs/run", "gcp"},
      {"ecs/web-7 started", "aws"},
      {"TimeGenerated 2024", "azure"},
      {"__source__ 10.0.0.1", "aliyun"},
      {"tccli cls search", "tencent"},
      {"wrangler tail worker", "cloudflare"},
      {"https://logging.googleapis.com/v2/entries", "gcp"},
      {"plain text line", "cloud"},
      {"", "cloud"},
  };
  for (const ProviderCase& c : cases) EXPECT_EQ(methods::infer_provider(c.text), c.provider) << c.text;
}

// The provider a line names is the first group's whose needle the line
// lower-cased holds; the skipping pass in front of that search changes no
// answer, letter case and needles inside words included.
TEST(CloudProvider, LineNeedlesAgreeWithTheLoweredSearch) {
  // The order of this list is part of what is tested, so it is a vector of pairs and not a map. A
  // line holding both "hcloud" and "loggroup" must answer huawei because that group stands first.
  // A needle added to the plugin has to be added here in the same group.
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"huawei", {"huaweicloud", "hcloud", "lts/", "log_content", "loggroupname"}},
      {"tencent", {"tencentcloud", "tccli", "cls/", "logsetname"}},
      {"cloudflare", {"cloudflare", "wrangler", "rayid", "scriptname"}},
      {"oci", {"oci", "ocid1.", "oraclecloud"}},
      {"aws", {"loggroup", "logstream", "ecs/"}},
      {"gcp", {"textpayload", "gcloud", "logname", "googleapis.com", "projects/"}},
      {"azure", {"timegenerated", "microsoft.", "resourceid"}},
      {"aliyun", {"__time__", "__source__", "aliyun"}},
  };
  const auto reference = [&](std::string_view line) -> std::string {
    const std::string lowered = core::text::ascii_lower(line);
    for (const auto& [provider, needles] : groups) {
      for (const std::string& needle : needles) {
        if (lowered.find(needle) != std::string::npos) return provider;
      }
    }
    return "cloud";
  };
  const std::vector<std::string> seeds = {"plain text line", "2024-05-01T10:00:00Z app INFO done",
                                          "[ERROR] 2024-05-01T10:00:00Z 1a2b-3c request failed"};
  // Some needles come in halves, such as "o" and "ci" or "lts" and "/", so that edits can put a
  // needle together across a join as well as drop in a whole one. The mixed case checks that the
  // skipping pass looks for both forms of a letter.
  const std::vector<std::string> pieces = {"OCI", "o", "ci", "LTS/", "lts", "/", "Microsoft.", "ECS", "ecs/",
                                           "__TIME__", "_", "RayID", "GoogleApis.com", "\xC3\xA9", " ", "x"};
  std::mt19937 rng(23);
  size_t named = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const std::string expected = reference(line);
      named += expected != "cloud" ? 1 : 0;
      // The assertion stops the whole test at the first differing line, where an expectation would
      // go on through the remaining edits.
      ASSERT_EQ(methods::infer_provider(line), expected) << line;
    }
  }
  // Without this bound the loop could pass on lines that all answer "cloud", which would say
  // nothing about finding needles. The three seeds give 12000 lines in all.
  EXPECT_GT(named, 1000u);
}

// Header cells are compared whole after lower-casing, unlike the needles in a line:
// "my_loggroupname_col" contains a known name and still gives nothing. No match is nullopt here
// rather than "cloud", so the caller can tell that the header named nobody.
TEST(CloudProvider, HeaderNamesMatchWholeCells) {
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"Timestamp", "Message", "LogStreamName"}), "aws");
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"timestamp", "message"}), std::nullopt);
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"@message", "resourceId"}), "azure");
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"__TIME__", "content"}), "aliyun");
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"my_loggroupname_col"}), std::nullopt);
  EXPECT_EQ(methods::infer_provider_from_headers(Strings{"RayID", "msg"}), "cloudflare");
}

TEST(CloudProvider, JsonKeysThenOciIdsThenLineNeedles) {
  const auto of = [](std::string_view json) {
    const std::optional<core::json::Tree> doc = core::json::parse_tree(json);
    EXPECT_TRUE(doc.has_value()) << json;
    // The reader takes the parsed tree and the raw text together: keys are looked up in the tree,
    // while the needles that come last are searched in the text.
    return methods::infer_provider_from_json(*doc, json);
  };
  // The document has a key of aws and one of gcp, and aws wins. In the next case the key "topic"
  // is enough by its presence, since its value is null.
  EXPECT_EQ(of(R"({"logGroup":"g","textPayload":"x"})"), "aws");
  EXPECT_EQ(of(R"({"topic":null,"message":"x"})"), "tencent");
  EXPECT_EQ(of(R"({"source":"ocid1.log.oc1.iad.aaaa"})"), "oci");
  EXPECT_EQ(of(R"({"source":null,"type":"com.oraclecloud.logging"})"), "oci");
  EXPECT_EQ(of(R"({"message":"from projects/demo"})"), "gcp");
  EXPECT_EQ(of(R"([1,2])"), "cloud");
}

// The word test in front of the JSON parse must pass every line whose
// document names a provider, escaped keys and values included; real JSON
// logs without such words must not pass it.
TEST(CloudProvider, JsonWordTestPassesEveryNamingLine) {
  const std::vector<std::string> seeds = {
      R"({"logGroup":"g","message":"x"})",
      R"({"source":"OCID1.log.oc1","message":"x"})",
      R"({"type":"com.OracleCloud.logging","msg":"x"})",
      R"({"message":"from Projects/demo","level":"info"})",
      R"({"log\u0047roup":"g","message":"x"})",
      R"({"source":"\u006fcid1.x","message":"x"})",
      R"({"level":30,"time":1700000000,"msg":"request done","pid":7})",
      R"({"timestamp":"2024-05-01T10:00:00Z","message":"charge failed","service":"billing"})"};
  const std::vector<std::string> pieces = {"\"", "\\", "u0047", "logGroup", "topic", "oci", "ECS/", "x", "{", ":",
                                           "rayID", "scriptName", "source", "type"};
  std::mt19937 rng(16);
  size_t named = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 3000; ++i) {
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const std::optional<core::json::Tree> doc = core::json::parse_tree(line);
      // Many edits break the JSON or remove the naming key, and those lines prove nothing here.
      // Only the lines that do name a provider are held against the word test, which may let
      // through too much but must not stop one of these.
      if (!doc || methods::infer_provider_from_json(*doc, line) == "cloud") continue;
      ++named;
      ASSERT_TRUE(methods::may_name_a_provider_in_json(line)) << line;
    }
  }
  EXPECT_GT(named, 3000u);
  // The loop alone would be satisfied by a word test that always says yes. These two ordinary log
  // lines show that it does turn some lines away, which is its use in front of the parse.
  EXPECT_FALSE(methods::may_name_a_provider_in_json(seeds[6]));
  EXPECT_FALSE(methods::may_name_a_provider_in_json(seeds[7]));
}

TEST(CloudProvider, HintReplacesOnlyTheGenericProvider) {
  CloudRecord aws = rec("aws", "", "m", std::nullopt, std::nullopt);
  methods::apply_provider_hint(aws, std::string("azure"));
  EXPECT_EQ(aws.provider, "aws");
  CloudRecord generic = rec("cloud", "", "m", std::nullopt, std::nullopt);
  // An absent hint leaves the record as it is. The same record is used again below, so the change
  // to azure starts from a provider that is still "cloud".
  methods::apply_provider_hint(generic, std::nullopt);
  EXPECT_EQ(generic.provider, "cloud");
  methods::apply_provider_hint(generic, std::string("azure"));
  EXPECT_EQ(generic.provider, "azure");
}

// ---- JSON records -------------------------------------------------------------

struct JsonCase {
  const char* name;
  const char* line;
  // An empty optional means that the line must be refused, which differs from a record whose
  // message is empty: {"message":"","time":"t"} is accepted.
  std::optional<CloudRecord> record;
};

// Scalars become text, so the number 42 is the message "42" and level 30 is "30". An object under
// "message" does not end the search: the reader goes on to "@message". A line counts as a record
// only if it is one whole JSON object, so a second document, a cut-off end or an outer array gives
// nothing.
TEST(CloudJsonRecord, FieldsAlongTheKeyPaths) {
  const JsonCase cases[] = {
      {"cloud logging text payload",
       R"({"textPayload":"worker started","timestamp":"2024-05-01T10:00:00Z","severity":"INFO","logName":"projects/demo/logs/stdout"})",
       rec("gcp", "2024-05-01T10:00:00Z", "worker started", "projects/demo/logs/stdout", "INFO")},
      {"empty message accepted", R"({"message":"","time":"t"})", rec("cloud", "t", "", std::nullopt, std::nullopt)},
      {"object message skipped", R"({"message":{"a":1},"@message":"from at"})",
       rec("aws", "", "from at", std::nullopt, std::nullopt)},
      {"number message and level", R"({"message":42,"level":30})", rec("cloud", "", "42", std::nullopt, "30")},
      {"nested json payload", R"({"jsonPayload":{"message":"payment ok"},"severity":"NOTICE"})",
       rec("gcp", "", "payment ok", std::nullopt, "NOTICE")},
      {"three keys deep", R"({"protoPayload":{"status":{"message":"PERMISSION_DENIED"}}})",
       rec("gcp", "", "PERMISSION_DENIED", std::nullopt, std::nullopt)},
      {"container name source", R"({"log":"x","resource":{"labels":{"container_name":"api"}}})",
       rec("cloud", "", "x", "api", std::nullopt)},
      {"http request becomes an access line",
       R"({"httpRequest":{"requestMethod":"get","requestUrl":"https://shop.example.com/a/b?c=1","status":200,"remoteIp":"1.2.3.4"},"timestamp":"2024-05-01T10:00:00Z"})",
       rec("cloud", "2024-05-01T10:00:00Z", R"(INFO: 1.2.3.4:0 - "GET /a/b?c=1 HTTP/1.1" 200 OK)", std::nullopt,
           std::nullopt)},
      {"http 404 is ERR, missing address is -",
       R"({"httpRequest":{"requestMethod":"POST","requestUrl":"/api/cart","status":404}})",
       rec("cloud", "", R"(INFO: -:0 - "POST /api/cart HTTP/1.1" 404 ERR)", std::nullopt, std::nullopt)},
      {"no status in httpRequest tries the payload",
       R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x"},"jsonPayload":{"method":" put ","path":"/y","statusCode":"201","ip":"::1"}})",
       rec("gcp", "", R"(INFO: ::1:0 - "PUT /y HTTP/1.1" 201 ERR)", std::nullopt, std::nullopt)},
      {"cloudflare request at the root",
       R"({"ClientIP":"203.0.113.7","ClientRequestMethod":"GET","ClientRequestURI":"/health","EdgeResponseStatus":200,"EdgeStartTimestamp":"2024-05-01T10:00:00Z","RayID":"8a1b"})",
       rec("cloudflare", "2024-05-01T10:00:00Z", R"(INFO: 203.0.113.7:0 - "GET /health HTTP/1.1" 200 OK)", "8a1b",
           std::nullopt)},
      {"no message and no request", R"({"level":"info","count":3})", std::nullopt},
      {"two documents", R"({"message":"a"} {"message":"b"})", std::nullopt},
      {"truncated document", R"({"message":"a")", std::nullopt},
      {"not an object", R"("message")", std::nullopt},
      {"an array of records", R"([{"message":"a"}])", std::nullopt},
      {"a bare word", "message", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space the parser skips", " \t\r\n{\"message\":\"a\"}", rec("cloud", "", "a", std::nullopt, std::nullopt)},
      {"white space it does not skip", "\v{\"message\":\"a\"}", std::nullopt},
  };
  for (const JsonCase& c : cases) EXPECT_EQ(methods::parse_json_record(c.line), c.record) << c.name;
}

TEST(CloudJsonRecord, AccessPathKeepsAUrlWithoutPathWhole) {
  EXPECT_EQ(methods::normalize_access_path("  https://example.com  "), "https://example.com");
  EXPECT_EQ(methods::normalize_access_path("http://h:8080/p?q=1"), "/p?q=1");
  EXPECT_EQ(methods::normalize_access_path("ftp://h/p"), "ftp://h/p");
  EXPECT_EQ(methods::normalize_access_path("/already/a/path"), "/already/a/path");
}

TEST(CloudJsonRecord, FirstJsonStringAndFirstObjectString) {
  const core::json::Tree doc = *core::json::parse_tree(R"({"a":"  ","b":true,"c":null,"d":{"e":1.5}})");
  const methods::KeyPath missing = {"zz"}, a = {"a"}, c = {"c"}, de = {"d", "e"}, b = {"b"};
  // The order of the paths is their priority. The first leads to no key and the second to null,
  // and both are passed over, so the answer comes from the third.
  const methods::KeyPath paths[] = {missing, c, a};
  EXPECT_EQ(methods::first_json_string(doc, paths), "  ");  // not trimmed, blank accepted
  const methods::KeyPath deep[] = {de};
  EXPECT_EQ(methods::first_json_string(doc, deep), "1.5");
  // The same blank "a" that the path reader accepts is skipped by this one, and null is skipped by
  // both. The search therefore reaches "b", whose boolean is given as the text "true".
  const std::string_view keys[] = {"a", "c", "b"};
  EXPECT_EQ(methods::first_object_string(doc, keys), "true");  // blank string skipped
  // Blank, null and object are the three kinds of value that do not count, so with nothing else to
  // try the answer is nullopt and not an empty string.
  const std::string_view none[] = {"a", "c", "d"};
  EXPECT_EQ(methods::first_object_string(doc, none), std::nullopt);
}

// ---- CSV records and header names ---------------------------------------------

TEST(CloudCsv, SplitKeepsQuotedCommasAndDoubledQuotes) {
  // Blanks around a cell are dropped but a comma inside quotes stays, so the second cell is "b,
  // c". A doubled quote inside quotes stands for one quote, and the gap between two commas is kept
  // as an empty cell, because later columns are found by position.
  EXPECT_EQ(methods::split_csv_line(R"(a, "b, c" ,"say ""hi""",,e)"), (Strings{"a", "b, c", R"(say "hi")", "", "e"}));
  EXPECT_EQ(methods::split_csv_line("no commas"), Strings{"no commas"});
  EXPECT_EQ(methods::split_csv_line(R"(x"y,z"w)"), Strings{"xy,zw"});  // a quote may open mid-cell
}

// Names match as whole cells in any letter case, so "event_time" is not a time name although it
// ends in one. The cells come back in their own spelling, which matters later when they label
// parts of a merged message. A line without a comma is no header whatever words it holds.
TEST(CloudCsv, HeaderNeedsATimeAndAMessageName) {
  EXPECT_EQ(methods::parse_csv_header("Timestamp,Message,logStream"), (Strings{"Timestamp", "Message", "logStream"}));
  EXPECT_EQ(methods::parse_csv_header("TIME,LOG"), (Strings{"TIME", "LOG"}));
  EXPECT_EQ(methods::parse_csv_header("time,level"), std::nullopt);
  EXPECT_EQ(methods::parse_csv_header("event_time,message"), std::nullopt);
  EXPECT_EQ(methods::parse_csv_header("timestamp message"), std::nullopt);
}

// The word test in front of the split must pass every line whose cells
// name a time and a message, quotes and letter case included.
TEST(CloudCsv, WordTestPassesEveryHeader) {
  // This is the header rule without the word test. It uses the plugin's own splitter and name
  // tests, so a difference points at the screen in parse_csv_header and not at how cells are cut.
  const auto is_header = [](std::string_view line) {
    if (line.find(',') == std::string_view::npos) return false;
    bool has_time = false, has_message = false;
    for (const std::string& cell : methods::split_csv_line(line)) {
      const std::string lowered = core::text::ascii_lower(cell);
      has_time = has_time || methods::is_header_time_name(lowered);
      has_message = has_message || methods::is_header_message_name(lowered);
    }
    return has_time && has_message;
  };
  // Several seeds hide a name behind quotes. In t"i"m"e the splitter drops the quotes and the cell
  // reads "time", though the raw line never holds that word in one piece. The reverse is here too:
  // "a, time" in quotes is one cell, so the word is in the line but names no column.
  const std::vector<std::string> seeds = {"timestamp,message", "Time, Log ,level", "\"ti\"\"me\",msg",
                                          "datetime,content,x", "a,b,c", "\"t\"ime,log", "t\"i\"m\"e,\"log\"",
                                          "ti,me,\"a, time\",msg", "time,\"m\"\"sg\",c\"onten\"t",
                                          "{\"timestamp\":\"1\",\"message\":\"m\"}", "TimeGenerated,Log_Content",
                                          "time,1\"x,\",msg", "1\"a\"\"b,\",time,\"1,\"log"};
  const std::vector<std::string> pieces = {",", "\"", " ", "time", "TIME", "ti", "me", "msg", "log", "@", "_",
                                           "x", "\xC3\xA9", "Message", "conTent", "textPayload", "L\"og",
                                           "\t", "\xC2\xA0", "\xE3\x80\x80", "{", ":", "\"\"", "timegenerated",
                                           "@timestamp", "log_content", "generated", "1"};
  // Only whether a header was found is compared, not its cells. Agreement is required in both
  // directions: a header that is missed and a plain line that is taken for one both fail.
  const auto screened = [](std::string_view line) { return methods::parse_csv_header(line).has_value(); };
  EXPECT_GT(agreeing_lines(seeds, pieces, 31, screened, is_header), 1000u);
}

TEST(CloudCsv, RowsPickFieldsByNameAndMergeTheRest) {
  // In the first row the cells are picked by column name: timestamp gives the time, message the
  // text, and status the level "500". The requestId column is none of these, so it is added to the
  // message as "requestId=abc" after a bar.
  const Strings header = {"timestamp", "message", "requestId", "status"};
  EXPECT_EQ(methods::parse_csv_record(header, "2024-05-01T10:00:00Z,payment failed,abc,500"),
            rec("cloud", "2024-05-01T10:00:00Z", "payment failed | requestId=abc", std::nullopt, "500"));
  // Empty cells never become fields nor parts.
  EXPECT_EQ(methods::parse_csv_record(header, ",boom,,"), rec("cloud", "", "boom", std::nullopt, std::nullopt));
  // Under three columns one cell is too few; two pass, the third column absent.
  const Strings three = {"time", "level", "message"};
  EXPECT_EQ(methods::parse_csv_record(three, "only"), std::nullopt);
  EXPECT_EQ(methods::parse_csv_record(three, "t,INFO"), std::nullopt);  // the message column is missing
  // Column order plays no part: the message stands first here and is still found by its name. The
  // row ends before column x, which simply adds nothing.
  EXPECT_EQ(methods::parse_csv_record(Strings{"message", "time", "x"}, "hello,t"),
            rec("cloud", "t", "hello", std::nullopt, std::nullopt));
}

TEST(CloudCsv, MergeGluesNamelessCells) {
  const Strings header = {"time", "message", "user"};
  // The row has six cells for three names, so the last three have no name. The time cell and the
  // login message are not repeated among the parts, which leaves user=alice as the only named one.
  const Strings row = {"t", "login", "alice", "ok", "k=v", "tail"};
  // ok follows the named part alice with " / "; k=v stands alone; tail joins it.
  EXPECT_EQ(methods::merge_structured_message_fields(header, row, "login"), "login | user=alice / ok | k=v / tail");
  // With no named part to lean on, "extra" opens the first part after the bar, and "more" then
  // joins it with a slash.
  EXPECT_EQ(methods::merge_structured_message_fields(Strings{"time", "message"}, Strings{"t", "m", "extra", "more"}, "m"),
            "m | extra / more");
}

TEST(CloudCsv, DuplicateNamesTakeTheFirstColumn) {
  // Names are compared without letter case, so the first two columns are the same name. The first
  // of them is empty, and the value "late" in its double is not used instead.
  const Strings header = {"timestamp", "Timestamp", "message"};
  EXPECT_EQ(methods::pick_field_by_header_names(header, Strings{"", "late", "m"}, methods::time_field_names()),
            std::nullopt);
  // Here the two columns have different names. A blank cell under "timestamp" does not end the
  // search, so the next time name in the list is tried and gives "t2".
  EXPECT_EQ(methods::pick_field_by_header_names(Strings{"timestamp", "time", "message"}, Strings{" ", "t2", "m"},
                                                methods::time_field_names()),
            "t2");  // a later time name still matches
}

// These names describe where a record came from rather than what it says. A column that is not
// among them, such as requestId, is what shows up as "requestId=abc" in a merged row.
TEST(CloudCsv, EnvelopeNamesStayOutOfMergedMessages) {
  EXPECT_TRUE(methods::is_cloud_envelope_header("LogStreamName"));
  EXPECT_TRUE(methods::is_cloud_envelope_header("cloud_RoleName"));
  EXPECT_FALSE(methods::is_cloud_envelope_header("requestId"));
}

// ---- Pipe tables, line tests and the line patterns -------------------------------

TEST(CloudLineParsing, PipeCellsAndRowsWithoutHeader) {
  // Doubled outer bars are stripped like single ones and blank cells are dropped, so positions in
  // the result are not column numbers. A row must end in a bar, and one with only blank cells is
  // refused instead of giving an empty list.
  EXPECT_EQ(methods::split_pipe_cells("|| a |  | b ||"), (Strings{"a", "b"}));
  EXPECT_EQ(methods::split_pipe_cells("| a | b"), std::nullopt);
  EXPECT_EQ(methods::split_pipe_cells("|  |"), std::nullopt);
  // Cells are told apart by their content, since there is no header. The run of digits is taken as
  // the time, and the level is recognised in lower case and kept in that spelling.
  EXPECT_EQ(methods::parse_pipe_table_record("| 1714557600000 | error | card declined |"),
            rec("cloud", "1714557600000", "card declined", std::nullopt, "error"));
  // A date with a blank in place of the T is not taken as the time, so that field stays empty. The
  // date does not end up in the message either.
  EXPECT_EQ(methods::parse_pipe_table_record("| 2024-05-01 10:00:00 | INFO | ready |"),
            rec("cloud", "", "ready", std::nullopt, "INFO"));
  // One filled cell is too few for a record, and the blank cells around it in the next case do not
  // raise the count.
  EXPECT_EQ(methods::parse_pipe_table_record("| only |"), std::nullopt);
  EXPECT_EQ(methods::parse_pipe_table_record("| | only | |"), std::nullopt);
  // When a row holds nothing besides a level and a time, the time cell serves as the message too,
  // so the message is not left empty.
  EXPECT_EQ(methods::parse_pipe_table_record("| WARN | 2024-05-01T10:00:00Z |"),
            rec("cloud", "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", std::nullopt, "WARN"));
}

TEST(CloudLineParsing, TableNoiseIsRulesAndHeaderRowsOnly) {
  // A rule may lack bars, lack the closing bar or carry alignment colons. Header rows count only
  // when their cells are names as a whole: "message queue drained" begins with such a name and is
  // still data.
  for (std::string_view noise : {"", "   ", "----+----", "|---|---|", "|===", "| @timestamp | @message |",
                                 "| timestamp | level | message |", "|TimeGenerated|Computer|", "| --- | :---: |", "|:-|-:|"}) {
    EXPECT_TRUE(methods::is_table_noise(noise)) << noise;
  }
  // Data rows and JSON records that merely hold "|" and such a word are records.
  for (std::string_view data : {"| 2024-05-01T10:00:00Z | INFO | message queue drained |",
                                R"({"message":"a | b","timestamp":"t"})", "|-- not a rule", "| foo | bar |", "| - | x |"}) {
    EXPECT_FALSE(methods::is_table_noise(data)) << data;
  }
}

TEST(CloudLineParsing, CommandLines) {
  for (std::string_view cmd : {"$ aws logs tail /aws/lambda/fn --follow", "gcloud logging read 'severity>=ERROR'",
                               "az monitor log-analytics query -w ws", "aliyun log GetLogs", "run: aliyun sls x",
                               "oci logging-search search-logs", "tccli cls SearchLog", "hcloud lts list",
                               "npx wrangler tail api", "AWS LOGS FILTER"}) {
    EXPECT_TRUE(methods::is_cloud_command_line(cmd)) << cmd;
  }
  // The first line ends right after "logs", while the rule wants a blank behind that word. In the
  // second, "aliyun" must open the line or follow a blank, and here it follows "my".
  for (std::string_view line : {"the aws logs", "myaliyun thing", "kubectl logs pod"}) {
    EXPECT_FALSE(methods::is_cloud_command_line(line)) << line;
  }
}

// The word screen in front of the command tests must pass every line the
// tests on the lower-cased line accept, whatever the letter case.
TEST(CloudLineParsing, WordScreenPassesEveryCommandLine) {
  // The rule is spelled out on the lower-cased line. For aws the two words need not be neighbours,
  // and in "aws logs tail" both needles share the one blank between them. The needles hold blanks
  // only, so a tab between the words makes no command. A new command in the plugin needs its
  // needle here as well.
  const auto lowered_tests = [](std::string_view line) {
    const std::string lowered = core::text::ascii_lower(line);
    const auto has = [&](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
    return (has("aws ") && has(" logs ")) || has("gcloud logging") || has("az monitor") ||
           lowered.starts_with("aliyun ") || has(" aliyun ") || has("oci logging") || has("tccli cls") ||
           has("hcloud lts") || has("wrangler tail");
  };
  const std::vector<std::string> seeds = {
      "$ aws logs tail /aws/lambda/fn", "GCloud Logging read x", "az monitor log-analytics", "aliyun log GetLogs",
      "run: ALIYUN sls", "oci logging-search", "tccli cls SearchLog", "hcloud lts list", "npx Wrangler Tail api",
      "kubectl logs pod", "the aws console"};
  const std::vector<std::string> pieces = {" ", "aws", "AWS", "Logs", " logs ", "gcloud", "logging", "az",
                                           "monitor", "aliyun", "ALIYUN ", "oci", "tccli", "cls", "hcloud", "lts",
                                           "wrangler", "tail", "\t", "x", "\xC3\xA9"};
  // The helper demands equal answers, so this also catches a plain line that is wrongly taken for
  // a command.
  EXPECT_GT(agreeing_lines(seeds, pieces, 23, methods::is_cloud_command_line, lowered_tests), 1000u);
}

// The collection asks the command test only of lines the stretch screen
// lets through: over long texts of edited lines, with commands now rare,
// now close together, every line it holds back must be no command, and the
// commands must all come through.
TEST(CloudLineParsing, CommandScreenLetsEveryCommandThrough) {
  const std::vector<std::string> commands = {"$ aws logs tail /aws/lambda/fn", "gcloud logging read x",
                                             "npx Wrangler Tail api", "run: ALIYUN sls", "tccli cls SearchLog"};
  const std::vector<std::string> others = {"2024-05-01T10:00:00Z INFO api-7 request served in 12 ms",
                                           "kubectl logs pod", "{\"message\":\"ok\"}", ""};
  const std::vector<std::string> pieces = {" ", "aws", "AWS", " logs ", "gcloud", "logging", "tail", "\t", "x"};
  std::mt19937 rng(41);
  size_t held_back = 0, commands_seen = 0;
  // The shares are out of 1000 lines: none, one, twenty, and half of them. Long stretches without
  // a command and dense runs of them put different loads on a screen that judges stretches of
  // text.
  for (const unsigned command_share : {0u, 1u, 20u, 500u}) {
    std::string text;
    while (text.size() < 200000) {
      const bool command = rng() % 1000 < command_share;
      const std::string& seed = command ? commands[rng() % commands.size()] : others[rng() % others.size()];
      // Edited lines may hold a command word anywhere: a few of them among
      // the plain lines.
      text += rng() % (command ? 4 : 200) == 0 ? test_support::edit_with_pieces(seed, pieces, rng) : seed;
      // Mixed line endings vary the distance between lines, so that the bounds of a stretch do not
      // fall in step with the lines.
      text += rng() % 8 == 0 ? "\r\n" : "\n";
    }
    // The screen is built once from the full text and then asked about its lines in the order they
    // stand there. Nothing here checks answers given out of order, or for lines from another text.
    methods::CommandScreen screen(text);
    for (std::string_view line : core::text::each_line(text)) {
      // The command test gets the trimmed line because its answer can depend on what stands in
      // front: an aliyun command must open the line or follow a blank. The screen below gets the
      // line as it is in the text.
      const bool is_command = methods::is_cloud_command_line(core::text::trim(line));
      commands_seen += is_command ? 1 : 0;
      // Only the held-back lines are checked. Letting a plain line through costs just one more
      // test, but a command held back would be read as a record.
      if (!screen.may_be_command(line)) {
        ++held_back;
        EXPECT_FALSE(is_command) << line;
      }
    }
  }
  EXPECT_GT(commands_seen, 100u);
  // A screen that lets everything through would never reach the check in the loop. This bound
  // makes sure that it does hold lines back.
  EXPECT_GT(held_back, 1000u);
}

TEST(CloudLineParsing, ParseOrderAndPatterns) {
  const CloudLogPlugin& p = plugin();
  EXPECT_EQ(p.parse_cloud_record("   ", nullptr), std::nullopt);
  EXPECT_EQ(p.parse_cloud_record("|---|---|", nullptr), std::nullopt);
  EXPECT_EQ(p.parse_cloud_record("gcloud logging read 2024-05-01T10:00:00Z ERROR x y", nullptr), std::nullopt);
  // Outer blanks are trimmed, then the line splits into time, level, source and message. The
  // message is the rest of the line, so its own blanks stay.
  EXPECT_EQ(p.parse_cloud_record("  2024-05-01T10:00:00.100Z ERROR api-7 db timeout after 30s  ", nullptr),
            rec("cloud", "2024-05-01T10:00:00.100Z", "db timeout after 30s", "api-7", "ERROR"));
  // No level word follows the time here, so the second word is read as the source. "ERROR:" stays
  // in the message and the level field is left empty. The two cases after this one each fail one
  // half of the condition: "charge done" does not look like a log line, and "worker" is no cloud
  // source.
  EXPECT_EQ(p.parse_cloud_record("2024-05-01T10:00:00Z /aws/lambda/orders ERROR: charge failed", nullptr),
            rec("aws", "2024-05-01T10:00:00Z", "ERROR: charge failed", "/aws/lambda/orders", std::nullopt));
  EXPECT_EQ(p.parse_cloud_record("2024-05-01T10:00:00Z /aws/lambda/orders charge done", nullptr), std::nullopt);
  EXPECT_EQ(p.parse_cloud_record("2024-05-01T10:00:00Z worker ERROR: x", nullptr), std::nullopt);  // no cloud source
  EXPECT_EQ(p.parse_cloud_record("[ERROR] 2024-05-01T10:00:00.123Z 3f2a9c1e-77b0-4d1c-9a31-0c5e2b7d8f10 boom", nullptr),
            rec("aws", "2024-05-01T10:00:00.123Z", "boom", "3f2a9c1e-77b0-4d1c-9a31-0c5e2b7d8f10", "ERROR"));
  EXPECT_EQ(p.parse_cloud_record("[2024-05-01 10:00:00,123] WARNING: disk almost full", nullptr),
            rec("cloud", "2024-05-01 10:00:00,123", "disk almost full", std::nullopt, "WARNING"));
  // A JSON line without a message is no pipe row and matches no pattern.
  EXPECT_EQ(p.parse_cloud_record(R"({"level":"ERROR","count":1})", nullptr), std::nullopt);
  const methods::CsvHeader header = {"timestamp", "message"};
  // The same text is a record with the header and nothing without it. A null header means that no
  // header applies, so a comma alone does not make a line CSV.
  EXPECT_EQ(p.parse_cloud_record("t1,hello", &header), rec("cloud", "t1", "hello", std::nullopt, std::nullopt));
  EXPECT_EQ(p.parse_cloud_record("t1,hello", nullptr), std::nullopt);
  // The date's \d reads digits past ASCII too: a line opening with one still
  // goes through the patterns.
  EXPECT_EQ(p.parse_cloud_record("\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01T10:00:00Z ERROR api-7 db timeout", nullptr),
            rec("cloud", "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01T10:00:00Z", "db timeout", "api-7", "ERROR"));
  // The patterns are anchored at the start of the line, so a single character before the date is
  // enough to refuse it.
  EXPECT_EQ(p.parse_cloud_record("x2024-05-01T10:00:00Z ERROR api-7 db timeout", nullptr), std::nullopt);
}

// The date test in front of the line patterns must pass every line whose
// opening the patterns' date reads, Unicode digits included.
TEST(CloudLineParsing, DateTestPassesEveryDateThePatternsRead) {
  // This is the date as the line patterns begin with it, used as the measure for the cheaper test.
  // If their opening changes, this copy has to change with it.
  const core::regex::Regex date(R"(^\d{4}-\d{2}-\d{2}T)");
  EXPECT_TRUE(methods::may_open_iso_date("2024-05-01T10:00:00Z x"));
  EXPECT_FALSE(methods::may_open_iso_date("2024-05-01 10:00:00"));
  EXPECT_FALSE(methods::may_open_iso_date("2024-05-01"));
  // Digits outside ASCII take two or three bytes in UTF-8, so the T has no fixed place: it is at
  // byte 10 in "2024-05-01T" but at byte 14 here. A test on fixed offsets would turn this line
  // away.
  EXPECT_TRUE(methods::may_open_iso_date("\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01T"));
  EXPECT_TRUE(methods::may_open_iso_date("20\xEF\xBC\x92\xEF\xBC\x94-05-01T"));
  const std::string pieces[] = {"2", "0", "-", "T", "x", " ", "\xD9\xA2", "\xEF\xBC\x90", "\xC3\xA9"};
  std::mt19937 rng(11);
  for (int round = 0; round < 30000; ++round) {
    // Half the rounds begin with a full date so that matches are common. The others start empty
    // and build lines from loose pieces, most of which only resemble a date.
    std::string line = rng() % 2 == 0 ? "2024-05-01T" : "";
    const size_t n = rng() % 14;
    for (size_t i = 0; i < n; ++i) line += pieces[rng() % std::size(pieces)];
    // The removal takes one byte and not one character, so it can also cut a wide digit in two.
    // Both readers then face text that is not valid UTF-8. The check for an empty line comes first
    // because the modulo needs a size above zero.
    if (!line.empty() && rng() % 2 == 0) line.erase(rng() % line.size(), 1);
    // The check goes one way. The date test may pass a line that the pattern refuses, as the
    // pattern still has the last word, but a line stopped here would be lost.
    if (date.is_match(line)) {
      ASSERT_TRUE(methods::may_open_iso_date(line)) << line;
    }
  }
}

// The tests in front of the level and bracket shapes must pass every line
// the shapes match: a level word for the dated level shape, an upper-case
// letter after "[" for the request-id shape and any other byte there for
// the bracketed time.
TEST(CloudLineParsing, ShapeTestsPassEveryLineTheShapesMatch) {
  // WARN stands before WARNING in the alternatives, yet no WARNING is lost: the shape demands
  // white space after the level, so WARN fails on the "I" and the longer word is tried. The words
  // are upper case only.
  const core::regex::Regex level(
      R"(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<level>INFO|WARN|WARNING|ERROR|DEBUG|TRACE|CRITICAL|NOTICE)\s+(?P<source>\S+)\s+(?P<message>.+)$)");
  // The level must follow the bracket at once, the time must end in Z, and the source may hold
  // only digits, the letters a to f in lower case, and hyphens.
  const core::regex::Regex request(
      R"(^\[(?P<level>[A-Z]+)\]\s+(?P<time>\d{4}-\d{2}-\d{2}T\S+Z)\s+(?P<source>[a-f0-9\-]+)\s+(?P<message>.+)$)");
  // A digit has to follow the bracket here, and the shape above wants a capital letter there. One
  // byte is therefore enough to choose between the two, and no line can fit both.
  const core::regex::Regex bracketed(
      R"(^\[(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2},\d+)\]\s+(?P<level>[A-Z]+):\s+(?P<message>.+)$)");
  std::vector<std::string> seeds = {
      "[ERROR] 2024-05-01T10:00:00.123Z 3f2a9c1e-77b0 boom", "[AUDIT] 2024-05-01T10:00:00.123Z 3f2a boom",
      "[2024-05-01 10:00:00,123] WARNING: disk almost full",
      "[main] 2024-05-01T10:00:00Z INFO started"};
  // Each level word gets a seed of its own, so every alternative in the level shape is tried on at
  // least one unedited line.
  for (const char* word : {"INFO", "WARN", "WARNING", "ERROR", "DEBUG", "TRACE", "CRITICAL", "NOTICE"}) {
    seeds.push_back(std::string("2024-05-01T10:00:00.100Z ") + word + " api-7 db timeout after 30s");
  }
  const std::vector<std::string> pieces = {"INFO", "WARN", "ING", "NOTICE", "[", "]", " ", "\t", "E", "2",
                                           "\xD9\xA2", "a", "-", ":", "x", "Z"};
  std::mt19937 rng(29);
  size_t matched = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      // The size is checked before the second byte is read, since edits can shorten a line. The
      // byte is only given meaning where a bracketed shape has matched, which is when it is known
      // to follow "[".
      const bool upper_after_bracket = line.size() > 1 && line[1] >= 'A' && line[1] <= 'Z';
      if (level.is_match(line)) {
        ++matched;
        ASSERT_TRUE(methods::may_hold_level_word(line)) << line;
      }
      // The parser reads each line such a shape matches (no line here holds
      // a bar or opens a JSON document).
      if (request.is_match(line)) {
        ++matched;
        ASSERT_TRUE(upper_after_bracket) << line;
        // Beyond the byte rule, the whole parser has to return a record. This would also reveal an
        // earlier step that takes such a line away before the shapes are tried.
        ASSERT_TRUE(plugin().parse_cloud_record(line, nullptr)) << line;
      }
      if (bracketed.is_match(line)) {
        ++matched;
        ASSERT_FALSE(upper_after_bracket) << line;
        ASSERT_TRUE(plugin().parse_cloud_record(line, nullptr)) << line;
      }
    }
  }
  EXPECT_GT(matched, 3000u);
  // The level words count in upper case only, which also shows that the test refuses some lines
  // that open with a good date.
  EXPECT_FALSE(methods::may_hold_level_word("2024-05-01T10:00:00Z info api-7 x"));
}

TEST(CloudLineParsing, SourceAndInnerLogTests) {
  EXPECT_TRUE(methods::looks_like_cloud_source("webapp-3"));  // bare "app"
  EXPECT_TRUE(methods::looks_like_cloud_source("ocid1.instance"));
  EXPECT_FALSE(methods::looks_like_cloud_source("worker"));
  // Blanks around the message are ignored, and a statement or a request verb at its start is
  // enough. Plain prose such as "all quiet" has no such mark.
  EXPECT_TRUE(methods::looks_like_inner_log("  SELECT 1  "));
  EXPECT_TRUE(methods::looks_like_inner_log("GET /x"));
  EXPECT_FALSE(methods::looks_like_inner_log("all quiet"));
}

// The word test in front of the stream pattern's groups must pass every
// line whose source and message the two tests accept.
TEST(CloudLineParsing, WordTestPassesEveryStreamRecord) {
  const core::regex::Regex stream(R"(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<source>\S+)\s+(?P<message>.+)$)");
  // The "worker" seed is no record as it stands, since its source names no cloud, but an edit that
  // adds "app" or "ecs" can supply half of what is missing. The last seed puts a wide blank
  // between source and message, so the gap is not ASCII alone.
  const std::vector<std::string> seeds = {
      "2024-05-01T10:00:00Z /aws/lambda/orders ERROR: charge failed",
      "2024-05-01T10:00:00Z projects/demo GET /healthz 200",
      "2024-05-01T10:00:00.1234567Z webapp-3 Traceback (most recent call last):",
      "2024-05-01T10:00:00Z worker step done in 3s",
      "2024-05-01T10:00:00Z ecs/web-1 \xE2\x80\x83 WARN slow at startup"};
  const std::vector<std::string> pieces = {" ", "/", "app", "ecs", "ERROR", "WARN", "INFO:", " at ", "GET ",
                                           "x", "\t", "\xE2\x80\x83", "-", "T"};
  std::mt19937 rng(15);
  size_t records = 0;
  for (const std::string& seed : seeds) {
    for (int i = 0; i < 4000; ++i) {
      const std::string line = i == 0 ? seed : test_support::edit_with_pieces(seed, pieces, rng);
      const auto caps = stream.captures(line);
      // Both tests run on the captured groups, while the word test sees only the whole line. It
      // cannot tell in which group a word stands, so it may pass too much, and only the true
      // records are held against it.
      if (!caps || !methods::looks_like_cloud_source(caps->str("source")) ||
          !methods::looks_like_inner_log(caps->str("message"))) {
        continue;
      }
      ++records;
      ASSERT_TRUE(methods::may_hold_cloud_source_and_inner_log(line)) << line;
    }
  }
  EXPECT_GT(records, 4000u);
  EXPECT_FALSE(methods::may_hold_cloud_source_and_inner_log("2024-05-01T10:00:00Z runner step done"));
}

// ---- Message compaction -----------------------------------------------------------

TEST(CloudMessageCompaction, PartsAreRegrouped) {
  // A part with "=" keeps its bar, and one without joins the part before it with a slash, so "ok"
  // ends up behind "action=login". A blank part is treated as nameless too and leaves its slash,
  // as in "a=1 / | b=2". In "status = 200" the value is trimmed but the blank before the sign
  // stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  plain message  ", "plain message"},
      {"user=alice | action=login | ok", "user=alice | action=login / ok"},
      {"GET /api/orders | status=500", "GET /api/orders | status=500"},
      {"request failed | retrying", "request failed / retrying"},
      {" | note", "/ note"},
      {"status = 200", "status =200"},
      {"a=1 |  | b=2", "a=1 / | b=2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(methods::compact_cloud_record_message(in), out) << in;
}

TEST(CloudMessageCompaction, LongValuesAreCutByCharacters) {
  // The limit is inclusive: 360 characters stay whole, and the 361st brings the cut. The marker
  // comes on top of the 360 that are kept, so a cut value is longer than the limit.
  const std::string v360(360, 'x');
  EXPECT_EQ(methods::compact_cloud_record_message("k=" + v360), "k=" + v360);
  EXPECT_EQ(methods::compact_cloud_record_message("k=" + v360 + "y"), "k=" + v360 + "<TRUNCATED>");
  std::string wide;
  // The 200 characters take 400 bytes, which is above 360 if bytes are counted and below it if
  // characters are. The value must stay whole, and the cut at 2 must keep four bytes so that no
  // character is split.
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";  // é, two bytes
  EXPECT_EQ(methods::compact_long_value(wide, 360), wide);
  EXPECT_EQ(methods::compact_long_value(wide, 2), "\xC3\xA9\xC3\xA9<TRUNCATED>");
  // At 241 characters this value would pass the limit of 360. It is cut to 240 because the field
  // name "examples" has a tighter limit of its own.
  const std::string v241(241, 'e');
  EXPECT_EQ(methods::compact_structured_field_value("examples", v241), "examples=" + std::string(240, 'e') + "<TRUNCATED>");
}

TEST(CloudMessageCompaction, OfferListsBecomeShortEntries) {
  // The list is written with single quotes and None, so it is not JSON and is read field by field.
  // In the first offer 19.9 and EUR are joined as the price and the None delivery is left out. The
  // second has a ready price text, "$20", and its delivery becomes "eta=2 days".
  EXPECT_EQ(methods::compact_cloud_record_message(
                "query=ssd | examples=[{'pos': 1, 'shop': 'Acme', 'price_value': 19.9, 'currency': 'EUR', "
                "'delivery_eta': None, 'rating': 4.5}, {'pos': 2, 'shop': 'Bolt', 'price_text': '$20', "
                "'delivery_eta': '2 days'}]"),
            "query=ssd | examples=[pos1:Acme:19.9EUR rating=4.5;pos2:Bolt:$20 eta=2 days]");
  // The text ends in a comma with no closing bracket, as a cut-off log line might, and is read all
  // the same. Only the first three of the five offers are kept, and a missing price is shown as
  // "-".
  std::string five = "[";
  for (int i = 1; i <= 5; ++i) five += "{\"pos\": " + std::to_string(i) + ", \"shop\": \"S" + std::to_string(i) + "\"},";
  EXPECT_EQ(methods::compact_offer_examples(five), "[pos1:S1:-;pos2:S2:-;pos3:S3:-]");
  // Offers are found without an outer bracket as well. A number serves as a shop name, a missing
  // shop becomes "-", and the quoted words null and None count as absent just like the bare None
  // above.
  EXPECT_EQ(methods::compact_offer_examples("{'pos': 3, 'shop': 1}, {'pos': 4, 'delivery_eta': 'null', 'rating': 'None'}"),
            "[pos3:1:-;pos4:-:-]");
  EXPECT_EQ(methods::compact_offer_examples("no shops here"), std::nullopt);
}

TEST(CloudMessageCompaction, ObjectFields) {
  EXPECT_EQ(methods::extract_object_field("{'a': 'x', \"a\": \"y\"}", "a"), "x");
  EXPECT_EQ(methods::extract_object_field("{\"a\": \"y\"}", "a"), "y");
  EXPECT_EQ(methods::extract_object_field("'rating': 4.0", "rating"), "4.0");
  // A bare value runs up to the next comma, so the brace before it is kept. In the following case
  // no comma comes, and there the closing brace is not part of the value.
  EXPECT_EQ(methods::extract_object_field("'rating': 4.0}, 5", "rating"), "4.0}");
  EXPECT_EQ(methods::extract_object_field("'r': 4}", "r"), "4");
  // A key with nothing behind it gives an empty string, while a missing key gives nullopt, so
  // callers can tell the two apart. A quoted value that never closes counts as missing: its end is
  // unknown, and the rest of the text is not returned in its place.
  EXPECT_EQ(methods::extract_object_field("'r':   ", "r"), "");
  EXPECT_EQ(methods::extract_object_field("'r': 'open", "r"), std::nullopt);
  EXPECT_EQ(methods::extract_object_field("nothing", "r"), std::nullopt);
}

}  // namespace
}  // namespace quellarix::plugins::cloud_log_plugin
