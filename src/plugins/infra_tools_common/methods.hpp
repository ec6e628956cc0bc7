// The helper kit of the plugins that boil a tool's output down to a few
// summary lines: one anchor line, one notion of an error line, one whitespace
// folding, one last-resort rule that keeps an error the summary lost, one
// fallback to the raw text and one restoration of dictionary references.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::infra_tools_common {

// The output lines a compactor builds; by convention the first is the anchor.
using LineList = std::vector<std::string>;

// Appends the first line of `text` that is not blank, trimmed of Unicode
// white space, to the end of `lines`. A text of blank lines appends nothing.
void push_anchor(LineList& lines, std::string_view text);

// True when the ASCII-lower-cased line contains "error", "fatal", "panic",
// "failed" or "rollback" (also inside longer words: "terror" counts).
bool is_error_line(std::string_view line);

// What a terminal leaves of a line redrawn with carriage returns: the part
// after the last "\r" (carriage returns that end the line overwrite nothing
// and are left out). When a part that the redraws overwrite is an error
// line, the whole line instead, so a flashed failure is not lost.
std::string_view visible_after_redraws(std::string_view line);

// The text trimmed, with every run of two or more blanks and tabs folded to
// one blank. Line feeds and single tabs stay.
std::string compact_spaces(std::string_view text);

// A compaction must not hide the only sign of a failure. When `raw` mentions
// "error", "fatal" or "panic" (ASCII case ignored) and `compacted` mentions
// none of them, the first raw line that does goes back, trimmed, where it
// stood (put_back_line). Otherwise `compacted` comes back unchanged.
std::string keep_error_signal(std::string_view raw, std::string compacted);

// The line keep_error_signal puts back, trimmed, as a view of `picked`: the
// first line of `picked` that mentions "error", "fatal" or "panic", when
// `compacted` mentions none of them. A plugin that picks the lines to look at
// itself (those that report an error) passes them as `picked` and places the
// line in its whole text with put_back_line.
[[nodiscard]] std::optional<std::string_view> lost_error_signal(std::string_view picked,
                                                                std::string_view compacted);

// `line` (trimmed, one of the lines of `raw`) put back into `compacted`, a
// rewrite of `raw`, where it stood: before the first line of `compacted`
// whose trimmed text `raw` shows (as a line or inside one) only after it, a
// line of eight bytes or more (shorter ones stand anywhere); else after one
// line feed at the end. A reader meets it among what came before it, not
// after what followed it.
std::string put_back_line(std::string_view raw, std::string_view line, std::string compacted);

// Every reference of the form "$", capital letters, digits that the
// dictionary knows replaced by its value; unknown references stay as written,
// and so does one glued to a following letter, digit or "_" ("$PK12x").
// Replacements are not scanned again. Restoration expands the references a
// document holds by itself; a decoder needs this only for its own fields.
std::string decompress_with_dict(std::string_view text, const core::dictionary_engine::Dictionary& dict);

// The bytes that end the text's last line: "\r\n", "\n", a lone "\r", or ""
// for a text that stops mid-line. A rewrite that joins its lines without a final line
// feed appends these, so the slice after it still starts on a line of its own.
std::string_view final_line_end(std::string_view text);

// The lines joined with "\n" when the compactor found more than the anchor;
// otherwise (one line or none) a copy of `raw`.
std::string fallback_if_anchor_only(LineList&& lines, std::string_view raw);

// The regex layer's \d and \s, for readings of a pattern by hand on valid
// UTF-8: the size of the decimal digit (Nd) or White_Space character at
// `at` (0 for none), and the end of the run of them from `at`.
[[nodiscard]] std::size_t unicode_digit_at(std::string_view s, std::size_t at);
[[nodiscard]] std::size_t unicode_blank_at(std::string_view s, std::size_t at);
[[nodiscard]] std::size_t unicode_digits_end(std::string_view s, std::size_t at);
[[nodiscard]] std::size_t unicode_blanks_end(std::string_view s, std::size_t at);

}  // namespace quellarix::plugins::infra_tools_common
