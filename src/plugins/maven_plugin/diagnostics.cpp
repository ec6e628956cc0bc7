// The compiler steps: javac diagnostics as the Maven compiler plugin prints
// them, one tagged line per diagnostic with its source place in brackets.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "plugins/maven_plugin/line_terms.hpp"
#include "plugins/maven_plugin/patterns.hpp"
#include "plugins/maven_plugin/plugin.hpp"

namespace quellarix::plugins::maven_plugin {
namespace {

namespace text = core::text;
using core::regex::Captures;

// javac indents the detail lines of a diagnostic by two spaces.
bool is_continuation(std::string_view line) { return line.starts_with("  "); }

// Index of the first line at or after "from" that is not indented. It equals "from" when no detail
// lines follow and lines.size() when they run to the end.
size_t continuation_end(const Lines& lines, size_t from) {
  while (from < lines.size() && is_continuation(lines[from])) ++from;
  return from;
}

// The file view is read after the scan has ended, so it must outlive the Captures it was taken
// from. The same holds for the message views in WarningGroups.
struct Place {
  std::string_view file;
  uint64_t line = 0;
  uint64_t col = 0;
};

// Messages in order of first appearance, so one input always gives one text.
struct WarningGroups {
  std::vector<std::string_view> order;
  std::unordered_map<std::string_view, std::vector<Place>> places;

  void add(const Captures& caps) {
    const std::string_view message = caps.str("message");
    // try_emplace leaves an existing list alone, so a repeated message only gains a place and
    // enters the order once.
    auto [it, fresh] = places.try_emplace(message);
    if (fresh) order.push_back(message);
    it->second.push_back({caps.str("file"), terms::field_number<uint64_t>(caps.str("line")),
                          terms::field_number<uint64_t>(caps.str("col"))});
  }
};

}  // namespace

// Collects the whole run of warnings first and writes afterwards, because the count behind a
// message is known only at the end. Detail lines are skipped and do not reach the text.
BlockStep MavenPlugin::compress_javac_warnings(const Lines& lines, size_t i) {
  WarningGroups groups;
  size_t j = i;
  while (j < lines.size()) {
    const std::string_view line = lines[j];
    if (const std::optional<Captures> caps = patterns::javac_warning_re().captures(line)) {
      groups.add(*caps);
      j = continuation_end(lines, j + 1);
    } else if (line.starts_with(terms::kWarning) && !text::contains(line, "warnings")) {
      ++j;
    } else if (terms::is_info_filler(line) || core::text::is_blank(line)) {
      // Only the compiler section's own filler: any other "[INFO]" line
      // opens the next step of the build, which stays.
      ++j;
    } else {
      break;
    }
  }
  BlockStep step;
  // The line that stopped the scan was read too, so reach lies one past it: a scan from 3 that
  // stops at 7 consumes 4 lines and reaches 8. The cap covers a scan that ran off the end.
  step.reach = std::min(j + 1, lines.size());
  if (groups.order.empty()) return step;

  for (std::string_view message : groups.order) {
    const std::vector<Place>& at = groups.places.at(message);
    // Never empty: add() stores a place for every message it puts in the order.
    const Place& first = at.front();
    step.text += "[JAVAC] Warning: " + std::string(message) + " in " + std::string(first.file) + ":" +
                 std::to_string(first.line) + ":" + std::to_string(first.col);
    // The place shown is not counted: three places give "(2 similar warnings suppressed)".
    if (at.size() > 1) step.text += " (" + std::to_string(at.size() - 1) + " similar warnings suppressed)";
    step.text += "\n";
  }
  step.consumed = j - i;
  return step;
}

// Unlike the warnings, errors are written as they are met, so repeats stay and input order is
// kept.
BlockStep MavenPlugin::compress_javac_errors(const Lines& lines, size_t i) {
  BlockStep step;
  size_t j = i;
  while (j < lines.size()) {
    const std::string_view line = lines[j];
    if (const std::optional<Captures> caps = patterns::javac_error_re().captures(line)) {
      step.text += "[JAVAC] Error: " + std::string(caps->str("message")) + " in " + std::string(caps->str("file")) +
                   ":" + std::to_string(terms::field_number<int32_t>(caps->str("line"))) + ":" +
                   std::to_string(terms::field_number<int32_t>(caps->str("col"))) + "\n";
      const size_t end = continuation_end(lines, j + 1);
      // Detail lines are trimmed and joined by single blanks into one indented line; without any,
      // no line is added.
      if (end > j + 1) {
        std::string details;
        for (size_t k = j + 1; k < end; ++k) {
          if (k > j + 1) details += ' ';
          details += text::trim(lines[k]);
        }
        step.text += "  " + details + "\n";
      }
      j = end;
    } else if (line.starts_with(terms::kError) && !text::contains(line, "COMPILATION ERROR")) {
      // An error without a source place keeps its wording; only the carriage return goes before
      // the new line end.
      step.text += text::trim_end_byte(line, '\r');
      step.text += '\n';
      ++j;
    } else if (terms::is_info_filler(line) || core::text::is_blank(line)) {
      ++j;
    } else {
      break;
    }
  }
  // Set even when the run held only filler and the text is empty.
  step.consumed = j - i;
  step.reach = std::min(j + 1, lines.size());
  return step;
}

}  // namespace quellarix::plugins::maven_plugin
