// The surefire step and the closing build summary: a test section folds to
// its totals and failed tests, the whole log to one "[MAVEN] BUILD" line.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/maven_plugin/line_terms.hpp"
#include "plugins/maven_plugin/patterns.hpp"
#include "plugins/maven_plugin/plugin.hpp"

namespace quellarix::plugins::maven_plugin {
namespace {

namespace text = core::text;
using core::regex::Captures;

constexpr std::string_view kBanner = "T E S T S";

struct Totals {
  uint64_t run = 0;
  uint64_t failures = 0;
  uint64_t errors = 0;
  uint64_t skipped = 0;

  static Totals of(const Captures& caps) {
    return {terms::field_number<uint64_t>(caps.str("run")), terms::field_number<uint64_t>(caps.str("failures")),
            terms::field_number<uint64_t>(caps.str("errors")), terms::field_number<uint64_t>(caps.str("skipped"))};
  }
};

constexpr std::string_view kListHeads[] = {"Failed tests:", "Errors:", "Failures:"};

// The head of a failed-test list: the part after its word, which older
// surefire versions fill with the first entry. Nothing for another line.
std::optional<std::string_view> failure_list_head(std::string_view line) {
  for (std::string_view head : kListHeads) {
    const size_t at = line.find(head);
    if (at != std::string_view::npos) return text::trim(line.substr(at + head.size()));
  }
  return std::nullopt;
}

// A list entry: the line trimmed, without leading "[INFO]" tags.
std::string_view list_item(std::string_view line) {
  std::string_view item = text::trim(line);
  while (item.starts_with(terms::kInfo)) item.remove_prefix(terms::kInfo.size());
  return text::trim(item);
}

// A line of the report surefire prints under a failed test: the exception
// line, its frames, "Caused by:" lines, "... 3 more". Untagged and not blank.
bool is_report_line(std::string_view line) { return !line.starts_with('[') && !core::text::is_blank(line); }

bool is_frame_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  return t.starts_with("at ") || t.starts_with("...");
}

// The "[INFO]" lines surefire prints in a section besides its totals.
bool is_surefire_info(std::string_view line) {
  if (terms::is_info_filler(line)) return true;
  const std::string_view rest = text::trim(line.substr(terms::kInfo.size()));
  return rest.starts_with("Running ");
}

}  // namespace

void remove_repeated_entries(std::vector<std::string>& entries) {
  std::unordered_set<std::string> seen;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&seen](const std::string& e) { return !seen.insert(e).second; }),
                entries.end());
}

