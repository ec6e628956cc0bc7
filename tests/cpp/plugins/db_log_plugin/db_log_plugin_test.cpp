/*
 * Tests how database server log lines become short rows split by bars, and how the plugin applies
 * that to a whole text. compact_db_line is tried line by line against PostgreSQL, MySQL, MongoDB
 * and Redis shapes; detection, compression and decompression are then checked through the plugin.
 * The last three tests edit sample lines at random to hold the quick paths, which skip patterns or
 * JSON parsing, to the answers of the full ones. Their generators have fixed seeds, and each test
 * ends with minimum counts so that it can't pass without having compared anything.
 */
#include "plugins/db_log_plugin/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../fixture_file.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"
#include "core/json/tree.hpp"
#include "core/text/text.hpp"
#include "plugins/db_log_plugin/methods.hpp"

namespace quellarix::plugins::db_log_plugin {
namespace {

using test_support::PluginHarness;

// Serves both as the recognised line in the detection shares and as a row case, so a change here
// affects both.
constexpr std::string_view kPgError =
    "2026-12-14 13:10:20.202 UTC [19369] ERROR:  relation \"nope\" does not exist";
constexpr std::string_view kPlain = "nothing to see here";

// Each copy ends its own line, so n copies are exactly n lines; the shares in the detection test
// depend on that.
std::string repeat_lines(std::string_view line, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(line).append("\n");
  return out;
}

TEST(DbLogPluginTest, NamePriorityAndChain) {
  DbLogPlugin p;
  EXPECT_EQ(p.name(), "db_log");
  EXPECT_EQ(p.priority(), 165);
  EXPECT_EQ(p.next_plugins(), std::vector<std::string_view>{"smart_path"});
}

TEST(DbLogPluginTest, DetectionIsTheShareOfTheFirstTenLines) {
  DbLogPlugin p;
  PluginHarness h;
  EXPECT_EQ(h.detect(p, ""), std::nullopt);
  EXPECT_EQ(h.detect(p, kPlain), std::nullopt);
  // The divisor is the number of lines present when there are fewer than ten: one hit in one line
  // gives 1.0, not 0.1.
  EXPECT_EQ(h.detect(p, kPgError), std::optional<float>(1.0f));
  const std::string three_of_ten = repeat_lines(kPgError, 3) + repeat_lines(kPlain, 7);
  // The expected value is written as the same division, so that comparing floats exactly is sound.
  // Three hits in ten are still reported and two are not, which puts the limit above 0.2 and at
  // 0.3 at most.
  EXPECT_EQ(h.detect(p, three_of_ten), std::optional<float>(3.0f / 10.0f));
  const std::string two_of_ten = repeat_lines(kPgError, 2) + repeat_lines(kPlain, 8);
  EXPECT_EQ(h.detect(p, two_of_ten), std::nullopt);
  // Lines past the tenth are not read.
  const std::string late = repeat_lines(kPlain, 10) + repeat_lines(kPgError, 20);
  // Twenty matching lines follow, yet the share is 0 of 10.
  EXPECT_EQ(h.detect(p, late), std::nullopt);
}

// One line and what compact_db_line has to make of it. The views point at string literals or at
// the constants above, so they outlive the parameter list.
struct RowCase {
  const char* name;
  std::string_view line;
  // Empty when no route takes the line. A leading "!" in the row marks an error or a warning.
  std::optional<std::string_view> row;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RowCase; a failing case is then shown by its name.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class CompactDbLineTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(CompactDbLineTest, GivesTheRow) {
  const RowCase& c = GetParam();
  const std::optional<std::string> row = compact_db_line(c.line);
  if (c.row) {
    // Has to be an ASSERT: it ends the test before the next line would dereference an empty
    // optional.
    ASSERT_TRUE(row.has_value()) << c.line;
    EXPECT_EQ(*row, *c.row);
  } else {
    // The streamed operand is evaluated only when the check fails, and then the row holds a value,
    // so the dereference never meets an empty one.
    EXPECT_EQ(row, std::nullopt) << *row;
  }
}

// Durations are compared as numbers but written as they came: 100 gives SLOW, 99.999 gives DUR,
// and 1.2.3, which is no number, falls back to DUR. For MongoDB, an informational record still
// gets the "!" when its message speaks of an error, a command without a known name is labelled by
// its smallest key ("$db" sorts before "ping"), and a duration of 1.5 or an empty command adds no
// field. Where only loose keys are found, the component is left out and an absent severity becomes
// "?". The Redis signs #, * and - give ERR, INF and DBG.
INSTANTIATE_TEST_SUITE_P(
    Routes, CompactDbLineTest,
    ::testing::Values(
        RowCase{"PgSlowAtExactly100",
                "2026-12-14 13:10:20.201 UTC [7] LOG:  duration: 100 ms  statement: select 1",
                "PG|pid=7|SLOW|100ms|select 1"},
        RowCase{"PgFastJustBelow100",
                "2026-12-14 13:10:20.201 UTC [7] LOG:  duration: 99.999 ms  statement: select 1",
                "PG|pid=7|DUR|99.999ms|select 1"},
        RowCase{"PgDurationThatIsNoNumber",
                "2026-12-14 13:10:20.201 UTC [7] LOG:  duration: 1.2.3 ms  statement: select 1",
                "PG|pid=7|DUR|1.2.3ms|select 1"},
        RowCase{"PgStatementBlanksFolded",
                "2026-12-14 13:10:20.045 UTC [19369] LOG:  duration: 7.262 ms  statement: insert into t   values (1),(2)",
                "PG|pid=19369|DUR|7.262ms|insert into t values (1),(2)"},
        RowCase{"PgExecuteUnnamed",
                "2026-12-14 13:10:20.045 UTC [5] LOG:  duration: 250.0 ms  execute <unnamed>: SELECT  $1",
                "PG|pid=5|SLOW|250.0ms|SELECT $1"},
        RowCase{"PgDurationWithoutStatement",
                "2026-12-14 13:10:20.045 UTC [5] LOG:  duration: 3 ms  bind S_1:  select 2",
                "PG|pid=5|DUR|3ms|bind S_1: select 2"},
        RowCase{"PgError", kPgError, "!PG|pid=19369|ERROR|relation \"nope\" does not exist"},
        RowCase{"PgWarning", "2026-12-14 13:10:20.202 UTC [1] WARNING:  low disk",
                "!PG|pid=1|WARNING|low disk"},
        RowCase{"PgPanic", "2026-12-14 13:10:20.202 UTC [1] PANIC:  lost", "!PG|pid=1|PANIC|lost"},
        RowCase{"PgLog", "2026-12-14 13:10:26.315 UTC [19247] LOG:  shutting down",
                "PG|pid=19247|LOG|shutting down"},
        RowCase{"PgNotice", "2026-12-14 13:10:26.315 UTC [2] NOTICE:  hi", "PG|pid=2|NOTICE|hi"},
        // The shapes' digits are Unicode's: a line opening with another
        // script's digits still reaches them.
        RowCase{"PgWithArabicIndicDigits",
                "\u0662\u0660\u0662\u0666-\u0661\u0662-\u0661\u0664 \u0661\u0663:\u0661\u0660:\u0662\u0660."
                "\u0662\u0660\u0661 UTC [\u0667] ERROR:  x",
                "!PG|pid=\u0667|ERROR|x"},
        RowCase{"IndentedPgLineIsNoRow", " 2026-12-14 13:10:26.315 UTC [2] NOTICE:  hi", std::nullopt},
        RowCase{"MysqlWarning",
                "2024-03-01T10:00:00.123456Z 12 [Warning] [MY-010068] [Server] CA certificate is self signed.",
                "!MY|tid=12|Warning|[MY-010068] [Server] CA certificate is self signed."},
        RowCase{"MysqlNote", "2024-03-01T10:00:00.123456Z 0 [Note] ready", "MY|tid=0|Note|ready"},
        RowCase{"MysqlError", "2024-03-01T10:00:00.123456Z 3 [ERROR] Can't open", "!MY|tid=3|ERROR|Can't open"},
        RowCase{"MongoJsonWarning",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"W","c":"CONTROL","id":22120,"ctx":"initandlisten","msg":"Access control is not enabled"})",
                "!MONGO|ctx=initandlisten|CONTROL|W|Access control is not enabled"},
        RowCase{"MongoJsonInfoWithErrorInMsg",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"I","c":"NETWORK","ctx":"conn5","msg":"Error receiving request"})",
                "!MONGO|ctx=conn5|NETWORK|I|Error receiving request"},
        // "F" is MongoDB's fatal severity.
        RowCase{"MongoJsonFatalLetterIsAnErrorLevel",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"F","c":"STORAGE","ctx":"main","msg":"aborting"})",
                "!MONGO|ctx=main|STORAGE|F|aborting"},
        RowCase{"MongoJsonWithoutContext",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"I","c":"-","msg":"hello"})",
                "MONGO|ctx=-|-|I|hello"},
        RowCase{"MongoJsonSlowQuery",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"I","c":"COMMAND","ctx":"conn7","msg":"Slow query","attr":{"ns":"shop.orders","command":{"filter":{"a":1},"find":"orders"},"durationMillis":120,"code":11000}})",
                "MONGO|ctx=conn7|COMMAND|I|Slow query|ns=shop.orders|find=orders|dur=120ms|code=11000"},
        RowCase{"MongoJsonOtherCommandTakesSmallestKey",
                R"({"t":{"$date":"1"},"s":"I","c":"C","ctx":"c","msg":"m","attr":{"command":{"ping":1,"$db":"admin"}}})",
                "MONGO|ctx=c|C|I|m|cmd=$db"},
        RowCase{"MongoJsonEmptyCommandAndFractionalDuration",
                R"({"t":{"$date":"1"},"s":"I","c":"C","ctx":"c","msg":"m","attr":{"command":{},"durationMillis":1.5,"error":"boom"}})",
                "MONGO|ctx=c|C|I|m|err=boom"},
        RowCase{"MongoJsonLongCommandValueCut",
                R"({"t":{"$date":"1"},"s":"I","c":"C","ctx":"c","msg":"m","attr":{"command":{"aggregate":{"pipeline":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}}})",
                "MONGO|ctx=c|C|I|m|aggregate={\"pipeline\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
        // Application records (pino, bunyan, winston) are no MongoDB lines,
        // not even through the keys route: their fields stay their own.
        RowCase{"PinoRecord",
                R"({"level":50,"time":1709287200000,"msg":"db connection lost","err":"ECONNREFUSED 10.0.0.9:5432"})",
                std::nullopt},
        RowCase{"BareSequenceRecord", R"({"seq":10,"msg":"ok"})", std::nullopt},
        RowCase{"RecordWithContextKey", R"({"level":"info","ctx":"billing","msg":"charged"})", std::nullopt},
        RowCase{"DateWithoutItsDollarKey",
                R"({"t":"2024-03-01T10:00:00Z","s":"I","c":"NETWORK","ctx":"conn1","msg":"x"})", std::nullopt},
        RowCase{"MongoShapeNeedsAComponent",
                R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"I","ctx":"conn1","msg":"x"})", std::nullopt},
        RowCase{"MongoKeysInsideAnArray",
                R"([{"s":"E","ctx":"conn1","msg":"bad"}])", "!MONGO|ctx=conn1|E|bad"},
        RowCase{"MongoKeysWithoutSeverity", R"(x "ctx":"a" y "msg": "b")", "MONGO|ctx=a|?|b"},
        RowCase{"RedisError", "1:M 01 Mar 2024 10:00:00.123 # Server   initialized",
                "!REDIS|role=M|ERR|Server initialized"},
        RowCase{"RedisInfo", "1:C 01 Mar 2024 10:00:00.123 * Ready to accept connections",
                "REDIS|role=C|INF|Ready to accept connections"},
        RowCase{"RedisDebug", "7:S 1 Mar 2024 10:00:00.123 - Accepted 127.0.0.1:5",
                "REDIS|role=S|DBG|Accepted 127.0.0.1:5"},
        RowCase{"Unrecognised", kPlain, std::nullopt},
        RowCase{"PgWithoutMilliseconds", "2026-12-14 13:10:20 UTC [1] LOG:  x", std::nullopt}),
    test_support::CaseName{});

