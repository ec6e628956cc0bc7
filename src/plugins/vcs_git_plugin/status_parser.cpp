/*
 * Reads git status text, long or short, into branch, file, count and failure records. Each trimmed
 * line goes to a reader that tries fixed line forms first and falls back to rules for the section
 * it is in, since the same text means different things under different headings. Lines outside the
 * ignored, untracked and unmerged lists can also be read as short-form status lines by a function
 * that other parsers may call too. What no rule accepts is dropped unless it reports a failure.
 */
#include "plugins/vcs_git_plugin/status_parser.hpp"

#include <charconv>
#include <cstdint>
#include <span>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

// The list whose heading was read last. None holds until a heading appears, which is the case
// throughout short-form output.
enum class Section : uint8_t { None, Changes, Unmerged, Untracked, Ignored };

// The labels git prints before a changed path, in every section.
struct Label {
  std::string_view prefix;
  std::string_view status;
};
constexpr Label kFileLabels[] = {
    {"modified:", "M"}, {"new file:", "A"}, {"deleted:", "D"},
    {"renamed:", "R"},  {"copied:", "C"},   {"typechange:", "T"},
};
// The conflict kinds under "Unmerged paths:".
constexpr Label kConflictLabels[] = {
    {"both modified:", "UU"}, {"added by us:", "AU"},     {"added by them:", "UA"}, {"deleted by us:", "DU"},
    {"deleted by them:", "UD"}, {"both added:", "AA"}, {"both deleted:", "DD"},
};

// A status column of the short form: X or Y of "XY path".
bool is_status_code(char c) { return text::contains(" MTADRCU?!", std::string_view(&c, 1)); }

// With `codes` set the columns are proof enough and any path is taken, as in "M Makefile".
// Otherwise the path has to look like one, which keeps ordinary sentences from turning into file
// records.
std::optional<std::pair<std::string, std::string>> status_and(char status, std::string_view candidate,
                                                             bool codes) {
  const std::string_view path = text::trim(candidate);
  if (!codes && !looks_like_vcs_path(path)) return std::nullopt;
  return std::pair{std::string(1, status), std::string(path)};
}

