// The CVS backend of the version-control plugin: recognition of the cvs
// command an output echoes on its first non-blank line, which steers the
// plugin's choice between its status, log and later routes.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quellarix::plugins::vcs_cvs_plugin::methods {

// Whether the first non-blank line of `text` echoes a cvs command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased). Always false while the run-route configuration does not
// list "cvs". The body of the output is never looked at.
bool cvs_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names);

// status, update, edit.
bool is_cvs_status_block(std::string_view text);
// log, commit, history, tag, annotate.
bool is_cvs_log_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
