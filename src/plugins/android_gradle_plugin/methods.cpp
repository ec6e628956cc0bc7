// Detection and the three rewriting passes of the Android and Gradle plugin.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/android_gradle_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::android_gradle_plugin {
namespace {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::regex::Captures;
using core::regex::Regex;
using Lines = std::vector<std::string_view>;

// Counted over the whole run with its first warning: five in a row are copied unchanged, the sixth
// makes them fold.
constexpr size_t kMinFoldedWarnings = 6;
constexpr size_t kMinTaskLines = 5;
constexpr size_t kMinFoldedEnvLines = 9;
constexpr std::string_view kTaskPrefix = "> Task ";
constexpr std::string_view kDownloadPrefix = "Download ";
// Consulted only for a dump that stands among other lines; a dump that is the whole text lists
// every variable.
constexpr std::string_view kKeyNames[] = {"JOB_NAME",     "WORKSPACE",   "GIT_BRANCH",
                                          "BUILD_NUMBER", "ANDROID_HOME", "BUILD_TIMESTAMP"};

// Only the "pkg" and "name" groups are read. The pattern has no anchors, so a warning with text
// before or after it on its line still counts. The function-local static is built once even when
// several threads arrive together, which the plugin's concurrent use relies on; the two patterns
// below work the same way.
const Regex& resource_warning_re() {
  static const Regex re(
      R"((?P<pre>warn: removing resource )(?P<pkg>[\w\.]+):(?P<type>\w+)/(?P<name>\w+)(?P<post> without default value\.))");
  return re;
}

// The name class excludes "=", so the first "=" splits the line: "OPTS=a=b" gives "OPTS" and
// "a=b". An empty value matches, while an indented line or a lower-case name does not.
const Regex& env_line_re() {
  static const Regex re(R"(^([A-Z0-9_]+)=(.*)$)");
  return re;
}

const Regex& actionable_count_re() {
  static const Regex re(R"((?P<count>\d+)\s+(?P<label>executed|up-to-date|from cache|skipped))");
  return re;
}

bool is_task_line(std::string_view line) { return text::trim_start(line).starts_with(kTaskPrefix); }

bool is_download_line(std::string_view line) { return text::trim_start(line).starts_with(kDownloadPrefix); }

// A line that reports an error or a failure in its own words (a javac
// error, "Compilation failed", "2 tests completed, 1 failed"): the digest
// keeps it wherever it stands.
bool carries_error_words(std::string_view t) {
  return kit::is_error_line(t) || text::contains_ignore_ascii_case(t, "exception") ||
         text::contains_ignore_ascii_case(t, "failure");
}

// Saturates at the largest value instead of wrapping round to zero.
void bump(uint64_t& counter) { counter = text::sat_add(counter, 1); }

}  // namespace

bool AndroidGradlePlugin::is_gradle_log(std::string_view content) {
  for (std::string_view line : text::each_line(content)) {
    const std::string_view t = text::trim_start(line);
    if (text::starts_with_any(t, {"> Task :", "BUILD SUCCESSFUL in ", "BUILD FAILED in "})) return true;
  }
  return false;
}

// The same three literals that detect searches for; change both lists together.
core::plugin::DetectGate AndroidGradlePlugin::gate() const { return {{"Task :", "android", "gradle"}, {}}; }

core::plugin::Detection AndroidGradlePlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view content = slice.content;
  // This value must not exceed what confidence_bound reports.
  if (text::contains_any(content, {"Task :", "android", "gradle"})) return 0.8f;
  return std::nullopt;
}

// Each pass reads the text the one before it wrote. Once pass 2 has written a digest, pass 3 sees
// only the lines that digest kept, so environment lines it left out no longer count towards a
// block.
core::plugin::CompressResult AndroidGradlePlugin::compress(const core::text_slicer::Slice& slice,
                                                           const core::plugin::PluginContext& ctx) const {
  (void)ctx;
  const std::string r1 = optimize_resource_warnings(slice.content);
  const std::string r2 = optimize_generic_gradle(r1);
  std::string r3 = optimize_jenkins_env(r2);
  // The comparison is with the slice, not with the previous pass, because passes 1 and 3 end every
  // line with a line feed. A slice "a\nb" in which nothing folds comes out at least one byte
  // longer, and the slice itself is returned.
  return kit::text_result(kName, core::utils::roi::prefer_non_expanding(slice.content, std::move(r3)));
}

