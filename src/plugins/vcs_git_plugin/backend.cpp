#include "plugins/vcs_git_plugin/backend.hpp"

#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_git_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// A dry-run clean lists the files it would remove; a rebase or bisect in
// progress prints a status of its own but is history work.
bool status_block(const BackendCall& call) {
  if (call.command_is("git", "clean")) return true;
  if (call.command_is_one_of("git", {"rebase", "bisect"})) return false;
  return shapes::is_git_status_block(call.text()) || shapes::is_git_status_fragment(call.text());
}

bool log_block(const BackendCall& call) {
  return call.command_is_one_of("git", {"pull", "push", "fetch", "submodule", "bisect", "tag",
                                        "cherry-pick", "revert", "reset", "merge", "stash", "log",
                                        "rebase"}) ||
         shapes::is_git_log_block(call.text());
}

bool other_block(const BackendCall& call) {
  return call.command_is_one_of("git", {"worktree", "grep", "blame"});
}

constexpr BlockDetector kStatusAndLogShapes[] = {on_text<shapes::is_git_status_fragment>,
                                                 on_text<shapes::is_git_log_block>};
constexpr ContentCue kCues[] = {{8, kStatusAndLogShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "git",
    .routes = {.status = status_block,
               .diff = on_text<shapes::is_git_diff_block>,
               .log = log_block,
               .other = other_block},
    .show = on_text<shapes::is_git_show_block>,
    .name_listing = on_text<shapes::is_git_name_only_or_status_block>,
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_git_plugin
