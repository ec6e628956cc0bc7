// SARIF logs: one JSON document of runs, each with its tool, invocations
// and results, read into counts and a bounded sample of findings.
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json/reader.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/artifact_summary_plugin/methods.hpp"

namespace quellarix::plugins::artifact_summary_plugin::methods {
namespace {

namespace text = core::text;
using core::json::Value;

// Limits the finding lines only; read_result goes on counting results, levels and rules beyond it.
constexpr size_t kMaxFindings = 12;
constexpr size_t kMaxFailedCommands = 3;
constexpr size_t kTopRules = 6;
constexpr size_t kCommandBytes = 260;
constexpr size_t kFindingMessageBytes = 180;

// The member of an object named `key`; the last one when the name repeats,
// as the project's JSON trees keep it.
std::optional<Value> member(Value object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  std::optional<Value> found;
  // There is no early exit on a match: going on to the end is what makes the last duplicate win,
  // so {"a":1,"a":2} gives 2 for "a".
  for (Value v : object.children()) {
    if (v.key() == key) found = v;
  }
  return found;
}

// The value at a path of member names ("/tool/driver/name" as
// {"tool", "driver", "name"}).
std::optional<Value> at(Value v, std::initializer_list<std::string_view> path) {
  std::optional<Value> cur = v;
  for (std::string_view key : path) {
    cur = member(*cur, key);
    if (!cur) return std::nullopt;
  }
  return cur;
}

// A value of another type counts as absent, like a missing member, so callers need one fallback
// for both. They copy the view into strings of their own, since the summary outlives the parsed
// document.
std::optional<std::string_view> string_at(Value v, std::initializer_list<std::string_view> path) {
  const std::optional<Value> found = at(v, path);
  if (!found || !found->is_string()) return std::nullopt;
  return found->text();
}

// A JSON integer without sign, fraction or exponent that fits 64 bits.
std::optional<uint64_t> line_number(Value v) {
  if (!v.is_number() || !v.is_integer() || v.text().starts_with('-')) return std::nullopt;
  return text::parse_u64(v.text());
}

void read_tool(Value run, SarifSummary& summary) {
  const std::optional<std::string_view> name = string_at(run, {"tool", "driver", "name"});
  if (!name) return;
  // Several runs of one tool give one entry. The linear search keeps the order of first
  // appearance, which a sorted set would lose.
  if (std::find(summary.tools.begin(), summary.tools.end(), *name) == summary.tools.end()) {
    summary.tools.emplace_back(*name);
  }
}

void read_invocations(Value run, SarifSummary& summary) {
  const std::optional<Value> invocations = member(run, "invocations");
  if (!invocations || !invocations->is_array()) return;
  for (Value inv : invocations->children()) {
    const std::optional<Value> success = member(inv, "executionSuccessful");
    // Only a literal false is a failure. A missing flag, or one of another type, counts as ok.
    if (!success || success->type() != core::json::Type::False) {
      summary.invocations_ok = text::sat_add(summary.invocations_ok, 1);
      continue;
    }
    summary.invocations_failed = text::sat_add(summary.invocations_failed, 1);
    // Counted first, capped second: five failures give invocations_failed 5 and at most three
    // commands. A failure without a commandLine string takes up none of the three places.
    if (summary.failed_commands.size() >= kMaxFailedCommands) continue;
    if (const std::optional<std::string_view> cmd = string_at(inv, {"commandLine"})) {
      summary.failed_commands.emplace_back(*cmd);
    }
  }
}

void count_level(std::string_view level, SarifSummary& summary) {
  // An unfamiliar level goes to warning, so each result lands in one of the four counters; "info"
  // counts as a warning though its finding line still says level=info. The conditional yields a
  // reference to the chosen field, which the last line updates in place.
  uint64_t& slot = level == "error" ? summary.error
                   : level == "note" ? summary.note
                   : level == "none" ? summary.none
                                     : summary.warning;
  slot = text::sat_add(slot, 1);
}

void read_location(Value result, SarifFinding& finding) {
  finding.location = "?";
  const std::optional<Value> locations = member(result, "locations");
  if (!locations || !locations->is_array() || locations->size() == 0) return;
  const Value first = *locations->children().begin();
  if (const std::optional<std::string_view> uri =
          string_at(first, {"physicalLocation", "artifactLocation", "uri"})) {
    finding.location = std::string(*uri);
  }
  // Read independently of the address: with a start line of 12 but no uri, the finding shows
  // "?:12".
  if (const std::optional<Value> line = at(first, {"physicalLocation", "region", "startLine"})) {
    finding.line = line_number(*line);
  }
}

void read_result(Value result, SarifSummary& summary) {
  // A result that is not an object still counts: each lookup fails and the defaults apply, making
  // it a warning of rule "unknown".
  summary.results = text::sat_add(summary.results, 1);
  SarifFinding finding;
  // count_level compares with lower-case names, so the lowering has to happen first; "Error" would
  // otherwise count as a warning.
  finding.level = text::ascii_lower(string_at(result, {"level"}).value_or("warning"));
  count_level(finding.level, summary);
  finding.rule = std::string(string_at(result, {"ruleId"}).value_or("unknown"));
  // Found or inserted once; the count saturates like every other.
  auto [it, inserted] = summary.rule_counts.try_emplace(finding.rule, 0);
  (void)inserted;
  it->second = text::sat_add(it->second, 1);
  // The counting is done by now, so from the 13th result on only the message and location work is
  // skipped.
  if (summary.findings.size() >= kMaxFindings) return;
  std::optional<std::string_view> message = string_at(result, {"message", "text"});
  if (!message) message = string_at(result, {"message", "markdown"});
  finding.message = infra_tools_common::compact_spaces(message.value_or(""));
  read_location(result, finding);
  summary.findings.push_back(std::move(finding));
}

// Starts with a blank because it is appended straight to the tools field. Two ok and one failed
// give " inv=3 exec=fail:1"; no invocations give nothing.
std::string invocation_suffix(const SarifSummary& summary) {
  const uint64_t total = text::sat_add(summary.invocations_ok, summary.invocations_failed);
  if (summary.invocations_failed > 0) return fmt::format(" inv={} exec=fail:{}", total, summary.invocations_failed);
  if (total > 0) return fmt::format(" inv={} exec=ok", total);
  return {};
}

std::string joined_tools(const std::vector<std::string>& tools) {
  if (tools.empty()) return "?";
  std::string out;
  for (size_t i = 0; i < tools.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += tools[i];
  }
  return out;
}

std::string top_rules(const SarifSummary& summary) {
  std::vector<std::pair<std::string_view, uint64_t>> rules(summary.rule_counts.begin(),
                                                           summary.rule_counts.end());
  // The map is in identifier order already; a stable sort by count keeps it
  // among equal counts.
  std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (size_t i = 0; i < rules.size() && i < kTopRules; ++i) {
    if (i > 0) out.push_back(',');
    out += fmt::format("{}={}", rules[i].first, rules[i].second);
  }
  return out;
}

}  // namespace

bool looks_like_sarif(std::string_view lowered) {
  return text::contains(lowered, "\"runs\"") && text::contains(lowered, "\"tool\"") &&
         text::contains(lowered, "\"results\"") &&
         (text::contains(lowered, "sarif") || text::contains(lowered, "\"ruleid\""));
}

std::optional<SarifSummary> parse_sarif(std::string_view text) {
  core::json::Result<core::json::Document> doc = core::json::Document::parse(text);
  // The whole text has to be one JSON document, so a log with other lines around it gives no
  // summary.
  if (!doc) return std::nullopt;
  const std::optional<Value> runs = member(doc.value().root(), "runs");
  if (!runs || !runs->is_array()) return std::nullopt;
  SarifSummary summary;
  summary.runs = runs->size();
  for (Value run : runs->children()) {
    read_tool(run, summary);
    read_invocations(run, summary);
    const std::optional<Value> results = member(run, "results");
    // A run without a results array has already added its tool and invocations by this point.
    if (!results || !results->is_array()) continue;
    for (Value result : results->children()) read_result(result, summary);
  }
  return summary;
}

void render_sarif_summary(const SarifSummary& summary, LineList& lines) {
  lines.push_back(fmt::format("SARIF|SUMMARY|runs={} results={} error={} warning={} note={} none={} tools={}{}",
                              summary.runs, summary.results, summary.error, summary.warning, summary.note,
                              summary.none, joined_tools(summary.tools), invocation_suffix(summary)));
  for (const std::string& cmd : summary.failed_commands) {
    lines.push_back("!SARIF|EXEC|cmd=" + truncate(one_line(cmd), kCommandBytes));
  }
  for (const SarifFinding& f : summary.findings) {
    const std::string line = f.line ? fmt::format(":{}", *f.line) : std::string();
    lines.push_back(fmt::format("!SARIF|RESULT|level={} rule={} loc={}{} msg={}", f.level, f.rule, f.location,
                                line, truncate(one_line(f.message), kFindingMessageBytes)));
  }
  // rule_counts is empty only when no result was read, since a result without a ruleId counts
  // under "unknown".
  if (!summary.rule_counts.empty()) lines.push_back("SARIF|RULES|" + top_rules(summary));
}

}  // namespace quellarix::plugins::artifact_summary_plugin::methods
