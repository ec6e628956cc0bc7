/*
 * Folds git log, reflog and shortlog output into one line per commit, entry or author. The text is
 * read twice: the first pass collects words that may be hashes and maps each to a short unique
 * prefix, the second feeds the trimmed lines to a reader that looks hashes up in that map. The
 * reader is a state machine in which a "commit " line writes out the commit gathered so far and
 * opens the next, and the lines after it fill its fields. The end of the input must flush whatever
 * is still open.
 */
#include "plugins/vcs_git_plugin/log_parser.hpp"

#include <algorithm>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/records.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

// The form of `mismatch` with both ends stops at the shorter range, so the views may differ in
// length and either may be empty.
size_t common_prefix_length(std::string_view a, std::string_view b) {
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<size_t>(mismatch.first - a.begin());
}

// True for an empty word as well; both callers ask for at least six characters first.
bool is_hex_word(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) {
    return text::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// A reflog selector after the first word ("abc1234 HEAD@{0}: ...").
bool is_reflog_selector(std::string_view rest) { return rest.size() >= 6 && rest.starts_with("HEAD@{"); }

// Expects a line that starts with "commit ", which is 7 characters long. The result is empty when
// a second blank follows directly.
std::string_view hash_after_commit_word(std::string_view line) {
  const std::string_view rest = line.substr(7);
  return rest.substr(0, rest.find(' '));
}

// Lines that only draw the --graph lanes.
bool is_graph_remnant(std::string_view line) {
  return line.find_first_not_of(" */\\|") == std::string_view::npos;
}

std::string compact_decoration(std::string_view decoration) {
  // "(HEAD -> main, tag: v1.2, origin/main)" becomes "[HEAD -> main, t:v1.2, o/main]".
  std::string out = text::replace_all(text::replace_all(decoration, "origin/", "o/"), "tag: ", "t:");
  std::replace(out.begin(), out.end(), '(', '[');
  std::replace(out.begin(), out.end(), ')', ']');
  return out;
}

// "{name} ({count}):" with a count of digits (possibly none).
std::optional<std::string> shortlog_header(std::string_view line) {
  if (!line.ends_with("):")) return std::nullopt;
  // The last parenthesis opens the count, so a name may hold its own: "Build Bot (CI) (3):" gives
  // "Build Bot (CI)(3):".
  const size_t open = line.rfind('(');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view name = text::trim(line.substr(0, open));
  // The line ends with "):", so `open` lies at least three characters before its end and the
  // length cannot wrap below zero; "()" gives an empty count.
  const std::string_view count = line.substr(open + 1, line.size() - 2 - (open + 1));
  if (name.empty() || !std::all_of(count.begin(), count.end(), text::is_ascii_digit)) return std::nullopt;
  std::string header(name);
  header.append("(").append(count).append("):");
  return header;
}

// One full-format commit as it is read.
struct CommitLines {
  std::string hash;
  std::string author;
  std::string date;
  std::string decoration;
  std::string merge_parents;
  std::string message;
};

void flush_commit(std::vector<VcsRecord>& records, CommitLines& commit, const PrefixMap& map) {
  if (!commit.hash.empty()) {
    std::string out(shown_hash(map, commit.hash));
    // Skips empty parts, so a commit without decoration or merge parents gets no doubled blanks.
    // The order of the calls below is the order in the output line.
    const auto add = [&out](std::string_view part) {
      if (!part.empty()) out.append(" ").append(part);
    };
    if (const std::string owner = extract_author_local(commit.author); !owner.empty()) add("@" + owner);
    add(normalize_git_datetime(commit.date));
    add(commit.decoration);
    if (!commit.merge_parents.empty()) add("merge=" + commit.merge_parents);
    add(commit.message);
    records.emplace_back(record::Line{std::move(out)});
  }
  // A hashless header ("commit " alone) leaves nothing behind for the next.
  commit = CommitLines{};
}

// Reads trimmed, non-blank lines in their order through `read`, then gives up its records in
// `finish`, which is to be called once because it moves them out. It holds the map by reference,
// so the map must outlive it.
class LogReader {
 public:
  LogReader(std::string_view text, const PrefixMap& map) : map_(map) {
    // The first line that is not blank picks the shortlog or reflog mode for the whole block,
    // whereas "--oneline" counts wherever it appears.
    const std::string first = text::ascii_lower(text::trim(text::first_non_blank_line(text)));
    shortlog_ = first.starts_with("git shortlog");
    reflog_ = first.starts_with("git reflog");
    oneline_ = text::contains_ignore_ascii_case(text, "--oneline");
  }

  void read(std::string_view line) {
    if (text::starts_with_ignore_ascii_case(line, "git log") ||
        text::starts_with_ignore_ascii_case(line, "git reflog") ||
        text::starts_with_ignore_ascii_case(line, "git shortlog")) {
      return;
    }
    // One lane glyph and its blank are taken off so that "* commit 1a2b3c4" is seen as a commit
    // header by the tests below.
    if (text::starts_with_any(line, {"| ", "* ", "\\ ", "/ "})) line = text::trim(line.substr(2));
    // Shortlog comes before the commit forms, because a message in it may itself start with
    // "commit " and would otherwise open a commit.
    if (shortlog_) return read_shortlog(line);
    if (line.starts_with("commit ")) return open_commit(line);
    // The patch of -p runs from its first "diff --git " line to the next
    // commit; none of its lines (context lines included) says anything of
    // the commit, and a message line may start with "- ". What git itself
    // reports in its midst ("warning: inexact rename detection was
    // skipped", "fatal: ...") is no patch line.
    if (in_patch_) return keep_if_git_report(line);

    const FirstWord first = split_first_word(line);
    // Message lines have lost their indentation by now, so one starting with a word like "facade"
    // would pass for a one-line entry; `!in_commit_` prevents that.
    if (line.size() >= 9 && !in_commit_ && first.has_blank && first.word.size() >= 6 &&
        (oneline_ || is_hex_word(first.word))) {
      flush();
      // An unmapped word stays whole instead of being cut by `shown_hash`: with "--oneline" any
      // first word of six or more characters gets here, whether or not it is a hash.
      const std::optional<std::string_view> shown = find_prefix(map_, first.word);
      std::string out(shown ? *shown : first.word);
      out.append(" ").append(text::trim(first.rest));
      records_.emplace_back(record::Line{std::move(out)});
      in_commit_ = false;
      return;
    }
    if (first.has_blank && is_reflog_selector(first.rest)) {
      std::string out(shown_hash(map_, first.word));
      out.append(" ").append(reflog_ ? compact_git_reflog_line(first.rest) : std::string(first.rest));
      records_.emplace_back(record::Line{std::move(out)});
      return;
    }
    if (line.starts_with("HEAD@{")) return add_reflog(line);
    if (!in_commit_) return keep_if_failure(line);
    read_commit_line(line);
  }

  std::vector<VcsRecord> finish() {
    // No further header follows to close the last commit or the last shortlog author, so both are
    // written here.
    flush();
    flush_git_shortlog_bucket(records_, bucket_header_, bucket_messages_);
    return std::move(records_);
  }

 private:
  void flush() {
    flush_commit(records_, commit_, map_);
    for (std::string& line : held_) records_.emplace_back(record::Line{std::move(line)});
    held_.clear();
    // Without this reset the next commit's author, date and message would be taken for patch lines
    // and dropped.
    in_patch_ = false;
  }

  void open_commit(std::string_view line) {
    // Has to come first, as the lines below overwrite the fields of the commit still being
    // gathered.
    flush();
    commit_.hash = hash_after_commit_word(line);
    in_commit_ = true;
    const std::string_view rest = text::trim(line.substr(7 + commit_.hash.size()));
    const size_t open = rest.find('(');
    const size_t close = rest.rfind(')');
    // The decoration runs from the first "(" to the last ")"; the order check keeps the length
    // from wrapping when a ")" stands before the "(".
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      commit_.decoration = compact_decoration(rest.substr(open, close - open + 1));
    }
  }

  void read_commit_line(std::string_view line) {
    if (line.starts_with("Merge: ")) {
      commit_.merge_parents = text::trim(line.substr(7));
      // "Merge: 1a2b3c4 5d6e7f8" is stored as "1a2b3c4+5d6e7f8", which keeps the parents one word
      // in the output line.
      std::replace(commit_.merge_parents.begin(), commit_.merge_parents.end(), ' ', '+');
    } else if (line.starts_with("Author:")) {
      commit_.author = line;
    } else if (line.starts_with("Date:")) {
      commit_.date = line;
    } else if (is_graph_remnant(line)) {
      // lanes only
    } else if (line.starts_with("diff --git ")) {
      in_patch_ = true;
    } else if (is_git_diff_stat_line(line)) {
      records_.emplace_back(record::Line{compact_diff_stat_line(line)});
    } else if (is_git_summary_line(line)) {
      records_.emplace_back(record::Line{compact_git_summary_line(line)});
    } else if (line.starts_with("Reflog:")) {
      add_reflog(line);
    } else {
      // Whatever fits no form above is message text. Subject and body lines are joined by single
      // blanks, and the blank line between them never reaches the reader.
      if (!commit_.message.empty()) commit_.message.push_back(' ');
      commit_.message.append(line);
    }
  }

  // A line outside any commit goes, unless it reports a failure: git's
  // own words before the first commit ("fatal: bad revision 'x'"). Diff
  // stat lines only count changes, whatever their paths are called.
  void keep_if_failure(std::string_view line) {
    if (is_git_diff_stat_line(line) || is_git_summary_line(line)) return;
    if (std::optional<std::string> kept = kit::kept_failure_line(line)) {
      records_.emplace_back(record::Line{std::move(*kept)});
    }
  }

  // Held until the commit it follows is written.
  void keep_if_git_report(std::string_view line) {
    if (!text::starts_with_any(line, {"fatal:", "error:", "warning:"})) return;
    kit::keep_failure_line(held_, line);
  }

  void add_reflog(std::string_view line) {
    records_.emplace_back(record::Line{reflog_ ? compact_git_reflog_line(line) : std::string(line)});
  }

  void read_shortlog(std::string_view line) {
    if (std::optional<std::string> header = shortlog_header(line)) {
      // A new author closes the one before; lines ahead of the first author become records of
      // their own.
      flush_git_shortlog_bucket(records_, bucket_header_, bucket_messages_);
      bucket_header_ = std::move(*header);
    } else if (!bucket_header_.empty()) {
      bucket_messages_.emplace_back(line);
    } else {
      records_.emplace_back(record::Line{std::string(line)});
    }
  }

  const PrefixMap& map_;
  bool shortlog_ = false;
  bool reflog_ = false;
  bool oneline_ = false;
  // Set by the first commit header and kept to the end of the block, so one-line entries and the
  // failure-only rule apply only ahead of that header.
  bool in_commit_ = false;
  // Between a "diff --git " line and the next commit header.
  bool in_patch_ = false;
  CommitLines commit_;
  // git's reports met in the open commit's patch.
  std::vector<std::string> held_;
  std::string bucket_header_;
  std::vector<std::string> bucket_messages_;
  std::vector<VcsRecord> records_;
};

}  // namespace

