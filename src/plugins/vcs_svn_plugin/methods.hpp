// Subversion backend of the version-control plugin: block detectors that tell
// which svn command produced an output. The plugin's router asks them on every
// compression to choose between its pass-through routes and its line path.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/types.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

// A run-route capability list to recognise echoed command lines against.
using RouteCapabilities = std::span<const core::plugin_config_loader::RunRouteCapability>;

// The subcommand of an echoed "svn ..." command line heading the text (its
// first non-blank line, trimmed), lower-cased and past global options, or
// nullopt when that line is no svn command the run-route capabilities know.
// The one-argument form asks the process-wide capabilities.
std::optional<std::string> svn_subcommand_from_raw(std::string_view text);
std::optional<std::string> svn_subcommand_from_raw_with_caps(std::string_view text,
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
// The *_with_caps forms recognise the command line against the given
// capabilities instead of the process-wide ones.
bool is_svn_log_block(std::string_view text);
bool is_svn_info_block(std::string_view text);
bool is_svn_list_block(std::string_view text);
bool is_svn_prop_block(std::string_view text);
bool is_svn_blame_block(std::string_view text);
bool is_svn_status_block(std::string_view text);

bool is_svn_log_block_with_caps(std::string_view text, RouteCapabilities capabilities);
bool is_svn_info_block_with_caps(std::string_view text, RouteCapabilities capabilities);
bool is_svn_list_block_with_caps(std::string_view text, RouteCapabilities capabilities);
bool is_svn_prop_block_with_caps(std::string_view text, RouteCapabilities capabilities);
bool is_svn_blame_block_with_caps(std::string_view text, RouteCapabilities capabilities);
bool is_svn_status_block_with_caps(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
