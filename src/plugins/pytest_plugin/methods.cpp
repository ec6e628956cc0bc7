#include "plugins/pytest_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/pytest_plugin/types.hpp"

namespace quellarix::plugins::pytest_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

const core::regex::Regex& result_re() {
  static const core::regex::Regex re(
      R"(^(?P<test>\S+::\S+)\s+(?P<status>PASSED|FAILED|SKIPPED|ERROR|XFAIL|XPASS|RERUN)\b)");
  return re;
}

const core::regex::Regex& xdist_result_re() {
  static const core::regex::Regex re(
      R"(^\[gw\d+\]\s+\[\s*\d+%\]\s+(?P<status>PASSED|FAILED|SKIPPED|ERROR|RERUN)\s+(?P<test>\S+::\S+))");
  return re;
}

const core::regex::Regex& summary_re() {
  static const core::regex::Regex re(
      R"((?i)(?P<count>\d+)\s+(?P<kind>failed|passed|skipped|error|errors|xfailed|xpassed|rerun|reruns|warnings?))");
  return re;
}

// "tests/test_a.py .F.s  [ 40%]" and, in quiet runs, "..F.s  [100%]".
const core::regex::Regex& progress_re() {
  static const core::regex::Regex re(R"(^(?:\S+\s+)?[.FEsxXR]+\s+\[\s*\d+%\]$)");
  return re;
}

// The rules pytest draws around its report sections.
const core::regex::Regex& section_re() {
  static const core::regex::Regex re(
      R"(^=+ (?:FAILURES|ERRORS|short test summary info|warnings summary) =+$)");
  return re;
}

// The closing line: "2 failed, 3 passed in 0.12s", inside a rule or not.
const core::regex::Regex& closing_re() {
  static const core::regex::Regex re(
      R"(^=*\s*(?:no tests ran|\d+ (?:failed|passed|skipped|deselected|xfailed|xpassed|errors?|warnings?|reruns?))"
      R"((?:, \d+ (?:failed|passed|skipped|deselected|xfailed|xpassed|errors?|warnings?|reruns?))*) in [\d.]+s\b)");
  return re;
}

// A line of the short test summary: "FAILED tests/a.py::test_x - reason".
const core::regex::Regex& summary_entry_re() {
  static const core::regex::Regex re(R"(^(?:FAILED|ERROR) \S+::\S+)");
  return re;
}

// Searched in an ASCII-lower-cased copy, so non-ASCII bytes never fold.
const core::regex::LiteralSet& detect_needles() {
  static const core::regex::LiteralSet set(
      {"pytest", "test session starts", "collected ", "short test summary info", "::test_"});
  return set;
}

constexpr std::string_view kCounterPrefix = "PYTEST: ";

struct Counters {
  uint64_t passed = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  uint64_t errors = 0;
  uint64_t xfail = 0;
  uint64_t xpass = 0;
  uint64_t reruns = 0;

  bool any_result() const { return passed || failed || skipped || errors || xfail || xpass; }
  bool any() const { return any_result() || reruns; }

  std::string line() const {
    std::string out = std::string(kCounterPrefix) + "passed=" + std::to_string(passed) + " failed=" + std::to_string(failed) +
                      " skipped=" + std::to_string(skipped) + " errors=" + std::to_string(errors) +
                      " xfail=" + std::to_string(xfail) + " xpass=" + std::to_string(xpass);
    if (reruns) out += " reruns=" + std::to_string(reruns);
    return out;
  }
};

void bump(uint64_t& counter, uint64_t by = 1) { counter = text::sat_add(counter, by); }

// Counts one result; failed, erroneous and rerun tests also join the
// failure list with their id.
void count_result(std::string_view status, std::string_view test, Counters& c, std::vector<std::string>& failures,
                  const core::dictionary_engine::DictionaryEngine& dict) {
  if (status == "PASSED") return bump(c.passed);
  if (status == "SKIPPED") return bump(c.skipped);
  if (status == "XFAIL") return bump(c.xfail);
  if (status == "XPASS") return bump(c.xpass);
  if (status == "FAILED") bump(c.failed);
  if (status == "ERROR") bump(c.errors);
  if (status == "RERUN") bump(c.reruns);
  failures.push_back(std::string(status) + " " + methods::compact_test_id(test, dict));
}

// The counts of the closing line: the last line with a summary count and
// " in " (the run time).
void read_final_summary(const std::vector<std::string_view>& lines, Counters& c) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find(" in ") == std::string_view::npos || !summary_re().is_match(*it)) continue;
    // The closing line counts every rerun; the rerun result lines seen
    // before are among them, not in addition to them.
    bool summary_reruns = false;
    for (const core::regex::Captures& m : summary_re().captures_all(*it)) {
      const uint64_t n = text::parse_u64(m.str("count")).value_or(0);
      const std::string kind = text::ascii_lower(m.str("kind"));
      if (kind == "passed") bump(c.passed, n);
      else if (kind == "failed") bump(c.failed, n);
      else if (kind == "skipped") bump(c.skipped, n);
      else if (kind == "error" || kind == "errors") bump(c.errors, n);
      else if (kind == "xfailed") bump(c.xfail, n);
      else if (kind == "xpassed") bump(c.xpass, n);
      else if (kind == "rerun" || kind == "reruns") {
        if (!summary_reruns) c.reruns = 0;
        summary_reruns = true;
        bump(c.reruns, n);
      }
    }
    return;
  }
}

