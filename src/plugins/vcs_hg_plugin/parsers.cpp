/*
 * Rewrites the output of hg commands as short records and wraps them in a document whose kind is
 * log-like, status-like or diff. Most parsers hand read_lines a rule: it trims the lines, drops
 * blank ones and the echoed command, and lets the rule append records for the rest. Parsers that
 * must see untrimmed lines, recognise an echo differently or reorder their results run their own
 * loop. A rule that has to remember earlier lines captures locals of its parse call by reference,
 * so nothing carries over to the next call. Lines no rule knows are mostly kept as raw records
 * rather than lost.
 */
#include "plugins/vcs_hg_plugin/parsers.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_hg_plugin/changesets.hpp"
#include "plugins/vcs_hg_plugin/line_readers.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {
namespace {

namespace text = core::text;
namespace record = vcs_plugin::kit::record;
using vcs_plugin::kit::collapse_inline_whitespace;
using vcs_plugin::kit::DocumentKind;
using vcs_plugin::kit::to_doc_if_any;
using Records = std::vector<VcsRecord>;

// ---- Line conventions ----------------------------------------------------------

// The output's lines, trimmed, blank ones left out.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  // The result holds views into `text`, not copies, so the text must outlive it.
  std::vector<std::string_view> lines;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim(raw);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// How a parser recognises its echoed command: the command alone, or also
// followed by a blank and options.
enum class Echo : uint8_t { Alone, WithOptions };

// With options allowed, "hg pull -u" is an echo of "hg pull" but "hg pullx" is not, because the
// byte after the command must be a blank. The size test comes first so that this byte exists. With
// Alone, a line such as "hg commit -v" is no echo and reaches the parser's rule.
bool is_echo(std::string_view line, std::string_view command, Echo echo = Echo::Alone) {
  if (text::eq_ignore_ascii_case(line, command)) return true;
  return echo == Echo::WithOptions && line.size() > command.size() && line[command.size()] == ' ' &&
         text::starts_with_ignore_ascii_case(line, command);
}

// The trimmed rest after `prefix`; nullopt when the line does not begin with
// it or (by default) the rest is empty.
std::optional<std::string_view> rest_after(std::string_view line, std::string_view prefix,
                                           bool allow_empty = false) {
  // The prefix is matched with its case. Lines arrive trimmed, so a prefix that ends in a blank
  // can match only when something follows it; `allow_empty` therefore matters for prefixes such as
  // "files:" that end without one.
  if (!line.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = text::trim(line.substr(prefix.size()));
  if (rest.empty() && !allow_empty) return std::nullopt;
  return rest;
}

// As rest_after, with the rest's trailing dots removed before the test.
std::optional<std::string_view> rest_without_dots(std::string_view line, std::string_view prefix) {
  // "merging with default..." gives "default" for the prefix "merging with ". A rest made of dots
  // alone counts as empty, and the caller goes on to its next test.
  const std::optional<std::string_view> rest = rest_after(line, prefix);
  if (!rest) return std::nullopt;
  const std::string_view bare = text::trim_end_byte(*rest, '.');
  if (bare.empty()) return std::nullopt;
  return bare;
}

void push_raw(Records& records, std::string text) { records.emplace_back(record::Raw{std::move(text)}); }

// Joins the parts from left to right with nothing between them, so callers supply their own blanks
// and separators.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

// An empty status marks a path whose state the output did not tell.
void push_path(Records& records, std::string_view path, std::string status = {}) {
  records.emplace_back(record::FileStatus{std::move(status), std::string(path)});
}

// A path line as a file record, any other line as it stands.
void push_path_or_raw(Records& records, std::string_view line) {
  if (looks_like_vcs_path(line)) {
    push_path(records, line);
  } else {
    push_raw(records, std::string(line));
  }
}

// Runs `rule` over every trimmed line except the command echo; the records
// it appends make the document.
template <class Rule>
std::optional<VcsDocument> read_lines(std::string_view text, std::string_view command, Echo echo,
                                      DocumentKind kind, Rule&& rule) {
  // The rule gets a view into the text and must copy what it keeps. Records stay in line order,
  // and a rule that appends nothing drops its line.
  Records records;
  for (std::string_view line : trimmed_lines(text)) {
    if (!is_echo(line, command, echo)) rule(line, records);
  }
  return to_doc_if_any(kind, std::move(records));
}

// ---- Changesets ------------------------------------------------------------------

std::optional<VcsDocument> changesets(std::string_view text, std::string_view command) {
  // Shared by the changeset lists, which differ only in the command line to be skipped. The array
  // must stay alive during the call it is passed to.
  const std::array<std::string_view, 1> skip = {command};
  return to_doc_if_any(DocumentKind::LogLike, parse_hg_changeset_like_records(text, skip));
}

// One entry of a log written with a one-line style: "{rev} {rest} ({author}, {date})".
struct OnelineEntry {
  // Fields the line does not supply stay empty, and the writers below test for that. A line
  // without " (" is held whole in `revision`.
  std::string revision;
  std::string rest;
  std::string author;
  std::string date;
};

// "5:abc [tip] fix" -> "5:abc  tip fix": the tag stays, its brackets go.
std::string unbracket_tag(std::string_view head) {
  // Only the first bracket pair is opened. A head with no closing bracket, or with a second "["
  // inside the pair, as in "[a [b]", is returned unchanged.
  const size_t open = head.find('[');
  if (open == std::string_view::npos) return std::string(head);
  const size_t close = head.find(']', open + 1);
  if (close == std::string_view::npos || head.substr(open + 1, close - open - 1).find('[') != std::string_view::npos) {
    return std::string(head);
  }
  // The text before the bracket keeps its own trailing blank, hence the two blanks in the example
  // above; read_oneline_entry strips the extra one when it cuts off the revision.
  std::string out = cat(head.substr(0, open), " ", head.substr(open + 1, close - open - 1));
  const std::string_view after = text::trim_start(head.substr(close + 1));
  if (!after.empty()) out.append(" ").append(after);
  return out;
}

// Splits from the right, so parentheses inside the summary stay with it. "5:abc [tip] fix (ann,
// 2024-01-02)" becomes revision "5:abc", rest "tip fix", author "ann" and date "2024-01-02".
OnelineEntry read_oneline_entry(std::string_view line) {
  OnelineEntry entry;
  const auto parts = text::rsplit_once(line, " (");
  if (!parts) {
    entry.revision = std::string(line);
    return entry;
  }
  const std::string_view tail = text::trim_end_byte(parts->second, ')');
  if (const auto author_date = text::split_once(tail, ", ")) {
    entry.author = std::string(text::trim(author_date->first));
    entry.date = std::string(text::trim(author_date->second));
  } else {
    // Without ", " the parenthesis is taken as an author, and the date stays empty.
    entry.author = std::string(tail);
  }
  const std::string head = unbracket_tag(parts->first);
  // A head that opens with its tag, "[tip] fix", has become " tip fix" by now. Its first blank is
  // at 0, so the revision is empty and the rest is "tip fix".
  const size_t blank = head.find(' ');
  if (blank == std::string::npos) {
    entry.revision = head;
  } else {
    entry.revision = head.substr(0, blank);
    entry.rest = std::string(text::trim_start(std::string_view(head).substr(blank + 1)));
  }
  return entry;
}

// `field` selects the member to collect, so authors and dates share this code. Empty values are
// left out and do not count as a further author or date.
std::vector<std::string> distinct_non_empty(const std::vector<OnelineEntry>& entries,
                                            std::string OnelineEntry::*field) {
  std::vector<std::string> values;
  for (const OnelineEntry& e : entries) {
    if (!(e.*field).empty()) values.push_back(e.*field);
  }
  // Sorting has to come first, because std::unique removes only neighbouring duplicates.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// With one author and one date for all entries they are said once, on top.
Records parse_hg_log_compact_oneline(std::string_view text) {
  // All entries are read before anything is written, since whether the author and date can be
  // shared is known only after the last line.
  std::vector<OnelineEntry> entries;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim_end_byte(raw, '\r');
    // Any line beginning with "hg log" is taken as the echo, whatever options follow it.
    if (text::is_blank(line) || line.starts_with("hg log")) continue;
    entries.push_back(read_oneline_entry(text::trim(line)));
  }
  const std::vector<std::string> authors = distinct_non_empty(entries, &OnelineEntry::author);
  const std::vector<std::string> dates = distinct_non_empty(entries, &OnelineEntry::date);
  Records records;
  // Both lists must hold exactly one value. Two entries by "ann" on different dates fail this
  // test, and each then repeats its own author and date below.
  if (authors.size() == 1 && dates.size() == 1) {
    push_raw(records, cat("OW:", extract_hg_author(authors[0]), " DT:", dates[0]));
    for (const OnelineEntry& e : entries) {
      if (e.revision.empty()) {
        push_raw(records, e.rest);
      } else if (e.rest.empty()) {
        push_raw(records, e.revision);
      } else {
        push_raw(records, cat(e.revision, " ", e.rest));
      }
    }
    return records;
  }
  // Also reached when no entry has an author or no entry has a date. The parenthesis is rebuilt
  // from what is there: "(ann, 2024-01-02)", "(ann)", or nothing when both are empty.
  for (const OnelineEntry& e : entries) {
    std::string line = e.revision.empty() ? std::string() : e.revision + " ";
    line.append(e.rest);
    if (!e.author.empty() || !e.date.empty()) {
      line.append(" (").append(e.author);
      if (!e.author.empty() && !e.date.empty()) line.append(", ");
      line.append(e.date).append(")");
    }
    push_raw(records, std::move(line));
  }
  return records;
}

// ---- Diff ------------------------------------------------------------------------

// "diff -r 1a2b -r 3c4d src/a.rs" -> "DIFF://src/a.rs (1a2b 3c4d)"; nothing
// when the last word is no path.
void read_diff_r_header(std::string_view line, Records& records) {
  // The caller has matched "diff -r " on a trimmed line, so there are at least three words and
  // back() is valid.
  const std::vector<std::string_view> words = text::split_whitespace(line);
  const std::string_view path = words.back();
  if (!looks_like_vcs_path(path)) return;
  std::string revisions;
  // The bound keeps words[i + 1] inside the list. With a single "-r 1a2b" the result ends in
  // "(1a2b)"; without a revision the parentheses would be left out.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] != "-r") continue;
    if (!revisions.empty()) revisions.push_back(' ');
    revisions.append(words[i + 1]);
  }
  std::string out = cat("DIFF://", path);
  if (!revisions.empty()) out.append(" (").append(revisions).append(")");
  push_raw(records, std::move(out));
}

bool read_diff_git_header(std::string_view line, Records& records) {
  const std::vector<std::string_view> words = text::split_whitespace(line.substr(std::string_view("diff --git ").size()));
  if (words.empty()) return false;
  std::string_view path = words.front();
  if (path.size() >= 2 && path.starts_with("a/")) path.remove_prefix(2);
  if (!looks_like_vcs_path(path)) return false;
  push_raw(records, cat("DIFF://", path));
  return true;
}

}  // namespace

