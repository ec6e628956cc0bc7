// Table support for the version-control backends' block detector tests: a
// row names the detectors that claim a text and every other detector of the
// module is checked to refuse it; capability lists stand for deployments that
// do or do not recognise echoed command lines.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin_config_loader/methods.hpp"
#include "core/plugin_config_loader/run_routes.hpp"
#include "vcs_backend_test_support.hpp"

namespace quellarix::plugins::testing {

using test_support::ignoring_capabilities;

using Caps = std::vector<core::plugin_config_loader::RunRouteCapability>;
using CapsView = std::span<const core::plugin_config_loader::RunRouteCapability>;

inline std::string show(std::string_view s) { return ::testing::PrintToString(std::string(s)); }

// A "vcs" capability listing `keywords`, with the options of each keyword
// that take a value before the subcommand.
inline Caps vcs_route(std::vector<std::string> keywords,
                      std::map<std::string, std::vector<std::string>> options_with_value) {
  core::plugin_config_loader::RunRouteCapability vcs;
  vcs.name = "vcs";
  vcs.route.route_group = "vcs";
  vcs.route.command_keywords = std::move(keywords);
  for (auto& [keyword, options] : options_with_value) {
    vcs.run_parse_hints[keyword].options_with_value = std::move(options);
  }
  return {vcs};
}

// Only the built-in fallback: no command line is recognised.
inline Caps no_route() { return core::plugin_config_loader::builtin_run_route_capabilities(); }

// An echoed command line and the subcommand read from it where the
// capabilities recognise the tool.
struct SubcommandCase {
  std::string_view text;
  std::optional<std::string> with_route;
};

// `subcommand_of` gives each case's word under `caps`, and nothing for every
// case when no command line is recognised.
inline void expect_subcommands(std::optional<std::string> (*subcommand_of)(std::string_view,
                                                                          CapsView),
                               std::span<const SubcommandCase> cases, const Caps& caps) {
  const Caps nothing = no_route();
  for (const SubcommandCase& c : cases) {
    EXPECT_EQ(subcommand_of(c.text, caps), c.with_route) << show(c.text);
    EXPECT_EQ(subcommand_of(c.text, nothing), std::nullopt) << show(c.text);
  }
}

// A detector under a short name.
struct Detector {
  std::string_view name;
  bool (*holds)(std::string_view, CapsView);
};

struct Row {
  std::string_view text;
  std::set<std::string_view> claimed;
};

inline void expect_claims(std::span<const Detector> detectors, const std::vector<Row>& rows,
                          const Caps& caps) {
  for (const Row& row : rows) {
    for (const Detector& d : detectors) {
      EXPECT_EQ(d.holds(row.text, caps), row.claimed.count(d.name) == 1)
          << d.name << " on " << show(row.text);
    }
  }
}

// A detector keyed by subcommand claims "<tool> <word> x" for each listed
// word under `caps`, and for none of them when no command line is recognised;
// it refuses the unlisted words either way.
inline void expect_word_claims(bool (*claims)(std::string_view, CapsView), std::string_view tool,
                               const Caps& caps, std::initializer_list<std::string_view> listed,
                               std::initializer_list<std::string_view> unlisted) {
  const Caps nothing = no_route();
  for (std::string_view word : listed) {
    const std::string text = std::string(tool) + " " + std::string(word) + " x\n";
    EXPECT_TRUE(claims(text, caps)) << text;
    EXPECT_FALSE(claims(text, nothing)) << text;
  }
  for (std::string_view word : unlisted) {
    const std::string text = std::string(tool) + " " + std::string(word) + " x\n";
    EXPECT_FALSE(claims(text, caps)) << text;
  }
}

}  // namespace quellarix::plugins::testing