// Levels match as whole words in any case: "Warning" and "w" count, while "WARN" and "ERRORS" do
// not.
TEST(DbLogShorteningTest, LevelsAndCuts) {
  for (std::string_view level : {"E", "w", "F", "err", "Error", "FATAL", "panic", "SEVERE", "Warning"}) {
    EXPECT_TRUE(is_db_error_level(level)) << level;
  }
  for (std::string_view level : {"WARN", "I", "LOG", "", "ERRORS"}) {
    EXPECT_FALSE(is_db_error_level(level)) << level;
  }
  // "é" is two bytes; a cut at 120 that would split it backs off by one.
  const std::string statement = std::string(119, 'a') + "é tail";
  const std::string cut = compact_sql_statement(statement);
  EXPECT_EQ(cut, std::string(119, 'a') + "...");
  // Exactly 120 bytes still fit, so nothing is cut and no dots are added.
  EXPECT_EQ(compact_sql_statement(std::string(120, 'b')), std::string(120, 'b'));
  // The limit counts bytes. The letter é takes the second and third, so a limit of 2 falls inside
  // it and leaves "h", while 3 keeps it whole.
  EXPECT_EQ(truncate_utf8_safe("héllo", 2), "h");
  EXPECT_EQ(truncate_utf8_safe("héllo", 3), "hé");
  // Redis messages are only folded, not cut: more than 200 bytes come through where a statement
  // would stop at 120.
  EXPECT_EQ(compact_redis_message(std::string(200, 'x') + "  y"), std::string(200, 'x') + " y");
  const std::string long_string(300, 's');
  // A string value is written without its quotes and in full, here all 300 bytes; other values
  // become JSON without blanks.
  EXPECT_EQ(compact_json_value(*core::json::parse_tree("\"" + long_string + "\"")), long_string);
  EXPECT_EQ(compact_json_value(*core::json::parse_tree("[1, 2.5, null]")), "[1,2.5,null]");
  // The leading word is dropped in capitals too, the outer blanks go, and a tab counts as a blank
  // to fold.
  EXPECT_EQ(compact_query_label("  STATEMENT:   select\t1 "), "select 1");
}

