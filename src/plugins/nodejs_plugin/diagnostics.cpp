// TypeScript and ESLint reports: a counted header, the diagnostic lines that
// name a location, and none of the code frames around them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin::methods {
namespace {

namespace text = core::text;

// ESLint headings name the files it lints; beside ".js" (which also covers
// ".jsx") the TypeScript and module variants and single-file components.
bool names_linted_file(std::string_view line) {
  return text::contains_any(line, {".js", ".mjs", ".cjs", ".ts", ".mts", ".cts", ".tsx", ".vue", ".svelte"});
}

// "file(3,5): error TS2304:" as tsc prints diagnostics outside a terminal.
const core::regex::Regex& tsc_plain_re() {
  static const core::regex::Regex re(R"(\(\d+,\d+\): (?:error|warning) TS\d)");
  return re;
}

bool is_tsc_error_line(std::string_view line) {
  return text::contains(line, " - error TS") || text::contains(line, "): error TS");
}

// What belongs to the diagnostic above it in the pretty output: the code
// frame ("12 const x = y;"), its underline and related-information lines
// (both indented) and blank lines. Any other line is no part of the report
// and ends the block, so nothing printed after the compiler is swallowed.
bool is_tsc_context_line(std::string_view line) {
  if (text::is_blank(line)) return true;
  const text::Decoded first = text::decode_at(line, 0);
  return text::is_white_space(first.value) || (line.front() >= '0' && line.front() <= '9');
}

// The ESLint closing line: "✖ 4 problems (3 errors, 1 warning)".
bool is_eslint_closing(std::string_view line) {
  return line.starts_with("\u2716") && text::contains(line, " problems");
}

std::string_view last_word(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  return words.empty() ? std::string_view() : words.back();
}

// The two rules with the most errors, most first; equal counts keep the
// order in which the rules first appeared.
std::string top_rules(const std::vector<std::pair<std::string_view, uint64_t>>& counts) {
  std::vector<std::pair<std::string_view, uint64_t>> ranked = counts;
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (size_t k = 0; k < ranked.size() && k < 2; ++k) {
    if (k > 0) out += ", ";
    out += std::string(ranked[k].first) + " (" + std::to_string(ranked[k].second) + ")";
  }
  return out;
}

}  // namespace

bool is_tsc_diagnostic_line(std::string_view line) {
  return text::contains_any(line, {" - error TS", " - warning TS"}) || tsc_plain_re().is_match(line);
}

bool is_eslint_file_line(std::string_view line) { return line.starts_with('/') && names_linted_file(line); }

BlockResult compress_tsc_output_v2(Lines lines) {
  uint64_t errors = 0;
  uint64_t warnings = 0;
  // Every diagnostic line stays: each names a location and its error code.
  std::vector<std::string_view> kept;
  std::optional<std::string_view> found;
  uint64_t examined = 0;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (!is_tsc_diagnostic_line(line)) {
      if (line.starts_with("Found ") && text::contains(line, " errors")) {
        found = line;
        examined = text::sat_add(examined, line.size() + 1);
        ++i;
      }
      break;
    }
    ++(is_tsc_error_line(line) ? errors : warnings);
    kept.push_back(line);
    examined = text::sat_add(examined, line.size() + 1);
    ++i;
    while (i < lines.size() && !is_tsc_diagnostic_line(lines[i]) && !lines[i].starts_with("Found ") &&
           !lines[i].starts_with("error Command") && is_tsc_context_line(lines[i])) {
      examined = text::sat_add(examined, lines[i].size() + 1);
      ++i;
    }
  }
  if (kept.empty()) return {std::nullopt, i};
  std::string summary = "[TSC] " + std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings\n";
  for (std::string_view line : kept) append_line(summary, line);
  // The compiler's own count closes the block as it did.
  if (found) append_line(summary, *found);
  if (summary.size() >= examined) return {std::nullopt, i};
  return {BlockRewrite{std::move(summary), i}, i};
}

BlockResult compress_eslint_output(Lines lines) {
  struct Kept {
    std::string_view line;
    bool file = false;
    bool error = false;
  };
  int64_t errors = 0;
  int64_t warnings = 0;
  std::vector<std::pair<std::string_view, uint64_t>> rule_counts;  // in order of first appearance
  std::vector<Kept> kept;
  size_t consumed = 0;
  for (std::string_view line : lines) {
    const std::string_view t = text::trim(line);
    if (!line.empty() && is_eslint_file_line(line)) {
      kept.push_back({line, true, false});
    } else if (starts_with_numeric(t)) {
      bool error = false;
      if (text::contains(line, "  error  ")) {
        error = true;
        ++errors;
        const std::string_view rule = last_word(line);
        auto it =
            std::find_if(rule_counts.begin(), rule_counts.end(), [rule](const auto& rc) { return rc.first == rule; });
        if (it == rule_counts.end()) {
          rule_counts.emplace_back(rule, 1);
        } else {
          ++it->second;
        }
      } else if (text::contains(line, "  warning  ")) {
        ++warnings;
      }
      kept.push_back({line, false, error});
    } else if (!t.empty()) {
      if (is_eslint_closing(line)) ++consumed;
      break;
    }
    ++consumed;
  }
  if (errors == 0 && warnings == 0) return {std::nullopt, consumed};

  // The first five lines as ESLint printed them; after them every error with
  // the file it belongs to, so no error location is lost.
  constexpr size_t kShown = 5;
  std::vector<std::string_view> shown;
  // The note names the errors it stands over: every error is shown.
  uint64_t errors_shown = 0;
  uint64_t suppressed = 0;
  std::string_view file;
  bool file_shown = false;
  for (size_t k = 0; k < kept.size(); ++k) {
    const Kept& entry = kept[k];
    if (entry.file) {
      file = entry.line;
      file_shown = k < kShown;
      if (file_shown) shown.push_back(entry.line);
      continue;
    }
    if (k < kShown || entry.error) {
      if (!file_shown && !file.empty()) {
        shown.push_back(file);
        file_shown = true;
      }
      shown.push_back(entry.line);
      errors_shown += entry.error ? 1 : 0;
    } else {
      ++suppressed;
    }
  }

  std::string summary = "[ESLINT] " + std::to_string(errors + warnings) + " problems (" + std::to_string(errors) +
                        " errors, " + std::to_string(warnings) + " warnings)\n";
  if (!rule_counts.empty()) summary += "[ESLINT] Top errors: " + top_rules(rule_counts) + "\n";
  if (suppressed > 0) {
    summary += "(first " + std::to_string(errors_shown) + " errors shown, " + std::to_string(suppressed) +
               " suppressed)\n";
  }
  for (std::string_view line : shown) append_line(summary, line);
  return {BlockRewrite{std::move(summary), consumed}, consumed};
}

}  // namespace quellarix::plugins::nodejs_plugin::methods
