// How the svn parsers walk an output: line by line, each line as written
// (carriage returns off its end) and trimmed; blank lines are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

struct OutputLine {
  std::string_view raw;      // the line without its line end
  std::string_view trimmed;  // never empty
};

// Calls `visit(OutputLine)` for every non-blank line of `text`, in order.
template <class Visit>
void for_each_output_line(std::string_view text, Visit&& visit) {
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view raw = core::text::trim_end_byte(line, '\r');
    const std::string_view trimmed = core::text::trim(raw);
    if (!trimmed.empty()) visit(OutputLine{raw, trimmed});
  }
}

// The number of lines of `text`, at most: parsers that write about a record
// per line reserve this much, sparing the moves of a growing record list.
inline size_t line_count_bound(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
