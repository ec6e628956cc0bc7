/*
 * Checks how the darcs backend picks a route from the echoed command line, with the same table
 * scheme for its status and log detectors. The texts run once with the route capabilities and once
 * without route files, and the subcommand test is then called directly with its own name lists.
 */
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {
namespace {

using test_support::DetectorCase;
using test_support::expect_detectors;
using test_support::expect_no_detector_holds;
using test_support::NamedDetector;

// The expected lists below refer to the detectors by these names.
constexpr std::array<NamedDetector, 2> kDetectors = {{
    {"status", echoes_darcs_status},
    {"log", echoes_darcs_log},
}};

TEST(DarcsDetectors, EchoedSubcommandChoosesTheRoute) {
  // "rebase", "diff" and "push" belong to neither detector. In the last case the command stands on
  // the second line, behind a change line, and so is not read.
  const DetectorCase cases[] = {
      {"darcs whatsnew -s\nM ./a.c -1 +2\n", {"status"}},
      {"darcs status", {"status"}},
      {"darcs log", {"log"}},
      {"darcs changes --last 3", {"log"}},
      {"darcs record -m msg", {"log"}},
      {"darcs amend", {"log"}},
      {"darcs obliterate -p x", {"log"}},
      {"darcs Log", {"log"}},  // words arrive lower-cased
      {"\n\n   darcs whatsnew\n", {"status"}},
      {"darcs diff", {}},
      {"darcs rebase pull", {}},
      {"darcs push", {}},
      {"darcs logs", {}},
      {"darcs statuses", {}},
      {"darcs", {}},
      {"fossil status", {}},
      {"", {}},
      {"M ./a.c\ndarcs whatsnew\n", {}},
  };
  expect_detectors(kDetectors, cases, test_support::vcs_route_capabilities());
}

TEST(DarcsDetectors, NothingWithoutRouteFiles) {
  // Plain status and log commands, so only the capabilities can make the detectors refuse.
  expect_no_detector_holds(kDetectors,
                           {"darcs whatsnew -s", "darcs status", "darcs log", "darcs changes"},
                           test_support::no_route_files());
}

TEST(DarcsSubcommandIs, AnyOfTheGivenNames) {
  const auto& caps = test_support::vcs_route_capabilities();
  EXPECT_TRUE(darcs_subcommand_is("darcs rebase pull", {"rebase"}, caps));
  // Only the word right after the program name is the subcommand; "pull" is an argument of
  // "rebase" here.
  EXPECT_FALSE(darcs_subcommand_is("darcs rebase pull", {"pull"}, caps));
  // With no names to compare, the answer is no.
  EXPECT_FALSE(darcs_subcommand_is("darcs rebase pull", {}, caps));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