// The view points into the map's own string and holds as long as that entry does.
std::optional<std::string_view> find_prefix(const PrefixMap& map, std::string_view hash) {
  const auto it = map.find(hash);
  if (it == map.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool is_git_diff_stat_line(std::string_view line) {
  // The sign may stand anywhere in the line, the path included, so "a-b.txt | 0" passes as well as
  // "a.txt | 4 ++--".
  return text::contains(line, " | ") && line.find_first_of("+-") != std::string_view::npos;
}

bool is_git_summary_line(std::string_view line) {
  return text::contains(line, "file") &&
         (text::contains(line, "changed") || text::contains(line, "insertion") || text::contains(line, "deletion"));
}

std::string_view shown_hash(const PrefixMap& map, std::string_view hash) {
  if (std::optional<std::string_view> shown = find_prefix(map, hash)) return *shown;
  return text::take_chars(hash, 10);
}

// Takes the same word forms the reader later looks up, so a change to one side needs the same
// change on the other. Duplicates are left in for the map builder, and the views point into
// `text`.
std::vector<std::string_view> collect_git_log_hash_candidates(std::string_view text) {
  const bool oneline = text::contains_ignore_ascii_case(text, "--oneline");
  std::vector<std::string_view> candidates;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (line.starts_with("commit ")) {
      const std::string_view hash = hash_after_commit_word(line);
      // A shorter hash needs no entry, since `shown_hash` leaves anything up to ten characters
      // whole.
      if (hash.size() >= 6) candidates.push_back(hash);
      return;
    }
    const FirstWord first = split_first_word(line);
    if (!first.has_blank || first.word.size() < 6) return;
    if (is_reflog_selector(first.rest) || oneline || is_hex_word(first.word)) candidates.push_back(first.word);
  });
  return candidates;
}

