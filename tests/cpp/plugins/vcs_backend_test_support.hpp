// Shared ground of the version-control backend tests: a deployment whose
// "vcs" run route knows every tool (the backends' command tests only answer
// yes under one), the bare deployment without route files, and a way to ask
// a whole family of detectors about one text at once under either.
#pragma once

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/plugin_config_loader/methods.hpp"
#include "core/plugin_config_loader/run_routes.hpp"

namespace quellarix::test_support {

using core::plugin_config_loader::RouteCapabilities;

// The "vcs" capability of a deployment: the eight tools, plus the global
// options of p4 and cvs that take a value, so that "p4 -c ws opened" and
// "cvs -d /repo update" still reach their subcommand.
inline const std::vector<core::plugin_config_loader::RunRouteCapability>& vcs_route_capabilities() {
  static const std::vector<core::plugin_config_loader::RunRouteCapability> caps = [] {
    core::plugin_config_loader::RunRouteCapability vcs;
    vcs.name = "vcs";
    vcs.route.route_group = "vcs";
    vcs.route.command_keywords = {"git", "svn", "hg", "p4", "cvs", "bzr", "darcs", "fossil"};
    vcs.run_parse_hints["p4"].options_with_value = {"-c", "-p", "-u"};
    vcs.run_parse_hints["cvs"].options_with_value = {"-d"};
    std::vector<core::plugin_config_loader::RunRouteCapability> all = {vcs};
    for (auto& builtin : core::plugin_config_loader::builtin_run_route_capabilities()) {
      all.push_back(builtin);
    }
    return all;
  }();
  return caps;
}

// A deployment without route files at all, whatever the build's route
// directory holds.
inline const std::vector<core::plugin_config_loader::RunRouteCapability>& no_route_files() {
  static const std::vector<core::plugin_config_loader::RunRouteCapability> caps =
      core::plugin_config_loader::builtin_run_route_capabilities();
  return caps;
}

struct NamedDetector {
  std::string_view name;
  bool (*holds)(std::string_view text, RouteCapabilities capabilities);
};

// Adapts a detector that reads no command line to the table's signature.
template <bool (*Cue)(std::string_view)>
bool ignoring_capabilities(std::string_view text, RouteCapabilities) {
  return Cue(text);
}

// The names of the detectors that answer yes for `text` under `capabilities`.
inline std::set<std::string> detectors_holding(std::span<const NamedDetector> detectors,
                                               std::string_view text,
                                               RouteCapabilities capabilities) {
  std::set<std::string> names;
  for (const NamedDetector& d : detectors) {
    if (d.holds(text, capabilities)) names.emplace(d.name);
  }
  return names;
}

// One row of a detector table: a text and the names of exactly the
// detectors that answer yes for it.
struct DetectorCase {
  std::string_view text;
  std::set<std::string> holding;
};

// Asks every detector about every text, so that a detector answering yes
// where it should not shows as well as one that misses.
inline void expect_detectors(std::span<const NamedDetector> detectors,
                             std::span<const DetectorCase> cases, RouteCapabilities capabilities) {
  for (const DetectorCase& c : cases) {
    EXPECT_EQ(detectors_holding(detectors, c.text, capabilities), c.holding)
        << ::testing::PrintToString(std::string(c.text));
  }
}

// Every detector answers no for every one of `texts`.
inline void expect_no_detector_holds(std::span<const NamedDetector> detectors,
                                     std::initializer_list<std::string_view> texts,
                                     RouteCapabilities capabilities) {
  for (std::string_view text : texts) {
    EXPECT_EQ(detectors_holding(detectors, text, capabilities), std::set<std::string>{})
        << ::testing::PrintToString(std::string(text));
  }
}

}  // namespace quellarix::test_support
