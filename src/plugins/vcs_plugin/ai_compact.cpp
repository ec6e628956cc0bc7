#include "plugins/vcs_plugin/ai_compact.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {
namespace {

thread_local bool t_mode = false;
thread_local uint8_t t_profile = 0;

}  // namespace

bool mode() { return t_mode; }
void set_mode(bool on) { t_mode = on; }

uint8_t profile() { return t_profile; }
void set_profile(uint8_t value) { t_profile = value; }
uint8_t effective_profile() { return t_profile >= 5 ? 0 : t_profile; }

ScopedSwitches::ScopedSwitches(bool on, uint8_t value) : saved_mode_(t_mode), saved_profile_(t_profile) {
  t_mode = on;
  t_profile = value;
}

ScopedSwitches::~ScopedSwitches() {
  t_mode = saved_mode_;
  t_profile = saved_profile_;
}

std::optional<AiCompactOutput> route_to_backend(const VcsPlugin& plugin, std::string_view text,
                                                RouteChoice route, std::optional<VcsTool> tool,
                                                const core::dictionary_engine::DictionaryEngine& dict,
                                                core::TextArena& arena) {
  (void)plugin;
  (void)text;
  (void)route;
  (void)tool;
  (void)dict;
  (void)arena;
  return std::nullopt;
}

}  // namespace quellarix::plugins::vcs_plugin::ai_compact
