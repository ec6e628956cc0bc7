// Path shortening inside free text. replace_paths_in_text_scoped swaps each
// path for the dictionary reference the compression's engine gives it, line
// by line, leaving diff headers, web addresses and scoped or key=value paths
// alone; replace_prefix_with_boundary is the name-aware replace that the
// local PathCompressor builds on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/arena.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::core::path_compressor::methods {

// The path scanner: a drive ("C:\"), "//", "./", "../", "/" or a word run
// ending in "/", then segments of word characters and . - + _ ~ = @ # joined
// by "/" or "\". Every match holds a separator. Compiled once per process.
const regex::Regex& path_scanner_re();

// The first match of path_scanner_re() at or after byte `from` (a character
// boundary), found by a hand-written scan of the same alternatives in the
// same order, so a text is walked once instead of entering the regex engine
// per line or per path.
std::optional<regex::Match> next_path(std::string_view text, std::size_t from = 0);

// What replace_paths_in_text_scoped gives back: either nothing changed (the
// caller keeps its own text, no copy was made), or the rewritten text, owned
// by this value or living in the caller's arena.
class ScopedPathText {
 public:
  static ScopedPathText unchanged() { return ScopedPathText(std::monostate{}); }
  static ScopedPathText owned(std::string text) { return ScopedPathText(std::move(text)); }
  static ScopedPathText in_arena(std::string_view text) { return ScopedPathText(text); }

  bool changed() const { return !std::holds_alternative<std::monostate>(value_); }
  bool is_in_arena() const { return std::holds_alternative<std::string_view>(value_); }

  // The rewritten text, or `original` when nothing changed. An owned result
  // is viewed inside this value, an arena result lives as long as the arena.
  std::string_view text_or(std::string_view original) const;
  // The same as an owned string (moved out when owned here).
  std::string into_string(std::string_view original) &&;

 private:
  using Value = std::variant<std::monostate, std::string, std::string_view>;
  explicit ScopedPathText(Value value) : value_(std::move(value)) {}

  Value value_;
};

// Replaces every path the scanner finds by what `engine.add_path_layered`
// returns for it. Line ends (LF, CRLF, a lone final CR) come out byte for
// byte. Left alone: diff header lines, the path part of "http:"/"https:"
// addresses, and matches holding "@" or "=". Returns `unchanged()` when no
// line changed (at once, without allocating, when the text holds no "/" or
// "\"); otherwise the new text, copied into `scope` when one is given.
ScopedPathText replace_paths_in_text_scoped(std::string_view text,
                                            const dictionary_engine::DictionaryEngine& engine,
                                            TextArena* scope = nullptr);

// A diff or version-control header whose paths must stay readable: after
// leading white space, "--- ", "+++ ", "*** ", "=== ", "Index: ",
// "diff --git ", "diff -r ", "rename from ", "rename to ", "copy from " or
// "copy to ".
bool is_vcs_diff_header_line(std::string_view line);

// Every occurrence of `prefix` replaced by `replacement` unless the character
// after it continues a name (Unicode alphabetic or numeric, or one of
// # + - . = @ _ ~). The scan resumes behind each occurrence, replaced or not.
// An empty prefix gives a copy.
std::string replace_prefix_with_boundary(std::string_view text, std::string_view prefix,
                                         std::string_view replacement);

}  // namespace quellarix::core::path_compressor::methods
