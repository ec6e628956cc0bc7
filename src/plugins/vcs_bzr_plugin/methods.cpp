/*
 * Each detector here hands its own fixed list of subcommands to one shared check, which adds the
 * "bzr" keyword and leaves the reading of the echoed line to the command-word code.
 */
#include "plugins/vcs_bzr_plugin/methods.hpp"

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

bool bzr_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names,
                       RouteCapabilities caps) {
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "bzr", names, caps);
}

bool echoes_bzr_status(std::string_view text, RouteCapabilities caps) {
  return bzr_subcommand_is(text, {"status", "st", "resolve"}, caps);
}

bool echoes_bzr_log(std::string_view text, RouteCapabilities caps) {
  // No name here is also in the status list, so one output cannot satisfy both detectors.
  return bzr_subcommand_is(text, {"log", "pull", "push", "merge", "branch", "commit"}, caps);
}

bool should_append_bzr_clean_marker(std::string_view text, RouteCapabilities caps) {
  return bzr_subcommand_is(text, {"st", "status", "resolve"}, caps);
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
