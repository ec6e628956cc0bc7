// The job summary: which CI system ran the job, its outcome, its steps with
// their line, error and warning counts, cache, artifact and retry activity,
// and the first error.
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.hpp"
#include "core/regex/regex.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/ci_log_plugin/methods.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::ci_log_plugin::methods {
namespace {

namespace kit = infra_tools_common;
namespace text = core::text;

constexpr std::string_view kLogTarget = "plugins::ci_log_plugin::methods";
constexpr size_t kMaxStepRows = 6;

// ---- Bytes and words ----------------------------------------------------------

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_word_byte(char c) { return is_lower_letter(c) || text::is_ascii_digit(c) || c == '_'; }

// Every occurrence of `needle` in `s`, left to right, overlapping ones too.
template <typename F>
void for_each_occurrence(std::string_view s, std::string_view needle, F&& f) {
  for (size_t at = s.find(needle); at != std::string_view::npos; at = s.find(needle, at + 1)) f(at);
}

// Whether a run of ASCII digits ends right before `end` and is all zeros
// ("0", "000"), not the tail of a decimal or grouped number.
bool zero_run_ends_at(std::string_view s, size_t end) {
  size_t start = end;
  while (start > 0 && text::is_ascii_digit(s[start - 1])) --start;
  if (start == end) return false;
  if (start > 0 && (s[start - 1] == '.' || s[start - 1] == ',')) return false;
  for (size_t i = start; i < end; ++i) {
    if (s[i] != '0') return false;
  }
  return true;
}

size_t skip_blanks_back(std::string_view s, size_t i) {
  while (i > 0 && text::is_ascii_blank(s[i - 1])) --i;
  return i;
}

// "0 failed", "0 tests failed": a zero count in front of the word.
bool zero_before(std::string_view s, size_t at) {
  const size_t after_number = skip_blanks_back(s, at);
  if (after_number == at) return false;
  if (zero_run_ends_at(s, after_number)) return true;
  size_t word_start = after_number;
  while (word_start > 0 && is_lower_letter(s[word_start - 1])) --word_start;
  if (word_start == after_number) return false;
  const size_t number_end = skip_blanks_back(s, word_start);
  return number_end < word_start && zero_run_ends_at(s, number_end);
}

// "failures: 0", "errors=0": a zero count after the word (its plural or
// other ending included).
bool zero_after(std::string_view s, size_t word_end) {
  size_t i = word_end;
  while (i < s.size() && is_lower_letter(s[i])) ++i;
  while (i < s.size() && text::is_ascii_blank(s[i])) ++i;
  if (i < s.size() && (s[i] == ':' || s[i] == '=')) ++i;
  while (i < s.size() && text::is_ascii_blank(s[i])) ++i;
  const size_t start = i;
  while (i < s.size() && s[i] == '0') ++i;
  return i > start && (i == s.size() || !text::is_ascii_digit(s[i]));
}

// A word that counts only standing on its own, with the endings it may take.
struct Word {
  std::string_view stem;
  // Endings after which the stem is still the word ("" for none).
  std::span<const std::string_view> endings;
};

// The word stands on its own: no letter, digit or "_" glued in front
// ("-Werror", "thiserror", "nonfatal") or behind, and no file extension
// behind ("error.c", "errors.py").
bool stands_alone(std::string_view s, size_t at, const Word& word) {
  if (at > 0 && is_word_byte(s[at - 1])) return false;
  const size_t stem_end = at + word.stem.size();
  for (std::string_view ending : word.endings) {
    if (s.substr(stem_end).starts_with(ending)) {
      const size_t end = stem_end + ending.size();
      if (end == s.size()) return true;
      if (is_word_byte(s[end])) continue;
      if (s[end] == '.' && end + 1 < s.size() && is_lower_letter(s[end + 1])) continue;
      return true;
    }
  }
  return false;
}

// Forms that count wherever they stand, however the word is glued.
bool error_form_anywhere(std::string_view s, size_t at) {
  const std::string_view after = s.substr(at + 5);
  if (after.starts_with(':') || after.starts_with("ed")) return true;
  const std::string_view before = s.substr(0, at);
  return before.ends_with("::") || before.ends_with("##[");
}

constexpr std::string_view kErrorEndings[] = {"", "s", "ed"};
constexpr std::string_view kNoEnding[] = {""};
constexpr Word kError{"error", kErrorEndings};
constexpr Word kFatal{"fatal", kNoEnding};
// Stems that count anywhere, as part of any word.
constexpr std::string_view kAnywhereStems[] = {"failed", "failure", "exception", "buildproblem"};

bool has_counted_error_word(std::string_view folded) {
  bool counted = false;
  const auto consider = [&](size_t at, size_t stem_size) {
    if (!counted && !zero_before(folded, at) && !zero_after(folded, at + stem_size)) counted = true;
  };
  for_each_occurrence(folded, kError.stem, [&](size_t at) {
    if (error_form_anywhere(folded, at) || stands_alone(folded, at, kError)) consider(at, 5);
  });
  for_each_occurrence(folded, kFatal.stem, [&](size_t at) {
    if (stands_alone(folded, at, kFatal)) consider(at, kFatal.stem.size());
  });
  for (std::string_view stem : kAnywhereStems) {
    for_each_occurrence(folded, stem, [&](size_t at) { consider(at, stem.size()); });
  }
  return counted;
}

// ---- Exit codes ---------------------------------------------------------------

enum class Exit : uint8_t { None, Zero, NonZero };

// The exit codes a line reports ("Process completed with exit code 2.",
// "exited with code '1'", "exit status 1", 'The command "make" exited with
// 0.'): NonZero when any is not zero, Zero when all that carry a number are.
Exit exit_reported(std::string_view folded) {
  static constexpr std::string_view kPhrases[] = {"exited with code", "exited with status",
                                                  "exited with", "exit code", "exit status"};
  Exit seen = Exit::None;
  for_each_occurrence(folded, "exit", [&](size_t at) {
    const std::string_view rest = folded.substr(at);
    for (std::string_view phrase : kPhrases) {
      if (!rest.starts_with(phrase)) continue;
      size_t i = phrase.size();
      while (i < rest.size() && (text::is_ascii_blank(rest[i]) || rest[i] == ':' || rest[i] == '=' ||
                                 rest[i] == '\'' || rest[i] == '"')) {
        ++i;
      }
      const bool negative = i < rest.size() && rest[i] == '-';
      if (negative) ++i;
      const size_t start = i;
      bool zero = true;
      for (; i < rest.size() && text::is_ascii_digit(rest[i]); ++i) zero = zero && rest[i] == '0';
      if (i > start) {
        if (!zero) seen = Exit::NonZero;
        else if (seen == Exit::None) seen = Exit::Zero;
      }
      break;
    }
  });
  return seen;
}

// ---- Job status -----------------------------------------------------------------

enum class Status : uint8_t { Unknown, Failed, Success, Unstable, Canceled };

std::string_view status_text(Status status) {
  switch (status) {
    case Status::Failed: return "failed";
    case Status::Success: return "success";
    case Status::Unstable: return "unstable";
    case Status::Canceled: return "canceled";
    case Status::Unknown: break;
  }
  return "unknown";
}

// Lines with which a CI system states the whole job's outcome. Only these
// change the status of a job that has failed.
std::optional<Status> final_status(std::string_view folded) {
  static constexpr std::string_view kFailed[] = {"error: job failed", "finished: failure",
                                                 "travis job failed", "buildstatus status='failure'"};
  static constexpr std::string_view kSuccess[] = {"finished: success", "job succeeded",
                                                  "travis job succeeded", "buildstatus status='success'"};
  static constexpr std::string_view kUnstable[] = {"finished: unstable"};
  const auto holds_any = [folded](std::span<const std::string_view> needles) {
    for (std::string_view needle : needles) {
      if (text::contains(folded, needle)) return true;
    }
    return false;
  };
  if (holds_any(kFailed)) return Status::Failed;
  if (holds_any(kSuccess)) return Status::Success;
  if (holds_any(kUnstable)) return Status::Unstable;
  return std::nullopt;
}

// "success" or "succeeded" as a word of its own: "BUILD SUCCESS", "Build
// succeeded." say the outcome; "Successfully installed" does not.
bool says_success(std::string_view folded) {
  static constexpr std::string_view kEndings[] = {"ss", "eded"};
  static constexpr Word kSuccess{"succe", kEndings};
  bool found = false;
  for_each_occurrence(folded, kSuccess.stem, [&](size_t at) {
    found = found || stands_alone(folded, at, kSuccess);
  });
  return found;
}

// What a line that is not a final status line says of the job, if anything.
std::optional<Status> line_status(std::string_view folded, bool error_line, Exit exited) {
  if (error_line || exited == Exit::NonZero) return Status::Failed;
  if (exited == Exit::Zero || text::contains(folded, "status='success'") || says_success(folded)) {
    return Status::Success;
  }
  if (text::contains(folded, "unstable")) return Status::Unstable;
  if (text::contains(folded, "canceled") || text::contains(folded, "cancelled")) return Status::Canceled;
  return std::nullopt;
}

// ---- Counters -------------------------------------------------------------------

const core::regex::LiteralSet& cache_words() {
  static const core::regex::LiteralSet set({"restore cache", "restoring cache", "saving cache",
                                            "save cache", "cache hit", "cache miss",
                                            "setting up build cache", "store cache"});
  return set;
}

const core::regex::LiteralSet& artifact_words() {
  static const core::regex::LiteralSet set({"uploading artifact", "uploading artifacts",
                                            "download artifact", "downloading artifact",
                                            "store_artifacts", "artifacts uploaded",
                                            "publish artifacts", "publishing artifacts"});
  return set;
}

const core::regex::LiteralSet& retry_words() {
  static const core::regex::LiteralSet set({"retrying", "re-running", "job retry", "retry attempt"});
  return set;
}

const core::regex::LiteralSet& warning_words() {
  static const core::regex::LiteralSet set(
      {"::warning", "##[warning]", "warning:", "warn ", "status='warning'"});
  return set;
}

void bump(uint64_t& counter) { counter = text::sat_add(counter, 1); }

// The message of an error line, its CI prefixes removed.
std::string error_message(std::string_view line) {
  std::string message(line);
  for (std::string_view prefix : {"::error::", "##[error]", "ERROR:", "Error:"}) {
    message = text::replace_all(message, prefix, "");
  }
  if (const std::optional<std::string_view> value = extract_service_value(message, "text")) {
    message = std::string(*value);
  }
  // A workflow command ("::error file=app.js,line=3::Missing semicolon")
  // loses its leading "::". A "::" further in is a scope or a test id
  // ("std::vector", "tests/test_a.py::test_b") and part of the message.
  if (text::trim_start(message).starts_with("::")) {
    message = message.substr(message.find("::") + 2);
  }
  // Whole: what failed often stands at the end ("... in frobnicate_widget_v2"),
  // and the row is where a reader looks for it.
  return kit::compact_spaces(message);
}

// ---- The walk -------------------------------------------------------------------

class JobWalk {
 public:
  void line(std::string_view trimmed);
  std::string render(std::string_view text, std::string_view provider);

