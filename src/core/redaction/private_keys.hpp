// Private keys in a text: where a key's begin and end markers stand, which
// of them only name a key (a hint, a grep of the markers), and how far a key
// cut short runs. The redactor's first rule; the pieces of a long text are
// read on several threads at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::core::redaction {

// What a reader sees in place of a private key.
inline constexpr std::string_view kPrivateKeyMarker = "[PK]";

// The text with every private key masked as the built-in rules mask it (a
// complete block, and a begin line with the key material after it), or
// nothing when it holds none. A key's markers open their lines (after
// blanks, a carriage return that redraws the line, or an escaped line break
// in a quoted string, where a begin marker may also open the quoted value),
// or stand in the column of the key's lines under a prefix a log gives every
// line. A marker elsewhere on its line with no key material next to it
// (after a begin marker on its line or the next, past an encrypted or
// armoured key's headers and the blank line closing them; before an end
// marker on its line or the one before) is a mention, as a hint or a shell
// trace names a key: it begins no key and ends none. A key's mask covers its
// marker lines and the lines between them that can be key material (base64,
// the headers and blank line, the same lines in a quoted string between
// escaped line breaks or written one string a line, under a log's prefix or
// a YAML block's indent); the first line that cannot ends the key there, as
// a key cut short, whatever end markers stand further on. A key cut short
// needs key material after its marker.
[[nodiscard]] std::optional<std::string> mask_private_keys(std::string_view text);

// Whether the text may hold a private key's begin or end line: a literal
// search, false for most texts.
[[nodiscard]] bool names_private_key(std::string_view text);

// The text with its private keys masked, as mask_private_keys says, read in
// pieces of about `piece_bytes` bytes through `run` (one after another on
// the calling thread when empty); what each marker stands for is appended
// to `hidden` when given. Nothing when no key is there.
[[nodiscard]] std::optional<std::string> mask_private_keys_in_pieces(std::string_view text, const regex::RunEach& run,
                                                                     size_t piece_bytes,
                                                                     std::vector<std::string>* hidden);

}  // namespace quellarix::core::redaction
