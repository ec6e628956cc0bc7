// The git backend's entry for an interactive rebase's instruction list: the
// explanatory comments go, one line states how many commits the list holds,
// and the rebase parser reads the rest. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::vcs_git_plugin::methods {

// `compress_rebase_interactive`, then `compact_git_rebase_for_ai`; the block
// itself when the result would be longer.
[[nodiscard]] std::string compact_git_rebase_enhanced(std::string_view text);

// The command line, then "[REBASE] n commits (interactive mode, help
// suppressed)" when the list's "# Rebase ... (n commands)" comment gives a
// count above 0, then every line that is neither blank nor a comment; the
// whole trimmed.
[[nodiscard]] std::string compress_rebase_interactive(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
