// The rule of a value on the line after its pair's name ("- name:
// DB_PASSWORD" and "value: ..."): its test of a line and the text after it
// (Rule::may_run_over) turns away no line a match runs over, and the passes
// that search it only near the lines that pass it mask as one walk of the
// rules over the whole text.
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

// The rule, found by what it masks; none when the table lost it.
const Rule* pair_rule() {
  for (const Rule& rule : builtin_rules()) {
    if (rule.may_run_over != nullptr && rule.pattern.is_match("- name: DB_PASSWORD\n  value: Qx7\n")) return &rule;
  }
  return nullptr;
}

TEST(PairValueTest, TellsANameKeyFollowedByAValueKey) {
  const Rule* rule = pair_rule();
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(rule->always_over_lines);
  struct Case {
    const char* name;
    std::string line;
    std::string after;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"a list item's name", "  - name: DB_PASSWORD", "    value: Qx7\n", true},
      {"a diff's added lines", "+  - name: DB_PASSWORD", "+    value: Qx7\n", true},
      {"a diff's removed lines", "-  - name: DB_PASSWORD", "-    value: Qx7\n", true},
      {"capitals", "- Name: DB_PASSWORD", "  Value: Qx7\n", true},
      {"JSON members", "    \"name\": \"DB_PASSWORD\",", "    \"value\": \"Qx7\"\n", true},
      {"JSON name before a YAML value", "    \"name\": \"DB_PASSWORD\",", "    value: Qx7\n", false},
      {"another key after the name", "- name: DB_PASSWORD", "  image: api\n", false},
      {"another key before the value", "- image: DB_PASSWORD", "  value: Qx7\n", false},
      {"a word before the name", "x - name: DB_PASSWORD", "  value: Qx7\n", false},
      {"nothing after", "- name: DB_PASSWORD", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rule->may_run_over(c.line, c.after), c.passes) << c.name;
}

// Every match at every place passes the rule's test at the line whose line
// feed it runs over, over texts drawn part by part as a name's line and a
// value's, each part one of its forms or a near miss.
TEST(PairValueTest, NoMatchRunsOverALineItsRuleTurnsAway) {
  const std::vector<std::vector<std::string>> parts = {
      {"", "", "+", "-", " ", "x "},
      {"", "  ", "\t", "\u00a0"},
      {"- ", "-  ", "- ", "-", "", "\""},
      {"name", "Name", "NAME", "name", "names", "image"},
      {"", "", "\""},
      {":", ":", " :", ""},
      {" ", "", "\t"},
      {"", "", "\"", "'"},
      {"DB_PASSWORD", "apiToken", "LOG_LEVEL", "secret_\u212Aey", "DB_PASSWORD", "tokenizer"},
      {"", "", "\"", "'", "\","},
      {"", "", " ", "\r", ","},
      {"\n", "\n", "\n\n", "\r\n"},
      {"", "", "+", "-"},
      {"", "  ", "    ", "\t", "- "},
      {"value", "Value", "value", "\"value\"", "valueFrom", "values"},
      {":", ":", ":", "\":", " :", ""},
      {" ", "", "\t"},
      {"Qx7", "\"Qx7\"", "'Qx7'", "\"\"", "|", "~", "Qx7 # note", "$(X)"},
      {"", "\n", "\r\n", "\nnext\n"},
  };
  const Rule* rule = pair_rule();
  ASSERT_NE(rule, nullptr);
  std::mt19937 rng(20261223);
  size_t checked = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (const std::vector<std::string>& part : parts) text += part[rng() % part.size()];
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
  // The drawn texts hold matches, or the test would pass on nothing.
  EXPECT_GT(checked, 50u);
}

// Pairs among other lines, names that name a secret or none, values on the
// next line or further, in YAML and JSON: the whole-text pass in pieces of
// any size, and a long text's masking in pieces, mask as one walk does.
TEST(PairValueTest, PairsMaskAsOneWalk) {
  const std::vector<std::string> units = {
      "- name: DB_PASSWORD{n}\n  value: Qx7Value{n}\n", "  - name: LOG_LEVEL\n    value: debug{n}\n",
      "- name: API_TOKEN{n}\n  valueFrom:\n    secretKeyRef:\n", "    \"name\": \"API_TOKEN{n}\",\n    \"value\": \"Qx7J{n}\"\n",
      "+  - name: SESSION_SECRET\n+    value: 'Qx7S{n}'\n", "- name: DB_PASSWORD\n\n  value: Qx7Apart{n}\n",
      "plain line {n}\n", "token refreshed {n}\n", "\n"};
  std::mt19937 rng(20261224);
  testing::expect_masked_as_one_walk(units, rng, 40, 200);
}

}  // namespace
}  // namespace quellarix::core::redaction