// ---- Changeset lists ---------------------------------------------------------------

std::optional<VcsDocument> HgLogParser::parse(std::string_view text) const {
  // The one-line style has to be recognised first; whatever is not in that style is read as
  // changeset blocks.
  if (is_hg_log_compact_oneline(text)) return to_doc_if_any(DocumentKind::LogLike, parse_hg_log_compact_oneline(text));
  return changesets(text, "hg log");
}
std::optional<VcsDocument> HgHeadsParser::parse(std::string_view text) const { return changesets(text, "hg heads"); }
std::optional<VcsDocument> HgParentsParser::parse(std::string_view text) const { return changesets(text, "hg parents"); }
std::optional<VcsDocument> HgIncomingParser::parse(std::string_view text) const {
  return changesets(text, "hg incoming");
}
std::optional<VcsDocument> HgOutgoingParser::parse(std::string_view text) const {
  return changesets(text, "hg outgoing");
}

// ---- Diff and status ---------------------------------------------------------------

std::optional<VcsDocument> HgDiffParser::parse(std::string_view text) const {
  Records records;
  for (std::string_view read : text::each_line(text)) {
    // Only the carriage return is removed here, so `raw` keeps the leading blank that marks a
    // context line in a unified diff. The patch reader gets both forms, while the header tests use
    // the trimmed one.
    const std::string_view raw = text::trim_end_byte(read, '\r');
    const std::string_view line = text::trim(raw);
    if (line.empty()) continue;
    // A "diff -r" line ends here even if its header produced no record, whereas a "diff --git"
    // line that is not understood goes on to the patch reader.
    if (line.starts_with("diff -r ")) {
      read_diff_r_header(line, records);
      continue;
    }
    if (line.starts_with("diff --git ") && read_diff_git_header(line, records)) continue;
    if (parse_generic_patch_or_stat_line(raw, line, records)) continue;
    // Reached by lines that are neither header nor patch or stat lines, such as a bare file name.
    push_path_or_raw(records, line);
  }
  return to_doc_if_any(DocumentKind::Diff, std::move(records));
}

