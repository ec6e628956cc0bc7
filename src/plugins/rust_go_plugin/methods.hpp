// The Rust/Go plugin's detection score, its text compressor (folding, rows,
// error statistics, the never-expand rule) and the restoration of its rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::rust_go_plugin::methods {

// The detection points of one line: 4 for "error[E"; 2 each for a
// "warning: "/"panic: " head, an "error:"/"Usage:"/"tip:" head, "unexpected
// argument" or a "cargo ... test" command, " test result:", a "Compiling" or
// "Finished ... target(s) in" line, a go test line; 1 each for a line of
// progress marks, a "note:" head, and a location, goroutine or frame line.
[[nodiscard]] int line_points(std::string_view line);

// Whether a line is rustc's source gutter: "|" first after its indentation.
[[nodiscard]] bool is_gutter_line(std::string_view line);
// Whether a gutter line carries a label ("| ^^^ expected `u32`") rather than
// only bars, carets and underline marks.
[[nodiscard]] bool gutter_has_label(std::string_view line);

// "[ERROR_STATS] ..." (without line feed) for the text's error codes seen on
// two lines or more, most frequent first, followed by its "error:" and "For
// more information" lines; nothing when no code repeats.
[[nodiscard]] std::optional<std::string> extract_error_code_stats(std::string_view text);

// The compressed slice: folded, location, goroutine and frame lines as rows
// with their files behind path references, bare gutter lines dropped,
// labelled ones kept with their gutter bars blanked, a lost
// error line kept, and the statistics line appended when it fits. Never
// longer than the text; each line keeps its own line end and the result
// ends with a line feed exactly when the text does.
[[nodiscard]] std::string compress_text(std::string_view text,
                                        const core::dictionary_engine::DictionaryEngine& engine);

}  // namespace quellarix::plugins::rust_go_plugin::methods
