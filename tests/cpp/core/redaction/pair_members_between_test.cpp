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

#include "core/redaction/redactor.hpp"
#include "core/redaction/rules.hpp"
#include "one_walk.hpp"
#include "three_threads.hpp"

namespace quellarix::core::redaction {
namespace {

using testing::across_lines_in_one_walk;
using testing::on_three_threads;

// The rule over lines that masks `text` (a name and its value a member
// apart); none when the table lost it.
const Rule* over_lines_rule(const std::string& text) {
  for (const Rule& rule : builtin_rules()) {
    if (rule.may_run_over == nullptr || !rule.pattern.is_match(text)) continue;
    const std::optional<regex::Captures> c = rule.pattern.captures(text);
    if (c && mask_match(rule, *c) != c->str(0)) return &rule;
  }
  return nullptr;
}

const Rule* name_first_rule() { return over_lines_rule("- name: DB_PASSWORD\n  type: x\n  value: Qx7\n"); }
const Rule* value_first_rule() { return over_lines_rule("- value: Qx7\n  type: x\n  name: DB_PASSWORD\n"); }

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
      for (size_t at = 0; at < text.size(); ++at) {
        const std::optional<regex::Match> m = rule->pattern.find_at(text, at);
        if (!m) break;
        if (m->start != at) continue;
        const size_t line_feed = text.find('\n', m->start);
        ASSERT_LT(line_feed + 1, m->end) << text;
        const std::string_view whole(text);
        ASSERT_TRUE(rule->may_run_over(whole.substr(m->start, line_feed - m->start), whole.substr(line_feed + 1)))
            << text;
        ++checked;
      }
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
  const auto drawn = [&](size_t bytes) { return testing::drawn_units(units, rng, bytes); };
  for (int round = 0; round < 30; ++round) {
    const std::string text = drawn(1000 + static_cast<size_t>(round) * 300);
    const std::string expected = across_lines_in_one_walk(text);
    ASSERT_EQ(mask_secrets_across_lines(text).value_or(text), expected) << text;
    const size_t bytes = 1 + rng() % 2048;
    ASSERT_EQ(mask_secrets_across_lines(text, on_three_threads, bytes).value_or(text), expected) << bytes << text;
  }
  const std::string text = drawn(size_t{1} << 20);
  const Redactor redactor;
  const std::string walked = redactor.redact(text);
  EXPECT_NE(walked, text);
  EXPECT_TRUE(redactor.redact(text, on_three_threads) == walked);
}

}  // namespace
}  // namespace quellarix::core::redaction
