// The compress router: which tool printed a slice, which route its output
// takes, and the result. Status, diff, log, other and CVS-history outputs
// pass through byte for byte ("lossless"); the rest takes the generic line
// path. The per-tool backends' detectors take part in the choice in every
// mode, since they decide between pass-through and compaction.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"
#include "plugins/vcs_hg_plugin/methods.hpp"
#include "plugins/vcs_p4_plugin/methods.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace text = core::text;
namespace own = methods;
namespace svn = vcs_svn_plugin::methods;
namespace hg = vcs_hg_plugin::methods;
namespace p4 = vcs_p4_plugin::methods;
namespace cvs = vcs_cvs_plugin::methods;
namespace bzr = vcs_bzr_plugin::methods;
namespace fossil = vcs_fossil_plugin::methods;
namespace darcs = vcs_darcs_plugin::methods;

// The echoed command of one text, parsed once for all the router's tests.
class Command {
 public:
  Command(std::string_view s, const VcsRouteContext& routes)
      : parsed_(own::parse_command_from_raw(s, routes)) {}

  const std::optional<ParsedCommand>& parsed() const { return parsed_; }
  bool is(std::string_view tool, std::string_view subcommand) const {
    return parsed_ && parsed_->tool == tool && parsed_->subcommand == subcommand;
  }
  bool is_one_of(std::string_view tool, std::initializer_list<std::string_view> subcommands) const {
    for (std::string_view sub : subcommands) {
      if (is(tool, sub)) return true;
    }
    return false;
  }

 private:
  std::optional<ParsedCommand> parsed_;
};

// The hint the capability's intents give for the echoed command: an intent
// names a route outright; a known tool word without an intent for the
// subcommand means Other.
std::optional<VcsRoute> route_hint(const Command& command, const VcsRouteContext& routes) {
  const auto* capability = routes.capability();
  if (!command.parsed() || !capability) return std::nullopt;
  auto intents = capability->run_intents.find(command.parsed()->tool);
  if (intents == capability->run_intents.end()) return std::nullopt;
  auto intent = intents->second.find(command.parsed()->subcommand);
  if (intent == intents->second.end()) return VcsRoute::Other;
  if (text::eq_ignore_ascii_case(intent->second, "status")) return VcsRoute::Status;
  if (text::eq_ignore_ascii_case(intent->second, "diff")) return VcsRoute::Diff;
  if (text::eq_ignore_ascii_case(intent->second, "log")) return VcsRoute::Log;
  return VcsRoute::Other;
}

bool status_detector(VcsTool tool, std::string_view s, const Command& command) {
  switch (tool) {
    case VcsTool::Git:
      if (command.is("git", "clean")) return true;
      if (command.is_one_of("git", {"rebase", "bisect"})) return false;
      return own::is_git_status_block(s) || own::is_git_status_fragment(s);
    case VcsTool::Svn: return svn::is_svn_status_block(s);
    case VcsTool::Hg: return hg::is_hg_status_block(s);
    case VcsTool::P4:
      return command.is("p4", "sync") ||
             (!command.is_one_of("p4", {"diff", "describe", "diff2"}) && p4::is_p4_opened_block(s));
    case VcsTool::Cvs: return cvs::is_cvs_status_block(s);
    case VcsTool::Bzr: return bzr::is_bzr_status_block(s);
    case VcsTool::Fossil: return fossil::is_fossil_status_block(s);
    case VcsTool::Darcs: return darcs::is_darcs_status_block(s);
  }
  return false;
}

bool diff_detector(VcsTool tool, std::string_view s, bool git_show) {
  switch (tool) {
    case VcsTool::Git: return own::is_git_diff_block(s) && !git_show;
    case VcsTool::Svn: return own::is_svn_diff_block(s);
    case VcsTool::Hg: return own::is_hg_diff_block(s);
    case VcsTool::P4: return own::is_p4_describe_block(s);
    case VcsTool::Cvs: return own::is_cvs_diff_block(s);
    case VcsTool::Bzr: return own::is_bzr_diff_block(s);
    case VcsTool::Fossil: return own::is_fossil_diff_block(s);
    case VcsTool::Darcs: return own::is_darcs_diff_block(s);
  }
  return false;
}

