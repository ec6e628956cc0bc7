// The Fossil parsers: the shared generic ones bound to their commands, and
// fossil diff.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_fossil_plugin/parser.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;
using vcs_darcs_plugin::parser::HunkLines;
using vcs_darcs_plugin::parser::OwnDiffLine;

constexpr std::array<std::string_view, 1> kChanges = {"fossil changes"};
constexpr std::array<std::string_view, 1> kTimeline = {"fossil timeline"};
constexpr std::array<std::string_view, 1> kUndo = {"fossil undo"};
constexpr std::array<std::string_view, 1> kStash = {"fossil stash"};
constexpr std::array<std::string_view, 1> kMerge = {"fossil merge"};
constexpr std::array<std::string_view, 1> kSync = {"fossil sync"};
// Both spellings share one parser, so an echoed "fossil gdiff" line is dropped just like "fossil
// diff".
constexpr std::array<std::string_view, 2> kDiff = {"fossil diff", "fossil gdiff"};

// The echoed command goes; "Index: src/a.c" becomes "DIFF://src/a.c" when
// it names a path.
OwnDiffLine fossil_diff_line(std::string_view t) {
  if (vcs_darcs_plugin::parser::is_echoed_command(t, kDiff)) return {OwnDiffLine::Verdict::Drop};
  if (t.starts_with("Index: ")) {
    // Seven is the length of "Index: ", so the path starts right after the space. The check on its
    // shape keeps prose that merely opens with "Index: " from being turned into a file record.
    const std::string_view path = text::trim(t.substr(7));
    if (vcs_plugin::kit::looks_like_vcs_path(path)) {
      return {OwnDiffLine::Verdict::Take, record::Raw{"DIFF://" + std::string(path)}};
    }
  }
  // Ordinary diff lines end here, and so does an "Index: " line whose rest does not look like a
  // path. The default result carries no record, which leaves the line to the shared diff parser.
  return {};
}

}  // namespace

// This two-argument form exists to fix the third argument at HunkLines::AsText. The log parser
// needs no such choice, so it is taken over by a using-declaration and called directly.
std::optional<VcsDocument> parse_generic_status_for_tool(std::string_view text, CommandPrefixes prefixes) {
  return vcs_darcs_plugin::parser::parse_generic_status_for_tool(text, prefixes, HunkLines::AsText);
}

std::optional<VcsDocument> FossilChangesParser::parse(std::string_view text) const {
  return parse_generic_status_for_tool(text, kChanges);
}

std::optional<VcsDocument> FossilTimelineParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kTimeline);
}

std::optional<VcsDocument> FossilUndoParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kUndo);
}

std::optional<VcsDocument> FossilStashParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kStash);
}

std::optional<VcsDocument> FossilMergeParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kMerge);
}

std::optional<VcsDocument> FossilSyncParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kSync);
}

// The shared parser does the walk through the diff. The hook supplies what is particular to
// fossil, the echoed command and the "Index: " rows.
std::optional<VcsDocument> FossilDiffParser::parse(std::string_view text) const {
  return vcs_darcs_plugin::parser::parse_unified_diff(text, fossil_diff_line, HunkLines::AsText);
}

}  // namespace quellarix::plugins::vcs_fossil_plugin::parser
