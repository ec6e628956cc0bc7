#include "core/redaction/log_prefix.hpp"

#include "core/text/text.hpp"

namespace quellarix::core::redaction {

namespace {

// Past the blanks and digits of a number at `at`, or npos where none starts
// there.
size_t past_number(std::string_view s, size_t at) {
  while (at < s.size() && text::is_ascii_blank(s[at])) ++at;
  if (at == s.size() || !text::is_ascii_digit(s[at])) return std::string_view::npos;
  while (at < s.size() && text::is_ascii_digit(s[at])) ++at;
  return at;
}

bool is_alnum(char c) { return text::is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

size_t past_log_prefix(std::string_view prefix, std::string_view line) {
  size_t i = 0;
  size_t j = 0;
  while (j < prefix.size()) {
    if (i < line.size() && line[i] == prefix[j] && !text::is_ascii_digit(line[i])) {
      ++i;
      ++j;
      continue;
    }
    const size_t line_number = i < line.size() ? past_number(line, i) : std::string_view::npos;
    const size_t prefix_number = past_number(prefix, j);
    if (line_number == std::string_view::npos || prefix_number == std::string_view::npos) {
      return std::string_view::npos;
    }
    i = line_number;
    j = prefix_number;
  }
  return i;
}

size_t shared_log_prefix(std::string_view line, std::string_view other) {
  size_t i = 0;
  size_t j = 0;
  while (true) {
    if (i < line.size() && j < other.size() && line[i] == other[j] && !text::is_ascii_digit(line[i])) {
      ++i;
      ++j;
      continue;
    }
    const size_t line_number = past_number(line, i);
    const size_t other_number = past_number(other, j);
    if (line_number == std::string_view::npos || other_number == std::string_view::npos) break;
    i = line_number;
    j = other_number;
  }
  if (i > 0 && is_alnum(line[i - 1]) &&
      ((i < line.size() && is_alnum(line[i])) || (j < other.size() && is_alnum(other[j])))) {
    while (i > 0 && is_alnum(line[i - 1])) --i;
  }
  return i;
}

}  // namespace quellarix::core::redaction
