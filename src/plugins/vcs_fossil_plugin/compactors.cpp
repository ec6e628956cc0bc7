// The Fossil compactors of the AI-compact mode: status, undo, stash, merge,
// sync and timeline, and the line filters they share.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {
namespace {

namespace text = core::text;
using vcs_darcs_plugin::parser::join_lines;
using vcs_darcs_plugin::parser::non_blank_trimmed_lines;
namespace kit = vcs_plugin::kit;

// "M  src/a.c" -> "M:src/a.c": a change letter and white space before the rest.
std::optional<std::string> letter_line(std::string_view line) {
  // The first white space must be at index 1, so "M  src/a.c" passes while "MERGED src/a.c", with
  // its first blank at 6, does not. A lone letter fails the length test.
  if (line.size() <= 2 || std::string_view("ADMR").find(line.front()) == std::string_view::npos ||
      text::find_white_space(line) != 1) {
    return std::nullopt;
  }
  return std::string(1, line.front()) + ":" + std::string(text::trim(line.substr(1)));
}

// Narrative a compactor drops: never a failure line, whatever it says.
bool drops_as_narrative(std::string_view line) { return kit::drops_as_noise(line, is_fossil_narrative); }

// Every line but the narrative, the command's own lines kept.
std::string without_narrative(std::string_view text, std::string_view command) {
  // The command test comes first, so a line starting with `command` is kept even if it would count
  // as narrative. The test is a prefix match and has no "seen" flag: "fossil stash pop" is kept,
  // and so is each repeat of it.
  std::vector<std::string> out;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    if ((line.size() >= command.size() && line.starts_with(command)) || !drops_as_narrative(line)) {
      out.emplace_back(line);
    }
  }
  return join_lines(out);
}

// A compactor that keeps its command lines and its summary lines, drops
// `noise` and, when a summary line came, every other line: an output
// without one loses nothing but its noise. A failure line is never dropped;
// it stays where a line would go, marked with "!".
template <class Summary, class Noise>
std::string summary_or_all(std::string_view text, std::string_view command, Summary&& summary, Noise&& noise) {
  const std::vector<std::string_view> lines = non_blank_trimmed_lines(text);
  auto is_command = [&](std::string_view line) { return line.size() >= command.size() && line.starts_with(command); };
  // This needs its own pass over the lines: whether an ordinary line survives depends on a summary
  // that may come after it. Command lines are left out of the test, so a command that happens to
  // look like a summary does not cause the rest to be dropped.
  const bool has_summary =
      std::any_of(lines.begin(), lines.end(), [&](std::string_view l) { return !is_command(l) && summary(l); });
  std::vector<std::string> out;
  for (std::string_view line : lines) {
    if (is_command(line)) {
      // The order of the branches is the rule: command, then summary, then dropping. Under
      // compact_fossil_sync the lines "fossil sync", "Pull: 3 files", "extra detail" become the
      // first two; without the "Pull:" line, "extra detail" stays as well.
      out.emplace_back(line);
    } else if (std::optional<std::string> s = summary(line)) {
      out.push_back(std::move(*s));
    } else if (has_summary || noise(line)) {
      kit::keep_failure_line(out, line);
    } else {
      out.emplace_back(line);
    }
  }
  return join_lines(out);
}

// ---- Timeline rows ----

// "[8f3a2c1d] 2024-01-02 10:11:12 [alice] Fix parser crash".
std::optional<std::string> bracketed_row(std::string_view line) {
  // The caller has checked that the line starts with '[', so the search begins at 1 and the hash
  // is what lies between. In "[8f3a2c1d] 2024-01-02 ..." `close` is 9 and the hash takes 8 bytes.
  const size_t close = line.find(']', 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view hash = line.substr(1, close - 1);
  const std::string_view rest = text::trim(line.substr(close + 1));
  // The date and the time are the first two blank-separated parts; with fewer than two the line is
  // no check-in row.
  const std::vector<std::string_view> parts = text::splitn(rest, 3, " ");
  if (parts.size() < 2) return std::nullopt;
  std::string_view user;
  std::string_view comment;
  const size_t open = rest.find('[');
  // A missing '[' carries npos over into user_close, so a single test below covers both an absent
  // and an unclosed user.
  const size_t user_close = open == std::string_view::npos ? open : rest.find(']', open + 1);
  if (user_close != std::string_view::npos) {
    user = rest.substr(open + 1, user_close - open - 1);
    // The blank test also protects the second substr: a blank after the bracket means user_close +
    // 2 is at most the length of `rest`, whereas a larger start would throw.
    if (rest.substr(user_close + 1).starts_with(' ')) comment = text::trim(rest.substr(user_close + 2));
  }
  // The sample row above comes out as "@8f3a2c1d 2024-01-02 10:11:12 OW:@alice Fix parser crash".
  std::string out = "@" + std::string(hash) + " " + std::string(parts[0]) + " " + std::string(parts[1]);
  if (!user.empty()) out.append(" OW:@").append(user);
  if (!comment.empty()) out.append(" ").append(comment);
  return out;
}

// "2024-01-02 alice 8f3a2c1d Fix parser crash".
std::optional<std::string> dated_row(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  // The date is recognised by shape alone, ten bytes with '-' at index 4, and the length is tested
  // before the index is read. Four words are the minimum: date, user, hash and at least one word
  // of comment.
  if (words.size() < 4 || words[0].size() != 10 || words[0][4] != '-') return std::nullopt;
  // The hash moves to the front, so both row shapes start alike: the sample gives "@8f3a2c1d
  // 2024-01-02 OW:@alice Fix parser crash". Rejoining the words turns runs of white space in the
  // comment into single blanks.
  std::string out = "@" + std::string(words[2]) + " " + std::string(words[0]) + " OW:@" + std::string(words[1]);
  for (size_t i = 3; i < words.size(); ++i) out.append(" ").append(words[i]);
  return out;
}

}  // namespace

