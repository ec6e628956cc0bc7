// The glab client's command-line detector, which makes an output that opens
// with a glab command git output on every compression.
#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"
#include "plugins/vcs_glab_plugin/methods.hpp"

namespace quellarix::plugins::vcs_glab_plugin::methods {
namespace {

TEST(GlabCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("glab", echoes_glab_command);
}

TEST(GlabCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("glab", echoes_glab_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_glab_plugin::methods
