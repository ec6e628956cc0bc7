// The steps of the Java stack-trace compression, exposed one by one so each
// can be checked apart: block de-duplication, deep-stack cutting, suppressed
// folding, the type summary and the row encoding around them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"

namespace quellarix::core::timestamp_converter { struct TimestampConverter; }

namespace quellarix::plugins::java_stack_plugin::methods {

// Each step reads its text as lines (split at "\n", one "\r" before it
// dropped) and writes every line it keeps followed by "\n".

// An "Exception in thread" line opens a block that takes every following
// non-blank line; a blank line closes it. The first occurrence of a block
// text is kept (with its closing blank line), the second becomes
// "[DUPLICATE] Same exception occurred {n} times (first shown)" with n the
// number of occurrences in the whole text, later ones vanish. Lines outside
// blocks keep their place.
std::string dedupe_same_stack(std::string_view text);

// A stack starts at a head, cause or bare exception line and ends at a blank
// line or the next such line. Its frames 1 to 20 stay; frame 21 becomes
// "[STACK] {t} frames (first 20 shown, {t-20} omitted)" with t the frame
// count of that stack; later frames vanish. Frames before any head stay.
std::string truncate_deep_stack(std::string_view text);

// The first "Suppressed:" section stays whole; the second header becomes
// "[SUPPRESSED] {n} exceptions (details omitted)" with n the number of
// suppressed headers in the text, and the headers, frames and blank lines of
// the later sections vanish.
std::string compress_suppressed_exceptions(std::string_view text);

// The simple type name of a head line's class: from the first "java." to the
// next ":" (or the end), the part after the last "."; nothing without "java.".
std::optional<std::string_view> extract_exception_type(std::string_view line);

// Every line kept; when head lines carry types, one line
// "[SUMMARY] {total} exceptions: {count} {type}, ..." follows, most frequent
// first, equal counts by type name.
std::string extract_exception_summary(std::string_view text);

// A class name for a head or cause row: the package behind its package
// reference and the simple name when that ends in Exception, Error or
// Throwable, else the whole name as a package reference. In no-dictionary
// mode the name itself.
std::string encode_exception_class_name(std::string_view class_name,
                                        const core::dictionary_engine::DictionaryEngine& dict);

// The four steps, then head, frame and cause lines as rows ("$JEX|", "$JST|",
// "$JCB|"), timestamps converted first when `ts` is given. The result keeps
// the input's final line end and is never longer than the input.
std::string compress_lines_to_text(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict,
                                   core::timestamp_converter::TimestampConverter* ts);

// The rows of compress_lines_to_text turned back into lines; any other line
// and every line end pass unchanged (unchanged, when the text holds no row).
core::plugin::Decoded restore_rows(std::string_view text, const core::dictionary_engine::Dictionary& dict);
// What restore_rows takes from the budget at least: the growth of the class
// each row expands.
size_t rows_price(std::string_view text, const core::dictionary_engine::Dictionary& dict);

}  // namespace quellarix::plugins::java_stack_plugin::methods
