// svn diff as one "DIFF:{path}" line per file, the hunks as they stand, and
// the svn header and separator lines dropped.
#include <algorithm>
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/output_lines.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

namespace {

constexpr std::array<std::string_view, 12> kKeptHeaders = {
    "index ",      "new file mode ", "deleted file mode ", "old mode ", "new mode ", "similarity index ",
    "rename from ", "rename to ",    "Binary files ",      "--- ",      "+++ ",      "*** "};

bool is_separator(std::string_view t) {
  return t.size() > 2 && std::all_of(t.begin(), t.end(), [](char c) { return c == '-' || c == '='; });
}

// A kept header line; "--- ", "+++ " and "*** " lose the date or revision
// note after their tab.
std::optional<std::string> kept_header(std::string_view t) {
  for (std::string_view prefix : kKeptHeaders) {
    if (!t.starts_with(prefix)) continue;
    if (prefix == "--- " || prefix == "+++ " || prefix == "*** ") t = t.substr(0, t.find('\t'));
    return std::string(t);
  }
  return std::nullopt;
}

class DiffReader {
 public:
  explicit DiffReader(std::string_view text) { records_.reserve(line_count_bound(text)); }

  void read(const OutputLine& line) {
    const std::string_view t = line.trimmed;
    // Within a hunk a line of dashes or equals signs is content (a removed
    // "--"), not the rule svn draws under "Index:".
    if (!in_hunk_ && is_separator(t)) return;
    if (t.size() >= 7 && t.starts_with("Index: ")) {
      records_.emplace_back(record::Detail{"DIFF:" + std::string(text::trim(t.substr(7)))});
      in_file_header_ = true;
      in_hunk_ = false;
      return;
    }
    if (in_file_header_ && (t.starts_with("--- ") || t.starts_with("+++ "))) return;
    if (std::optional<StatusPath> status = parse_simple_status_path(t)) {
      records_.emplace_back(record::FileStatus{std::string(1, status->status), std::move(status->path)});
      return;
    }
    if (t.size() > 1 && read_header(t)) return;
    if (!line.raw.empty() && (line.raw[0] == ' ' || line.raw[0] == '+' || line.raw[0] == '-') &&
        !t.starts_with("+++") && !t.starts_with("---")) {
      records_.emplace_back(record::Line{std::string(line.raw)});
    } else if (looks_like_diff_stat_line(t)) {
      records_.emplace_back(record::Note{compact_diff_stat_line(t)});
    } else if (looks_like_vcs_path(t)) {
      records_.emplace_back(record::FileStatus{"", std::string(t)});
    } else {
      records_.emplace_back(record::Detail{std::string(t)});
    }
  }

  std::vector<VcsRecord> finish() { return std::move(records_); }

 private:
  // Hunk and patch header lines; false for any other line.
  bool read_header(std::string_view t) {
    if (t.starts_with("@@")) {
      in_file_header_ = false;
      in_hunk_ = true;
    }
    if (std::optional<std::string> header = kept_header(t)) {
      records_.emplace_back(record::Detail{std::move(*header)});
      return true;
    }
    if (t.starts_with("@@")) {
      records_.emplace_back(record::Raw{std::string(t)});
      return true;
    }
    return false;
  }

  std::vector<VcsRecord> records_;
  bool in_file_header_ = false;  // between "Index:" and the first hunk
  bool in_hunk_ = false;         // from a hunk header to the next "Index:"
};

}  // namespace

std::optional<VcsDocument> SvnDiffParser::parse(std::string_view text) const {
  DiffReader reader(text);
  for_each_output_line(text, [&](const OutputLine& line) { reader.read(line); });
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::Diff, reader.finish());
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