// ---- Pass 1: resource-removal warnings ---------------------------------------------

std::string AndroidGradlePlugin::optimize_resource_warnings(std::string_view input) {
  const Lines lines = text::split_lines(input);
  std::string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < lines.size()) {
    const std::optional<Captures> first = resource_warning_re().captures(lines[i]);
    if (!first) {
      out.append(lines[i]).push_back('\n');
      ++i;
      continue;
    }
    // The resource type is not compared: strings, drawables and the rest of
    // one package share a run.
    const std::string_view pkg = first->str("pkg");
    std::string_view last_name = first->str("name");
    size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      const std::optional<Captures> next = resource_warning_re().captures(lines[j]);
      if (!next || next->str("pkg") != pkg) break;
      // This view is used after `next` is gone, so it has to point into the input line and not
      // into the captures object.
      last_name = next->str("name");
    }
    if (j - i >= kMinFoldedWarnings) {
      out += "[RES_WARN_AGG: warn removing resource without default value; " + std::string(pkg) + ": [" +
             std::string(first->str("name")) + ", ..., " + std::string(last_name) + "] (total " +
             std::to_string(j - i) + ")]\n";
    } else {
      for (size_t k = i; k < j; ++k) out.append(lines[k]).push_back('\n');
    }
    // The line that ended the run is examined again, so a warning of another package can open a
    // run of its own. As j is at least i + 1, the loop advances.
    i = j;
  }
  return out;
}

// ---- Pass 2: the task digest ------------------------------------------------------------

void AndroidGradlePlugin::push_unique(OutputList& out, std::string_view line) {
  if (out.texts.contains(line)) return;
  // The index must view the stored copy, not the caller's `line`, so the append comes first. A
  // string in `lines` must not be changed or removed while `texts` refers to it.
  out.texts.insert(out.lines.emplace_back(line));
}

bool AndroidGradlePlugin::is_diagnostic_detail(std::string_view t) {
  // These openings are case-sensitive and must stand at the start of the trimmed line. The package
  // names and "at " keep exception lines and their stack frames.
  if (text::starts_with_any(t, {"warning:", "e: ", "java.", "org.", "com.", "at ", "Error in ", "Signed APK:",
                          "Zip aligning ", "Zip aligned APK:", "> A failure occurred while executing ", "D8:",
                          "Deprecated Gradle features", "You can use '--warning-mode", "Publishing build scan",
                          "http://", "https://"})) {
    return true;
  }
  if (text::contains_any(t, {"AssertionError", "AssertionFailedError"})) return true;
  // The needles below are compared with a lower-cased copy, so they must be written in lower case
  // themselves.
  const std::string lower = text::ascii_lower(t);
  return text::contains_any(lower, {"expected", "unresolved reference", "type mismatch", "not found"});
}

bool AndroidGradlePlugin::is_ci_gradle_signal(std::string_view t) {
  if (text::starts_with_any(t, {"Run ./gradlew", "$ ./gradlew", "GitHub Actions runner ", "Current runner version:",
                          "Running with gitlab-runner ", "Preparing the ", "Using Docker image ",
                          "Azure Pipelines hosted agent ", "Bitrise step ", "Buildkite agent ",
                          "CircleCI received job ", "::error", "ERROR: Job failed",
                          "Error: Process completed with exit code", "There were failing tests.",
                          "See the report at:"})) {
    return true;
  }
  const std::string lower = text::ascii_lower(t);
  // Both halves are required: "Starting 12 tests on emulator" passes, while "Starting a Gradle
  // Daemon" does not pass this test.
  if (text::starts_with_any(t, {"Starting ", "Finished "}) && text::contains(lower, " tests on ")) return true;
  if (text::contains_any(t, {" FAILED", "FAILURE"})) return true;
  return text::contains_any(lower, {"tests failed", "failed test", "connectedandroidtest", "test report"});
}

