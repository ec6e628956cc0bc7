/*
 * Shrinks git's help, grep and stash output by copying the lines worth keeping into a new string.
 * Help and grep text is reduced here, while the stash entry point first looks for a listing and
 * hands any other stash output to the stash parser. Kept lines get their own line feed, and the
 * surplus ones at the end are removed last. No state outlives a call.
 */
#include "plugins/vcs_git_plugin/help_grep_stash.hpp"

#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/process.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;

namespace {

void drop_trailing_line_feeds(std::string& out) {
  while (out.ends_with('\n')) out.pop_back();
}

void append_words(std::string& out, std::string_view line) {
  bool first = true;
  for (std::string_view word : text::split_whitespace(line)) {
    if (!first) out.push_back(' ');
    out.append(word);
    first = false;
  }
}

}  // namespace

std::string compact_git_help_for_ai(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  std::string out;
  out.reserve(text.size());
  bool last_blank = false;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = text::trim_end(lines[i]);
    if (line.empty()) {
      // The line before already ended with its own feed, so one more makes the empty line; further
      // blank lines add nothing until text follows.
      if (!last_blank) out.push_back('\n');
      last_blank = true;
      ++i;
      continue;
    }
    last_blank = false;
    if (text::trim_start(line).starts_with("usage:")) {
      // git wraps a long synopsis onto lines of "[options]" and "<args>".
      out.append(text::trim(line));
      ++i;
      while (i < lines.size()) {
        const std::string_view next = text::trim(lines[i]);
        // `i` still points at the line that ends the synopsis, so the outer loop handles it as an
        // ordinary or blank line.
        if (next.empty() || (next.front() != '[' && next.front() != '<')) break;
        out.push_back(' ');
        out.append(next);
        ++i;
      }
    } else {
      // "   -v, --verbose     be loud" becomes "-v, --verbose be loud"; a line indented with a tab
      // keeps its spacing.
      if (line.front() == ' ') {
        append_words(out, line);
      } else {
        out.append(line);
      }
      ++i;
    }
    out.push_back('\n');
  }
  drop_trailing_line_feeds(out);
  return out;
}

std::string compact_git_grep_for_ai(std::string_view text) {
  const std::string_view header = text::trim(first_non_empty_line(text));
  std::string out;
  out.reserve(text.size());
  if (!header.empty()) {
    out.append(header);
    out.push_back('\n');
  }
  bool header_dropped = false;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view trimmed = text::trim(line);
    // Only the first line equal to the header is skipped, since it already stands on top; a later
    // equal line is kept.
    if (!header_dropped && trimmed == header) {
      header_dropped = true;
      continue;
    }
    if (trimmed.empty()) continue;
    out.append(line);
    out.push_back('\n');
  }
  if (out.empty()) return std::string(text);
  drop_trailing_line_feeds(out);
  return out;
}

std::string compact_git_stash_for_ai(std::string_view text) {
  if (is_git_stash_list(text)) return compact_git_stash_list_for_ai(text);
  return process_parser(text, parser::GitStashParser{});
}

bool is_git_stash_list(std::string_view text) {
  for (std::string_view line : text::each_line(text)) {
    if (text::eq_ignore_ascii_case(text::trim(line), "git stash list")) return true;
  }
  return false;
}

std::string compact_git_stash_list_for_ai(std::string_view text) {
  constexpr std::string_view kReference = "stash@{";
  std::string out = "git stash list\n";
  for (std::string_view line : text::each_line(text)) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.empty() || text::eq_ignore_ascii_case(trimmed, "git stash list")) continue;
    std::string_view kept = trimmed;
    if (trimmed.starts_with(kReference)) {
      // "stash@{0}: WIP on main" is kept as "WIP on main"; without a closing brace the line stays
      // whole.
      const size_t close = trimmed.find('}', kReference.size());
      if (close != std::string_view::npos) {
        kept = text::trim_start(text::trim_start_byte(trimmed.substr(close + 1), ':'));
        if (kept.empty()) continue;
      }
    }
    out.append(kept);
    out.push_back('\n');
  }
  drop_trailing_line_feeds(out);
  return out;
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
