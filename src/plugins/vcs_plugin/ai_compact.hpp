// The AI-compact mode of the version-control plugin: the entry point that
// hands a routed output to the per-tool backends. The mode and its profile
// are the caller's switches (CallSwitches), which the library's own entry
// points leave off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {

// The profile as the router reads it: 1 Status, 2 Log, 3 Diff, 4 Other
// force a route for a known tool; 5 and above count as 0.
constexpr uint8_t effective_profile(uint8_t profile) { return profile >= 5 ? 0 : profile; }

// A backend's rendering of one output and the "mode" metadata it carries.
struct [[nodiscard]] AiCompactOutput {
  std::string text;
  std::string mode;
};

// The backend stage of an AI-compact route body, for an output the router
// has placed on `route`, its tool being `tool`. The first rule that applies
// picks one operation of a descriptor in `table`:
//
//  1. No route (the line path's place): a backend whose `show` detector
//     holds runs its `show_compactor`; mode "ai-compact-show-fallback".
//  2. No tool: nothing.
//  3. The log route, when the tool's own backend has a `show` detector that
//     holds: its `show_compactor`; mode "ai-compact-show".
//  4. The route's operations (`status_operations`, `diff_operations`,
//     `log_operations`, `other_operations`, `history_operations`) of the
//     backend the echoed command names: among the tool's backends the one
//     whose `client` is the command's tool word (a code-hosting client
//     standing in for git), when it has operations for the route; otherwise
//     the tool's own backend. Of those operations, the first subcommand row
//     whose subcommand the command names (its tool word being the backend's
//     client, and the row's `applies` test passing), else the `compactor`.
//
// Modes of rule 4: "ai-compact" (status), "ai-compact-diff",
// "ai-compact-log", "ai-compact-other", "ai-compact-log-cvs-history".
//
// Returns the chosen operation's text with its mode. Returns nullopt when no
// rule picks an operation or the picked slot is empty (a backend without an
// operation for the route): the router then keeps its default route body,
// so an unfilled slot never changes an output.
std::optional<AiCompactOutput> route_to_backend(BackendTable table, const BackendCall& call,
                                                RouteChoice route, std::optional<VcsTool> tool);

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