BlockStep MavenPlugin::compress_junit_output(const Lines& lines, size_t i) {
  Totals totals;
  std::vector<std::string> failed;
  std::vector<std::string> reports;  // the failures' report lines, frames aside
  bool in_list = false;
  bool in_report = false;
  bool results_seen = false;
  size_t consumed_end = i;  // one past the last consumed line
  size_t k = i;
  for (; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    if (text::contains(line, kBanner)) {
      consumed_end = k + 1;
      continue;
    }
    if (const std::optional<Captures> caps = patterns::test_result_re().captures(line)) {
      totals = Totals::of(*caps);
      consumed_end = k + 1;
      in_list = in_report = false;
      if (results_seen) break;  // the run's totals close the section
      continue;
    }
    if (in_report) {
      if (is_report_line(line)) {
        if (!is_frame_line(line)) reports.emplace_back(text::trim_end(line));
        consumed_end = k + 1;
        continue;
      }
      in_report = false;
    }
    if (const std::optional<std::string_view> first_entry = failure_list_head(line)) {
      if (!first_entry->empty()) failed.emplace_back(*first_entry);
      in_list = true;
      consumed_end = k + 1;
      continue;
    }
    if (in_list) {
      const std::string_view item = list_item(line);
      if (item.empty()) {
        in_list = false;
        consumed_end = k + 1;
        continue;
      }
      // A rule or a build banner ends the list and the section with it.
      if (item.starts_with("----") || item.starts_with("Tests run:") || text::contains(item, "BUILD")) break;
      failed.emplace_back(item);
      consumed_end = k + 1;
      continue;
    }
    if (line.starts_with(terms::kError) && text::contains(line, "<<<")) {
      failed.emplace_back(text::trim(line.substr(0, line.find("<<<"))));
      in_report = true;
      consumed_end = k + 1;
      continue;
    }
    if (text::contains(line, "Results:")) {
      results_seen = true;
      consumed_end = k + 1;
      continue;
    }
    if (core::text::is_blank(line) || (line.starts_with(terms::kInfo) && is_surefire_info(line))) {
      consumed_end = k + 1;
      continue;
    }
    // Anything else (the next plugin's banner, the build banner, a failed
    // goal, output the tests printed) is not this section's.
    break;
  }

  BlockStep step;
  step.reach = std::min(k + 1, lines.size());
  if (totals.run == 0) return step;
  step.text = "[JUNIT] Tests run: " + std::to_string(totals.run) + ", Failures: " + std::to_string(totals.failures) +
              ", Errors: " + std::to_string(totals.errors) + ", Skipped: " + std::to_string(totals.skipped) + "\n";
  remove_repeated_entries(failed);
  if (!failed.empty()) {
    step.text += "[JUNIT] Failed tests: ";
    for (size_t k = 0; k < failed.size(); ++k) {
      if (k > 0) step.text += ", ";
      step.text += failed[k];
    }
    step.text += "\n";
  }
  remove_repeated_entries(reports);
  for (const std::string& report : reports) step.text += report + "\n";
  step.consumed = consumed_end - i;
  return step;
}

std::string MavenPlugin::extract_build_summary(std::string_view slice_text) {
  uint64_t classes = 0;
  uint64_t warnings = 0;
  uint64_t run = 0;
  uint64_t failed = 0;
  std::string_view time;
  std::string_view status;
  bool results_seen = false;

  const auto first_number = [](std::string_view line) -> std::optional<uint64_t> {
    for (std::string_view word : text::split_whitespace(line)) {
      if (const std::optional<uint64_t> n = text::parse_u64(word)) return n;
    }
    return std::nullopt;
  };

  for (std::string_view line : text::each_line(slice_text)) {
    if (text::contains(line, "Results:")) results_seen = true;
    if (text::contains(line, "Compiling") && text::contains(line, "source files")) {
      classes = first_number(line).value_or(classes);
    }
    if (line.starts_with(terms::kWarning) && text::contains(line, "warnings")) {
      warnings = first_number(line).value_or(warnings);
    }
    if (results_seen && text::contains(line, "Tests run:")) {
      if (const std::optional<Captures> caps = patterns::test_result_re().captures(line)) {
        // Each module's results block counts once, so a reactor build reports
        // every module's tests; a test in error failed as much as one whose
        // assertion did.
        const Totals t = Totals::of(*caps);
        run = text::sat_add(run, t.run);
        failed = text::sat_add(failed, text::sat_add(t.failures, t.errors));
        results_seen = false;
      }
    }
    if (const size_t at = line.find("Total time:"); at != std::string_view::npos) {
      std::string_view rest = line.substr(at + std::string_view("Total time:").size());
      rest = rest.substr(0, rest.find("Total time:"));
      time = text::trim(rest);
    }
    if (text::contains(line, "BUILD SUCCESS")) {
      status = "SUCCESS";
    } else if (text::contains(line, "BUILD FAILURE")) {
      status = "FAILURE";
    }
  }

  if (status.empty()) return {};
  std::string summary = "[MAVEN] BUILD " + std::string(status);
  if (classes > 0) summary += ": " + std::to_string(classes) + " classes compiled";
  if (warnings > 0) summary += ", " + std::to_string(warnings) + " warnings";
  if (run > 0) summary += ", " + std::to_string(run) + " tests (" + std::to_string(failed) + " failed)";
  if (!time.empty()) summary += " (" + std::string(time) + ")";
  summary += "\n";
  return summary;
}

}  // namespace quellarix::plugins::maven_plugin