 private:
  CiStep& step_of_line();
  bool test_result(std::string_view folded, CiStep& step);
  void count(std::string_view trimmed, std::string_view folded, CiStep& step);

  StepList steps_;
  size_t current_ = 0;
  bool in_step_ = false;
  uint64_t errors_ = 0, warn_ = 0, art_ = 0, cache_ = 0, retry_ = 0;
  Status status_ = Status::Unknown;
  std::optional<std::string> first_error_;
};

CiStep& JobWalk::step_of_line() {
  const size_t index = in_step_ ? current_ : push_step(steps_, "job");
  return steps_.steps[index];
}

void JobWalk::line(std::string_view trimmed) {
  while (true) {
    if (std::optional<std::string> name = parse_step_name(trimmed)) {
      current_ = push_step(steps_, *name);
      in_step_ = true;
      return;
    }
    if (is_step_end(trimmed)) {
      in_step_ = false;
      // GitLab writes the next section's start on the line of the previous
      // one's end, after a carriage return.
      const size_t cr = trimmed.find('\r');
      if (!trimmed.starts_with("section_end:") || cr == std::string_view::npos) return;
      trimmed = text::trim(trimmed.substr(cr + 1));
      if (trimmed.empty()) return;
      continue;
    }
    break;
  }
  CiStep& step = step_of_line();
  bump(step.line_count);
  const std::string folded = text::ascii_lower(trimmed);
  if (test_result(folded, step)) return;
  count(trimmed, folded, step);
}

bool JobWalk::test_result(std::string_view folded, CiStep& step) {
  constexpr std::string_view kMarker = "test result:";
  const size_t at = folded.find(kMarker);
  if (at == std::string_view::npos) return false;
  const std::string_view results = folded.substr(at + kMarker.size());
  const std::optional<uint64_t> passed = parse_count_before_keyword(results, "passed");
  if (!passed) return false;
  const uint64_t failed = parse_count_before_keyword(results, "failed").value_or(0);
  step.tests_passed = *passed;
  step.tests_failed = failed;
  if (failed > 0) {
    step.failed = true;
    bump(errors_);
    status_ = Status::Failed;
    if (!first_error_) {
      first_error_ = "s=" + step.name + " msg=test failed: passed=" + std::to_string(*passed) +
                     " failed=" + std::to_string(failed);
    }
  }
  return true;
}

void JobWalk::count(std::string_view trimmed, std::string_view folded, CiStep& step) {
  if (cache_words().contains_any(folded)) bump(cache_);
  if (artifact_words().contains_any(folded)) bump(art_);
  if (retry_words().contains_any(folded)) bump(retry_);
  if (warning_words().contains_any(folded)) {
    bump(warn_);
    bump(step.warning_count);
  }
  const Exit exited = exit_reported(folded);
  const bool error_line = exited == Exit::NonZero || has_counted_error_word(folded);
  if (error_line) {
    bump(errors_);
    bump(step.error_count);
    step.failed = true;
    if (!first_error_) first_error_ = "s=" + step.name + " msg=" + error_message(trimmed);
  }
  if (const std::optional<Status> final = final_status(folded)) {
    status_ = *final;
    if (*final == Status::Failed) step.failed = true;
    return;
  }
  if (status_ == Status::Failed) return;
  if (const std::optional<Status> said = line_status(folded, error_line, exited)) status_ = *said;
}

std::string JobWalk::render(std::string_view source, std::string_view provider) {
  if (status_ == Status::Unknown && errors_ > 0) status_ = Status::Failed;
  kit::LineList out;
  kit::push_anchor(out, source);
  out.push_back("CI|SUMMARY|provider=" + std::string(provider) + " status=" +
                std::string(status_text(status_)) + " steps=" + std::to_string(steps_.steps.size()) +
                " errors=" + std::to_string(errors_) + " warn=" + std::to_string(warn_) +
                " art=" + std::to_string(art_) + " cache=" + std::to_string(cache_) +
                " retry=" + std::to_string(retry_));
  const auto notable = [](const CiStep& s) { return s.failed || s.error_count > 0 || s.warning_count > 0; };
  bool any_notable = false;
  for (const CiStep& s : steps_.steps) any_notable = any_notable || notable(s);
  size_t written = 0;
  for (const CiStep& s : steps_.steps) {
    if (written == kMaxStepRows) break;
    if (any_notable && !notable(s)) continue;
    std::string row = "CI|STEP|n=" + s.name + " st=" + (s.failed ? "failed" : "ok") +
                      " l=" + std::to_string(s.line_count) + " e=" + std::to_string(s.error_count) +
                      " w=" + std::to_string(s.warning_count);
    if (s.tests_passed > 0 || s.tests_failed > 0) {
      row += " t=" + std::to_string(s.tests_passed) + " f=" + std::to_string(s.tests_failed);
    }
    out.push_back(std::move(row));
    ++written;
  }
  if (first_error_) out.push_back("!CI|ERROR|" + *first_error_);
  return kit::fallback_if_anchor_only(std::move(out), source);
}

}  // namespace

