// Translates the library's pattern dialect into what RE2 accepts: Unicode
// meanings for \w \d \s and their negations (also inside classes), verbose
// mode (?x) resolved here, and (?<name>...) spelled the RE2 way.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::core::regex::detail {

struct RewrittenPattern {
  std::string text;
  // The pattern uses \B, which can hold between two bytes of one character;
  // matching must then look at match positions even for a plain yes/no.
  bool uses_not_word_boundary = false;
};

// Never fails: text that does not parse is passed on as written, so that RE2
// reports the error.
RewrittenPattern rewrite_pattern(std::string_view pattern);

// False only when no match of `rewritten` (a pattern as rewrite_pattern
// gives it to RE2) can hold a line feed: no class, escape or "." of it
// takes one. Errs towards true: an escape or class it cannot judge (a
// Unicode property, an octal escape, a POSIX class) may take one.
[[nodiscard]] bool may_match_line_feed(std::string_view rewritten);

}  // namespace quellarix::core::regex::detail