TEST(DbLogPluginTest, CompressKeepsUnknownLinesAndLineEnds) {
  DbLogPlugin p;
  PluginHarness h;
  // Three lines with three endings, "\r\n", "\n" and none. Each has to survive the rewrite of its
  // line, and the middle line, which has no row, has to pass through between two that do.
  const std::string input =
      "2026-12-14 13:10:26.315 UTC [19247] LOG:  shutting down\r\n"
      "free text\n"
      "2024-03-01T10:00:00.123456Z 3 [ERROR] Can't open";
  EXPECT_EQ(h.compress_text(p, input),
            "PG|pid=19247|LOG|shutting down\r\n"
            "free text\n"
            "!MY|tid=3|ERROR|Can't open");
}

TEST(DbLogPluginTest, RecordsOutsideMongoShapeComeBackWhole) {
  DbLogPlugin p;
  PluginHarness h;
  // A record that is not MongoDB's has no row and comes back as it was.
  const std::string input = R"({"msg":"b"})";
  EXPECT_EQ(h.compress_text(p, input), input);
}

TEST(DbLogPluginTest, RealPostgresLog) {
  DbLogPlugin p;
  PluginHarness h;
  const std::string log = test_support::read_fixture("../fixtures/real/postgres/postgres_server.log");
  // value_or turns a missing detection into 0, which fails the check. Being an ASSERT, it ends the
  // test there, so the checks below run only on a log that was recognised.
  ASSERT_GT(h.detect(p, log).value_or(0.0f), 0.9f);
  const std::string out = h.compress_text(p, log);
  EXPECT_LT(out.size(), log.size());
  // 154.965 lies above the limit of 100, hence SLOW rather than DUR.
  EXPECT_NE(out.find("PG|pid=19369|SLOW|154.965ms|select pg_sleep(0.15)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("!PG|pid=19369|ERROR|relation \"nope\" does not exist at character 17\n"),
            std::string::npos);
  // Unlike the statement of a duration line, this text keeps its three blanks. The error row above
  // says "character 17", which is where "nope" starts in this spelling; folded to one blank, it
  // would start at 15.
  EXPECT_NE(out.find("PG|pid=19369|STATEMENT|select * from   nope\n"), std::string::npos);
  // Compression works line for line: no line is merged, dropped or split, so positions in the
  // output match those in the log.
  EXPECT_EQ(core::text::split_lines(out).size(), core::text::split_lines(log).size());
  EXPECT_EQ(out.back(), '\n');
}

