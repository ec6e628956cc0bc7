#include "plugins/vcs_git_plugin/log_enhanced.hpp"

#include <algorithm>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"
#include "plugins/vcs_git_plugin/process.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;

namespace {

// A graph log lists this many entries whole; from one more on it is
// summarised and shows as many.
constexpr size_t kGraphEntriesShown = 10;
// A reflog of more entries than this is summarised and shows as many.
constexpr size_t kReflogEntriesShown = 20;

// The very first line, blank or not, trimmed and in lower case.
std::string lowered_first_line(std::string_view text) {
  return text::ascii_lower(text::trim(text.substr(0, text.find('\n'))));
}

bool is_graph_glyph(char c) { return c == '*' || c == '|' || c == '/' || c == '\\'; }

// The commit text of a graph line: the leading run of graph glyphs and blanks
// goes, and nothing after it, so decorations ("origin/main") and paths keep
// their slashes.
std::string_view strip_graph_prefix(std::string_view line) {
  std::string_view rest = text::trim(line);
  while (!rest.empty() && is_graph_glyph(rest.front())) rest = text::trim_start(rest.substr(1));
  return text::trim_end(rest);
}

std::string trimmed_copy(std::string_view s) { return std::string(text::trim(s)); }

// Each line with its line feed, those `drop` takes left out; `text` itself
// when nothing is left.
template <class Drop>
std::string keep_lines(std::string_view text, Drop&& drop) {
  std::string out;
  out.reserve(text.size());
  for (std::string_view line : text::each_line(text)) {
    if (drop(text::trim(line))) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out.empty() ? std::string(text) : out;
}

// The log parser over a pre-pass's result. The parser knows its own line
// forms only: it would drop the pre-pass's notes or read them as message
// text, yet they say that entries were left out. So they stand aside while
// the parser runs and come back in their places: the count under the
// command line, the omission line at the end.
std::string compact_after_pre_pass(std::string_view summarised) {
  std::vector<std::string_view> lines = text::split_lines(summarised);
  std::string_view count_note;
  std::string_view omission_note;
  if (lines.size() > 1 && (lines[1].starts_with("[GRAPH] ") || lines[1].starts_with("[REFLOG] "))) {
    count_note = lines[1];
    lines.erase(lines.begin() + 1);
    if (lines.back().starts_with("... (") && lines.back().ends_with(" more commits omitted)")) {
      omission_note = lines.back();
      lines.pop_back();
    }
  }
  if (count_note.empty()) return compact_git_log_for_ai(summarised);
  std::string body;
  body.reserve(summarised.size());
  for (std::string_view line : lines) {
    if (!body.empty()) body.push_back('\n');
    body.append(line);
  }
  std::string out = compact_git_log_for_ai(body);
  const size_t command_end = std::min(out.find('\n'), out.size());
  out.insert(command_end, "\n" + std::string(count_note));
  if (!omission_note.empty()) {
    out.push_back('\n');
    out.append(omission_note);
  }
  return out;
}

}  // namespace

std::string compact_git_log_enhanced(std::string_view text) {
  const std::string command = lowered_first_line(text);
  std::string compacted;
  if (text::contains(command, "--graph")) {
    compacted = compact_after_pre_pass(compress_log_graph(text));
  } else if (text::contains(command, "reflog")) {
    compacted = compact_after_pre_pass(compress_reflog(text));
  } else {
    compacted = compact_git_log_for_ai(text);
  }
  return core::utils::roi::prefer_non_expanding(text, std::move(compacted));
}

std::string compress_log_graph(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (lines.empty()) return std::string(text);
  bool graph_seen = false;
  size_t entries = 0;
  // The first entries and, in their places among them, the lines off the
  // graph that report a failure (the backend kit's rule).
  std::vector<std::string_view> shown;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view trimmed = text::trim(lines[i]);
    if (trimmed.empty()) continue;
    if (!is_graph_glyph(trimmed.front())) {
      if (vcs_plugin::kit::is_failure_line(trimmed)) shown.push_back(trimmed);
      continue;
    }
    graph_seen = true;
    const std::string_view entry = strip_graph_prefix(trimmed);
    if (text::split_whitespace(entry).size() >= 2 && ++entries <= kGraphEntriesShown) shown.push_back(entry);
  }
  if (!graph_seen || entries == 0) return std::string(text);

  std::string out(lines.front());
  out.push_back('\n');
  if (entries > kGraphEntriesShown) {
    out += "[GRAPH] " + std::to_string(entries) + " commits (use --no-graph for details)\n";
  }
  for (std::string_view line : shown) {
    out.append(line);
    out.push_back('\n');
  }
  if (entries > kGraphEntriesShown) {
    out += "... (" + std::to_string(entries - kGraphEntriesShown) + " more commits omitted)\n";
  }
  return trimmed_copy(out);
}

std::string compress_reflog(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  size_t entries = 0;
  // The first entries and, in their places among them, the failure lines.
  std::vector<std::string_view> shown;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (text::contains(lines[i], "HEAD@{") && !text::is_blank(lines[i])) {
      if (++entries <= kReflogEntriesShown) shown.push_back(lines[i]);
    } else if (vcs_plugin::kit::is_failure_line(lines[i])) {
      shown.push_back(lines[i]);
    }
  }
  if (entries <= kReflogEntriesShown) return std::string(text);

  std::string out(lines.front());
  out += "\n[REFLOG] " + std::to_string(entries) + " entries (first " + std::to_string(kReflogEntriesShown) +
         " shown, " + std::to_string(entries - kReflogEntriesShown) + " omitted)\n";
  for (std::string_view line : shown) {
    out.append(line);
    out.push_back('\n');
  }
  return trimmed_copy(out);
}

std::string compact_git_log_for_ai(std::string_view text) {
  const std::string parsed = process_parser(text, parser::GitLogParser{});
  if (parsed == text) return std::string(text);
  return trimmed_copy(compact_redundant_git_tag_commands_for_ai(compact_git_rebase_todo_for_ai(parsed)));
}

std::string compact_git_rebase_todo_for_ai(std::string_view text) {
  return keep_lines(text, [](std::string_view trimmed) { return trimmed.starts_with('#'); });
}

std::string compact_redundant_git_tag_commands_for_ai(std::string_view text) {
  return keep_lines(text, [](std::string_view trimmed) { return text::eq_ignore_ascii_case(trimmed, "git tag"); });
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
