// The field normalisers every access-record source shares: they fix the
// exact texts that reach a record's fields and therefore the compact output.
// Pure functions; none fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/records.hpp"

namespace quellarix::plugins::web_log_plugin {

// ISO "dateTclock" as "date clock" with fractions and zone letters/offsets
// after "+", "." or "Z" dropped; other texts lose " +0000", " +0800" and
// " UTC". Surrounding blanks and double quotes go first.
[[nodiscard]] std::string compact_time(std::string_view text);
// The same as a view of `text` where the compacted time is a piece of it,
// else of a copy kept in `kept`.
[[nodiscard]] std::string_view compact_time(std::string_view text, KeptTexts& kept);
// The path of an "http://" or "https://" URL ("/" when it has none); any other
// text trimmed.
[[nodiscard]] std::string_view path_from_url(std::string_view text);
// The reason phrase of a three-byte status the table knows; "" otherwise.
[[nodiscard]] std::string_view status_reason(std::string_view status);
// A number of seconds (optionally quoted, optionally ending in "s") as whole
// milliseconds, rounded half away from zero and saturated to the unsigned
// range; nullopt for "", "-" and anything that is no number.
[[nodiscard]] std::optional<uint64_t> parse_duration_ms(std::string_view text);
// The pieces between runs of white space joined with one blank.
[[nodiscard]] std::string compact_spaces(std::string_view text);
// The five upper-case percent escapes %20 %2F %3A %3F %3D decoded and "+"
// read as a blank, as W3C logs write user agents and referers.
[[nodiscard]] std::string compact_w3c_text(std::string_view text);
// One CSV line split at commas outside double quotes; a doubled quote inside
// quotes is one quote; every field trimmed. Never empty.
[[nodiscard]] std::vector<std::string> split_csv_line(std::string_view line);
// The number of fields split_csv_line would give, counting no further than
// `limit` (a cheap test before splitting).
[[nodiscard]] size_t csv_field_count(std::string_view line, size_t limit);
// Borders and the header row of a CloudWatch table, and blank lines.
[[nodiscard]] bool is_cloudwatch_table_noise(std::string_view line);
// The same for a line already trimmed.
[[nodiscard]] bool is_trimmed_cloudwatch_table_noise(std::string_view t);
// A log stream name a/b/.../last as a/b/ and the first 8 bytes of last;
// names of fewer than three "/"-pieces unchanged.
[[nodiscard]] std::string compact_stream(std::string_view stream);
// Decimal digits with an optional leading "+" as an unsigned number; nullopt
// for anything else or a value past the unsigned 64-bit range.
[[nodiscard]] std::optional<uint64_t> parse_plain_u64(std::string_view text);

}  // namespace quellarix::plugins::web_log_plugin
