/*
 * Decides from the text alone whether an output belongs to a given p4 subcommand. The subcommand
 * predicates first ask whether the echoed command names it, under the caller's capabilities, and
 * only then scan the text for a line or phrase typical of that report; the capabilities play no
 * part in that second step. The predicates keep no state between calls and do not exclude one
 * another: "//depot/a.c#3 - opened for edit" satisfies both the edit and the files test. A caller
 * that wants a single answer therefore depends on the order in which it asks.
 */
#include "plugins/vcs_p4_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_p4_plugin::methods {
namespace {

namespace text = core::text;

// True at the first line that, trimmed of Unicode white space, satisfies
// `shape`.
template <class Shape>
bool any_trimmed_line(std::string_view output, Shape&& shape) {
  // Blank lines are not skipped here, unlike in for_each_trimmed_line, so a shape must give a
  // sound answer for an empty view.
  for (std::string_view line : text::split_lines(output)) {
    if (shape(text::trim(line))) return true;
  }
  return false;
}

// The suffix meets a line already trimmed, so trailing blanks or a "\r" do not hide a match, and a
// suffix that itself ended in white space could not match.
bool any_line_ends_with(std::string_view output, std::string_view suffix) {
  return any_trimmed_line(output, [&](std::string_view line) { return line.ends_with(suffix); });
}

// A line that starts with `prefix` and holds every one of `needles`.
bool any_line_starts_with_holding(std::string_view output, std::string_view prefix,
                                  std::initializer_list<std::string_view> needles) {
  // All needles must occur, but in no set order, and each is sought in the whole line, prefix
  // included. The two may share a blank: "Tag marked on 3 files." passes for "Tag " with " marked
  // on ".
  return any_trimmed_line(output, [&](std::string_view line) {
    return line.starts_with(prefix) &&
           std::all_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text::contains(line, needle); });
  });
}

// A line of `p4 opened`, possibly in the "... " form that tagged output uses:
// a depot path with a revision and one of the three open actions.
bool is_opened_file_line(std::string_view line) {
  if (line.size() > 3 && line.starts_with("... ")) line.remove_prefix(4);
  // The blanks around the action keep a path such as "//depot/edit/a.c#1" from counting by its
  // directory name. "... //depot/a.c#3 - edit default change" passes once its first four
  // characters are gone.
  return line.starts_with("//") && text::contains(line, "#") &&
         (text::contains(line, " edit ") || text::contains(line, " add ") ||
          text::contains(line, " delete "));
}

// The banner line of a context diff: nothing but five or more asterisks.
bool is_context_diff_separator(std::string_view line) {
  // The length test also turns away blank lines, for which all_of alone would be true. "*** 1,5
  // ****" fails on its digits and blanks.
  return line.size() >= 5 && std::all_of(line.begin(), line.end(), [](char c) { return c == '*'; });
}

}  // namespace

bool p4_subcommand_is(std::string_view text, std::string_view name, RouteCapabilities caps) {
  // The pointer and count present the parameter as a list of one name, valid only for the duration
  // of this call.
  return core::plugin_config_loader::echoed_vcs_subcommand_is(text, "p4", {&name, 1}, caps);
}

bool echoes_or_looks_like_p4_add(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "add", caps) || any_line_ends_with(text, " - added for add");
}

bool echoes_or_looks_like_p4_edit(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "edit", caps) || any_line_ends_with(text, " - opened for edit");
}

bool echoes_or_looks_like_p4_delete(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "delete", caps) ||
         any_line_ends_with(text, " - deleted for delete");
}

bool echoes_or_looks_like_p4_revert(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "revert", caps) || any_line_ends_with(text, " - reverted");
}

bool echoes_or_looks_like_p4_tag(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "tag", caps) ||
         any_line_starts_with_holding(text, "Tag ", {" marked on "});
}

bool echoes_or_looks_like_p4_copy(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "copy", caps) || any_line_starts_with_holding(text, "//", {" -> "});
}

bool echoes_or_looks_like_p4_files(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "files", caps) ||
         any_line_starts_with_holding(text, "//", {"#", " - "});
}

