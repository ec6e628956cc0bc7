// Run-route capabilities: what a deployment tells the library about families
// of command runs (the command words that start them, how their subcommand
// sits behind global options, tool aliases and subcommand intents).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellarix::core::plugin_config_loader {

// A command together with argument prefixes; carried for completeness of the
// file format, nothing in the library consults it.
struct RunRouteArgPrefix {
  std::string command;
  std::vector<std::string> args;

  bool operator==(const RunRouteArgPrefix&) const = default;
};

struct RunRouteConfig {
  // Normalised command words that select the capability (ASCII case ignored).
  std::vector<std::string> command_keywords;
  std::optional<std::string> command_regex;
  std::vector<RunRouteArgPrefix> command_arg_prefixes;
  // "vcs" marks the version-control capability.
  std::string route_group;

  bool operator==(const RunRouteConfig&) const = default;
};

// How to step over a tool's global options to reach its subcommand.
struct RunParseHints {
  // Options whose value is the following word ("-C /repo").
  std::vector<std::string> options_with_value;
  // Option prefixes that carry their value in the same word ("--work-tree/w").
  std::vector<std::string> inline_value_prefixes;

  bool operator==(const RunParseHints&) const = default;
};

struct RunRouteCapability {
  std::string name;
  bool enabled = true;
  // Higher first in the loaded list.
  uint32_t priority = 10;
  RunRouteConfig route;
  std::vector<std::string> skills;
  std::map<std::string, std::vector<std::string>> workspace_commands;
  // Keyed by the lower-cased command keyword; keys are matched exactly.
  std::map<std::string, RunParseHints> run_parse_hints;
  // Alias -> tool key.
  std::map<std::string, std::string> run_tool_aliases;
  // Command keyword -> (subcommand -> intent word).
  std::map<std::string, std::map<std::string, std::string>> run_intents;
  bool is_fallback = false;

  bool operator==(const RunRouteCapability&) const = default;
};

}  // namespace quellarix::core::plugin_config_loader
