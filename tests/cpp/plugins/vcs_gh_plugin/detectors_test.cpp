// The gh client's command-line detector, which makes an output that opens
// with a gh command git output on every compression.
#include <gtest/gtest.h>

#include "hosting_test_support.hpp"
#include "plugins/vcs_gh_plugin/methods.hpp"

namespace quellarix::plugins::vcs_gh_plugin::methods {
namespace {

TEST(GhCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("gh", echoes_gh_command);
}

TEST(GhCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("gh", echoes_gh_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_gh_plugin::methods
