/*
 * Runs pattern rules over the lines of a text and renders what they counted and kept. The
 * constructor compiles the configured sections once; compress hands them with the text to
 * apply_rules, which calls run_sections and then fill_template or render_summary. One RuleOutcome
 * passes through all sections, so equal counter names share a total across sections while kept
 * lines pile up section by section. An outcome with neither counters nor kept lines comes back as
 * nullopt, and compress then passes the text on.
 */
#include "plugins/static_rule_plugin/methods.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::static_rule_plugin {
namespace methods {
namespace {

using core::regex::Regex;

bool any_matches(const std::vector<Regex>& patterns, std::string_view line) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const Regex& re) { return re.is_match(line); });
}

// Addition can overflow only when both operands have the same sign, so the sign of b alone tells
// which limit was crossed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the
// minimum.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The number a summing aggregate adds for a line: its pattern's first group,
// read as an optional sign and decimal digits; nothing when the pattern is
// absent or misses, the group is missing or did not take part, or the
// capture is no such number.
std::optional<int64_t> summed_value(const CompiledAggregate& aggregate, std::string_view line) {
  if (!aggregate.pattern || aggregate.pattern->group_count() < 1) return std::nullopt;
  const std::optional<core::regex::Captures> caps = aggregate.pattern->captures(line);
  if (!caps) return std::nullopt;
  const std::optional<std::string_view> group = caps->get(1);
  if (!group) return std::nullopt;
  return core::text::parse_i64(*group);
}

void count_line(const CompiledSection& section, std::string_view line, RuleOutcome& outcome) {
  for (const CompiledAggregate& aggregate : section.aggregates) {
    if (aggregate.sum) {
      if (const std::optional<int64_t> value = summed_value(aggregate, line)) {
        // operator[] creates the counter at 0, so it must run only after a number was read:
        // RuleOutcome::empty takes a present counter as a result. A captured "0" does create the
        // entry and shows up as "name=0".
        int64_t& total = outcome.counters[aggregate.name];
        total = saturating_add(total, *value);
      }
    } else if (!aggregate.pattern || aggregate.pattern->is_match(line)) {
      int64_t& total = outcome.counters[aggregate.name];
      total = saturating_add(total, 1);
    }
  }
}

// Discard is tested first and so beats keep; with an empty keep list, each line that is not
// discarded is kept. Counting is separate: run_section calls count_line beforehand, so a discarded
// line still adds to the counters.
void keep_line(const CompiledSection& section, std::string_view line, RuleOutcome& outcome) {
  if (any_matches(section.discard, line)) return;
  if (!section.keep.empty() && !any_matches(section.keep, line)) return;
  std::string kept;
  // The 3 extra bytes are the two brackets and the blank.
  kept.reserve(section.name.size() + line.size() + 3);
  kept.append("[").append(section.name).append("] ").append(line);
  outcome.kept.push_back(std::move(kept));
}

// Walks the lines as an open/closed switch. The lines that open and close the section are neither
// counted nor kept: for the lines enter, x, y, exit, z only x and y are processed. A section may
// open again later, and without an exit pattern it stays open to the end of the text.
void run_section(const CompiledSection& section, const std::vector<std::string_view>& lines,
                 RuleOutcome& outcome) {
  bool open = false;
  for (std::string_view line : lines) {
    if (!open) {
      open = section.enter && section.enter->is_match(line);
      continue;
    }
    // Exit is tested ahead of the line filter, so a closing line takes effect even when the filter
    // would reject it.
    if (section.exit && section.exit->is_match(line)) {
      open = false;
      continue;
    }
    if (section.line_filter && !section.line_filter->is_match(line)) continue;
    count_line(section, line, outcome);
    keep_line(section, line, outcome);
  }
}

}  // namespace

RuleOutcome run_sections(const std::vector<CompiledSection>& sections, std::string_view text) {
  RuleOutcome outcome;
  const std::vector<std::string_view> lines = core::text::split_lines(text);
  for (const CompiledSection& section : sections) run_section(section, lines, outcome);
  return outcome;
}

std::string body_of(const RuleOutcome& outcome) {
  std::string body;
  for (size_t i = 0; i < outcome.kept.size(); ++i) {
    if (i > 0) body.push_back('\n');
    body.append(outcome.kept[i]);
  }
  return body;
}

std::string render_summary(const RuleOutcome& outcome) {
  std::string body = body_of(outcome);
  if (outcome.counters.empty()) return body;
  std::vector<std::string> entries;
  entries.reserve(outcome.counters.size());
  for (const auto& [name, total] : outcome.counters) entries.push_back(name + "=" + std::to_string(total));
  // The map is ordered by bare name, which can differ from the order of the finished entries: "a"
  // comes before "a-b" in the map, but "a-b=2" sorts before "a=1" because '-' is below '='.
  std::sort(entries.begin(), entries.end());
  std::string out = "$SR|";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(entries[i]);
  }
  if (!body.empty()) out.append("\n").append(body);
  return out;
}

