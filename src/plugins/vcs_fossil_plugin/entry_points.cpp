// The Fossil backend's AI-compact entry points and its dispatcher.
#include <algorithm>
#include <array>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_darcs_plugin/generic_parsers.hpp"
#include "plugins/vcs_fossil_plugin/methods.hpp"
#include "plugins/vcs_fossil_plugin/parser.hpp"

namespace quellarix::plugins::vcs_fossil_plugin::methods {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
using vcs_darcs_plugin::parser::never_empty;

// Below this length a text is left as it is.
constexpr size_t kShortText = 50;

// Narrative and meta lines say nothing an agent acts on.
bool is_fossil_chatter(std::string_view line) { return is_fossil_narrative(line) || is_fossil_meta_noise(line); }

// A list of changed files rather than a diff: status words, and no index
// or hunk header anywhere.
bool lists_changed_files(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kWords = {"ADDED ", "MODIFIED ", "DELETED ", "EDITED "};
  // The words may stand anywhere in the text, not just at the start of a line. This cheap search
  // comes first and spares most plain diffs the walk over their lines.
  if (std::none_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return text.find(w) != text.npos; })) {
    return false;
  }
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(line);
    // One such line settles it: "ADDED  src/a.c" alone is a file list, but with "@@ -1 +1 @@"
    // further down the text goes to the diff parser, since the status word may be mere file
    // content.
    if (t.starts_with("Index: ") || t.starts_with("@@")) return false;
  }
  return true;
}

}  // namespace

std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  return kit::process_parser(parser, text, kit::display_abbreviated);
}

std::string compact_fossil_dispatch(std::string_view text, RouteCapabilities capabilities) {
  // The length is counted in bytes: 49 come back untouched, 50 go on to the command lookup.
  if (text.size() < kShortText) return std::string(text);
  const auto command = core::plugin_config_loader::parse_vcs_command_words_of_output(text, capabilities);
  // A bare "fossil" has no words, so the emptiness test must precede front(). The comparisons
  // below are exact.
  if (command && command->keyword == "fossil" && !command->words.empty()) {
    // `sub` may view storage owned by `command`, so it must not outlive it.
    const std::string_view sub = command->words.front();
    if (sub == "status" || sub == "changes") return compact_fossil_status_cmd(text);
    if (sub == "undo") return compact_fossil_undo(text);
    if (sub == "stash") return compact_fossil_stash(text);
    if (sub == "merge") return compact_fossil_merge(text);
    if (sub == "sync") return compact_fossil_sync(text);
    if (sub == "timeline" || sub == "log") return compact_fossil_timeline(text);
  }
  // Reached without a recognised fossil command and also with one that has no compactor above,
  // such as "fossil diff". A subcommand added to the echo lists in methods.cpp therefore lands
  // here until it gets its own branch.
  return vcs_darcs_plugin::parser::generic_line_pass(text, "fossil ", is_fossil_chatter, map_fossil_status);
}

std::string compact_fossil_status_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // never_empty is the outermost step, so it judges the final text after the guard has run,
  // against the original input. The lambda must compact the `t` it is handed rather than the outer
  // text, and it reads the command from that `t` again.
  return never_empty(text, kit::anchor_guard(text, [capabilities](std::string_view t) {
                       return compact_fossil_dispatch(t, capabilities);
                     }));
}

std::string compact_fossil_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // The same path as for status: the echoed subcommand, not the entry point, decides which
  // compactor runs.
  return never_empty(text, kit::anchor_guard(text, [capabilities](std::string_view t) {
                       return compact_fossil_dispatch(t, capabilities);
                     }));
}

std::string compact_fossil_log_family_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_fossil_log_for_ai(text, capabilities);
}

std::string compact_fossil_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // No anchor_guard here, so the dispatcher alone decides whether the command line stays; only the
  // protection against an empty result remains.
  return never_empty(text, compact_fossil_dispatch(text, capabilities));
}

std::string compact_fossil_diff_for_ai(std::string_view text) {
  return never_empty(text, kit::anchor_guard(text, [](std::string_view t) {
                       // The choice is made on the content because no capabilities reach this
                       // entry point, so the echoed command cannot be looked up. A text with
                       // neither status words nor diff markers also goes to the parser, and
                       // process_parser returns it unchanged if nothing is found.
                       return lists_changed_files(t) ? compact_fossil_status_cmd(t)
                                                     : process_parser(parser::FossilDiffParser{}, t);
                     }));
}

}  // namespace quellarix::plugins::vcs_fossil_plugin::methods