PrefixMap build_shortest_unique_prefix_map(const std::vector<std::string_view>& candidates) {
  // Sorted, the candidates that share a prefix with one stand next to it:
  // its longest common prefix with any other is the one with a neighbour.
  std::vector<std::string_view> sorted(candidates);
  std::sort(sorted.begin(), sorted.end());
  // A duplicate left in would share its full length with its twin, and the hash would then be
  // shown uncut.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  PrefixMap map;
  map.reserve(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const std::string_view h = sorted[i];
    size_t shared = 0;
    if (i > 0) shared = common_prefix_length(h, sorted[i - 1]);
    if (i + 1 < sorted.size()) shared = std::max(shared, common_prefix_length(h, sorted[i + 1]));
    // One character past what is shared tells it apart; a hash that begins
    // another is shown whole.
    const size_t unique = text::ceil_char_boundary(h, std::min(shared + 1, h.size()));
    // Ten characters are the least shown, or the whole hash if it is shorter. "1a2b3c4d5e6f70" and
    // "1a2b3c4d5e6f81" share 12, so each is shown with 13; had they shared 3, four would tell them
    // apart but ten would be shown.
    const size_t shown = std::max(unique, text::take_chars(h, 10).size());
    map.emplace(std::string(h), std::string(h.substr(0, shown)));
  }
  return map;
}