std::optional<VcsDocument> HgStatusParser::parse(std::string_view text) const {
  Records records;
  for (std::string_view line : trimmed_lines(text)) {
    // The two spellings are tested differently: "hg status" is matched as a prefix, but "hg st"
    // must stand alone or be followed by a blank. As a plain prefix it would also swallow other
    // commands beginning with those letters, such as "hg strip".
    if (text::starts_with_ignore_ascii_case(line, "hg status") || is_echo(line, "hg st", Echo::WithOptions)) {
      continue;
    }
    // A line with a status letter keeps it in the record; a path without one is recorded with an
    // empty status.
    if (auto status = parse_simple_status_path(line)) {
      push_path(records, status->second, std::string(1, status->first));
    } else {
      push_path_or_raw(records, line);
    }
  }
  return to_doc_if_any(DocumentKind::StatusLike, std::move(records));
}

// ---- Working-copy actions ------------------------------------------------------------

std::optional<VcsDocument> HgCommitParser::parse(std::string_view text) const {
  // True between "committing files:" and "committed changeset ". The rule is called once for each
  // line and shares this flag by reference.
  bool in_file_list = false;
  return read_lines(text, "hg commit", Echo::Alone, DocumentKind::LogLike, [&](std::string_view line, Records& out) {
    if (text::eq_ignore_ascii_case(line, "committing files:")) {
      in_file_list = true;
    } else if (line.starts_with("committed changeset ")) {
      in_file_list = false;
      // "committed changeset 5:abc" becomes a hash record holding "5:abc".
      if (auto rest = rest_after(line, "committed changeset ")) out.emplace_back(record::Hash{std::string(*rest)});
    } else if (in_file_list) {
      // Inside the list the path test alone decides. A line that is no path is kept raw and does
      // not end the list.
      push_path_or_raw(out, line);
    } else if (looks_like_vcs_path(line) && line.find(':') == std::string_view::npos && line.size() <= 199) {
      push_path(out, line);
    } else {
      push_raw(out, std::string(line));
    }
  });
}

