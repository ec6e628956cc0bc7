// Exact RFC 3339 date-time handling: parsing the internet timestamp form into
// a UTC instant, formatting an instant back, and millisecond differences.
// Relative log timestamps and the output's base time are built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::core::utils::rfc3339 {

// An instant in UTC: whole seconds since 1970-01-01T00:00:00Z and the
// nanoseconds into that second. A leap second (":60") keeps the seconds of
// ":59" and carries 1e9 plus its fraction in `nanos`, so it formats back as
// ":60" and still orders after ":59".
struct UtcTime {
  int64_t seconds = 0;
  uint32_t nanos = 0;  // 0 .. 1'999'999'999

  friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// Parses "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" exactly: fixed-width
// fields, a real calendar date, hour 00-23, minute 00-59, second 00-60, an
// offset of at most 23:59; "T" and "Z" in either case. Fraction digits past
// the ninth are read but do not count. Anything else, including trailing
// text, gives nullopt.
[[nodiscard]] std::optional<UtcTime> parse(std::string_view text);

// Formats in UTC with a "+00:00" offset, never "Z"; the fraction appears only
// when it is not zero, with 3, 6 or 9 digits, the fewest that hold it exactly.
[[nodiscard]] std::string format_utc(const UtcTime& t);

// Milliseconds since the Unix epoch, truncated toward zero; saturates.
[[nodiscard]] int64_t epoch_millis(const UtcTime& t);

// (to - from) in whole milliseconds, truncated toward zero; saturates.
[[nodiscard]] int64_t millis_between(const UtcTime& from, const UtcTime& to);

}  // namespace quellarix::core::utils::rfc3339
