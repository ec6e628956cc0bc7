// How the Perforce compactors read and write lines: each line trimmed, blank
// ones skipped, the surviving output lines joined with "\n". Internal to the
// backend.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_p4_plugin/compactors.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {

// Calls f(line) for every non-blank line of `text`, trimmed of Unicode white
// space ("\r" before a line feed included).
template <class F>
void for_each_trimmed_line(std::string_view text, F&& f) {
  for (std::string_view line : core::text::each_line(text)) {
    line = core::text::trim(line);
    if (!line.empty()) f(line);
  }
}

// Output lines of one compactor pass, written once at the end.
class LineSink {
 public:
  void push(std::string_view line) { lines_.emplace_back(line); }
  void push(std::string&& line) { lines_.push_back(std::move(line)); }
  [[nodiscard]] bool empty() const { return lines_.empty(); }

  // The lines joined with "\n". A pass that wrote nothing readable (no line,
  // or blank lines only) hands back a copy of its input: compacting never
  // turns an output into nothing.
  [[nodiscard]] std::string join_or_copy(std::string_view input) const {
    std::string out;
    bool readable = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i != 0) out.push_back('\n');
      out.append(lines_[i]);
      readable = readable || !core::text::is_blank(lines_[i]);
    }
    return readable ? out : std::string(input);
  }

 private:
  std::vector<std::string> lines_;
};

// The text before its first "#" (all of it without one), trimmed: a depot
// path without its revision.
[[nodiscard]] inline std::string_view cut_at_hash(std::string_view s) {
  const size_t hash = s.find('#');
  return core::text::trim(hash == std::string_view::npos ? s : s.substr(0, hash));
}

// "{code}:{path}".
[[nodiscard]] inline std::string coded(std::string_view code, std::string_view path) {
  std::string out(code);
  out.push_back(':');
  out.append(path);
  return out;
}

// An echoed p4 command line.
[[nodiscard]] inline bool is_echoed_p4_command(std::string_view line) { return line.starts_with("p4 "); }

// One row of a table that codes a word ("edit" -> "M").
struct WordCode {
  std::string_view word;
  std::string_view code;
};

// The code of the row whose word equals `word`; nullopt when none does.
[[nodiscard]] inline std::optional<std::string_view> code_for(std::span<const WordCode> table,
                                                             std::string_view word) {
  for (const WordCode& row : table) {
    if (row.word == word) return row.code;
  }
  return std::nullopt;
}

// Narrative noise a pass drops: never a failure line, whatever it says.
[[nodiscard]] inline bool drops_as_noise(std::string_view line) {
  return vcs_plugin::kit::drops_as_noise(line, is_p4_narrative_noise);
}

// A line most passes never write: the echoed command or narrative noise.
[[nodiscard]] inline bool is_command_or_noise(std::string_view line) {
  return is_echoed_p4_command(line) || drops_as_noise(line);
}

// The anchor guard around a record parser's rendering.
template <class Parser>
[[nodiscard]] std::string guarded_parser(std::string_view text) {
  static const Parser parser;
  return p4_anchor_guard(text, process_parser(parser, text));
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
