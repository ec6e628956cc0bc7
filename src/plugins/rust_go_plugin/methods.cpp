#include "plugins/rust_go_plugin/methods.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/regex/regex.hpp"
#include "core/result_nets/error_lines.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/infra_tools_common/methods.hpp"
#include "plugins/rust_go_plugin/folding.hpp"
#include "plugins/rust_go_plugin/patterns.hpp"
#include "plugins/rust_go_plugin/types.hpp"

namespace quellarix::plugins::rust_go_plugin {

namespace text = core::text;
namespace kit = infra_tools_common;
using core::regex::Captures;

namespace methods {

namespace {

constexpr std::size_t kDetectLines = 15;
constexpr float kMatchRatio = 0.15f;

// A labelled gutter line with the bars of its gutter blanked: the carets
// stay under the source columns they mark, and the label survives the path
// plugin after this one, which drops every gutter line of a diagnostic.
std::string without_gutter_bars(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    if (c == '|') {
      c = ' ';
    } else if (!text::is_ascii_whitespace(c)) {
      break;
    }
  }
  return out;
}

// A frame line is indented (white space that may lie past ASCII); its first
// colon (the file name holds none) is followed by the line number, and it
// ends in a digit of that number or of the offset. Bytes past ASCII (blanks
// and digits of other scripts) leave the answer to the pattern.
bool may_be_frame(std::string_view line) {
  if (line.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(line.front());
  const bool blank = core::text::is_ascii_space_byte(first);  // \v too, as \s has it
  if (!(first >= 0x80 || blank)) return false;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon + 1 == line.size()) return false;
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  const char after_colon = line[colon + 1];
  if (ascii(after_colon) && !core::text::is_ascii_digit(after_colon)) return false;
  const char last = line.back();
  return !ascii(last) || std::isxdigit(static_cast<unsigned char>(last)) != 0;
}

// One line of the folded text as its row, or as itself; nothing for a bare
// gutter line. Each row pattern holds a literal or opens with a blank: lines
// without them are no match, and capturing (which reads short lines through the
// whole pattern, Unicode classes and all) is spared on them.
std::optional<std::string> row_of(std::string_view line,
                                  const core::dictionary_engine::DictionaryEngine& engine) {
  if (std::optional<Captures> caps; text::contains(line, "-->") && (caps = arrow_re().captures(line))) {
    return std::string(caps->str("prefix")) + engine.add_path_layered(caps->str("file")) + ":" +
           std::string(caps->str("line")) + ":" + std::string(caps->str("col"));
  }
  if (std::optional<Captures> caps; line.starts_with("goroutine") && (caps = goroutine_re().captures(line))) {
    return "goroutine " + std::string(caps->str("id")) + " [" + std::string(caps->str("state")) + "]:";
  }
  if (std::optional<Captures> caps; may_be_frame(line) && (caps = frame_re().captures(line))) {
    std::string row = "\t" + engine.add_path_layered(caps->str("file")) + ":" +
                      std::string(caps->str("line"));
    if (const std::optional<std::string_view> offset = caps->name("offset")) {
      row += " +" + std::string(*offset);
    }
    return row;
  }
  if (!is_gutter_line(line)) return std::string(line);
  if (!gutter_has_label(line)) return std::nullopt;
  return without_gutter_bars(line);
}

std::string compact_rows(std::string_view folded,
                         const core::dictionary_engine::DictionaryEngine& engine) {
  std::string out;
  out.reserve(folded.size());
  for (const text::LineWithEnd& line : text::split_lines_with_ends(folded)) {
    if (std::optional<std::string> row = row_of(line.content, engine)) {
      out.append(*row);
      out.append(line.end);
    }
  }
  return out;
}

// The rewrite ends with a line feed exactly when the slice does, so the
// slice after it still starts on a line of its own and one without gains
// none.
void match_final_line_end(std::string_view input, std::string& out) {
  if (!input.ends_with('\n') && out.ends_with('\n')) {
    out.pop_back();
    if (out.ends_with('\r')) out.pop_back();
  }
}

// `line` as the text's new last line, the text's final line end kept.
std::string add_last_line(std::string body, std::string_view line) {
  const std::string end(kit::final_line_end(body));
  body.resize(body.size() - end.size());
  if (!body.empty()) body.push_back('\n');
  body.append(line);
  body.append(end);
  return body;
}

// keep_error_signal on the text without its final line end, which the
// result keeps. Only the lines that report an error are looked at: a crate
// named "error-chain" reports none.
std::string with_error_signal(std::string_view input, std::string body) {
  const std::string end(kit::final_line_end(body));
  body.resize(body.size() - end.size());
  const std::string picked = core::result_nets::lines_mentioning_error_signal(input);
  if (const std::optional<std::string_view> lost = kit::lost_error_signal(picked, body)) {
    body = kit::put_back_line(input, *lost, std::move(body));
  }
  body.append(end);
  return body;
}

bool fits(std::string_view input, const std::string& candidate) {
  return core::utils::roi::prefer_non_expanding(input, candidate) == candidate;
}

// Whether the line holds `needle`, looked for by its byte at `pivot`: a byte
// that is rare in text, so the search stops at few places (the needle's
// first byte may be a blank).
bool holds_by_rare_byte(std::string_view line, std::string_view needle, size_t pivot) {
  if (line.size() < needle.size()) return false;
  const char* const data = line.data();
  const char* at = data + pivot;
  const char* const last = data + (line.size() - needle.size()) + pivot;  // the pivot of the last fit
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, needle[pivot], static_cast<size_t>(last - at) + 1));
    if (at == nullptr) return false;
    if (std::memcmp(at - pivot, needle.data(), needle.size()) == 0) return true;
    ++at;
  }
  return false;
}

