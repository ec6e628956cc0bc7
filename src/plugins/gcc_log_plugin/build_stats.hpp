// What a compiler build log says about itself: how many lines carry errors,
// notes and undefined references, and which lines repeat one warning. The
// line compressor classifies every line first, then folds the fourth and
// later copies of a warning into one note and closes with a summary line.
// Also the line tests and patterns that the line compressor and the
// detection share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::gcc_log_plugin::methods {

// The statistics of one slice; owned by one run of the compressor.
struct BuildStats {
  // Warning signature to the 0-based indices of the lines that carry it,
  // ascending. A caller that classifies in line order (the compressor does)
  // gets them in the order of classification.
  std::unordered_map<std::string, std::vector<std::size_t>> warnings;
  std::uint64_t errors = 0;
  std::uint64_t notes = 0;
  std::uint64_t undefined_refs = 0;

  // Counts one line by the first rule that holds: "undefined reference";
  // "error:" without "warning:", or " Error " (make's "Error 2"); "warning:"
  // (the index joins its signature's list); "note:".
  void classify(std::string_view line, std::size_t index);

  // True from the fourth line of a signature on (list position 3 or later),
  // when the signature has at least four lines.
  [[nodiscard]] bool should_fold_warning(std::size_t index, std::string_view signature) const;

  // "[WARNING] Same warning {sig} repeated {n} times (first 3 shown, {n-3}
  // suppressed)" for a signature with at least four lines; no line end.
  [[nodiscard]] std::optional<std::string> generate_fold_summary(std::string_view signature) const;

  // Any warning, error or undefined reference; notes alone are no issue.
  [[nodiscard]] bool has_issues() const;

  // "[SUMMARY] {e} errors, {w} warnings, {n} notes", each part only when
  // above 0, undefined references counted as errors; nothing without issues.
  [[nodiscard]] std::optional<std::string> generate_summary() const;
};

// "{flag} {message}" for a line holding "warning:": the first "[-W...]" of
// the line (or "[unknown]") and the text after the first "warning:" up to a
// second one, cut before "[-W", trimmed. File and position never enter it.
[[nodiscard]] std::optional<std::string> gcc_warning_signature(std::string_view line);

// A diagnostic's first line ("file:1:2: warning: ...", "error: ...",
// "  --> ...").
[[nodiscard]] bool is_gcc_diagnostic_header_line(std::string_view line);

// A source excerpt line under a diagnostic ("   12 |   code", "      |   ^").
[[nodiscard]] bool is_gcc_diagnostic_context_line(std::string_view line);

// Whether the text holds "error:", "warning:", "note:" or "fatal error:".
[[nodiscard]] bool has_diagnostic_marker(std::string_view text);

// "[12/40] message": groups "step" and "msg".
[[nodiscard]] const core::regex::Regex& ninja_progress_re();

// "file.c:(.text+0x1a): undefined reference to `sym'": groups "file",
// "offset" and "sym".
[[nodiscard]] const core::regex::Regex& linker_source_ref_re();

}  // namespace quellarix::plugins::gcc_log_plugin::methods
