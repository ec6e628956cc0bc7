// The finishing passes of the version-control plugin's AI-compact mode: the
// rewrites every route body runs over a backend's text before the common end
// (acknowledgement lines, the line-by-line text pass, byte sizes, date-times,
// the inline path dictionary, revision markers). Each is a pure function of
// its arguments; the compiled patterns are process-wide and read-only, so
// every function here may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/dictionary_engine/engine.hpp"
#include "core/path_optimizer/options.hpp"
#include "plugins/vcs_plugin/route.hpp"
#include "plugins/vcs_plugin/settings.hpp"

namespace quellarix::plugins::vcs_plugin::methods {

// ---- Acknowledgement lines ----------------------------------------------------

// `candidate` when it is strictly shorter in bytes than `line`, otherwise a
// copy of `line`.
[[nodiscard]] std::string prefer_shorter_line(std::string_view line, std::string candidate);

// One output line (no line break) with the first matching rule of the
// acknowledgement chain applied: a terse form ("Committed revision 5." ->
// "r5"), the empty text for a line that carries nothing, or the line itself.
// An echoed command line of a tool is left alone unless its second word ends
// in ":" (a tool's own progress line such as "cvs checkout: Updating src").
[[nodiscard]] std::string compact_common_vcs_ack_line(std::string_view line, const VcsRouteContext& routes);

// ---- The text pass ------------------------------------------------------------------

// The AI-compact keep-the-shorter test: `candidate` unless it is longer than
// `input` once both lose their trailing "\n" run and then their trailing "\r"
// run; a copy of `input` otherwise. Only the trimmed lengths count.
[[nodiscard]] std::string prefer_non_expanding(std::string_view input, std::string candidate);

// The two sides of a depot diff pair line ("==== //depot/a.c#3 - /home/u/a.c
// ===="), when both are non-empty and one holds "#".
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parse_p4_diff_pair_marker(std::string_view line);

// Lines of `text` (as the text pass splits them), each kept only when it
// differs from the last kept one (which starts as the empty line), joined by
// "\n" with none at the end.
[[nodiscard]] std::string dedup_adjacent_lines(std::string_view text);

// The line-by-line pass over a route's text: escape sequences, separator rules
// and object-transfer progress go; indentation (and, with
// `normalize_inline_spacing`, inline spacing) shortens outside diff bodies;
// acknowledgement lines are rewritten; blank runs are capped; paths become
// dictionary references; date lines lose their time zone; a repeated remote
// URL line goes; adjacent duplicate lines fold. No line break at the end.
[[nodiscard]] std::string compact_vcs_text_with_paths(const VcsSettings& settings, std::string_view text,
                                                      const core::dictionary_engine::DictionaryEngine& dict,
                                                      bool normalize_inline_spacing, const VcsRouteContext& routes);

// ---- Sizes and date-times -------------------------------------------------------------

// "512B", "1K", "1.5K", "2.0K", "1M" ... "T" for a decimal byte count
// (commas ignored, an optional leading "+"); nullopt for anything else or a
// value beyond 64 bits.
[[nodiscard]] std::optional<std::string> compact_human_size_text(std::string_view number);

// Byte counts in phrases ("2048 bytes"), key-value pairs ("size=2048") and
// JSON members ("\"size\": 2048") in their human form; the key-value forms
// only where that is not longer than the number.
[[nodiscard]] std::string compact_size_mentions_for_text(std::string_view text);

// Every "yyyy-mm-dd hh:mm[:ss]" (separators "-" or "/", "T" or blanks and
// tabs between date and time) as "yyyymmdd hh:mm".
[[nodiscard]] std::string normalize_compact_vcs_conventions(std::string_view text);

// ---- Inline path dictionary ------------------------------------------------------------

// Makes a text whose paths are dictionary references readable on its own:
// references used too rarely are written out, the others listed in one
// "[paths] " line (after the echoed command line, else on top) with depot
// paths below a listed path aliased too; the whole is kept only when it is
// shorter than the text with every listed reference written out.
[[nodiscard]] std::string append_inline_path_dictionary(std::string_view text,
                                                        const core::dictionary_engine::DictionaryEngine& dict,
                                                        const core::path_optimizer::methods::PathDictionaryOptions& options,
                                                        const VcsRouteContext& routes);

// ---- Revision markers ---------------------------------------------------------------------

// The compacted diff text `compacted` with the revision markers of `raw`
// ("revs: a -> b", "old-rev: r", "new-rev: r", "rev: r", change headers)
// that it no longer shows put back below the echoed command line.
[[nodiscard]] std::string restore_diff_markers(std::string_view raw, std::string_view compacted,
                                               const VcsRouteContext& routes);

}  // namespace quellarix::plugins::vcs_plugin::methods
