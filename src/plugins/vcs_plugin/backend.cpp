// The backend descriptors' shared pieces: the call object that every
// detector and operation receives, and the lookup of a tool's own backend.
#include "plugins/vcs_plugin/backend.hpp"

#include <algorithm>

#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {

const std::optional<ParsedCommand>& BackendCall::command() const {
  if (!command_) command_.emplace(methods::parse_command_from_raw(text_, *routes_));
  return *command_;
}

bool BackendCall::command_is(std::string_view tool, std::string_view subcommand) const {
  const std::optional<ParsedCommand>& parsed = command();
  return parsed && parsed->tool == tool && parsed->subcommand == subcommand;
}

bool BackendCall::command_is_one_of(std::string_view tool,
                                    std::initializer_list<std::string_view> subcommands) const {
  return std::any_of(subcommands.begin(), subcommands.end(),
                     [&](std::string_view sub) { return command_is(tool, sub); });
}

const VcsBackend* own_backend(BackendTable table, VcsTool tool) {
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const VcsBackend* b) { return b->is_own_backend_of(tool); });
  return found == table.end() ? nullptr : *found;
}

}  // namespace quellarix::plugins::vcs_plugin
