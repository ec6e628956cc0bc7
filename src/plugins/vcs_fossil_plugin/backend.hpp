// The Fossil backend as the version-control plugin's backend table lists it:
// how the plugin recognises and routes its outputs, and what the AI-compact
// mode runs on them.
#pragma once

#include "plugins/vcs_plugin/backend.hpp"

namespace quellarix::plugins::vcs_fossil_plugin {

extern const vcs_plugin::VcsBackend kBackend;

}  // namespace quellarix::plugins::vcs_fossil_plugin