bool is_fossil_narrative(std::string_view line) {
  static constexpr std::array<std::string_view, 4> kStarts = {"undo successful", "sync with", "pulling from",
                                                              "stash changes:"};
  // Lowering the line once serves all the comparisons, so entries in kStarts must be lower case.
  // "done." has to be the whole line, which is why callers pass trimmed lines.
  const std::string lower = text::ascii_lower(line);
  return lower == "done." ||
         text::starts_with_any(lower, kStarts);
}

bool is_fossil_meta_noise(std::string_view line) {
  static constexpr std::array<std::string_view, 5> kStarts = {"repository:", "local-root:", "checkout:", "tags:",
                                                              "comment:"};
  return std::any_of(kStarts.begin(), kStarts.end(),
                     [&](std::string_view p) { return text::starts_with_ignore_ascii_case(line, p); });
}

std::optional<std::string> map_fossil_status(std::string_view line) {
  // The blank at the end of each word is part of the match: "ADDED src/a.c" is mapped, "ADDEDX"
  // and a bare "ADDED" are not. Unlike the narrative and meta tests, this one respects case.
  static constexpr std::array<std::pair<std::string_view, char>, 6> kWords = {{
      {"EDITED ", 'M'}, {"MODIFIED ", 'M'}, {"ADDED ", 'A'}, {"DELETED ", 'D'}, {"RENAMED ", 'R'}, {"CONFLICT ", '!'}}};
  for (const auto& [word, code] : kWords) {
    if (line.starts_with(word)) return "ST:" + std::string(1, code) + " " + std::string(text::trim(line.substr(word.size())));
  }
  return std::nullopt;
}

std::string compact_fossil_status_cmd(std::string_view text) {
  std::vector<std::string> out;
  bool command_seen = false;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    // Only the first status or changes echo is kept here. Any later one fails the flag test and
    // falls into the next branch with the other "fossil " lines, where it survives only as a
    // failure line.
    if (!command_seen && (line.starts_with("fossil status") || line.starts_with("fossil changes"))) {
      command_seen = true;
      out.emplace_back(line);
    } else if ((line.size() >= 7 && line.starts_with("fossil ")) || is_fossil_meta_noise(line)) {
      kit::keep_failure_line(out, line);
    } else if (std::optional<std::string> status = map_fossil_status(line)) {
      out.push_back(std::move(*status));
    } else {
      // Unrecognised lines pass through as they stand, so an unfamiliar status layout costs space
      // but loses nothing.
      out.push_back(letter_line(line).value_or(std::string(line)));
    }
  }
  return join_lines(out);
}

std::string compact_fossil_undo(std::string_view text) {
  return summary_or_all(
      text, "fossil undo",
      [](std::string_view line) -> std::optional<std::string> {
        // The last "version " counts, and 8 is its length: "undone from version 12 to version
        // 1a2b3c4d" gives "REVERT:@1a2b3c4d". As summaries are tried before noise, "Undo
        // successful: version 1a2b3c4d" is folded too and not dropped as narrative.
        const size_t at = line.rfind("version ");
        if (at == std::string_view::npos) return std::nullopt;
        return "REVERT:@" + std::string(text::trim(line.substr(at + 8)));
      },
      is_fossil_narrative);
}

std::string compact_fossil_stash(std::string_view text) { return without_narrative(text, "fossil stash"); }

std::string compact_fossil_merge(std::string_view text) { return without_narrative(text, "fossil merge"); }

std::string compact_fossil_sync(std::string_view text) {
  return summary_or_all(
      text, "fossil sync",
      [](std::string_view line) -> std::optional<std::string> {
        if (line.size() >= 5 && (line.starts_with("Pull:") || line.starts_with("Push:"))) return std::string(line);
        return std::nullopt;
      },
      [](std::string_view line) { return line.size() < 5 || is_fossil_narrative(line); });
}

std::string compact_fossil_timeline(std::string_view text) {
  std::vector<std::string> out;
  bool command_seen = false;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    if (!command_seen && (line.starts_with("fossil timeline") || line.starts_with("fossil log"))) {
      command_seen = true;
      out.emplace_back(line);
      continue;
    }
    // This comes before the row shapes, so repeated commands and user lines are never tried as
    // check-ins; a failure among them is still kept.
    if ((line.size() >= 7 && line.starts_with("fossil ")) || text::starts_with_ignore_ascii_case(line, "user:")) {
      kit::keep_failure_line(out, line);
      continue;
    }
    // bracketed_row takes the first byte for '[' without looking, so the test here is its
    // precondition. A line that fits neither shape is kept unchanged.
    std::optional<std::string> row = line.starts_with('[') ? bracketed_row(line) : std::nullopt;
    if (!row) row = dated_row(line);
    out.push_back(row.value_or(std::string(line)));
  }
  return join_lines(out);
}

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