std::string fill_template(std::string_view templ, const RuleOutcome& outcome) {
  static constexpr std::string_view kBody = "body";
  const std::string body = body_of(outcome);
  // True when "{name}" stands at `at` in the template.
  const auto placed_at = [&](size_t at, std::string_view name) {
    // The size test has to come before the index on the next line, which would otherwise read past
    // the end for a template such as "{body" with no closing brace.
    return templ.substr(at + 1, name.size()) == name && templ.size() > at + 1 + name.size() &&
           templ[at + 1 + name.size()] == '}';
  };
  std::string out;
  out.reserve(templ.size() + body.size());
  // Everything before this offset has been written to out or replaced. With "n={err}" and err at
  // 3, the brace is at 2, "n=" and "3" are appended, and copied becomes 2 + 3 + 2 = 7, the end of
  // the template.
  size_t copied = 0;
  for (size_t at = templ.find('{'); at != std::string_view::npos; at = templ.find('{', at + 1)) {
    // A counter name may itself contain '{'; such a brace lies inside a placeholder already
    // replaced and must not start another one.
    if (at < copied) continue;
    std::string_view best;
    std::string value;
    bool found = false;
    if (placed_at(at, kBody)) {
      best = kBody;
      value = body;
      found = true;
    }
    for (const auto& [name, total] : outcome.counters) {
      // Several names fit only when one contains '}': at "{a}b}" both "a" and "a}b" do, and the
      // longer is taken. The strict comparison lets the body win a tie.
      if (placed_at(at, name) && (!found || name.size() > best.size())) {
        best = name;
        value = std::to_string(total);
        found = true;
      }
    }
    // Nothing is copied here; the brace stays in the pending stretch and goes out with the next
    // append. This also holds for a counter that never counted, as it is not in the map.
    if (!found) continue;
    out.append(templ.substr(copied, at - copied)).append(value);
    copied = at + best.size() + 2;
  }
  out.append(templ.substr(copied));
  return out;
}

std::optional<std::string> apply_rules(const std::vector<CompiledSection>& sections,
                                       const std::optional<std::string>& templ, std::string_view text) {
  if (sections.empty()) return std::nullopt;
  const RuleOutcome outcome = run_sections(sections, text);
  // Tested before rendering, so a template's fixed text is not emitted when no rule produced
  // anything.
  if (outcome.empty()) return std::nullopt;
  std::string rewrite = templ ? fill_template(*templ, outcome) : render_summary(outcome);
  rewrite = infra_tools_common::keep_error_signal(text, std::move(rewrite));
  // Comes last, so that emptiness is judged on the final rewrite, after any failure was added
  // back.
  return infra_tools_common::unless_emptied(text, std::move(rewrite));
}

}  // namespace methods

// ---- Construction ----------------------------------------------------------------

namespace {

using core::regex::Regex;

std::optional<Regex> compile_optional(const std::optional<std::string>& source) {
  if (!source) return std::nullopt;
  return Regex::compile(*source);
}

std::vector<Regex> compile_list(const std::vector<std::string>& sources) {
  std::vector<Regex> compiled;
  compiled.reserve(sources.size());
  for (const std::string& source : sources) {
    if (std::optional<Regex> re = Regex::compile(source)) compiled.push_back(std::move(*re));
  }
  return compiled;
}

}  // namespace

// compiled_ is built from config_, not from the parameter, which has been moved from by then. This
// relies on config_ being declared before compiled_ in the class.
SimpleRulePlugin::SimpleRulePlugin(StaticRuleConfig config)
    : config_(std::move(config)), compiled_(compile_sections(config_.sections)) {}

std::vector<CompiledSection> SimpleRulePlugin::compile_sections(const std::vector<RuleSection>& sections) {
  std::vector<CompiledSection> compiled;
  compiled.reserve(sections.size());
  for (const RuleSection& section : sections) {
    CompiledSection c;
    c.name = section.name;
    c.keep = compile_list(section.keep);
    c.discard = compile_list(section.discard);
    for (const AggregateRule& aggregate : section.aggregates) {
      c.aggregates.push_back(CompiledAggregate{aggregate.name, compile_optional(aggregate.pattern), aggregate.sum});
    }
    c.enter = Regex::compile(section.enter);
    c.exit = compile_optional(section.exit);
    c.line_filter = compile_optional(section.line_filter);
    compiled.push_back(std::move(c));
  }
  return compiled;
}

// ---- Detection ----------------------------------------------------------------

// The sections' own enter and keep patterns; with no section the gate is
// open, and detect costs nothing.
core::plugin::DetectGate SimpleRulePlugin::gate() const {
  // Lists the same patterns that detect tries, so a change to one has to be made in the other.
  core::plugin::DetectGate gate;
  for (const CompiledSection& section : compiled_) {
    if (section.enter) gate.patterns.push_back(section.enter->pattern());
    for (const Regex& keep : section.keep) gate.patterns.push_back(keep.pattern());
  }
  return gate;
}

// Sections are tried in order and the first hit decides: a keep match in the first section returns
// 0.45 even if a later section's enter pattern would match. Patterns are searched in the whole
// slice, not line by line as in run_section, so a detected text may still yield nothing, for
// instance when the enter line is its last.
core::plugin::Detection SimpleRulePlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view t = slice.content;
  for (const CompiledSection& section : compiled_) {
    if (section.enter && section.enter->is_match(t)) return kEnterConfidence;
    for (const Regex& keep : section.keep) {
      if (keep.is_match(t)) return kKeepConfidence;
    }
  }
  return std::nullopt;
}

// ---- Compression ----------------------------------------------------------------

core::plugin::CompressResult SimpleRulePlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  std::optional<std::string> rewrite = methods::apply_rules(compiled_, config_.template_text, slice.content);
  if (!rewrite) {
    // The rules produced nothing: the text passes, credited to no plugin.
    core::plugin::CompressResult result;
    result.tokens.push_back(core::compression::Token::text_owned(std::string(slice.content)));
    return result;
  }
  return infra_tools_common::text_result(kName, std::move(*rewrite));
}

}  // namespace quellarix::plugins::static_rule_plugin
