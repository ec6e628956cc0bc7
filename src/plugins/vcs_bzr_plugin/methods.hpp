// The Bazaar backend of the version-control plugin: recognition of the bzr
// command an output echoes on its first non-blank line, which steers the
// plugin's choice of route and the backend's clean-state marker.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quellarix::plugins::vcs_bzr_plugin::methods {

// Whether the first non-blank line of `text` echoes a bzr command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased). Always false while the run-route configuration does not
// list "bzr". The body of the output is never looked at.
bool bzr_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names);

// status, st, resolve.
bool is_bzr_status_block(std::string_view text);
// log, pull, push, merge, branch, commit.
bool is_bzr_log_block(std::string_view text);
// Whether an output that compacts to its command line alone is marked
// clean: st, status, resolve -- the status commands, so it agrees with
// is_bzr_status_block on every input.
bool should_append_bzr_clean_marker(std::string_view text);

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
