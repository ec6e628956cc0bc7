// The git backend's subcommand dispatcher and the entry points that are one
// parser run over the block: the echoed command line names the subcommand,
// and its compactor turns the whole block into compact lines. Stateless;
// safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

// The compactor of the subcommand the block's command line names, read
// against `capabilities`: help forms ("git", "git -h", "git --help", "git
// help ...", any case) by the help compactor, rm, tag, push, pull, grep,
// blame, stash, fetch, revert, branch, remote, bisect, rebase, worktree,
// submodule and cherry-pick by their own. The block unchanged for any other
// command, tool or subcommand.
[[nodiscard]] std::string compact_git_other_for_ai(std::string_view text,
                                                   core::plugin_config_loader::RouteCapabilities capabilities);

// Each is `process_parser` over the block with the subcommand's parser.
[[nodiscard]] std::string compact_git_tag_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_push_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_pull_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_fetch_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_branch_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_remote_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_submodule_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_revert_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_bisect_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_rebase_for_ai(std::string_view text);
[[nodiscard]] std::string compact_git_cherry_pick_for_ai(std::string_view text);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
