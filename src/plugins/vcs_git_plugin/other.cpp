/*
 * Picks a compactor for a block of git output from its first non-blank line, then hands that
 * compactor the whole block. Help forms are settled first; otherwise the parsed command line's
 * first word is looked up in a table of function pointers. When nothing matches, the caller gets a
 * copy of its input. The remaining functions each pair one parser with process_parser, and the
 * table points at them as well as at compactors declared in the included headers.
 */
#include "plugins/vcs_git_plugin/other.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/entry_points.hpp"
#include "plugins/vcs_git_plugin/help_grep_stash.hpp"
#include "plugins/vcs_git_plugin/history.hpp"
#include "plugins/vcs_git_plugin/process.hpp"
#include "plugins/vcs_git_plugin/remote.hpp"
#include "plugins/vcs_git_plugin/worktree.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

namespace text = core::text;
namespace words = core::plugin_config_loader;

namespace {

using TextCompactor = std::string (*)(std::string_view text);

// The subcommands the dispatcher serves; every other one keeps its block.
constexpr std::array<std::pair<std::string_view, TextCompactor>, 16> kSubcommands = {{
    {"rm", compact_git_rm_for_ai},
    {"tag", compact_git_tag_for_ai},
    {"push", compact_git_push_for_ai},
    {"pull", compact_git_pull_for_ai},
    {"grep", compact_git_grep_for_ai},
    {"blame", compact_git_blame_for_ai},
    {"stash", compact_git_stash_for_ai},
    {"fetch", compact_git_fetch_for_ai},
    {"revert", compact_git_revert_for_ai},
    {"branch", compact_git_branch_for_ai},
    {"remote", compact_git_remote_for_ai},
    {"bisect", compact_git_bisect_for_ai},
    {"rebase", compact_git_rebase_for_ai},
    {"worktree", compact_git_worktree_for_ai},
    {"submodule", compact_git_submodule_for_ai},
    {"cherry-pick", compact_git_cherry_pick_for_ai},
}};

// Expects input already in lower case, which is how "GIT --HELP" gets matched. The bare forms must
// match in full, while "git help" is a prefix test, so "git help rebase" counts too.
bool is_help_command(std::string_view lowered) {
  return lowered == "git" || lowered == "git -h" || lowered == "git --help" || lowered.starts_with("git help");
}

}  // namespace

std::string compact_git_other_for_ai(std::string_view text, words::RouteCapabilities capabilities) {
  const std::string_view command = text::trim(first_non_empty_line(text));
  if (is_help_command(text::ascii_lower(command))) return compact_git_help_for_ai(text);
  const std::optional<words::VcsCommandWords> parsed = words::parse_vcs_command_words_from_line(command, capabilities);
  if (!parsed || parsed->keyword != "git") return std::string(text);
  // The emptiness test has to come first, since front() needs at least one word. The flag tests
  // then cover a leading "-h" or "--help" with more words after it, which the exact comparisons in
  // is_help_command let through.
  if (parsed->words.empty() || parsed->words.front() == "-h" || parsed->words.front() == "--help") {
    return compact_git_help_for_ai(text);
  }
  // The match is exact and case-sensitive, and words after the first play no part in it.
  for (const auto& [subcommand, compact] : kSubcommands) {
    if (parsed->words.front() == subcommand) return compact(text);
  }
  return std::string(text);
}

std::string compact_git_tag_for_ai(std::string_view text) { return process_parser(text, parser::GitTagParser{}); }
std::string compact_git_push_for_ai(std::string_view text) { return process_parser(text, parser::GitPushParser{}); }
std::string compact_git_pull_for_ai(std::string_view text) { return process_parser(text, parser::GitPullParser{}); }
std::string compact_git_fetch_for_ai(std::string_view text) { return process_parser(text, parser::GitFetchParser{}); }
std::string compact_git_branch_for_ai(std::string_view text) {
  return process_parser(text, parser::GitBranchParser{});
}
std::string compact_git_remote_for_ai(std::string_view text) {
  return process_parser(text, parser::GitRemoteParser{});
}
std::string compact_git_submodule_for_ai(std::string_view text) {
  return process_parser(text, parser::GitSubmoduleParser{});
}
std::string compact_git_revert_for_ai(std::string_view text) {
  return process_parser(text, parser::GitRevertParser{});
}
std::string compact_git_bisect_for_ai(std::string_view text) {
  return process_parser(text, parser::GitBisectParser{});
}
// Also the second step of compact_git_rebase_enhanced. process_parser echoes the first non-blank
// line it is given, so that caller's filtered text must still begin with the command line.
std::string compact_git_rebase_for_ai(std::string_view text) {
  return process_parser(text, parser::GitRebaseParser{});
}
std::string compact_git_cherry_pick_for_ai(std::string_view text) {
  return process_parser(text, parser::GitCherryPickParser{});
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
