/*
 * Describes git to the version-control plugin as one constant table, kBackend. Its route detectors
 * sort a call into status, diff, log or other work by the command, the shape of the text or both.
 * Each kind of work then has a compactor, and for some subcommands a row naming a parser of their
 * own. The functions keep no state and work only on the call they are given, so the table can be
 * built at compile time.
 */
#include "plugins/vcs_git_plugin/backend.hpp"

#include "plugins/vcs_git_plugin/entry_points.hpp"
#include "plugins/vcs_git_plugin/history.hpp"
#include "plugins/vcs_git_plugin/log_enhanced.hpp"
#include "plugins/vcs_git_plugin/other.hpp"
#include "plugins/vcs_git_plugin/rebase.hpp"
#include "plugins/vcs_git_plugin/remote.hpp"
#include "plugins/vcs_git_plugin/process.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_git_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// A dry-run clean lists the files it would remove; a rebase or bisect in
// progress prints a status of its own but is history work.
bool status_block(const BackendCall& call) {
  // The command decides before the text is looked at. Were the shape tests first, the status text
  // of a running rebase would be claimed here and not by log_block.
  if (call.command_is("git", "clean")) return true;
  if (call.command_is_one_of("git", {"rebase", "bisect"})) return false;
  return shapes::looks_like_git_status(call.text()) || shapes::looks_like_git_status_fragment(call.text());
}

// A listed subcommand counts as log work whatever its text looks like, including the rebase and
// bisect that status_block turns away. Other commands, or a text without a recognised command,
// need the shape of a log. Of the listed ones, fetch, tag and log have no row in kLogRows and are
// left to the compactor of the log operations.
bool log_block(const BackendCall& call) {
  return call.command_is_one_of("git", {"pull", "push", "fetch", "submodule", "bisect", "tag",
                                        "cherry-pick", "revert", "reset", "merge", "stash", "log",
                                        "rebase"}) ||
         shapes::looks_like_git_log(call.text());
}

// There is no shape test here, so such output is claimed only when its command was recognised.
bool other_block(const BackendCall& call) {
  return call.command_is_one_of("git", {"worktree", "grep", "blame"});
}

// ---- AI-compact operations ----

template <class Parser>
std::string parsed_by(const BackendCall& call) {
  // Each parser type gives a plain function of its own, whose address can stand in the constant
  // tables below. The parser is made anew for every call.
  return methods::process_parser(call.text(), Parser{});
}

// Guards the stash row: a bare "git stash" and "git stash pop" pass, "git stash list" does not.
// The empty test must come first, as front() needs an argument.
bool first_arg_is_not_list(const ParsedCommand& command) {
  return command.args.empty() || command.args.front() != "list";
}

// Only the first argument counts: "git rebase -i main" is interactive here, while "git rebase main
// -i" goes to the plain rebase row. That row has no guard and would fit both, so the guarded one
// stands ahead of it.
bool is_interactive(const ParsedCommand& command) {
  return !command.args.empty() && (command.args.front() == "-i" || command.args.front() == "--interactive");
}

// Passes on the capabilities along with the text. It serves the grep and worktree rows and is also
// the compactor for the whole group.
std::string other_subcommand(const BackendCall& call) {
  return methods::compact_git_other_for_ai(call.text(), call.capabilities());
}

constexpr SubcommandParser kStatusRows[] = {
    // A checkout keeps its lines short itself: no path or dictionary steps.
    {"checkout", compact_text<methods::compact_git_checkout_for_ai>, nullptr, FinishingChain::KeepShorter},
    {"restore", parsed_by<parser::GitRestoreParser>},
    {"switch", parsed_by<parser::GitSwitchParser>},
    {"clean", parsed_by<parser::GitCleanParser>},
};
// git stash list reads as a log.
constexpr SubcommandParser kLogRows[] = {
    {"revert", parsed_by<parser::GitRevertParser>},
    {"reset", parsed_by<parser::GitResetParser>},
    {"stash", parsed_by<parser::GitStashParser>, first_arg_is_not_list},
    {"bisect", parsed_by<parser::GitBisectParser>},
    {"merge", parsed_by<parser::GitMergeParser>},
    {"pull", parsed_by<parser::GitPullParser>},
    {"push", parsed_by<parser::GitPushParser>},
    {"submodule", parsed_by<parser::GitSubmoduleParser>},
    {"cherry-pick", parsed_by<parser::GitCherryPickParser>},
    {"rebase", compact_text<methods::compact_git_rebase_enhanced>, is_interactive},
    {"rebase", parsed_by<parser::GitRebaseParser>},
};
// grep and worktree lines hold paths the reader wants as written: the
// dispatcher's own result, kept only when not longer.
constexpr SubcommandParser kOtherRows[] = {
    {"grep", other_subcommand, nullptr, FinishingChain::KeepShorter},
    {"worktree", other_subcommand, nullptr, FinishingChain::KeepShorter},
    {"blame", compact_text<methods::compact_git_blame_for_ai>},
};

// These detectors go by the text, without the command tests that status_block and log_block apply
// first.
constexpr BlockDetector kStatusAndLogShapes[] = {on_text<shapes::looks_like_git_status_fragment>,
                                                 on_text<shapes::looks_like_git_log>};
constexpr ContentCue kCues[] = {{8, kStatusAndLogShapes}};

}  // namespace

// constinit makes the compiler refuse any entry that would need code at start-up, so the table is
// ready before other static objects are built. Diff has no subcommand rows, so its output has one
// compactor whatever the options.
constinit const VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "git",
    .routes = {.status = status_block,
               .diff = on_text<shapes::looks_like_git_diff>,
               .log = log_block,
               .other = other_block},
    .show = on_text<shapes::looks_like_git_show>,
    .name_listing = on_text<shapes::looks_like_git_name_only_or_status>,
    .content_cues = kCues,
    .status_operations = {.parsers = kStatusRows, .compactor = compact_text<methods::compact_git_status_for_ai>},
    .diff_operations = {.compactor = compact_text<methods::compact_git_diff_for_ai>},
    .log_operations = {.parsers = kLogRows, .compactor = compact_text<methods::compact_git_log_enhanced>},
    .other_operations = {.parsers = kOtherRows, .compactor = other_subcommand},
    .show_compactor = compact_text<methods::compact_git_show_for_ai>,
};

}  // namespace quellarix::plugins::vcs_git_plugin
