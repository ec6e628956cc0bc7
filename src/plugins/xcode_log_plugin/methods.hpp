// The xcodebuild plugin's patterns, detection, row writer and row reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::xcode_log_plugin::methods {

// A build-step line: groups "cmd", "dest", optional "src", and "rest" from
// "(in target" on. Compiled once on first use, like the two below.
[[nodiscard]] const core::regex::Regex& step_re();
// A tool invocation under /Applications/Xcode.app/ or /usr/bin/: groups
// "indent", "bin", "args".
[[nodiscard]] const core::regex::Regex& tool_re();
// What step_re and tool_re capture on the line, the same groups; a line of
// ASCII bytes is read without the patterns.
[[nodiscard]] std::optional<core::regex::Captures> step_captures(std::string_view line);
[[nodiscard]] std::optional<core::regex::Captures> tool_captures(std::string_view line);
// A derived-data project folder with its hash suffix.
[[nodiscard]] const core::regex::Regex& deriveddata_hash_re();

// Whether the line names a failure: one of the words error, fatal, failed,
// failure, exception, panic, abort, denied, rejected or "segmentation
// fault" (any case) where no letter or digit comes right before it, so
// "-Werror=return-type" does not count. Such a line is never made a row: its
// words must stay readable, not sit behind a macro reference.
[[nodiscard]] bool names_failure(std::string_view line);

// Whether the line is a compiler probe: it reads /dev/null with clang or
// libtool, and names no failure.
[[nodiscard]] bool is_probe_line(std::string_view line);

// Whether the line counts for detection: a step, tool, probe or
// response-file line, or one that mentions "xcodebuild", "CompileC " or
// "Linking ".
[[nodiscard]] bool is_detect_hit(std::string_view line);

// The slice with probe runs as "$XC|PROBE|x{n}" and step, tool, cd and
// response-file lines as "$XC|C|", "$XC|B|", "$XC|CD|" and "$XC|RF|" rows,
// each keeping the line end of the line it replaces; the slice itself when
// that is not shorter.
[[nodiscard]] std::string compress_text(std::string_view text,
                                        const core::dictionary_engine::DictionaryEngine& engine);

// The step, tool, cd and response-file rows rebuilt with their references
// resolved; probe rows, rows with too few fields and every other byte stay
// (unchanged, when the text holds no row).
[[nodiscard]] core::plugin::Decoded restore_rows(std::string_view text,
                                                 const core::dictionary_engine::Dictionary& dict);

}  // namespace quellarix::plugins::xcode_log_plugin::methods
