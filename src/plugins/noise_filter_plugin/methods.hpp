// The steps of the noise filter, one function each. Exposed so that each
// treatment can be checked alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "plugins/noise_filter_plugin/plugin.hpp"

namespace quellarix::plugins::noise_filter_plugin::methods {

// A byte below 32 other than tab, line feed and carriage return.
bool is_control_byte(char c);

// The first byte before `limit` that marks binary data: a control byte
// other than a bell, a backspace or the ESC of a terminal escape sequence
// (colours, cursor moves, window titles, character sets, the single-letter
// controls); npos when none does. Terminals ring, back up and retitle their
// windows in the middle of ordinary text; a line that does so is still text.
// Read eight bytes at a time; the bytewise reading is the same answer.
size_t first_binary_byte(std::string_view s, size_t limit = std::string_view::npos);
size_t first_binary_byte_bytewise(std::string_view s, size_t limit = std::string_view::npos);

// A line that starts with one of the routine words "Generating", "Copying",
// "Checking", "Installing", "Skiped" or "skipping" (case-sensitive).
bool is_noise_line(std::string_view line);

// detect's rules over a bare text.
std::optional<float> noise_confidence(std::string_view text);

// "[BINARY_DATA: Size={bytes}B, MD5={first 8 hex digits}]" for the whole
// text, then, one per line, every error line of the text that holds no
// binary byte, trimmed: the summary must not hide a failure that a stray
// control byte happened to share a slice with. Bells, backspaces and
// terminal escape sequences (colours, window titles) are no binary bytes.
std::string binary_summary(std::string_view text);

// Every long hex run of a line replaced: up to 128 bytes by what the
// dictionary engine writes for it (a reference, when it holds a manager),
// longer runs by "[HEX_DUMP: {n} chars]".
std::string shorten_hex_runs(std::string_view line, const core::dictionary_engine::DictionaryEngine& dict);

// The line-by-line cleaning of a text without binary bytes: redrawn lines
// keep their last state (trimmed; dropped when blank), hex runs shortened,
// and runs of six or more routine lines folded into their first line with
// "(and {n} similar lines suppressed)". Every output line keeps the line end
// of the input line it stands for; routine lines that are error lines are
// never folded away.
std::string filter_lines(std::string_view text, const NoiseFilterSwitches& switches,
                         const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::noise_filter_plugin::methods
