// The Perforce backend of the version-control plugin: it tells which p4
// command produced an output -- from the echoed command line, or failing
// that from the shape of the lines that command prints.
#pragma once

#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a p4 command whose
// subcommand is exactly `name` (lower case; subcommands arrive lower-cased),
// as `capabilities` (the call's run-route capabilities) recognise it. Always
// false while they do not list "p4".
[[nodiscard]] bool p4_subcommand_is(std::string_view text, std::string_view name,
                                    RouteCapabilities capabilities);

// Block detectors: each is true when the output echoes its own p4
// subcommand, or when some line has the shape that subcommand prints. Lines
// are trimmed of Unicode white space; comparisons are case-sensitive unless
// noted. None of them fails; an empty text is no block. The subcommand is
// read as p4_subcommand_is reads it.
// "... - added for add"
[[nodiscard]] bool is_p4_add_block(std::string_view text, RouteCapabilities capabilities);
// "... - opened for edit"
[[nodiscard]] bool is_p4_edit_block(std::string_view text, RouteCapabilities capabilities);
// "... - deleted for delete"
[[nodiscard]] bool is_p4_delete_block(std::string_view text, RouteCapabilities capabilities);
// "... - reverted"
[[nodiscard]] bool is_p4_revert_block(std::string_view text, RouteCapabilities capabilities);
// "Tag ... marked on ..."
[[nodiscard]] bool is_p4_tag_block(std::string_view text, RouteCapabilities capabilities);
// "//... -> ..."
[[nodiscard]] bool is_p4_copy_block(std::string_view text, RouteCapabilities capabilities);
// "//...#... - ..."
[[nodiscard]] bool is_p4_files_block(std::string_view text, RouteCapabilities capabilities);
// "... depotFile"
[[nodiscard]] bool is_p4_fstat_block(std::string_view text, RouteCapabilities capabilities);
// "Label ..." holding "by"
[[nodiscard]] bool is_p4_labels_block(std::string_view text, RouteCapabilities capabilities);
// "Change ... on ... by ..."
[[nodiscard]] bool is_p4_changes_block(std::string_view text, RouteCapabilities capabilities);
// "... #... change ..."
[[nodiscard]] bool is_p4_filelog_block(std::string_view text, RouteCapabilities capabilities);
// "//... - resolved using ..." or "- skipped"
[[nodiscard]] bool is_p4_resolve_block(std::string_view text, RouteCapabilities capabilities);
// " - moved from ", any case
[[nodiscard]] bool is_p4_move_block(std::string_view text, RouteCapabilities capabilities);
// "User name:", "Client name:", "Server address:"
[[nodiscard]] bool is_p4_info_block(std::string_view text, RouteCapabilities capabilities);
// "//...#... edit|add|delete ..."
[[nodiscard]] bool is_p4_opened_block(std::string_view text, RouteCapabilities capabilities);
// "sync completed", "- updated|added|deleted"
[[nodiscard]] bool is_p4_sync_block(std::string_view text, RouteCapabilities capabilities);
// "shelve change", any case
[[nodiscard]] bool is_p4_shelve_block(std::string_view text, RouteCapabilities capabilities);
// "unshelved change", "unshelve of change"
[[nodiscard]] bool is_p4_unshelve_block(std::string_view text, RouteCapabilities capabilities);
// No subcommand test: " -dc" anywhere (any case), or a separator line of
// five or more "*".
[[nodiscard]] bool is_p4_context_diff_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