bool echoes_or_looks_like_p4_fstat(std::string_view text, RouteCapabilities caps) {
  // With no needles the prefix alone decides, since all_of over an empty list is true.
  return p4_subcommand_is(text, "fstat", caps) ||
         any_line_starts_with_holding(text, "... depotFile", {});
}

bool echoes_or_looks_like_p4_labels(std::string_view text, RouteCapabilities caps) {
  // "by" anywhere in the line, not only the word: label descriptions that
  // merely hold the letters count too.
  return p4_subcommand_is(text, "labels", caps) ||
         any_line_starts_with_holding(text, "Label ", {"by"});
}

bool echoes_or_looks_like_p4_changes(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "changes", caps) ||
         any_line_starts_with_holding(text, "Change ", {" on ", " by "});
}

bool echoes_or_looks_like_p4_filelog(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "filelog", caps) ||
         any_line_starts_with_holding(text, "... #", {" change "});
}

bool echoes_or_looks_like_p4_resolve(std::string_view text, RouteCapabilities caps) {
  // Either phrase is enough here, whereas any_line_starts_with_holding would demand both.
  return p4_subcommand_is(text, "resolve", caps) || any_trimmed_line(text, [](std::string_view line) {
           return line.starts_with("//") && (text::contains(line, " - resolved using ") ||
                                             text::contains(line, " - skipped "));
         });
}

bool echoes_or_looks_like_p4_move(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "move", caps) || any_trimmed_line(text, [](std::string_view line) {
           return text::contains_ignore_ascii_case(line, " - moved from ");
         });
}

bool echoes_or_looks_like_p4_info(std::string_view text, RouteCapabilities caps) {
  // The keys end in ":", so testing trimmed lines is testing lines with
  // their leading white space removed.
  static constexpr std::array<std::string_view, 3> kKeys = {
      "User name:", "Client name:", "Server address:"};
  // The outer lambda reads kKeys without capturing it, which works only because the array is
  // static.
  return p4_subcommand_is(text, "info", caps) || any_trimmed_line(text, [](std::string_view line) {
           return std::any_of(kKeys.begin(), kKeys.end(),
                              [&](std::string_view key) { return line.starts_with(key); });
         });
}

bool echoes_or_looks_like_p4_opened(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "opened", caps) || any_trimmed_line(text, is_opened_file_line);
}

bool echoes_or_looks_like_p4_sync(std::string_view text, RouteCapabilities caps) {
  if (p4_subcommand_is(text, "sync", caps)) return true;
  // This phrase may stand anywhere in the text, even in mid-line, so it is sought before the text
  // is split.
  if (text::contains_ignore_ascii_case(text, "sync completed")) return true;
  return any_trimmed_line(text, [](std::string_view line) {
    // Each of these must close the line, so "//depot/a.c#1 - added for add" does not pass for a
    // sync.
    return line.ends_with(" - updated") || line.ends_with(" - added") ||
           line.ends_with(" - deleted");
  });
}

bool echoes_or_looks_like_p4_shelve(std::string_view text, RouteCapabilities caps) {
  return p4_subcommand_is(text, "shelve", caps) ||
         text::contains_ignore_ascii_case(text, "shelve change");
}

bool echoes_or_looks_like_p4_unshelve(std::string_view text, RouteCapabilities caps) {
  // Neither phrase contains "shelve change", so "Unshelved change 12" matches here without also
  // satisfying the shelve test's phrase.
  return p4_subcommand_is(text, "unshelve", caps) ||
         text::contains_ignore_ascii_case(text, "unshelved change") ||
         text::contains_ignore_ascii_case(text, "unshelve of change");
}

// Takes no capabilities because it never asks for the echoed subcommand. The flag is matched as a
// substring of the whole text, so " -dc3" counts as well.
bool looks_like_p4_context_diff(std::string_view text) {
  // " -dc" is the context-diff flag of the echoed diff command.
  return text::contains_ignore_ascii_case(text, " -dc") ||
         any_trimmed_line(text, is_context_diff_separator);
}

}  // namespace quellarix::plugins::vcs_p4_plugin::methods
