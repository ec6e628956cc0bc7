/*
 * Turns a worktree listing into short rows in two passes, because the shared prefix is known only
 * once all directories have been read. The first pass splits each line into a directory and its
 * other columns; the second writes the rows, with the prefix replaced or with whole directories.
 * The directories stay views into the caller's block, so no row may outlive it.
 */
#include "plugins/vcs_git_plugin/worktree.hpp"

#include <algorithm>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;

namespace {

// A shared prefix names the directories only from this length on.
constexpr size_t kMinPrefixBytes = 8;

struct WorktreeRow {
  std::string_view directory;
  std::string rest;  // the row's other columns joined by one blank
};

// The bytes of a UTF-8 sequence its lead byte announces (1 for any byte that
// leads none, so invalid text still advances).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The longest leading part all directories share, never ending inside a
// character.
std::string_view shared_prefix(const std::vector<WorktreeRow>& rows) {
  // Needs at least one row, which the caller ensures by returning early; `length` can only shrink
  // from here.
  std::string_view first = rows.front().directory;
  size_t length = first.size();
  for (const WorktreeRow& row : rows) {
    const auto mismatch = std::mismatch(first.begin(), first.begin() + length, row.directory.begin(),
                                        row.directory.end());
    length = std::min(length, static_cast<size_t>(mismatch.first - first.begin()));
  }
  size_t at = 0;
  // Cuts back to a whole character: "é" (C3 A9) and "è" (C3 A8) share the byte C3, but its
  // sequence needs two bytes, so the prefix ends before it.
  while (at < length) {
    const size_t step = sequence_length(static_cast<unsigned char>(first[at]));
    if (at + step > length) break;
    at += step;
  }
  return first.substr(0, at);
}

bool continues_with_separator(std::string_view directory, std::string_view prefix) {
  // Tested first because the next line would read past the end of a directory that is the prefix
  // itself.
  if (directory.size() == prefix.size()) return true;
  const char next = directory[prefix.size()];
  return next == '-' || next == '/' || next == '\\' || next == '_';
}

}  // namespace

std::string compact_git_worktree_for_ai(std::string_view text) {
  std::vector<WorktreeRow> rows;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view trimmed = text::trim(line);
    // The echoed command is skipped here and written once below, so the heading is there even when
    // the block lacked it.
    if (trimmed.empty() || text::eq_ignore_ascii_case(trimmed, "git worktree list")) continue;
    const std::vector<std::string_view> words = text::split_whitespace(trimmed);
    WorktreeRow row{words.front(), {}};
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) row.rest.push_back(' ');
      row.rest.append(words[i]);
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return std::string(text::trim(text));

  const std::string_view prefix = shared_prefix(rows);
  // "/srv/app" and "/srv/app-fix" share 8 bytes and become "$P0" and "$P0-fix"; "/srv/app-one" and
  // "/srv/app-two" share "/srv/app-", go on with "o" and "t", and so stay whole.
  const bool prefix_form = prefix.size() >= kMinPrefixBytes &&
                           std::all_of(rows.begin(), rows.end(), [&](const WorktreeRow& row) {
                             return continues_with_separator(row.directory, prefix);
                           });
  std::string out = "git worktree list\n";
  if (prefix_form) {
    out += "[paths] $P0=";
    out.append(prefix);
    out.push_back('\n');
  }
  for (const WorktreeRow& row : rows) {
    if (prefix_form) {
      out += "$P0";
      out.append(row.directory.substr(prefix.size()));
    } else {
      out.append(row.directory);
    }
    if (!row.rest.empty()) {
      out.push_back(' ');
      out += row.rest;
    }
    out.push_back('\n');
  }
  while (out.ends_with('\n')) out.pop_back();
  return core::utils::roi::prefer_non_expanding(text, std::move(out));
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
