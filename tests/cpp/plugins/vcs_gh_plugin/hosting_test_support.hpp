// Shared pieces of the code-hosting backends' tests: a run-route capability
// that recognises the six clients' command words as git aliases, loaded from
// the fixture route file as a deployment would load it, and the cases every
// client's command-line detector answers alike, each for its own word.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin_config_loader/methods.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_gh_plugin::testing {

inline std::filesystem::path hosting_route_dir() {
  return std::filesystem::path(QX_TEST_FIXTURES) / "plugins/vcs_gh_plugin/fixtures/routes";
}

inline const std::vector<core::plugin_config_loader::RunRouteCapability>& hosting_capabilities() {
  static const auto caps = core::plugin_config_loader::load_run_route_capabilities(hosting_route_dir());
  return caps;
}

// No capability at all: no echoed command is recognised.
inline const std::vector<core::plugin_config_loader::RunRouteCapability>& no_capabilities() {
  static const std::vector<core::plugin_config_loader::RunRouteCapability> none;
  return none;
}

// A client's command-line detector (echoes_gh_command and its five peers).
using ClientCommandDetector = bool (*)(std::string_view text);

inline std::string show_text(std::string_view text) { return ::testing::PrintToString(std::string(text)); }

// The detector of the client `word` claims a text by its first non-blank
// line alone: the word and one ASCII space, after any white space.
inline void expect_reads_only_the_first_line(std::string_view word, ClientCommandDetector claims) {
  const std::string w(word);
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
  for (const std::string& text : claimed) EXPECT_TRUE(claims(text)) << word << " on " << show_text(text);
  for (const std::string& text : refused) EXPECT_FALSE(claims(text)) << word << " on " << show_text(text);
}

// Outputs of each client, near misses and texts of no client: the detector
// of `word` claims those of its own client and no other.
inline void expect_claims_its_own_client_alone(std::string_view word, ClientCommandDetector claims) {
  struct Case {
    std::string_view text;
    std::string_view client;  // "" when no client's detector may claim it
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
    EXPECT_EQ(claims(c.text), c.client == word) << word << " on " << show_text(c.text);
  }
}

}  // namespace quellarix::plugins::vcs_gh_plugin::testing
