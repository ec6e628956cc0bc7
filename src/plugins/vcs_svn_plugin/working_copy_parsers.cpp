// The working-copy commands' output (status, update, switch, relocate,
// export, revert, cleanup, resolve, lock, unlock) as file lines and short
// result notes; the echoed command and progress chatter go.
#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/output_lines.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = vcs_plugin::kit::record;
using kit::DocumentKind;

namespace {

// Runs `read(trimmed line, records)` over the output's non-blank lines.
template <class Read>
std::optional<VcsDocument> parse_lines(std::string_view text, DocumentKind kind, Read&& read) {
  // The loop shared by all the parsers below. A reader drops a line by returning without adding a
  // record; the readers here add at most one record for a line, so records keep the order of the
  // output.
  std::vector<VcsRecord> records;
  records.reserve(line_count_bound(text));
  for_each_output_line(text, [&](const OutputLine& line) { read(line.trimmed, records); });
  return kit::to_doc_if_any(kind, std::move(records));
}

VcsRecord file_status(char status, std::string path) {
  return record::FileStatus{std::string(1, status), std::move(path)};
}

VcsRecord status_record(StatusPath status) { return file_status(status.status, std::move(status.path)); }

// The last resort of most readers: a line that no shape takes is still reported, with its inner
// white space collapsed, instead of being lost.
VcsRecord collapsed(std::string_view t) { return record::Detail{kit::collapse_inline_whitespace(t)}; }

// The echoed command alone ("svn update"), ASCII case ignored.
bool is_echoed(std::string_view t, std::string_view command) { return text::eq_ignore_ascii_case(t, command); }

// The echoed command, alone or with its arguments ("svn switch ^/b wc").
bool is_echoed_with_arguments(std::string_view t, std::string_view command) {
  // The length test comes before the index and asks for at least one byte after the blank. The
  // blank itself keeps a longer word such as "svn switched" from passing for the command "svn
  // switch".
  return is_echoed(t, command) || (t.size() > command.size() + 1 && text::starts_with_ignore_ascii_case(t, command) &&
                                   t[command.size()] == ' ');
}

bool is_dropped_status_chatter(std::string_view t) {
  // The tests run on a lower-case copy, so their literals must be lower case too. Some look for a
  // phrase anywhere in the line, others for the whole line or its start; the caller still spares
  // failure lines that match.
  const std::string lower = text::ascii_lower(t);
  return text::contains(lower, "svn status:") || text::contains(lower, "checked out revision") ||
         (lower.size() >= 13 && lower.starts_with("updating '.':")) ||
         text::contains(lower, "transmitting file data") || lower == "cleanup completed." ||
         lower == "export complete." || lower == "cleaned up." || lower.starts_with("merged") ||
         lower.starts_with("switched to ") || lower.starts_with("relocated ");
}

// An update's action column: "U    src/a.c" -> ('M', "src/a.c"). The
// letter counts only with white space after it, and a path holding a dot
// but no "/", a double blank, a quote, "(" or ":" is taken for a sentence.
std::optional<StatusPath> update_action(std::string_view t) {
  // Needs a non-empty line, since t[0] is read at once; parse_lines hands over only non-blank
  // ones. Updated and merged files both come out as 'M', and a conflict as '!'.
  char status = 0;
  switch (t[0]) {
    case 'A': case 'a': status = 'A'; break;
    case 'C': case 'c': status = '!'; break;
    case 'D': case 'd': status = 'D'; break;
    case 'G': case 'g': case 'U': case 'u': status = 'M'; break;
    default: return std::nullopt;
  }
  // The first white space must be at index 1, so the letter stands alone: "Updated to revision 9."
  // opens with a "U" but is refused here.
  if (text::find_white_space(t) != 1) return std::nullopt;
  const std::string_view path = text::trim_start(t.substr(1));
  if (path.empty()) return std::nullopt;
  const bool sentence_like = (path.find('.') != std::string_view::npos && path.find('/') == std::string_view::npos) ||
                             path.find("  ") != std::string_view::npos ||
                             path.find_first_of("\"(:") != std::string_view::npos;
  // A refusal is not the end of the line: "U    a.c" has a dot and no "/", so it is left to the
  // readers that SvnUpdateParser tries next.
  if (sentence_like) return std::nullopt;
  return StatusPath{status, std::string(path)};
}

// "Switched to new URL: {url}" / "Relocated '{old}' to new URL {new}":
// "switched" / "relocated: {old}" when the URL is the command's own target.
std::optional<VcsRecord> switched_note(std::string_view t, const std::optional<std::string>& target) {
  constexpr std::string_view kPrefix = "Switched to new URL: ";
  if (t.size() <= 20 || !t.starts_with(kPrefix)) return std::nullopt;
  const std::string_view url = text::trim(t.substr(kPrefix.size()));
  // Without a known target, or with a different one, the URL is written out, so the note never
  // hides where the working copy went.
  if (target && *target == url) return record::Detail{"switched"};
  return record::Detail{"switch-url: " + std::string(url)};
}

// With "Relocated '^/a' to new URL ^/b" the note is "relocated: ^/a" if the target is "^/b", and
// "relocate: ^/a -> ^/b" otherwise.
std::optional<VcsRecord> relocated_note(std::string_view t, const std::optional<std::string>& target) {
  constexpr std::string_view kPrefix = "Relocated '";
  constexpr std::string_view kMarker = "' to new URL ";
  if (t.size() < 11 || !t.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = t.substr(kPrefix.size());
  const size_t marker = rest.find(kMarker);
  // Without the marker the old and new URL cannot be told apart, so the line is passed on and the
  // caller keeps it as a plain detail.
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string old_url(text::trim(rest.substr(0, marker)));
  const std::string_view new_url = text::trim(rest.substr(marker + kMarker.size()));
  if (target && *target == new_url) return record::Detail{"relocated: " + old_url};
  return record::Detail{"relocate: " + old_url + " -> " + std::string(new_url)};
}

// A completion note written once per output ("ST:[EXPORTED]").
struct OnceNote {
  // Only a view is held, so the text must outlive the note; the parsers here pass string literals.
  std::string_view note;
  bool written = false;
  // The record takes the place of the first completion line, and later ones add nothing. Each
  // parse call makes its own OnceNote, so the flag does not carry over from one output to the
  // next.
  void add(std::vector<VcsRecord>& records) {
    if (!written) records.emplace_back(record::Detail{std::string(note)});
    written = true;
  }
};

// Lock and unlock confirmations: "'{path}' locked by user 'jroe'." as
// "[{tag}] {path}". A refusal ("svn: warning: W160035: Path '/trunk/a.c' is
// already locked by user 'ann'", "svn: E195013: 'a.c' is not locked ...")
// stays as written: its quoted path is no lock taken or released.
template <class Tag>
std::optional<VcsDocument> parse_quoted_path_lines(std::string_view text, std::string_view command, Tag&& tag) {
  // The error test must stay ahead of the path test, because a refusal quotes a path as well and
  // would otherwise be tagged as a lock. `tag` gets the whole trimmed line, so a label can be
  // drawn from any part of it.
  return parse_lines(text, DocumentKind::LogLike, [&](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, command)) return;
    if (is_svn_error_line(t)) {
      records.emplace_back(record::Detail{std::string(t)});
    } else if (std::optional<std::string> path = parse_svn_first_quoted_path(t)) {
      records.emplace_back(record::Tagged{tag(t), std::move(*path)});
    } else {
      records.push_back(collapsed(t));
    }
  });
}

}  // namespace