TEST(DbLogPluginTest, DecompressSpellsOutPostgresAndMysqlRowsOnly) {
  DbLogPlugin p;
  const core::dictionary_engine::Dictionary dict;
  EXPECT_EQ(p.decompress("!PG|pid=42|ERROR|boom\n", dict), "[!PG] pid=42 ERROR: boom\n");
  // Only the first three bars separate fields. What follows is message text and keeps its own
  // bars, so the duration stays joined to the statement.
  EXPECT_EQ(p.decompress("PG|pid=7|SLOW|154.9ms|select 1", dict), "[PG] pid=7 SLOW: 154.9ms|select 1");
  EXPECT_EQ(p.decompress("MY|tid=3|Note|a | b\r\n", dict), "[MY] tid=3 Note: a | b\r\n");
  // A row that stops early is still spelled out, with an empty level and an empty message, and
  // keeps its line end.
  EXPECT_EQ(p.decompress("!MY|tid=3\n", dict), "[!MY] tid=3 : \n");
  // The tag has to be followed by a bar: neither "PGX|a" nor a bare "PG" is taken for a PostgreSQL
  // row. MongoDB and Redis rows stay in their short form.
  const std::string untouched = "MONGO|ctx=a|-|I|m\n!REDIS|role=M|ERR|x\nPGX|a\nPG\nplain";
  EXPECT_EQ(p.decompress(untouched, dict), untouched);
  EXPECT_EQ(p.decompress("", dict), "");
}

