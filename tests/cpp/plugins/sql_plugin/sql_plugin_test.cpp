#include <optional>
#include <random>
#include <vector>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/regex/regex.hpp"
#include "plugins/sql_plugin/methods.hpp"
#include "plugins/sql_plugin/plugin.hpp"
#include "../plugin_harness.hpp"
#include "../../text_builders.hpp"

namespace quellarix::plugins::sql_plugin {
namespace {

using test_support::PluginHarness;
using test_support::TextCase;

// `text` followed by blanks up to `length` bytes.
std::string padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// An INSERT whose value list is exactly `list_bytes` long.
std::string insert_with_list(size_t list_bytes, std::string_view verb = "INSERT") {
  std::string list = "1, 'a'";
  list.resize(list_bytes, '7');
  return std::string(verb) + " INTO t (a, b) VALUES (" + list + ");";
}

struct DetectCase {
  const char* name;
  std::string text;
  std::optional<float> confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class SqlDetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(SqlDetectTest, ScoresKeywordDensity) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(SqlPlugin{}, GetParam().text), GetParam().confidence);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlDetectTest,
    ::testing::Values(
        DetectCase{"shorter_than_min_length", "SELECT 1", std::nullopt},
        DetectCase{"nineteen_bytes", "SELECT a FROM bcdef", std::nullopt},
        // 3 keywords in 34 bytes: 45/34 is capped.
        DetectCase{"dense_statement", "SELECT id FROM users WHERE id = 42", 0.95f},
        DetectCase{"lone_keyword_in_long_line", "select " + std::string(193, 'x'), std::nullopt},
        // 15/40 = 0.375 > 0.25, raised to the 0.4 floor.
        DetectCase{"lone_keyword_dense_enough", padded("UPDATE t SET a = 1", 40), 0.4f},
        // 15/60 is exactly 0.25, which is not above it.
        DetectCase{"lone_keyword_at_the_limit", padded("UPDATE t SET a = 1", 60), std::nullopt},
        DetectCase{"two_keywords_sparse", padded("select a from b", 100), 0.4f},
        DetectCase{"two_keywords_mid_density", padded("select a from b", 50), 30.0f / 50.0f},
        DetectCase{"lower_case", "delete from sessions where expired", 0.95f},
        DetectCase{"no_statement_word", "FROM the start WHERE we are in all", std::nullopt},
        // Keywords inside longer words do not count.
        DetectCase{"words_inside_identifiers", "selection from deleted_items ok", std::nullopt},
        // Ordinary words are keywords too: prose reaches the threshold.
        DetectCase{"prose", padded("Please update the docs from the wiki in time", 200), 0.4f},
        DetectCase{"empty", "", std::nullopt}),
    test_support::CaseName{});

TEST(SqlKeywords, MultiWordKeywordsCountOnce) {
  EXPECT_EQ(methods::count_sql_keywords("GROUP   BY a ORDER\tBY b"), 2u);
  EXPECT_EQ(methods::count_sql_keywords("a IS NOT NULL and b is null"), 2u);
  EXPECT_EQ(methods::count_sql_keywords("SELECTED FROMAGE INTO"), 0u);
  EXPECT_EQ(methods::count_sql_keywords("union all in exists between like limit offset having join"), 10u);
}

// Keywords are counted word by word; the count is the pattern's, on
// statements edited with keyword pieces, blanks, word bytes, characters past
// ASCII and white space past ASCII, and the two characters that fold to a
// keyword's ASCII letter.
TEST(SqlKeywords, TextsCountAsThePatternCounts) {
  static const core::regex::Regex pattern(
      "(?i)\\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE|FROM|WHERE|JOIN|"
      "GROUP\\s+BY|ORDER\\s+BY|HAVING|LIMIT|OFFSET|UNION|ALL|EXISTS|IN|BETWEEN|LIKE|IS\\s+NULL|"
      "IS\\s+NOT\\s+NULL)\\b");
  const std::vector<std::string> texts = {
      "SELECT a FROM t WHERE b IS NOT NULL GROUP BY a ORDER BY b LIMIT 3",
      "insert into t values (1) union all select 2", "x is null or y is  not\tnull and z in (1)",
      "update t set a = 1 where b like 'x%' having count(*) between 1 and 2"};
  const std::vector<std::string> pieces = {" ", "\t", "\v", "\n", "_", "x", "1", ".", "(", "IS", "NOT", "NULL",
                                           "GROUP", "BY", "in", "All", "sElEcT", "\xC3\xA9", "\xC2\xA0",
                                           "\xE3\x80\x80", "LI\xE2\x84\xAA" "E", "\xC5\xBF" "elect"};
  std::mt19937 rng(29);
  for (int round = 0; round < 20000; ++round) {
    std::string text = texts[rng() % texts.size()];
    if (rng() % 4 != 0) text = test_support::edit_with_pieces(text, pieces, rng);
    ASSERT_EQ(methods::count_sql_keywords(text), pattern.count(text)) << text;
  }
}

TEST(SqlDetect, MinLengthIsASetting) {
  PluginHarness harness;
  EXPECT_EQ(harness.detect(SqlPlugin{SqlSettings{.min_length = 5}}, "SELECT 1 FROM t"), 0.95f);
  EXPECT_EQ(harness.detect(SqlPlugin{}, "SELECT 1 FROM t"), std::nullopt);
}

class SqlCompressTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SqlCompressTest, RegisteredInstance) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(SqlPlugin{}, GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlCompressTest,
    ::testing::Values(
        TextCase{"quoted_name_and_number",
                 "SELECT * FROM users WHERE name = 'O''Brien' AND age > 42",
                 "SELECT * FROM users WHERE name = '?' AND age > ?"},
        // 50 bytes: nothing is replaced.
        TextCase{"fifty_bytes_untouched", "SELECT * FROM orders WHERE id = 42 AND st = 'paid'",
                 "SELECT * FROM orders WHERE id = 42 AND st = 'paid'"},
        TextCase{"fifty_one_bytes_replaced", "SELECT * FROM orders WHERE id = 42 AND st = 'paid';",
                 "SELECT * FROM orders WHERE id = ? AND st = '?';"},
        TextCase{"number_inside_string_goes_with_it",
                 "UPDATE accounts SET note = 'call 555 1234' WHERE balance < 10.50;",
                 "UPDATE accounts SET note = '?' WHERE balance < ?;"},
        TextCase{"empty_string_grows", "SELECT a FROM t WHERE b = '' AND c = '' AND d = '' AND e = 1",
                 "SELECT a FROM t WHERE b = '?' AND c = '?' AND d = '?' AND e = ?"},
        TextCase{"digits_in_identifiers_stay", "SELECT col1, t2.x FROM table3 t2 WHERE t2.y = 0x1F AND 7 = 7",
                 "SELECT col1, t2.x FROM table3 t2 WHERE t2.y = 0x1F AND ? = ?"},
        // An apostrophe in a comment does not pair with one lines later.
        TextCase{"odd_quotes_keep_their_lines",
                 "-- don't touch\nSELECT a FROM t WHERE b = 1;\n-- it's done\n",
                 "-- don't touch\nSELECT a FROM t WHERE b = ?;\n-- it's done\n"},
        TextCase{"line_ends_kept", "SELECT a FROM t WHERE b = 'x'\r\n  AND c = 2\r\nORDER BY a",
                 "SELECT a FROM t WHERE b = '?'\r\n  AND c = ?\r\nORDER BY a"},
        TextCase{"short_insert_stays", "insert into t values (1,2)", "insert into t values (1,2)"},
        TextCase{"empty", "", ""}),
    test_support::CaseName{});

