// What the whole-text pass makes of a text by its definition, for the tests
// that hold its pieced searches to it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/redaction/private_keys.hpp"
#include "core/redaction/rules.hpp"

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

}  // namespace quellarix::core::redaction::testing