// "Updated 3 files." becomes "3 files".
std::optional<std::string> compact_svn_file_count_line(std::string_view t) {
  if (t.size() <= 7 || !t.starts_with("Updated ")) return std::nullopt;
  const std::string_view rest = text::trim(text::trim_end_byte(text::trim(t.substr(8)), '.'));
  const std::vector<std::string_view> words = text::split_whitespace(rest);
  // Exactly two words are asked for, so "Updated to revision 9.", with three after the prefix, is
  // not taken for a count.
  if (words.size() != 2 || !text::is_ascii_digits(words[0]) || (words[1] != "files" && words[1] != "file")) {
    return std::nullopt;
  }
  return std::string(words[0]) + " " + std::string(words[1]);
}

// "'a.c' locked by user 'ann'." gives "lock(ann)". A line without the marker, without the closing
// "'." or with a blank owner gives plain "lock", so a confirmation is always labelled.
std::string parse_svn_lock_label(std::string_view t) {
  constexpr std::string_view kMarker = " locked by user '";
  // The search runs from the end, so the same words inside the quoted path do not displace the
  // real owner.
  const size_t at = t.rfind(kMarker);
  if (at != std::string_view::npos) {
    const std::string_view rest = t.substr(at + kMarker.size());
    if (rest.size() > 1 && rest.ends_with("'.")) {
      const std::string_view owner = text::trim(rest.substr(0, rest.size() - 2));
      if (!owner.empty()) return "lock(" + std::string(owner) + ")";
    }
  }
  return "lock";
}

