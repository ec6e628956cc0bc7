// The record kit the version-control backends build their AI-compact output
// from: a parser turns one tool output into `VcsRecord`s, `process_parser`
// writes them one per line in the backend's display style. The backends
// differ only in options passed here (display style, anchor-guard and path
// test variants); their own variations of `process_parser` wrap it.
//
// Everything here is stateless and safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quellarix::plugins::vcs_plugin::kit {

// ---- Records -----------------------------------------------------------------

namespace record {
struct Section { std::string text; };
struct Branch { std::string name; };
// `status` is a status code (one character in most tools, "UU" in git's
// unmerged paths); an empty one shows the path alone.
struct FileStatus { std::string status; std::string path; };
struct Tagged { std::string tag; std::string text; };
struct DiffFile { std::string old_name; std::string new_name; };
struct Message { std::string text; };
struct Author { std::string text; };
struct Date { std::string text; };
struct Hash { std::string text; };
struct Note { std::string text; };
struct Detail { std::string text; };
struct Line { std::string text; };
struct Raw { std::string text; };
// The git backend's record in place of `Raw`: one commit on one line.
struct Commit { std::string hash; std::string author; std::string date; std::string message; };
}  // namespace record

// One line (DiffFile: two) of compact output. The alternatives' order is
// fixed; `Commit` is used by the git backend only.
using VcsRecord = std::variant<record::Section, record::Branch, record::FileStatus, record::Tagged,
                               record::DiffFile, record::Message, record::Author, record::Date,
                               record::Hash, record::Note, record::Detail, record::Line, record::Raw,
                               record::Commit>;

// What kind of output a document was parsed from; informational.
enum class DocumentKind : uint8_t { StatusLike = 0, LogLike = 1, Diff = 2, Listing = 3 };

// The result of a successful parse: never without records when built by
// `to_doc_if_any`.
struct VcsDocument {
  std::vector<VcsRecord> records;
  DocumentKind kind = DocumentKind::StatusLike;
};

// A stateless parser of one output form. `parse` gives nullopt when it does
// not recognise the text or finds no records.
class VcsParser {
 public:
  virtual ~VcsParser() = default;
  [[nodiscard]] virtual std::optional<VcsDocument> parse(std::string_view text) const = 0;
};

[[nodiscard]] std::optional<VcsDocument> to_doc_if_any(DocumentKind kind, std::vector<VcsRecord> records);

// ---- Display -----------------------------------------------------------------

// Appends a record's display form (no line end) to `out`. The kit gives the
// three shared styles; the git and svn backends bring their own.
using RecordDisplay = void (*)(const VcsRecord& record, std::string& out);

// cvs, bzr, fossil: "BR:{}", "ST:{tag} {text}", "OW:@{author}", "CH:{}".
void display_abbreviated(const VcsRecord& record, std::string& out);
// p4, darcs: "branch: {}", "{tag}: {text}", "au:{author}", "commit {}".
void display_verbose(const VcsRecord& record, std::string& out);
// hg: "BR:{}", "[{tag}] {text}", "CM:{}", "OW:{}" (as stored), "DT:{}", "CH:{}".
void display_hg(const VcsRecord& record, std::string& out);

// An author's text with every leading "Author:" removed, then trimmed.
[[nodiscard]] std::string_view clean_author(std::string_view text);

// ---- Operations ----------------------------------------------------------------

// The records of `document`, each by `display` and a line feed, trimmed.
// Not `kind`-dependent. Empty after trimming: nullopt.
[[nodiscard]] std::optional<std::string> render_records(const VcsDocument& document, RecordDisplay display);

// Runs `parser` over `text` and renders its records; the text unchanged when
// the parser recognises nothing or the rendering is empty.
[[nodiscard]] std::string process_parser(const VcsParser& parser, std::string_view text,
                                         RecordDisplay display);

// The first line (line ends "\n" or "\r\n") that is not blank, without its
// line end but otherwise as it stands; empty when every line is blank.
[[nodiscard]] std::string_view first_non_empty_line(std::string_view text);

enum class AnchorGuard : uint8_t {
  // A result equal to the raw text is kept as it is.
  Standard,
  // Only an empty result or one that starts with the anchor is kept as it is.
  WithoutEqualityTest,
};

// Puts the anchor (the first non-blank line of `raw`, trimmed) on top of a
// compaction's `result` unless the result is empty, already starts with the
// anchor or (Standard) equals `raw`: "{anchor}\n{result without leading
// white space}".
[[nodiscard]] std::string anchor_guard_result(std::string_view raw, std::string result,
                                              AnchorGuard variant = AnchorGuard::Standard);

// Runs `step(raw)` and guards its result as `anchor_guard_result` does.
template <class Step>
[[nodiscard]] std::string anchor_guard(std::string_view raw, Step&& step,
                                       AnchorGuard variant = AnchorGuard::Standard) {
  return anchor_guard_result(raw, std::string(std::forward<Step>(step)(raw)), variant);
}

// The line's pieces between runs of white space, joined by one blank.
[[nodiscard]] std::string collapse_inline_whitespace(std::string_view line);

// Appends one Detail record of the non-blank collected lines joined by " | "
// (none when all are blank) and empties `collected`.
void push_compact_raw_line(std::vector<VcsRecord>& records, std::vector<std::string>& collected);

// ---- Failure lines --------------------------------------------------------------

// Whether a line of tool output reports that something went wrong: it holds,
// in any ASCII case and also inside a longer word ("aborted", "conflicts"),
// error, fatal, failed, failure, conflict, abort, denied, refused, rejected,
// cannot, could not or warning, or a tool's own wording that holds none of
// them (p4's "Can't clobber"; svn's coded errors, a line opening with
// "svn: E" and a digit, as in "svn: E155007: 'x' is not a working copy";
// bzr's "bzr: ERROR" and darcs's "darcs failed:" hold one). Every backend
// keeps these lines by this one rule: a compactor never drops one, and the
// generic line passes mark them.
//
// The words count as words of what the line says, not inside a name: a
// piece of the line between white space and ":" is a path, a file, tag,
// branch or package name or an identifier when it holds "/", "\" or "_",
// or ".", "-" or "@" between two letters or digits ("src/error_handler.rs",
// "docs/failures.md", "error-pages-1.0", "fix-abort-button"). A name that
// is no path and ends in the name of an error a program raised, a failure
// word capitalised in its last word ("error.GitError",
// "java.nio.file.AccessDeniedException"), still counts.
[[nodiscard]] bool is_failure_line(std::string_view line);

// The line with "!" in front, unless it already starts with "!".
[[nodiscard]] std::string failure_marked(std::string_view line);

// What a compactor writes for a line it would otherwise drop: the line
// marked when it is a failure line; nullopt (drop it) for any other.
[[nodiscard]] std::optional<std::string> kept_failure_line(std::string_view line);
// Appends kept_failure_line(line) to `out` when it is a failure line.
void keep_failure_line(std::vector<std::string>& out, std::string_view line);

// Whether a compactor may drop `line` as its backend's noise: `is_noise`
// holds for it and it is no failure line, whatever the noise test says.
[[nodiscard]] bool drops_as_noise(std::string_view line, bool (*is_noise)(std::string_view line));

// Whether a token of tool output reads as a repository path: no "@", URL or
// shell punctuation; a separator, an ending ".rs", ".md", ".txt" or ".lock",
// or a dotted word with a letter; a bare dot name only when it is not a
// word like ".gitignore". Backends whose tools call for another rule keep
// their own test beside their parsers.
[[nodiscard]] bool looks_like_vcs_path(std::string_view token);

}  // namespace quellarix::plugins::vcs_plugin::kit
