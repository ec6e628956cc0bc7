/*
 * Settles whether an output's echoed command is a darcs one from a given set: both detectors hand
 * their own subcommand list to one shared check that has the keyword "darcs" fixed, and no
 * subcommand stands in both lists.
 */
#include "plugins/vcs_darcs_plugin/methods.hpp"

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {

bool darcs_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names,
                         RouteCapabilities caps) {
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "darcs", names, caps);
}

bool echoes_darcs_log(std::string_view text, RouteCapabilities caps) {
  return darcs_subcommand_is(text, {"log", "record", "amend", "obliterate", "changes"}, caps);
}

bool echoes_darcs_status(std::string_view text, RouteCapabilities caps) {
  return darcs_subcommand_is(text, {"status", "whatsnew"}, caps);
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
