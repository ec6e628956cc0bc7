// What the whole-text pass makes of a text by its definition, for the tests
// that hold its pieced searches to it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/redaction/private_keys.hpp"
#include "core/redaction/redactor.hpp"
#include "core/redaction/rules.hpp"
#include "three_threads.hpp"

namespace quellarix::core::redaction::testing {

// Runs the pieces of a text last to first: what one piece finds must not
// lean on the pieces before it having run.
inline const regex::RunEach kBackwards = [](size_t count, const std::function<void(size_t)>& work) {
  for (size_t i = count; i-- > 0;) work(i);
};

// The private keys, then each rule whose matches may hold a line feed in
// one walk over the whole text, with nothing in front, masking the matches
// that run over one.
inline std::string across_lines_in_one_walk(std::string text) {
  text = mask_private_keys(text).value_or(text);
  const std::span<const Rule> rules = builtin_rules();
  for (size_t i = 1; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (!rule.pattern.may_match_line_feed()) continue;
    text = rule.pattern.replace_all_with(text, [&](const regex::Captures& c) {
      const std::string_view match = c.str(0);
      const bool across = match.size() > 2 && match.substr(1, match.size() - 2).find('\n') != std::string_view::npos;
      return across ? mask_match(rule, c) : std::string(match);
    });
  }
  return text;
}

// A text of whole units, the fewest that reach `bytes`, each drawn from
// `units` by `rng` with "{n}" in it replaced by its number: a secret's
// units each their own value, beside the units that hold none.
template <typename Rng>
std::string drawn_units(const std::vector<std::string>& units, Rng& rng, size_t bytes) {
  std::string text;
  for (size_t n = 0; text.size() < bytes; ++n) {
    std::string unit = units[rng() % units.size()];
    for (size_t at = unit.find("{n}"); at != std::string::npos; at = unit.find("{n}")) {
      unit.replace(at, 3, std::to_string(n));
    }
    text += unit;
  }
  return text;
}

// The first rule over lines (one with a test of a line, Rule::may_run_over)
// that masks `text`; none when the table lost it.
inline const Rule* rule_over_lines_masking(const std::string& text) {
  for (const Rule& rule : builtin_rules()) {
    if (rule.may_run_over == nullptr || !rule.pattern.is_match(text)) continue;
    const std::optional<regex::Captures> c = rule.pattern.captures(text);
    if (c && mask_match(rule, *c) != c->str(0)) return &rule;
  }
  return nullptr;
}

// The matches of `rule` in `text` that a walk begun at each of its bytes
// finds starting there, each given to `visit` with the line whose line feed
// it runs over first (without it) and the text after that line feed: the
// places a rule's test of a line (Rule::may_run_over) must let through.
// Returns how many there were.
template <typename Visit>
size_t for_each_match_over_lines(const Rule& rule, std::string_view text, Visit&& visit) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const std::optional<regex::Match> m = rule.pattern.find_at(text, at);
    if (!m) break;
    if (m->start != at) continue;
    const size_t line_feed = text.find('\n', m->start);
    EXPECT_LT(line_feed + 1, m->end) << text;
    if (line_feed + 1 >= m->end) continue;
    visit(text.substr(m->start, line_feed - m->start), text.substr(line_feed + 1),
          text.substr(m->start, m->end - m->start));
    ++count;
  }
  return count;
}

// Texts drawn from `units` by `rng` (drawn_units), `rounds` of them from 1000
// bytes up by `step`: the whole-text pass, and the pass in pieces of any size
// on three threads, mask each as one walk does; and a long one (1 MiB),
// which the rules change, masked in pieces on three threads as in one walk.
template <typename Rng>
void expect_masked_as_one_walk(const std::vector<std::string>& units, Rng& rng, int rounds, size_t step) {
  const auto drawn = [&](size_t bytes) { return drawn_units(units, rng, bytes); };
  for (int round = 0; round < rounds; ++round) {
    const std::string text = drawn(1000 + static_cast<size_t>(round) * step);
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

}  // namespace quellarix::core::redaction::testing
