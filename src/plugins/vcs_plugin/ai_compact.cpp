// Which backend operation an AI-compact route body runs: the descriptors'
// slots, read in the order the header states.
#include "plugins/vcs_plugin/ai_compact.hpp"

#include <algorithm>

namespace quellarix::plugins::vcs_plugin::ai_compact {
namespace {

const RouteOperations* operations_for(const VcsBackend& backend, RouteChoice route) {
  switch (route) {
    case RouteChoice::Status: return &backend.status_operations;
    case RouteChoice::Diff: return &backend.diff_operations;
    case RouteChoice::Log: return &backend.log_operations;
    case RouteChoice::Other: return &backend.other_operations;
    case RouteChoice::CvsHistory: return &backend.history_operations;
    case RouteChoice::LinePath: return nullptr;
  }
  return nullptr;
}

std::string_view mode_of(RouteChoice route) {
  switch (route) {
    case RouteChoice::Status: return "ai-compact";
    case RouteChoice::Diff: return "ai-compact-diff";
    case RouteChoice::Log: return "ai-compact-log";
    case RouteChoice::Other: return "ai-compact-other";
    case RouteChoice::CvsHistory: return "ai-compact-log-cvs-history";
    case RouteChoice::LinePath: break;  // no backend runs on the line path's place
  }
  return {};
}

bool has_operations(const RouteOperations& ops) {
  return !ops.parsers.empty() || ops.compactor != nullptr;
}

// The subcommand row the echoed command names, else the route's compactor.
Compactor pick(const RouteOperations& ops, const VcsBackend& backend, const BackendCall& call) {
  const std::optional<ParsedCommand>& command = call.command();
  if (command && command->tool == backend.client) {
    for (const SubcommandParser& row : ops.parsers) {
      if (command->subcommand == row.subcommand && (!row.applies || row.applies(*command))) {
        return row.parse;
      }
    }
  }
  return ops.compactor;
}

std::optional<AiCompactOutput> run(Compactor op, const BackendCall& call, std::string_view mode) {
  if (op == nullptr) return std::nullopt;
  return AiCompactOutput{op(call), std::string(mode)};
}

}  // namespace

std::optional<AiCompactOutput> route_to_backend(BackendTable table, const BackendCall& call,
                                                RouteChoice route, std::optional<VcsTool> tool) {
  if (route == RouteChoice::LinePath) {
    auto shown = std::find_if(table.begin(), table.end(),
                              [&](const VcsBackend* b) { return holds(b->show, call); });
    if (shown == table.end()) return std::nullopt;
    return run((*shown)->show_compactor, call, "ai-compact-show-fallback");
  }
  if (!tool) return std::nullopt;
  const VcsBackend* own = own_backend(table, *tool);
  if (own == nullptr) return std::nullopt;
  if (route == RouteChoice::Log && holds(own->show, call)) {
    return run(own->show_compactor, call, "ai-compact-show");
  }

  const VcsBackend* chosen = own;
  const std::optional<ParsedCommand>& command = call.command();
  if (command && command->tool != own->client) {
    auto client = std::find_if(table.begin(), table.end(), [&](const VcsBackend* b) {
      return b->tool == *tool && b->client == command->tool &&
             has_operations(*operations_for(*b, route));
    });
    if (client != table.end()) chosen = *client;
  }
  return run(pick(*operations_for(*chosen, route), *chosen, call), call, mode_of(route));
}

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
