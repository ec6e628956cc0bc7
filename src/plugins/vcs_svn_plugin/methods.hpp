// Subversion backend of the version-control plugin: block detectors that tell
// which svn command produced an output. The plugin's router asks them on every
// compression to choose between its pass-through routes and its line path.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// The subcommand of an echoed "svn ..." command line heading the text (its
// first non-blank line, trimmed), lower-cased and past global options, or
// nullopt when that line is no svn command `capabilities` know.
[[nodiscard]] std::optional<std::string> svn_subcommand_from_raw(std::string_view text,
                                                                 RouteCapabilities capabilities);

// Each detector is true when the echoed subcommand is one of its words, and
// otherwise when any one line shows its cue (case-sensitive):
//   log     log merge commit switch import propset relocate;
//           trimmed line starts with "r" and contains " | "
//   info    info; line starts (after leading white space) with "Path: ",
//           "URL: ", "Relative URL: " or "Repository Root: "
//   list    list; trimmed non-empty line ends with "/", or has five or more
//           words of which the first is ASCII digits only
//   prop    proplist propget; line starts (after leading white space) with
//           "Properties on "
//   blame   blame; line (after leading white space) holds white space and
//           what stands before it is "-" or ASCII digits only
//   status  st status update switch revert unlock export lock resolve
//           cleanup; no cue: false without one of these subcommands
// The command line is recognised against `capabilities`: the call's
// run-route capabilities.
[[nodiscard]] bool is_svn_log_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_svn_info_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_svn_list_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_svn_prop_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_svn_blame_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_svn_status_block(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
