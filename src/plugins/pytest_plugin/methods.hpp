// The compactor of the pytest plugin and its test-id rewrite, exposed so
// that they can be checked apart from the kit's steps around them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::pytest_plugin::methods {

// Failure lines and notes that reach the output at most.
inline constexpr size_t kMaxFailures = 12;
inline constexpr size_t kMaxNotes = 8;
// Non-blank lines a text may hold around its run and still be a pytest run
// as a whole: the echoed command, a prompt, a line the runner's wrapper adds.
inline constexpr size_t kMaxLinesAroundRun = 3;

// "path::name": the path through the dictionary, the rest as it is; an id
// without "::" unchanged.
std::string compact_test_id(std::string_view id, const core::dictionary_engine::DictionaryEngine& dict);

// The anchor line, the collected line, "PYTEST: passed=.. failed=.. ..." from
// the result lines (or from the closing summary line when there are none),
// up to kMaxNotes xdist, JUnit XML and coverage notes, every failing and
// erroring test by name, and the assertion details that fit beside the
// names within kMaxFailures lines. A text with nothing beyond the anchor
// comes back unchanged.
std::string compact_pytest(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

// The lines of a pytest run in a text's lines, first and last included:
// from the first to the last line that only the runner prints (session
// header, collected line, result and progress lines, report section rules,
// short summary entries, the closing count line).
struct RunSpan {
  size_t first = 0;
  size_t last = 0;
};
std::optional<RunSpan> find_run(const std::vector<std::string_view>& lines);

// Whether a text is a pytest run as a whole: it holds a run and at most
// kMaxLinesAroundRun non-blank lines around it.
bool is_pytest_run(std::string_view text);

// compact_pytest for a text that may hold more than a run: a run as a whole
// is compacted whole; otherwise only the run's lines are, and every line
// before and after them stays as it was. A text without a run comes back
// unchanged.
std::string compact_pytest_slice(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::pytest_plugin::methods
