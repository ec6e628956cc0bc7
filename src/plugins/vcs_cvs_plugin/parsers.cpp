// The CVS output parsers: one pass over the trimmed lines of an output,
// records in input order.
#include "plugins/vcs_cvs_plugin/parser.hpp"

#include <vector>

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = vcs_plugin::kit::record;

// A bare path line: no status, no colon, not longer than a path line gets.
constexpr size_t kMaxBarePathBytes = 219;

template <class OnLine>
void for_each_line(std::string_view text, OnLine&& on_line) {
  // The line passed on is a slice of `text`, not a copy, so a callback may keep it from one line
  // to the next, as the edit and commit parsers do, while `text` lives.
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(text::trim_end_byte(line, '\r'));
    if (!t.empty()) on_line(t);
  }
}

bool is_bare_path(std::string_view line) {
  return line.size() <= kMaxBarePathBytes && line.find(':') == std::string_view::npos &&
         kit::looks_like_vcs_path(line);
}

VcsRecord raw(std::string_view line) { return record::Raw{kit::collapse_inline_whitespace(line)}; }

// The path a line quotes: `path', 'path' or "path", in that order.
std::optional<std::string_view> quoted_path(std::string_view line) {
  // A later pair is tried only when the one before finds no path. The order matters for "`a.c' and
  // `b.c'": starting with two apostrophes would test " and `b.c" instead of "a.c".
  if (auto path = parse_cvs_quoted_path(line, '`', '\'')) return path;
  if (auto path = parse_cvs_quoted_path(line, '\'', '\'')) return path;
  return parse_cvs_quoted_path(line, '"', '"');
}

record::FileStatus file_status(char letter, std::string_view path) {
  return record::FileStatus{std::string(1, letter), std::string(path)};
}

}  // namespace

// White space must stand at index 1, so the status is one lone character: "M  src/a.c" gives 'M'
// and "src/a.c", while "Makefile" and "MM a.c" give nullopt.
std::optional<std::pair<char, std::string_view>> parse_single_char_status_path(std::string_view line,
                                                                               std::string_view letters) {
  const size_t word_end = text::find_white_space(line);
  // The index test comes first because it also turns away an empty line, for which line[0] would
  // be out of range.
  if (word_end != 1 || letters.find(line[0]) == std::string_view::npos) return std::nullopt;
  const std::string_view path = text::trim_start(line.substr(1));
  if (path.empty()) return std::nullopt;
  return std::pair{line[0], path};
}

std::optional<std::string_view> parse_cvs_quoted_path(std::string_view line, char opening, char closing) {
  const size_t open = line.find(opening);
  if (open == std::string_view::npos) return std::nullopt;
  // Searching from open + 1 lets the same character open and close a path. If the text between
  // this first pair fails the path test, no later pair on the line is tried.
  const size_t close = line.find(closing, open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = text::trim(line.substr(open + 1, close - open - 1));
  if (inner.empty() || !kit::looks_like_vcs_path(inner)) return std::nullopt;
  return inner;
}

std::optional<VcsDocument> CvsUpdateParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_line(text, [&](std::string_view line) {
    // The echoed command must match in full, so "cvs update -d" goes on to the tests below. Other
    // "cvs update: " messages hold a colon and end up as raw records.
    if (text::eq_ignore_ascii_case(line, "cvs update") ||
        text::starts_with_ignore_ascii_case(line, "cvs update: updating ")) {
      return;
    }
    if (auto status = parse_single_char_status_path(line, "UARMDC?!")) {
      records.emplace_back(file_status(status->first, status->second));
    } else if (is_bare_path(line)) {
      records.emplace_back(record::FileStatus{"", std::string(line)});
    } else {
      records.push_back(raw(line));
    }
  });
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

std::optional<VcsDocument> CvsEditParser::parse(std::string_view text) const {
  constexpr std::string_view kEdit = "cvs edit ";
  constexpr std::string_view kEditedBy = "edited by ";
  std::vector<VcsRecord> records;
  // The last path named by a "cvs edit " line. It becomes an "edit" record only at the end and
  // only if no line made a record; even a raw one rules it out.
  std::string_view target;  // empty: none
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with(kEdit)) {
      const std::string_view rest = text::trim(line.substr(kEdit.size()));
      if (!rest.empty() && kit::looks_like_vcs_path(rest)) target = rest;
      return;
    }
    const std::optional<std::string_view> path = quoted_path(line);
    if (!path) {
      records.push_back(raw(line));
      return;
    }
    std::string tag = "edited";
    // Lower-casing ASCII keeps each byte in its place, so the offset found in the copy also fits
    // `line` and the name keeps its case: "`a.c' Edited by Ann" gives the tag "edited(Ann)".
    const size_t by = text::ascii_lower(line).rfind(kEditedBy);
    if (by != std::string::npos) {
      const std::string_view who = text::trim(line.substr(by + kEditedBy.size()));
      if (!who.empty()) tag.append("(").append(who).append(")");
    }
    records.emplace_back(record::Tagged{std::move(tag), std::string(*path)});
    target = {};
  });
  if (records.empty() && !target.empty()) records.emplace_back(record::Tagged{"edit", std::string(target)});
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

