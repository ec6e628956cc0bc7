// Recognition of an echoed command line ("git -C /repo log --oneline") as a
// command keyword and its subcommand words, through the run-route capability
// named or grouped "vcs". The version-control plugin and its backends use it
// to tell which tool and subcommand produced an output.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/run_routes.hpp"

namespace quellarix::core::plugin_config_loader {

// The run-route capabilities an echoed command line is recognised against:
// the process-wide list (route_capabilities_cache()) or one a caller brings
// for its call. Every reading below takes it explicitly, so that work done on
// any thread for a call sees the call's list.
using RouteCapabilities = std::span<const RunRouteCapability>;

struct VcsCommandWords {
  // The normalised command word ("git" for "/usr/bin/GIT.EXE").
  std::string keyword;
  // The subcommand first, then every later word, ASCII-lower-cased; never
  // empty. Global options before the subcommand are not included.
  std::vector<std::string> words;

  bool operator==(const VcsCommandWords&) const = default;
};

// Splits a line into words the way a POSIX shell would for plain words,
// single and double quotes (no expansions; a backslash outside quotes is an
// ordinary character). Unicode white space separates words. nullopt when a
// quote is left open or no word results.
std::optional<std::vector<std::string>> split_command_line(std::string_view line);

// The first word split_command_line gives, without splitting the rest of the
// line; nullopt exactly where split_command_line gives nullopt.
[[nodiscard]] std::optional<std::string> first_command_word(std::string_view line);

// Splits the line and recognises it against `capabilities`.
[[nodiscard]] std::optional<VcsCommandWords> parse_vcs_command_words_from_line(
    std::string_view line, RouteCapabilities capabilities);

// The command words of the command an output echoes on its first non-blank
// line (trimmed); nullopt when that line is no recognised command.
[[nodiscard]] std::optional<VcsCommandWords> parse_vcs_command_words_of_output(
    std::string_view text, RouteCapabilities capabilities);

// Whether an output echoes a `tool` command (compared with the normalised
// keyword exactly) whose subcommand equals one of `subcommands` exactly.
// Subcommands arrive lower-cased, so the names should be lower case. False
// whenever the echoed line is not recognised, which is always the case
// while no "vcs" capability lists the tool.
[[nodiscard]] bool echoed_vcs_subcommand_is(std::string_view text, std::string_view tool,
                                            std::span<const std::string_view> subcommands,
                                            RouteCapabilities capabilities);

// Recognises already split words: the first is the command, normalised; the
// first enabled, non-fallback capability named or grouped "vcs" whose command
// keywords hold it (ASCII case ignored) locates the subcommand. Only that
// capability is asked.
[[nodiscard]] std::optional<VcsCommandWords> parse_vcs_command_words_from_argv(
    std::span<const std::string> argv, RouteCapabilities capabilities);

// The normalised keyword of a command word: surrounding double quotes
// dropped, the last "/"-separated component, ASCII-lower-cased, and one
// ".exe", ".cmd", ".bat", ".com" or ".ps1" suffix removed.
std::string command_keyword_for_route(std::string_view word);

// The same keyword as a view into `word`, its case left as it stands there:
// for callers that compare it without case.
std::string_view command_keyword_in(std::string_view word);

// Where the subcommand stands in `args` (the words after the command), past
// flags, "--opt=value" words and the capability's hinted options for
// `keyword`; nullopt when only options remain.
std::optional<size_t> find_subcommand_index_for_route(const RunRouteCapability& capability,
                                                      std::string_view keyword,
                                                      std::span<const std::string> args);

}  // namespace quellarix::core::plugin_config_loader
