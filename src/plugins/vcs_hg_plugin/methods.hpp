// Mercurial backend of the version-control plugin: block detectors that tell
// which hg command produced an output. The plugin's router asks them on every
// compression to pick a route; the text-only looks_like_hg_* detectors serve
// the log-family compaction only.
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

// Command-or-cue detectors. Each is true when the echoed subcommand is one
// of its words, and otherwise when the text shows its cue, ASCII case ignored:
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
[[nodiscard]] bool echoes_or_looks_like_hg_log(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_diff(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_heads(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_parents(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_status(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_incoming(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_or_looks_like_hg_outgoing(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] bool echoes_hg_other(std::string_view text, RouteCapabilities capabilities);

// Cue detectors: no command line involved; true when the text contains one
// of the phrases anywhere (across line breaks too), ASCII case ignored.
//   merge     "merging with ", "auto-merging ", "merge completed"
//   rollback  "rollback completed", "rolling back to "
//   backout   "backing out changeset ", "backed out changeset "
//   shelve    "shelved as "
//   phase     " (public)", " (draft)"
//   tag       "tag '"
bool looks_like_hg_merge(std::string_view text);
bool looks_like_hg_rollback(std::string_view text);
bool looks_like_hg_backout(std::string_view text);
bool looks_like_hg_shelve(std::string_view text);
bool looks_like_hg_phase(std::string_view text);
bool looks_like_hg_tag(std::string_view text);

// True when a trimmed line, other than blank ones and an echoed "hg bookmarks"
// (any case), begins with "*" or contains " @ ".
bool looks_like_hg_bookmarks(std::string_view text);

}  // namespace quellarix::plugins::vcs_hg_plugin::methods