size_t push_step(StepList& list, std::string_view name) {
  const auto [it, inserted] = list.index.try_emplace(std::string(name), list.steps.size());
  if (inserted) list.steps.push_back(CiStep{.name = it->first});
  return it->second;
}

std::string_view detect_provider(std::string_view folded) {
  // One row a provider: its name, then its needles.
  static constexpr std::string_view kRows[][5] = {
      {"github_actions", "github actions", "::group::", "gh run view"},
      {"gitlab_ci", "running with gitlab-runner", "section_start:"},
      {"jenkins", "[pipeline]", "finished: failure", "jenkins"},
      {"azure_pipelines", "##[section]", "##[error]", "azure pipelines"},
      {"circleci", "circleci", "circleci received exit code"},
      {"buildkite", "buildkite-agent", "buildkite", "^^^ +++"},
      {"act", "act -j", "[build/"},
      {"teamcity", "##teamcity["},
      {"travis_ci", "travis_fold:", "travis_time:", "travis job"},
      {"custom_ci", "[acme-ci]", "### step:", ">>> [", "[ci]"},
  };
  for (const auto& row : kRows) {
    for (size_t i = 1; i < std::size(row) && !row[i].empty(); ++i) {
      if (text::contains(folded, row[i])) return row[0];
    }
    // GitHub's error command counts where workflow commands stand.
    if (row[0] == "github_actions" && holds_workflow_error_command(folded)) return row[0];
  }
  return "ci";
}

