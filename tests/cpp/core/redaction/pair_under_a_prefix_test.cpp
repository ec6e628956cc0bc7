// The rules of a pair over lines under the prefix a log gives every line:
// where a line's prefix ends (past_log_prefix, shared with a private key's
// frame), their test of a line and the text after it (Rule::may_run_over)
// turning away no line a match runs over, and the passes that search them
// only near the lines that pass masking as one walk of the rules over the
// whole text.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/redaction/log_prefix.hpp"
#include "core/redaction/rules.hpp"
#include "one_walk.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::expect_masked_as_one_walk;
using testing::for_each_match_over_lines;
using testing::rule_over_lines_masking;

TEST(PairUnderAPrefixTest, PrefixEndsWhereItsBytesAndNumbersDo) {
  struct Case {
    const char* name;
    std::string prefix;
    std::string line;
    size_t past;
  };
  const size_t none = std::string_view::npos;
  const std::vector<Case> cases = {
      {"the same bytes", "app_1  |", "app_1  |   \"name\"", 8},
      {"a time changed", "Dec 17 12:00:01 host app[123]:", "Dec 17 12:00:09 host app[123]: x", 30},
      {"a fraction's width changed", "2026-12-17T12:00:01.1234567Z", "2026-12-17T12:00:02.12Z x", 23},
      {"a step's time grew a digit", "#8 9.998", "#8 10.001 x", 9},
      {"cat -n's number lost a blank", "     9\t", "    10\tx", 7},
      {"another unit", "Dec 17 12:00:01 host app[123]:", "Dec 17 12:00:01 host cron[77]: x", none},
      {"a digit for a letter", "#8 0.512", "#a 0.512 x", none},
      {"a line shorter than the prefix", "app_1  |", "app_1", none},
      {"no prefix", "", "anything", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(past_log_prefix(c.prefix, c.line), c.past) << c.name;
}

const Rule* prefixed_name_first_rule() {
  return rule_over_lines_masking("app_1  | - name: DB_PASSWORD\napp_1  |   type: x\napp_1  |   value: Qx7\n");
}
const Rule* prefixed_value_first_rule() {
  return rule_over_lines_masking("app_1  | - value: Qx7\napp_1  |   type: x\napp_1  |   name: DB_PASSWORD\n");
}

// One test for both rules: a pair's key after a prefix on the line, and the
// other, quoted alike, after one on a line within the lines apart.
TEST(PairUnderAPrefixTest, TellsAKeyAfterAPrefixFollowedByTheOther) {
  const Rule* name_first = prefixed_name_first_rule();
  const Rule* value_first = prefixed_value_first_rule();
  ASSERT_NE(name_first, nullptr);
  ASSERT_NE(value_first, nullptr);
  ASSERT_NE(name_first, value_first);
  EXPECT_TRUE(name_first->always_over_lines);
  ASSERT_EQ(name_first->may_run_over, value_first->may_run_over);
  // Not the test of the rules for lines that carry no prefix: the windows
  // of a text of pairs with none are not searched for these rules.
  const Rule* without_prefix = rule_over_lines_masking("- name: DB_PASSWORD\n  type: x\n  value: Qx7\n");
  ASSERT_NE(without_prefix, nullptr);
  EXPECT_NE(name_first->may_run_over, without_prefix->may_run_over);
  struct Case {
    const char* name;
    std::string line;
    std::string after;
    bool passes;
  };
  const std::string j = "Dec 17 12:00:01 host app[123]: ";
  std::string eight;
  for (char k = 'a'; k < 'i'; ++k) eight += j + "    \"" + k + "\": 1,\n";
  const std::vector<Case> cases = {
      {"journald JSON, a member between", j + "    \"Name\": \"/prod/db/password\",",
       j + "    \"Type\": \"SecureString\",\n" + j + "    \"Value\": \"Qx7\",\n", true},
      {"compose YAML, the value first", "app_1  | - value: Qx7", "app_1  |   name: API_TOKEN\n", true},
      {"a CI stamp, a dash", "2026-12-17T12:00:01.1234567Z - name: DB_PASSWORD",
       "2026-12-17T12:00:02.1Z   value: Qx7\n", true},
      {"BuildKit, a prefix of another width after", "#8 9.998     \"value\": \"Qx7\",",
       "#8 10.001     \"name\": \"API_TOKEN\"\n", true},
      {"eight lines between", j + "    \"name\": \"API_TOKEN\",", eight + j + "    \"value\": \"Qx7\"\n", true},
      {"nine lines between", j + "    \"name\": \"API_TOKEN\",",
       eight + j + "    \"i\": 9,\n" + j + "    \"value\": \"Qx7\"\n", false},
      {"a blank line between", "app_1  | - name: DB_PASSWORD", "\napp_1  |   value: Qx7\n", false},
      {"a JSON name before a YAML value", "app_1  |   \"name\": \"DB_PASSWORD\",", "app_1  |   value: Qx7\n", false},
      {"the same key again", "app_1  | - name: DB_PASSWORD", "app_1  | - name: API_TOKEN\n", false},
      // The rules over lines that carry no prefix read these.
      {"no prefix", "    \"name\": \"DB_PASSWORD\",", "    \"value\": \"Qx7\"\n", false},
      {"a diff's sign alone", "+  - name: DB_PASSWORD", "+    value: Qx7\n", false},
      {"a prefix, then none", "app_1  |   \"name\": \"DB_PASSWORD\",", "    \"value\": \"Qx7\"\n", false},
      {"a key glued to what stands before it", "app_1  |x\"name\": \"DB_PASSWORD\",", "app_1  | \"value\": \"Qx7\"\n",
       false},
      {"a longer word", "app_1  | - username: admin", "app_1  |   value: Qx7\n", false},
      {"nothing after", "app_1  | - value: Qx7", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(name_first->may_run_over(c.line, c.after), c.passes) << c.name;
}

// Every match at every place passes its rule's test at the line whose line
// feed it runs over first, and holds a match of the pattern the one pass
// over the rules looks for in its place (Rule::one_pass_pattern), over
// texts drawn line by line: the lines of pairs and of other members under
// prefixes, with none, and near misses.
TEST(PairUnderAPrefixTest, NoMatchRunsOverALineItsRuleTurnsAway) {
  const std::vector<std::string> prefixes = {"", "app_1  | ", "Dec 17 12:00:01 host app[1]: ", "#8 0.5 ",
                                             "+ ", "x", "- "};
  const std::vector<std::string> lines = {
      "- name: DB_PASSWORD\n", "  name: apiToken\n", "  - Name: /prod/db/password\n", "    \"name\": \"API_TOKEN\",\n",
      "- name: LOG_LEVEL\n",   "  value: Qx7\n",      "- value: 'Qx7 x'  # c\n",      "    \"value\": \"Qx7\",\n",
      "    \"Value\": \"Qx7\"\n", "  valueFrom:\n",    "  type: x\n",                  "    \"type\": \"x\",\n",
      "\n",                    "  \n",               "    deeper: 1\n",              "}\n",
      "  # note\n",            "value:\n",           "\r\n",                        "- value: Qx7\r\n",
      "name: a: value: b\n",   "\"name\":\"x\"\n",
  };
  std::mt19937 rng(20261219);
  size_t checked = 0;
  for (const Rule* rule : {prefixed_name_first_rule(), prefixed_value_first_rule()}) {
    ASSERT_NE(rule, nullptr);
    ASSERT_FALSE(rule->one_pass_pattern.empty());
    const regex::Regex one_pass(rule->one_pass_pattern);
    for (int round = 0; round < 6000; ++round) {
      std::string text;
      const std::string& prefix = prefixes[rng() % prefixes.size()];
      const size_t count = 2 + rng() % 12;
      for (size_t i = 0; i < count; ++i) {
        // Mostly the text's prefix; now and then another, or none.
        text += (rng() % 6 == 0 ? prefixes[rng() % prefixes.size()] : prefix) + lines[rng() % lines.size()];
      }
      checked += for_each_match_over_lines(*rule, text, [&](std::string_view line, std::string_view after,
                                                            std::string_view match) {
        EXPECT_TRUE(rule->may_run_over(line, after)) << text;
        EXPECT_TRUE(one_pass.is_match(match)) << text;
      });
    }
  }
  // The drawn texts hold matches, or the test would pass on nothing.
  EXPECT_GT(checked, 500u);
}

// Objects under a log's prefix whose pairs stand members apart, in either
// order, among other lines with and without it: the whole-text pass in
// pieces of any size, and a long text's masking in pieces, mask as one
// walk does.
TEST(PairUnderAPrefixTest, PairsUnderAPrefixMaskAsOneWalk) {
  const std::vector<std::string> units = {
      "app_1  |   {\napp_1  |     \"name\": \"DB_PASSWORD{n}\",\napp_1  |     \"slotSetting\": false,\n"
      "app_1  |     \"value\": \"Qx7Az{n}\"\napp_1  |   },\n",
      "Dec 17 12:00:01 host app[1]:   {\nDec 17 12:00:02 host app[1]:     \"value\": \"Qx7First{n}\",\n"
      "Dec 17 12:00:03 host app[1]:     \"name\": \"API_TOKEN\"\nDec 17 12:00:04 host app[1]:   },\n",
      "#8 0.{n} - name: SESSION_SECRET\n#8 0.{n}   description: d\n#8 0.{n}   value: Qx7Helm{n}\n",
      "2026-12-17T12:00:01.{n}Z - value: Qx7Item{n}\n2026-12-17T12:00:02.{n}Z   name: GITHUB_TOKEN\n",
      "app_1  | - name: LOG_LEVEL\napp_1  |   value: debug{n}\n",
      "app_1  | - name: API_TOKEN\ndb_1   |   value: notasecret{n}\n",
      "- name: DB_PASSWORD\n  value: Qx7Bare{n}\n",
      "token refreshed {n}\n", "app_1  | plain line {n}\n", "\n"};
  std::mt19937 rng(20261220);
  expect_masked_as_one_walk(units, rng, 30, 300);
}

}  // namespace
}  // namespace quellarix::core::redaction
