// The darcs parsers: the generic ones bound to their commands, and darcs diff.
#include <array>
#include <utility>

#include "core/text/text.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

// Each list names the command echoes one parser drops. They have static storage, so the parsers
// need no members and a list passed to a generic parser cannot dangle.
constexpr std::array<std::string_view, 1> kRecord = {"darcs record"};
constexpr std::array<std::string_view, 1> kAmend = {"darcs amend"};
constexpr std::array<std::string_view, 1> kObliterate = {"darcs obliterate"};
constexpr std::array<std::string_view, 1> kWhatsnew = {"darcs whatsnew"};
// echoes_darcs_status accepts whatsnew as well as status, so text under either echo can count as
// status output; both echoes are listed here, while kWhatsnew holds just its own.
constexpr std::array<std::string_view, 2> kStatus = {"darcs status", "darcs whatsnew"};
constexpr std::array<std::string_view, 1> kDiff = {"darcs diff"};

// The echoed command goes; an "Index: " header becomes a file pair.
OwnDiffLine darcs_diff_line(std::string_view t) {
  if (is_echoed_command(t, kDiff)) return {OwnDiffLine::Verdict::Drop};
  // "Index: src/a.c" gives the pair {"src/a.c", "src/a.c"}: the header carries a single name, so
  // it stands for both the old and the new side. 7 is the length of "Index: ", and the trim takes
  // off further blanks.
  if (t.starts_with("Index: ")) {
    const std::string name(text::trim(t.substr(7)));
    return {OwnDiffLine::Verdict::Take, record::DiffFile{name, name}};
  }
  // Neither dropped nor taken here: a default OwnDiffLine carries no record.
  return {};
}

}  // namespace

std::optional<VcsDocument> DarcsRecordParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kRecord);
}

std::optional<VcsDocument> DarcsAmendParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kAmend);
}

std::optional<VcsDocument> DarcsObliterateParser::parse(std::string_view text) const {
  return parse_generic_log_for_tool(text, kObliterate);
}

std::optional<VcsDocument> DarcsWhatsnewParser::parse(std::string_view text) const {
  return parse_generic_status_for_tool(text, kWhatsnew);
}

std::optional<VcsDocument> DarcsStatusParser::parse(std::string_view text) const {
  return parse_generic_status_for_tool(text, kStatus);
}

std::optional<VcsDocument> DarcsDiffParser::parse(std::string_view text) const {
  return parse_unified_diff(text, darcs_diff_line, HunkLines::AsPaths);
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
