/*
 * Turns the output of git merge, rebase, cherry-pick, revert and bisect into short line records.
 * Each parser passes the block through one shared filter, then tests every remaining line against
 * its own forms in a fixed order, so the first form that fits decides. Records keep the order of
 * the input and become a document at the end. The cherry-pick and revert parsers also remember
 * something from line to line, but only in locals of the call.
 */
#include "plugins/vcs_git_plugin/history.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/line_records.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"
#include "plugins/vcs_git_plugin/remote.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
using kit::VcsRecord;

namespace {

// `a` followed by `b`.
std::string concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

constexpr std::array<std::string_view, 3> kErrorAndConflictPrefixes = {"fatal:", "error:", "CONFLICT"};
constexpr std::array<std::string_view, 2> kErrorPrefixes = {"fatal:", "error:"};

// The block's non-blank lines, trimmed, without its echoed command (any
// case) and git's advice lines: a hint says what to do about the failure the
// line before it reports, never that something failed.
template <class Visit>
void for_each_content_line(std::string_view text, std::string_view command, Visit&& visit) {
  for_each_trimmed_line(text, [&](std::string_view line) {
    // The echo is matched by its start, so the command goes with its arguments and wherever it
    // stands in the block. Lines passed on are never empty, which lets the parsers read
    // `line.front()` unchecked.
    if (text::starts_with_ignore_ascii_case(line, command) || is_git_hint_line(line)) return;
    visit(line);
  });
}

// "Auto-merging   src/lib.rs" -> "Auto-merging src/lib.rs"; nullopt for any
// other line.
std::optional<std::string> auto_merging_line(std::string_view line) {
  constexpr std::string_view kAutoMerging = "Auto-merging ";
  if (!line.starts_with(kAutoMerging)) return std::nullopt;
  return concat(kAutoMerging, text::trim(line.substr(kAutoMerging.size())));
}

// The first whitespace-separated word of `s` as an unsigned number.
std::optional<uint64_t> first_word_number(std::string_view s) {
  const std::vector<std::string_view> words = text::split_whitespace(s);
  if (words.empty()) return std::nullopt;
  return text::parse_u64(words.front());
}

// The text after the first `marker` in `line`, up to its next occurrence or
// the end; nullopt when the marker is absent.
std::optional<std::string_view> between_markers(std::string_view line, std::string_view marker) {
  const size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view after = line.substr(at + marker.size());
  // With no second marker `find` gives npos and `substr` takes all that is left: for "roughly ",
  // the line "(roughly 4 steps)" yields "4 steps)".
  return after.substr(0, after.find(marker));
}

}  // namespace

std::string normalize_error_line(std::string_view line) {
  // The blank belongs to the tested prefix, so "fatal:x" without one comes back unchanged even
  // though the parsers' own prefix lists let it through to here.
  if (line.starts_with("fatal: ")) return concat("!fatal:", line.substr(7));
  if (line.starts_with("error: ")) return concat("!error:", line.substr(7));
  if (line.starts_with("CONFLICT")) {
    std::string_view rest = line.substr(8);
    // The last " in " is used because the words before the path may hold one too: "CONFLICT
    // (content): Merge conflict in src/main.rs" leaves "src/main.rs".
    if (const size_t in = rest.rfind(" in "); in != std::string_view::npos) rest = rest.substr(in + 4);
    return concat("!CONFLICT:", text::trim(rest));
  }
  return std::string(line);
}

std::optional<std::string> compact_bisecting_line(std::string_view line) {
  std::string_view body = line;
  if (body.starts_with("Bisecting: ")) body.remove_prefix(11);
  std::optional<uint64_t> remaining;
  // The first word that parses as a number is the count of revisions; the steps are looked up
  // separately after "roughly ", and a line lacking either is left to the caller.
  for (std::string_view word : text::split_whitespace(body)) {
    if ((remaining = text::parse_u64(word))) break;
  }
  if (!remaining) return std::nullopt;
  const std::optional<std::string_view> roughly = between_markers(body, "roughly ");
  if (!roughly) return std::nullopt;
  const std::optional<uint64_t> steps = first_word_number(*roughly);
  if (!steps) return std::nullopt;
  return "Bisecting: " + std::to_string(*remaining) + " left (~" + std::to_string(*steps) + ")";
}