std::optional<VcsDocument> HgMergeParser::parse(std::string_view text) const {
  return read_lines(text, "hg merge", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // The shortest text tested inside, "merging with ", has 13 bytes, so shorter lines can skip
    // all three tests without changing the result. A longer phrase may be added here freely, a
    // shorter one only with a lower limit.
    if (line.size() > 12) {
      if (auto rest = rest_without_dots(line, "merging with ")) return push_raw(out, cat("merge ", *rest));
      if (auto rest = rest_after(line, "Auto-merging ")) return push_raw(out, cat("Auto-merging ", *rest));
      // Dropped without a record; the merge line already tells what took place.
      if (text::eq_ignore_ascii_case(line, "merge completed")) return;
    }
    // The update summary is tried before the path fallback so that its counts are shortened rather
    // than kept as a plain line.
    if (auto summary = compact_hg_update_summary_line(line)) return push_raw(out, std::move(*summary));
    push_path_or_raw(out, line);
  });
}

std::optional<VcsDocument> HgUpdateParser::parse(std::string_view text) const {
  // "updating to changeset 1a2b..." becomes "update 1a2b", and "working directory now at 1a2b"
  // becomes "wd 1a2b". Unlike the merge parser, this one keeps other lines raw even when they look
  // like paths.
  return read_lines(text, "hg update", Echo::Alone, DocumentKind::StatusLike, [](std::string_view line, Records& out) {
    if (auto rest = rest_without_dots(line, "updating to changeset ")) return push_raw(out, cat("update ", *rest));
    if (auto summary = compact_hg_update_summary_line(line)) return push_raw(out, std::move(*summary));
    if (auto rest = rest_without_dots(line, "working directory now at ")) return push_raw(out, cat("wd ", *rest));
    push_raw(out, std::string(line));
  });
}