// A run of test-progress marks opens with one of them, and ends the line or
// is followed by white space; a run that is the whole line matches outright.
std::optional<bool> dot_progress_without_pattern(std::string_view trimmed) {
  constexpr std::string_view kMarks = ".iIsSuUeEfF";
  size_t run = 0;
  while (run < trimmed.size() && kMarks.find(trimmed[run]) != std::string_view::npos) ++run;
  if (run == 0) return false;
  if (run == trimmed.size()) return true;
  const auto next = static_cast<unsigned char>(trimmed[run]);
  if (next < 0x80 && !core::text::is_ascii_space_byte(static_cast<char>(next))) return false;
  return std::nullopt;
}

}  // namespace

int line_points(std::string_view line) {
  int points = 0;
  // The openings below are told apart by their first byte before any
  // comparison: most lines open with none of them.
  const char first = line.empty() ? '\0' : line.front();
  if (line.starts_with("error[E")) {
    points += 4;
  } else {
    if ((first == 'w' && line.starts_with("warning: ")) || (first == 'p' && line.starts_with("panic: "))) {
      points += 2;
    }
    if ((first == 'e' && line.starts_with("error:")) || (first == 'U' && line.starts_with("Usage:")) ||
        (first == 't' && line.starts_with("tip:")) ||
        holds_by_rare_byte(line, "unexpected argument", 3) ||
        (line.starts_with("cargo ") && text::contains(line, " test"))) {
      points += 2;
    }
  }
  if (holds_by_rare_byte(line, " test result:", 12)) points += 2;
  const std::string_view indented = text::trim_start(line);
  if (indented.starts_with("Compiling ") ||
      (indented.starts_with("Finished ") && text::contains(line, "] target(s) in"))) {
    points += 2;
  }
  const std::string_view trimmed = text::trim_end(indented);
  const std::optional<bool> settled = dot_progress_without_pattern(trimmed);
  if (settled ? *settled : dot_progress_re().is_match(trimmed)) points += 1;
  if ((first == '=' && line.starts_with("=== RUN")) ||
      (first == '-' && (line.starts_with("--- PASS") || line.starts_with("--- FAIL"))) ||
      (first == 'P' && line.starts_with("PASS"))) {
    points += 2;
  }
  if (line.starts_with("note:")) points += 1;
  // Each pattern is asked only where the line has what it needs: most
  // lines have none of the three.
  if ((holds_by_rare_byte(line, "-->", 2) && arrow_re().is_match(line)) ||
      (line.starts_with("goroutine") && goroutine_re().is_match(line)) ||
      (may_be_frame(line) && frame_re().is_match(line))) {
    points += 1;
  }
  return points;
}

