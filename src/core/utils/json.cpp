#include "core/utils/json.hpp"

namespace quellarix::core::utils::json {
namespace {

// Tracks whether a byte scan is inside a double-quoted string. All bytes it
// looks at are ASCII, which never occur inside a multi-byte UTF-8 character.
struct StringState {
  bool in_string = false;
  bool escaped = false;

  // Feeds one byte; true when the byte lies outside any string (and is not
  // the quote that opens or closes one).
  bool outside(char c) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      return false;
    }
    if (c == '"') {
      in_string = true;
      return false;
    }
    return true;
  }
};

std::optional<size_t> find_start(std::string_view line) {
  StringState st;
  for (size_t i = 0; i < line.size(); ++i) {
    if (st.outside(line[i]) && line[i] == '{') return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<JsonObjectSpan> extract_json_object(std::string_view line) {
  const size_t first_brace = line.find('{');
  if (first_brace == std::string_view::npos) return std::nullopt;
  const size_t start = find_start(line).value_or(first_brace);

  StringState st;
  size_t depth = 0;
  for (size_t i = start; i < line.size(); ++i) {
    const char c = line[i];
    if (!st.outside(c)) continue;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0) return std::nullopt;
      if (--depth == 0) return JsonObjectSpan{line.substr(start, i + 1 - start), start, i + 1};
    }
  }
  return std::nullopt;
}

}  // namespace quellarix::core::utils::json
