// Package installs: the progress and warning noise of pnpm, yarn and npm
// folds into a counted line, with the closing "Done in" or audit line kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/nodejs_plugin/line_words.hpp"
#include "plugins/nodejs_plugin/methods.hpp"

namespace quellarix::plugins::nodejs_plugin::methods {
namespace {

namespace text = core::text;

// The bar of "+" and "-" that pnpm draws under "Packages: +75".
bool is_pnpm_bar(std::string_view trimmed) {
  // An empty string has no character outside the set either, so the emptiness test keeps a blank
  // line from counting as a bar.
  return !trimmed.empty() && trimmed.find_first_not_of("+-") == std::string_view::npos;
}

// The bytes a compressor has looked at: every line with its line end.
uint64_t line_bytes(std::string_view line) { return text::sat_add(line.size(), 1); }

// A summary pays only when it is shorter than what it looked at.
BlockResult guarded(std::string summary, uint64_t examined, size_t consumed) {
  // Equal length declines too: a 34-byte summary over 34 examined bytes leaves the lines as they
  // were. The span goes back in both cases, so the scanner can skip a declined block for this
  // compressor.
  if (summary.size() >= examined) return {std::nullopt, consumed};
  return {BlockRewrite{std::move(summary), consumed}, consumed};
}

}  // namespace

// Walks from the trigger line until "Done in" or the first line it doesn't know. Packages,
// progress and closing line are held as views into the slice and copied only once the summary is
// built.
BlockResult compress_pnpm_install(Lines lines) {
  uint64_t deprecations = 0;
  std::optional<std::string_view> packages;
  std::optional<std::string_view> progress;
  std::optional<std::string_view> done;
  uint64_t examined = 0;
  size_t consumed = 0;
  for (std::string_view line : lines) {
    examined = text::sat_add(examined, line_bytes(line));
    const std::string_view t = text::trim(line);
    // The case-sensitive "WARN" test comes first, so the lower-cased copy is made only for lines
    // that hold it.
    if (text::contains(t, "WARN") && text::contains(text::ascii_lower(t), "deprecated")) {
      ++deprecations;
    } else if (t.starts_with("Packages: ")) {
      packages = t;
    } else if (t.starts_with("Progress: ")) {
      // Each progress line replaces the one before, so only the last reaches the summary.
      progress = t;
    } else if (t.starts_with("Done in ")) {
      done = t;
      // The break skips the count at the foot of the loop, so the closing line is counted here;
      // otherwise the scanner would print it a second time.
      ++consumed;
      break;
    } else if (!text::starts_with_any(t,
                                {"Lockfile is up to date", "Already up to date", "Resolution step", "Packages are"}) &&
               !t.empty() && !is_pnpm_bar(t)) {
      // Leaves without counting the line, which stays with the scanner as the next one to look at.
      break;
    }
    ++consumed;
  }
  // Progress lines alone open a block but don't justify a summary; they are declined here and
  // copied unchanged.
  if (deprecations == 0 && !packages) return {std::nullopt, consumed};
  std::string summary = "[PNPM] install deprecated=" + std::to_string(deprecations);
  if (packages) {
    summary += ' ';
    summary += *packages;
  }
  summary += '\n';
  if (progress) append_line(summary, *progress);
  if (done) append_line(summary, *done);
  return guarded(std::move(summary), examined, consumed);
}

BlockResult compress_yarn_install(Lines lines) {
  uint64_t warnings = 0;
  uint64_t steps = 0;
  std::optional<std::string_view> done;
  uint64_t examined = 0;
  size_t consumed = 0;
  for (std::string_view line : lines) {
    examined = text::sat_add(examined, line_bytes(line));
    const std::string_view t = text::trim(line);
    if (t.starts_with("yarn install") || t.empty() || text::starts_with_any(t, {"success ", "info "})) {
      // Echo, spacing and progress notes go.
    } else if (t.starts_with("warning ")) {
      // A run of "warning " lines needs no "yarn install" echo before it: the scanner opens a
      // block on the first one.
      ++warnings;
    } else if (t.starts_with('[') && text::contains(t, "/4]")) {
      ++steps;
    } else if (t.starts_with("Done in ")) {
      done = t;
      ++consumed;
      break;
    } else {
      break;
    }
    ++consumed;
  }
  // An echo followed only by notes and "Done in" has nothing to count and is declined.
  if (warnings == 0 && steps == 0) return {std::nullopt, consumed};
  std::string summary =
      "[YARN] install warnings=" + std::to_string(warnings) + " steps=" + std::to_string(steps) + "\n";
  if (done) append_line(summary, *done);
  return guarded(std::move(summary), examined, consumed);
}

BlockResult compress_npm_install(Lines lines) {
  uint64_t deprecations = 0;
  uint64_t added = 0;
  std::string_view duration;
  std::optional<std::string_view> audit;
  uint64_t examined = 0;
  size_t consumed = 0;
  for (std::string_view line : lines) {
    examined = text::sat_add(examined, line_bytes(line));
    if (text::contains_any(line, {"npm WARN deprecated", "npm warn deprecated"})) {
      ++deprecations;
    } else if (line.starts_with('>')) {
      // An echoed lifecycle script.
    } else if (line.starts_with("added ") && text::contains(line, " packages")) {
      if (const std::optional<std::string_view> word = nth_word(line, 1)) {
        // In "added 120 packages in 3s" word 1 is "120"; a word that is no count leaves the
        // earlier value standing.
        if (const std::optional<uint64_t> n = read_count(*word)) added = *n;
      }
      // "added 120 packages, and audited 121 packages in 3s" gives "3s"; without " in " the
      // summary line ends after "packages".
      if (const std::optional<std::string_view> took = between_first(line, " in ")) duration = text::trim(*took);
    } else if (text::contains_any(line, {"packages are looking for funding", "run `npm fund`"})) {
      // Funding notes go.
    } else if (text::contains(line, "found ") && text::contains(line, " vulnerabilities")) {
      audit = text::trim(line);
      ++consumed;
      break;
    } else if (!text::is_blank(line)) {
      // The scanner also triggers on "added " in mid-line, which no branch here accepts; such a
      // block ends with a span of 0 and its line is copied.
      break;
    }
    ++consumed;
  }
  // Zero stands for no added line read as well as for a printed 0, so deprecation warnings without
  // an added line are declined.
  if (added == 0) return {std::nullopt, consumed};
  std::string summary;
  // One or two deprecations are not worth a line of their own.
  if (deprecations > 2) summary += "[NPM] " + std::to_string(deprecations) + " deprecation warnings suppressed\n";
  summary += "added " + std::to_string(added) + " packages";
  if (!duration.empty()) {
    summary += " in ";
    summary += duration;
  }
  summary += '\n';
  if (audit) append_line(summary, *audit);
  return guarded(std::move(summary), examined, consumed);
}

}  // namespace quellarix::plugins::nodejs_plugin::methods
