// Locating the JSON object embedded in a log line ("level=info {...} tail"),
// for the plugins that read structured records out of mixed text. Braces are
// balanced outside double-quoted strings; the object is not validated.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quellarix::core::utils::json {

struct JsonObjectSpan {
  std::string_view text;  // view into the searched line
  size_t start = 0;       // byte offset of the opening "{"
  size_t end = 0;         // byte offset just past the matching "}"

  friend bool operator==(const JsonObjectSpan&, const JsonObjectSpan&) = default;
};

// The first balanced object of the line. It starts at the first "{" outside a
// double-quoted string, or at the first "{" at all when every one is quoted.
// nullopt when the line has no "{", a "}" closes nothing, or the line ends
// before the braces balance.
[[nodiscard]] std::optional<JsonObjectSpan> extract_json_object(std::string_view line);

}  // namespace quellarix::core::utils::json
