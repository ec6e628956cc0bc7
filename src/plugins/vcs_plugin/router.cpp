// The compress router: which tool printed a slice, which route its output
// takes, and the result. Status, diff, log, other and CVS-history outputs
// pass through byte for byte ("lossless"); the rest takes the generic line
// path. In the AI-compact mode every output takes a route body of its own
// (ai_compact.hpp) instead. The per-tool backends' detectors take part in the choice in every
// mode, since they decide between pass-through and compaction.
#include <array>

#include "core/text/text.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace text = core::text;
namespace own = methods;

// The hint the capability's intents give for the echoed command: an intent
// names a route outright; a known tool word without an intent for the
// subcommand means Other.
std::optional<VcsRoute> route_hint(const BackendCall& call) {
  const auto* capability = call.routes().capability();
  const std::optional<ParsedCommand>& command = call.command();
  if (!command || !capability) return std::nullopt;
  auto intents = capability->run_intents.find(command->tool);
  if (intents == capability->run_intents.end()) return std::nullopt;
  auto intent = intents->second.find(command->subcommand);
  if (intent == intents->second.end()) return VcsRoute::Other;
  if (text::eq_ignore_ascii_case(intent->second, "status")) return VcsRoute::Status;
  if (text::eq_ignore_ascii_case(intent->second, "diff")) return VcsRoute::Diff;
  if (text::eq_ignore_ascii_case(intent->second, "log")) return VcsRoute::Log;
  return VcsRoute::Other;
}

}  // namespace

std::string_view route_choice_name(RouteChoice choice) {
  static constexpr std::array<std::string_view, 6> kNames = {"status", "diff",        "log",
                                                             "other",  "cvs_history", "line_path"};
  return kNames[static_cast<size_t>(choice)];
}

RouteChoice VcsPlugin::select_route(std::string_view s, std::optional<VcsTool> tool,
                                    uint8_t profile, const VcsRouteContext& routes) const {
  const BackendCall call(s, routes);
  const std::optional<VcsRoute> hint = route_hint(call);
  const VcsBackend* backend = tool ? own_backend(backends(), *tool) : nullptr;
  if (backend && !backend->history_subcommand.empty() &&
      call.command_is(backend->client, backend->history_subcommand)) {
    return RouteChoice::CvsHistory;
  }

  // A profile forces its route only for a known tool and only where no hint
  // and no earlier route decided.
  const bool status_allowed = !(backend && profile == 3 && holds(backend->name_listing, call));
  if (status_allowed &&
      (hint == VcsRoute::Status ||
       (!hint && backend && (holds(backend->routes.status, call) || profile == 1)))) {
    return RouteChoice::Status;
  }
  // A show block reads as a diff but belongs to the log route, under the
  // diff profile too.
  const bool shown = backend && holds(backend->show, call);
  if (hint == VcsRoute::Diff ||
      (!hint && backend && !shown && (holds(backend->routes.diff, call) || profile == 3))) {
    return RouteChoice::Diff;
  }
  if (!backend) {
    if (hint == VcsRoute::Log) return RouteChoice::Log;
    if (hint == VcsRoute::Other) return RouteChoice::Other;
    return RouteChoice::LinePath;
  }
  if (hint == VcsRoute::Log || (!hint && (shown || holds(backend->routes.log, call) || profile == 2))) {
    return RouteChoice::Log;
  }
  if (hint == VcsRoute::Other || (!hint && (holds(backend->routes.other, call) || profile == 4))) {
    return RouteChoice::Other;
  }
  return RouteChoice::LinePath;
}

core::plugin::CompressResult VcsPlugin::compress(const core::text_slicer::Slice& slice,
                                                 const core::plugin::PluginContext& ctx) const {
  const auto& dict = ctx.dict;
  const std::string_view s = slice.content;
  std::optional<VcsRouteContext> call_routes;
  const VcsRouteContext& routes = VcsRouteContext::of(ctx.switches, call_routes);
  std::optional<VcsTool> tool = own::infer_tool_from_explicit_command(s, routes);
  const VcsSettings& settings = settings_of(ctx);
  if (!tool) tool = classify_tool(s, routes, settings);

  core::plugin::CompressResult result;
  result.plugin_name = kName;
  result.metadata.emplace();
  if (tool) (*result.metadata)["tool"] = std::string(tool->key());

  const RouteChoice route =
      select_route(s, tool, ai_compact::effective_profile(ctx.switches.vcs_ai_profile), routes);
  if (ctx.switches.vcs_ai_compact) {
    const BackendCall call(s, routes);
    ai_compact::AiCompactOutput out = ai_compact::route_to_backend(backends(), call, route, tool);
    std::string finished = ai_compact::finish(out, call, {settings, dict, ctx.switches.path_dictionary});
    (*result.metadata)["mode"] = std::move(out.mode);
    result.tokens.push_back(core::compression::Token::text_owned(std::move(finished)));
    return result;
  }
  if (route == RouteChoice::LinePath) {
    result.tokens.push_back(core::compression::Token::text_owned(
        own::compact_generic_lines(s, tool, settings, dict)));
    return result;
  }
  // A pass-through route is the input itself. The finishing steps would only
  // drop a lone trailing "\r" from it, which a lossless route must keep.
  (*result.metadata)["mode"] = "lossless";
  result.tokens.push_back(core::compression::Token::text_owned(std::string(s)));
  return result;
}

}  // namespace quellarix::plugins::vcs_plugin
