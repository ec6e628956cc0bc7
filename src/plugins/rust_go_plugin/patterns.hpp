// The Rust/Go plugin's patterns, each compiled once on first use by any
// thread and read-only afterwards, and the two test-line readers that both
// detection and folding use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::rust_go_plugin {

// A rustc location line: groups "prefix" (indentation, "-->", blanks),
// "file", "line", "col". Matched against whole lines.
[[nodiscard]] const core::regex::Regex& arrow_re();
// A goroutine header "goroutine 7 [chan receive]:": groups "id", "state".
[[nodiscard]] const core::regex::Regex& goroutine_re();
// A Go stack-frame location "\t/src/main.go:42 +0x1d": groups "file",
// "line" and, when present, "offset" (with its "0x").
[[nodiscard]] const core::regex::Regex& frame_re();
// The counts of a cargo test result line: passed, failed, ignored.
[[nodiscard]] const core::regex::Regex& test_result_re();
// A line of test progress marks, optionally followed by "done/total".
[[nodiscard]] const core::regex::Regex& dot_progress_re();
// A gutter line of a rendered warning with nothing but carets after the bar.
[[nodiscard]] const core::regex::Regex& warn_render_noise_re();
// A rustc error code, group "code": "error[E0308]".
[[nodiscard]] const core::regex::Regex& error_pattern_re();

// Passed, failed and ignored, in that order.
struct TestCounts {
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;

  friend bool operator==(const TestCounts&, const TestCounts&) = default;
};

// Whether the line opens a cargo test run: "running " from its first byte,
// then an unsigned count (an optional "+", digits, within 64 bits) and the
// word "test" or "tests"; further words do not matter.
[[nodiscard]] bool is_cargo_test_head(std::string_view line);

// The counts of the first "N passed; N failed; N ignored" in the line;
// nothing without one or when a count does not fit 64 bits.
[[nodiscard]] std::optional<TestCounts> parse_test_result(std::string_view line);

}  // namespace quellarix::plugins::rust_go_plugin
