/*
 * Checks which of two detectors, status or log, claims a text that opens with an echoed fossil
 * command. Each case lists the detectors expected to hold, with an empty list for a text neither
 * may claim. The answer depends on the capabilities passed in: without route files the same
 * commands are refused.
 */
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {
namespace {

using test_support::DetectorCase;
using test_support::expect_detectors;
using test_support::expect_no_detector_holds;
using test_support::NamedDetector;

constexpr std::array<NamedDetector, 2> kDetectors = {{
    {"status", echoes_fossil_status},
    {"log", echoes_fossil_log},
}};

TEST(FossilDetectors, EchoedSubcommandChoosesTheRoute) {
  // Undo, stash, merge and sync count as log. The command must be the first line that is not
  // blank, so a timeline row ahead of it prevents a claim. The subcommand matches as a whole word
  // in any case: "Changes" passes, "timelines" does not.
  const DetectorCase cases[] = {
      {"fossil timeline -n 5\n=== 2024-01-02 ===\n10:00:00 [abc123] fix (user: bob)\n", {"log"}},
      {"fossil log", {"log"}},
      {"fossil undo", {"log"}},
      {"fossil stash save -m wip", {"log"}},
      {"fossil merge trunk", {"log"}},
      {"fossil sync", {"log"}},
      {"fossil status", {"status"}},
      {"\nfossil changes\nEDITED a.c\n", {"status"}},
      {"fossil Changes", {"status"}},
      {"fossil diff", {}},
      {"fossil", {}},
      {"fossil timelines", {}},
      {"darcs log", {}},
      {"", {}},
      {"10:00:00 [abc123] fix (user: bob)\nfossil timeline\n", {}},
  };
  expect_detectors(kDetectors, cases, test_support::vcs_route_capabilities());
}

TEST(FossilDetectors, NothingWithoutRouteFiles) {
  expect_no_detector_holds(kDetectors, {"fossil timeline -n 5", "fossil status", "fossil changes"},
                           test_support::no_route_files());
}

TEST(FossilSubcommandIs, AnyOfTheGivenNames) {
  const auto& caps = test_support::vcs_route_capabilities();
  // Just the word after "fossil" is compared; "pop" is an argument here.
  EXPECT_TRUE(fossil_subcommand_is("fossil stash pop", {"stash"}, caps));
  EXPECT_FALSE(fossil_subcommand_is("fossil stash pop", {"pop"}, caps));
  EXPECT_FALSE(fossil_subcommand_is("fossil stash pop", {}, caps));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
