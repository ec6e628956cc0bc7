// The two line-classifying parsers that turn any log-like or status-like
// darcs or Fossil output into records, and the line reading the darcs and
// Fossil backends share. Both backends call these (the Fossil backend leaves
// the darcs hunk step off); they know nothing of a particular subcommand
// beyond the echoed command lines they are told to drop.
//
// Everything here is a pure function: safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::parser {

using vcs_plugin::kit::VcsDocument;
using vcs_plugin::kit::VcsParser;
using vcs_plugin::kit::VcsRecord;

// ---- Line reading ------------------------------------------------------------

// One line of an output: `raw` is the piece between line feeds without its
// trailing "\r" run; `trimmed` is `raw` without white space at either end.
// Both view the text read.
struct OutputLine {
  std::string_view raw;
  std::string_view trimmed;
};

// The lines of `text` in order; a last piece without a line feed counts when
// it is not empty.
[[nodiscard]] std::vector<OutputLine> read_output_lines(std::string_view text);

// The trimmed lines of `text` that are not blank, in order.
[[nodiscard]] std::vector<std::string_view> non_blank_trimmed_lines(std::string_view text);

// `lines` joined by "\n", without a final line feed.
[[nodiscard]] std::string join_lines(std::span<const std::string> lines);

// A compaction that leaves nothing of a non-empty text gives the text back.
[[nodiscard]] std::string never_empty(std::string_view text, std::string result);

// The darcs and Fossil dispatchers' pass over an output no compactor of
// theirs reads: the first line that starts with `command` kept as it stands,
// failure lines (the kit's rule) marked with "!", other lines `drop` holds
// for dropped, every other line as `rewrite` gives it (nullptr or nullopt:
// as it stands). Lines trimmed, blank ones skipped; no length guard.
[[nodiscard]] std::string generic_line_pass(std::string_view text, std::string_view command,
                                            bool (*drop)(std::string_view line),
                                            std::optional<std::string> (*rewrite)(std::string_view line));

// ---- Parsers -------------------------------------------------------------------

// The echoed command lines a parser drops: lower-case "{tool} {subcommand}"
// prefixes ("darcs record"), compared with the ASCII-lower-cased line.
using CommandPrefixes = std::span<const std::string_view>;

// Whether a trimmed line is an echoed command line a parser drops: it starts
// with one of `prefixes` (ASCII case ignored) and is no failure line (the
// kit's rule: "fossil timeline: cannot read ..." is the tool's own report).
[[nodiscard]] bool is_echoed_command(std::string_view trimmed, CommandPrefixes prefixes);

// Log-like output as Author (the whole line, label included), Date (the text
// after the label), Message (a line indented by four blanks or a tab),
// FileStatus (a bare path) and Raw records, in line order; separator rows of
// "-" and "=" (3 bytes or more) and the echoed command lines (as
// is_echoed_command reads them) make none. Kind
// LogLike; nullopt when no line made a record.
[[nodiscard]] std::optional<VcsDocument> parse_generic_log_for_tool(std::string_view text,
                                                                    CommandPrefixes prefixes);

// What the status parser makes of a darcs hunk line ("hunk ./a.c 12").
enum class HunkLines : uint8_t {
  // Its path alone (darcs).
  AsPaths,
  // Nothing special: the line is read as any other (Fossil).
  AsText,
};

// Status-like output as FileStatus records (a one- or two-character status
// code from "?ACDIMR~!" before a path, "modified:"-style status words, a
// hunk line when `hunks` says so, a bare path) and Raw records for every
// other line, in line order; the echoed command lines make none. Kind
// StatusLike; nullopt when no line made a record.
[[nodiscard]] std::optional<VcsDocument> parse_generic_status_for_tool(std::string_view text,
                                                                       CommandPrefixes prefixes,
                                                                       HunkLines hunks = HunkLines::AsPaths);

// "hunk ./src/a.c 12" -> a FileStatus without status holding "./src/a.c";
// nullopt for any other line.
[[nodiscard]] std::optional<VcsRecord> parse_darcs_hunk_record(std::string_view line);

// A line that reads as a bare path: the kit's path test holds, no ":" and
// at most 219 bytes.
[[nodiscard]] bool is_bare_path_line(std::string_view trimmed);

// Three or more bytes, all "-" or "=".
[[nodiscard]] bool is_separator_row(std::string_view trimmed);

// What a backend's own rules make of one diff line (trimmed) before the
// shared ones: drop it, take its record, or pass it on.
struct OwnDiffLine {
  enum class Verdict : uint8_t { Drop, Take, Pass };
  Verdict verdict = Verdict::Pass;
  std::optional<VcsRecord> record = std::nullopt;
};
using OwnDiffLineRule = OwnDiffLine (*)(std::string_view trimmed);

// A unified diff as records, in line order: separator rows (outside a
// hunk's body) and blank lines make none; `own_lines` decides next (the
// echoed command, index headers); then file headers ("index ", "--- ",
// "+++ ") as Raw, hunk headers as Line, changed and context lines as Detail
// of the raw line, darcs hunk lines as their path (when `hunks` says so),
// bare paths as FileStatus and the rest as Raw. Kind Diff; nullopt when no
// line made a record.
[[nodiscard]] std::optional<VcsDocument> parse_unified_diff(std::string_view text, OwnDiffLineRule own_lines,
                                                            HunkLines hunks);

// Follows the body of a unified diff's hunks by the line counts of their
// "@@ -a,b +c,d @@" headers, so that a changed line reading like a separator
// row or a file header ("----", " =====") is still taken as hunk content.
// One value per parse; not for sharing between threads.
class DiffHunkCounter {
 public:
  // Starts the hunk `header` announces; a header without readable counts
  // ends the current one.
  void begin(std::string_view header);
  // Whether `raw` is the next line of the current hunk's body (context,
  // removed or added; an empty line counts as context); if so, counts it.
  bool take(std::string_view raw);

 private:
  uint64_t old_left_ = 0;
  uint64_t new_left_ = 0;
};

}  // namespace quellarix::plugins::vcs_darcs_plugin::parser
