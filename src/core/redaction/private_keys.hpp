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

// The text with every private key masked as the built-in rules mask it, or
// nothing when it holds none. One test says which lines hold a key's
// material, whatever frames them on their line (a diff's sign, a prefix of
// any width, quotes, commas, escapes, "$", a record's other fields): a run
// of 16 base64 bytes or more with a capital, a small letter and a digit; or,
// next to a line of the key, base64 alone within the frame of the key's
// last such line (a short last line, a checksum), or a line `head -c` cut
// with the next prompt or a truncation mark glued to it (see below), its
// run holding no digit or one; or, before any material,
// an encrypted or armoured key's headers and the blank line closing them,
// in the key's frame (a list's "" item, a log's prefix alone). The key's
// frame is what stands around its begin marker, or, where a label stands
// between a log's prefix and the marker ("GPG_KEY: "), the prefix alone.
// One rule says how far a key runs: from its begin marker over the lines
// that hold its material, up to two lines in a row that hold none (a
// comment, a pager's prompt, a log line) standing between, to the first line
// that holds a marker (material before the marker on that line is the
// key's). Where that is the key's end marker and material came before it,
// the key runs through it. On the begin marker's own line the pieces of a
// quoted string between escaped line breaks are read as lines; a string
// that closes right after the key's material (no line break, no "+" joining
// more on the next line) ends the key there.
//
// A key no end marker closes so is cut short, and nothing but its lines
// tells where it ends: they are read again as encoded bytes are. Its first
// line of material after the marker's sets the width (64 bytes for PEM and
// PGP, 70 for OpenSSH, 76 MIME-wrapped), every later line has that width
// but the last, shorter, which ends the key (an armoured key's checksum may
// follow it), and a line of material wider than that ends it before it. A
// line is one of its lines where a run as wide as they are stands on it,
// the key's frame or what closes a line in code after it (past lines that
// are none, alone in the key's frame), or its content in the key's frame
// is base64 alone, or a wide run ends it as a line in code or a record (a
// quote closing the string opened before it on its line, or only commas,
// brackets, quotes or a "+" after it to the line's end, to an escaped line
// break or to a comment after the string's closing quote); the shorter
// last line holds its run alone past the prefix the key's lines share (a
// run after a word or a blank, as an error's trace id or a hash one or two
// lines on, is the text after the key). A wide run that reads as words (a
// path of "/"-separated words, a name), holds an assignment's "=" or
// stands before words (a fingerprint's comment) is none. Up to two lines
// in a row that are none may stand between, as in a key that closes; the
// key ends past its last material.
// A wide run (a capital and a small letter in it, a digit or none)
// opening the line next to the key's with what a terminal prints after a
// partial last line glued to it, as `head -c` leaves a key's, is the key's
// last line, masked to the run's end: a shell's next
// prompt, a command after it or none ("...9tHOGci@api-01:~$ wc -c
// deploy.pem", "...[deploy-bot@api-01 keys]$", "...tHOGci@host ~ % ls",
// "...tHOGbash-5.2$", "...tHOGPS C:\ci> dir", "...tHOG(main) $", "...tHOG%",
// "...tHOG❯ ls"), or a truncation mark ("...", "…", "(truncated)", "[output
// clipped]"). Of a prompt's user name glued to it, what is base64 goes with
// it; the prompt or the mark stays readable. A run with other text glued
// to it ("...Net2/socket.c:41: error", "...: command not found", ". Retrying
// in 5s", " upstream timed out") is none: a key's mask takes whole lines
// of material, and never ends inside a line that is none of the key's. On
// the line of the marker that stops the walk, the material before it is
// the key's only where it fills the line's content up to the marker (the
// key's last line glued to the next file's begin marker).
//
// An end marker no key reaches may close a key's tail with no begin marker
// above it (`tail -n 3 deploy.pem`, a paste that starts mid-key): the lines
// right before it whose content in the marker's frame is encoded bytes
// alone, of one width but the last, shorter one (and an armoured key's
// checksum), are its material, back to the first line that is not (a
// prompt, a blank line, a line of another width), where one of them at
// least is a wide run as wide as a key's lines are wrapped (64 bytes or
// more). The mask runs from that material to the marker.
//
// A key's mask runs from marker to marker with the frames of its lines, but
// the lines inside it that hold no material are left out of it: each run of
// them parts the mask in two, so a comment or a pager's prompt inside a key
// stays readable and nothing of the material does. A begin marker with no
// material after it masks nothing (where material stands next to it but
// belongs to no line of the key, the marker alone goes; for a key cut
// short, material that may be encoded bytes).
//
// A key's markers open their lines (after blanks, a carriage return that
// redraws the line, or an escaped line break in a quoted string, where a
// begin marker may also open the quoted value), or stand in the column of
// the key's lines under a prefix a log gives every line (its digits may
// differ in number; a diff's sign is one, a merge's combined diff has one
// for each parent), where a line holding the prefix alone is an armoured
// key's blank line. A marker elsewhere
// on its line with no key material next to it (after a begin marker on its
// line or the next, past an encrypted or armoured key's headers and the
// blank line closing them; before an end marker on its line or the one
// before) is a mention, as a hint or a shell trace names a key: it begins no
// key and ends none. An end marker standing in the frame of the key's lines
// right after its material ends it all the same.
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
