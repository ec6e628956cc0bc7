// The small line functions the Mercurial parsers share: the path test, the
// column split of branch and bookmark listings, the branch and update-summary
// shorteners, the status-line reader and the patch/diff-stat classifier.
// Pure functions; safe on any thread. Lines passed in carry no line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_hg_plugin::parser {

using vcs_plugin::kit::VcsRecord;

// Whether a token of hg output names a file. Unlike the kit's rule a dot
// name such as ".gitignore" is a path, while "..." and the bare web endings
// (".com", ".org", ...) are not:
//  - surrounding double quotes are ignored;
//  - no "@", "(", ")", ";", "=", "<", ">", and no "http://" / "https://" start;
//  - a dot name without a separator must be a word after its dot;
//  - a "/" or "\" separator, or an ending ".rs", ".md", ".txt", ".lock" passes;
//  - otherwise a dotted word without blanks that holds a letter, or a token
//    that starts with ".".
[[nodiscard]] bool looks_like_vcs_path(std::string_view token);

// The two columns of a listing line split at its first run of two or more
// White_Space characters ("default     3:abcdef" -> {"default", "3:abcdef"});
// nullopt when there is no such run or either side is empty.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split_on_repeated_whitespace(
    std::string_view line);

// "stable 12:0a1b (inactive)" -> "stable 12:0a1b~"; other lines unchanged.
[[nodiscard]] std::string compact_hg_branch_line(std::string_view line);

// A status line "M src/main.rs" or "?? notes.txt": its status byte and path.
// The status is the first byte, an ASCII one; the path (after a blank at
// the third, else at the second byte) must pass the path test.
[[nodiscard]] std::optional<std::pair<char, std::string>> parse_simple_status_path(std::string_view line);

// "3 files updated, 0 files merged, 0 files removed, 0 files unresolved" ->
// "3 updated, 0 merged, 0 removed, 0 unresolved"; nullopt unless every
// comma-separated part is such a count.
[[nodiscard]] std::optional<std::string> compact_hg_update_summary_line(std::string_view line);

// Classifies one line of a patch or diff-stat that is not a "diff" header:
// patch headers and "---"/"+++"/"***" headers (time stamp dropped) as Raw,
// "@@" hunk headers as Detail, content lines as Line (the raw line), stat
// lines as Note. Returns whether a record was appended.
bool parse_generic_patch_or_stat_line(std::string_view raw, std::string_view trimmed,
                                      std::vector<VcsRecord>& records);

}  // namespace quellarix::plugins::vcs_hg_plugin::parser