// Database lines edited with digits, blanks and capitals of every script:
// the byte tests in front of the line patterns refuse no line a pattern
// matches.
TEST(DbLogLines, TheOpeningTestsRefuseNoLineThePatternsMatch) {
  const std::vector<std::string> lines = {
      "2026-12-14 18:07:29.305 UTC [23595] LOG:  starting PostgreSQL 15.18",
      "2024-01-15 10:00:01.123 UTC [4242] LOG:  duration: 250.5 ms  statement: SELECT 1",
      "2024-01-15T10:00:01.123456Z 12 [Warning] Aborted connection",
      "1234:M 15 Jan 2024 10:00:01.123 * Ready to accept connections",
      "42:S 5 Feb 2024 09:01:02.003 # Error condition",
      "12 plain words",
  };
  // The pieces beyond ASCII matter most, because a test that looks at single bytes could refuse a
  // digit or blank that the patterns accept.
  const std::vector<std::string> pieces = {"0", "7", " ", "\t", "\v", "\xC2\xA0", "\xD9\xA3", "\xEF\xBC\x95",
                                           "-", ":", ".", "T", "Z", "A", "M", "x", "["};
  // For a given seed the standard fixes the numbers mt19937 produces, and the sample line is
  // picked by remainder, so no library-specific distribution enters that choice.
  std::mt19937 rng(9);
  size_t pg = 0;
  size_t mysql = 0;
  size_t redis = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string line = lines[rng() % lines.size()];
    // One round in four leaves the line as it is, which guarantees a supply of matches however
    // destructive the edits are.
    if (rng() % 4 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    // The check runs one way only. An opening test may let through a line that no pattern matches,
    // which merely costs a pattern run; refusing a matching line would lose its row.
    if (pg_pattern().is_match(line) || pg_duration_pattern().is_match(line)) {
      ++pg;
      ASSERT_TRUE(may_open_as_pg(line)) << line;
    }
    if (mysql_pattern().is_match(line)) {
      ++mysql;
      ASSERT_TRUE(may_open_as_mysql(line)) << line;
    }
    if (redis_pattern().is_match(line)) {
      ++redis;
      ASSERT_TRUE(may_open_as_redis(line)) << line;
    }
  }
  // Without these floors the test would pass if nothing matched. Unedited rounds alone give about
  // 30000 / 4 / 6 = 1250 hits for each sample line, so one MySQL sample suffices for 1000 and two
  // PostgreSQL samples for 2000.
  EXPECT_GT(pg, 2000u);
  EXPECT_GT(mysql, 1000u);
  EXPECT_GT(redis, 1000u);
}

