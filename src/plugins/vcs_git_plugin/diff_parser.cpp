/*
 * Turns git diff output into records in a single pass. DiffReader takes the list mode from the
 * first line, then receives each line in order and either drops it, rewrites it or counts it
 * against the budget of the current file. A new file header closes the previous file and resets
 * that state. finish() has to come last, as it marks a cut in the final file and moves the records
 * out.
 */
#include "plugins/vcs_git_plugin/diff_parser.hpp"

#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

// Lines a file keeps, its "---" and "+++" lines and hunk headers included.
constexpr size_t kFileLineBudget = 100;

class DiffReader {
 public:
  // The list modes come from the very first line, blank or not.
  explicit DiffReader(std::string_view text) {
    // Without a line break find gives npos, and substr then takes the whole text.
    const std::string_view first = text.substr(0, text.find('\n'));
    name_only_ = text::contains_ignore_ascii_case(first, "--name-only");
    name_status_ = text::contains_ignore_ascii_case(first, "--name-status");
  }

  void read(std::string_view line) {
    // The order of these tests matters: file headers, summaries, stat lines and binary notices are
    // handled before any counting, so they get through even when the budget of the file is used
    // up.
    if (line.size() >= 8 && text::starts_with_ignore_ascii_case(line, "git diff")) return;
    if (line.starts_with("diff --git ")) return open_file(line);
    if (line.starts_with("index ")) return;
    // An entry that read_name_entry refuses goes on through the tests below instead of being lost.
    if ((name_only_ || name_status_) && read_name_entry(line)) return;
    if (is_git_summary_line(line)) return emit(compact_git_summary_line(line));
    if (is_git_diff_stat_line(line)) return emit(compact_diff_stat_line(line));
    if (line.starts_with("Binary files ")) return emit(line);
    // Past a file's first hunk header, "--- x" is a removed "-- x".
    if (!in_hunk_ && (line.starts_with("--- ") || line.starts_with("+++ "))) {
      count();
      return;
    }
    if (line.starts_with("@@ ") && in_file_) in_hunk_ = true;
    // Text outside any file is kept without counting.
    if (!in_file_ && !line.starts_with("@@ ")) return emit(line);
    if (count()) emit(line);
  }

  std::vector<kit::VcsRecord> finish() {
    // open_file marks a cut only when another file follows, so the last file needs its marker
    // here.
    if (truncated_) emit("<TRUNCATED>");
    return std::move(records_);
  }

 private:
  void emit(std::string_view line) { records_.emplace_back(record::Line{std::string(line)}); }

  // Counts one line of the file; false once it is past the budget.
  bool count() {
    // The 100th line still passes; the 101st sets the flag, which stays set until the next file
    // header.
    if (++counted_ <= kFileLineBudget) return true;
    truncated_ = true;
    return false;
  }

  void open_file(std::string_view line) {
    // The marker belongs to the previous file, so it has to be written before the flag is reset
    // and the new header added.
    if (truncated_) emit("<TRUNCATED>");
    in_file_ = true;
    in_hunk_ = false;
    counted_ = 0;
    truncated_ = false;
    if (const size_t b = line.find(" b/"); b != std::string_view::npos) {
      emit("DIFF://" + std::string(text::trim(line.substr(b + 3))));
    }
  }

  // "R087 old new", "M path" and, with --name-only, a bare path.
  bool read_name_entry(std::string_view line) {
    // Judges a line by its number of words and returns false, adding nothing, if no form fits.
    // "R087 old new" becomes status "R" with "old -> new", without the score. A lone word is a
    // path only with --name-only.
    const std::vector<std::string_view> words = text::split_whitespace(line);
    if (words.size() == 3 && words[0].starts_with('R')) {
      records_.emplace_back(record::FileStatus{"R", std::string(words[1]) + " -> " + std::string(words[2])});
    } else if (words.size() == 2 && words[0].size() == 1 && words[0][0] >= 'A' && words[0][0] <= 'Z') {
      records_.emplace_back(record::FileStatus{std::string(words[0]), std::string(words[1])});
    } else if (words.size() == 1 && name_only_) {
      records_.emplace_back(record::FileStatus{"", std::string(line)});
    } else {
      return false;
    }
    return true;
  }

  bool name_only_ = false;
  bool name_status_ = false;
  bool in_file_ = false;
  bool in_hunk_ = false;
  bool truncated_ = false;
  size_t counted_ = 0;
  std::vector<kit::VcsRecord> records_;
};

}  // namespace

std::optional<kit::VcsDocument> GitDiffParser::parse(std::string_view text) const {
  // A fresh reader for each text keeps counters and modes from carrying over between calls.
  DiffReader reader(text);
  for_each_trimmed_line(text, [&](std::string_view line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::Diff, reader.finish());
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