// pytest prints its section notes inside a rule of dashes or equals signs
// ("----- generated xml file: /x.xml -----"); the words are what counts.
bool is_rule_byte(char c) { return c == '-' || c == '=' || c == ' '; }

std::string_view without_rule(std::string_view t) {
  while (!t.empty() && is_rule_byte(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_rule_byte(t.back())) t.remove_suffix(1);
  return t;
}

// "collected 6 items", also as verbose runs print it after the progress
// word: "collecting ... collected 6 items".
std::optional<std::string_view> collected_part(std::string_view line) {
  const std::string_view t = text::trim_start(line);
  if (t.starts_with("collected ")) return t;
  if (t.starts_with("collecting ")) {
    const size_t at = t.find(" collected ");
    if (at != std::string_view::npos) return t.substr(at + 1);
  }
  return std::nullopt;
}

// The counter line always reads "errors=", which would hide from
// keep_error_signal that an error line was dropped; so the check runs on the
// compacted text without it, and a line it finds lost goes back where it
// stood in the run. Only the lines that report an error are looked at: a
// passing test in "test_error_handling.py" reports none.
std::string keep_error_signal_beside_counters(std::string_view stripped, std::string compacted) {
  const size_t at = compacted.find(kCounterPrefix);
  if (at == std::string::npos) return compacted;
  const size_t eol = compacted.find('\n', at);
  std::string probe = compacted.substr(0, at);
  if (eol != std::string::npos) probe.append(compacted, eol + 1);
  const std::string picked = core::result_nets::lines_mentioning_error_signal(stripped);
  const std::optional<std::string_view> lost = kit::lost_error_signal(picked, probe);
  return lost ? kit::put_back_line(stripped, *lost, std::move(compacted)) : compacted;
}

// A line that only a pytest run prints.
bool is_run_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  if (t.empty()) return false;
  if (text::contains(text::ascii_lower(t), "test session starts")) return true;
  if (const std::optional<std::string_view> part = collected_part(t)) {
    const std::string_view count = part->substr(std::string_view("collected ").size());
    if (!count.empty() && count.front() >= '0' && count.front() <= '9') return true;
  }
  // Each pattern asked only where the line holds the literal or opening
  // every one of its matches holds.
  return (text::contains(t, "::") && result_re().is_match(t)) ||
         (t.starts_with("[gw") && xdist_result_re().is_match(t)) ||
         (t.ends_with("%]") && progress_re().is_match(t)) || (t.starts_with('=') && section_re().is_match(t)) ||
         ((t.starts_with("FAILED ") || t.starts_with("ERROR ")) && summary_entry_re().is_match(t)) ||
         (text::contains(t, " in ") && closing_re().is_match(t));
}


}  // namespace

namespace methods {

std::optional<RunSpan> find_run(const std::vector<std::string_view>& lines) {
  std::optional<RunSpan> span;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!is_run_line(lines[i])) continue;
    if (!span) span = RunSpan{i, i};
    span->last = i;
  }
  return span;
}

bool is_pytest_run(std::string_view input) {
  // Only the run's first and last lines matter: the lines are read from the
  // front to the first, then from the back to the last, and the lines
  // between them are never asked. Either walk stops once the non-blank
  // lines around the run are too many.
  const std::vector<std::string_view> lines = text::split_lines(input);
  size_t around = 0;
  size_t first = 0;
  for (;; ++first) {
    if (first == lines.size()) return false;
    if (is_run_line(lines[first])) break;
    if (!text::is_blank(lines[first]) && ++around > kMaxLinesAroundRun) return false;
  }
  // The first run line ends the walk back at the latest.
  for (size_t last = lines.size() - 1; !is_run_line(lines[last]); --last) {
    if (!text::is_blank(lines[last]) && ++around > kMaxLinesAroundRun) return false;
  }
  return true;
}

std::string compact_pytest_slice(std::string_view input, const core::dictionary_engine::DictionaryEngine& dict) {
  if (is_pytest_run(input)) return compact_pytest(input, dict);
  const std::vector<std::string_view> pieces = text::split_lines_keep_ends(input);
  std::vector<std::string_view> lines;
  lines.reserve(pieces.size());
  for (std::string_view piece : pieces) lines.push_back(text::split_line_end(piece).content);
  const std::optional<RunSpan> span = find_run(lines);
  if (!span) return std::string(input);
  // The pieces view `input` in order, so each part is one cut of it.
  const auto offset = [&](size_t piece) {
    return piece < pieces.size() ? static_cast<size_t>(pieces[piece].data() - input.data()) : input.size();
  };
  const std::string_view before = input.substr(0, offset(span->first));
  const std::string_view run_piece = input.substr(offset(span->first), offset(span->last + 1) - offset(span->first));
  const std::string_view after = input.substr(offset(span->last + 1));
  const std::string_view run_end = text::split_line_end(pieces[span->last]).end;
  const std::string_view run = run_piece.substr(0, run_piece.size() - run_end.size());

  std::string out(before);
  out.append(compact_pytest(run, dict));
  out.append(run_end);
  out.append(after);
  return out;
}

