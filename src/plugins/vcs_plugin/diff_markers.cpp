// Revision markers of AI-compact diffs. A diff backend keeps the changes and
// may drop the lines that said which revisions they lie between (the diff
// command's -r options, "(revision 41)" file headers, depot pair lines); this
// pass reads those from the raw output and writes back, below the echoed
// command line, the ones the compacted text no longer shows.
#include <unordered_set>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_passes.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_plugin/patterns.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

namespace text = core::text;

// "revs: a -> b" from the first two revisions of a diff command's -r options.
std::optional<std::string> diff_command_marker(std::string_view t) {
  std::vector<std::string_view> revisions;
  const std::vector<std::string_view> words = text::split_whitespace(t);
  for (size_t i = 0; i < words.size() && revisions.size() < 2; ++i) {
    if (words[i] == "-r") {
      if (i + 1 >= words.size()) break;
      revisions.push_back(words[++i]);
    } else if (words[i].size() > 2 && words[i].starts_with("-r")) {
      revisions.push_back(words[i].substr(2));
    }
  }
  if (revisions.size() < 2) return std::nullopt;
  return "revs: " + std::string(revisions[0]) + " -> " + std::string(revisions[1]);
}

// The value after `head` (`head` matched on the lower-cased line), trimmed.
std::optional<std::string_view> labelled_value(std::string_view t, std::string_view l, std::string_view head) {
  if (t.size() < head.size() || !l.starts_with(head)) return std::nullopt;
  const std::string_view value = text::trim(t.substr(head.size()));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> marker_of(std::string_view t) {
  const std::string lower = text::ascii_lower(t);
  const std::string_view l = lower;
  if (l.starts_with("diff ")) {
    if (std::optional<std::string> marker = diff_command_marker(t)) return marker;
  }
  if (auto pair = parse_p4_diff_pair_marker(t)) return "revs: " + pair->first + " -> " + pair->second;
  if (t.size() < 4) return std::nullopt;
  const bool old_side = t.starts_with("--- ");
  if ((old_side || t.starts_with("+++ ")) && text::contains(l, "(revision ") && l.ends_with(")")) {
    const size_t at = l.rfind("(revision ") + std::string_view("(revision ").size();
    const std::string_view revision = text::trim(text::trim_end_byte(t.substr(at), ')'));
    if (!revision.empty()) return std::string(old_side ? "old-rev: " : "new-rev: ") + std::string(revision);
  }
  if (t.starts_with("+++ ") && t.size() >= 14 && l.ends_with("(working copy)")) return "new-rev: working-copy";
  if (auto r = labelled_value(t, l, "old revision:")) return "old-rev: " + std::string(*r);
  if (auto r = labelled_value(t, l, "new revision:")) return "new-rev: " + std::string(*r);
  if (auto r = labelled_value(t, l, "retrieving revision ")) return "rev: " + std::string(*r);
  if (t.size() >= 7 && l.starts_with("change ") && text::contains(l, " on ") && text::contains(l, " by ")) {
    return patterns::multi_hws_re().replace_all_literal(t, " ");
  }
  return std::nullopt;
}

std::vector<std::string> collect_markers(std::string_view raw, const std::optional<std::string_view>& cmd) {
  std::vector<std::string> markers;
  std::unordered_set<std::string> found;
  for (std::string_view line : text::each_line(raw)) {
    const std::string_view t = text::trim(text::trim_end_byte(line, '\r'));
    if (t.empty() || (cmd && command_lines_equivalent(t, *cmd))) continue;
    std::optional<std::string> marker = marker_of(t);
    if (marker && found.insert(*marker).second) markers.push_back(std::move(*marker));
  }
  return markers;
}

// `inserted` put into `text`: below the line equivalent to the echoed command
// (on top when none is), below the first line when there is no command, alone
// when the text is blank.
std::string insert_lines(std::string_view compacted, const std::vector<std::string>& inserted,
                         const std::optional<std::string_view>& cmd) {
  std::vector<std::string_view> lines;
  if (!text::is_blank(compacted)) lines = text::split_lines(compacted);
  size_t position = lines.empty() ? 0 : 1;
  if (cmd) {
    position = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (command_lines_equivalent(text::trim(lines[i]), *cmd)) {
        position = i + 1;
        break;
      }
    }
  }
  std::string out;
  bool first = true;
  const auto put = [&](std::string_view line) {
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
  };
  for (size_t i = 0; i < position; ++i) put(lines[i]);
  for (const std::string& marker : inserted) put(marker);
  for (size_t i = position; i < lines.size(); ++i) put(lines[i]);
  return out;
}

std::unordered_set<std::string> lowered_lines(std::string_view s) {
  std::unordered_set<std::string> set;
  for (std::string_view line : text::each_line(s)) {
    const std::string_view t = text::trim(line);
    if (!t.empty()) set.insert(text::ascii_lower(t));
  }
  return set;
}

}  // namespace

std::string restore_diff_markers(std::string_view raw, std::string_view compacted, const VcsRouteContext& routes) {
  std::optional<std::string_view> cmd = first_explicit_command_line(raw, routes);
  if (cmd) cmd = text::trim(*cmd);

  std::string d(compacted);
  const std::vector<std::string> markers = collect_markers(raw, cmd);
  if (!markers.empty()) {
    const std::unordered_set<std::string> shown = lowered_lines(compacted);
    std::vector<std::string> missing;
    for (const std::string& marker : markers) {
      if (!shown.contains(text::ascii_lower(marker))) missing.push_back(marker);
    }
    if (!missing.empty()) d = insert_lines(compacted, missing, cmd);
  }

  // A depot pair diff whose compacted text lost every "#" revision keeps
  // its first pair line.
  const std::optional<ParsedCommand> command = parse_command_from_raw(raw, routes);
  if (command && command->tool == "p4" && command->subcommand == "diff2" && d.find('#') == std::string::npos) {
    for (std::string_view line : text::each_line(raw)) {
      if (auto pair = parse_p4_diff_pair_marker(line)) {
        const std::string marker = "revs: " + pair->first + " -> " + pair->second;
        if (!lowered_lines(d).contains(text::ascii_lower(marker))) d = insert_lines(d, {marker}, cmd);
        break;
      }
    }
  }
  return d;
}

}  // namespace quellarix::plugins::vcs_plugin::methods
