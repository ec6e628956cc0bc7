// What the whole-text pass makes of a text by its definition, for the tests
// that hold its pieced searches to it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/redaction/private_keys.hpp"
#include "core/redaction/rules.hpp"

namespace quellarix::core::redaction::testing {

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

}  // namespace quellarix::core::redaction::testing
