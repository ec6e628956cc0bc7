// The rules whose every match runs from a key alone on its line to a value
// alone on a later one: their own test of a line and the text after it
// (Rule::may_run_over) turns away no line a match runs over, and the passes
// that search such a rule only near the lines that pass it mask as one walk
// of the rule over the whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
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

// The later-line rules that carry the test, none of them when the table
// lost it: those whose test of whole texts is made of it (a pair's value
// on the line after its name is tested in pair_value_test.cpp).
std::vector<const Rule*> rules_testing_lines() {
  std::vector<const Rule*> out;
  for (const Rule& rule : builtin_rules()) {
    if (rule.always_over_lines && rule.may_run_over != nullptr && rule.may_hold != nullptr) out.push_back(&rule);
  }
  return out;
}

TEST(LaterLineTest, TellsKeyAloneLinesFollowedByAValueAlone) {
  const std::vector<const Rule*> rules = rules_testing_lines();
  ASSERT_EQ(rules.size(), 2u);
  struct Case {
    const char* name;
    std::string line;
    std::string after;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"a value on the next line", "password:", "  Qx7hunter2\nnext", true},
      {"past one blank line", "password:", "\n   Qx7hunter2\n", true},
      {"past two blank lines", "password:", "\n\n   Qx7hunter2\n", false},
      {"a value that ends the text", "password:", "Qx7hunter2", true},
      {"nothing after", "password:", "", false},
      {"a blank line that ends the text", "password:", "  ", false},
      {"a list item's key", "  - api_token:", "    Qx7value\n", true},
      {"a quoted key and value", "\"api_token\" :", "  \"Qx7value\"\n", true},
      {"a line feed after a carriage return", "password:\r", "  Qx7value\r\nnext", true},
      {"a nested map's key next", "password:", "  api_token3:\n", false},
      {"a quoted key next", "password:", "  \"api_token3\":\n", false},
      {"a colon escaped last", "password:", "  Qx7\\:\n", true},
      {"a plain value of a key of its own", "password:", "  type: string\n", false},
      {"a list item next", "password:", "  - item\n", false},
      {"a word before the key", "if token:", "    refresh()\n", false},
      {"a program's line", "def token_cache(self):", "    return self.token\n", false},
      {"a separator that is not last", "password: x", "  Qx7value\n", false},
      {"no separator at all", "password", "  Qx7value\n", false},
      {"an equals sign", "token =", "Qx7value\n", true},
      {"a key line holding other white space", "api_key = \u00a0", "  Qx7value\n", true},
      {"a value line holding other white space", "password:", "\u00a0Qx7 value\n", true},
      {"a vertical tab in the value", "password:", "  Qx7\vvalue\n", false},
  };
  for (const Rule* rule : rules) {
    for (const Case& c : cases) {
      EXPECT_EQ(rule->may_run_over(c.line, c.after), c.passes) << rule->legend << ": " << c.name;
    }
  }
}

