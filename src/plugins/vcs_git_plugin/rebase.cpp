/*
 * Shrinks an interactive rebase's instruction list before the ordinary rebase compactor sees it.
 * One pass over the lines collects the instructions and the commit count separately, because the
 * count line is written above the instructions in the result.
 */
#include "plugins/vcs_git_plugin/rebase.hpp"

#include <cstdint>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_git_plugin/other.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;

std::string compact_git_rebase_enhanced(std::string_view text) {
  return core::utils::roi::prefer_non_expanding(text, compact_git_rebase_for_ai(compress_rebase_interactive(text)));
}

std::string compress_rebase_interactive(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  std::string kept;  // the instruction lines, each with its line feed
  bool summary_seen = false;
  uint64_t commits = 0;
  // Starts at 1 because the first line is copied to the output separately, whatever it holds.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view trimmed = text::trim(lines[i]);
    if (trimmed.empty()) continue;
    if (trimmed.starts_with("# Rebase ") && text::contains(trimmed, " commands)")) {
      // "# Rebase 1a2b3c4..5d6e7f8 onto 1a2b3c4 (3 commands)"; a later
      // summary overrides an earlier one.
      summary_seen = true;
      const size_t open = trimmed.find('(');
      if (open != std::string_view::npos) {
        std::string_view inside = trimmed.substr(open + 1);
        inside = inside.substr(0, inside.find('('));
        const std::vector<std::string_view> words = text::split_whitespace(inside);
        // For "(3 commands)" the text inside splits into "3" and "commands)", giving 3. A word
        // that does not parse gives 0, which also replaces an earlier count and so suppresses the
        // [REBASE] line.
        if (!words.empty()) commits = text::parse_u64(words.front()).value_or(0);
      }
      continue;
    }
    // Must follow the summary test, as the summary line begins with "#" too.
    if (trimmed.starts_with('#')) continue;
    kept.append(lines[i]);
    kept.push_back('\n');
  }

  std::string out(lines.empty() ? std::string_view() : lines.front());
  out.push_back('\n');
  if (summary_seen && commits > 0) {
    out += "[REBASE] " + std::to_string(commits) + " commits (interactive mode, help suppressed)\n";
  }
  out += kept;
  return std::string(text::trim(out));
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
