#include "plugins/bazel_plugin/methods.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/bazel_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::bazel_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

using Lines = std::vector<std::string_view>;

// Searched in an ASCII-lower-cased copy, so non-ASCII bytes never fold.
constexpr std::string_view kDetectPhrases[] = {"bazel build", "bazel test", "info: analyzed", "build completed"};

// Notes of the run's progress worth keeping, as lower-cased prefixes.
constexpr std::string_view kKeptNotes[] = {"info: analyzed", "info: found", "info: elapsed time",
                                           "info: build completed", "info: build did not complete",
                                           "build label:", "build target:"};

// The rest of the first trimmed line that starts with `prefix`.
std::optional<std::string_view> rest_of_first(const Lines& lines, std::string_view prefix) {
  for (std::string_view line : lines) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.starts_with(prefix)) return trimmed.substr(prefix.size());
  }
  return std::nullopt;
}

// "VER {label}" or "VER {label} target={target}" for a version output; false
// when it has no build label.
bool summarise_version(const Lines& lines, kit::LineList& out) {
  const std::optional<std::string_view> label = rest_of_first(lines, "Build label: ");
  if (!label) return false;
  std::string summary = "VER " + std::string(*label);
  if (const std::optional<std::string_view> target = rest_of_first(lines, "Build target: ")) {
    summary += " target=" + std::string(*target);
  }
  out.push_back(std::move(summary));
  return true;
}

// "TARGETS[{n}]: a, b" for a query output; false when it lists no label.
bool summarise_query(const Lines& lines, kit::LineList& out) {
  std::string joined;
  size_t count = 0;
  for (std::string_view line : lines) {
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.starts_with("//")) continue;
    if (count++ > 0) joined += ", ";
    joined += trimmed;
  }
  if (count == 0) return false;
  out.push_back("TARGETS[" + std::to_string(count) + "]: " + joined);
  return true;
}

bool is_test_verdict(std::string_view trimmed) {
  if (!trimmed.starts_with("//")) return false;
  return text::contains(trimmed, " PASSED ") || text::contains(trimmed, " FAILED ") ||
         trimmed.ends_with(" PASSED") || trimmed.ends_with(" FAILED");
}

bool is_kept_line(std::string_view trimmed, std::string_view lower) {
  for (std::string_view note : kKeptNotes) {
    if (lower.starts_with(note)) return true;
  }
  return text::contains(lower, "processes:") || text::contains(lower, "undefined:") || is_test_verdict(trimmed) ||
         kit::is_error_line(trimmed);
}

// The lines of a build or test run a reader needs, in input order. A
// "Target ... up-to-date:" header opens a block of the target's output files
// (its indented lines), which a blank line or an "INFO:" line ends.
void keep_run_lines(const Lines& lines, kit::LineList& out) {
  bool in_target_block = false;
  for (std::string_view line : lines) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.empty()) {
      in_target_block = false;
      continue;
    }
    const std::string lower = text::ascii_lower(trimmed);
    if (trimmed.starts_with("Target ") &&
        (text::contains(trimmed, " up-to-date") || trimmed.ends_with(" built"))) {
      out.push_back(kit::compact_spaces(trimmed));
      in_target_block = true;
      continue;
    }
    if (in_target_block && !lower.starts_with("info:")) {
      // An error reported between a target's output files is still an error.
      const bool indented = text::trim_start(line).size() != line.size();
      if (indented || kit::is_error_line(trimmed)) out.push_back(kit::compact_spaces(trimmed));
      continue;
    }
    in_target_block = false;
    if (is_kept_line(trimmed, lower)) out.push_back(kit::compact_spaces(trimmed));
  }
}

// The one line an output that kept nothing else is reduced to, if any.
void summarise_quiet_output(std::string_view lower, const Lines& lines, kit::LineList& out) {
  if (text::contains(lower, "bazel query")) {
    size_t labels = 0;
    for (std::string_view line : lines) labels += line.starts_with("//") ? 1 : 0;
    out.push_back("TARGETS: " + std::to_string(labels));
  } else if (text::contains(lower, "bazel sync")) {
    out.emplace_back("SYNC: repositories up-to-date");
  } else if (text::contains(lower, "bazel clean")) {
    out.emplace_back("CLEAN: output base removed");
  } else {
    for (std::string_view line : lines) {
      if (line.starts_with("Build label:")) {
        out.emplace_back(line);
        break;
      }
    }
  }
}

}  // namespace

namespace methods {

std::string compact_bazel(std::string_view text) {
  kit::LineList out;
  kit::push_anchor(out, text);
  const std::string lower = text::ascii_lower(text);
  const Lines lines = text::split_lines(text);
  if (text::contains(lower, "bazel version") && summarise_version(lines, out)) {
    return kit::fallback_if_anchor_only(std::move(out), text);
  }
  if (text::contains(lower, "bazel query") && summarise_query(lines, out)) {
    return kit::fallback_if_anchor_only(std::move(out), text);
  }
  keep_run_lines(lines, out);
  if (out.size() <= 1) summarise_quiet_output(lower, lines, out);
  return kit::fallback_if_anchor_only(std::move(out), text);
}

}  // namespace methods

core::plugin::DetectGate BazelPlugin::gate() const {
  return {.literals = {std::begin(kDetectPhrases), std::end(kDetectPhrases)}, .patterns = {}};
}

core::plugin::Detection BazelPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string lower = text::ascii_lower(slice.content);
  for (std::string_view phrase : kDetectPhrases) {
    if (text::contains(lower, phrase)) return 0.9f;
  }
  return std::nullopt;
}

core::plugin::CompressResult BazelPlugin::compress(const core::text_slicer::Slice& slice,
                                                   const core::plugin::PluginContext& ctx) const {
  (void)ctx;
  return kit::compress_with_compactor(kName, slice, methods::compact_bazel);
}

}  // namespace quellarix::plugins::bazel_plugin