std::optional<VcsDocument> CvsTagParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  std::optional<std::string> tag_name;
  for_each_line(text, [&](std::string_view line) {
    const std::vector<std::string_view> words = text::split_whitespace(line);
    // A "cvs tag: ..." message does not match, as its second word is "tag:". The name is the first
    // later word without a leading '-': "cvs tag -c REL_1" gives REL_1. A command line without one
    // is read on like any other line.
    if (words.size() >= 2 && text::eq_ignore_ascii_case(words[0], "cvs") &&
        text::eq_ignore_ascii_case(words[1], "tag")) {
      for (size_t i = 2; i < words.size(); ++i) {
        if (!words[i].starts_with('-')) {
          tag_name = std::string(words[i]);
          return;
        }
      }
    }
    if (text::starts_with_ignore_ascii_case(line, "cvs tag: tagging ")) return;
    // The name comes from the nearest command line above that gave one: after "cvs tag REL_1", "T
    // a.c" becomes tag(REL_1) with the path a.c.
    std::string tag = tag_name ? "tag(" + *tag_name + ")" : std::string("tag");
    if (auto status = parse_single_char_status_path(line, "T")) {
      records.emplace_back(record::Tagged{std::move(tag), std::string(status->second)});
    } else if (auto path = quoted_path(line)) {
      records.emplace_back(record::Tagged{std::move(tag), std::string(*path)});
    } else {
      records.push_back(raw(line));
    }
  });
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, std::move(records));
}

// Holds a file back until the next line shows whether a revision follows. "Checking in a.c;",
// "1.4", "done" gives a record tagged "1.4" for a.c, then the message "done"; without the "1.4"
// line the tag is "checkin".
std::optional<VcsDocument> CvsCommitParser::parse(std::string_view text) const {
  constexpr std::string_view kCheckingIn = "Checking in ";
  std::vector<VcsRecord> records;
  // Pending values; empty: none (a taken file or revision is never empty).
  std::string_view file;
  std::string_view revision;
  const auto flush = [&] {
    if (file.empty()) return;
    records.emplace_back(record::Tagged{std::string(revision.empty() ? "checkin" : revision), std::string(file)});
    file = {};
    revision = {};
  };
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with(kCheckingIn)) {
      const std::string_view rest = text::trim(text::trim_end_byte(line.substr(kCheckingIn.size()), ';'));
      if (!rest.empty() && kit::looks_like_vcs_path(rest)) {
        flush();
        file = rest;
        return;
      }
    }
    // Only the first such line after a file counts, and it needs a dot: "1.4" is taken, "14" is
    // not.
    if (!file.empty() && revision.empty() && line.find('.') != std::string_view::npos &&
        line.find_first_not_of("0123456789._") == std::string_view::npos) {
      revision = line;
      return;
    }
    if (!file.empty()) {
      // Flushing first puts the file's record ahead of the message. It also clears `file`, so the
      // lines after this one are read as paths or raw text until the next check-in.
      flush();
      records.emplace_back(record::Message{std::string(line)});
    } else if (is_bare_path(line)) {
      records.emplace_back(record::FileStatus{"", std::string(line)});
    } else {
      records.push_back(raw(line));
    }
  });
  // The output may end right after a file or its revision, with no further line to write it out.
  flush();
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, std::move(records));
}

std::string process_parser(const VcsParser& parser, std::string_view text) {
  return kit::process_parser(parser, text, kit::display_abbreviated);
}

}  // namespace quellarix::plugins::vcs_cvs_plugin::parser
