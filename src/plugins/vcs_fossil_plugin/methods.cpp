#include "plugins/vcs_fossil_plugin/methods.hpp"

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {

bool fossil_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names) {
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "fossil", names);
}

bool is_fossil_log_block(std::string_view text) {
  return fossil_subcommand_is(text, {"log", "timeline", "undo", "stash", "merge", "sync"});
}

bool is_fossil_status_block(std::string_view text) {
  return fossil_subcommand_is(text, {"status", "changes"});
}

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
