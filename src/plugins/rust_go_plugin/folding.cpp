/*
 * Shortens cargo and go command output in a single forward pass. apply_advanced_compression splits
 * the text into lines and hands the matching fold a span starting at the current line; the fold
 * answers with replacement text and the number of lines it stands for, and zero lets the next fold
 * try or the line be copied. The folds share no state between calls. The two test folds first scan
 * the whole run, gathering views of the lines worth keeping, and write only afterwards, because
 * their counts come before the details.
 */
#include "plugins/rust_go_plugin/folding.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/text/number.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/rust_go_plugin/patterns.hpp"

namespace quellarix::plugins::rust_go_plugin {

namespace text = core::text;

namespace {

// Ends the line with a bare line feed whatever end the source line had, so a fold at the very end
// of a text gains one even if the input had none.
void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

// A fold may drop a test's chatter, never the sign of a failure: a line it
// would drop that carries an error word is kept for the end of its text.
void keep_if_error(std::vector<std::string_view>& kept, std::string_view line) {
  if (infra_tools_common::is_error_line(line)) kept.push_back(line);
}

// The count of a "running N tests" head whose words end with the test
// word; nothing for any other head (words after "tests", no count).
std::optional<std::uint64_t> announced_test_count(std::string_view head) {
  constexpr std::string_view kRunning = "running ";
  if (!head.starts_with(kRunning)) return std::nullopt;
  for (std::string_view suffix : {std::string_view(" tests"), std::string_view(" test")}) {
    // Prefix and suffix each own a space, so "running tests" (13 characters) would match both by
    // sharing one. Requiring 8 + 6 = 14 rejects it; without the check the length passed to substr
    // would wrap around. "running 3 tests" has 15 and leaves "3".
    if (head.ends_with(suffix) && head.size() >= kRunning.size() + suffix.size()) {
      return text::parse_u64(text::trim(
          head.substr(kRunning.size(), head.size() - kRunning.size() - suffix.size())));
    }
  }
  return std::nullopt;
}

}  // namespace

// Three "Compiling " lines followed by a "Finished " line give two note lines and a consumed count
// of 4. Any other next line is left for the caller to look at afresh.
Fold fold_cargo_compiling(Lines lines) {
  std::size_t count = 0;
  while (count < lines.size() && text::trim(lines[count].content).starts_with("Compiling ")) ++count;
  if (count == 0) return {};
  Fold fold{"[CARGO] Compiling " + std::to_string(count) + " crates (details suppressed)\n", count};
  if (count < lines.size()) {
    const std::string_view next = text::trim(lines[count].content);
    if (next.starts_with("Finished ")) {
      append_line(fold.text, "[CARGO] " + std::string(next));
      ++fold.consumed;
    }
  }
  return fold;
}

Fold compress_cargo_warning(Lines lines) {
  if (lines.empty() || !text::trim_start(lines[0].content).starts_with("warning:")) return {};
  Fold fold;
  append_line(fold.text, text::trim_end(lines[0].content));
  fold.consumed = 1;
  std::vector<std::string_view> notes;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view trimmed = text::trim_end(lines[i].content);
    // The blank line is not counted as consumed, so the caller copies it and the block stays
    // separated from what follows.
    if (trimmed.empty()) break;
    // Counted before the filters below, since dropped and postponed lines are taken too; otherwise
    // the caller would visit them again.
    ++fold.consumed;
    if (warn_render_noise_re().is_match(trimmed)) continue;
    const std::string_view bare = text::trim_start(trimmed);
    if (bare.starts_with("= note") || bare.starts_with("= help")) {
      // "   = note: x" is stored as "note: x"; the closing loop puts the "  = " back in front,
      // giving all moved lines the same indent.
      notes.push_back(text::trim_start(text::trim_start_byte(bare, '=')));
      continue;
    }
    append_line(fold.text, trimmed);
  }
  for (std::string_view note : notes) append_line(fold.text, "  = " + std::string(note));
  return fold;
}

