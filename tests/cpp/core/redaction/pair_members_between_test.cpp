// The rules of a pair over lines, the name first or the value first, with
// other members of the object between: their tests of a line and the text
// after it (Rule::may_run_over) turn away no line a match runs over, and the
// passes that search them only near the lines that pass mask as one walk of
// the rules over the whole text.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/redaction/rules.hpp"
#include "one_walk.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::expect_masked_as_one_walk;
using testing::for_each_match_over_lines;
using testing::rule_over_lines_masking;

const Rule* name_first_rule() { return rule_over_lines_masking("- name: DB_PASSWORD\n  type: x\n  value: Qx7\n"); }
const Rule* value_first_rule() { return rule_over_lines_masking("- value: Qx7\n  type: x\n  name: DB_PASSWORD\n"); }

// One test for both rules, so that a line is asked once: a pair's key
// opens the line, and the other a line within the lines apart.
TEST(PairMembersBetweenTest, TellsAKeyFollowedByTheOtherWithinTheLinesApart) {
  const Rule* name_first = name_first_rule();
  const Rule* value_first = value_first_rule();
  ASSERT_NE(name_first, nullptr);
  ASSERT_NE(value_first, nullptr);
  ASSERT_NE(name_first, value_first);
  EXPECT_TRUE(name_first->always_over_lines);
  EXPECT_TRUE(value_first->always_over_lines);
  ASSERT_EQ(name_first->may_run_over, value_first->may_run_over);
  struct Case {
    const char* name;
    std::string line;
    std::string after;
    bool passes;
  };
  const std::string eight = "  a: 1\n  b: 2\n  c: 3\n  d: 4\n  e: 5\n  f: 6\n  g: 7\n  h: 8\n";
  const std::vector<Case> cases = {
      {"a member between", "- name: DB_PASSWORD", "  type: x\n  value: Qx7\n", true},
      {"JSON members between", "    \"Name\": \"/prod/db/password\",",
       "    \"Type\": \"SecureString\",\n    \"Value\": \"Qx7\",\n", true},
      {"eight lines between", "- name: DB_PASSWORD", eight + "  value: Qx7\n", true},
      {"nine lines between", "- name: DB_PASSWORD", eight + "  i: 9\n  value: Qx7\n", false},
      {"a blank line between", "- name: DB_PASSWORD", "  type: x\n\n  value: Qx7\n", false},
      {"a JSON name before a YAML value", "    \"name\": \"DB_PASSWORD\",", "    type: x\n    value: Qx7\n", false},
      {"the same key again", "- name: DB_PASSWORD", "  name: API_TOKEN\n", false},
      {"the value first, a member between", "- value: Qx7", "  type: x\n  name: DB_PASSWORD\n", true},
      {"a JSON value first", "    \"value\": \"Qx7\",", "    \"name\": \"DB_PASSWORD\"\n", true},
      {"a value line ending in any byte", "  value: Qx7=", "  name: DB_PASSWORD\n", true},
      {"another key first", "- image: api", "  name: DB_PASSWORD\n  value: Qx7\n", false},
      {"nothing after", "- value: Qx7", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(name_first->may_run_over(c.line, c.after), c.passes) << c.name;
}

// Every match at every place passes its rule's test at the line whose line
// feed it runs over first, over texts drawn line by line: names and values
// that name a secret or none, members, blank lines and deeper lines between,
// in YAML and JSON, each part one of its forms or a near miss.
TEST(PairMembersBetweenTest, NoMatchRunsOverALineItsRuleTurnsAway) {
  const std::vector<std::string> lines = {
      "- name: DB_PASSWORD\n", "  name: apiToken\n", "+  - Name: /prod/db/password\n", "    \"name\": \"API_TOKEN\",\n",
      "- name: LOG_LEVEL\n",   "  value: Qx7\n",      "- value: 'Qx7 x'  # c\n",        "    \"value\": \"Qx7\",\n",
      "    \"Value\": \"Qx7\"\n", "  valueFrom:\n",    "  type: x\n",                    "    \"type\": \"x\",\n",
      "\n",                    "  \n",               "    deeper: 1\n",                "}\n",
      "  # note\n",            "value:\n",           "\r\n",                          "- value: Qx7\r\n",
  };
  std::mt19937 rng(20261217);
  size_t checked = 0;
  for (const Rule* rule : {name_first_rule(), value_first_rule()}) {
    ASSERT_NE(rule, nullptr);
    for (int round = 0; round < 6000; ++round) {
      std::string text;
      const size_t count = 2 + rng() % 12;
      for (size_t i = 0; i < count; ++i) text += lines[rng() % lines.size()];
      checked += for_each_match_over_lines(*rule, text, [&](std::string_view line, std::string_view after,
                                                            std::string_view) {
        EXPECT_TRUE(rule->may_run_over(line, after)) << text;
      });
    }
  }
  // The drawn texts hold matches, or the test would pass on nothing.
  EXPECT_GT(checked, 500u);
}

// Objects whose pairs stand members apart, in either order, among other
// lines: the whole-text pass in pieces of any size, and a long text's
// masking in pieces, mask as one walk does.
TEST(PairMembersBetweenTest, PairsApartMaskAsOneWalk) {
  const std::vector<std::string> units = {
      "  {\n    \"name\": \"DB_PASSWORD{n}\",\n    \"slotSetting\": false,\n    \"value\": \"Qx7Az{n}\"\n  },\n",
      "  {\n    \"value\": \"Qx7First{n}\",\n    \"slotSetting\": false,\n    \"name\": \"API_TOKEN\"\n  },\n",
      "- name: SESSION_SECRET\n  description: d{n}\n  value: Qx7Helm{n}\n",
      "- value: Qx7Item{n}\n  description: d\n  name: GITHUB_TOKEN\n",
      "- name: LOG_LEVEL\n  description: d\n  value: debug{n}\n",
      "- name: API_TOKEN\n  valueFrom:\n    secretKeyRef:\n      name: api{n}\n",
      "  Name: /prod/db/password\n  Type: SecureString\n  Value: Qx7Ssm{n}\n",
      "token refreshed {n}\n", "plain line {n}\n", "\n"};
  std::mt19937 rng(20261218);
  expect_masked_as_one_walk(units, rng, 30, 300);
}

}  // namespace
}  // namespace quellarix::core::redaction
