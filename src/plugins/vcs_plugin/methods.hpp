// The version-control plugin's building blocks, each a pure function of its
// text: recognition of the echoed command line, the generic line path's
// per-line rewrites, the content detectors the classifier and the router ask,
// and the two finishing steps of a route's output.
//
// Lines, wherever these speak of them, are core::text::split_lines pieces; a
// line is blank when it holds only White_Space. "Contains" tests run on an
// ASCII-lower-cased copy of the text with lower-case needles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dictionary_engine/engine.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_plugin::methods {

// ---- Command-line recognition ---------------------------------------------
// `routes` is the call's view of the run-route capabilities wherever it is
// asked for.

// The first non-blank line without its leading White_Space (trailing
// white space, a second "\r" included, stays); empty when there is none.
std::string_view first_non_empty_line(std::string_view text);
// Shell-style words of one line (the command-word splitter of the route
// capabilities); nullopt when a quote is left open or no word results, which
// every caller treats alike: the line names no tool.
std::optional<std::vector<std::string>> parse_command_line_tokens(std::string_view line);
// Surrounding double quotes dropped, the last "/" component, ASCII lower
// case, one program suffix (".exe", ".cmd", ".bat", ".com", ".ps1") removed.
std::string normalize_command_keyword(std::string_view word);
// An alias of the route capability first, then the tool keys and names.
std::optional<VcsTool> vcs_tool_from_keyword(std::string_view word, const VcsRouteContext& routes);
// The first non-blank line as an echoed command: byte-order marks at its
// very start, a trailing "\r", then White_Space at both ends removed.
std::string_view explicit_command_line(std::string_view text);
// The normalized keyword of a line's first shell-style word; nullopt when
// the line splits into no words.
std::optional<std::string> first_command_keyword(std::string_view line);
// The first of parse_command_line_tokens' words, without building the
// others; nothing where that split gives nothing.
std::optional<std::string> first_command_word(std::string_view line);
// The same word as a view: into `line` where it can be, else into `storage`.
std::optional<std::string_view> first_command_word_view(std::string_view line, std::string& storage);
// first_command_keyword's keyword as a view (into `line` or `storage`), its
// case left as the line has it: for questions that ignore case.
std::optional<std::string_view> first_command_keyword_view(std::string_view line, std::string& storage);
// The tool the first word of the first non-blank line names.
std::optional<VcsTool> infer_tool_from_explicit_command(std::string_view text,
                                                        const VcsRouteContext& routes);
// The first non-blank line as a command, when a "vcs" capability knows it.
std::optional<ParsedCommand> parse_command_from_raw(std::string_view text,
                                                    const VcsRouteContext& routes);
bool command_is(std::string_view text, std::string_view tool, std::string_view subcommand,
                const VcsRouteContext& routes);
bool command_tool_is(std::string_view text, std::string_view tool, const VcsRouteContext& routes);
// A git command with this subcommand whose first argument is `arg`.
bool command_first_arg_is(std::string_view text, std::string_view subcommand, std::string_view arg,
                          const VcsRouteContext& routes);

// ---- Generic line path -------------------------------------------------------

// What the leading-whitespace rules know about the output read so far.
struct WsContext {
  bool python_file = false;  // the last diff file header named a .py/.pyi file
  bool diff_seen = false;    // a diff header went by
};

// The light compaction: a "$VCS <tool>" header when the tool is known, then
// every line with its leading white space shortened, runs of blank lines
// capped and paths turned into dictionary references, each line ending in
// one "\n". Non-blank lines are never dropped, merged or reordered.
std::string compact_generic_lines(std::string_view text, std::optional<VcsTool> tool,
                                  const VcsSettings& settings,
                                  const core::dictionary_engine::DictionaryEngine& dict);

