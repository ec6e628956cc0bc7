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

}  // namespace quellarix::core::regex::detail
