/*
 * Turns the output of git show and git blame into compact log-like records. Both parsers read the
 * text twice: the first pass collects commit hashes and builds a map of shortest unique prefixes,
 * the second feeds each line to a reader that shortens hashes with that map. The show reader holds
 * an open commit's header and message until a diff, another commit or the end of the text flushes
 * them as one record. The blame reader remembers the last commit and author it wrote, so that
 * repeats can be marked. Callers must end with finish, which hands over the records.
 */
#include "plugins/vcs_git_plugin/show_blame_parser.hpp"

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/records.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

bool is_command_line(std::string_view line, std::string_view command) {
  return line.size() >= command.size() && text::starts_with_ignore_ascii_case(line, command);
}

// "diff --git a/x b/x" -> "DIFF://x"; nothing without a " b/".
void add_diff_file(std::vector<VcsRecord>& records, std::string_view line) {
  const size_t b = line.find(" b/");
  if (b == std::string_view::npos) return;
  records.emplace_back(record::Line{"DIFF://" + std::string(text::trim(line.substr(b + 3)))});
}

// A small state machine: a non-empty hash_ means that a commit header is open and that unclaimed
// lines are its message. flush closes the header, after which unclaimed lines are kept as diff
// text.
class ShowReader {
 public:
  explicit ShowReader(const PrefixMap& prefixes) : prefixes_(prefixes) {}

  void read(std::string_view line) {
    if (is_command_line(line, "git show")) return;
    // The previous commit is flushed before its hash is overwritten. The hash ends at the first
    // blank, so "commit abc1234 (HEAD -> main)" gives "abc1234"; with no blank the whole rest is
    // taken.
    if (line.starts_with("commit ")) {
      flush();
      const std::string_view rest = line.substr(7);
      hash_ = rest.substr(0, rest.find(' '));
    } else if (line.starts_with("Author:")) {
      author_ = extract_author_local(line);
    } else if (line.starts_with("Date:")) {
      date_ = normalize_git_datetime(line);
    } else if (line.starts_with("diff --git ")) {
      // Flushing first puts the commit's record ahead of its files and empties hash_, so that the
      // lines of the diff are not taken for message text. A new file starts outside a hunk, where
      // "--- " and "+++ " are header lines again.
      flush();
      add_diff_file(records_, line);
      in_hunk_ = false;
    } else if (line.starts_with("index ") || (!in_hunk_ && (line.starts_with("--- ") || line.starts_with("+++ ")))) {
      // the file header's lines, read into the DIFF line
    } else if (!hash_.empty() && !line.starts_with("@@ ")) {
      message_.emplace_back(line);
    } else {
      // Past a file's first hunk header, "--- x" is a removed "-- x".
      if (line.starts_with("@@ ")) in_hunk_ = true;
      records_.emplace_back(record::Line{std::string(line)});
    }
  }

  std::vector<VcsRecord> finish() {
    // A commit with no diff after it is still open here and would be lost without this flush. The
    // records are moved out, so finish is meant to be called once.
    flush();
    return std::move(records_);
  }

 private:
  void flush() { flush_git_show_commit(records_, hash_, author_, date_, message_, prefixes_); }

  // A reference, not a copy: the map must outlive the reader, as it does in parse, where it is
  // declared first.
  const PrefixMap& prefixes_;
  std::string hash_;
  std::string author_;
  std::string date_;
  std::vector<std::string> message_;
  bool in_hunk_ = false;
  std::vector<VcsRecord> records_;
};

// A time-zone offset as blame prints it: "+0100", "-0530".
bool is_zone_offset(std::string_view word) {
  return word.size() == 5 && (word[0] == '+' || word[0] == '-') && text::is_ascii_digits(word.substr(1));
}

// Writes a full entry when the commit or author changes and a "^" entry when both repeat. Lines
// that are not blame entries are kept as Detail records and leave the remembered commit as it was.
class BlameReader {
 public:
  explicit BlameReader(const PrefixMap& prefixes) : prefixes_(prefixes) {}

  void read(std::string_view line) {
    if (is_command_line(line, "git blame")) return;
    if (!read_entry(line)) records_.emplace_back(record::Detail{std::string(line)});
  }

  std::vector<VcsRecord> finish() { return std::move(records_); }

