// The CVS backend of the version-control plugin: recognition of the cvs
// command an output echoes on its first non-blank line, which steers the
// plugin's choice between its status, log and later routes.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a cvs command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "cvs". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool cvs_subcommand_is(std::string_view text,
                                     std::initializer_list<std::string_view> names,
                                     RouteCapabilities capabilities);

// status, update, edit.
[[nodiscard]] bool is_cvs_status_block(std::string_view text, RouteCapabilities capabilities);
// log, commit, history, tag, annotate.
[[nodiscard]] bool is_cvs_log_block(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
