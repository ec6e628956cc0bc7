// Where the CI job-log plugin meets the pipeline: recognising a job log,
// removing the line prefixes CI systems wrap around every line, peeling a
// small job log, and the summary as a slice's result.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/ci_log_plugin/methods.hpp"
#include "plugins/ci_log_plugin/plugin.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::ci_log_plugin {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

constexpr std::string_view kPipelinePrefix = "[Pipeline] ";
// How far before its "Z" a CI timestamp's "T" may stand.
constexpr size_t kTimestampWindow = 20;

// Marks that only CI job logs print, ASCII lower case. Left out on purpose:
// "exited with code" (docker compose, any shell), "[ci]" (commit subjects)
// and ">>> [" (a Python prompt); "::error" counts only at a line start
// (see holds_workflow_error_command), since "std::error_code" does not
// come from a CI runner, and "circleci" only outside paths (see
// names_circleci), since every repository built there has ".circleci/".
constexpr std::string_view kEvidence[] = {
    "::group::",           "::endgroup::",      "running with gitlab-runner",
    "section_start:",      "section_end:",      "[pipeline]",
    "##[section]",         "##[error]",         "buildkite-agent",
    "##teamcity[",         "travis_fold:",      "travis_time:",
    "travis job",          "[acme-ci]",         "### step:",
    "[ci] step:",          "finished: failure", "finished: unstable",
    "error: job failed",   "process completed with exit code",
};

const core::regex::LiteralSet& evidence_set() {
  static const core::regex::LiteralSet set(
      std::vector<std::string>(std::begin(kEvidence), std::end(kEvidence)));
  return set;
}

constexpr std::string_view kSkinMarkers[] = {
    "::",
    "##[",
    "section_start:",
    "section_end:",
    "##teamcity[",
    "travis_fold:",
    "travis_time:",
    "[pipeline]",
    "finished:",
    "process completed with exit code",
    "error: script returned",
    "error: job failed",
    "running with gitlab-runner",
    "runner image:",
    "preparing workflow directory",
    "### step:",
    ">>> [",
    "[ci] step:",
    "[acme-ci]",
    "circleci",
    "buildkite-agent",
};

// What a CI runner puts at the start of a line, after its timestamp, and a
// container's own output does not. Case kept: runners print these exactly.
constexpr std::string_view kLineMarkers[] = {
    "##[",           "##vso[",        "##teamcity[",    "::group::",     "::endgroup::",
    "::error",       "::warning",     "::notice",       "::debug::",     "section_start:",
    "section_end:",  "[Pipeline] ",   "travis_fold:",   "travis_time:",  "Running with gitlab-runner",
};

// The length of a leading "2024-01-15T10:30:45.1234567Z " in `piece`, or 0.
size_t timestamp_prefix_size(std::string_view piece) {
  if (piece.size() < 5 || piece[4] != '-') return 0;
  for (size_t i = 0; i < 4; ++i) {
    if (!text::is_ascii_digit(piece[i])) return 0;
  }
  const size_t z = piece.find('Z');
  if (z == std::string_view::npos || z + 1 >= piece.size() || piece[z + 1] != ' ') return 0;
  const size_t window_start = z > kTimestampWindow ? z - kTimestampWindow : 0;
  if (piece.substr(window_start, z - window_start).find('T') == std::string_view::npos) return 0;
  return z + 2;
}

// Whether an ASCII-lower-cased text names CircleCI other than in a path or
// a link (".circleci/config.yml", "https://circleci.com/...").
bool names_circleci(std::string_view folded) {
  constexpr std::string_view kName = "circleci";
  for (size_t at = folded.find(kName); at != std::string_view::npos; at = folded.find(kName, at + 1)) {
    const size_t end = at + kName.size();
    const bool in_path = (at > 0 && (folded[at - 1] == '.' || folded[at - 1] == '/')) ||
                         (end < folded.size() && folded[end] == '/');
    if (!in_path) return true;
  }
  return false;
}

// Whether a line, past any further timestamps, starts with a CI marker.
bool starts_with_line_marker(std::string_view rest) {
  while (const size_t stamp = timestamp_prefix_size(rest)) rest.remove_prefix(stamp);
  for (std::string_view marker : kLineMarkers) {
    if (rest.starts_with(marker)) return true;
  }
  return false;
}

// Whether any line of `text` starts with a CI marker, past its timestamps.
bool has_line_marker(std::string_view text) {
  for (std::string_view line : text::each_line(text)) {
    if (starts_with_line_marker(line)) return true;
  }
  return false;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(lines[i]);
  }
  return joined;
}

}  // namespace

