// The gerrit client's command-line detector, which makes an output that opens
// with a gerrit command git output on every compression.
#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"
#include "plugins/vcs_gerrit_plugin/methods.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin::methods {
namespace {

TEST(GerritCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("gerrit", echoes_gerrit_command);
}

TEST(GerritCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("gerrit", echoes_gerrit_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_gerrit_plugin::methods
