// The Perforce backend of the version-control plugin: it tells which p4
// command produced an output -- from the echoed command line, or failing
// that from the shape of the lines that command prints.
#pragma once

#include <string_view>

namespace quellarix::plugins::vcs_p4_plugin::methods {

// Whether the first non-blank line of `text` echoes a p4 command whose
// subcommand is exactly `name` (lower case; subcommands arrive lower-cased).
// Always false while the run-route configuration does not list "p4".
bool p4_subcommand_is(std::string_view text, std::string_view name);

// Block detectors: each is true when the output echoes its own p4
// subcommand, or when some line has the shape that subcommand prints. Lines
// are trimmed of Unicode white space; comparisons are case-sensitive unless
// noted. None of them fails; an empty text is no block.

bool is_p4_add_block(std::string_view text);      // "... - added for add"
bool is_p4_edit_block(std::string_view text);     // "... - opened for edit"
bool is_p4_delete_block(std::string_view text);   // "... - deleted for delete"
bool is_p4_revert_block(std::string_view text);   // "... - reverted"
bool is_p4_tag_block(std::string_view text);      // "Tag ... marked on ..."
bool is_p4_copy_block(std::string_view text);     // "//... -> ..."
bool is_p4_files_block(std::string_view text);    // "//...#... - ..."
bool is_p4_fstat_block(std::string_view text);    // "... depotFile"
bool is_p4_labels_block(std::string_view text);   // "Label ..." holding "by"
bool is_p4_changes_block(std::string_view text);  // "Change ... on ... by ..."
bool is_p4_filelog_block(std::string_view text);  // "... #... change ..."
bool is_p4_resolve_block(std::string_view text);  // "//... - resolved using ..." or "- skipped"
bool is_p4_move_block(std::string_view text);     // " - moved from ", any case
bool is_p4_info_block(std::string_view text);     // "User name:", "Client name:", "Server address:"
bool is_p4_opened_block(std::string_view text);   // "//...#... edit|add|delete ..."
bool is_p4_sync_block(std::string_view text);     // "sync completed", "- updated|added|deleted"
bool is_p4_shelve_block(std::string_view text);   // "shelve change", any case
bool is_p4_unshelve_block(std::string_view text);  // "unshelved change", "unshelve of change"
// No subcommand test: " -dc" anywhere (any case), or a separator line of
// five or more "*".
bool is_p4_context_diff_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
