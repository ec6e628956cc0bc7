// The Perforce backend's AI-compact operations: per-command compactors that
// cut p4 output to coded lines ("M://depot/a.c", "SUB:1234", "CH:..."), the
// routers that pick one of them per output, and the pieces they share (the
// narrative-noise filter, the parser runner, the anchor guard).
//
// Every function is pure and never fails; any number of threads may call
// them. A compactor that finds nothing to write returns its input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {

using core::plugin_config_loader::RouteCapabilities;

// ---- Shared pieces ------------------------------------------------------------

// Whether a trimmed line is one of the status sentences p4 prints around
// its file lines ("Change 5 created.", "12 files updated.", ...). The
// compactors drop such a line only when it is no failure line (the kit's
// rule).
[[nodiscard]] bool is_p4_narrative_noise(std::string_view line);

// Runs `parser` and writes its records in the verbose record style; the
// text unchanged when the parser finds nothing.
[[nodiscard]] std::string process_parser(const vcs_plugin::kit::VcsParser& parser,
                                         std::string_view text);

// Puts the text's first non-blank line (trimmed) on top of `result` unless
// the result is empty or starts with it -- also when the result is the text
// itself.
[[nodiscard]] std::string p4_anchor_guard(std::string_view text, std::string result);

// ---- Opened, add/edit/delete, sync, move, copy, submit -----------------------

// The action letter of an opened-file or affected-file line, read from its
// action word (after " - ", else after the depot path): "D", "A", "R" or "M".
[[nodiscard]] char detect_p4_opened_action_from_line(std::string_view line);

[[nodiscard]] std::string compact_p4_opened_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_simple_status(std::string_view text);
[[nodiscard]] std::string compact_p4_add_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_sync_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_move_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_copy_cmd(std::string_view text);
[[nodiscard]] std::string compact_p4_copy_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_submit_cmd(std::string_view text);
// Shelve and submit confirmations share one compactor.
[[nodiscard]] std::string compact_p4_shelve_for_ai(std::string_view text);
[[nodiscard]] inline std::string compact_p4_submit_for_ai(std::string_view text) {
  return compact_p4_shelve_for_ai(text);
}

// ---- Revert, resolve, unshelve (record parsers) ------------------------------

[[nodiscard]] std::string compact_p4_revert_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_resolve_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_unshelve_for_ai(std::string_view text);

// ---- Depot and workspace reports ---------------------------------------------

[[nodiscard]] std::string compact_p4_info_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_where_for_ai(std::string_view text);
// One line per file ("DF:{path} REV:3 HAVE:3 ..."), in input order with the
// lines outside the fields; a message about a file ("//depot/a.c - no such
// file(s).") stays as it stands.
[[nodiscard]] std::string compact_p4_fstat_for_ai(std::string_view text);
// The directories under one "root: " line when that is strictly shorter.
[[nodiscard]] std::string maybe_factor_p4_dirs_root(std::string_view rendered);
[[nodiscard]] std::string compact_p4_dirs_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_files_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_depot_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_workspaces_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_users_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_labels_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_tag_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_branch_label_for_ai(std::string_view text);
// Long directory prefixes shared by two or more of the text's paths named
// "$P1", "$P2", ...; the names and their prefixes are listed in a "paths: "
// block line below the text, so the text reads (and restores) on its own.
[[nodiscard]] std::string compress_depot_paths(std::string_view text);

// ---- Changes, filelog, diffs, describe ---------------------------------------

// (date, rest) of a change header's tail: the date after "on " without "/",
// the time of day dropped.
[[nodiscard]] std::pair<std::string, std::string> extract_change_field_on(std::string_view text);
// (user, rest): the user after "by ", its client name dropped.
[[nodiscard]] std::pair<std::string, std::string> extract_change_field_by(std::string_view text);

[[nodiscard]] std::string compact_p4_changes_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_filelog_for_ai(std::string_view text);
// "DIFF:<path>" / "DIFF2:..." for a "==== ... ====" header; nullopt otherwise.
[[nodiscard]] std::optional<std::string> compact_p4_diff_head(std::string_view line);
[[nodiscard]] std::string compact_p4_context_diff_for_ai(std::string_view text);
[[nodiscard]] std::string compact_p4_describe_for_ai(std::string_view text);

// ---- Routers ------------------------------------------------------------------

// The generic fallback: the echoed command, diff heads compacted, noise and
// "---"/"+++" lines dropped.
[[nodiscard]] std::string compact_p4_generic(std::string_view text);

// One compactor per output, chosen by asking the block detectors in a fixed
// order (several can hold for one text); the fallback when none does.
[[nodiscard]] std::string compact_p4_other_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_p4_status_for_ai(std::string_view text, RouteCapabilities capabilities);
[[nodiscard]] std::string compact_p4_log_family_for_ai(std::string_view text,
                                                       RouteCapabilities capabilities);

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
