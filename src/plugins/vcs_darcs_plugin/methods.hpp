// The darcs backend of the version-control plugin: recognition of the darcs
// command an output echoes on its first non-blank line, which steers the
// plugin's choice between its status and log routes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// Whether the first non-blank line of `text` echoes a darcs command whose
// subcommand equals one of `names` exactly (lower case; subcommands arrive
// lower-cased), as `capabilities` (the call's run-route capabilities)
// recognise it. Always false while they do not list "darcs". The body of the
// output is never looked at; the detectors below read the command the same way.
[[nodiscard]] bool darcs_subcommand_is(std::string_view text,
                                       std::initializer_list<std::string_view> names,
                                       RouteCapabilities capabilities);

// log, record, amend, obliterate, changes.
[[nodiscard]] bool echoes_darcs_log(std::string_view text, RouteCapabilities capabilities);
// status, whatsnew.
[[nodiscard]] bool echoes_darcs_status(std::string_view text, RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods

// ---- AI-compact mode --------------------------------------------------------
//
// Each operation takes one whole darcs output (normally headed by its echoed
// command line) and returns its compact text. Stateless; safe on any thread.

namespace quellarix::plugins::vcs_darcs_plugin::methods {

// The parser's records in the verbose record style, one per line, trimmed;
// the text unchanged when the parser finds nothing.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser, std::string_view text);

// Entry points. None turns a non-empty text into the empty text: where the
// compaction leaves nothing, the text comes back unchanged.
//   status   the status parser's records under the echoed command
//   diff     the diff parser's records under the echoed command
//   log      the dispatcher's result under the echoed command
//   other    the dispatcher's result as it stands
[[nodiscard]] std::string compact_darcs_status_for_ai(std::string_view text);
[[nodiscard]] std::string compact_darcs_diff_for_ai(std::string_view text);
[[nodiscard]] std::string compact_darcs_log_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_darcs_log_family_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_darcs_other_for_ai(std::string_view text, RouteCapabilities capabilities);

// Texts under 50 bytes stay as they are. Otherwise the echoed darcs
// subcommand picks a compactor (log and changes: the structured log; status
// and whatsnew; record; amend; obliterate; rebase); any other text takes the
// generic line pass: the first "darcs " line kept, failure lines (the
// kit's rule) marked with "!", noise dropped. No compactor here drops a
// failure line.
[[nodiscard]] std::string compact_darcs_dispatch(std::string_view text, RouteCapabilities capabilities);

// One command line kept, later darcs command lines dropped (those that
// report a failure kept, marked with "!"), "M ./a.c -1 +2" -> "M:./a.c -1 +2".
[[nodiscard]] std::string compact_darcs_status_cmd(std::string_view text);

// Prompts and progress lines dropped; every line of the command kept.
[[nodiscard]] std::string compact_darcs_record_cmd(std::string_view text);
// ... and "Old message:" / "New message:" folded into a last line
// "AMEND:{old}->{new}" when both come (a line without its partner stays).
[[nodiscard]] std::string compact_darcs_amend_cmd(std::string_view text);
// ... and "Removed: 3 patches" (a short alphanumeric head before ": ") -> "D:Removed: 3 patches".
[[nodiscard]] std::string compact_darcs_obliterate_cmd(std::string_view text);
// ... and "Rebasing from:" / "Rebasing to:" folded into "REBASE:{from}->{to}".
[[nodiscard]] std::string compact_darcs_rebase_cmd(std::string_view text);

// darcs log / changes as one line per patch ("CR:{date} OW:@{author}
// @{hash} CM:{name and comment}") with its change lines under it (two
// blanks in front), under the text's first non-blank line; nullopt when the
// text holds no patch.
[[nodiscard]] std::optional<std::string> compact_darcs_log_structured(std::string_view text);

// Prompts, confirmations and progress lines ("Really delete these
// patches? (yes/no)", "yes", "No changes!", "Recording patch ..."), ASCII
// case ignored, on a trimmed line.
[[nodiscard]] bool is_darcs_noise(std::string_view line);

// The candidate when strictly shorter than the input, else the input.
[[nodiscard]] std::string cost_gate(std::string_view input, std::string candidate);

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
