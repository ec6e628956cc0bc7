#include "core/utils/roi.hpp"

namespace quellarix::core::utils::roi {
namespace {

// One pass over "\n" and then one over "\r": "a\r\n" trims to "a" while
// "a\n\r" keeps its "\n", so a line end style change alone cannot win.
size_t trimmed_length(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == '\n') --n;
  while (n > 0 && s[n - 1] == '\r') --n;
  return n;
}

}  // namespace

std::string prefer_non_expanding(std::string_view input, std::string candidate) {
  if (trimmed_length(candidate) <= trimmed_length(input) && candidate.size() <= input.size()) {
    return candidate;
  }
  return std::string(input);
}

}  // namespace quellarix::core::utils::roi