std::optional<AndroidGradlePlugin::ActionableSummary> AndroidGradlePlugin::parse_actionable_summary(
    const Lines& lines) {
  for (std::string_view line : lines) {
    const std::string_view t = text::trim(line);
    if (!text::contains(t, " actionable tasks:")) continue;
    // The contains test above guarantees a colon. Cutting there leaves out the leading total: "7
    // actionable tasks: 2 executed, 5 up-to-date" is read from " 2 executed" on.
    const std::string_view counts = t.substr(t.find(':') + 1);
    ActionableSummary summary;
    bool readable = true;
    for (const Captures& caps : actionable_count_re().captures_all(counts)) {
      // The digit class also takes other scripts' digits; only a plain
      // decimal that fits is a count.
      const std::optional<uint64_t> n = text::parse_u64(caps.str("count"));
      // One unreadable number discards the whole line, not just that count, and the search goes on
      // with later lines.
      if (!n) {
        readable = false;
        break;
      }
      const std::string_view label = caps.str("label");
      // The pattern admits four labels only, so the last branch can mean nothing but "skipped".
      if (label == "executed") summary.executed = *n;
      else if (label == "up-to-date") summary.up_to_date = *n;
      else if (label == "from cache") summary.from_cache = *n;
      else summary.skipped = *n;
    }
    if (readable) return summary;
  }
  return std::nullopt;
}

std::vector<std::string_view> AndroidGradlePlugin::leading_semantic_context(const Lines& lines) {
  std::vector<std::string_view> taken;
  for (std::string_view line : lines) {
    const std::string_view t = text::trim(line);
    if (t.empty() || t.starts_with(kDownloadPrefix)) continue;
    // The scan ends at the first task line. The caller asks for this only after counting enough
    // task lines; without one, the whole log would be taken as context.
    if (t.starts_with(kTaskPrefix)) {
      if (taken.empty()) taken.push_back(t);
      break;
    }
    taken.push_back(t);
  }
  return taken;
}

// The total and the executed count are written even when zero. A total of 7 with 2 executed and 5
// up to date gives "[GRADLE] tasks=7 executed=2 up_to_date=5".
std::string AndroidGradlePlugin::gradle_task_summary(const TaskCounts& counts) {
  std::string fields = "tasks=" + std::to_string(counts.total) + " executed=" + std::to_string(counts.executed);
  const auto optional_field = [&fields](std::string_view label, uint64_t value) {
    if (value != 0) fields += " " + std::string(label) + "=" + std::to_string(value);
  };
  optional_field("up_to_date", counts.up_to_date);
  optional_field("from_cache", counts.from_cache);
  optional_field("skipped", counts.skipped);
  optional_field("no_source", counts.no_source);
  optional_field("failed", counts.failed);
  return "[GRADLE] " + fields;
}

