#include "core/redaction/log_prefix.hpp"

#include "core/text/text.hpp"

namespace quellarix::core::redaction {

size_t past_log_prefix(std::string_view prefix, std::string_view line) {
  size_t i = 0;
  size_t j = 0;
  while (j < prefix.size()) {
    if (i < line.size() && text::is_ascii_digit(line[i]) && text::is_ascii_digit(prefix[j])) {
      while (i < line.size() && text::is_ascii_digit(line[i])) ++i;
      while (j < prefix.size() && text::is_ascii_digit(prefix[j])) ++j;
    } else if (i < line.size() && line[i] == prefix[j]) {
      ++i;
      ++j;
    } else {
      return std::string_view::npos;
    }
  }
  return i;
}

}  // namespace quellarix::core::redaction
