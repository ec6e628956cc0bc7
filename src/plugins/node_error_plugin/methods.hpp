// The row forms of the Node.js error plugin, line by line, exposed so that
// the rewrite and its restoration can be checked apart from the plugin.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::node_error_plugin::methods {

// "$ND|EX|{class}|{message}" for a head line, "$ND|FL|{indent}|{function}|
// {file}[|{line}|{column}]" for a frame line; nothing for any other line and
// for lines a row could not give back whole (a process prefix, a "|" inside
// a function or file). `line` carries no line end.
std::optional<std::string> encode_line(std::string_view line,
                                       const core::dictionary_engine::DictionaryEngine& dict);
// The same with the line that follows (without its line end): a bare
// "Error: {message}" is a head only when an indented "at " frame line
// follows it.
std::optional<std::string> encode_line(std::string_view line, std::string_view next,
                                       const core::dictionary_engine::DictionaryEngine& dict);

// Whether `line` opens a trace: "{class}: {message}" with a class ending in
// Error, Exception or Warning, or a bare "Error: {message}" with an indented
// "at " frame line as the `next` line.
bool is_head_line(std::string_view line, std::string_view next);

// The line a row stands for, followed by `end`; nothing when `line` is no
// well-formed row.
std::optional<std::string> decode_row(std::string_view line, const core::dictionary_engine::Dictionary& dict,
                                      std::string_view end = {});
// What restoring the row `line` takes from the budget at least: the growth
// of the field it expands (0 for a line that is no row).
size_t row_price(std::string_view line, const core::dictionary_engine::Dictionary& dict);

// "4" for exactly four blanks, otherwise the run between double quotes.
std::string indentation_code(std::string_view indentation);
// The inverse: "4" gives four blanks, anything else loses its surrounding
// double quotes.
std::string indentation_from_code(std::string_view code);

}  // namespace quellarix::plugins::node_error_plugin::methods
