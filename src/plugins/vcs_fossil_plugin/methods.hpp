// The Fossil backend of the version-control plugin: recognition of the
// fossil command an output echoes on its first non-blank line, which steers
// the plugin's choice between its status and log routes.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quellarix::plugins::vcs_fossil_plugin::methods {

// Whether the first non-blank line of `text` echoes a fossil command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased). Always false while the run-route configuration does not
// list "fossil". The body of the output is never looked at.
bool fossil_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names);

// log, timeline, undo, stash, merge, sync.
bool is_fossil_log_block(std::string_view text);
// status, changes.
bool is_fossil_status_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
