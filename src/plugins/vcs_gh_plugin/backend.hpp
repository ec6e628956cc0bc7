// The GitHub command-line client as the version-control plugin's backend table
// lists it: its output counts as git output, and the AI-compact mode hands it
// the outputs whose echoed command names it.
#pragma once

#include "plugins/vcs_plugin/backend.hpp"

namespace quellarix::plugins::vcs_gh_plugin {

extern const vcs_plugin::VcsBackend kBackend;

}  // namespace quellarix::plugins::vcs_gh_plugin
