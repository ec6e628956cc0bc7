// Small readings of tool lines shared by the block compressors: counts and
// words as the tools print them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::plugins::nodejs_plugin::methods {

// A count as the tools print it: ASCII digits, optionally behind "+".
// Nothing for any other word and for values beyond 64 bits.
[[nodiscard]] std::optional<uint64_t> read_count(std::string_view word);

// The first word of `part` (pieces between runs of Unicode white space)
// that reads as a count.
[[nodiscard]] std::optional<uint64_t> number_word(std::string_view part);

// The `index`-th word of the line (0-based), or nothing.
[[nodiscard]] std::optional<std::string_view> nth_word(std::string_view line, size_t index);

// The text between the first occurrence of `sep` and the next one (or the
// end of the line); nothing when `sep` does not occur.
[[nodiscard]] std::optional<std::string_view> between_first(std::string_view line, std::string_view sep);

// Whether the text begins with a numeric character (Unicode Numeric, the
// digits 0 to 9 among them).
[[nodiscard]] bool starts_with_numeric(std::string_view s);

// Appends `line` and a line feed.
void append_line(std::string& out, std::string_view line);

}  // namespace quellarix::plugins::nodejs_plugin::methods
