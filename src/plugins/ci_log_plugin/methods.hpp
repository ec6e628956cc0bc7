// The pieces of the CI job-log plugin, exposed so that each can be checked on
// its own: the step-line grammar, the job summary and its counting rules,
// and the unwrapping, marker and peeling rules the pipeline relies on. Every
// function is pure and accepts any text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "plugins/ci_log_plugin/plugin.hpp"

namespace quellarix::plugins::ci_log_plugin::methods {

// ---- Step lines ---------------------------------------------------------------
// All comparisons keep case; lines are trimmed of white space first.

// The name of the step a line opens ("::group::Build", "##[section]Starting:
// Build", "section_start:170:build_script[collapsed=true]", "[Pipeline] {
// (Build)", "##teamcity[blockOpened name='Unit tests']", "Run npm test", ...),
// cleaned; nothing when the line opens no step.
[[nodiscard]] std::optional<std::string> parse_step_name(std::string_view line);

// Whether a line closes a step: "::endgroup::" or "[Pipeline] }" as the
// whole line, or a "section_end:", "##[endgroup]", "##teamcity[blockClosed",
// "##teamcity[compilationFinished", "travis_fold:end:" or
// "##[section]Finishing:" line.
[[nodiscard]] bool is_step_end(std::string_view line);

// Blanks squeezed, quotes, brackets, parentheses and colons removed from both
// ends, cut to 64 characters; "step" when nothing is left.
[[nodiscard]] std::string clean_step_name(std::string_view raw);

// A text of more than 64 characters (Unicode scalar values) as its first 61
// and "..."; a shorter one unchanged.
[[nodiscard]] std::string truncate(std::string_view text);

// The value of `key='value'` in a TeamCity-style service line: the text after
// the first "key='" up to the next apostrophe. A view into `line`.
[[nodiscard]] std::optional<std::string_view> extract_service_value(std::string_view line, std::string_view key);

// ---- The job summary ------------------------------------------------------------

// Steps in order of first appearance with a by-name index: a step that starts
// again under the same name continues its counts.
struct StepList {
  std::vector<CiStep> steps;
  std::unordered_map<std::string, size_t> index;
};

// The index of the step named `name`, appended when missing.
size_t push_step(StepList& list, std::string_view name);

// The CI system that printed an ASCII-lower-cased text: "github_actions",
// "gitlab_ci", "jenkins", "azure_pipelines", "circleci", "buildkite", "act",
// "teamcity", "travis_ci", "custom_ci", or "ci" when none is recognised.
[[nodiscard]] std::string_view detect_provider(std::string_view folded);

// The count in front of the first occurrence of `keyword` that has digits in
// front of it: the last run of ASCII digits before that occurrence and after
// the previous one, words and signs between skipped. "FAILED. 3 passed; 2
// failed" gives 2 for "failed", the status word holding no count.
[[nodiscard]] std::optional<uint64_t> parse_count_before_keyword(std::string_view text, std::string_view keyword);

// Whether an ASCII-lower-cased line reports an error: an error word that no
// zero stands next to ("errors: 0", "0 failed" do not count, "10 failed"
// does), or an exit with a non-zero code.
[[nodiscard]] bool is_ci_error_line(std::string_view folded);

// The job summary: the first non-blank line (trimmed) as the anchor, then
//   CI|SUMMARY|provider={} status={} steps={} errors={} warn={} art={} cache={} retry={}
//   CI|STEP|n={} st={failed|ok} l={} e={} w={}[ t={} f={}]   (at most 6)
//   !CI|ERROR|s={step} msg={message}                         (the first error)
// joined with "\n", no final line feed. The status is "failed", "success",
// "unstable", "canceled" or "unknown"; "success" only from a line that says
// so. A text without a non-blank line comes back unchanged.
[[nodiscard]] std::string compact_ci_log(std::string_view text);

// ---- Unwrapping and peeling -------------------------------------------------------

// Whether a line, trimmed and ASCII-lower-cased, starts with one of the
// markers CI systems print around a job's payload ("::", "##[",
// "section_start:", "[pipeline]", "finished:", "error: job failed", ...).
[[nodiscard]] bool is_ci_skin_marker(std::string_view line);

// Whether an ASCII-lower-cased text holds GitHub's "::error" workflow command
// where such commands stand, at the start of a line (blanks before it
// allowed); "std::error_code" in compiler output is no such command.
[[nodiscard]] bool holds_workflow_error_command(std::string_view folded);

// Whether a text carries a mark only CI job logs print (the detection
// needles). The marks a shell session, a REPL or a commit subject print as
// well ("exited with code", "[ci]", ">>> [") do not count, "::error" counts
// as a workflow command only, and "circleci" only outside a path or link.
[[nodiscard]] bool has_ci_evidence(std::string_view text);

// What to remove in front of every line.
enum class Prefixes : uint8_t {
  // The CI timestamp, then "[Pipeline] ".
  TimestampAndPipeline,
  // The CI timestamp only.
  Timestamp,
};

// The text with one layer of line prefixes removed, in one pass of byte
// comparisons; every line end stays as it was. Nothing when no line lost a
// prefix or the text carries no CI marker at the start of a line (after its
// timestamp).
[[nodiscard]] std::optional<std::string> strip_ci_prefixes(std::string_view text, Prefixes prefixes);

// The peel of a small document: its CI timestamps removed, the lines after
// the first that are step starts, step ends or skin markers (and carry no
// error word) left out of `inner`, and the whole job's summary as `skin`.
// Nothing for a text without CI marks, without a line for `inner`, or whose
// `inner` would itself read as a job log.
[[nodiscard]] std::optional<core::plugin::PeeledDocument> peel_ci_document(std::string_view text);

}  // namespace quellarix::plugins::ci_log_plugin::methods