Fold compress_cargo_test(Lines lines) {
  if (lines.empty()) return {};
  const std::optional<std::uint64_t> announced = announced_test_count(lines[0].content);
  // A head without a readable count is not skipped but judged by the loop like any other line. If
  // no rule there accepts it, i stays 0 and nothing is folded.
  std::size_t i = announced ? 1 : 0;
  std::optional<TestCounts> reported;
  std::vector<std::string_view> failed;
  std::vector<std::string_view> kept;
  // Failed and ignored tests seen without a name: verbose "... ignored"
  // lines and the quiet run's marks.
  std::uint64_t failed_marks = 0;
  std::uint64_t ignored_seen = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i].content;
    const std::string_view t = text::trim(line);
    if (dot_progress_re().is_match(t)) {
      for (const char mark : t) {
        if (mark == 'F' || mark == 'f' || mark == 'E' || mark == 'e') ++failed_marks;
        if (mark == 'i' || mark == 'I' || mark == 's' || mark == 'S') ++ignored_seen;
      }
      continue;
    }
    // Must come before the "test " check, whose prefix this line also has. The increment is needed
    // because break skips the loop's own, and the result line belongs to the fold.
    if (line.starts_with("test result:")) {
      reported = parse_test_result(line);
      ++i;
      break;
    }
    if (line.starts_with("test ")) {
      if (text::contains(line, " ... FAILED")) {
        // "test a::b ... FAILED" yields "a::b". Passing tests are dropped here uncounted; their
        // number comes from the result line or from the subtraction further down.
        const std::string_view name = line.substr(5);
        failed.push_back(name.substr(0, name.find(" ... ")));
      } else if (text::contains(line, " ... ignored")) {
        ++ignored_seen;
      }
      continue;
    }
    if (line.starts_with("failures:") || t.empty()) continue;
    if (line.starts_with("    ") || line.starts_with("thread")) {
      keep_if_error(kept, line);
      continue;
    }
    // An unknown line ends the run without being consumed, so the caller tries the folds on it
    // next.
    break;
  }
  if (i == 0) return {};

  TestCounts counts;
  std::uint64_t total = 0;
  if (reported) {
    counts = *reported;
    total = announced.value_or(
        text::sat_add(text::sat_add(counts.passed, counts.failed), counts.ignored));
  } else {
    // Without the result line the counts come from the head and the tests
    // seen; a failed or ignored test is no pass, even when only its mark says
    // so.
    total = announced.value_or(0);
    counts.failed = text::sat_add(failed.size(), failed_marks);
    counts.ignored = ignored_seen;
    // With 5 announced, one named failure and one ignored test, 3 passed. Plain unsigned
    // subtraction would wrap when more were seen than announced, as with no count in the head and
    // one failure.
    counts.passed = text::sat_sub(total, text::sat_add(counts.failed, counts.ignored));
  }

  Fold fold;
  fold.consumed = i;
  append_line(fold.text, "[TEST] Running " + std::to_string(total) + " tests");
  // The hint depends on named failures only: one known just from a progress mark or the result
  // line has no line to point to.
  append_line(fold.text, "[TEST] " + std::to_string(counts.passed) + " passed, " +
                             std::to_string(counts.failed) + " failed, " +
                             std::to_string(counts.ignored) + " ignored" +
                             (failed.empty() ? "" : " (details below)"));
  for (std::string_view name : failed) append_line(fold.text, "test " + std::string(name) + " ... FAILED");
  for (std::string_view line : kept) append_line(fold.text, line);
  return fold;
}

