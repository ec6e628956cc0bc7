#include "plugins/dotnet_plugin/methods.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"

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

const core::regex::LiteralSet& error_words() {
  static const core::regex::LiteralSet set({"error", "fatal", "fail", "exception", "panic", "traceback",
                                            "abort", "denied", "rejected", "segmentation fault"},
                                           /*case_insensitive=*/true);
  return set;
}

bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the line may open as both frame patterns do, blanks then "at" and
// a blank, judged from its bytes where they settle it: a byte past ASCII
// may be a Unicode blank, which only the patterns can tell.
bool may_open_as_frame(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_ascii_blank(line[i])) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) return true;
  if (line.substr(i, 2) != "at" || i + 2 >= line.size()) return false;
  return is_ascii_blank(line[i + 2]) || static_cast<unsigned char>(line[i + 2]) >= 0x80;
}

std::string frame_text(const core::regex::Captures& caps) {
  std::string out = "  at ";
  out += caps.str("method");
  out += "(...)";
  const std::string_view file = caps.str("file");
  if (!file.empty()) {
    out += " in ";
    out += file;
    out += ":line ";
    out += caps.str("line");
  }
  return out;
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

float detection_score(std::string_view text) {
  float score = type_namespaces().contains_any(text) ? 0.3f : 0.0f;
  if (stack_frame_re().is_match(text)) score += 0.4f;
  if (msbuild_err_re().is_match(text)) score += 0.5f;
  return score > 1.0f ? 1.0f : score;
}

std::optional<std::string> shorten_frame(std::string_view line) {
  if (!may_open_as_frame(line) || error_words().contains_any(line)) return std::nullopt;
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

std::string respace_msbuild_errors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const core::text::LineWithEnd& line : core::text::split_lines_with_ends(text)) {
    std::optional<core::regex::Captures> caps;
    if (line.content.find("error") != std::string_view::npos) caps = msbuild_err_re().captures(line.content);
    if (caps) {
      out += caps->str("file");
      out += '(';
      out += caps->str("line");
      out += ',';
      out += caps->str("col");
      out += "): error ";
      out += caps->str("code");
      out += ": ";
      out += caps->str("msg");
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
