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
[[nodiscard]] bool echoes_or_looks_like_p4_add(std::string_view text, RouteCapabilities capabilities);
// "... - opened for edit"
[[nodiscard]] bool echoes_or_looks_like_p4_edit(std::string_view text, RouteCapabilities capabilities);
// "... - deleted for delete"
[[nodiscard]] bool echoes_or_looks_like_p4_delete(std::string_view text, RouteCapabilities capabilities);
// "... - reverted"
[[nodiscard]] bool echoes_or_looks_like_p4_revert(std::string_view text, RouteCapabilities capabilities);
// "Tag ... marked on ..."
[[nodiscard]] bool echoes_or_looks_like_p4_tag(std::string_view text, RouteCapabilities capabilities);
// "//... -> ..."
[[nodiscard]] bool echoes_or_looks_like_p4_copy(std::string_view text, RouteCapabilities capabilities);
// "//...#... - ..."
[[nodiscard]] bool echoes_or_looks_like_p4_files(std::string_view text, RouteCapabilities capabilities);
// "... depotFile"
[[nodiscard]] bool echoes_or_looks_like_p4_fstat(std::string_view text, RouteCapabilities capabilities);
// "Label ..." holding "by"
[[nodiscard]] bool echoes_or_looks_like_p4_labels(std::string_view text, RouteCapabilities capabilities);
// "Change ... on ... by ..."
[[nodiscard]] bool echoes_or_looks_like_p4_changes(std::string_view text, RouteCapabilities capabilities);
// "... #... change ..."
[[nodiscard]] bool echoes_or_looks_like_p4_filelog(std::string_view text, RouteCapabilities capabilities);
// "//... - resolved using ..." or "- skipped"
[[nodiscard]] bool echoes_or_looks_like_p4_resolve(std::string_view text, RouteCapabilities capabilities);
// " - moved from ", any case
[[nodiscard]] bool echoes_or_looks_like_p4_move(std::string_view text, RouteCapabilities capabilities);
// "User name:", "Client name:", "Server address:"
[[nodiscard]] bool echoes_or_looks_like_p4_info(std::string_view text, RouteCapabilities capabilities);
// "//...#... edit|add|delete ..."
[[nodiscard]] bool echoes_or_looks_like_p4_opened(std::string_view text, RouteCapabilities capabilities);
// "sync completed", "- updated|added|deleted"
[[nodiscard]] bool echoes_or_looks_like_p4_sync(std::string_view text, RouteCapabilities capabilities);
// "shelve change", any case
[[nodiscard]] bool echoes_or_looks_like_p4_shelve(std::string_view text, RouteCapabilities capabilities);
// "unshelved change", "unshelve of change"
[[nodiscard]] bool echoes_or_looks_like_p4_unshelve(std::string_view text, RouteCapabilities capabilities);
// No subcommand test: " -dc" anywhere (any case), or a separator line of
// five or more "*".
[[nodiscard]] bool looks_like_p4_context_diff(std::string_view text);

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