// PostgreSQL lines of ASCII bytes are read without the patterns. A no-break
// space for the blank after the process id is white space to the patterns
// and sends the line down their road: both roads give one row.
TEST(DbLogLines, AsciiPostgresLinesReadAsThePatternsReadThem) {
  const std::vector<std::string> lines = {
      "2026-12-14 18:07:29.305 UTC [23595] LOG:  starting PostgreSQL 15.18",
      "2024-01-15 10:00:01.123 UTC [4242] LOG:  duration: 250.5 ms  statement: SELECT 1",
      "2024-01-15 10:00:01.123 CEST [7] ERROR:  duplicate key value violates unique constraint",
      "2024-01-15 10:00:01.123 UTC [4242] LOG:  duration: 0.5 ms  execute <unnamed>: SELECT $1",
  };
  // Whole tokens such as "LOG:" and "duration:" are among the pieces, so edits also double or
  // misplace the words a hand-written reader looks for, not only single characters.
  const std::vector<std::string> pieces = {"0", "7", ".", " ", "  ", "\t", "\v", "A", "Z", "x", ":", "[", "]",
                                           "LOG:", "duration:", " ms ", "ms", "-"};
  std::mt19937 rng(13);
  size_t rows = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 3 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    const bool pg = pg_pattern().is_match(line) || pg_duration_pattern().is_match(line);
    const std::optional<std::string> row = compact_db_line(line);
    // A line the PostgreSQL patterns refuse may still get a row from another route, so only the
    // two PostgreSQL tags are ruled out here.
    if (!pg) {
      ASSERT_FALSE(row && (row->starts_with("PG|") || row->starts_with("!PG|"))) << line;
      continue;
    }
    ++rows;
    std::string spaced = line;
    // Relies on a matching line holding the "]" that closes its process id. Were it absent, npos +
    // 1 would wrap to 0 and the first byte would be overwritten. One byte is replaced by two, and
    // only the first of several blanks changes.
    spaced.replace(spaced.find(']') + 1, 1, "\xC2\xA0");
    // The changed blank lies between fields and is not copied into the row, so the two results
    // have to be equal byte for byte.
    ASSERT_EQ(row, compact_db_line(spaced)) << line;
  }
  // A third of the rounds, about 10000, keep their sample line, and all four samples are
  // PostgreSQL lines, so 5000 leaves ample room.
  EXPECT_GT(rows, 5000u);
}

// Detection counts the lines a route takes without building their rows or
// parsing JSON no route can take: held against the rows on database and
// application lines edited with escapes, keys, braces and digits.
TEST(DbLogLines, RecognitionAnswersAsTheRows) {
  // The second sample spells the dollar sign as a JSON escape; the raw string hands the backslash
  // on to the parser. Parsing yields the key "$date", which a plain search of the bytes would
  // miss. The application record and the plain words are there to be refused.
  const std::vector<std::string> lines = {
      R"({"t":{"$date":"2024-03-01T10:00:00.000+00:00"},"s":"W","c":"CONTROL","ctx":"main","msg":"hi"})",
      R"({"t":{"\u0024date":"2024-03-01T10:00:00.000+00:00"},"s":"I","c":"NET","ctx":"c1","msg":"x"})",
      R"(  {"level":30,"time":1710000000,"msg":"request done","path":"/api"}  )",
      R"(prefix {"t":{"$date":"2024"},"ctx":"conn1","msg":"m"})",
      R"(2024-03-01T10:00:00.123456Z 12 [Warning] {"ctx":"x"})",
      "2026-12-14 18:07:29.305 UTC [23595] LOG:  starting PostgreSQL 15.18",
      "1234:M 15 Jan 2024 10:00:01.123 * Ready to accept connections",
      "plain words",
  };
  // Single quotes, braces and backslashes break the JSON or shift where a string ends, while the
  // longer pieces plant keys in odd places.
  const std::vector<std::string> pieces = {"\\", "\\u0024", "$date", "\"ctx\"", "\"", "{", "}", ":", ",",
                                           "0", "7", " ", "\xD9\xA3", "\xC2\xA0", "\"s\":\"E\"", "x"};
  std::mt19937 rng(31);
  size_t recognised = 0;
  size_t refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[rng() % lines.size()];
    if (rng() % 3 != 0) line = test_support::edit_with_pieces(line, pieces, rng);
    const bool row = compact_db_line(line).has_value();
    // Equality in both directions, stricter than the opening tests above: a line recognised
    // without a row would raise the detection share for text that compression leaves alone, and
    // the reverse would hide a usable line.
    ASSERT_EQ(recognises_db_line(line), row) << line;
    // The conditional yields one of the two counters itself, not a copy, so the increment reaches
    // it; the parentheses are required.
    ++(row ? recognised : refused);
  }
  // Both answers have to occur often, since two functions that always said the same thing would
  // agree just as well.
  EXPECT_GT(recognised, 2000u);
  EXPECT_GT(refused, 2000u);
}

}  // namespace
}  // namespace quellarix::plugins::db_log_plugin
