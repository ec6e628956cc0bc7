// The error net: after a plugin summarised a slice, every line of the slice
// that signals a failure must still be readable in what the plugin returned.
// A line counts as kept when the result repeats it or its own row there
// holds three quarters of its distinctive words (all of them for three or
// fewer), a row that stands for another line saying more being no row of
// its own; otherwise the line goes back into the result, in slice order.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::core::result_nets {

// The words that signal an error, lower-case, matched in any case;
// "segmentation fault" is one phrase. The plugins that keep, flag or check
// error lines read this list, so that what they keep is what the net asks for.
inline constexpr std::array<std::string_view, 11> kErrorSignalWords = {
    "error", "fatal",     "failed", "failure", "exception",         "panic",
    "traceback", "abort", "denied", "rejected", "segmentation fault"};

// Whether one of kErrorSignalWords stands anywhere in `text`, in any case,
// inside a word or not: the loose test, with no regard to counts, word starts
// or markup that carries_error_signal weighs, and no compiler codes.
[[nodiscard]] bool mentions_error_signal_word(std::string_view text);

// True when the line carries an error signal: the words error, fatal,
// failed, failure, exception, panic, traceback, abort(ed), denied, rejected or
// "segmentation fault" in any case, starting a word or closing a CamelCase
// name ("AssertionError", "IOError"; not "terror" or "-Werror"), neither
// naming a count ("errors=0", `failures="1"`, "Failures: 2"), following a
// count of zero ("0 failed", "0 errors"), closing a markup element
// ("</failure>") nor standing inside a name: an identifier joined by "_" or
// in camelCase ("error_handler", "errorHandler"), and, unless in capitals
// ("[ERROR/MainProcess]"), a path, a file or a package name joined by "-",
// "." or "/" ("docs/failures.md", "error-chain", "non-fatal"); a conflict as version-control tools report one ("CONFLICT
// (content): ...", "Merge conflict in src/c.rs", "conflicts while merging",
// "Unresolved Conflict"; not "resolve all conflicts", "0 conflicts" or
// "conflicts: 0"); or a compiler code such as E0308, TS2304 or CS1002.
// "conflict" is no word of kErrorSignalWords: in prose, an HTTP "409
// Conflict" or a branch name it tells of no failure.
[[nodiscard]] bool carries_error_signal(std::string_view line);

// The leftmost match at or after `from` of the pattern carries_error_signal
// weighs (the signal words and "conflict" in any case, "segmentation" and
// "fault" apart by blanks, the codes as whole words), in a line of ASCII
// bytes only: what the pattern's search gives there, found byte by byte.
[[nodiscard]] std::optional<regex::Match> ascii_signal_at(std::string_view line, size_t from);

// The lines of `text` in which one of kErrorSignalWords stands as
// mentions_error_signal_word reads them ("INTERNALERROR>" too), but not
// as a piece of a name ("Compiling error-chain v0.12.4",
// "tests/test_error_handling.py::test_retry PASSED"), each with its line
// end, in order: what a plugin's check for a lost error word reads.
[[nodiscard]] std::string lines_mentioning_error_signal(std::string_view text);

// False only when no line of `text` can carry an error signal: no signal
// word, "conflict" or compiler code stands anywhere in it, whatever
// surrounds it. A skipping search that stops at the first candidate;
// "segmentation" alone counts as one.
[[nodiscard]] bool may_carry_error_signal(std::string_view text);

// Where a date and time opening the lower-cased `line` ends, as log writers
// print it ("2024-03-01 10:00:02.5 utc", "[2024-03-01t10:00:02z]",
// "jan  5 10:00:00"): 0 when none opens it. A summary row that drops it
// still keeps what the line says.
[[nodiscard]] size_t leading_timestamp_end(std::string_view line);

// The words a reader needs to recognise a line, ASCII-lower-cased: its
// words (runs of letters, digits and "_") of three bytes or more with two
// letters at least that are no hex ids ("3a9d5e7f"), or compiler codes,
// leaving out a date and time that opens the line, the month and day names
// of a date anywhere ("01 May 2024"), the field names of key/value pairs and
// markup (`"msg":`, `level=`, `<div`) and the error-signal words themselves
// ("conflict" among them). A line without any (such as "=== FAILURES ===")
// is recognised only by its whole text, less a date and time opening it.
[[nodiscard]] std::vector<std::string> distinctive_words(std::string_view line);

// `result` with the error lines of `slice` it lost put back, or nothing when
// it lost none. A line is kept when a line of `result`, or else of
// `restored()` (the result as the plugin's own restoration renders it;
// called at most once, only when the result alone does not keep every error
// line or, rewriting the slice line for line, does not hold each in its own
// row; an empty text when there is none), repeats it or is its own row: a
// row that holds three quarters of its distinctive words, rounded up (less
// the words that stand in more than half of the slice's lines, when that
// leaves any), or, for a line without any, its whole trimmed text less the
// date and time opening it. A row is the own row of every line it repeats
// (trimmed) or holds whole, and of a line it holds only in part unless it
// is the row of another line that says a word this one lacks: two lines
// that differ in a word are two lines.
// A lost line is put back before its own row where the result rewrote the
// slice row for row (as many lines, no row repeating another slice line
// than its own). Else it goes between the result lines that place the
// nearest slice lines around it (that repeat them, keep them as error lines
// or are cut down from them): after the rows there that stand for a line
// before it and before those that stand for a line after it (a row stands
// for the nearby line of which it holds three quarters of the words, the
// largest share); there, before its row cut short (the first that holds
// half of its telling words, two at least, and is no row of another line
// that says more), else right after the line before it that the result
// places, else before the first such line, else at the end of the result
// (after the plugin's summary). Lost lines keep their slice order and
// their line ends.
// With `owned`, only the slice lines it marks (by line number) are the
// result's to keep; the others only help place the lost ones.
[[nodiscard]] std::optional<std::string> restore_lost_error_lines(
    std::string_view slice, std::string_view result, const std::function<std::string()>& restored,
    const std::vector<bool>* owned = nullptr);

}  // namespace quellarix::core::result_nets
