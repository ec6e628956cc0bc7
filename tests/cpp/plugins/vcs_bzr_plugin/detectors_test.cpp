#include <array>
#include <optional>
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
    {"status", is_bzr_status_block},
    {"log", is_bzr_log_block},
    {"clean_marker", should_append_bzr_clean_marker},
}};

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
  test_support::WithVcsRoutes routes;
  expect_detectors(kDetectors, kCases);
}

TEST(BzrDetectors, CleanMarkerAgreesWithTheStatusDetector) {
  for (bool configured : {true, false}) {
    std::optional<test_support::WithVcsRoutes> routes;
    std::optional<test_support::WithoutRouteFiles> bare;
    if (configured) {
      routes.emplace();
    } else {
      bare.emplace();
    }
    for (const DetectorCase& c : kCases) {
      EXPECT_EQ(should_append_bzr_clean_marker(c.text), is_bzr_status_block(c.text)) << c.text;
    }
  }
}

TEST(BzrDetectors, NothingWithoutRouteFiles) {
  test_support::WithoutRouteFiles bare;
  expect_no_detector_holds(
      kDetectors, {"bzr status\n", "bzr st", "bzr resolve", "bzr log -l 3", "bzr pull", "bzr push",
                   "bzr merge", "bzr branch x", "bzr commit"});
}

}  // namespace
}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
