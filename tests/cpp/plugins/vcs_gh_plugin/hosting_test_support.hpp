// Shared pieces of the code-hosting backends' tests: a run-route capability
// that recognises the six clients' command words as git aliases, loaded from
// the fixture route file as a deployment would load it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/methods.hpp"

namespace quellarix::plugins::vcs_gh_plugin::testing {

inline std::filesystem::path hosting_route_dir() {
  return std::filesystem::path(QX_TEST_FIXTURES) / "plugins/vcs_gh_plugin/fixtures/routes";
}

inline const std::vector<core::plugin_config_loader::RunRouteCapability>& hosting_capabilities() {
  static const auto caps = core::plugin_config_loader::load_run_route_capabilities(hosting_route_dir());
  return caps;
}

// No capability at all: no echoed command is recognised.
inline const std::vector<core::plugin_config_loader::RunRouteCapability>& no_capabilities() {
  static const std::vector<core::plugin_config_loader::RunRouteCapability> none;
  return none;
}

}  // namespace quellarix::plugins::vcs_gh_plugin::testing
