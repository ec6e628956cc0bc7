// The bitbucket client's command-line detector, which makes an output that opens
// with a bitbucket command git output on every compression.
#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"
#include "plugins/vcs_bitbucket_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bitbucket_plugin::methods {
namespace {

TEST(BitbucketCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("bitbucket", echoes_bitbucket_command);
}

TEST(BitbucketCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("bitbucket", echoes_bitbucket_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bitbucket_plugin::methods
