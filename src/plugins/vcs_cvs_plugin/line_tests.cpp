// The line tests the CVS compactors share.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_cvs_plugin/line_reading.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {

namespace text = core::text;

std::string collapse_ws(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool in_blanks = false;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      in_blanks = true;
      continue;
    }
    // A run of blanks is held back until the next other character arrives, so leading and trailing
    // runs leave nothing: "\ta \t b " becomes "a b".
    if (in_blanks && !out.empty()) out.push_back(' ');
    in_blanks = false;
    out.push_back(c);
  }
  // Other white space (a carriage return, a no-break space) only goes at the
  // two ends.
  const std::string_view trimmed = text::trim(out);
  if (trimmed.size() == out.size()) return out;
  // `trimmed` points into `out`, so it is copied into a string of its own before `out` goes away.
  return std::string(trimmed);
}

// A true result does not by itself remove a line: the passes hand it to drop_unless_trouble, which
// still writes failure lines. A pass that needs data from a line matched here must read it first.
bool is_cvs_noise(std::string_view line) {
  // "updating " is progress only in the tool's own lines ("cvs update:
  // Updating src"); a log message that mentions updating is content.
  if (text::starts_with_ignore_ascii_case(line, "cvs ") && text::contains_ignore_ascii_case(line, "updating ")) {
    return true;
  }
  static constexpr std::array<std::string_view, 5> kOpenings = {
      "checking in", "cvs tag: tagging", "new directory", "annotations for", "you have no outstanding edits"};
  for (std::string_view opening : kOpenings) {
    if (text::starts_with_ignore_ascii_case(line, opening)) return true;
  }
  // "done" has to be the whole line, so "done with the parser" stays; "3 files updated" matches by
  // its ending.
  return text::eq_ignore_ascii_case(line, "done") || text::ends_with_ignore_ascii_case(line, "files updated");
}

std::optional<std::string> map_cvs_status(std::string_view line) {
  const std::string_view t = text::trim(line);
  // The second character must be a blank, which keeps words such as "Merged" out, and the letter
  // must be upper case. "U  src/a.c" gives "ST:U src/a.c".
  if (t.size() < 2 || t[1] != ' ' || std::string_view("?ACMPRU").find(t[0]) == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view path = text::trim(t.substr(2));
  if (path.empty()) return std::nullopt;
  std::string out = "ST:";
  out.push_back(t[0]);
  out.push_back(' ');
  out.append(path);
  return out;
}

bool is_cvs_log_boilerplate(std::string_view line) {
  static constexpr std::array<std::string_view, 9> kFields = {
      "head:",           "locks:",          "branch:",       "access list:", "description:", "symbolic names:",
      "keyword substitution:", "total revisions:", "working file:"};
  // Matches at the line's start in either case. The colon is part of each name, so "branch:" does
  // not catch the "branches:" line that the log pass keeps.
  for (std::string_view field : kFields) {
    if (text::starts_with_ignore_ascii_case(line, field)) return true;
  }
  return false;
}

bool is_rule_of(std::string_view line, char c) {
  // The minimum length keeps short runs as content: "=======" with seven characters is no rule.
  return line.size() >= 8 && line.find_first_not_of(c) == std::string_view::npos;
}

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
