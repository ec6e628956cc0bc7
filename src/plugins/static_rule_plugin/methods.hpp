// The rule engine of the static rule plugin, one step a function: running the
// compiled sections over a text, and turning the counters and kept lines
// into a summary or a filled template.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/static_rule_plugin/plugin.hpp"

namespace quellarix::plugins::static_rule_plugin::methods {

// What the sections made of one text: totals by counter name (counters of
// the same name add up, saturating at the 64-bit limits) and the kept lines
// as "[{section}] {line}", grouped by section in section order.
struct RuleOutcome {
  std::map<std::string, int64_t> counters;
  std::vector<std::string> kept;

  bool empty() const { return counters.empty() && kept.empty(); }
};

// Each section reads every line of the text on its own, starting closed.
RuleOutcome run_sections(const std::vector<CompiledSection>& sections, std::string_view text);

// The kept lines joined with "\n", none after the last.
std::string body_of(const RuleOutcome& outcome);

// Without a template: "$SR|" and the "name=total" entries in byte order,
// joined by one blank, then "\n" and the body when there is one; the body
// alone when there are no counters.
std::string render_summary(const RuleOutcome& outcome);

// The template with "{body}" and every "{name}" of a counter replaced, in one
// scan of the template: the body and the totals are inserted as they are and
// never scanned again, so a kept line that happens to hold "{name}" comes out
// as written. Where several names fit at one place the longest wins, "body"
// before a counter of that name. Other braces stay.
std::string fill_template(std::string_view templ, const RuleOutcome& outcome);

// The whole rewrite: nothing when the rules counted and kept nothing,
// otherwise the filled template or the summary. A failure the rewrite no
// longer mentions is added back, and an empty rewrite of a non-empty text
// gives the text.
std::optional<std::string> apply_rules(const std::vector<CompiledSection>& sections,
                                       const std::optional<std::string>& templ, std::string_view text);

}  // namespace quellarix::plugins::static_rule_plugin::methods
