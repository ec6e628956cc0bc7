// The compiler-log plugin's detection and its text compressor, which ties
// the binutils rows, the build statistics, the line rows and the finishing
// step together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/arena.hpp"
#include "core/dictionary_engine/engine.hpp"

namespace quellarix::core::timestamp_converter {
struct TimestampConverter;
}

namespace quellarix::plugins::gcc_log_plugin::methods {

// The sum of the weights of the signals the text shows (compiler name, make
// directory lines, progress, CMake/CTest words, Ninja steps, diagnostics,
// binutils listings, and per line the size and section table headers), at
// most 1. `gate_entries`: the entries of the plugin's gate that the text
// holds, as the dispatcher found them (every bit: not known); a term whose
// entries are all missing is not searched for.
[[nodiscard]] float detection_score(std::string_view text, uint64_t gate_entries = ~uint64_t{0});

// False only for texts where no "%" is followed, past white space, by "]":
// the progress box of make and CMake ("[ 50%]") needs one.
[[nodiscard]] bool may_hold_percent_box(std::string_view text);

// The text with "\r\n" turned into "\n" and any other "\r" removed.
[[nodiscard]] std::string normalize_crlf(std::string_view text);

// The compressed slice (already free of carriage returns): a binutils
// listing as its rows; anything else line by line, timestamps converted
// when `ts` is given, with warning folds, excerpt counts, the summary and
// the inline path dictionary. Never longer than the text, never empty for a
// non-empty text, and ending with a line feed exactly when the text does.
[[nodiscard]] std::string compress_text(std::string_view text,
                                        const core::dictionary_engine::DictionaryEngine& engine,
                                        core::TextArena& arena,
                                        core::timestamp_converter::TimestampConverter* ts);

}  // namespace quellarix::plugins::gcc_log_plugin::methods
