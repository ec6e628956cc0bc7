// Checks a backend's AI-compact operations the way a caller meets them:
// one output through the version-control plugin with the mode on, under a
// given deployment, giving an expected text on an expected route ("mode").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_harness.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::test_support {

struct AiRouteCase {
  std::string input;
  std::string_view expected;
  std::string_view mode;
  // The caller's route profile (0: the plugin's own choice).
  uint8_t profile = 0;
};

inline void expect_ai_compact_route(const AiRouteCase& c,
                                    const std::vector<core::plugin_config_loader::RunRouteCapability>& capabilities) {
  PluginHarness h;
  h.switches().route_capabilities = &capabilities;
  h.switches().vcs_ai_compact = true;
  h.switches().vcs_ai_profile = c.profile;
  const plugins::vcs_plugin::VcsPlugin plugin{plugins::vcs_plugin::VcsSettings{}};
  const core::plugin::CompressResult result = h.run(plugin, c.input);
  ASSERT_EQ(result.tokens.size(), 1u) << c.input;
  EXPECT_EQ(result.tokens[0].str(), c.expected) << c.input;
  ASSERT_TRUE(result.metadata) << c.input;
  EXPECT_EQ(result.metadata->at("mode"), c.mode) << c.input;
}

}  // namespace quellarix::test_support
