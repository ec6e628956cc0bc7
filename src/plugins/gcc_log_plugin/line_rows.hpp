// One line of a compiler build log as a short row: Ninja progress
// ("$NINJA"), CTest results ("$CTEST"), CMake configure messages ("$CMAKE"),
// GNU linker errors ("$LD"), compiler diagnostics ("$GCC"), make directory
// changes ("$MAKE") and linker "skipping" notices ("$SKIP"). Paths in the
// rows go to the dictionary; a line that fits no row keeps its text with its
// paths replaced. The rows are one-way.
#pragma once

#include <optional>
#include <string_view>

#include "core/arena.hpp"
#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

// "make[2]: Entering directory '/x'" after the start or a "]": groups "lv"
// and "dir".
[[nodiscard]] const core::regex::Regex& make_dir_re();
// "file:12:5: warning: msg" after the start or a "]": groups "file", "line",
// "col", "lvl" and "msg".
[[nodiscard]] const core::regex::Regex& diagnostic_re();

// The groups of diagnostic_re's match.
struct DiagnosticParts {
  std::string_view file, line, col, lvl, msg;
};
// What diagnostic_re captures in the line, read by hand where the line is
// valid UTF-8 without a line feed and through the pattern otherwise.
[[nodiscard]] std::optional<DiagnosticParts> read_diagnostic(std::string_view line);
// A "-I"/"-L" option or a blank, tab, parenthesis or quote, then an absolute,
// dotted or drive-letter path: groups "pre" and "path".
[[nodiscard]] const core::regex::Regex& path_re();
// False only for texts path_re finds nothing in: a match opens its path with
// "/", "." or a drive ("C:\") right after its "pre", and most lines hold no
// such opening.
[[nodiscard]] bool may_hold_path(std::string_view text);

// Every path that path_re finds behind a blank, tab, parenthesis or quote
// and that holds a directory separator, and every path behind "-I" or "-L",
// replaced by its short dictionary form. The text itself when it holds no
// "/", "\" or "-", or when the pattern finds nothing; else the new text,
// placed in the arena.
[[nodiscard]] std::string_view replace_paths_in_text(
    std::string_view text, const core::dictionary_engine::DictionaryEngine& engine,
    core::TextArena& arena);

// The row of one line (already timestamp-converted): the empty text for a
// blank line, the line itself for a linker line it cannot split, otherwise a
// row or the line with its paths replaced, placed in the arena. The first
// rule that gives a row wins: Ninja, CTest, CMake, linker, linker source
// reference, diagnostic, make directory, "skipping", plain text.
[[nodiscard]] std::string_view compress_line_standardized(
    std::string_view line, const core::dictionary_engine::DictionaryEngine& engine,
    core::TextArena& arena);

}  // namespace quellarix::plugins::gcc_log_plugin::methods
