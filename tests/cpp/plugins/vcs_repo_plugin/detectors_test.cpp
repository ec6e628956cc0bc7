// The repo client's command-line detector, which makes an output that opens
// with a repo command git output on every compression.
#include <gtest/gtest.h>

#include "../vcs_gh_plugin/hosting_test_support.hpp"
#include "plugins/vcs_repo_plugin/methods.hpp"

namespace quellarix::plugins::vcs_repo_plugin::methods {
namespace {

TEST(RepoCommandDetector, LooksOnlyAtTheFirstNonBlankLine) {
  vcs_gh_plugin::testing::expect_reads_only_the_first_line("repo", echoes_repo_command);
}

TEST(RepoCommandDetector, ClaimsItsOwnClientsOutputAlone) {
  vcs_gh_plugin::testing::expect_claims_its_own_client_alone("repo", echoes_repo_command);
}

}  // namespace
}  // namespace quellarix::plugins::vcs_repo_plugin::methods