 private:
  // "{hash} ({author} {date} {time} [{zone}] {n}) {content}"; false for any
  // other line.
  bool read_entry(std::string_view line) {
    const FirstWord first = split_first_word(line);
    if (!first.has_blank) return false;
    const std::string_view rest = text::trim(first.rest);
    const size_t close = rest.find(')');
    if (!rest.starts_with('(') || close == std::string_view::npos) return false;
    std::vector<std::string_view> words = text::split_whitespace(rest.substr(1, close - 1));
    // At least four words are needed: a date, a time, the line number and one more. Even when that
    // one is a zone offset, the pops below find a date and a time to take.
    if (words.size() <= 3) return false;

    // The words are taken from the right, because an author may have several. "(jo k 2024-01-15
    // 14:30:00 +0100 12)" yields 12, drops the zone, then gives time and date and leaves "jo k" as
    // the author.
    const std::string_view number = words.back();
    words.pop_back();
    if (is_zone_offset(words.back())) words.pop_back();
    const std::string_view time = words.back();
    words.pop_back();
    const std::string_view date = words.back();
    words.pop_back();
    std::string author;
    for (std::string_view word : words) {
      if (!author.empty()) author.push_back(' ');
      author.append(word);
    }
    // An author given as an address is cut before the "@". This happens before the comparison
    // below, so both sides of it are in the short form.
    if (const size_t at = author.find('@'); at != std::string::npos) author.resize(at);
    std::string_view content = text::trim(rest.substr(close + 1));
    if (content.empty()) content = "<BLANK>";

    std::string out;
    // Compares the hash as git printed it, not its shortened form. Two lines of one commit read
    // "abc1234 @jo 2024-01-15 14:30:00 1 int a;" and then "^ 2 int b;", with abc1234 standing for
    // whatever the map shows.
    if (first.word == previous_hash_ && author == previous_author_) {
      out.append("^ ").append(number).append(" ").append(content);
    } else {
      out.append(shown_hash(prefixes_, first.word)).append(" @").append(author);
      out.append(" ").append(date).append(" ").append(time);
      out.append(" ").append(number).append(" ").append(content);
      previous_hash_ = first.word;
      previous_author_ = std::move(author);
    }
    records_.emplace_back(record::Line{std::move(out)});
    return true;
  }

  const PrefixMap& prefixes_;
  std::string previous_hash_;
  std::string previous_author_;
  std::vector<VcsRecord> records_;
};

// Collects the first word of each line that has a blank after it and at least seven characters.
// The views point into `text`, which must stay alive while they are used; a hash appears once for
// each line that carries it.
std::vector<std::string_view> blame_hash_candidates(std::string_view text) {
  std::vector<std::string_view> candidates;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (line.size() >= 9 && text::starts_with_ignore_ascii_case(line, "git blame")) return;
    const FirstWord first = split_first_word(line);
    if (first.has_blank && first.word.size() >= 7) candidates.push_back(first.word);
  });
  return candidates;
}

}  // namespace

void flush_git_show_commit(std::vector<VcsRecord>& records, std::string& hash, std::string& author,
                           std::string& date, std::vector<std::string>& message_lines,
                           const PrefixMap& prefixes) {
  // Without a hash there is nothing to head the record, but the fields are still emptied below, so
  // that a stray author or date cannot end up on the next commit.
  if (!hash.empty()) {
    std::string out(shown_hash(prefixes, hash));
    if (!author.empty()) out.append(" @").append(author);
    if (!date.empty()) out.append(" ").append(date);
    std::string message;
    // The message pieces are joined by single blanks, which puts subject and body on the one
    // header line.
    for (const std::string& piece : message_lines) {
      if (!message.empty()) message.push_back(' ');
      message.append(piece);
    }
    if (const std::string_view trimmed = text::trim(message); !trimmed.empty()) out.append(" ").append(trimmed);
    records.emplace_back(record::Line{std::move(out)});
  }
  hash.clear();
  author.clear();
  date.clear();
  message_lines.clear();
}

std::optional<kit::VcsDocument> GitShowParser::parse(std::string_view text) const {
  // The prefixes depend on the whole set of hashes, so the map has to be complete before the
  // reader shortens the first one.
  const PrefixMap prefixes = build_shortest_unique_prefix_map(collect_git_log_hash_candidates(text));
  ShowReader reader(prefixes);
  for_each_trimmed_line(text, [&](std::string_view line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, reader.finish());
}

std::optional<kit::VcsDocument> GitBlameParser::parse(std::string_view text) const {
  const PrefixMap prefixes = build_shortest_unique_prefix_map(blame_hash_candidates(text));
  BlameReader reader(prefixes);
  for_each_trimmed_line(text, [&](std::string_view line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, reader.finish());
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
