/*
 * Tells which cvs subcommand an output echoes by passing the text to the shared command reader
 * with the keyword fixed to "cvs". The two detectors differ only in their name lists, which share
 * no entry.
 */
#include "plugins/vcs_cvs_plugin/methods.hpp"

#include "core/plugin_config_loader/command_words.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {

bool cvs_subcommand_is(std::string_view text, std::initializer_list<std::string_view> names,
                       RouteCapabilities caps) {
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "cvs", names, caps);
}

bool echoes_cvs_status(std::string_view text, RouteCapabilities caps) {
  return cvs_subcommand_is(text, {"status", "update", "edit"}, caps);
}

bool echoes_cvs_log(std::string_view text, RouteCapabilities caps) {
  return cvs_subcommand_is(text, {"log", "commit", "history", "tag", "annotate"}, caps);
}

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
