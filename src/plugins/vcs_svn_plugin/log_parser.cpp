// svn log, plain or verbose, as one line per revision with its message
// appended, and one line per changed path.
#include <algorithm>

#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/output_lines.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;

namespace {

// Reads a log line by line, holding message text back in pending_ until the next header, an svn
// error or the end. It is then appended to its revision's record, which may already have changed
// path records after it.
class LogReader {
 public:
  // Reserves capacity for a record per two lines; a guess too low costs a reallocation, not a
  // record.
  explicit LogReader(std::string_view text) { records_.reserve(line_count_bound(text) / 2); }

  void read(std::string_view t) {
    // svn's own complaint ("svn: E160006: No such revision 9") ends the
    // listing it interrupts; read as message text it would say that a
    // commit reported it.
    if (is_svn_error_line(t)) {
      flush_message();
      records_.emplace_back(record::Detail{std::string(t)});
      in_paths_ = false;
      return;
    }
    // A line of dashes alone separates revisions and ends the path list. The message is not
    // flushed here; the next header or finish() does that.
    if (t.size() >= 4 && t.starts_with("----")) {
      if (std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; })) {
        in_paths_ = false;
      } else {
        records_.emplace_back(record::Detail{std::string(t)});
      }
      return;
    }
    if (text::eq_ignore_ascii_case(t, "changed paths:")) {
      in_paths_ = true;
      return;
    }
    // Blank lines are skipped before they get here, so the end of a path list has to be told from
    // the shape of the lines.
    if (in_paths_) {
      read_in_paths(t);
    } else if (t.starts_with('r')) {
      header_or_other(t);
    } else {
      other(t);
    }
  }

  std::vector<VcsRecord> finish() {
    flush_message();
    return std::move(records_);
  }

 private:
  void read_in_paths(std::string_view t) {
    // "M /trunk/a.c" gives status "M" and path "/trunk/a.c". The path must start with "/", which
    // keeps ordinary message words from being read as a status letter.
    if (text::is_ascii_letter(t[0])) {
      const std::string_view path = text::trim_start(t.substr(1));
      if (path.starts_with('/')) {
        records_.emplace_back(record::FileStatus{std::string(1, t[0]), std::string(path)});
        return;
      }
    }
    if (t.starts_with('r')) {
      header_or_other(t);
    } else if (in_message_ && !t.starts_with('(')) {
      // Message text after the path list; in_paths_ stays set, so a later "A /trunk/b.c" is still
      // read as a path.
      pending_.emplace_back(t);
    } else if (vcs_plugin::kit::is_failure_line(t)) {
      records_.emplace_back(record::Detail{std::string(t)});
    }
  }

  // "r{rev} | {author} | {date} | {n} lines".
  void header_or_other(std::string_view t) {
    flush_message();
    // "r42 | alice | 2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024) | 1 line" becomes "r42 | alice |
    // 2024-01-15 10:30"; the line count is dropped. Fewer than three pieces, or a blank one among
    // the first three, means no header.
    const std::vector<std::string_view> pieces = text::split(t.substr(1), "|");
    if (pieces.size() >= 3) {
      const std::string_view revision = text::trim(pieces[0]);
      const std::string_view author = text::trim(pieces[1]);
      const std::string_view date = text::trim(pieces[2]);
      if (!revision.empty() && !author.empty() && !date.empty()) {
        // Taken before the append, so it is the index of the new record.
        header_ = records_.size();
        records_.emplace_back(record::Detail{"r" + std::string(revision) + " | " + std::string(author) +
                                             " | " + compact_log_date_value(date)});
        in_message_ = true;
        in_paths_ = false;
        return;
      }
    }
    other(t);
  }

  // After the first header a line here is message text; before it, a path or a message record of
  // its own.
  void other(std::string_view t) {
    in_paths_ = false;
    if (in_message_) {
      pending_.emplace_back(t);
    } else if (looks_like_vcs_path(t)) {
      records_.emplace_back(record::FileStatus{"", std::string(t)});
    } else {
      records_.emplace_back(record::Message{std::string(t)});
    }
  }

  void flush_message() {
    // Without a header header_ points at no revision, and without text the header gets no "CM:"
    // part.
    if (!in_message_ || pending_.empty()) return;
    // std::get throws on another record type; header_ is set only where a Detail is appended.
    std::string& line = std::get<record::Detail>(records_[header_]).text;
    line.append(" | CM:");
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (i > 0) line.push_back(' ');
      line.append(pending_[i]);
    }
    pending_.clear();
  }

  std::vector<VcsRecord> records_;
  // Views into the parsed text, which must outlive the reader's finish().
  std::vector<std::string_view> pending_;
  bool in_message_ = false;  // from the first revision header on
  bool in_paths_ = false;    // after "Changed paths:"
  // An index, because a reference would dangle when records_ grows.
  size_t header_ = 0;        // the latest revision header's record
};

}  // namespace

std::optional<VcsDocument> SvnLogParser::parse(std::string_view text) const {
  LogReader reader(text);
  for_each_output_line(text, [&](const OutputLine& line) { reader.read(line.trimmed); });
  return vcs_plugin::kit::to_doc_if_any(vcs_plugin::kit::DocumentKind::LogLike, reader.finish());
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