std::optional<VcsDocument> HgBackoutParser::parse(std::string_view text) const {
  // Set by a "changeset:" line and cleared by the first summary after it, so only that summary
  // becomes a message record. A summary line met while it is false stays raw.
  bool changeset_open = false;
  return read_lines(text, "hg backout", Echo::Alone, DocumentKind::LogLike, [&](std::string_view line, Records& out) {
    if (auto rest = rest_after(line, "backing out changeset ")) return push_raw(out, cat("backout target: ", *rest));
    // A bare "changeset:" gives no hash but still opens the block, so the summary that follows is
    // recognised.
    if (text::eq_ignore_ascii_case(line, "changeset:") || line.starts_with("changeset: ")) {
      if (auto rest = rest_after(line, "changeset:")) out.emplace_back(record::Hash{std::string(*rest)});
      changeset_open = true;
      return;
    }
    if (changeset_open && line.starts_with("summary: ")) {
      // The dereference is sound because the line has just been seen to begin with "summary: " and
      // an empty rest is allowed.
      out.emplace_back(record::Message{std::string(*rest_after(line, "summary:", true))});
      changeset_open = false;
      return;
    }
    // Either wording ends as plain "backed out", and a changeset id on the line is dropped. The
    // "backing out changeset " line keeps its id as the backout target.
    if (text::eq_ignore_ascii_case(line, "changeset backed out") ||
        (line.size() > 20 && line.starts_with("backed out changeset "))) {
      return push_raw(out, "backed out");
    }
    push_raw(out, std::string(line));
  });
}

std::optional<VcsDocument> HgRollbackParser::parse(std::string_view text) const {
  // Remembers that a target was reported. "rolling back to 5" followed by "rollback completed"
  // gives just "rollback 5"; the completion line alone gives "rollback".
  bool rolled_back = false;
  return read_lines(text, "hg rollback", Echo::Alone, DocumentKind::LogLike, [&](std::string_view line, Records& out) {
    if (auto rest = rest_without_dots(line, "rolling back to ")) {
      rolled_back = true;
      return push_raw(out, cat("rollback ", *rest));
    }
    if (text::eq_ignore_ascii_case(line, "rollback completed")) {
      if (!rolled_back) push_raw(out, "rollback");
      return;
    }
    push_raw(out, std::string(line));
  });
}

namespace {

// "copying a to b" -> "copy a -> b" (and the same for moves).
void read_transfer(std::string_view line, std::string_view prefix, std::string_view verb, Records& out) {
  // Copies and moves share this, differing in prefix and verb. A line with another start, or
  // without " to ", is kept as it stands.
  if (line.starts_with(prefix)) {
    if (auto parts = text::split_once(line.substr(prefix.size()), " to ")) {
      return push_raw(out, cat(verb, " ", text::trim(parts->first), " -> ", text::trim(parts->second)));
    }
  }
  push_raw(out, std::string(line));
}

}  // namespace

std::optional<VcsDocument> HgCopyParser::parse(std::string_view text) const {
  return read_lines(text, "hg copy", Echo::Alone, DocumentKind::LogLike,
                    [](std::string_view line, Records& out) { read_transfer(line, "copying ", "copy", out); });
}

std::optional<VcsDocument> HgMoveParser::parse(std::string_view text) const {
  return read_lines(text, "hg move", Echo::Alone, DocumentKind::LogLike,
                    [](std::string_view line, Records& out) { read_transfer(line, "moving ", "move", out); });
}