// "## ahead 3" / "## behind +2": the count as git wrote it, when it is one.
std::optional<uint32_t> read_count(std::string_view s) {
  s = text::trim(s);
  if (s.starts_with('+')) s.remove_prefix(1);
  // The digit test turns away signs and stray text, so "+2" gives 2 and "-1" gives nothing. A
  // number too large for 32 bits fails in from_chars and also gives nothing.
  if (s.empty() || !text::is_ascii_digits(s)) return std::nullopt;
  uint32_t n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Takes the text after "## ". "ahead 3" becomes "AHEAD:3", and "main...origin/main" becomes a
// branch record for "main", cut at the three dots.
void read_branch_header(std::string_view rest, std::vector<kit::VcsRecord>& records) {
  for (auto [word, tag] : {std::pair<std::string_view, std::string_view>{"ahead ", "AHEAD:"},
                           std::pair<std::string_view, std::string_view>{"behind ", "BEHIND:"}}) {
    if (!rest.starts_with(word)) continue;
    if (const std::optional<uint32_t> n = read_count(rest.substr(word.size()))) {
      records.emplace_back(record::Line{std::string(tag) + std::to_string(*n)});
    }
    // A line that starts with one of the words is settled here even when its count cannot be read;
    // it is not tried as a branch name.
    return;
  }
  if (const size_t dots = rest.find("..."); dots != std::string_view::npos) {
    records.emplace_back(record::Branch{std::string(rest.substr(0, dots))});
  }
}

std::optional<record::FileStatus> labelled(std::string_view line, std::span<const Label> labels) {
  for (const Label& label : labels) {
    if (line.starts_with(label.prefix)) {
      return record::FileStatus{std::string(label.status), std::string(text::trim(line.substr(label.prefix.size())))};
    }
  }
  return std::nullopt;
}

// The order of the tests in read matters. The fixed forms come before the section rules because an
// open untracked or ignored list takes whatever line reaches it as a path.
class StatusReader {
 public:
  void read(std::string_view line) {
    if (line.starts_with("On branch ")) {
      records_.emplace_back(record::Branch{std::string(text::trim(line.substr(10)))});
    } else if (line.starts_with("## ")) {
      read_branch_header(line.substr(3), records_);
    } else if (const std::optional<Section> header = section_header(line)) {
      section_ = *header;
    } else if (line.starts_with("(use \"") || line.starts_with("no changes added to commit") ||
               line.starts_with("nothing ")) {
      // advice
    } else if (std::optional<record::FileStatus> file = labelled(line, kFileLabels)) {
      records_.emplace_back(std::move(*file));
    } else if (line.starts_with("Dropped ") && text::contains(line, "refs/stash@{")) {
      records_.emplace_back(record::Detail{std::string(line)});
    } else {
      read_in_section(line);
    }
  }

  std::vector<kit::VcsRecord> finish() { return std::move(records_); }

 private:
  static std::optional<Section> section_header(std::string_view line) {
    if (line == "Ignored files:") return Section::Ignored;
    if (line == "Untracked files:") return Section::Untracked;
    if (line == "Unmerged paths:") return Section::Unmerged;
    if (line == "Changes not staged for commit:" || line == "Changes to be committed:") return Section::Changes;
    return std::nullopt;
  }

  // Ignored and untracked lists take the whole line as a path, blanks included. The unmerged list
  // accepts its own labels or a failure line, and the other two cases go on to the short-form
  // reading below the switch.
  void read_in_section(std::string_view line) {
    switch (section_) {
      case Section::Ignored:
        records_.emplace_back(record::FileStatus{"I", std::string(line)});
        return;
      case Section::Untracked:
        records_.emplace_back(record::FileStatus{"?", std::string(line)});
        return;
      case Section::Unmerged:
        if (std::optional<record::FileStatus> file = labelled(line, kConflictLabels)) {
          records_.emplace_back(std::move(*file));
        } else {
          keep_if_failure(line);
        }
        return;
      case Section::Changes:
        // Under a changes heading this label is reported as plain "M"; the two-letter "UU" is kept
        // for the unmerged list. The 14 is the length of the label.
        if (line.starts_with("both modified:")) {
          records_.emplace_back(record::FileStatus{"M", std::string(text::trim(line.substr(14)))});
          return;
        }
        break;
      case Section::None:
        break;
    }
    if (auto status = parse_simple_status_path(line)) {
      records_.emplace_back(record::FileStatus{std::move(status->first), std::move(status->second)});
    } else {
      keep_if_failure(line);
    }
  }

  // A line no rule reads goes, unless it reports a failure: what pop and
  // apply print after the status ("CONFLICT (content): ...", "error: ...").
  // git's advice in parentheses ("(fix conflicts and run ...)") only says
  // what the status lines show.
  void keep_if_failure(std::string_view line) {
    if (line.starts_with('(') && line.ends_with(')')) return;
    if (std::optional<std::string> kept = kit::kept_failure_line(line)) {
      records_.emplace_back(record::Line{std::move(*kept)});
    }
  }

  // Stays set until the next heading; a blank line or an unknown line does not close a section.
  Section section_ = Section::None;
  std::vector<kit::VcsRecord> records_;
};

}  // namespace

bool looks_like_vcs_path(std::string_view token) {
  if (token.empty()) return false;
  // The separator test precedes the length test, so even a two-character token such as "a/" is a
  // path.
  if (token.find_first_of("/\\") != std::string_view::npos) return true;
  if (token.size() < 3) return false;
  return text::ends_with_ignore_ascii_case(token, ".rs") || text::ends_with_ignore_ascii_case(token, ".md") ||
         (token.size() >= 4 && text::ends_with_ignore_ascii_case(token, ".txt"));
}

std::optional<std::pair<std::string, std::string>> parse_simple_status_path(std::string_view line) {
  const std::string_view t = text::trim(line);
  // Three characters are the least a status, a blank and a path can take. The status is kept as a
  // single byte, so a leading multi-byte character would be cut apart.
  if (t.size() < 3 || static_cast<unsigned char>(t[0]) >= 0x80) return std::nullopt;
  // Two columns: "MM src/a.rs" gives M and "src/a.rs", and so does "M  src/a.rs", whose second
  // column is blank. If the path is refused here, the one-column form below still gets its chance.
  if (t.size() >= 4 && t[2] == ' ') {
    if (auto found = status_and(t[0], t.substr(3), is_status_code(t[0]) && is_status_code(t[1]))) return found;
  }
  if (t[1] == ' ') return status_and(t[0], t.substr(2), is_status_code(t[0]));
  return std::nullopt;
}

std::optional<kit::VcsDocument> GitStatusParser::parse(std::string_view text) const {
  StatusReader reader;
  for_each_trimmed_line(text, [&](std::string_view line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, reader.finish());
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