std::string compact_git_reflog_line(std::string_view line) {
  constexpr std::string_view kMoving = "checkout: moving from ";
  const std::string_view t = text::trim(line);
  // The first ": " ends the selector: "HEAD@{2}: checkout: moving from main to topic" splits into
  // "HEAD@{2}" and the action, and gives "HEAD@{2}: co:main->topic". Other actions are only
  // trimmed.
  const size_t colon = t.find(": ");
  if (colon != std::string_view::npos) {
    const std::string_view action = t.substr(colon + 2);
    if (action.starts_with(kMoving)) {
      const std::string_view moves = action.substr(kMoving.size());
      if (const size_t to = moves.find(" to "); to != std::string_view::npos) {
        std::string out(t.substr(0, colon));
        out.append(": co:").append(text::trim(moves.substr(0, to)));
        out.append("->").append(text::trim(moves.substr(to + 4)));
        return out;
      }
    }
  }
  return std::string(t);
}

std::string compact_git_summary_line(std::string_view line) {
  // Singular and plural need separate pairs, as neither text contains the other: "1 file changed,
  // 2 insertions(+)" becomes "1 file, 2 ins".
  constexpr std::pair<std::string_view, std::string_view> kShorter[] = {
      {" files changed", " files"}, {" file changed", " file"}, {" insertions(+)", " ins"},
      {" insertion(+)", " ins"},    {" deletions(-)", " del"},  {" deletion(-)", " del"},
  };
  std::string out(line);
  for (auto [from, to] : kShorter) out = text::replace_all(out, from, to);
  return std::string(text::trim(out));
}

std::string compact_diff_stat_line(std::string_view line) { return std::string(text::trim(line)); }

void flush_git_shortlog_bucket(std::vector<VcsRecord>& records, std::string& header,
                               std::vector<std::string>& messages) {
  // An empty header means that no author is open. With header "Build Bot(2):" and messages "Fix a"
  // and "Fix b" the record reads "Build Bot(2): Fix a | Fix b".
  if (header.empty()) return;
  std::string out = std::move(header);
  for (size_t i = 0; i < messages.size(); ++i) out.append(i == 0 ? " " : " | ").append(messages[i]);
  records.emplace_back(record::Line{std::move(out)});
  // A moved-from string has no guaranteed content, so it is cleared explicitly to read as "no
  // author open".
  header.clear();
  messages.clear();
}

std::optional<kit::VcsDocument> GitLogParser::parse(std::string_view text) const {
  // The map must be complete before the first line is read, because a hash further down can
  // lengthen the prefix an earlier one needs.
  const PrefixMap map = build_shortest_unique_prefix_map(collect_git_log_hash_candidates(text));
  LogReader reader(text, map);
  for_each_trimmed_line(text, [&](std::string_view line) { reader.read(line); });
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, reader.finish());
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
