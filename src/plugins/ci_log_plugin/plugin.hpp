// CI job logs (GitHub Actions and act, GitLab CI, Jenkins, Azure Pipelines,
// CircleCI, Buildkite, TeamCity, Travis CI and home-made step formats): the
// per-line timestamp and "[Pipeline] " wrapping is removed before the log is
// read, small documents are peeled into a job summary and their payload
// lines, and a whole slice becomes a job summary with up to six step rows and
// the first error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::ci_log_plugin {

// One step of a job as the summary counts it.
struct CiStep {
  std::string name;  // at most 64 characters, never empty
  uint64_t line_count = 0;
  uint64_t error_count = 0;
  uint64_t warning_count = 0;
  // From the step's latest test-result line.
  uint64_t tests_passed = 0;
  uint64_t tests_failed = 0;
  bool failed = false;
};

// Stateless: every operation is a pure function of its arguments, safe to
// call from any number of threads at once.
class CiLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "ci_log";
  static constexpr uint8_t kPriority = 40;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  static constexpr float kConfidence = 0.94f;
  // 0.94 when the text carries a CI-specific mark (a step or section marker,
  // a runner banner, a CI system's final status line); a text whose only
  // CI-looking words are ones any shell session or REPL prints ("exited with
  // code", "[ci]", ">>> [") is not matched.
  [[nodiscard]] float confidence_bound() const override { return kConfidence; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The helper kit's compactor convention around compact_ci_log: one Text
  // token, no metadata, never longer than the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The text without its CI timestamp and "[Pipeline] " line prefixes, when
  // it carries a CI marker and at least one line lost a prefix; otherwise
  // nothing. A container log with timestamps and no CI marker keeps them.
  std::optional<std::string> unwrap(std::string_view text) const override;
  // A small CI document (timestamps removed) as the job's summary and the
  // lines that are not CI markers; nothing for a text without CI marks or
  // without such lines.
  std::optional<core::plugin::PeeledDocument> peel_document(std::string_view text) const override;
};

}  // namespace quellarix::plugins::ci_log_plugin
