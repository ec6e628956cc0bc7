// The git backend's entry for "git worktree list": one row per working tree
// with single blanks between its columns, and the directories' shared
// leading part named once as $P0. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::vcs_git_plugin::methods {

// "git worktree list", then "[paths] $P0={prefix}" and rows "$P0{rest of the
// directory} {head and branch}" when the directories share at least 8 bytes
// ending where each continues with "-", "/", "\" or "_" (or ends); else the
// rows with their directories whole. The block itself when that would be
// longer; the block trimmed when it holds no row.
[[nodiscard]] std::string compact_git_worktree_for_ai(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
