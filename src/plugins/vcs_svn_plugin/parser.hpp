// The Subversion backend's parsers for the AI-compact mode: one stateless
// parser per svn command output, the svn record lines they are written in,
// and the small line readers they share (status columns, quoted paths,
// revision notes, dates, sizes, one-line XML).
//
// Everything here is a pure function or a stateless parser: safe to call
// from any thread, one parser value serving any number of calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_svn_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;

// ---- Record lines ------------------------------------------------------------

// Appends the record's svn line to `out`: "[{tag}] {text}", "BR:{}",
// "{status} {path}", a message as it stands, "OW:@{name}" (the local part of
// a bracketed address), "DT:{year}-{month}-{day} {time}" for a five-word
// date ("DT:{}" trimmed otherwise), "CH:{}". A kit `RecordDisplay`.
void display_svn_record(const VcsRecord& record, std::string& out);

// The contributor of a blame tally key "r{rev} @{author}": the text between
// its first "@" and the next one (or its end); nullopt without any "@".
[[nodiscard]] std::optional<std::string_view> annotate_contributor(std::string_view key);

// ---- Line readers ------------------------------------------------------------

// The text without its seconds: cut before the last ":" when two ASCII
// digits follow it ("10:20:30 +0100" -> "10:20"); otherwise unchanged.
[[nodiscard]] std::string strip_seconds(std::string_view text);

// Whether a token of svn output names a file: no "@", URL or shell
// punctuation, not a bare top-level domain (".com"); a "/" or "\", an ending
// ".rs", ".md" or ".lock", a dotted word holding a letter, or a leading ".".
[[nodiscard]] bool looks_like_vcs_path(std::string_view token);

// "12:34": exactly one ":" between two pairs of ASCII digits.
[[nodiscard]] bool looks_like_hhmm_token(std::string_view token);

// The path after `prefix` ("Updating 'src':" -> "src"): trailing dots and
// colons, quotes and white space removed; nullopt without the prefix or when
// what is left is no path.
[[nodiscard]] std::optional<std::string> parse_svn_path_after_prefix(std::string_view line,
                                                                     std::string_view prefix);
[[nodiscard]] std::optional<std::string> parse_svn_update_path(std::string_view line);

// The path between the line's first two single quotes, when it is one.
[[nodiscard]] std::optional<std::string> parse_svn_first_quoted_path(std::string_view line);

// "r{digits}" from "{prefix}{r?}{digits}." ("Updated to revision 42." ->
// "r42"); nullopt without the prefix or when anything but digits follows.
[[nodiscard]] std::optional<std::string> parse_svn_revision_line(std::string_view line,
                                                                 std::string_view prefix);

// The last word of the echoed command when the text's first non-blank line
// starts (ASCII case ignored) with `command` ("svn switch"); nullopt when it
// does not or nothing follows.
[[nodiscard]] std::optional<std::string> extract_svn_cmd_target(std::string_view text,
                                                                std::string_view command);

// A status column and its path: "M       a.c" -> ('M', "a.c"). The code is
// one status character ("?!ACDIMR~"), two of them (the first counts), or "R"
// or "C" with a similarity figure ("R100"). A copy's history column ("A  +
// b.c") is not part of the path.
struct StatusPath {
  char status;
  std::string path;
};
[[nodiscard]] std::optional<StatusPath> parse_simple_status_path(std::string_view line);

// The tool's own complaint ("svn: E155011: Commit failed ...", "svn:
// warning: W..."): a failure line by the backend kit's rule that svn itself
// wrote. It is never a file line or a commit message line, whatever it names.
[[nodiscard]] bool is_svn_error_line(std::string_view trimmed_line);

// A diffstat line: " | ", "file(s) changed", "insertion(s)(+)" or
// "deletion(s)(-)".
[[nodiscard]] bool looks_like_diff_stat_line(std::string_view line);
// "src/a.c | 12 ++--" -> "src/a.c:12"; "3 files changed, 10 insertions(+), 2
// deletions(-)" -> "3 files changed +10 -2"; otherwise the line with its
// white space collapsed.
[[nodiscard]] std::string compact_diff_stat_line(std::string_view line);