// Drops nothing beyond what the shared filter takes: lines that are neither errors, conflicts nor
// auto-merges, such as "Fast-forward", are kept as they stand.
std::optional<VcsDocument> GitMergeParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_content_line(text, "git merge", [&](std::string_view line) {
    if (text::starts_with_any(line, kErrorAndConflictPrefixes)) {
      push_line(records, normalize_error_line(line));
    } else if (std::optional<std::string> merging = auto_merging_line(line)) {
      push_line(records, std::move(*merging));
    } else {
      push_line(records, std::string(line));
    }
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitRebaseParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_content_line(text, "git rebase", [&](std::string_view line) {
    // Comment lines of the instruction list go before the other tests can keep them.
    if (line.front() == '#') return;
    if (text::starts_with_any(line, kErrorAndConflictPrefixes)) {
      push_line(records, normalize_error_line(line));
    } else if (line.starts_with("Applying: ")) {
      // "Applying: Fix typo" becomes "AP:Fix typo"; 10 is the length of the prefix with its blank.
      push_line(records, concat("AP:", text::trim(line.substr(10))));
    } else if (line.starts_with("Successfully rebased")) {
      push_line(records, "OK:rebase");
    } else {
      push_line(records, std::string(line));
    }
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitCherryPickParser::parse(std::string_view text) const {
  static constexpr std::array<std::string_view, 4> kOutcomes = {
      "Finished one cherry-pick", "The previous cherry-pick", "After resolving", "On branch"};
  std::vector<VcsRecord> records;
  bool header_taken = false;
  // What the parser does not keep goes, unless it reports a failure
  // ("Could not apply 1a2b3c4... Fix"): that stays, marked.
  const auto drop = [&](std::string_view line) {
    if (std::optional<std::string> kept = kit::kept_failure_line(line)) push_line(records, std::move(*kept));
  };
  for_each_content_line(text, "git cherry-pick", [&](std::string_view line) {
    // Transfer noise is sorted out before the tests that keep lines, as a noise line could also
    // fit one of them. It still passes through `drop`, so a failure among it is not lost.
    if (is_git_transfer_noise(line)) return drop(line);
    if (text::starts_with_any(line, kErrorAndConflictPrefixes)) {
      push_line(records, normalize_error_line(line));
      return;
    }
    // Once a header is taken, a later "From " or "To " line gets no special treatment and must fit
    // one of the tests below to stay.
    if (!header_taken && (line.starts_with("From ") || line.starts_with("To "))) {
      header_taken = true;
      push_line(records, std::string(line));
      return;
    }
    if (is_git_ref_update(line)) {
      push_line(records, std::string(line));
    } else if (line.front() == '[' && text::contains(line, "] ")) {
      push_line(records, std::string(line));
    } else if (std::optional<std::string> merging = auto_merging_line(line)) {
      push_line(records, std::move(*merging));
    } else if (line.size() >= 9 && text::starts_with_any(line, kOutcomes)) {
      push_line(records, std::string(line));
    } else {
      drop(line);
    }
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitRevertParser::parse(std::string_view text) const {
  // The parent the block names anywhere; only the first "Reverted commit"
  // line is told of it.
  std::optional<std::string> parent;
  // The whole block is searched before any record is built, so a parent named below the summary
  // line is known in time. Each mention overwrites the one before, so the last one counts.
  for (std::string_view line : text::each_line(text)) {
    const std::optional<std::string_view> after = between_markers(line, "with parent ");
    if (!after) continue;
    const std::vector<std::string_view> words = text::split_whitespace(*after);
    if (!words.empty()) parent = std::string(words.front());
  }

  std::optional<std::string> date;
  std::vector<VcsRecord> records;
  for_each_content_line(text, "git revert", [&](std::string_view line) {
    // Conflict lines are not in this prefix list, so unlike in a merge they get no "!CONFLICT:"
    // mark.
    if (text::starts_with_any(line, kErrorPrefixes)) {
      push_line(records, normalize_error_line(line));
    } else if (line.starts_with("Reverting commit ")) {
      push_line(records, concat("Reverting commit ", text::trim(text::trim_end_byte(line.substr(17), ':'))));
    } else if (line.starts_with("This reverts commit ") || line.starts_with("This reverts the commit ") ||
               line.starts_with("Automatic revert of commit")) {
      // the commit message's own echo of what the summary says
    } else if (line.starts_with("which was originally committed on ")) {
      // The date makes no record of its own; it waits for the next "Reverted commit" line.
      // "2024-05-01" is stored as "20240501".
      date = text::replace_all(text::trim(line.substr(34)), "-", "");
    } else if (line.starts_with("Reverted commit ")) {
      // With that date and parent 9f8e7d6, "Reverted commit 1a2b3c4." becomes "Reverted commit
      // 1a2b3c4 (was 20240501; parent 9f8e7d6)"; with the parent alone it ends in "(parent
      // 9f8e7d6)".
      std::string out = concat("Reverted commit ", text::trim(text::trim_end_byte(line.substr(16), '.')));
      if (date) {
        out += " (was " + *date;
        if (parent) out += "; parent " + *parent;
        out.push_back(')');
      } else if (parent) {
        out += " (parent " + *parent + ")";
      }
      push_line(records, std::move(out));
      // Both are cleared so that a second summary line does not repeat details of the first. A new
      // date line can set the date again, but the parent is gone for good, as its search is over.
      parent.reset();
      date.reset();
    } else if (text::contains(line, "file") &&
               (text::contains(line, "changed") || text::contains(line, "insertion") ||
                text::contains(line, "deletion"))) {
      push_line(records, compact_git_summary_line(line));
    } else if (text::contains(line, " | ") &&
               (line.find_first_of("+-") != std::string_view::npos)) {
      push_line(records, compact_diff_stat_line(line));
    } else {
      push_line(records, std::string(line));
    }
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitBisectParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_content_line(text, "git bisect", [&](std::string_view line) {
    if (line.starts_with("Bisecting: ") || line.starts_with("We are now on branch ")) {
      // "We are now on branch 'topic'" leaves "topic'" after the marker and gives "BR:topic". The
      // closing quote must end the line, otherwise the progress form is tried next.
      const std::optional<std::string_view> branch = between_markers(line, "branch '");
      if (branch && branch->ends_with('\'')) {
        push_line(records, concat("BR:", branch->substr(0, branch->size() - 1)));
      } else if (std::optional<std::string> progress = compact_bisecting_line(line)) {
        push_line(records, std::move(*progress));
      } else {
        // A line without counts, such as "Bisecting: a merge base must be tested", is kept whole.
        push_line(records, std::string(line));
      }
      return;
    }
    push_line(records, std::string(line));
  });
  return line_document(std::move(records));
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
