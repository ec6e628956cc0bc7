// Shared pieces of the version-control plugin's tests: the fixture route
// capability and an empty capability list with the plugin's views of them,
// warning capture and an environment variable guard. Scratch directories
// come from the route loader's tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../core/plugin_config_loader/test_support.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_plugin::testing {

using core::plugin_config_loader::testing::CwdGuard;
using core::plugin_config_loader::testing::TempDir;

using Capabilities = std::vector<core::plugin_config_loader::RunRouteCapability>;

inline std::filesystem::path fixture_route_dir() {
  return std::filesystem::path(QX_TEST_FIXTURES) / "plugins/vcs_plugin/fixtures/routes";
}

// The fixture directory's capabilities, loaded as a deployment would load them.
inline const std::vector<core::plugin_config_loader::RunRouteCapability>& fixture_capabilities() {
  static const auto caps = core::plugin_config_loader::load_run_route_capabilities(fixture_route_dir());
  return caps;
}

inline const VcsRouteContext& fixture_routes() {
  static const VcsRouteContext routes(fixture_capabilities());
  return routes;
}

// No capability at all, not even the built-in fallback.
inline const Capabilities& no_capabilities() {
  static const Capabilities none;
  return none;
}

inline const VcsRouteContext& no_routes() {
  static const VcsRouteContext routes(no_capabilities());
  return routes;
}

// A capability named "vcs" listing every tool word, with the given intents.
inline core::plugin_config_loader::RunRouteCapability vcs_capability(
    std::map<std::string, std::map<std::string, std::string>> intents = {}) {
  core::plugin_config_loader::RunRouteCapability c;
  c.name = "vcs";
  c.route.command_keywords = {"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"};
  c.run_intents = std::move(intents);
  return c;
}

// Collects the warnings construction writes.
struct Warnings {
  std::vector<std::string> lines;
  WarningSink sink() {
    return [this](std::string_view m) { lines.emplace_back(m); };
  }
};

// Sets (or unsets) an environment variable for the scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace quellarix::plugins::vcs_plugin::testing
