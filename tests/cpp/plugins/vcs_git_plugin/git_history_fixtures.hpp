// The real git outputs of tests/fixtures/real/git_history (made by
// make_git_history_fixtures.sh), read by name.
#pragma once

#include <string>
#include <string_view>

#include "../fixture_file.hpp"

namespace quellarix::plugins::vcs_git_plugin::testing {

inline std::string history_fixture(std::string_view name) {
  return test_support::read_fixture("../fixtures/real/git_history/" + std::string(name) + ".txt");
}

}  // namespace quellarix::plugins::vcs_git_plugin::testing
