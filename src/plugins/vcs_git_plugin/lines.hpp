// How the git parsers read a block: line by line, each line freed of its
// line end and trimmed of white space, blank lines left out.
#pragma once

#include <string_view>

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

// Calls `visit(line)` for every line of `text` that is not blank, trimmed,
// in order. The views point into `text`.
template <class Visit>
void for_each_trimmed_line(std::string_view text, Visit&& visit) {
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view trimmed = core::text::trim(line);
    if (!trimmed.empty()) visit(trimmed);
  }
}

// The first word of a trimmed line (up to its first blank) and what
// follows that blank; `rest` is empty and `has_blank` false for a line of
// one word.
struct FirstWord {
  std::string_view word;
  std::string_view rest;
  bool has_blank = false;
};
[[nodiscard]] inline FirstWord split_first_word(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}, false};
  return {line.substr(0, blank), line.substr(blank + 1), true};
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
