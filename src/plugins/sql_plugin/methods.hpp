// The steps of the SQL plugin, one function each, in the order compress
// applies them. Exposed so that each step can be checked alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::plugins::sql_plugin::methods {

// The detection score of a text: nothing below `min_length` bytes or without
// a statement keyword (SELECT, INSERT, ... REPLACE); else, with k keyword
// matches (FROM, IN, LIKE, ... count too) and d = min(15k / length, 0.95) in
// 32-bit floats, max(d, 0.4) when k >= 2 or d > 0.25.
std::optional<float> sql_confidence(std::string_view text, uint64_t min_length);

// Number of non-overlapping keyword matches (the k above).
size_t count_sql_keywords(std::string_view text);

// Every "VALUES (...)" list (the parenthesis may open on a later line; the
// list runs to the last ")" of its line) longer than `max_values_bytes`
// replaced by "(... N bytes truncated ...)"; "VALUES" and the white space
// after it stay as written. Texts that mention no INSERT come back as they are.
std::string truncate_insert_values(std::string_view text, uint64_t max_values_bytes);

// Quoted strings ("''" inside stands for one quote) become "'?'", then
// numbers become "?". A string never runs past the end of its line: an odd
// quote (an apostrophe in a comment or message) may not swallow the lines
// after it.
std::string replace_literals(std::string_view text);

// replace_literals over the statements of the text only: the lines from one
// whose first word is a statement word (SELECT ... REPLACE) through the line
// ending with ";", or up to a blank line. The other lines stay as they are.
std::string replace_statement_literals(std::string_view text);

}  // namespace quellarix::plugins::sql_plugin::methods