std::optional<uint64_t> parse_count_before_keyword(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return std::nullopt;
  size_t region_start = 0;
  for (size_t at = text.find(keyword); at != std::string_view::npos;
       at = text.find(keyword, region_start)) {
    // Digit runs from the last one backwards; one too long for 64 bits is
    // passed over.
    size_t end = at;
    while (end > region_start) {
      while (end > region_start && !text::is_ascii_digit(text[end - 1])) --end;
      size_t start = end;
      while (start > region_start && text::is_ascii_digit(text[start - 1])) --start;
      if (start == end) break;
      if (const std::optional<uint64_t> count = text::parse_u64(text.substr(start, end - start))) {
        return count;
      }
      end = start;
    }
    region_start = at + keyword.size();
  }
  return std::nullopt;
}

bool is_ci_error_line(std::string_view folded) {
  return exit_reported(folded) == Exit::NonZero || has_counted_error_word(folded);
}

std::string compact_ci_log(std::string_view source) {
  QX_LOG(debug, std::string(kLogTarget), "compact_ci_log: {} bytes", source.size());
  JobWalk walk;
  for (std::string_view raw : text::each_line(source)) {
    const std::string_view trimmed = text::trim(raw);
    if (!trimmed.empty()) walk.line(trimmed);
  }
  return walk.render(source, detect_provider(text::ascii_lower(source)));
}

}  // namespace quellarix::plugins::ci_log_plugin::methods
