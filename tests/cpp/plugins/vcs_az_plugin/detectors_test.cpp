// The az client's command-line detector, which makes an output that opens
// with a az command git output on every compression.
#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"
#include "plugins/vcs_az_plugin/methods.hpp"

namespace quellarix::plugins::vcs_az_plugin::methods {
namespace {

TEST(AzCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("az", echoes_az_command);
}

TEST(AzCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("az", echoes_az_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_az_plugin::methods
