// Jest and Vitest runs: passing files vanish, the runner's totals become one
// line, and every failing file, test name and detail line stays verbatim.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin::methods {
namespace {

namespace text = core::text;

constexpr size_t kJestWindow = 5;
constexpr size_t kVitestWindow = 10;

constexpr std::string_view kCheck = "\u2713 ";       // ✓ passed file
constexpr std::string_view kBallot = "\u2717 ";      // ✗ failed file
constexpr std::string_view kArrowDown = "\u2193 ";   // ↓ skipped file
constexpr std::string_view kPointer = "\u276F ";     // ❯ failed file or test
constexpr std::string_view kTimes = "\u00D7 ";       // × failed test
constexpr std::string_view kArrowRight = "\u2192 ";  // → the message under a failed test
constexpr std::string_view kRule = "\u23AF";         // ⎯ Vitest's banner and separator rule

uint32_t count_u32(std::string_view part) {
  const std::optional<uint64_t> n = number_word(part);
  if (!n) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(*n, std::numeric_limits<uint32_t>::max()));
}

int32_t count_i32(std::string_view part) {
  const std::optional<uint64_t> n = number_word(part);
  if (!n) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(*n, std::numeric_limits<int32_t>::max()));
}

// Where a summary window closes: after the last line it took, or where the
// scan ended when it took none.
struct Window {
  size_t end = 0;
  bool took = false;
};

size_t indentation(std::string_view line) { return line.size() - text::trim_start(line).size(); }

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += ", ";
    out += names[k];
  }
  return out;
}

// "⎯⎯⎯⎯[1/2]⎯" and bare rules: decoration between Vitest's failure reports.
bool is_vitest_separator(std::string_view left) {
  if (!left.starts_with(kRule)) return false;
  std::string_view rest = text::trim(left);
  while (!rest.empty()) {
    if (rest.starts_with(kRule)) {
      rest.remove_prefix(kRule.size());
    } else if (rest.front() == '[' || rest.front() == ']' || rest.front() == '/' ||
               (rest.front() >= '0' && rest.front() <= '9')) {
      rest.remove_prefix(1);
    } else {
      return false;
    }
  }
  return true;
}

// A failed file's name: the text after the mark up to " (", trimmed.
std::string_view file_name_after(std::string_view left, std::string_view mark) {
  std::string_view rest = text::trim_end(left.substr(mark.size()));
  rest = rest.substr(0, rest.find(" ("));
  return text::trim(rest);
}

const core::regex::Regex& vitest_file_re() {
  // "❯ src/b.test.js (2 tests | 1 failed) 5ms": the test count tells a file
  // line from a code location or a prompt that happens to use the mark.
  static const core::regex::Regex re(R"(^\x{276F} \S.*? \(\d+ tests?(?:[ |)]|$))");
  return re;
}

}  // namespace

bool is_vitest_failed_file_line(std::string_view left_trimmed) {
  return left_trimmed.starts_with(kPointer) && vitest_file_re().is_match(left_trimmed);
}

BlockResult compress_jest_output(Lines lines) {
  uint32_t pass_lines = 0;
  uint32_t fail_lines = 0;
  std::vector<std::string_view> failed_suites;
  std::vector<std::string_view> details;
  bool inside = false;
  std::optional<std::string_view> suites_line;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view t = text::trim(line);
    if (t.starts_with("PASS ")) {
      ++pass_lines;
    } else if (t.starts_with("FAIL ")) {
      ++fail_lines;
      inside = true;
      if (const std::optional<std::string_view> name = nth_word(t.substr(5), 0)) failed_suites.push_back(*name);
    } else if (line.starts_with("Test Suites:")) {
      suites_line = line;
      ++i;
      break;
    } else if (inside) {
      details.push_back(line);
    } else if (!text::is_blank(line)) {
      break;
    }
  }

  uint32_t passed = 0, failed = 0, skipped = 0, total = 0;
  std::string_view time;
  Window window{i, false};
  for (size_t k = i; k < lines.size() && k < i + kJestWindow; ++k) {
    const std::string_view line = lines[k];
    if (line.starts_with("Tests:")) {
      for (std::string_view part : text::split(line, ",")) {
        if (text::contains(part, " passed")) {
          passed = count_u32(part);
        } else if (text::contains(part, " failed")) {
          failed = count_u32(part);
        } else if (text::contains(part, " skipped")) {
          skipped = count_u32(part);
        } else if (text::contains(part, " total")) {
          total = count_u32(part);
        }
      }
    } else if (line.starts_with("Time:")) {
      time = nth_word(line, 1).value_or(std::string_view());
    } else if (line.starts_with("Snapshots:") || line.starts_with("Ran all")) {
      // Taken and dropped.
    } else if (text::is_blank(line)) {
      continue;
    } else {
      break;
    }
    window = {k + 1, true};
  }
  const size_t consumed = window.end;
  if (pass_lines == 0 && fail_lines == 0) return {std::nullopt, consumed};

  // A run with a failed suite never reads "0 failed": without the runner's
  // own figure, the failing tests named in the details (at least one per
  // failed suite) stand in.
  if (failed == 0 && fail_lines > 0) {
    const auto bullets = static_cast<uint32_t>(std::count_if(
        details.begin(), details.end(), [](std::string_view d) { return text::trim(d).starts_with("\u25CF "); }));
    failed = std::max(bullets, fail_lines);
  }

  std::string summary = "[JEST] Tests: " + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
                        std::to_string(skipped) + " skipped (" + std::to_string(total) + " total";
  if (!time.empty()) {
    summary += ", ";
    summary += time;
  }
  summary += ")\n";
  if (!failed_suites.empty()) summary += "[JEST] Failed suites: " + joined(failed_suites) + " (see details below)\n";
  for (std::string_view line : details) append_line(summary, line);
  // Jest's own suite count stays where it names failed suites.
  if (suites_line && text::contains(*suites_line, " failed")) append_line(summary, *suites_line);
  return {BlockRewrite{std::move(summary), consumed}, consumed};
}

