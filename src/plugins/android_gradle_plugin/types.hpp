// Gradle console output, Android builds and the CI jobs that run them in
// particular. Long runs of Android resource-removal warnings of one package
// fold into one "[RES_WARN_AGG: ...]" note, a log of many task lines
// becomes a digest of its outcomes ("[GRADLE] tasks=..."), failures and
// diagnostics, and long environment dumps fold into one "[ENV_BLOCK: ...]"
// note. Nothing is restored: the notes stay as written.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/plugin/plugin.hpp"

namespace quellarix::plugins::android_gradle_plugin {

// Immutable and stateless; every operation may run on several threads at once.
class AndroidGradlePlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "android_gradle";
  static constexpr uint8_t kPriority = 80;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // 0.8 when the text holds "Task :", "android" or "gradle" (case-sensitive).
  [[nodiscard]] float confidence_bound() const override { return 0.8f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The three passes in order; the result only when it is not longer than
  // the slice.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;

  // Whether a text is a Gradle build log: a line, leading white space aside,
  // opens with a task line "> Task :" or the outcome "BUILD SUCCESSFUL in "
  // or "BUILD FAILED in ". Plugins whose words such a log shares leave it to
  // this one.
  static bool is_gradle_log(std::string_view text);

  // Pass 1: a run of six or more resource-removal warnings of one package
  // becomes "[RES_WARN_AGG: ...]" naming its first and last resource and the
  // total. Every line written ends with a line feed.
  static std::string optimize_resource_warnings(std::string_view text);
  // Pass 2: with five task lines or more, the digest: the lines before the
  // first task, "[GRADLE] tasks=... executed=..." and the nonzero outcome
  // counts, "[GRADLE] downloads=N", the failed tasks, and the lines that
  // carry results, diagnostics, errors and CI signals, each once, joined by
  // line feeds. The text itself when it has fewer task lines or the digest
  // would be longer.
  static std::string optimize_generic_gradle(std::string_view text);
  // Pass 3: a block of nine or more "NAME=value" lines becomes "[ENV_BLOCK:
  // N vars (key_info: ...)]" with the job's key variables. Every line
  // written ends with a line feed.
  static std::string optimize_jenkins_env(std::string_view text);

  // The digest's output list: its lines in order, with an index of the
  // texts it holds. Not copyable: the index views the lines, which a deque
  // keeps in place as it grows.
  struct OutputList {
    OutputList() = default;
    OutputList(const OutputList&) = delete;
    OutputList& operator=(const OutputList&) = delete;

    std::deque<std::string> lines;
    std::unordered_set<std::string_view> texts;
  };
  // Appends a copy of `line` unless an equal string is in `out` already.
  static void push_unique(OutputList& out, std::string_view line);
  // The diagnostic lines the digest keeps; `t` is a trimmed line.
  static bool is_diagnostic_detail(std::string_view t);
  // The CI runner and test-failure lines the digest keeps.
  static bool is_ci_gradle_signal(std::string_view t);

  // The counts of the first " actionable tasks:" line, when one reads.
  struct ActionableSummary {
    uint64_t executed = 0;
    uint64_t up_to_date = 0;
    uint64_t from_cache = 0;
    uint64_t skipped = 0;
  };
  static std::optional<ActionableSummary> parse_actionable_summary(const std::vector<std::string_view>& lines);
  // The trimmed non-empty lines before the first task line (that task line
  // itself when nothing comes before it), download lines aside.
  static std::vector<std::string_view> leading_semantic_context(const std::vector<std::string_view>& lines);

  // Task outcome counters of the digest.
  struct TaskCounts {
    uint64_t total = 0;
    uint64_t executed = 0;
    uint64_t up_to_date = 0;
    uint64_t from_cache = 0;
    uint64_t skipped = 0;
    uint64_t no_source = 0;
    uint64_t failed = 0;
  };
  // "[GRADLE] tasks=N executed=N" and the nonzero other counts.
  static std::string gradle_task_summary(const TaskCounts& counts);
};

}  // namespace quellarix::plugins::android_gradle_plugin
