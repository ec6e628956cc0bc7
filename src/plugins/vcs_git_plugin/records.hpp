// The git backend's record lines: how the git parsers' records read in the
// AI-compact mode, and the two normalisations that the display and the
// history parsers share (author to an owner handle, git's date to a sortable
// one). Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

using vcs_plugin::kit::VcsRecord;

// Appends the record's git form to `out` ("BR:{}", "[{tag}] {text}",
// "OW:@{handle}", "DT:{date}", "CH:{first 10 of the hash}", a commit as
// "CH:{} OW:@{} DT:{} CM:{}"). A kit `RecordDisplay`.
void display_git_record(const VcsRecord& record, std::string& out);

// The owner handle of an author text: the local part of the address in
// angle brackets ("Jane Roe <jroe@x.org>" -> "jroe"), the bracketed text
// when it has no "@", else the text itself; leading "Author:" words and
// surrounding white space removed.
[[nodiscard]] std::string extract_author_local(std::string_view text);

// Git's default date ("Mon Jan 15 14:30:00 2024 +0100", or month first) as
// "2024-01-15 14:30:00"; any other text trimmed (leading "Date:" removed).
[[nodiscard]] std::string normalize_git_datetime(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::parser
