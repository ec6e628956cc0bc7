// How the CVS compactors read an output and write their result: trimmed
// non-blank lines in, lines joined by "\n" out, and the few line shapes every
// pass tests (the echoed command, a rule, a line that reports trouble).
// Internal to the backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {

// Calls `on_line(line)` for every line of `text` (split at "\n", a "\r"
// before it dropped), trimmed at both ends; blank lines are skipped.
template <class OnLine>
void for_each_cvs_line(std::string_view text, OnLine&& on_line) {
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view t = core::text::trim(line);
    if (!t.empty()) on_line(t);
  }
}

// The result of a pass: lines joined by "\n", none at the end.
class LineWriter {
 public:
  explicit LineWriter(size_t expected_bytes) { out_.reserve(expected_bytes); }

  void write(std::string_view line) {
    if (!first_) out_.push_back('\n');
    first_ = false;
    out_.append(line);
  }
  // "{lead}{rest}" as one line.
  void write(std::string_view lead, std::string_view rest) {
    if (!first_) out_.push_back('\n');
    first_ = false;
    out_.append(lead).append(rest);
  }
  [[nodiscard]] std::string take() && { return std::move(out_); }

 private:
  std::string out_;
  bool first_ = true;
};

// A line the tool echoed or wrote itself: "cvs " and more.
[[nodiscard]] inline bool starts_with_cvs(std::string_view line) { return line.starts_with("cvs "); }

// At least 8 characters, all `c`.
[[nodiscard]] bool is_rule_of(std::string_view line, char c);

// Writes `line` marked when it is a failure line (the kit's rule); drops it
// otherwise.
inline void drop_unless_trouble(LineWriter& out, std::string_view line) {
  if (std::optional<std::string> kept = vcs_plugin::kit::kept_failure_line(line)) out.write(*kept);
}

// The echoed command line of one pass: the first line that starts with
// "cvs " is written as it stands.
class CommandLine {
 public:
  // Writes `line` when it is the first command line; true then. Later
  // "cvs " lines are left to the pass.
  bool write_first(LineWriter& out, std::string_view line) {
    if (seen_ || !starts_with_cvs(line)) return false;
    seen_ = true;
    out.write(line);
    return true;
  }
  // As write_first, and the tool's later lines of its own are dropped unless
  // they report trouble. True when `line` starts with "cvs ".
  bool write_first_drop_later(LineWriter& out, std::string_view line) {
    if (!starts_with_cvs(line)) return false;
    if (!write_first(out, line)) drop_unless_trouble(out, line);
    return true;
  }

 private:
  bool seen_ = false;
};

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
