// The Mercurial backend's AI-compact entry points: each runs one hg parser
// over a command output and writes its records one per line under the
// output's opening line; the log-family entry point first picks the parser
// by the detectors. Graft, histedit and shelve-list outputs get a one-line
// bracketed summary instead. Free functions over text: they keep no state,
// never fail, and give a copy of the text when they recognise nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// The parser's records in the hg display, one per line, trimmed, with the
// text's first non-blank line (whole, indentation kept) on top unless the
// records already begin with it. A copy of the text when the parser finds
// nothing or the records write as white space only.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser, std::string_view text);

// process_parser with the parser of the named output.
[[nodiscard]] std::string compact_hg_status_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_diff_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_log_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_heads_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_parents_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_incoming_for_ai(std::string_view text);
[[nodiscard]] std::string compact_hg_outgoing_for_ai(std::string_view text);

// The parser of the echoed subcommand: copy, move, purge, paths, verify,
// config, archive, identify, summarize or transplant; any other subcommand
// (or none) gives a copy of the text.
[[nodiscard]] std::string compact_hg_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// The log route's output, whatever hg command printed it: the first of
// heads, outgoing, incoming, parents, merge, rollback, backout, shelve,
// phase, bookmarks, tag and the other-command detectors that holds picks
// the parser (in that order); otherwise the log parser.
[[nodiscard]] std::string compact_hg_log_family_for_ai(std::string_view text, RouteCapabilities capabilities);

// Summaries. Line one is a header kept as it stands; the result is trimmed.
//  graft:    "[GRAFT] {n} changesets grafted", one line per "grafting " entry
//            and, in their places among them, the failure lines (the
//            backend kit's rule: "abort:", "warning:", conflicts); a copy
//            when nothing was grafted.
//  histedit: "[HISTEDIT] {n} changesets (interactive mode, help suppressed)"
//            above the action lines when the help block was there; blank
//            and "#" lines always go (a copy when nothing else is left): the
//            help's comments explain the actions and report nothing.
//  shelve:   "[SHELVE] {n} shelves (first 5 shown, {n-5} omitted)" and the
//            first five entries, with every failure line in its place, for
//            six entries or more; else a copy.
[[nodiscard]] std::string compress_graft(std::string_view text);
[[nodiscard]] std::string compress_histedit(std::string_view text);
[[nodiscard]] std::string compress_shelve_list(std::string_view text);

// The summaries, kept only when not longer than the text. The shelve entry
// summarises a "--list"/"-l" output and runs the shelve parser otherwise.
[[nodiscard]] std::string compact_hg_graft_enhanced(std::string_view text);
[[nodiscard]] std::string compact_hg_histedit_enhanced(std::string_view text);
[[nodiscard]] std::string compact_hg_shelve_enhanced(std::string_view text);

}  // namespace quellarix::plugins::vcs_hg_plugin::methods
