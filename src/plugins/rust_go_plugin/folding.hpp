// The first step of the Rust/Go compression: one pass over the lines that
// folds runs of cargo "Compiling" lines, warning blocks, cargo test runs and
// go test runs into short notes. Every other line passes with its own line
// end; the notes cannot be turned back into the lines they replace.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/text/text.hpp"

namespace quellarix::plugins::rust_go_plugin {

// What a fold made of the lines from the current one on: its text (lines
// ending in "\n") and how many lines it took. Nothing taken: the fold does
// not apply and its text is discarded.
struct Fold {
  std::string text;
  std::size_t consumed = 0;
};

using Lines = std::span<const core::text::LineWithEnd>;

// "[CARGO] Compiling {n} crates (details suppressed)" for the run of
// "Compiling " lines, and "[CARGO] {line}" for a "Finished " line right
// after it.
[[nodiscard]] Fold fold_cargo_compiling(Lines lines);

// A "warning:" head and the lines up to the first blank one: gutter lines
// with nothing but carets dropped, "= note" and "= help" lines moved to the
// end of the block as "  = note...", every other line with its trailing
// white space removed.
[[nodiscard]] Fold compress_cargo_warning(Lines lines);

// A cargo test run from its "running N tests" head: "[TEST] Running {n}
// tests", "[TEST] {p} passed, {f} failed, {i} ignored" and one
// "test {name} ... FAILED" line per failure; the lines it drops that carry an
// error word stay, after those.
[[nodiscard]] Fold compress_cargo_test(Lines lines);

// A go test run from its first "=== RUN   " line: "[GO TEST] {p} passed,
// {f} failed ({duration})", then per failure "=== RUN   {name}", the log
// lines the test printed before its result, "--- FAIL: {name}" and the
// indented result lines after it. Log lines no result claimed, and dropped
// lines that carry an error word, stay after those.
[[nodiscard]] Fold compress_go_test(Lines lines);

// The whole step over a text: at each line the first fold that applies,
// else the line unchanged with its own line end.
[[nodiscard]] std::string apply_advanced_compression(std::string_view text);

}  // namespace quellarix::plugins::rust_go_plugin
