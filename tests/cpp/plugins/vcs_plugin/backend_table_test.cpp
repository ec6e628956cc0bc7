// The registered backend table: the lookups the router and the AI-compact
// routing make must find one answer.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "plugins/vcs_plugin/backend.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

TEST(BackendTableTest, EveryToolHasExactlyOneOwnBackend) {
  for (VcsTool tool : VcsTool::all()) {
    int own = 0;
    for (const VcsBackend* b : backends()) own += b->is_own_backend_of(tool) ? 1 : 0;
    EXPECT_EQ(own, 1) << tool.key();
    ASSERT_NE(own_backend(backends(), tool), nullptr) << tool.key();
    EXPECT_EQ(own_backend(backends(), tool)->tool, tool);
  }
}

TEST(BackendTableTest, ClientWordsAreUnique) {
  std::set<std::string> seen;
  for (const VcsBackend* b : backends()) {
    EXPECT_TRUE(seen.emplace(b->client).second) << b->client;
  }
}

}  // namespace
}  // namespace quellarix::plugins::vcs_plugin
