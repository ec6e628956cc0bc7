/*
 * Classifies a block of text by the hg command that seems to have produced it. The detectors that
 * take capabilities first read a subcommand from the first non-blank line, then pass it with the
 * whole text to a small predicate, which accepts a matching word or, failing that, a cue phrase.
 * The predicates are kept apart from the public functions so that one can use another without
 * parsing the command line again, as status does with diff. The looks_like_hg_* detectors search
 * the text alone. Nothing is remembered between calls, and several detectors may say yes to one
 * text.
 */
#include "plugins/vcs_hg_plugin/methods.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/plugin_config_loader/command_words.hpp"
#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {

namespace {

namespace text = core::text;
using core::plugin_config_loader::VcsCommandWords;
using Subcommand = std::optional<std::string>;

// Gives nullopt for three cases alike: no command parsed, a keyword other than "hg", and a bare
// "hg" without further words. The tests must keep this order, since the optional is read only
// after it is known to be set and front() needs a non-empty list.
Subcommand hg_subcommand(const std::optional<VcsCommandWords>& words) {
  if (!words || words->keyword != "hg" || words->words.empty()) return std::nullopt;
  return words->words.front();
}

// The echoed line as the command-word parser wants it.
std::string_view command_line(std::string_view text) {
  return text::trim(first_non_empty_line(text));
}

// No subcommand means no match. The comparison is exact, so it relies on the subcommand arriving
// in lower case and the words here being written that way.
bool is_one_of(const Subcommand& subcommand, std::initializer_list<std::string_view> words) {
  return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

// Cues are phrases of the lower-cased text: its ASCII letters fold, nothing
// else does, which a case-insensitive ASCII search gives without the copy.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return text::contains_ignore_ascii_case(text, phrase);
  });
}

// "Begins with" means the very first bytes of the text, not of a line.
bool begins_with_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return text::starts_with_ignore_ascii_case(text, phrase);
  });
}

// The cue is searched in the whole text, so changeset blocks under some other command's echo count
// as a log too.
bool log_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"log"}) || contains_any(text, {"changeset:"});
}

bool diff_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"diff"}) || contains_any(text, {"diff -r "});
}

// Heads and parents print the same changeset blocks; only output that opens
// with one (no command line, no leading blank) counts as either.
bool heads_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"heads"}) || begins_with_any(text, {"changeset:"});
}

bool parents_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"parents"}) || begins_with_any(text, {"changeset:"});
}

// A text carrying an hg diff header belongs to the diff route, even when its
// command line or its first letters say status.
bool status_block(std::string_view text, const Subcommand& sub) {
  // The prefixes are written in lower case but match either case: "M src/a.rs" and "A src/b.rs"
  // both pass. Only the start of the whole text is tested, so a status list under an echoed
  // command line is claimed through its subcommand instead.
  const bool claimed = is_one_of(sub, {"st", "status", "update", "summary", "summarize"}) ||
                       begins_with_any(text, {"m ", "a ", "? "});
  return claimed && !diff_block(text, sub);
}

bool incoming_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"incoming"}) || contains_any(text, {"comparing with "});
}

bool outgoing_block(std::string_view text, const Subcommand& sub) {
  return is_one_of(sub, {"outgoing"}) || contains_any(text, {"searching for changes"});
}

// There is no cue to fall back on, so without an echoed command this is false. "summarize" is also
// a status word: for an echoed "hg summarize" both detectors can be true, and the order in which a
// caller asks them decides.
bool other_like_block(const Subcommand& sub) {
  return is_one_of(sub, {"copy", "move", "purge", "paths", "verify", "config", "archive",
                         "identify", "summarize", "transplant"});
}

}  // namespace

std::string_view first_non_empty_line(std::string_view text) {
  return text::first_non_blank_line(text);
}

std::optional<std::string> hg_subcommand_from_raw(std::string_view text,
                                                   RouteCapabilities capabilities) {
  // Only the first non-blank line is parsed, trimmed because first_non_empty_line keeps its
  // indentation. A command echoed further down the text is not seen.
  return hg_subcommand(core::plugin_config_loader::parse_vcs_command_words_from_line(
      command_line(text), capabilities));
}

bool echoes_or_looks_like_hg_log(std::string_view text, RouteCapabilities capabilities) {
  return log_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_diff(std::string_view text, RouteCapabilities capabilities) {
  return diff_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_heads(std::string_view text, RouteCapabilities capabilities) {
  return heads_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_parents(std::string_view text, RouteCapabilities capabilities) {
  return parents_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_status(std::string_view text, RouteCapabilities capabilities) {
  return status_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_incoming(std::string_view text, RouteCapabilities capabilities) {
  return incoming_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_or_looks_like_hg_outgoing(std::string_view text, RouteCapabilities capabilities) {
  return outgoing_block(text, hg_subcommand_from_raw(text, capabilities));
}
bool echoes_hg_other(std::string_view text, RouteCapabilities capabilities) {
  return other_like_block(hg_subcommand_from_raw(text, capabilities));
}

bool looks_like_hg_merge(std::string_view text) {
  return contains_any(text, {"merging with ", "auto-merging ", "merge completed"});
}
bool looks_like_hg_rollback(std::string_view text) {
  return contains_any(text, {"rollback completed", "rolling back to "});
}
bool looks_like_hg_backout(std::string_view text) {
  return contains_any(text, {"backing out changeset ", "backed out changeset "});
}
bool looks_like_hg_shelve(std::string_view text) {
  return contains_any(text, {"shelved as "});
}
bool looks_like_hg_phase(std::string_view text) {
  return contains_any(text, {" (public)", " (draft)"});
}
bool looks_like_hg_tag(std::string_view text) {
  return contains_any(text, {"tag '"});
}

// Stops at the first line that looks like a bookmark, so one such line is enough: "* main 5:abc"
// under an echoed command gives true.
bool looks_like_hg_bookmarks(std::string_view text) {
  for (std::string_view raw : text::split_lines(text)) {
    std::string_view line = text::trim(raw);
    if (line.empty() || text::eq_ignore_ascii_case(line, "hg bookmarks")) continue;
    // The line is already trimmed, so " @ " matches only with text on both sides of it; a line
    // that merely starts with "@ " does not count.
    if (line.starts_with('*') || text::contains(line, " @ ")) return true;
  }
  return false;
}

}  // namespace quellarix::plugins::vcs_hg_plugin::methods