bool is_gutter_line(std::string_view line) { return text::trim_start(line).starts_with('|'); }

bool gutter_has_label(std::string_view line) {
  constexpr std::string_view kMarks = "|^-+~_/\\";
  for (const char c : text::trim(line)) {
    if (kMarks.find(c) == std::string_view::npos && !text::is_ascii_whitespace(c)) return true;
  }
  return false;
}

std::optional<std::string> extract_error_code_stats(std::string_view input) {
  std::map<std::string, std::uint64_t> counts;
  for (std::string_view line : text::each_line(input)) {
    if (std::optional<Captures> caps; text::contains(line, "error[") && (caps = error_pattern_re().captures(line))) {
      ++counts[std::string(caps->str("code"))];
    }
  }
  std::vector<std::pair<std::string_view, std::uint64_t>> repeated;
  for (const auto& [code, count] : counts) {
    if (count > 1) repeated.emplace_back(code, count);
  }
  if (repeated.empty()) return std::nullopt;
  // Ties keep the map's order: by code.
  std::stable_sort(repeated.begin(), repeated.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string line = "[ERROR_STATS] ";
  bool first = true;
  const auto add = [&](std::string_view entry) {
    if (!first) line += "; ";
    line += entry;
    first = false;
  };
  for (const auto& [code, count] : repeated) {
    add("error[" + std::string(code) + "] occurred " + std::to_string(count) + " times");
  }
  for (std::string_view raw : text::each_line(input)) {
    const std::string_view trimmed = text::trim(raw);
    if (trimmed.starts_with("error:") || trimmed.starts_with("For more information")) add(trimmed);
  }
  return line;
}

std::string compress_text(std::string_view input,
                          const core::dictionary_engine::DictionaryEngine& engine) {
  if (input.empty()) return {};
  std::string compacted = compact_rows(apply_advanced_compression(input), engine);
  match_final_line_end(input, compacted);
  std::string result =
      with_error_signal(input, core::utils::roi::prefer_non_expanding(input, std::move(compacted)));
  // The statistics come after the compacted text, never in its place: the
  // errors and their locations stay readable.
  if (text::contains(input, "error[E")) {
    if (const std::optional<std::string> stats = extract_error_code_stats(input)) {
      std::string with_stats = add_last_line(result, *stats);
      if (fits(input, with_stats)) return with_stats;
    }
  }
  return kit::unless_emptied(input, core::utils::roi::prefer_non_expanding(input, std::move(result)));
}

}  // namespace methods

core::plugin::DetectGate RustGoPlugin::gate() const {
  return {
      .literals = {"running ", "error[E", "warning: ", "panic: ", "error:", "Usage:", "tip:",
                   "unexpected argument", "cargo ", " test result:", "Compiling ", "Finished ",
                   "=== RUN", "--- FAIL", "PASS", "note:", "-->", "goroutine"},
      .patterns =
          {
              // Progress marks and Go frame locations.
              R"((?m)^\s*[.iIsSuUeEfF]+(?:\s+\d+/\d+)?\s*$)",
              R"((?m)^\s+[^:\n]+:\d+)",
          },
  };
}

core::plugin::Detection RustGoPlugin::detect(const core::text_slicer::Slice& slice) const {
  int points = 0;
  std::size_t taken = 0;
  for (std::string_view line : text::each_line(slice.content)) {
    if (taken == methods::kDetectLines) break;
    ++taken;
    if (is_cargo_test_head(line)) return 1.0f;
    points += methods::line_points(line);
  }
  if (taken == 0) return std::nullopt;
  const float ratio = static_cast<float>(points) / static_cast<float>(taken);
  if (ratio < methods::kMatchRatio) return std::nullopt;
  return std::min(ratio, 1.0f);
}

core::plugin::CompressResult RustGoPlugin::compress(const core::text_slicer::Slice& slice,
                                                   const core::plugin::PluginContext& ctx) const {
  return kit::text_result(kName, methods::compress_text(slice.content, ctx.dict));
}

}  // namespace quellarix::plugins::rust_go_plugin
