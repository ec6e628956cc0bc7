/*
 * Asks three bzr detectors about the same texts and compares the set of names that answer yes, so
 * a wrong yes shows as well as a missed one. The case table runs under a deployment that knows the
 * tools, then serves again to hold the clean marker to the status detector's answer. A last test
 * takes the routes away and expects silence.
 */
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {
namespace {

using test_support::DetectorCase;
using test_support::expect_detectors;
using test_support::expect_no_detector_holds;
using test_support::NamedDetector;

constexpr std::array<NamedDetector, 3> kDetectors = {{
    {"status", echoes_bzr_status},
    {"log", echoes_bzr_log},
    {"clean_marker", should_append_bzr_clean_marker},
}};

// "resolve" counts as status, and the commands that move or record revisions count as log. The
// subcommand must match as a whole word, in either case, on the first non-blank line.
const DetectorCase kCases[] = {
    {"bzr status\nmodified:\n  a.c\n", {"status", "clean_marker"}},
    {"bzr st", {"status", "clean_marker"}},
    {"bzr resolve --all\n", {"status", "clean_marker"}},
    {"bzr Status -S", {"status", "clean_marker"}},
    {"bzr log -l 3", {"log"}},
    {"bzr pull lp:proj", {"log"}},
    {"bzr push", {"log"}},
    {"bzr merge ../trunk", {"log"}},
    {"bzr branch lp:proj work\nBranched 42 revisions.\n", {"log"}},
    {"bzr commit -m 'msg'", {"log"}},
    {"\n  \r\n bzr log\r\n", {"log"}},
    {"bzr diff", {}},
    {"bzr", {}},
    {"bzr statusx", {}},
    {"bzr logs", {}},
    {"hg status", {}},
    {"", {}},
    {"\n \n", {}},
    // A line of output before the command line hides it.
    {"modified:\nbzr status\n", {}},
};

TEST(BzrDetectors, EchoedSubcommandChoosesTheRoute) {
  expect_detectors(kDetectors, kCases, test_support::vcs_route_capabilities());
}

TEST(BzrDetectors, CleanMarkerAgreesWithTheStatusDetector) {
  for (RouteCapabilities caps : {RouteCapabilities(test_support::vcs_route_capabilities()),
                                 RouteCapabilities(test_support::no_route_files())}) {
    // Compares the two answers with each other, not with the table's names, so the same cases
    // serve both deployments.
    for (const DetectorCase& c : kCases) {
      EXPECT_EQ(should_append_bzr_clean_marker(c.text, caps), echoes_bzr_status(c.text, caps))
          << c.text;
    }
  }
}

TEST(BzrDetectors, NothingWithoutRouteFiles) {
  expect_no_detector_holds(
      kDetectors, {"bzr status\n", "bzr st", "bzr resolve", "bzr log -l 3", "bzr pull", "bzr push",
                   "bzr merge", "bzr branch x", "bzr commit"},
      test_support::no_route_files());
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