BlockResult compress_vitest_output(Lines lines) {
  int32_t passed_files = 0, failed_files = 0, skipped_files = 0;
  std::vector<std::string_view> failed_names;
  std::vector<std::string_view> details;
  int32_t fail_headers = 0;
  bool inside = false;
  std::optional<std::string_view> files_line;
  // Files are listed at the trigger line's depth; the tests of a file sit
  // deeper below it.
  const size_t file_depth = lines.empty() ? 0 : indentation(lines.front());
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view left = text::trim_start(line);
    const bool test_line = !inside && indentation(line) > file_depth &&
                           text::starts_with_any(left, {kCheck, kBallot, kArrowDown, kPointer, kTimes, kArrowRight});
    if (test_line) {
      // A failing test's name and message stay; passing and skipped tests go.
      if (text::starts_with_any(left, {kBallot, kPointer, kTimes, kArrowRight})) details.push_back(line);
    } else if (left.starts_with(kCheck)) {
      ++passed_files;
    } else if (left.starts_with(kBallot)) {
      ++failed_files;
      const std::string_view name = file_name_after(left, kBallot);
      if (!name.empty()) failed_names.push_back(name);
      // The line stays too: its counts tell how many of the file's tests failed.
      details.push_back(line);
    } else if (!inside && is_vitest_failed_file_line(left)) {
      ++failed_files;
      failed_names.push_back(file_name_after(left, kPointer));
      details.push_back(line);
    } else if (left.starts_with(kArrowDown)) {
      ++skipped_files;
    } else if (left.starts_with("FAIL  ")) {
      details.push_back(line);
      ++fail_headers;
      inside = true;
    } else if (is_vitest_separator(left)) {
      // Decoration between reports.
    } else if (left.starts_with(kRule)) {
      // "⎯⎯ Failed Tests 2 ⎯⎯", "⎯⎯ Unhandled Errors ⎯⎯": the reports follow.
      details.push_back(line);
      inside = true;
    } else if (left.starts_with("Test Files")) {
      files_line = line;
      ++i;
      break;
    } else if (inside) {
      details.push_back(line);
    } else if (!text::is_blank(line)) {
      break;
    }
  }

  int32_t passed = 0, failed = 0, total = 0;
  std::string_view duration;
  Window window{i, false};
  for (size_t k = i; k < lines.size() && k < i + kVitestWindow; ++k) {
    const std::string_view left = text::trim_start(lines[k]);
    if (left.starts_with("Test Files")) {
      files_line = lines[k];
    } else if (left.starts_with("Tests")) {
      const std::string_view rest = left.substr(5);
      const size_t open = rest.rfind('(');
      const std::string_view counted =
          open == std::string_view::npos ? rest : rest.substr(open + 1, rest.find(')', open + 1) - (open + 1));
      if (const std::optional<std::string_view> word = nth_word(counted, 0)) {
        const std::optional<int64_t> n = text::parse_i64(*word);
        total = n && *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max()
                    ? static_cast<int32_t>(*n)
                    : 0;
      }
      for (std::string_view part : text::split(rest, "|")) {
        if (text::contains(part, " passed")) {
          passed = count_i32(part);
        } else if (text::contains(part, " failed")) {
          failed = count_i32(part);
        }
      }
    } else if (left.starts_with("Duration")) {
      duration = nth_word(left, 1).value_or(std::string_view());
    } else if (left.starts_with("Start at")) {
      // Current Vitest prints the start time between the counts and the
      // duration.
    } else if (text::is_blank(left)) {
      continue;
    } else {
      // "FAIL  Tests failed. Watching for file changes..." reports the
      // failure again; it is left to the scanner, which keeps it.
      break;
    }
    window = {k + 1, true};
  }
  const size_t consumed = window.end;
  if (passed_files == 0 && failed_files == 0) return {std::nullopt, consumed};

  // A run with failures never reads "0 failed": without the runner's own
  // figure, the failure reports (at least one per failed file) stand in.
  if (failed == 0 && (failed_files > 0 || fail_headers > 0)) failed = std::max(fail_headers, failed_files);

  std::string summary = "[VITEST] Tests: " + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  if (skipped_files > 0) summary += ", " + std::to_string(skipped_files) + " skipped";
  if (total > 0) {
    summary += " (" + std::to_string(total) + " total";
    if (!duration.empty()) {
      summary += ", ";
      summary += duration;
    }
    summary += ")";
  }
  summary += '\n';
  if (!failed_names.empty()) summary += "[VITEST] Failed: " + joined(failed_names) + " (see details below)\n";
  for (std::string_view line : details) append_line(summary, line);
  // Vitest's own file count stays where it names failed files.
  if (files_line && text::contains(*files_line, " failed")) append_line(summary, *files_line);
  return {BlockRewrite{std::move(summary), consumed}, consumed};
}

}  // namespace quellarix::plugins::nodejs_plugin::methods
