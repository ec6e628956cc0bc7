#include "plugins/dotnet_plugin/methods.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_nets/error_lines.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::dotnet_plugin::methods {
namespace {

// The frame read from its end: a location that closes the line decides where
// the arguments stop, so ")" inside the path cannot pull them over it.
const core::regex::Regex& frame_with_location_re() {
  static const core::regex::Regex re(
      R"(^\s*at\s+(?P<method>[\w\.<>]+)\((?P<args>.*?)\)\s+in\s+(?P<file>.+):line\s+(?P<line>\d+)\s*$)");
  return re;
}

const core::regex::Regex& user_home_re() {
  static const core::regex::Regex re(R"([a-zA-Z]:\\Users\\[^\\\n]+\\)");
  return re;
}

const core::regex::LiteralSet& type_namespaces() {
  static const core::regex::LiteralSet set({"System.", "Microsoft."});
  return set;
}

// A frame line that names a failure stays whole: an error word, or "fail" in
// any form ("fails", "failing").
bool names_failure(std::string_view line) {
  return core::result_nets::mentions_error_signal_word(line) || core::text::contains_ignore_ascii_case(line, "fail");
}


// Whether the line may open as both frame patterns do, blanks then "at" and
// a blank, judged from its bytes where they settle it: a byte past ASCII
// may be a Unicode blank, which only the patterns can tell.
bool may_open_as_frame(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && core::text::is_ascii_space_byte(line[i])) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) return true;
  if (line.substr(i, 2) != "at" || i + 2 >= line.size()) return false;
  return core::text::is_ascii_space_byte(line[i + 2]) || static_cast<unsigned char>(line[i + 2]) >= 0x80;
}

std::string frame_text(std::string_view method, std::string_view file, std::string_view line) {
  std::string out = "  at ";
  out += method;
  out += "(...)";
  if (!file.empty()) {
    out += " in ";
    out += file;
    out += ":line ";
    out += line;
  }
  return out;
}

std::string frame_text(const core::regex::Captures& caps) {
  return frame_text(caps.str("method"), caps.str("file"), caps.str("line"));
}

bool is_method_byte(char c) {
  return core::text::is_ascii_word_byte(c) || c == '.' || c == '<' || c == '>';
}

size_t skip_blanks(std::string_view s, size_t at) { return core::text::run_end(s, at, core::text::is_ascii_space_byte); }

// Where "{blanks}in{blanks}" from `at` ends, or npos; the blanks after "in"
// are all taken, as the patterns' greedy runs take them.
size_t after_in(std::string_view s, size_t at) {
  const size_t in = skip_blanks(s, at);
  if (in == at || s.substr(in, 2) != "in") return std::string_view::npos;
  const size_t end = skip_blanks(s, in + 2);
  return end == in + 2 ? std::string_view::npos : end;
}

// A line of ASCII bytes read as the two frame patterns read it (a location
// that closes the line first, then the frame with its arguments up to the
// last ")"), without their cost: on ASCII, \s is a blank, \w a letter, digit
// or "_", and every step of either pattern has one way to go. Nothing when
// neither matches.
std::optional<std::string> shorten_ascii_frame(std::string_view s) {
  size_t at = skip_blanks(s, 0);
  if (s.substr(at, 2) != "at") return std::nullopt;
  const size_t method_start = skip_blanks(s, at + 2);
  if (method_start == at + 2) return std::nullopt;
  size_t open = method_start;
  while (open < s.size() && is_method_byte(s[open])) ++open;
  if (open == method_start || open == s.size() || s[open] != '(') return std::nullopt;
  const std::string_view method = s.substr(method_start, open - method_start);

  // ":line {n}" closing the line, blanks around the number.
  size_t tail = s.size();
  while (tail > open && core::text::is_ascii_space_byte(s[tail - 1])) --tail;
  const size_t digits_end = tail;
  while (tail > open && core::text::is_ascii_digit(s[tail - 1])) --tail;
  const size_t digits_start = tail;
  while (tail > open && core::text::is_ascii_space_byte(s[tail - 1])) --tail;
  if (digits_start < digits_end && tail < digits_start && tail >= 5 && s.substr(tail - 5, 5) == ":line") {
    const size_t colon = tail - 5;
    // The arguments end at the first ")" after which " in {file}" reaches
    // that colon with a file of one byte at least.
    for (size_t close = s.find(')', open + 1); close < colon; close = s.find(')', close + 1)) {
      const size_t in = skip_blanks(s, close + 1);
      if (in == close + 1 || s.substr(in, 2) != "in") continue;
      const size_t blanks = in + 2;
      size_t file = skip_blanks(s, blanks);
      if (file == blanks) continue;
      // The blanks give one byte back when the file would be empty.
      if (file >= colon) file = colon - 1;
      if (file <= blanks || file >= colon) continue;
      return frame_text(method, s.substr(file, colon - file), s.substr(digits_start, digits_end - digits_start));
    }
  }

  const size_t close = s.rfind(')');
  if (close == std::string_view::npos || close <= open) return std::nullopt;
  const size_t file = after_in(s, close + 1);
  if (file != std::string_view::npos) {
    for (size_t colon = s.find(":line", file); colon != std::string_view::npos;
         colon = s.find(":line", colon + 1)) {
      const size_t number = skip_blanks(s, colon + 5);
      if (number == colon + 5 || number == s.size() || !core::text::is_ascii_digit(s[number])) continue;
      size_t number_end = number;
      while (number_end < s.size() && core::text::is_ascii_digit(s[number_end])) ++number_end;
      return frame_text(method, s.substr(file, colon - file), s.substr(number, number_end - number));
    }
  }
  return frame_text(method, {}, {});
}

}  // namespace