Fold compress_go_test(Lines lines) {
  struct Failure {
    std::string_view name;
    std::vector<std::string_view> before;  // what the test logged before its result
    std::vector<std::string_view> after;   // indented result lines of its subtests
  };
  // Where an indented line belongs: to the test still running, to the
  // failure just reported, or to a test that passed.
  enum class Phase : std::uint8_t { Running, AfterFail, AfterPass };

  std::uint64_t passed = 0;
  std::vector<Failure> failures;
  std::vector<std::string_view> pending;
  std::vector<std::string_view> kept;
  std::string_view duration;
  std::optional<std::string_view> closing_fail;
  Phase phase = Phase::Running;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i].content;
    // Pending lines are not cleared here, so logs printed before a nested subtest starts still
    // reach the next unindented result.
    if (line.starts_with("=== RUN   ")) {
      phase = Phase::Running;
      continue;
    }
    // Only unindented results are counted. A subtest's "    --- FAIL: " line falls to the indented
    // branch, so a test with two failing subtests is one failure.
    if (line.starts_with("--- PASS: ")) {
      ++passed;
      for (std::string_view logged : pending) keep_if_error(kept, logged);
      pending.clear();
      phase = Phase::AfterPass;
      continue;
    }
    if (line.starts_with("--- FAIL: ")) {
      const std::string_view name = line.substr(10);
      // "TestA (0.01s)" is cut to "TestA". The clear afterwards matters because a moved-from
      // vector has no guaranteed content.
      failures.push_back({name.substr(0, name.find(' ')), std::move(pending), {}});
      pending.clear();
      phase = Phase::AfterFail;
      continue;
    }
    if (line.starts_with("PASS") || line.starts_with("FAIL")) {
      if (line.starts_with("FAIL")) closing_fail = line;
      ++i;
      break;
    }
    if (line.starts_with("ok  \t")) {
      const std::vector<std::string_view> words = text::split_whitespace(line);
      duration = words.back();
      ++i;
      break;
    }
    if (text::is_blank(line)) continue;
    if (line.starts_with("    ")) {
      switch (phase) {
        case Phase::Running: pending.push_back(line); break;
        case Phase::AfterFail:
          // This break leaves the switch, not the loop, and so drops a passing subtest's result.
          // The phase is AfterFail only once a failure has been pushed, so back() has an element.
          if (text::trim(line).starts_with("--- PASS: ")) break;
          failures.back().after.push_back(line);
          break;
        case Phase::AfterPass: keep_if_error(kept, line); break;
      }
      continue;
    }
    break;
  }
  if (i == 0) return {};
  // Lines of a test that never reported a result stay.
  kept.insert(kept.end(), pending.begin(), pending.end());
  // A run that failed without a failed test (a panic, an exit) says so.
  if (closing_fail && failures.empty()) kept.push_back(*closing_fail);

  Fold fold;
  fold.consumed = i;
  std::string head = "[GO TEST] " + std::to_string(passed) + " passed, " +
                     std::to_string(failures.size()) + " failed";
  if (!duration.empty()) head += " (" + std::string(duration) + ")";
  append_line(fold.text, head);
  for (const Failure& failure : failures) {
    append_line(fold.text, "=== RUN   " + std::string(failure.name));
    for (std::string_view logged : failure.before) append_line(fold.text, logged);
    append_line(fold.text, "--- FAIL: " + std::string(failure.name));
    for (std::string_view result : failure.after) append_line(fold.text, result);
  }
  for (std::string_view line : kept) append_line(fold.text, line);
  return fold;
}

std::string apply_advanced_compression(std::string_view input) {
  const std::vector<text::LineWithEnd> lines = text::split_lines_with_ends(input);
  const Lines all(lines);
  std::string out;
  out.reserve(input.size());
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i].content;
    const Lines rest = all.subspan(i);
    Fold fold;
    if (text::trim(line).starts_with("Compiling ")) fold = fold_cargo_compiling(rest);
    if (fold.consumed == 0 && text::trim_start(line).starts_with("warning:")) {
      fold = compress_cargo_warning(rest);
    }
    if (fold.consumed == 0 && is_cargo_test_head(line)) fold = compress_cargo_test(rest);
    if (fold.consumed == 0 && line.starts_with("=== RUN   ")) fold = compress_go_test(rest);
    // Zero consumed also guards progress: the line is copied and i moves by one, while an applied
    // fold moves it by at least one, so the loop ends.
    if (fold.consumed == 0) {
      out.append(line);
      out.append(lines[i].end);
      ++i;
      continue;
    }
    out.append(fold.text);
    i += fold.consumed;
  }
  return out;
}

}  // namespace quellarix::plugins::rust_go_plugin