// Every match of such a rule, at every place (the one walk's and those a
// walk begun elsewhere meets), passes its rule's test at the line whose
// line feed it runs over first, and a text that holds one passes the rule's
// test of whole texts (Rule::may_hold). Texts drawn part by part as a key's line
// and a value's are written, each part one of its forms or a near miss:
// indentation and list items, key names in their forms, quotes, escapes,
// separators, white space of either kind, blank lines and line ends of
// either kind, values of every shape the pattern reads.
TEST(LaterLineTest, NoMatchRunsOverALineItsRuleTurnsAway) {
  const std::vector<std::vector<std::string>> parts = {
      {"", "  ", "\t", "- ", "-  ", " - ", "x ", "\u00a0"},
      {"", "\"", "'", "\\\""},
      {"password", "api_token", "openai_api_key", "dbPassword", "secret_\u212Aey", "my token", "token.ttl"},
      {"", "\"", "'", "\\'"},
      {"", " ", "\t", "\u2003"},
      {":", "=", ": x", "", "::"},
      {"", " ", "\r", " \v", "\u00a0"},
      {"\n", "\n", "\n\n", "\n \n", "\n\n\n", "\r\n", "\n\u00a0\n"},
      {"", "  ", "\t", "\f", "\u00a0", "- "},
      {"", "\"", "'"},
      {"Qx7value", "/abc", "+", "+x", "-", "x", "Qx7 value", "Qx7\\:", "Qx7:", "a:b", "refresh()", "v;", "[SEC]",
       "Qx7\vv", "}", "\u00e9t\u00e9"},
      {"", "\"", "'", "\\\"", ","},
      {"", " ", "\r", "\u00a0", " x"},
      {"", "\n", "\nnext\n", "\npassword:\n  Qx7more\n"},
  };
  std::mt19937 rng(20261221);
  const std::vector<const Rule*> rules = rules_testing_lines();
  ASSERT_FALSE(rules.empty());
  size_t checked = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    for (const std::vector<std::string>& part : parts) text += part[rng() % part.size()];
    for (const Rule* rule : rules) {
      // The text-wide test a text passes before the rule reads it, from
      // the same line tests.
      ASSERT_TRUE(rule->may_hold != nullptr);
      ASSERT_TRUE(!rule->pattern.is_match(text) || rule->may_hold(text)) << rule->legend << ": " << text;
      for (size_t at = 0; at < text.size(); ++at) {
        const std::optional<regex::Match> m = rule->pattern.find_at(text, at);
        if (!m) break;
        if (m->start != at) continue;
        const size_t first = m->text.size() > 2 ? m->text.substr(1, m->text.size() - 2).find('\n') : std::string::npos;
        ASSERT_NE(first, std::string::npos) << rule->legend << ": " << text;
        const size_t line_feed = m->start + 1 + first;
        const size_t above = text.rfind('\n', line_feed - 1);
        const size_t line_start = above == std::string::npos ? 0 : above + 1;
        const std::string_view whole(text);
        ASSERT_TRUE(rule->may_run_over(whole.substr(line_start, line_feed - line_start), whole.substr(line_feed + 1)))
            << rule->legend << ": " << text;
        ++checked;
      }
    }
  }
  // The drawn texts hold matches, or the test would pass on nothing.
  EXPECT_GT(checked, 500u);
}

// A map of maps whose lines hold keys alone, most followed by another key,
// some by a value alone (next, past a blank line, quoted, after white space
// of another kind), some by a plain value of a key of their own: the
// passes that read only the lines whose test passes mask as one walk does,
// the whole-text pass in pieces of any size and a long text's masking in
// pieces and in stretches.
TEST(LaterLineTest, KeyAloneLinesMaskAsOneWalk) {
  const std::vector<std::string> units = {
      "password{n}:\n", "  api_token{n}:\n", "- db_password{n}:\n", "\"secret{n}\":\n", "openai_api_key{n}:\n",
      "password{n}:\n  Qx7Value{n}\n", "api_token{n}:\n\n  Qx7Spaced{n}\n", "secret{n} =\n  \"Qx7Quoted{n}\"\n",
      "password{n}:\n  type: string\n", "token{n}:\n  \u00a0Qx7AfterNbsp{n}\n", "api_key{n}:\n  Qx7\\:{n}\n",
      "password{n}:\r\n  Qx7Crlf{n}\r\n", "- api_key{n}:\n    Qx7ListValue{n}\n", "plain line {n}\n", "\n"};
  std::mt19937 rng(20261222);
  const auto drawn = [&](size_t bytes) { return testing::drawn_units(units, rng, bytes); };
  for (int round = 0; round < 40; ++round) {
    const std::string text = drawn(1000 + static_cast<size_t>(round) * 200);
    const std::string expected = across_lines_in_one_walk(text);
    ASSERT_EQ(mask_secrets_across_lines(text).value_or(text), expected) << text;
    const size_t bytes = 1 + rng() % 2048;
    ASSERT_EQ(mask_secrets_across_lines(text, on_three_threads, bytes).value_or(text), expected) << bytes << text;
  }
  const std::string text = drawn(size_t{3} << 20);
  const Redactor redactor;
  const std::string walked = redactor.redact(text);
  EXPECT_NE(walked, text);
  const std::string pieced = redactor.redact(text, on_three_threads);
  EXPECT_EQ(std::mismatch(walked.begin(), walked.end(), pieced.begin(), pieced.end()).first - walked.begin(),
            static_cast<std::ptrdiff_t>(walked.size()));
  EXPECT_EQ(pieced.size(), walked.size());
  std::string stretched;
  size_t copied = 0;
  ASSERT_TRUE(redactor.redact_in_stretches(text, on_three_threads, [&](size_t start, size_t end, std::string_view masked) {
    stretched.append(text, copied, start - copied).append(masked);
    copied = end;
    return true;
  }));
  stretched.append(text, copied);
  EXPECT_EQ(stretched.size(), walked.size());
  EXPECT_TRUE(stretched == walked);
}

}  // namespace
}  // namespace quellarix::core::redaction
