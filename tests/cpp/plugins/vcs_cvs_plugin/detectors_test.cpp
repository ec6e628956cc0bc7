/*
 * Checks how the CVS backend picks a route from the command line echoed at the top of an output.
 * Two detectors, one for the status route and one for the log route, run over one table of texts,
 * once with the route capabilities and once without route files. The subcommand test is then
 * checked directly, with names given by the caller.
 */
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../vcs_backend_test_support.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

using test_support::DetectorCase;
using test_support::expect_detectors;
using test_support::expect_no_detector_holds;
using test_support::NamedDetector;

// The names here are the ones the expected lists below use, so a renamed entry has to be renamed
// in the table too.
constexpr std::array<NamedDetector, 2> kDetectors = {{
    {"status", echoes_cvs_status},
    {"log", echoes_cvs_log},
}};

TEST(CvsDetectors, EchoedSubcommandChoosesTheRoute) {
  // An empty list means that neither detector may hold. Near names such as "statusx", "stat" and
  // "unedit" show that the subcommand has to match as a whole word, not by a prefix or a part.
  const DetectorCase cases[] = {
      {"cvs status foo.c\n===\nFile: foo.c Status: Up-to-date\n", {"status"}},
      {"cvs update\nU foo.c\nM bar.c\n", {"status"}},
      {"cvs edit foo.c", {"status"}},
      {"cvs -d /repo UPDATE -dP", {"status"}},  // global option with value, any case
      {"cvs log foo.c", {"log"}},
      {"cvs commit -m 'fix' foo.c\nChecking in foo.c;\n", {"log"}},
      {"cvs history -c", {"log"}},
      {"cvs tag v1", {"log"}},
      {"cvs annotate foo.c", {"log"}},
      {"\n \r\n\tcvs status\r\n", {"status"}},
      // Other subcommands, near names and other tools answer no.
      {"cvs diff -u foo.c", {}},
      {"cvs checkout mod", {}},
      {"cvs unedit foo.c", {}},
      {"cvs add foo.c", {}},
      {"cvs statusx", {}},
      {"cvs stat", {}},
      {"cvs logs", {}},
      {"cvs", {}},
      {"svn status", {}},
      {"", {}},
      {" \n\t\n", {}},
      // Only the first non-blank line is read: the body never counts.
      {"U foo.c\ncvs update\n", {}},
      {"cvs diff\ncvs status\ncvs log\n", {}},
  };
  expect_detectors(kDetectors, cases, test_support::vcs_route_capabilities());
}

TEST(CvsDetectors, NothingWithoutRouteFiles) {
  // Texts of the kinds accepted above, so the refusal can come only from the capabilities passed
  // in.
  expect_no_detector_holds(kDetectors,
                           {"cvs status foo.c\n", "cvs update", "cvs log foo.c", "cvs commit"},
                           test_support::no_route_files());
}

TEST(CvsSubcommandIs, AnyOfTheGivenNames) {
  const auto& caps = test_support::vcs_route_capabilities();
  EXPECT_TRUE(cvs_subcommand_is("cvs update -d", {"update"}, caps));
  EXPECT_TRUE(cvs_subcommand_is("cvs update -d", {"diff", "update"}, caps));
  EXPECT_FALSE(cvs_subcommand_is("cvs update -d", {"diff"}, caps));
  // An empty name list matches nothing; it does not mean any subcommand.
  EXPECT_FALSE(cvs_subcommand_is("cvs update -d", {}, caps));
  // Given names are compared as written, so callers must pass them in lower case.
  EXPECT_FALSE(cvs_subcommand_is("cvs update -d", {"Update"}, caps));
  EXPECT_FALSE(cvs_subcommand_is("bzr update", {"update"}, caps));
}

}  // namespace
}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
