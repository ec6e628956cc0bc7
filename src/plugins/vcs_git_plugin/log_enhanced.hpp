// The git backend's entry for history output (git log and its relatives):
// long graph logs and reflogs are summarised before the log parser folds each
// commit into one line, and the result is never longer than the block.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::vcs_git_plugin::methods {

// A command line holding "--graph" takes the graph pre-pass, else one
// holding "reflog" the reflog pre-pass; then `compact_git_log_for_ai`. The
// block itself when the result would be longer.
[[nodiscard]] std::string compact_git_log_enhanced(std::string_view text);

// The command line, then each graph line without its leading graph glyphs
// (lines of one word and connector lines go); from 11 entries on, a
// "[GRAPH] n commits" line, the first 10 and a count of the rest. Of the
// lines off the graph only the failure lines (the backend kit's rule) stay,
// in their places. The block unchanged when it holds no graph entry.
[[nodiscard]] std::string compress_log_graph(std::string_view text);

// Above 20 "HEAD@{" entries: the command line, a "[REFLOG] n entries" line
// and the first 20 entries, with the failure lines in their places.
// Otherwise the block unchanged.
[[nodiscard]] std::string compress_reflog(std::string_view text);

// The log parser's lines without comment lines and bare "git tag" command
// lines, trimmed; the block unchanged when the parser recognises nothing.
[[nodiscard]] std::string compact_git_log_for_ai(std::string_view text);

// Every line but those whose trimmed form starts with "#", each with a line
// feed; the text unchanged when nothing is left.
[[nodiscard]] std::string compact_git_rebase_todo_for_ai(std::string_view text);

// Every line but those that read "git tag" alone (any case), each with a
// line feed; the text unchanged when nothing is left.
[[nodiscard]] std::string compact_redundant_git_tag_commands_for_ai(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
