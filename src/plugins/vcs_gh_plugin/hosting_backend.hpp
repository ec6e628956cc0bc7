// How the code-hosting clients' entry points meet the version-control
// plugin's descriptor slots: each entry reads the output's text and the
// call's run-route capabilities, which recognise the echoed command line.
#pragma once

#include <string>
#include <string_view>

#include "plugins/vcs_plugin/backend.hpp"

namespace quellarix::plugins::vcs_gh_plugin::hosting {

template <std::string (*Entry)(std::string_view, core::plugin_config_loader::RouteCapabilities)>
std::string with_capabilities(const vcs_plugin::BackendCall& call) {
  return Entry(call.text(), call.capabilities());
}

}  // namespace quellarix::plugins::vcs_gh_plugin::hosting
