// The per-tool backends as the version-control plugin sees them: one
// `VcsBackend` descriptor per backend, filled in the backend's own folder and
// listed in the plugin's table (backend_table.cpp). The router, the tool
// classification and the AI-compact routing read the backends only through
// these descriptors, so a new backend is its folder plus one table row.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/command_words.hpp"
#include "plugins/vcs_plugin/plugin.hpp"

namespace quellarix::plugins::vcs_plugin {

// One output as the backends' detectors and operations see it: its text, the
// call's run-route capabilities and the echoed command line as the plugin
// reads it (parse_command_from_raw, done on first use and kept). Lives on the
// stack of one call; not for sharing between threads.
class BackendCall {
 public:
  // `routes` must outlive the call object.
  BackendCall(std::string_view text, const VcsRouteContext& routes) : text_(text), routes_(&routes) {}

  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] const VcsRouteContext& routes() const { return *routes_; }
  [[nodiscard]] core::plugin_config_loader::RouteCapabilities capabilities() const {
    return routes_->capabilities();
  }
  [[nodiscard]] const std::optional<ParsedCommand>& command() const;

  // The command's tool word is `tool` and its subcommand `subcommand`.
  [[nodiscard]] bool command_is(std::string_view tool, std::string_view subcommand) const;
  [[nodiscard]] bool command_is_one_of(std::string_view tool,
                                       std::initializer_list<std::string_view> subcommands) const;

 private:
  std::string_view text_;
  const VcsRouteContext* routes_;
  mutable std::optional<std::optional<ParsedCommand>> command_;
};

// A yes-or-no question about one output. Never fails.
//
// The detectors the backends hand in say by their names which test they
// make, since one tool and kind of output often has two of them:
//   looks_like_<tool>_<kind>             the text alone (needles, line shapes);
//   echoes_<tool>_<kind>                 the subcommand of the command line
//                                        the text opens with, nothing else;
//   echoes_or_looks_like_<tool>_<kind>   either of the two holds.
// The plugin's own ones (methods.hpp) all look at the text; a backend's
// `echoes_*` ones need the call's capabilities to read the command line.
using BlockDetector = bool (*)(const BackendCall& call);

// Adapts a detector that reads the text alone.
template <bool (*Holds)(std::string_view)>
bool on_text(const BackendCall& call) {
  return Holds(call.text());
}

// Adapts a backend detector that reads the echoed command line itself, with
// the call's capabilities.
template <bool (*Holds)(std::string_view, core::plugin_config_loader::RouteCapabilities)>
bool on_text_and_capabilities(const BackendCall& call) {
  return Holds(call.text(), call.capabilities());
}

// An operation of the AI-compact mode: the output's compact text, or the text
// unchanged when the operation recognises nothing. Never fails.
using Compactor = std::string (*)(const BackendCall& call);

// Adapts a backend operation that reads the text alone.
template <std::string (*Compact)(std::string_view)>
std::string compact_text(const BackendCall& call) {
  return Compact(call.text());
}

// Adapts a backend operation that reads the echoed command line itself, with
// the call's capabilities.
template <std::string (*Compact)(std::string_view, core::plugin_config_loader::RouteCapabilities)>
std::string compact_text_with_capabilities(const BackendCall& call) {
  return Compact(call.text(), call.capabilities());
}

// Which finishing passes follow a backend operation in the AI-compact mode.
enum class FinishingChain : uint8_t {
  // The route's own chain (text pass, paths, inline path dictionary, ...).
  Route,
  // Only the keep-the-shorter test against the input: the operation's text is
  // final as it stands (git checkout, git grep, git worktree).
  KeepShorter,
  // Byte sizes shortened on the operation's text once more before the
  // route's chain (the hg log family).
  SizesFirst,
};

// One subcommand's operation on a route: mostly the backend's parser for that
// subcommand's output, run through the backend's process_parser.
struct SubcommandParser {
  std::string_view subcommand{};
  Compactor parse = nullptr;
  // Narrows the row by the command's arguments (git rebase -i); null: any.
  bool (*applies)(const ParsedCommand& command) = nullptr;
  // The row's finishing chain; nullopt: the route operations' chain.
  std::optional<FinishingChain> chain = std::nullopt;
};

// What a backend runs on one route in the AI-compact mode: the first
// subcommand row that the echoed command names (tool word = the backend's
// client word), else the route's compactor. Empty slots mean the backend has
// no operation for the route: the output then goes on as its own text.
struct RouteOperations {
  std::span<const SubcommandParser> parsers{};
  Compactor compactor = nullptr;
  // The chain of the compactor and of the rows that name none.
  FinishingChain chain = FinishingChain::Route;
};

// The detectors the router asks about an output of the backend's tool, one
// per named route; a null detector never holds.
struct RouteDetectors {
  BlockDetector status = nullptr;
  BlockDetector diff = nullptr;
  BlockDetector log = nullptr;
  BlockDetector other = nullptr;
};

// A row of the content classification: the detectors are asked in order and
// the first that holds gives the backend's tool. Rows of all backends are
// asked by ascending `order` (the table order breaks ties), so a backend's
// sharp shapes can come before another backend's loose ones.
struct ContentCue {
  uint8_t order;
  std::span<const BlockDetector> detectors{};
};

struct VcsBackend {
  // The tool whose outputs the backend takes; a code-hosting client's
  // backend stands in for git.
  VcsTool tool;
  // The command word of the backend's program ("git", "svn", "gh"). The
  // tool's own backend is the one whose client is the tool's key.
  std::string_view client;

  // ---- Both modes: recognition and route selection ----

  RouteDetectors routes{};
  // An output that reads as a diff but belongs to the log route (git show).
  BlockDetector show = nullptr;
  // A list of changed names that the diff profile claims from the status
  // route.
  BlockDetector name_listing = nullptr;
  // The subcommand whose output takes the history route (cvs history).
  std::string_view history_subcommand{};
  std::span<const ContentCue> content_cues{};
  // The client's own output heads the text: it counts as the tool's output.
  BlockDetector client_output = nullptr;

  // ---- AI-compact mode: the route bodies' backend operations ----

  RouteOperations status_operations{};
  RouteOperations diff_operations{};
  RouteOperations log_operations{};
  RouteOperations other_operations{};
  RouteOperations history_operations{};
  // The show block's compactor, on the log route and without a route.
  Compactor show_compactor = nullptr;

  [[nodiscard]] bool is_own_backend_of(VcsTool t) const { return tool == t && client == t.key(); }
};

using BackendTable = std::span<const VcsBackend* const>;

// The registered backends (backend_table.cpp).
[[nodiscard]] BackendTable backends();

// The tool's own backend in `table`; nullptr when it has none.
[[nodiscard]] const VcsBackend* own_backend(BackendTable table, VcsTool tool);

// Whether `detector` is set and holds for the call.
[[nodiscard]] inline bool holds(BlockDetector detector, const BackendCall& call) {
  return detector != nullptr && detector(call);
}

}  // namespace quellarix::plugins::vcs_plugin
