// The AI-compact mode of the version-control plugin: the entry point that
// hands a routed output to the per-tool backends. The mode and its profile
// are the caller's switches (CallSwitches), which the library's own entry
// points leave off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/arena.hpp"
#include "core/dictionary_engine/types.hpp"
#include "plugins/vcs_plugin/types.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {

// The profile as the router reads it: 1 Status, 2 Log, 3 Diff, 4 Other
// force a route for a known tool; 5 and above count as 0.
constexpr uint8_t effective_profile(uint8_t profile) { return profile >= 5 ? 0 : profile; }

// A backend's rendering of one output and the "mode" metadata it carries.
struct AiCompactOutput {
  std::string text;
  std::string mode;
};

// The route body of the AI-compact mode for an output the router has placed.
// No backend is wired in yet: the answer is always nullopt, and the router
// then falls back to the default route bodies.
std::optional<AiCompactOutput> route_to_backend(const VcsPlugin& plugin, std::string_view text,
                                                RouteChoice route, std::optional<VcsTool> tool,
                                                const core::dictionary_engine::DictionaryEngine& dict,
                                                core::TextArena& arena);

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
