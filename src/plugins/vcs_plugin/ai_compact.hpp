// The AI-compact mode of the version-control plugin: the route bodies that
// hand a routed output to the per-tool backends and finish their text. The
// mode and its profile are the caller's switches (CallSwitches), which the
// library's own entry points leave off.
//
// A route body runs three stages: the entry point (a backend operation, or
// the output's own text where no backend has one), the finishing chain of the
// route body, and the common end (the echoed command line on top, date-times
// in their short form, the input's final line break).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/path_optimizer/options.hpp"
#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {

// The profile as the router reads it: 1 Status, 2 Log, 3 Diff, 4 Other
// force a route for a known tool; 5 and above count as 0.
constexpr uint8_t effective_profile(uint8_t profile) { return profile >= 5 ? 0 : profile; }

// What an AI-compact route body is, as far as its mode and chain go.
enum class RouteBody : uint8_t {
  Status,
  Diff,
  Log,
  // The log route of a show block.
  Show,
  Other,
  CvsHistory,
  // No route: a show block.
  ShowFallback,
  // No route, no show block.
  Generic,
};

// The "mode" metadata of a route body: "ai-compact", "ai-compact-diff",
// "ai-compact-log", "ai-compact-show", "ai-compact-other",
// "ai-compact-log-cvs-history", "ai-compact-show-fallback",
// "ai-compact-generic".
[[nodiscard]] std::string_view mode_of(RouteBody body);

// Entry points of the router's own, for outputs no backend takes.
// The output's text as it is.
std::string copy_of_input(const BackendCall& call);
// The output's text with its byte sizes shortened.
std::string size_mentions_of_input(const BackendCall& call);

struct EntryPoint {
  Compactor operation = copy_of_input;  // never null
  RouteBody body = RouteBody::Generic;
  FinishingChain chain = FinishingChain::Route;

  friend bool operator==(const EntryPoint&, const EntryPoint&) = default;
};

// The entry point of an output the router placed on `route`, its tool being
// `tool`, among the descriptors of `table`. The first rule that applies:
//
//  1. No route (the line path's place): the `show_compactor` of a backend
//     whose `show` detector holds (ShowFallback); otherwise the sizes of the
//     input (Generic).
//  2. No tool: the sizes of the input on the log route, else the input.
//  3. The log route, when the tool's own backend has a `show` detector that
//     holds: its `show_compactor` (Show).
//  4. The route's operations (`status_operations`, `diff_operations`,
//     `log_operations`, `other_operations`, `history_operations`) of the
//     backend the echoed command names: among the tool's backends the one
//     whose `client` is the command's tool word (a code-hosting client
//     standing in for git), when it has operations for the route; otherwise
//     the tool's own backend. Of those operations, the first subcommand row
//     whose subcommand the command names (its tool word being the backend's
//     client, and the row's `applies` test passing) with the row's chain,
//     else the `compactor` with the operations' chain.
//
// An empty slot (or a tool without a backend in `table`) gives the input
// itself, so that a backend that fills the slot later simply takes over.
[[nodiscard]] EntryPoint choose_entry_point(BackendTable table, const BackendCall& call, RouteChoice route,
                                            std::optional<VcsTool> tool);

// A backend's rendering of one output, before the finishing chain.
struct [[nodiscard]] AiCompactOutput {
  std::string text;
  std::string mode;
  RouteBody body = RouteBody::Generic;
  FinishingChain chain = FinishingChain::Route;
};

// The entry point of choose_entry_point, run on the call.
AiCompactOutput route_to_backend(BackendTable table, const BackendCall& call, RouteChoice route,
                                 std::optional<VcsTool> tool);

// What the finishing chain reads besides the backend's text.
struct FinishingContext {
  const VcsSettings& settings;
  const core::dictionary_engine::DictionaryEngine& dict;
  const core::path_optimizer::methods::PathDictionaryOptions& path_dictionary;
};

// The route body's finishing chain over the backend's text, then the common
// end: the text of the result's token. A backend's text that names paths
// locally (a "paths: $P..." block below the lines it covers) takes only the
// keep-the-shorter test: the chain's dictionary references would share the
// block's names, and its path passes would rewrite the block itself.
[[nodiscard]] std::string finish(const AiCompactOutput& out, const BackendCall& call, const FinishingContext& context);

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