// At a new "Properties on" heading and at the end: the pending properties
// of `target` as one "PROPS:{target} | {a}; {b}" record. `target` is reset
// in every case; `props` is emptied only when the record is written.
void flush_prop_block(std::vector<VcsRecord>& records, std::optional<std::string>& target,
                      std::vector<std::string>& props);

// ---- Info values ------------------------------------------------------------

// The trimmed text between the first `open` and the next `close`.
[[nodiscard]] std::optional<std::string> xml_tag_text(std::string_view line, std::string_view open,
                                                      std::string_view close);
// The double-quoted attributes of a one-line start tag, in line order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_xml_attrs(std::string_view line);
// The line with every "<...>" tag removed ("<url>x</url>" -> "x").
[[nodiscard]] std::string strip_xml_tags(std::string_view line);
// Nothing but tags (or a "<?...>" declaration, or nothing at all).
[[nodiscard]] bool is_pure_xml_markup(std::string_view line);
// The schedule worth showing: nullopt for "normal" or nothing.
[[nodiscard]] std::optional<std::string> compact_svn_schedule(std::string_view value);
// "2024-01-02 10:00:00 +0000 (Tue, 02 Jan 2024)" -> "2024-01-02 10:00:00";
// a value of another form is trimmed.
[[nodiscard]] std::string compact_info_timestamp(std::string_view value);
// A byte count in K, M, G or T ("1536" -> "1.5K", "2048" -> "2K"); counts
// below 1024 unchanged; nullopt for anything but an unsigned number.
[[nodiscard]] std::optional<std::string> compact_human_size_token(std::string_view token);

// svn info output, plain or XML, as up to six records: "[Path] ...",
// "[WCRoot] ..." and detail lines of "Name: value" texts joined by " | ".
[[nodiscard]] std::vector<VcsRecord> compact_svn_info_records(std::string_view text);

// ---- Log dates ---------------------------------------------------------------

// svn log's header date without zone, weekday note, fraction and seconds
// ("2024-01-15 10:30:00 +0000 (Mon, 15 Jan 2024)" -> "2024-01-15 10:30");
// a long-form date keeps its seconds.
[[nodiscard]] std::string compact_log_date_value(std::string_view date);
// "Mon Jan 15 10:30:00 2024 +0000" -> "2024-01-15 10:30:00"; nullopt for
// any other form.
[[nodiscard]] std::optional<std::string> compact_hg_date_value(std::string_view date);

// ---- Parsers -----------------------------------------------------------------
//
// Each parse() returns nullopt when the output yields no record.

// svn log, plain or verbose: "r{rev} | {author} | {date} | CM:{message}"
// per revision, a line per changed path.
class SvnLogParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// svn diff: "DIFF:{path}" per file, hunks and changed lines as they stand.
class SvnDiffParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// svn status and other working-copy output without a parser of its own.
class SvnStatusParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnUpdateParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnSwitchParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnRelocateParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnExportParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnRevertParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnCleanupParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnResolveParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnLockParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnUnlockParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// svn list, plain and verbose (sizes in K, M, G, T).
class SvnListParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// svn proplist, propget, propset: one "PROPS:{path} | {name}={value}; ..."
// line per path.
class SvnPropParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

class SvnInfoParser final : public VcsParser {
 public:
  [[nodiscard]] std::optional<VcsDocument> parse(std::string_view text) const override;
};

// The owner tag of a lock confirmation ("... locked by user 'jroe'." ->
// "lock(jroe)"), "lock" without one.
[[nodiscard]] std::string parse_svn_lock_label(std::string_view line);
// "Updated 3 files." -> "3 files".
[[nodiscard]] std::optional<std::string> compact_svn_file_count_line(std::string_view line);
// One verbose list entry with its size shortened, or nullopt.
[[nodiscard]] std::optional<std::string> parse_svn_list_entry(const std::vector<std::string_view>& words);

}  // namespace quellarix::plugins::vcs_svn_plugin::parser
