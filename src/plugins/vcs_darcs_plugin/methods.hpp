// The darcs backend of the version-control plugin: recognition of the darcs
// command an output echoes on its first non-blank line, which steers the
// plugin's choice between its status and log routes.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quellarix::plugins::vcs_darcs_plugin::methods {

// Whether the first non-blank line of `text` echoes a darcs command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased). Always false while the run-route configuration does not
// list "darcs". The body of the output is never looked at.
bool darcs_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names);

// log, record, amend, obliterate, changes.
bool is_darcs_log_block(std::string_view text);
// status, whatsnew.
bool is_darcs_status_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
