// The compactor of the pytest plugin and its test-id rewrite, exposed so
// that they can be checked apart from the kit's steps around them.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/types.hpp"

namespace quellarix::plugins::pytest_plugin::methods {

// Failure lines and notes that reach the output at most.
inline constexpr size_t kMaxFailures = 12;
inline constexpr size_t kMaxNotes = 8;

// "path::name": the path through the dictionary, the rest as it is; an id
// without "::" unchanged.
std::string compact_test_id(std::string_view id, const core::dictionary_engine::DictionaryEngine& dict);

// The anchor line, the collected line, "PYTEST: passed=.. failed=.. ..." from
// the result lines (or from the closing summary line when there are none),
// up to kMaxNotes xdist, JUnit XML and coverage notes, and up to
// kMaxFailures failure lines. A text with nothing beyond the anchor comes
// back unchanged.
std::string compact_pytest(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::pytest_plugin::methods
