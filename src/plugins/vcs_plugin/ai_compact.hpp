// The AI-compact mode of the version-control plugin: two per-thread switches
// that a host sets on the thread that compresses, and the entry point that
// hands a routed output to the per-tool backends. The library's own entry
// points never set the switches, so compress() runs with the mode off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/arena.hpp"
#include "core/dictionary_engine/types.hpp"
#include "plugins/vcs_plugin/types.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {

// VCS_AI_COMPACT_MODE of the calling thread: off until the thread sets it.
bool mode();
void set_mode(bool on);

// VCS_AI_PROFILE of the calling thread: 0 until the thread sets it.
uint8_t profile();
void set_profile(uint8_t value);
// The profile as the router reads it: 1 Status, 2 Log, 3 Diff, 4 Other
// force a route for a known tool; 5 and above count as 0.
uint8_t effective_profile();

// Sets both switches for a scope and restores the previous values.
class ScopedSwitches {
 public:
  ScopedSwitches(bool on, uint8_t value);
  ~ScopedSwitches();
  ScopedSwitches(const ScopedSwitches&) = delete;
  ScopedSwitches& operator=(const ScopedSwitches&) = delete;

 private:
  bool saved_mode_;
  uint8_t saved_profile_;
};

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