std::optional<VcsDocument> SvnStatusParser::parse(std::string_view text) const {
  return parse_lines(text, DocumentKind::StatusLike, [](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, "svn status")) return;
    // A status line is tried before the chatter test, so a path that happens to contain a chatter
    // phrase is not dropped once it has been read as a status.
    if (std::optional<StatusPath> status = parse_simple_status_path(t)) {
      records.push_back(status_record(std::move(*status)));
    } else if (is_dropped_status_chatter(t) && !kit::is_failure_line(t)) {
      return;
    } else if (looks_like_vcs_path(t) && t.find(':') == std::string_view::npos && t.size() < 200) {
      records.emplace_back(record::FileStatus{"", std::string(t)});
    } else {
      records.emplace_back(record::Detail{std::string(t)});
    }
  });
}

// The first reader to accept a line decides its record, so the order of the branches is part of
// the result. Lines that none accepts are kept collapsed.
std::optional<VcsDocument> SvnUpdateParser::parse(std::string_view text) const {
  return parse_lines(text, DocumentKind::StatusLike, [](std::string_view t, std::vector<VcsRecord>& records) {
    // Only the heading for "." is dropped here; one that names another target goes on to the
    // readers below.
    if (t == "Updating '.':" || t == "Updating \".\":" || is_echoed(t, "svn update")) return;
    if (std::optional<std::string> path = parse_svn_update_path(t)) {
      records.push_back(file_status('M', std::move(*path)));
    } else if (std::optional<StatusPath> action = update_action(t)) {
      // Tried before the general status reader so that the update letters get the meaning set in
      // update_action, such as "G" for a modified file.
      records.push_back(status_record(std::move(*action)));
    } else if (std::optional<StatusPath> status = parse_simple_status_path(t)) {
      records.push_back(status_record(std::move(*status)));
    } else if (std::optional<std::string> revision = parse_svn_revision_line(t, "Updated to revision ")) {
      records.emplace_back(record::Detail{std::move(*revision)});
    } else if (std::optional<std::string> at = parse_svn_revision_line(t, "At revision ")) {
      records.emplace_back(record::Detail{std::move(*at)});
    } else if (std::optional<std::string> count = compact_svn_file_count_line(t)) {
      records.emplace_back(record::Detail{std::move(*count)});
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnSwitchParser::parse(std::string_view text) const {
  // The target is read from the whole text before the loop, because the loop drops the echoed
  // command that names it.
  const std::optional<std::string> target = extract_svn_cmd_target(text, "svn switch");
  return parse_lines(text, DocumentKind::StatusLike, [&](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed_with_arguments(t, "svn switch")) return;
    if (std::optional<std::string> path = parse_svn_update_path(t)) {
      records.push_back(file_status('M', std::move(*path)));
    } else if (std::optional<StatusPath> status = parse_simple_status_path(t)) {
      records.push_back(status_record(std::move(*status)));
    } else if (std::optional<std::string> revision = parse_svn_revision_line(t, "Updated to revision ")) {
      records.emplace_back(record::Detail{std::move(*revision)});
    } else if (std::optional<VcsRecord> note = switched_note(t, target)) {
      records.push_back(std::move(*note));
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnRelocateParser::parse(std::string_view text) const {
  // As with a switch, the target has to be taken first: the echo that holds it is skipped line by
  // line below.
  const std::optional<std::string> target = extract_svn_cmd_target(text, "svn relocate");
  return parse_lines(text, DocumentKind::LogLike, [&](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed_with_arguments(t, "svn relocate")) return;
    if (std::optional<VcsRecord> note = relocated_note(t, target)) {
      records.push_back(std::move(*note));
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnExportParser::parse(std::string_view text) const {
  // Lives outside the line reader, which captures it by reference, so that the flag lasts across
  // all lines of this output.
  OnceNote exported{"ST:[EXPORTED]"};
  return parse_lines(text, DocumentKind::LogLike, [&](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, "svn export")) return;
    if (text::eq_ignore_ascii_case(t, "Export complete.")) {
      exported.add(records);
    } else if (std::optional<std::string> revision = parse_svn_revision_line(t, "Exported revision ")) {
      records.emplace_back(record::Detail{std::move(*revision)});
    } else if (std::optional<std::string> path = parse_svn_path_after_prefix(t, "Exporting ")) {
      // An export line has no action letter, so the path is stored with an empty status.
      records.emplace_back(record::FileStatus{"", std::move(*path)});
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnRevertParser::parse(std::string_view text) const {
  return parse_lines(text, DocumentKind::StatusLike, [](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, "svn revert")) return;
    if (std::optional<std::string> path = parse_svn_path_after_prefix(t, "Reverted ")) {
      // 'R' marks a reverted path here, taken from the wording of the line and not from a status
      // column.
      records.push_back(file_status('R', std::move(*path)));
    } else if (looks_like_vcs_path(t)) {
      // A path standing alone names no action, so its status is left empty.
      records.emplace_back(record::FileStatus{"", std::string(t)});
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnCleanupParser::parse(std::string_view text) const {
  OnceNote cleaned{"ST:[CLEANED]"};
  return parse_lines(text, DocumentKind::LogLike, [&](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, "svn cleanup")) return;
    // Both wordings share one note, so an output that holds the two of them still reports the
    // cleanup once.
    if (text::eq_ignore_ascii_case(t, "cleaned up.") || text::eq_ignore_ascii_case(t, "Cleanup completed.")) {
      cleaned.add(records);
    } else {
      records.push_back(collapsed(t));
    }
  });
}

std::optional<VcsDocument> SvnResolveParser::parse(std::string_view text) const {
  return parse_lines(text, DocumentKind::StatusLike, [](std::string_view t, std::vector<VcsRecord>& records) {
    if (is_echoed(t, "svn resolve")) return;
    // None of these prefixes is the start of another, so their order does not affect the result.
    for (std::string_view prefix : {"Resolved conflict at ", "Resolved: ", "Resolved conflicted state of "}) {
      if (std::optional<std::string> path = parse_svn_path_after_prefix(t, prefix)) {
        records.emplace_back(record::Tagged{"resolved", std::move(*path)});
        // Leaves the reader for this line only; without it the line would also be added below as a
        // plain detail.
        return;
      }
    }
    records.push_back(collapsed(t));
  });
}

std::optional<VcsDocument> SvnLockParser::parse(std::string_view text) const {
  // The label function is passed as the tag, so a confirmation that names its user becomes
  // "[lock(ann)] a.c".
  return parse_quoted_path_lines(text, "svn lock", parse_svn_lock_label);
}

std::optional<VcsDocument> SvnUnlockParser::parse(std::string_view text) const {
  // The tag ignores the line, so the user is not looked for and each unlocked path gets the same
  // label.
  return parse_quoted_path_lines(text, "svn unlock", [](std::string_view) { return std::string("unlock"); });
}

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