const core::regex::Regex& stack_frame_re() {
  static const core::regex::Regex re(
      R"((?m)^\s*at\s+(?P<method>[\w\.<>]+)\((?P<args>.*)\)(?:\s+in\s+(?P<file>.*?):line\s+(?P<line>\d+))?)");
  return re;
}

const core::regex::Regex& msbuild_err_re() {
  static const core::regex::Regex re(
      R"((?m)^(?P<file>.*)\((?P<line>\d+),(?P<col>\d+)\):\s+error\s+(?P<code>CS\d+):\s+(?P<msg>.*))");
  return re;
}

bool may_hold_stack_frame(std::string_view text) {
  // Line starts whose blanks run into the same byte land there together: from
  // one that does not open "at", the next line start to try is past that byte.
  for (size_t start = 0;;) {
    size_t i = start;
    while (i < text.size() &&
           (core::text::is_ascii_space_byte(text[i]) || static_cast<unsigned char>(text[i]) >= 0x80)) {
      ++i;
    }
    if (text.substr(i, 2) == "at") return true;
    const size_t line_feed = text.find('\n', i);
    if (line_feed == std::string_view::npos) return false;
    start = line_feed + 1;
  }
}

float detection_score(std::string_view text) {
  float score = type_namespaces().contains_any(text) ? 0.3f : 0.0f;
  if (may_hold_stack_frame(text) && stack_frame_re().is_match(text)) score += 0.4f;
  // Every CS error line holds "):" and "CS": texts without both are no match.
  if (core::text::contains(text, "):") && core::text::contains(text, "CS") && msbuild_err_re().is_match(text)) score += 0.5f;
  return score > 1.0f ? 1.0f : score;
}

std::optional<std::string> shorten_frame(std::string_view line) {
  if (!may_open_as_frame(line) || names_failure(line)) return std::nullopt;
  if (core::text::all_ascii(line)) return shorten_ascii_frame(line);
  if (auto caps = frame_with_location_re().captures(line)) return frame_text(*caps);
  if (auto caps = stack_frame_re().captures(line)) return frame_text(*caps);
  return std::nullopt;
}

std::string shorten_stack_frames(std::string_view text) {
  const std::vector<core::text::LineWithEnd> lines = core::text::split_lines_with_ends(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const core::text::LineWithEnd& line = lines[i];
    if (std::optional<std::string> frame = shorten_frame(line.content)) {
      out += *frame;
    } else {
      out += line.content;
    }
    // Lines end with a bare line feed; the last keeps its own ending, so a
    // slice without a final line feed gains none.
    if (i + 1 == lines.size()) {
      out += line.end;
    } else if (!line.end.empty()) {
      out += '\n';
    }
  }
  return out;
}

std::optional<MsbuildError> read_msbuild_error(std::string_view line) {
  using infra_tools_common::unicode_blanks_end;
  using infra_tools_common::unicode_digits_end;
  if (line.find('\n') != std::string_view::npos || (!core::text::all_ascii(line) && !core::text::is_valid_utf8(line))) {
    const std::optional<core::regex::Captures> caps = msbuild_err_re().captures(line);
    if (!caps) return std::nullopt;
    return MsbuildError{caps->str("file"), caps->str("line"), caps->str("col"), caps->str("code"), caps->str("msg")};
  }
  // The file takes as much of the line as it can: the last "(" behind which
  // the rest reads "{digits},{digits}):", blanks, "error", blanks,
  // "CS{digits}:" and blanks opens the match's tail; the message is the rest.
  const auto at = [line](std::size_t i, std::string_view literal) { return line.substr(std::min(i, line.size())).starts_with(literal); };
  for (std::size_t open = line.rfind('('); open != std::string_view::npos;
       open = open == 0 ? std::string_view::npos : line.rfind('(', open - 1)) {
    const std::size_t line_end = unicode_digits_end(line, open + 1);
    if (line_end == open + 1 || !at(line_end, ",")) continue;
    const std::size_t col_end = unicode_digits_end(line, line_end + 1);
    if (col_end == line_end + 1 || !at(col_end, "):")) continue;
    const std::size_t word = unicode_blanks_end(line, col_end + 2);
    if (word == col_end + 2 || !at(word, "error")) continue;
    const std::size_t code = unicode_blanks_end(line, word + 5);
    if (code == word + 5 || !at(code, "CS")) continue;
    const std::size_t code_end = unicode_digits_end(line, code + 2);
    if (code_end == code + 2 || !at(code_end, ":")) continue;
    const std::size_t msg = unicode_blanks_end(line, code_end + 1);
    if (msg == code_end + 1) continue;
    return MsbuildError{line.substr(0, open), line.substr(open + 1, line_end - open - 1),
                        line.substr(line_end + 1, col_end - line_end - 1), line.substr(code, code_end - code),
                        line.substr(msg)};
  }
  return std::nullopt;
}

std::string respace_msbuild_errors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const core::text::LineWithEnd& line : core::text::split_lines_with_ends(text)) {
    std::optional<MsbuildError> error;
    if (line.content.find("error") != std::string_view::npos) error = read_msbuild_error(line.content);
    if (error) {
      out += error->file;
      out += '(';
      out += error->line;
      out += ',';
      out += error->col;
      out += "): error ";
      out += error->code;
      out += ": ";
      out += error->msg;
    } else {
      out += line.content;
    }
    out += line.end;
  }
  return out;
}

std::string mask_user_homes(std::string_view text) {
  return user_home_re().replace_all_literal(text, R"(C:\Users\[USER]\)");
}

}  // namespace quellarix::plugins::dotnet_plugin::methods
