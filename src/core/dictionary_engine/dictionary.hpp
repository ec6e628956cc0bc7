// The output dictionary: the eight maps that references such as $P3 or $M12
// expand through. A plain value that travels inside every CompressionOutput;
// restoration and plugins' decompress read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quellarix::core::dictionary_engine {

using StringMap = std::unordered_map<std::string, std::string>;

// Byte offset one past the reference token whose "$" stands at `dollar`.
// The token runs over the longest following run of Unicode Alphabetic
// characters, characters of a numeric general category (Nd, Nl, No) and "_";
// a "$" not followed by such a character is a token of one byte. A reference
// glued to a following letter, digit or "_" therefore never expands.
[[nodiscard]] std::size_t reference_token_end(std::string_view text, std::size_t dollar);

// A plain value: restoration reads it from one thread, and every resolution
// returns fresh strings without touching the maps.
struct Dictionary {
  StringMap paths;
  StringMap packages;
  StringMap macros;
  StringMap files;
  StringMap directories;
  StringMap flags;
  std::unordered_map<std::string, StringMap> custom;
  StringMap aliases;

  friend bool operator==(const Dictionary&, const Dictionary&) = default;

  // The value stored for one whole reference, not expanded further. "$PK..."
  // is looked up in `packages` only; "$P", "$D", "$M" and "$C" select
  // `paths`, `directories`, `macros` and `flags`.
  [[nodiscard]] std::optional<std::string> resolve_one_level(std::string_view token) const;

  // The fully expanded value of one reference; absent when it is unknown.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view reference) const;

  // Expands every known reference in the text. Expansion repeats while a pass
  // changes something, at most ten passes, so cycles and deep chains end.
  // The result never grows past `limit` bytes (0: the default for the text,
  // expansion_limit_for): references that would cross it stay as written, so
  // a document whose macros name themselves cannot exhaust memory.
  [[nodiscard]] std::string resolve_recursive(std::string_view text, std::size_t limit = 0) const;

  // resolve_recursive with a plain copy for text that holds no "$".
  [[nodiscard]] std::string resolve_or_self(std::string_view text) const;

  // Expansion for the AI mode of restoration: macros whose text carries no
  // error, failure, exception or warning word are dropped and counted, and
  // directory references stay as they are. A note with the count is appended
  // when anything was dropped.
  [[nodiscard]] std::string resolve_for_ai(std::string_view text, std::size_t limit = 0) const;
};

// The largest text an expansion may produce from a document of `size`
// bytes: 64 times the size, and at least 16 MiB.
[[nodiscard]] std::size_t expansion_limit_for(std::size_t size);

}  // namespace quellarix::core::dictionary_engine