TEST(SqlCompress, LongValueListIsTruncatedThenItsCountNormalised) {
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(SqlPlugin{}, insert_with_list(201)),
            "INSERT INTO t (a, b) VALUES (... ? bytes truncated ...);");
  const SqlPlugin exact{SqlSettings{.normalize_literals = false}};
  EXPECT_EQ(harness.compress_text(exact, insert_with_list(201)),
            "INSERT INTO t (a, b) VALUES (... 201 bytes truncated ...);");
  EXPECT_EQ(harness.compress_text(exact, insert_with_list(200)), insert_with_list(200));
}

TEST(SqlCompress, RedactionIsASwitchLeftOff) {
  const std::string text = "SELECT * FROM dblink('postgres://admin:hunter22@db.internal/app', 'q')";
  PluginHarness harness;
  EXPECT_EQ(harness.compress_text(SqlPlugin{SqlSettings{.normalize_literals = false}}, text), text);
  EXPECT_EQ(harness.compress_text(SqlPlugin{SqlSettings{.normalize_literals = false, .redact_secrets = true}}, text),
            "SELECT * FROM dblink('postgres://[DBCRED]@db.internal/app', 'q')");
}

struct TruncateCase {
  const char* name;
  std::string input;
  std::string output;
};

void PrintTo(const TruncateCase& c, std::ostream* os) { *os << c.name; }