std::optional<VcsDocument> HgPurgeParser::parse(std::string_view text) const {
  return read_lines(text, "hg purge", Echo::Alone, DocumentKind::StatusLike, [](std::string_view line, Records& out) {
    // "removed: src/a.rs" becomes a file record with status "D". If the rest does not look like a
    // path, the whole line is kept, label included.
    if (auto rest = rest_after(line, "removed:"); rest && looks_like_vcs_path(*rest)) return push_path(out, *rest, "D");
    push_raw(out, std::string(line));
  });
}

// ---- Transfers ---------------------------------------------------------------------

std::optional<VcsDocument> HgPullParser::parse(std::string_view text) const {
  // "no changes found" is only noted while reading, because whether it is worth saying depends on
  // whether an added changeset line turns up anywhere in the output.
  bool no_changes = false;
  bool added = false;
  std::optional<VcsDocument> document =
      read_lines(text, "hg pull", Echo::WithOptions, DocumentKind::LogLike, [&](std::string_view line, Records& out) {
        if (line.starts_with("pulling from ")) {
          if (auto rest = rest_after(line, "pulling from ")) push_raw(out, cat("pull: ", *rest));
          return;
        }
        if (text::eq_ignore_ascii_case(line, "no changes found")) {
          no_changes = true;
          return;
        }
        if (text::eq_ignore_ascii_case(line, "searching for changes")) return;
        // Sets the flag and falls through on purpose, so a line such as "added 2 changesets" is
        // also kept as a record.
        if (text::starts_with_ignore_ascii_case(line, "added ") && text::contains_ignore_ascii_case(line, "changeset")) {
          added = true;
        }
        if (auto rest = rest_after(line, "updated to ")) return push_raw(out, cat("updated: ", *rest));
        push_raw(out, std::string(line));
      });
  if (!no_changes || added) return document;
  // The document can be absent here, for example when "no changes found" was the only line; the
  // list then starts empty. After "pulling from ../main" and "no changes found" the records are
  // "pull: ../main" and "no changes".
  Records records = document ? std::move(document->records) : Records{};
  push_raw(records, "no changes");
  return to_doc_if_any(DocumentKind::LogLike, std::move(records));
}

// The destination is held back and inserted at the front at the end, so it heads the document
// wherever its line stood. The first one wins; later "pushing to " lines are dropped.
std::optional<VcsDocument> HgPushParser::parse(std::string_view text) const {
  std::optional<std::string> destination;
  Records records;
  for (std::string_view line : trimmed_lines(text)) {
    if (is_echo(line, "hg push", Echo::WithOptions)) continue;
    if (line.starts_with("pushing to ")) {
      if (auto rest = rest_after(line, "pushing to "); rest && !destination) destination = std::string(*rest);
      continue;
    }
    push_raw(records, std::string(line));
  }
  if (destination) records.insert(records.begin(), record::Raw{cat("push: ", *destination)});
  return to_doc_if_any(DocumentKind::LogLike, std::move(records));
}

std::optional<VcsDocument> HgCloneParser::parse(std::string_view text) const {
  return read_lines(text, "hg clone", Echo::WithOptions, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    if (line.starts_with("destination directory:")) {
      if (auto rest = rest_after(line, "destination directory:")) push_raw(out, cat("dest: ", *rest));
      return;
    }
    // These progress lines are dropped only when they match as a whole, in any case. A line that
    // goes on after the phrase is kept.
    for (std::string_view banner : {"adding manifests", "adding changesets", "adding file changes",
                                    "searching for changes", "requesting all changes"}) {
      if (text::eq_ignore_ascii_case(line, banner)) return;
    }
    if (text::starts_with_ignore_ascii_case(line, "cloning from ")) return;
    // "updating to branch default" becomes "branch: default".
    if (auto rest = rest_after(line, "updating to branch ")) return push_raw(out, cat("branch: ", *rest));
    if (auto summary = compact_hg_update_summary_line(line)) return push_raw(out, std::move(*summary));
    push_raw(out, std::string(line));
  });
}

std::optional<VcsDocument> HgPathsParser::parse(std::string_view text) const {
  return read_lines(text, "hg paths", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // Splitting at the first "=" leaves later ones in the value: "default = ../main?x=1" becomes
    // "default=../main?x=1". If either side is empty the line is kept with its white space
    // collapsed.
    if (auto parts = text::split_once(line, "=")) {
      const std::string_view name = text::trim(parts->first);
      const std::string_view url = text::trim(parts->second);
      if (!name.empty() && !url.empty()) return push_raw(out, cat(name, "=", url));
    }
    push_raw(out, collapse_inline_whitespace(line));
  });
}