bool looks_like_vcs_path(std::string_view token);
// The first path token of a text (a double-quoted one with its escapes
// resolved) and the bytes it used; nullopt when there is none.
std::optional<std::pair<std::string, size_t>> parse_git_path_token(std::string_view text);
void update_ws_context_from_line(std::string_view line, WsContext& context);
std::string compact_leading_ws_with_language_guard(std::string_view line, bool python_file);

// ---- Content detectors --------------------------------------------------------
// Each reads the text alone (a needle naming the command counts as text);
// the backends' detectors that read the echoed command line live with them.

// Lines that, trimmed, start with one of the prefixes; true once `min_count`
// lines did.
bool has_prefixed_lines(std::string_view text, std::span<const std::string_view> prefixes,
                        size_t min_count);
bool looks_like_git_name_status_line(std::string_view line);
bool looks_like_git_name_only_or_status(std::string_view text);

bool looks_like_git_status(std::string_view text);
bool looks_like_git_status_fragment(std::string_view text);
bool looks_like_git_diff(std::string_view text);
bool looks_like_git_show(std::string_view text);
bool looks_like_git_log(std::string_view text);
bool looks_like_svn_log(std::string_view text);
bool looks_like_svn_diff(std::string_view text);
bool looks_like_svn_info(std::string_view text);
bool looks_like_svn_list(std::string_view text);
bool looks_like_svn_prop(std::string_view text);
bool looks_like_svn_blame(std::string_view text);
bool looks_like_svn_status(std::string_view text);
bool looks_like_hg_log(std::string_view text);
bool looks_like_hg_diff(std::string_view text);
bool looks_like_hg_status(std::string_view text);
bool looks_like_p4_changes(std::string_view text);
bool looks_like_p4_describe(std::string_view text);
bool looks_like_p4_labels(std::string_view text);
bool looks_like_p4_fstat(std::string_view text);
bool looks_like_p4_where(std::string_view text);
bool looks_like_p4_info(std::string_view text);
bool looks_like_p4_dirs(std::string_view text);
bool looks_like_p4_opened(std::string_view text);
bool looks_like_cvs_log(std::string_view text);
bool looks_like_cvs_diff(std::string_view text);
bool looks_like_cvs_status(std::string_view text);
bool looks_like_bzr_log(std::string_view text);
bool looks_like_bzr_diff(std::string_view text);
bool looks_like_bzr_status(std::string_view text);
bool looks_like_fossil_log(std::string_view text);
bool looks_like_fossil_diff(std::string_view text);
bool looks_like_fossil_status(std::string_view text);
bool looks_like_darcs_log(std::string_view text);
bool looks_like_darcs_diff(std::string_view text);
// False for an echoed "darcs log" or "darcs changes", whatever follows.
bool looks_like_darcs_status(std::string_view text, const VcsRouteContext& routes);

// ---- Classification helpers ------------------------------------------------------

// How many of `words` stand in the lower-cased text as " w ", " w\n" or
// "\nw " (each word counted once). The count stops at `enough`: a caller
// whose answer no longer changes past it is spared the rest of the text.
size_t command_hits(std::string_view lower_text, std::span<const std::string> words,
                    size_t enough = SIZE_MAX);

// ---- Output finishing -------------------------------------------------------------

// The echoed command line the text opens with (its first non-blank line when
// that names a tool), without leading white space and trailing "\r".
std::optional<std::string_view> first_explicit_command_line(std::string_view text,
                                                            const VcsRouteContext& routes);
// Same words, ignoring ASCII case and runs of white space.
bool command_lines_equivalent(std::string_view a, std::string_view b);
// Same first word and, with two words or more, the same second word.
bool command_lines_share_verb(std::string_view a, std::string_view b);
// Puts the input's echoed command line on top of an output that lost it.
std::string ensure_explicit_command_header(std::string_view raw, std::string output,
                                           const VcsRouteContext& routes);
// Makes the output end in "\n" exactly when the input did.
std::string align_trailing_newline_with_raw(std::string_view raw, std::string output);

}  // namespace quellarix::plugins::vcs_plugin::methods
