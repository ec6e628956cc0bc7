// Path and alias replacement that respects where a name ends: $P1 must not
// match inside $P12, nor src/app inside src/application. Only the byte after
// an occurrence is examined; what precedes it never is.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quellarix::core::dictionary_engine {
class ExpansionBudget;
}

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

// One step of replace_path_tokens_in_turn: (alias, replacement).
using TokenStep = std::pair<std::string_view, std::string_view>;

// The text after replace_path_token_boundary(text, alias, replacement) for
// every step in the given order, each over the output of the one before: a
// replacement may bring in an alias that a later step replaces, or join the
// "$P" reference before it into a longer one. When the aliases are distinct
// and each is "$P" and ASCII digits (the dictionary's references), the
// result comes from one walk whose work follows the text, the output and
// the steps' count, not their product; otherwise the steps run one by one.
// An empty alias is no step.
std::string replace_path_tokens_in_turn(std::string_view text, std::span<const TokenStep> steps);
// The same, the walk's work paid from `budget` as it goes: the bytes of each
// replacement, and what the walk keeps or copies besides (its pieces of
// text, a reference that leading digits lengthen; with aliases of another
// shape, each step's pass over the text). None once the budget cannot pay.
// Aliases that name each other double the text at every level, so a block
// of a few dozen entries would ask for more than any memory holds.
std::optional<std::string> replace_path_tokens_in_turn(std::string_view text, std::span<const TokenStep> steps,
                                                       dictionary_engine::ExpansionBudget& budget);

}  // namespace quellarix::core::path_optimizer::token_boundary
