// The declarative rules: sections and counters as written, and their compiled form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::static_rule_plugin {

// ---- Configuration (pattern sources) ----------------------------------------------

struct AggregateRule {
  std::string name;                    // the counter's name
  std::optional<std::string> pattern;  // absent: every processed line counts
  bool sum = false;                    // add the first group's number instead of 1
};

struct RuleSection {
  std::string name;  // tag of the kept lines
  std::string enter;
  std::vector<std::string> keep;     // when not empty, only matching lines are kept
  std::vector<std::string> discard;  // a matching line is never kept
  std::vector<AggregateRule> aggregates;
  std::optional<std::string> exit;
  std::optional<std::string> line_filter;  // while open, only matching lines are looked at
};

struct StaticRuleConfig {
  std::vector<RuleSection> sections;
  std::optional<std::string> template_text;  // "{body}" and "{counter}" placeholders
};

// ---- Compiled form ------------------------------------------------------------------
// A source that does not compile is left out of its list, or leaves its
// single pattern absent; a section without an enter pattern never opens.

struct CompiledAggregate {
  std::string name;
  std::optional<core::regex::Regex> pattern;
  bool sum = false;
};

struct CompiledSection {
  std::string name;
  std::vector<core::regex::Regex> keep;
  std::vector<core::regex::Regex> discard;
  std::vector<CompiledAggregate> aggregates;
  std::optional<core::regex::Regex> enter;
  std::optional<core::regex::Regex> exit;
  std::optional<core::regex::Regex> line_filter;
};

}  // namespace quellarix::plugins::static_rule_plugin
