// Path and alias replacement that respects where a name ends: $P1 must not
// match inside $P12, nor src/app inside src/application. Only the byte after
// an occurrence is examined; what precedes it never is.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::core::path_optimizer::token_boundary {

// True when an occurrence ending at byte `end` of `text` is complete: nothing
// follows, or the next byte is not an ASCII letter, ASCII digit, "-" or "_".
bool ends_at_token_boundary(std::string_view text, std::size_t end);

// Every occurrence of `path` that ends at a token boundary replaced by
// `replacement`. The scan runs left to right and resumes right behind each
// occurrence, replaced or not. `path` must not be empty (a copy is returned
// when it is).
std::string replace_path_token_boundary(std::string_view text, std::string_view path,
                                        std::string_view replacement);

// Whether `path` occurs anywhere in `text` at a token boundary, under the same
// scan as replace_path_token_boundary. False for an empty `path`.
bool contains_path_token_boundary(std::string_view text, std::string_view path);

}  // namespace quellarix::core::path_optimizer::token_boundary
