// The steps of the Python traceback plugin, exposed so that each can be
// checked on its own: the exception-name test, the three preparations, the
// row encoding and the restoration of one row's prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::python_traceback_plugin::methods {

inline constexpr std::string_view kTracebackHeader = "Traceback (most recent call last):";
inline constexpr std::string_view kChainMarker = "During handling of the above exception";
// Frame lines kept per traceback before the rest are cut.
inline constexpr size_t kShownFrames = 15;

// SystemExit, KeyboardInterrupt, GeneratorExit, StopIteration,
// StopAsyncIteration, or a (dotted) name ending in "Error", "Exception" or
// "Warning". A name holds letters, digits, "_" and "." only, so source text
// such as "except ValueError" is no exception name.
bool is_known_exception_name(std::string_view name);

// The known exception name before the first ":" of the line, trimmed.
std::optional<std::string> extract_exception_type(std::string_view line);

// A single traceback with more than kShownFrames frame lines: the 16th frame
// line becomes a "[STACK]" note and the later frame lines go; their source
// lines stay.
std::string truncate_deep_stack(std::string_view text);

// The first "During handling" marker stays, the second becomes a
// "[CHAINED]" note with the number of markers, later ones go.
std::string compress_chained_exceptions(std::string_view text);

// Several tracebacks: the first traceback of each exception type stays
// whole, later ones become "[DUPLICATE]" notes, in input order. A traceback
// that names no known exception stays whole.
std::string dedupe_similar_exceptions(std::string_view text);

// "[SUMMARY] {n} exceptions: {count} {type}, ..." over every line of the
// text that names a known exception, without a line end; nothing when no
// line does.
std::optional<std::string> exception_summary(std::string_view text);

// Header, frame and exception lines of tracebacks as "$PY|" rows; other
// lines, and lines whose text a row could not carry back, stay as they are.
std::string encode_rows(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

// Appends the prefix without its trailing carriage returns, and a line feed,
// unless what remains is blank.
void emit_prefix(std::string& out, std::string_view prefix);

}  // namespace quellarix::plugins::python_traceback_plugin::methods
