// The Bazaar backend of the version-control plugin: recognition of the bzr
// command an output echoes on its first non-blank line, which steers the
// plugin's choice of route and the backend's clean-state marker.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a bzr command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "bzr". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool bzr_subcommand_is(std::string_view text,
                                     std::initializer_list<std::string_view> names,
                                     RouteCapabilities capabilities);

// status, st, resolve.
[[nodiscard]] bool is_bzr_status_block(std::string_view text, RouteCapabilities capabilities);
// log, pull, push, merge, branch, commit.
[[nodiscard]] bool is_bzr_log_block(std::string_view text, RouteCapabilities capabilities);
// Whether an output that compacts to its command line alone is marked
// clean: st, status, resolve -- the status commands, so it agrees with
// is_bzr_status_block on every input.
[[nodiscard]] bool should_append_bzr_clean_marker(std::string_view text,
                                                  RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
