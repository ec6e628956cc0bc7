// The steps of the .NET compression, one by one: the detection score, the
// frame shortening and the compiler-error respacing, and the masking of
// Windows user homes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::dotnet_plugin::methods {

// A stack frame: "at", a dotted method name (letters, digits, "_", ".",
// "<", ">"), its argument list and an optional " in {file}:line {n}". The
// arguments run to the last ")" of the line. Compiled once per process.
const core::regex::Regex& stack_frame_re();
// False only for texts stack_frame_re finds nothing in: it needs a line
// that opens with "at" behind blanks (a byte past ASCII may be one).
[[nodiscard]] bool may_hold_stack_frame(std::string_view text);
// An MSBuild compiler error with a CS code: "{file}({line},{col}): error
// CS{n}: {msg}", any white space in the gaps. Compiled once per process.
const core::regex::Regex& msbuild_err_re();

// The groups of msbuild_err_re's match in one line.
struct MsbuildError {
  std::string_view file, line, col, code, msg;
};
// What msbuild_err_re captures in a line, read by hand where the line is
// valid UTF-8 without a line feed and through the pattern otherwise.
[[nodiscard]] std::optional<MsbuildError> read_msbuild_error(std::string_view line);

// 0.3 when the text names "System." or "Microsoft." (case-sensitive), plus
// 0.4 for a stack frame, plus 0.5 for a CS error line; at most 1.
[[nodiscard]] float detection_score(std::string_view text);

// One line (without its line end) as "  at {method}(...)" followed by
// " in {file}:line {n}" when the frame names a non-empty file; nothing when
// the line is no frame. A location at the end of the line is read first, so
// a path holding ")" (Program Files (x86)) keeps it. A frame that carries an
// error word (an "Exception" argument, a "Fail" in a test name) stays whole:
// what it says must stay readable.
[[nodiscard]] std::optional<std::string> shorten_frame(std::string_view line);

// Every line through shorten_frame; lines end with "\n", the last one with
// the text's own final line end (none when the text has none).
[[nodiscard]] std::string shorten_stack_frames(std::string_view text);

// Every CS error line rewritten as "{file}({line},{col}): error {code}:
// {msg}", single blanks in the gaps; an error whose message starts on the
// next line is left as it is rather than joined into one line. Other lines,
// MSB errors among them, and every line end stay.
[[nodiscard]] std::string respace_msbuild_errors(std::string_view text);

// Every "{drive}:\Users\{name}\" becomes "C:\Users\[USER]\". The name does
// not run over a line end.
[[nodiscard]] std::string mask_user_homes(std::string_view text);

}  // namespace quellarix::plugins::dotnet_plugin::methods
