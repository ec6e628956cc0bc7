// The six hosting-tool block detectors answer alike, each for its own command
// word, so they share one table: cases built from each word, and texts that
// exactly one detector (or none) must claim.
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/text/text.hpp"
#include "plugins/vcs_az_plugin/methods.hpp"
#include "plugins/vcs_bitbucket_plugin/methods.hpp"
#include "plugins/vcs_gerrit_plugin/methods.hpp"
#include "plugins/vcs_gh_plugin/methods.hpp"
#include "plugins/vcs_glab_plugin/methods.hpp"
#include "plugins/vcs_repo_plugin/methods.hpp"

namespace quellarix::plugins {
namespace {

struct Detector {
  std::string_view word;
  bool (*claims)(std::string_view);
};

const Detector kDetectors[] = {
    {"gh", vcs_gh_plugin::methods::is_gh_log_block},
    {"glab", vcs_glab_plugin::methods::is_glab_log_block},
    {"az", vcs_az_plugin::methods::is_az_log_block},
    {"bitbucket", vcs_bitbucket_plugin::methods::is_bitbucket_log_block},
    {"repo", vcs_repo_plugin::methods::is_repo_log_block},
    {"gerrit", vcs_gerrit_plugin::methods::is_gerrit_log_block},
};

void PrintTo(const Detector& d, std::ostream* os) { *os << d.word; }

std::string show(std::string_view s) { return ::testing::PrintToString(std::string(s)); }

class HostingDetector : public ::testing::TestWithParam<Detector> {};

TEST_P(HostingDetector, LooksOnlyAtTheFirstNonBlankLine) {
  const std::string w(GetParam().word);
  const std::string claimed[] = {
      w + " ",  // the shortest line that can match is the prefix itself
      w + " pr list",
      "\n\n   " + w + " pr list\nShowing 3 pull requests",
      "\r\n \t\n" + w + " sync",                  // CR-only and blank-and-tab lines are blank
      "\u00A0\u3000" + w + " list\n",             // Unicode white space before the word
      w + " x\r\nanything at all\n$ git status",  // later lines are never read
      "\t" + w + "  list   ",
  };
  const std::string refused[] = {
      "",
      "\n \n\t\r\n",
      w,
      w + "\n pr list",
      w + "\tpr list",      // only an ASCII space follows the word
      w + "\u00A0pr list",  // a no-break space does not either
      core::text::ascii_upper(w) + " pr list",
      w + "x pr",
      w + "-review 1234",
      "$ " + w + " pr list",  // a prompt before the word
      "git status\n\n" + w + " pr list",
      "\u200B" + w + " pr list",  // zero-width space is not white space
  };
  for (const std::string& text : claimed) EXPECT_TRUE(GetParam().claims(text)) << show(text);
  for (const std::string& text : refused) EXPECT_FALSE(GetParam().claims(text)) << show(text);
}

INSTANTIATE_TEST_SUITE_P(EachTool, HostingDetector, ::testing::ValuesIn(kDetectors),
                         [](const ::testing::TestParamInfo<Detector>& info) {
                           return std::string(info.param.word);
                         });

TEST(HostingDetectors, EachTextIsClaimedByItsOwnToolAlone) {
  struct Case {
    std::string_view text;
    std::string_view tool;  // "" when no detector may claim it
  };
  const Case cases[] = {
      {"\n\n   gh pr list\nShowing 3 pull requests\n", "gh"},
      {"gh pr list", "gh"},
      {"ghx pr", ""},
      {"GH pr list", ""},
      {"git status\nOn branch main\ngh pr list\n", ""},
      {"glab mr list\n!12  feature  (main) <- (feature)\n", "glab"},
      {"gitlab mr list", ""},
      {"az repos list\n", "az"},
      {"az boards list\n", "az"},  // the subcommand plays no part
      {"azure repos list", ""},
      {"bitbucket pr list", "bitbucket"},
      {"bitbucketpr list", ""},
      {"\r\n \t\nrepo sync\nFetching projects: 100% (12/12)\n", "repo"},
      {"repository sync", ""},
      {"gerrit review 1234", "gerrit"},
      {"gerrit-review 1234", ""},
      {"gerrit", ""},
      {"", ""},
      {"   \n\t\n", ""},
  };
  for (const Case& c : cases) {
    for (const Detector& d : kDetectors) {
      EXPECT_EQ(d.claims(c.text), d.word == c.tool) << d.word << " on " << show(c.text);
    }
  }
}

}  // namespace
}  // namespace quellarix::plugins
