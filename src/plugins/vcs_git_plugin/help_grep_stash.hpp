// Three small line compactors the git subcommand dispatcher reaches: git's
// help and usage texts, git grep output and git stash output (with its own
// summary of stash listings). Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::vcs_git_plugin::methods {

// Runs of blank lines become one empty line, a "usage:" line takes up the
// "[...]" and "<...>" lines that continue it, blank-indented lines lose their
// column spacing, trailing white space goes. May give the empty text.
[[nodiscard]] std::string compact_git_help_for_ai(std::string_view text);

// The command line once, trimmed, on top; blank lines go; every match line
// stays as git printed it. The block unchanged when nothing is left.
[[nodiscard]] std::string compact_git_grep_for_ai(std::string_view text);

// A stash listing by `compact_git_stash_list_for_ai`, any other stash
// output by the stash parser.
[[nodiscard]] std::string compact_git_stash_for_ai(std::string_view text);

// Some line reads "git stash list" alone (ASCII case ignored).
[[nodiscard]] bool is_git_stash_list(std::string_view text);

// "git stash list", then each entry without its "stash@{n}:" reference (the
// order of the lines gives the index), trimmed.
[[nodiscard]] std::string compact_git_stash_list_for_ai(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