bool log_detector(VcsTool tool, std::string_view s, const Command& command, bool git_show) {
  switch (tool) {
    case VcsTool::Git:
      return command.is_one_of("git", {"pull", "push", "fetch", "submodule", "bisect", "tag",
                                       "cherry-pick", "revert", "reset", "merge", "stash", "log",
                                       "rebase"}) ||
             own::is_git_log_block(s) || git_show;
    case VcsTool::Svn: return svn::is_svn_log_block(s);
    case VcsTool::Hg:
      return command.is_one_of("hg", {"clone", "pull", "push", "commit", "branches"}) ||
             hg::is_hg_log_block(s) || hg::is_hg_heads_block(s) || hg::is_hg_outgoing_block(s) ||
             hg::is_hg_incoming_block(s) || hg::is_hg_parents_block(s);
    case VcsTool::P4: return p4::is_p4_changes_block(s) || p4::is_p4_labels_block(s);
    case VcsTool::Cvs: return cvs::is_cvs_log_block(s);
    case VcsTool::Bzr: return bzr::is_bzr_log_block(s);
    case VcsTool::Fossil: return fossil::is_fossil_log_block(s);
    case VcsTool::Darcs: return darcs::is_darcs_log_block(s);
  }
  return false;
}

bool other_detector(VcsTool tool, std::string_view s, const Command& command) {
  switch (tool) {
    case VcsTool::Git: return command.is_one_of("git", {"worktree", "grep", "blame"});
    case VcsTool::Svn:
      return svn::is_svn_blame_block(s) || svn::is_svn_list_block(s) || svn::is_svn_prop_block(s) ||
             svn::is_svn_info_block(s);
    case VcsTool::P4:
      return p4::is_p4_fstat_block(s) || p4::p4_subcommand_is(s, "where") || p4::is_p4_info_block(s) ||
             p4::p4_subcommand_is(s, "dirs");
    default: return false;
  }
}

}  // namespace

std::string_view route_choice_name(RouteChoice choice) {
  static constexpr std::array<std::string_view, 6> kNames = {"status", "diff",        "log",
                                                             "other",  "cvs_history", "line_path"};
  return kNames[static_cast<size_t>(choice)];
}

RouteChoice VcsPlugin::select_route(std::string_view s, std::optional<VcsTool> tool,
                                    uint8_t profile) const {
  const Command command(s, *routes_);
  const std::optional<VcsRoute> hint = route_hint(command, *routes_);
  if (tool == VcsTool::Cvs && command.is("cvs", "history")) return RouteChoice::CvsHistory;

  // A profile forces its route only for a known tool and only where no hint
  // and no earlier route decided.
  const bool status_allowed =
      !(tool == VcsTool::Git && profile == 3 && own::is_git_name_only_or_status_block(s));
  if (status_allowed &&
      (hint == VcsRoute::Status ||
       (!hint && tool && (status_detector(*tool, s, command) || profile == 1)))) {
    return RouteChoice::Status;
  }
  const bool git_show = tool == VcsTool::Git && own::is_git_show_block(s);
  if (hint == VcsRoute::Diff ||
      (!hint && tool && (diff_detector(*tool, s, git_show) || (profile == 3 && !git_show)))) {
    return RouteChoice::Diff;
  }
  if (!tool) {
    if (hint == VcsRoute::Log) return RouteChoice::Log;
    if (hint == VcsRoute::Other) return RouteChoice::Other;
    return RouteChoice::LinePath;
  }
  if (hint == VcsRoute::Log || (!hint && (log_detector(*tool, s, command, git_show) || profile == 2))) {
    return RouteChoice::Log;
  }
  if (hint == VcsRoute::Other || (!hint && (other_detector(*tool, s, command) || profile == 4))) {
    return RouteChoice::Other;
  }
  return RouteChoice::LinePath;
}

core::plugin::CompressResult VcsPlugin::compress(const core::text_slicer::Slice& slice,
                                                 const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  auto& arena = ctx.arena;
  const std::string_view s = slice.content;
  std::optional<VcsTool> tool = own::infer_tool_from_explicit_command(s, *routes_);
  if (!tool) tool = classify_tool(s);

  core::plugin::CompressResult result;
  result.plugin_name = kName;
  result.metadata.emplace();
  if (tool) (*result.metadata)["tool"] = std::string(tool->key());

  const RouteChoice route = select_route(s, tool, ai_compact::effective_profile(ctx.switches.vcs_ai_profile));
  if (ctx.switches.vcs_ai_compact) {
    if (std::optional<ai_compact::AiCompactOutput> out =
            ai_compact::route_to_backend(*this, s, route, tool, dict, arena)) {
      (*result.metadata)["mode"] = std::move(out->mode);
      result.tokens.push_back(core::compression::Token::text_owned(std::move(out->text)));
      return result;
    }
  }
  if (route == RouteChoice::LinePath) {
    result.tokens.push_back(core::compression::Token::text_owned(
        own::compact_generic_lines(s, tool, settings_, dict)));
    return result;
  }
  // A pass-through route is the input itself. The finishing steps would only
  // drop a lone trailing "\r" from it, which a lossless route must keep.
  (*result.metadata)["mode"] = "lossless";
  result.tokens.push_back(core::compression::Token::text_owned(std::string(s)));
  return result;
}

}  // namespace quellarix::plugins::vcs_plugin