class SqlTruncateTest : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(SqlTruncateTest, LongValueLists) {
  EXPECT_EQ(methods::truncate_insert_values(GetParam().input, 200), GetParam().output);
}

const std::string kList201 = std::string(201, '9');

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlTruncateTest,
    ::testing::Values(
        TruncateCase{"keeps_values_as_written", "insert into t values  (" + kList201 + ") -- x",
                     "insert into t values  (... 201 bytes truncated ...) -- x"},
        // The list opens on the next line; the white space stays with VALUES.
        TruncateCase{"list_on_next_line", "INSERT INTO t VALUES\n  (" + kList201 + ");\nCOMMIT;",
                     "INSERT INTO t VALUES\n  (... 201 bytes truncated ...);\nCOMMIT;"},
        // Greedy to the last ")" of the line: several row tuples are one list.
        TruncateCase{"rows_run_to_last_paren", "INSERT INTO t VALUES (1), (" + kList201 + "), (3);",
                     "INSERT INTO t VALUES (... 211 bytes truncated ...);"},
        TruncateCase{"each_statement_alone",
                     "INSERT INTO t VALUES (" + kList201 + ");\nINSERT INTO t VALUES (1);",
                     "INSERT INTO t VALUES (... 201 bytes truncated ...);\nINSERT INTO t VALUES (1);"},
        TruncateCase{"crlf_line", "INSERT INTO t VALUES (" + kList201 + ")\r\n",
                     "INSERT INTO t VALUES (... 201 bytes truncated ...)\r\n"},
        // Without INSERT anywhere, value lists are left alone.
        TruncateCase{"replace_statement_alone", "REPLACE INTO t VALUES (" + kList201 + ")",
                     "REPLACE INTO t VALUES (" + kList201 + ")"},
        // Upper-casing maps the dotless i to "I".
        TruncateCase{"full_case_mapping", "\xC4\xB1nsert into t VALUES (" + kList201 + ")",
                     "\xC4\xB1nsert into t VALUES (... 201 bytes truncated ...)"},
        TruncateCase{"unclosed_list_stays", "INSERT INTO t VALUES (" + kList201,
                     "INSERT INTO t VALUES (" + kList201}),
    test_support::CaseName{});

TEST(SqlPlugin, MaxValuesBytesIsASetting) {
  PluginHarness harness;
  const SqlPlugin plugin{SqlSettings{.max_values_bytes = 3, .normalize_literals = false}};
  EXPECT_EQ(harness.compress_text(plugin, "INSERT INTO t VALUES (1,2)"), "INSERT INTO t VALUES (1,2)");
  EXPECT_EQ(harness.compress_text(plugin, "INSERT INTO t VALUES (1,22)"),
            "INSERT INTO t VALUES (... 4 bytes truncated ...)");
}

TEST(SqlPlugin, IdentityAndPlainResult) {
  const SqlPlugin plugin;
  EXPECT_EQ(plugin.name(), "sql");
  EXPECT_EQ(plugin.priority(), 110);
  EXPECT_EQ(plugin.settings().max_values_bytes, 200u);
  EXPECT_EQ(plugin.settings().min_length, 20u);
  EXPECT_TRUE(plugin.settings().normalize_literals);
  EXPECT_FALSE(plugin.settings().redact_secrets);
  EXPECT_TRUE(plugin.next_plugins().empty());
  EXPECT_EQ(plugin.decompress("SELECT ? FROM $P1", {}), "SELECT ? FROM $P1");
  PluginHarness harness;
  test_support::expect_plain_text_result(harness.run(plugin, "SELECT id FROM users WHERE id = 42"), "sql");
}

class SqlNormalizeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SqlNormalizeTest, QueryShapes) {
  EXPECT_EQ(SqlPlugin{}.normalize(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlNormalizeTest,
    ::testing::Values(TextCase{"numbers_then_strings", "SELECT a FROM t WHERE id = 42 AND n = 'bob'",
                               "SELECT a FROM t WHERE id = ? AND n = '?'"},
                      TextCase{"shortest_quotes", "'a' || 'b'", "'?' || '?'"},
                      TextCase{"decimal_parts_each", "x > 1.5", "x > ?.?"},
                      TextCase{"quote_does_not_cross_lines", "'a\nb'", "'a\nb'"},
                      TextCase{"digits_in_words_stay", "t1 'x1'", "t1 '?'"}),
    test_support::CaseName{});

// replace_literals scans once; the two replacements it stands for, one after
// the other, are the reference it must agree with byte for byte.
std::string literals_by_two_passes(std::string_view text) {
  static const core::regex::Regex strings("'(?:''|[^'\\n])*'");
  static const core::regex::Regex numbers("\\b\\d+(\\.\\d+)?\\b");
  return numbers.replace_all_literal(strings.replace_all_literal(text, "'?'"), "?");
}

TEST(SqlLiterals, OnePassAgreesWithTheTwoReplacements) {
  const std::vector<std::string> cases = {
      "", "'", "''", "'''", "''''", "'a''b", "'a''b''c\nd'", "x 'it''s' y", "'unterminated\n'next' 1",
      "-- it's 3 o'clock\nSELECT 4;", "'a'\r\n'b'\r\n12\r\n", "1.5 1. .5 1.2.3 12.34abc a1 _1 1_ 0x1F",
      "1.2e5 -7 +8 3.14' 2'3 '4'5", "\xD9\xA3\xD9\xA4 a\xD9\xA3 1\xD9\xA3 \xD9\xA3" "1 a1\xD9\xA3" "1 x",
      "\xEF\xBC\x91\xEF\xBC\x92.\xEF\xBC\x93", "'\xFF\xC4', 12", "'caf\xC3\xA9' 7 '\xE2\x82' 8",
      "VALUES ('a', 1), ('b''c', 2.50), (NULL, -3)", std::string(5000, '\'') + "5",
      "SELECT '" + std::string(4000, 'x') + "' || 123456789012345678901234567890 FROM t",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(methods::replace_literals(text), literals_by_two_passes(text)) << text;
  }

  const std::string alphabet[] = {"'", "''", "1", "9", ".", "a", "_", " ", "\n", "\r", "-",
                                  "\xD9\xA3", "\xEF\xBC\x91", "\xC3\xA9", "\xFF", "\xE2\x82"};
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 20);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    ASSERT_EQ(methods::replace_literals(text), literals_by_two_passes(text)) << text;
  }
}

TEST(SqlCompress, PinnedOutputs) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"unterminated_quote_keeps_the_lines_after_it",
       "SELECT a FROM t WHERE b = 'open\nAND c = 12 AND d = 'x' -- ok\n",
       "SELECT a FROM t WHERE b = 'open\nAND c = ? AND d = '?' -- ok\n"},
      // A comment before the statement is no statement: its numbers stay.
      {"comment_numbers_and_quotes", "-- run 42 at 10.5s, it's fine\nSELECT * FROM t WHERE id IN (1, 2, 3);",
       "-- run 42 at 10.5s, it's fine\nSELECT * FROM t WHERE id IN (?, ?, ?);"},
      // Literals are replaced in statements only: a compiler's error and a
      // test summary beside them keep their positions, names and counts.
      {"lines_outside_statements_keep_their_literals",
       "SELECT id FROM users WHERE id = 42;\n"
       "src/lib/api.ts(18,23): error TS2339: Property 'toUpperCase' does not exist on type 'number'.\n"
       "3 failed, 8 passed\n",
       "SELECT id FROM users WHERE id = ?;\n"
       "src/lib/api.ts(18,23): error TS2339: Property 'toUpperCase' does not exist on type 'number'.\n"
       "3 failed, 8 passed\n"},
      // A statement runs over its lines to the ";" that ends it, or to a
      // blank line; in any case and indent.
      {"statement_over_lines_to_its_semicolon",
       "  update accounts\n  set note = 'call 555'\n  where id = 5;\nupdated 1 row in 'accounts'\n",
       "  update accounts\n  set note = '?'\n  where id = ?;\nupdated 1 row in 'accounts'\n"},
      {"statement_without_semicolon_ends_at_a_blank_line",
       "SELECT a FROM t\nWHERE b = 'x' AND c = 12\n\nrows: 12 in 'set' after 3 tries\n",
       "SELECT a FROM t\nWHERE b = '?' AND c = ?\n\nrows: 12 in 'set' after 3 tries\n"},
      {"a_word_that_starts_like_a_statement_word", "selected 3 rows from 'users' where 'id' > 10 in 2 ms\n",
       "selected 3 rows from 'users' where 'id' > 10 in 2 ms\n"},
      {"crlf_lines", "SELECT id FROM users WHERE name = 'ann'\r\nAND age >= 30\r\nLIMIT 10\r\n",
       "SELECT id FROM users WHERE name = '?'\r\nAND age >= ?\r\nLIMIT ?\r\n"},
      {"very_long_line", "SELECT x FROM t WHERE v IN (" + std::string(3000, '7') + ", 'q')",
       "SELECT x FROM t WHERE v IN (?, '?')"},
      // No closing quote on the line: the string ends at the last "''" pair
      // and the quote left over opens nothing.
      {"doubled_quote_closes_at_the_last_pair", "UPDATE t SET a = 'it''s'' here WHERE id = 5\nAND b = 6",
       "UPDATE t SET a = '?'' here WHERE id = ?\nAND b = ?"},
  };
  PluginHarness harness;
  for (const Case& c : cases) EXPECT_EQ(harness.compress_text(SqlPlugin{}, c.input), c.output) << c.name;
}