std::string AndroidGradlePlugin::optimize_generic_gradle(std::string_view input) {
  const Lines lines = text::split_lines(input);
  const size_t task_lines = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), is_task_line));
  if (task_lines < kMinTaskLines) return std::string(input);

  TaskCounts counts;
  std::vector<std::string_view> failed;
  for (std::string_view line : lines) {
    if (!is_task_line(line)) continue;
    const std::string_view t = text::trim(line);
    // Each task line lands in exactly one group, the first whose word it contains; one without an
    // outcome word counts as executed. Failed tasks are collected as text because the digest
    // quotes them.
    if (text::contains(t, " FAILED")) failed.push_back(t);
    else if (text::contains(t, " UP-TO-DATE")) bump(counts.up_to_date);
    else if (text::contains(t, " FROM-CACHE")) bump(counts.from_cache);
    else if (text::contains(t, " SKIPPED")) bump(counts.skipped);
    else if (text::contains(t, " NO-SOURCE")) bump(counts.no_source);
    else bump(counts.executed);
  }
  counts.failed = failed.size();
  // Gradle's own summary replaces four of the counts, and the total becomes their sum. The
  // no-source and failed counts still come from the task lines, so the fields need not add up to
  // the total: the summary "2 executed, 5 up-to-date" beside one NO-SOURCE line gives tasks=7 and
  // no_source=1.
  if (const std::optional<ActionableSummary> summary = parse_actionable_summary(lines)) {
    counts.executed = summary->executed;
    counts.up_to_date = summary->up_to_date;
    counts.from_cache = summary->from_cache;
    counts.skipped = summary->skipped;
    counts.total = text::sat_add(text::sat_add(summary->executed, summary->up_to_date),
                                 text::sat_add(summary->from_cache, summary->skipped));
  } else {
    // Here the outcome counts, failed included, do add up to the total.
    counts.total = task_lines;
  }
  const size_t downloads = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), is_download_line));

  OutputList out;
  for (std::string_view t : leading_semantic_context(lines)) push_unique(out, t);
  // The two "[GRADLE]" lines go in without the test.
  out.lines.push_back(gradle_task_summary(counts));
  if (downloads != 0) out.lines.push_back("[GRADLE] downloads=" + std::to_string(downloads));
  // The loop below skips every task line, so failed tasks have to be added here.
  for (std::string_view task : failed) push_unique(out, task);
  for (std::string_view line : lines) {
    const std::string_view t = text::trim(line);
    if (t.starts_with(kTaskPrefix) || t.starts_with(kDownloadPrefix)) continue;
    const bool kept = text::starts_with_any(t, {"BUILD ", "FAILURE:", "* What went wrong:", "Execution failed",
                                          "Gradle build daemon"}) ||
                      text::contains(t, " actionable tasks:") || is_diagnostic_detail(t) ||
                      is_ci_gradle_signal(t) || carries_error_words(t);
    // Lines already taken as leading context, and repeats such as the same stack frame, stay at
    // their first position only.
    if (kept) push_unique(out, t);
  }

  std::string digest;
  for (const std::string& line : out.lines) {
    // The separator goes before each line but the first, so the digest has no final line feed.
    if (!digest.empty()) digest += '\n';
    digest += line;
  }
  return core::utils::roi::prefer_non_expanding(input, std::move(digest));
}

// ---- Pass 3: environment dumps ------------------------------------------------------------

std::string AndroidGradlePlugin::optimize_jenkins_env(std::string_view input) {
  const Lines lines = text::split_lines(input);
  if (lines.empty()) return std::string(input);
  std::string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < lines.size()) {
    std::vector<Captures> block;
    size_t j = i;
    for (; j < lines.size(); ++j) {
      std::optional<Captures> caps = env_line_re().captures(lines[j]);
      if (!caps) break;
      block.push_back(std::move(*caps));
    }
    // No match at line i means j still equals i, so the line is copied and i moves on by hand.
    if (block.empty()) {
      out.append(lines[i]).push_back('\n');
      ++i;
      continue;
    }
    const auto entry = [](const Captures& caps) { return std::string(caps.str(1)) + "=" + std::string(caps.str(2)); };
    if (block.size() >= kMinFoldedEnvLines) {
      // A text that is nothing but the dump lists all of it: there is no
      // other context to tell which variables matter.
      const bool whole_text = i == 0 && j == lines.size();
      std::string key_info;
      for (const Captures& caps : block) {
        const std::string_view name = caps.str(1);
        // Key variables appear in the order of the dump, not of kKeyNames, and the list may be
        // empty. The count covers the whole block: twelve variables with two key ones among them
        // give "12 vars" and two entries.
        if (!whole_text && std::find(std::begin(kKeyNames), std::end(kKeyNames), name) == std::end(kKeyNames)) {
          continue;
        }
        if (!key_info.empty()) key_info += ", ";
        key_info += entry(caps);
      }
      out += "[ENV_BLOCK: " + std::to_string(block.size()) + " vars (key_info: " + key_info + ")]\n";
    } else {
      // The pattern is anchored at both ends, so name, "=" and value rebuild the line as it was.
      for (const Captures& caps : block) out += entry(caps) + "\n";
    }
    // Line j, if there is one, did not match, so the next turn copies it unchanged.
    i = j;
  }
  return out;
}

}  // namespace quellarix::plugins::android_gradle_plugin
