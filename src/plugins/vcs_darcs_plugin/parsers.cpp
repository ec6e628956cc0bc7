// The darcs parsers: the generic ones bound to their commands, and darcs diff.
#include <array>
#include <utility>

#include "core/text/text.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

constexpr std::array<std::string_view, 1> kRecord = {"darcs record"};
constexpr std::array<std::string_view, 1> kAmend = {"darcs amend"};
constexpr std::array<std::string_view, 1> kObliterate = {"darcs obliterate"};
constexpr std::array<std::string_view, 1> kWhatsnew = {"darcs whatsnew"};
constexpr std::array<std::string_view, 2> kStatus = {"darcs status", "darcs whatsnew"};

// One diff line outside a hunk's body.
std::optional<VcsRecord> diff_record(const OutputLine& line) {
  const std::string_view t = line.trimmed;
  if (t.empty() || is_separator_row(t) || text::starts_with_ignore_ascii_case(t, "darcs diff")) return std::nullopt;
  if (t.starts_with("Index: ")) {
    const std::string name(text::trim(t.substr(7)));
    return record::DiffFile{name, name};
  }
  if (t.starts_with("index ") || t.starts_with("--- ") || t.starts_with("+++ ")) return record::Raw{std::string(t)};
  if (t.starts_with("@@")) return record::Line{std::string(t)};
  const char first = line.raw.front();
  if ((first == ' ' || first == '+' || first == '-') && !t.starts_with("+++") && !t.starts_with("---")) {
    return record::Detail{std::string(line.raw)};
  }
  if (std::optional<VcsRecord> hunk = parse_darcs_hunk_record(t)) return hunk;
  if (is_bare_path_line(t)) return record::FileStatus{{}, std::string(t)};
  return record::Raw{std::string(t)};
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
  const std::vector<OutputLine> lines = read_output_lines(text);
  std::vector<VcsRecord> records;
  records.reserve(lines.size());
  DiffHunkCounter hunk;
  for (const OutputLine& line : lines) {
    if (hunk.take(line.raw)) {
      if (!line.trimmed.empty()) records.emplace_back(record::Detail{std::string(line.raw)});
      continue;
    }
    std::optional<VcsRecord> r = diff_record(line);
    if (!r) continue;
    if (const auto* header = std::get_if<record::Line>(&*r)) hunk.begin(header->text);
    records.push_back(std::move(*r));
  }
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::Diff, std::move(records));
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
