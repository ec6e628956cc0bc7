/*
 * Settles whether an output's echoed command is a fossil one from a given set: both detectors pass
 * their own list to one shared check with the keyword "fossil" fixed, and no subcommand stands in
 * both lists.
 */
#include "plugins/vcs_fossil_plugin/methods.hpp"

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {

bool fossil_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names,
                          RouteCapabilities caps) {
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "fossil", names, caps);
}

bool echoes_fossil_log(std::string_view text, RouteCapabilities caps) {
  return fossil_subcommand_is(text, {"log", "timeline", "undo", "stash", "merge", "sync"}, caps);
}

bool echoes_fossil_status(std::string_view text, RouteCapabilities caps) {
  return fossil_subcommand_is(text, {"status", "changes"}, caps);
}

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
