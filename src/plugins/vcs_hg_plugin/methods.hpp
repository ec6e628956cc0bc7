// Mercurial backend of the version-control plugin: block detectors that tell
// which hg command produced an output. The plugin's router asks them on every
// compression to pick a route; the *_like_block detectors serve the log-family
// compaction only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// The first line that is not blank (White_Space only), whole: unlike the
// other backends' copies this one keeps the line's leading white space.
// "" when every line is blank.
std::string_view first_non_empty_line(std::string_view text);

// The subcommand of an echoed "hg ..." command line heading the text (its
// first non-blank line, trimmed), lower-cased and past global options, or
// nullopt when that line is no hg command `capabilities` know.
[[nodiscard]] std::optional<std::string> hg_subcommand_from_raw(std::string_view text,
                                                                RouteCapabilities capabilities);

// Subcommand detectors. Each is true when the echoed subcommand is one of
// its words; otherwise it decides on a cue in the text, ASCII case ignored:
//   log       "log"        or the text contains "changeset:"
//   diff      "diff"       or the text contains "diff -r "
//   heads     "heads"      or the text begins with "changeset:"
//   parents   "parents"    or the text begins with "changeset:"
//   incoming  "incoming"   or the text contains "comparing with "
//   outgoing  "outgoing"   or the text contains "searching for changes"
//   other     "copy", "move", "purge", "paths", "verify", "config",
//             "archive", "identify", "summarize", "transplant"; no cue
// Status is true for "st", "status", "update", "summary", "summarize", or a
// text whose first two bytes are "m ", "a " or "? ", but only while the
// diff detector is false for the same text.
// The command line is recognised against `capabilities`: the call's
// run-route capabilities.
[[nodiscard]] bool is_hg_log_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_diff_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_heads_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_parents_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_status_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_incoming_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_outgoing_block(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool is_hg_other_like_block(std::string_view text, RouteCapabilities capabilities);

// Cue detectors: no command line involved; true when the text contains one
// of the phrases anywhere (across line breaks too), ASCII case ignored.
//   merge     "merging with ", "auto-merging ", "merge completed"
//   rollback  "rollback completed", "rolling back to "
//   backout   "backing out changeset ", "backed out changeset "
//   shelve    "shelved as "
//   phase     " (public)", " (draft)"
//   tag       "tag '"
bool is_hg_merge_like_block(std::string_view text);
bool is_hg_rollback_like_block(std::string_view text);
bool is_hg_backout_like_block(std::string_view text);
bool is_hg_shelve_like_block(std::string_view text);
bool is_hg_phase_like_block(std::string_view text);
bool is_hg_tag_like_block(std::string_view text);

// True when a trimmed line, other than blank ones and an echoed "hg bookmarks"
// (any case), begins with "*" or contains " @ ".
bool is_hg_bookmarks_like_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_hg_plugin::methods