std::string compact_test_id(std::string_view id, const core::dictionary_engine::DictionaryEngine& dict) {
  const size_t sep = id.find("::");
  if (sep == std::string_view::npos) return std::string(id);
  return dict.add_path_layered(id.substr(0, sep)) + "::" + std::string(id.substr(sep + 2));
}

std::string compact_pytest(std::string_view input, const core::dictionary_engine::DictionaryEngine& dict) {
  kit::LineList out;
  kit::push_anchor(out, input);
  const std::vector<std::string_view> lines = text::split_lines(input);

  std::optional<std::string> collected;
  for (std::string_view line : lines) {
    if (const std::optional<std::string_view> part = collected_part(line)) {
      collected = kit::compact_spaces(*part);
      break;
    }
  }

  Counters counters;
  std::vector<std::string> notes;
  // The failing tests by name, all of them, and the assertion details, which
  // fill what the names leave of the cap.
  std::vector<std::string> names;
  std::vector<std::string> details;
  for (std::string_view line : lines) {
    const std::string_view t = text::trim(line);
    const std::string low = text::ascii_lower(t);
    std::optional<core::regex::Captures> m;
    if (text::contains(t, "::") && (m = result_re().captures(t))) {
      count_result(m->str("status"), m->str("test"), counters, names, dict);
    } else if (std::optional<core::regex::Captures> x;
               t.starts_with("[gw") && (x = xdist_result_re().captures(t))) {
      count_result(x->str("status"), x->str("test"), counters, names, dict);
    } else if (t.starts_with("FAILED ") || t.starts_with("ERROR ")) {
      // The name alone, once: names come before the details, while the
      // whole line, reason included, stands after them in the run, where
      // the core keeps it when the name and the details do not hold its
      // words. Written whole up here, it would stand out of the run's order.
      std::string name = kit::compact_spaces(t.substr(0, t.find(" - ")));
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    } else if ((text::contains(low, "created:") && text::contains(low, "worker")) ||
               text::contains(low, "scheduling tests via")) {
      notes.push_back("XDIST: " + kit::compact_spaces(t));
    } else if (without_rule(low).starts_with("generated xml file:")) {
      notes.push_back("JUNITXML: " + kit::compact_spaces(without_rule(t)));
    } else if (text::contains(low, "--junitxml") || text::contains(low, "junitxml=")) {
      notes.push_back("JUNITXML: " + kit::compact_spaces(t));
    } else if (t.starts_with("TOTAL ") && text::contains(t, "%")) {
      notes.push_back("COVERAGE: " + kit::compact_spaces(t));
    } else if (text::contains(low, "coverage failure") || text::contains(low, "required test coverage") ||
               text::contains(low, "failed to generate report")) {
      names.push_back(kit::compact_spaces(t));
    } else if (t.starts_with("E   ") || t.starts_with(">") || text::contains(t, "AssertionError") ||
               text::contains(t, "ModuleNotFoundError") || text::contains(t, "FixtureLookupError")) {
      if (details.size() < kMaxFailures) details.push_back(kit::compact_spaces(t));
    }
  }
  if (!counters.any_result()) read_final_summary(lines, counters);

  if (collected) out.push_back(std::move(*collected));
  if (counters.any()) out.push_back(counters.line());
  for (size_t i = 0; i < notes.size() && i < kMaxNotes; ++i) out.push_back(std::move(notes[i]));
  for (std::string& name : names) out.push_back(std::move(name));
  for (size_t i = 0; i < details.size() && names.size() + i < kMaxFailures; ++i) out.push_back(std::move(details[i]));
  return kit::fallback_if_anchor_only(std::move(out), input);
}

}  // namespace methods

// detect's first test: its needles in the ASCII-lowered text.
core::plugin::DetectGate PytestPlugin::gate() const {
  return {.literals = {"pytest", "test session starts", "collected ", "short test summary info", "::test_"}};
}

core::plugin::Detection PytestPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (!detect_needles().contains_any(text::ascii_lower(slice.content))) return std::nullopt;
  // The runner's name alone (a CI log that calls it, a transcript that runs
  // it among other commands) does not make the text a run.
  if (!methods::is_pytest_run(slice.content)) return std::nullopt;
  return 0.9f;
}

core::plugin::CompressResult PytestPlugin::compress(const core::text_slicer::Slice& slice,
                                                    const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  return kit::compress_with_compactor(kName, slice, [&dict](std::string_view stripped) {
    return keep_error_signal_beside_counters(stripped, methods::compact_pytest_slice(stripped, dict));
  });
}

}  // namespace quellarix::plugins::pytest_plugin