// The value lists are found in one scan; the pattern it stands for is the
// reference.
std::string values_by_pattern(std::string_view text, uint64_t max_values_bytes) {
  static const core::regex::Regex values("(?i)(VALUES\\s*)\\((?P<vals>.*)\\)");
  return values.replace_all_with(text, [max_values_bytes](const core::regex::Captures& c) {
    const std::string_view vals = c.str("vals");
    if (vals.size() <= max_values_bytes) return std::string(c.whole().text);
    return std::string(c.str(1)) + "(... " + std::to_string(vals.size()) + " bytes truncated ...)";
  });
}

TEST(SqlTruncate, OneScanAgreesWithThePattern) {
  const std::vector<std::string> cases = {
      "INSERT INTO t VALUES (1, 2, 3);", "insert into t values\n  (1, 'a) b', 3); -- (x)\nVALUES(9)",
      "INSERT VALUES (no close", "INSERT VALUES x (1)", "INSERT VALUE\xC5\xBF (12345)", "INSERT VALUES\xE2\x80\x83(1)",
      "INSERT VALUES (a\nb) (c)", "INSERT VALUES (a\xFF) b)", "INSERT VALUESVALUES (1)", "INSERT vAlUeS\r\n\t(1),(2)\r\n",
      "INSERT VALUES ((((((()", "INSERT " + std::string(3000, ' ') + "VALUES (" + std::string(300, '7') + ")",
  };
  for (const std::string& text : cases) {
    for (const uint64_t max : {uint64_t{0}, uint64_t{3}, uint64_t{200}}) {
      EXPECT_EQ(methods::truncate_insert_values(text, max), values_by_pattern(text, max)) << text;
    }
  }
  const std::string alphabet[] = {"VALUES", "values", "valueſ", "(", ")", " ", "\n", "x", "1", "'",
                                  "\xE2\x80\x83", "\xFF", "INSERT "};
  std::mt19937 rng(5);
  for (int round = 0; round < 5000; ++round) {
    std::string text = "insert ";
    const int length = static_cast<int>(rng() % 16);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
    ASSERT_EQ(methods::truncate_insert_values(text, 2), values_by_pattern(text, 2)) << text;
  }
}

TEST(SqlHostile, HugeDumpsStayLinear) {
  PluginHarness harness;
  const SqlPlugin plugin;
  std::string dump;
  for (int i = 0; i < 20000; ++i) dump += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'it''s', '" + std::string(300, 'q') + "');\n";
  const std::string out = harness.compress_text(plugin, dump);
  EXPECT_EQ(out.find("q"), std::string::npos);
  EXPECT_NE(out.find("INSERT INTO t VALUES (... ? bytes truncated ...);\n"), std::string::npos);
  // Unbalanced quotes everywhere, and one huge line of them.
  const std::string quotes(200000, '\'');
  EXPECT_FALSE(harness.compress_text(plugin, "SELECT a FROM t " + quotes).empty());
  EXPECT_EQ(harness.detect(plugin, std::string(300000, '(') + " select from"), 0.4f);
  // One line of value lists that never close.
  std::string open_lists = "INSERT INTO t ";
  for (int i = 0; i < 100000; ++i) open_lists += "VALUES (1, ";
  EXPECT_EQ(methods::truncate_insert_values(open_lists, 200), open_lists);
}

TEST(SqlHostile, InvalidUtf8PassesThroughUntouched) {
  PluginHarness harness;
  const std::string text = "INSERT INTO t VALUES ('\xFF\xC4', 12) -- seeded by the nightly job \xE2\x82 caf\xC3\xA9 \xF0\x9F";
  const std::string out = harness.compress_text(SqlPlugin{}, text);
  EXPECT_EQ(out.find("12"), std::string::npos) << out;
  EXPECT_NE(out.find("nightly job \xE2\x82 caf\xC3\xA9 \xF0\x9F"), std::string::npos) << out;
  EXPECT_EQ(harness.compress_text(SqlPlugin{}, "\xC4\xB1NSERT \xFF"), "\xC4\xB1NSERT \xFF");
}

}  // namespace
}  // namespace quellarix::plugins::sql_plugin