// ---- Listings and repository information -----------------------------------------------

std::optional<VcsDocument> HgBranchesParser::parse(std::string_view text) const {
  return read_lines(text, "hg branches", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    std::string columns;
    // The name is separated at the run of blanks that aligns the columns, and what follows is
    // collapsed. `columns` stays empty when there is no such run or nothing after it, and the
    // whole line is collapsed instead.
    if (auto parts = split_on_repeated_whitespace(line)) {
      const std::string rest = collapse_inline_whitespace(parts->second);
      if (!rest.empty()) columns = cat(parts->first, " ", rest);
    }
    if (columns.empty()) columns = collapse_inline_whitespace(line);
    push_raw(out, compact_hg_branch_line(columns));
  });
}

std::optional<VcsDocument> HgBookmarksParser::parse(std::string_view text) const {
  return read_lines(text, "hg bookmarks", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    if (line.size() > 15 && line.starts_with("no bookmarks set")) return push_raw(out, "no bookmarks");
    // The star of the active bookmark is taken off before the columns are split and put back
    // without a blank, so "* main   5:abc" becomes "*main 5:abc". The fallback collapses `line`
    // rather than `body`, which keeps the star there too.
    const bool active = line.starts_with('*');
    const std::string_view body = active ? text::trim(line.substr(1)) : line;
    if (auto parts = split_on_repeated_whitespace(body)) {
      return push_raw(out, cat(active ? "*" : "", parts->first, " ", parts->second));
    }
    push_raw(out, collapse_inline_whitespace(line));
  });
}

std::optional<VcsDocument> HgTagParser::parse(std::string_view text) const {
  return read_lines(text, "hg tag", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    if (line.starts_with("tag '")) {
      const std::string_view quoted = line.substr(5);
      const size_t close = quoted.find('\'');
      // Without a closing quote the name is empty, and the test below then keeps `close + 1` from
      // being computed on npos. "tag 'v1' added" gives "tag: v1 added".
      const std::string_view name = close == std::string_view::npos ? "" : text::trim(quoted.substr(0, close));
      if (!name.empty()) {
        const std::string_view after = text::trim(quoted.substr(close + 1));
        return push_raw(out, after.empty() ? cat("tag: ", name) : cat("tag: ", name, " ", after));
      }
    }
    push_raw(out, std::string(line));
  });
}

std::optional<VcsDocument> HgPhaseParser::parse(std::string_view text) const {
  return read_lines(text, "hg phase", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // "5:abc (draft)" becomes "5:abc draft". The split is at the last " (", so earlier parentheses
    // stay in the left part. With either side empty the line is only collapsed.
    if (line.ends_with(')')) {
      if (auto parts = text::rsplit_once(line.substr(0, line.size() - 1), " (")) {
        const std::string_view left = text::trim(parts->first);
        const std::string_view right = text::trim(parts->second);
        if (!left.empty() && !right.empty()) return push_raw(out, cat(left, " ", right));
      }
    }
    push_raw(out, collapse_inline_whitespace(line));
  });
}

std::optional<VcsDocument> HgIdentifyParser::parse(std::string_view text) const {
  return read_lines(text, "hg identify", Echo::Alone, DocumentKind::LogLike,
                    [](std::string_view line, Records& out) { push_raw(out, std::string(line)); });
}

std::optional<VcsDocument> HgSummarizeParser::parse(std::string_view text) const {
  return read_lines(text, "hg summarize", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // Branch and parent must be tested before the general colon rule, which would write them as
    // "Branch=" and "Parent=". Both labels are matched with their capital letter, and an empty
    // value still yields the label.
    if (auto rest = rest_after(line, "Branch:", true)) return push_raw(out, cat("BR:", *rest));
    if (auto rest = rest_after(line, "Parent:", true)) {
      return push_raw(out, cat("parent:", collapse_inline_whitespace(*rest)));
    }
    // Splits at the first colon, so a value may hold further colons. A line that starts with a
    // colon has no key and is only collapsed.
    if (auto parts = text::split_once(line, ":")) {
      const std::string_view key = text::trim(parts->first);
      if (!key.empty()) return push_raw(out, cat(key, "=", collapse_inline_whitespace(parts->second)));
    }
    push_raw(out, collapse_inline_whitespace(line));
  });
}

