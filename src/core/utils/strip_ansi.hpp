// Removal of terminal escape sequences (colours, cursor moves and other
// ESC-introduced controls) and of colour codes that lost their escape byte,
// applied to every slice before a plugin sees it and by many plugins again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::core::utils {

// The two process-wide patterns, compiled on first use:
//   ansi_re:      an escape sequence: ESC then one of "@"-"Z", "-", "_", or a
//                 CSI "[" with parameter, intermediate and final bytes.
//   naked_csi_re: a colour code without its ESC, such as "[31m".
[[nodiscard]] const regex::Regex& ansi_re();
[[nodiscard]] const regex::Regex& naked_csi_re();
// The length of the naked code naked_csi_re matches at `at` (a "["), or 0.
[[nodiscard]] size_t naked_code_length(std::string_view text, size_t at);

// The text without escape sequences (matches of ansi_re) only; naked colour
// codes stay. For cleaners whose contract removes real escapes alone.
[[nodiscard]] std::string strip_escape_sequences(std::string_view text);

// The text without escape sequences, then without naked colour codes. A naked
// code directly followed by "]" is kept unless that "]" is directly followed
// by "[": "arr[1m]" is an index expression, "[1m][0m" is two codes glued by a
// stray bracket.
[[nodiscard]] std::string strip_ansi(std::string_view text);

struct StrippedText {
  std::string text;
  size_t removed_bytes = 0;  // input length minus output length
};

// strip_ansi that also reports how many bytes were removed, for the
// dispatcher's escape-byte counter.
[[nodiscard]] StrippedText strip_ansi_counted(std::string_view text);

}  // namespace quellarix::core::utils
