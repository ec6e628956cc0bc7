#include "plugins/vcs_plugin/ai_compact.hpp"

namespace quellarix::plugins::vcs_plugin::ai_compact {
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