std::optional<VcsDocument> HgConfigParser::parse(std::string_view text) const {
  return read_lines(text, "hg config", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // Section headers are kept whole and tested first, so an "=" inside the brackets cannot split
    // them.
    if (line.starts_with('[')) return push_raw(out, std::string(line));
    if (auto parts = text::split_once(line, "=")) {
      const std::string_view key = text::trim(parts->first);
      // An empty value is allowed, unlike an empty key: "ui.editor =" becomes "ui.editor=".
      if (!key.empty()) return push_raw(out, cat(key, "=", text::trim(parts->second)));
    }
    push_raw(out, collapse_inline_whitespace(line));
  });
}

// ---- Verify, archive, shelve, transplant ------------------------------------------------

std::optional<VcsDocument> HgVerifyParser::parse(std::string_view text) const {
  // A later "verified " line replaces an earlier one. The view points into `text`, which outlives
  // this call's use of it.
  std::optional<std::string_view> verified;
  Records failures;
  for (std::string_view line : trimmed_lines(text)) {
    if (is_echo(line, "hg verify")) continue;
    if (auto rest = rest_after(line, "verified ", true)) {
      verified = rest;
    } else if (vcs_plugin::kit::is_failure_line(line)) {
      push_raw(failures, std::string(line));
    }
  }
  // The result line says all the progress lines would; what went wrong on
  // the way it does not.
  if (verified) {
    // Failure lines come first in their original order, with the result line after them.
    push_raw(failures, cat("verified ", *verified));
    return to_doc_if_any(DocumentKind::LogLike, std::move(failures));
  }
  // Without a result line there is nothing to stand in for the progress, so the text is read again
  // and every line but the echo is kept. The failures gathered above are among those lines and are
  // not added twice.
  return read_lines(text, "hg verify", Echo::Alone, DocumentKind::LogLike,
                    [](std::string_view line, Records& out) { push_raw(out, std::string(line)); });
}

std::optional<VcsDocument> HgArchiveParser::parse(std::string_view text) const {
  return read_lines(text, "hg archive", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // The labels are kept even when nothing follows them, so "files:" alone stays "files:".
    // "archive created: a.zip" becomes "archive:a.zip".
    if (auto rest = rest_after(line, "archive created:", true)) return push_raw(out, cat("archive:", *rest));
    if (auto rest = rest_after(line, "files:", true)) return push_raw(out, cat("files:", *rest));
    if (auto rest = rest_after(line, "size:", true)) return push_raw(out, cat("size:", collapse_inline_whitespace(*rest)));
    push_raw(out, std::string(line));
  });
}

std::optional<VcsDocument> HgShelveParser::parse(std::string_view text) const {
  return read_lines(text, "hg shelve", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    // "shelved as default" becomes "shelved: default"; file names listed around it become path
    // records.
    if (auto rest = rest_after(line, "shelved as ")) return push_raw(out, cat("shelved: ", *rest));
    push_path_or_raw(out, line);
  });
}

std::optional<VcsDocument> HgTransplantParser::parse(std::string_view text) const {
  return read_lines(text, "hg transplant", Echo::Alone, DocumentKind::LogLike, [](std::string_view line, Records& out) {
    constexpr std::string_view kTransplanting = "transplanting ";
    if (line.starts_with(kTransplanting)) {
      const std::string_view rest = line.substr(kTransplanting.size());
      // Only the part before the first colon is kept: "transplanting 5:abc" becomes "transplant
      // 5". A line without a colon falls through and is kept raw.
      if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        return push_raw(out, cat("transplant ", text::trim(rest.substr(0, colon))));
      }
    }
    if (line.starts_with("transplanted ")) return push_raw(out, collapse_inline_whitespace(line));
    push_raw(out, std::string(line));
  });
}

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