namespace methods {

bool holds_workflow_error_command(std::string_view folded) {
  for (size_t at = folded.find("::error"); at != std::string_view::npos; at = folded.find("::error", at + 1)) {
    size_t i = at;
    while (i > 0 && (folded[i - 1] == ' ' || folded[i - 1] == '\t')) --i;
    if (i == 0 || folded[i - 1] == '\n' || folded[i - 1] == '\r') return true;
  }
  return false;
}

bool has_ci_evidence(std::string_view text) {
  const std::string folded = text::ascii_lower(text);
  return evidence_set().contains_any(folded) || holds_workflow_error_command(folded) ||
         names_circleci(folded);
}

bool is_ci_skin_marker(std::string_view line) {
  const std::string folded = text::ascii_lower(text::trim(line));
  if (folded.empty()) return false;
  for (std::string_view prefix : kSkinMarkers) {
    if (folded.starts_with(prefix)) return true;
  }
  return false;
}

std::optional<std::string> strip_ci_prefixes(std::string_view source, Prefixes prefixes) {
  // The line without its prefixes; `marked`, when given, is set when the
  // line opens with a marker.
  const auto strip = [prefixes](std::string_view piece, bool* marked) {
    std::string_view rest = piece;
    if (piece.size() > 4) {
      rest.remove_prefix(timestamp_prefix_size(piece));
      if (marked != nullptr) *marked = *marked || starts_with_line_marker(rest);
      if (prefixes == Prefixes::TimestampAndPipeline && rest.starts_with(kPipelinePrefix)) {
        rest.remove_prefix(kPipelinePrefix.size());
      }
    }
    return rest;
  };
  const auto any_line = [source](auto&& holds) {
    for (size_t start = 0; start <= source.size();) {
      const size_t lf = source.find('\n', start);
      if (holds(source.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start))) return true;
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
    return false;
  };
  // Most texts have no prefix to remove or no marker, and only a text with
  // both is copied: a first pass looks for a prefix, the cheaper test, and
  // only a text that has one is looked through for a marker. A timestamp
  // prefix ends in "Z ", and a text holding neither that nor the pipeline
  // prefix has nothing to remove.
  if (!text::contains(source, "Z ") &&
      !(prefixes == Prefixes::TimestampAndPipeline && text::contains(source, kPipelinePrefix))) {
    return std::nullopt;
  }
  if (!any_line([&](std::string_view piece) { return strip(piece, nullptr).size() != piece.size(); })) {
    return std::nullopt;
  }
  const bool marked = any_line([&](std::string_view piece) {
    bool marker = false;
    strip(piece, &marker);
    return marker;
  });
  if (!marked) return std::nullopt;
  std::string out;
  out.reserve(source.size());
  size_t start = 0;
  while (true) {
    const size_t lf = source.find('\n', start);
    out.append(strip(source.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start), nullptr));
    if (lf == std::string_view::npos) break;
    out.push_back('\n');
    start = lf + 1;
  }
  return out;
}

std::optional<core::plugin::PeeledDocument> peel_ci_document(std::string_view source) {
  // The job's lines as the runner printed them, so that its markers and its
  // outcome are read, not hidden behind timestamps or colour codes (GitLab
  // opens every section line with one). "[Pipeline] " stays: it marks
  // Jenkins's own lines, which the summary condenses.
  std::string document = core::utils::strip_ansi(source);
  if (std::optional<std::string> untimed = strip_ci_prefixes(document, Prefixes::Timestamp)) {
    document = std::move(*untimed);
  }
  // The classifier's word is not enough: a shell session or a container log
  // is no job log. "##[group]" lines, which GitHub's own log files hold, are
  // a CI mark here too.
  if (!has_ci_evidence(document) && !has_line_marker(document)) return std::nullopt;

  std::vector<std::string_view> inner;
  bool first = true;
  for (std::string_view line : text::each_line(document)) {
    if (first) {
      first = false;
      continue;
    }
    const std::string_view trimmed = text::trim(line);
    const bool marker = parse_step_name(trimmed) || is_step_end(trimmed) || is_ci_skin_marker(trimmed);
    // The summary only counts the error lines after the first; one that
    // stays a line of its own stays readable. A marker line holding an error
    // word stays among the kept lines instead of melting into the summary.
    if (marker && !core::result_nets::mentions_error_signal_word(trimmed)) continue;
    inner.push_back(line);
  }
  if (inner.empty()) return std::nullopt;
  std::string inner_text = join_lines(inner);
  // A marker line kept among the inner lines for its error words can carry
  // a CI mark ("Finished: FAILURE"); the pipeline would then summarise the
  // inner lines once more, payload and all. The whole document as one slice
  // loses no more than that.
  if (has_ci_evidence(inner_text)) return std::nullopt;

  core::plugin::PeeledDocument peeled;
  // The summary reads every line of the job: its status and its failing
  // steps come from the payload lines as much as from the markers.
  peeled.skin = compact_ci_log(document);
  peeled.inner = std::move(inner_text);
  return peeled;
}

}  // namespace methods

core::plugin::DetectGate CiLogPlugin::gate() const {
  core::plugin::DetectGate gate;
  gate.literals.assign(std::begin(kEvidence), std::end(kEvidence));
  gate.literals.push_back("::error");
  gate.literals.push_back("circleci");
  return gate;
}

core::plugin::Detection CiLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  if (!methods::has_ci_evidence(slice.content)) return std::nullopt;
  return kConfidence;
}

core::plugin::CompressResult CiLogPlugin::compress(const core::text_slicer::Slice& slice,
                                                   const core::plugin::PluginContext& ctx) const {
  (void)ctx;
  return kit::compress_with_compactor(kName, slice, methods::compact_ci_log);
}

std::optional<std::string> CiLogPlugin::unwrap(std::string_view text) const {
  return methods::strip_ci_prefixes(text, methods::Prefixes::TimestampAndPipeline);
}

std::optional<core::plugin::PeeledDocument> CiLogPlugin::peel_document(std::string_view text) const {
  return methods::peel_ci_document(text);
}

}  // namespace quellarix::plugins::ci_log_plugin
