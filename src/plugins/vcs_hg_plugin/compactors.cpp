/*
 * Shortens hg command output by picking a parser, turning the text into records and writing them
 * under the opening line. The log-family function tries its detectors in a fixed order and hands
 * the text to the first that fits, with the log parser as the last resort. Graft, histedit and
 * shelve listings are instead scanned line by line here and get a counted summary line. The
 * functions share no state; where nothing is recognised the input text comes back, and the
 * enhanced variants also weigh their result against the input.
 */
#include "plugins/vcs_hg_plugin/compactors.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_hg_plugin/methods.hpp"
#include "plugins/vcs_hg_plugin/parsers.hpp"

namespace quellarix::plugins::vcs_hg_plugin::methods {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
using core::utils::roi::prefer_non_expanding;

// Builds a fresh parser for each call, so nothing carries over between outputs.
template <class Parser>
std::string run(std::string_view text) {
  return process_parser(Parser{}, text);
}

// Header, then each line followed by a line feed, the whole trimmed.
std::string summary_text(std::string_view header, const std::vector<std::string_view>& lines) {
  std::string out(header);
  out.push_back('\n');
  for (std::string_view line : lines) out.append(line).push_back('\n');
  // Trimming the whole removes the last line feed and, when the header is empty, the line feed
  // that would otherwise open the text.
  return std::string(text::trim(out));
}

// Knows the full action words and their one-letter forms. Each needs its trailing blank, so "pick
// 0a1b" and "p 0a1b" count but "picked" does not.
bool is_histedit_action(std::string_view line) {
  for (std::string_view action : {"pick ", "edit ", "fold ", "roll ", "drop ", "mess ", "base ", "p ", "e ", "f ",
                                  "r ", "d ", "m ", "b "}) {
    if (line.starts_with(action)) return true;
  }
  return false;
}

}  // namespace

// Works in two steps that can each give nothing, parsing and rendering, and either one returns the
// input as a copy. Only after both succeed is the opening line put on top.
std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  const std::optional<kit::VcsDocument> document = parser.parse(text);
  if (!document) return std::string(text);
  std::optional<std::string> rendered = kit::render_records(*document, kit::display_hg);
  if (!rendered) return std::string(text);
  const std::string_view anchor = first_non_empty_line(text);
  // Without the prefix test an opening line that is already the first record would appear twice.
  // The move is spelled out because returning `*rendered` alone would copy the string.
  if (anchor.empty() || rendered->starts_with(anchor)) return std::move(*rendered);
  std::string out(anchor);
  out.push_back('\n');
  out.append(*rendered);
  return out;
}

std::string compact_hg_status_for_ai(std::string_view text) { return run<parser::HgStatusParser>(text); }
std::string compact_hg_diff_for_ai(std::string_view text) { return run<parser::HgDiffParser>(text); }
std::string compact_hg_log_for_ai(std::string_view text) { return run<parser::HgLogParser>(text); }
std::string compact_hg_heads_for_ai(std::string_view text) { return run<parser::HgHeadsParser>(text); }
std::string compact_hg_parents_for_ai(std::string_view text) { return run<parser::HgParentsParser>(text); }
std::string compact_hg_incoming_for_ai(std::string_view text) { return run<parser::HgIncomingParser>(text); }
std::string compact_hg_outgoing_for_ai(std::string_view text) { return run<parser::HgOutgoingParser>(text); }

// The subcommand name is matched exactly against the names below. A name without a branch here
// leaves the text unshortened.
std::string compact_hg_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  const std::optional<std::string> sub = hg_subcommand_from_raw(text, capabilities);
  if (!sub) return std::string(text);
  if (*sub == "copy") return run<parser::HgCopyParser>(text);
  if (*sub == "move") return run<parser::HgMoveParser>(text);
  if (*sub == "purge") return run<parser::HgPurgeParser>(text);
  if (*sub == "paths") return run<parser::HgPathsParser>(text);
  if (*sub == "verify") return run<parser::HgVerifyParser>(text);
  if (*sub == "config") return run<parser::HgConfigParser>(text);
  if (*sub == "archive") return run<parser::HgArchiveParser>(text);
  if (*sub == "identify") return run<parser::HgIdentifyParser>(text);
  if (*sub == "summarize") return run<parser::HgSummarizeParser>(text);
  if (*sub == "transplant") return run<parser::HgTransplantParser>(text);
  return std::string(text);
}

// The first detector that holds wins and the later ones are not asked, so moving a line changes
// the result for texts that satisfy more than one.
std::string compact_hg_log_family_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // Commands that name themselves come before the phrase cues, which a log
  // message could also carry.
  if (echoes_or_looks_like_hg_heads(text, capabilities)) return compact_hg_heads_for_ai(text);
  if (echoes_or_looks_like_hg_outgoing(text, capabilities)) return compact_hg_outgoing_for_ai(text);
  if (echoes_or_looks_like_hg_incoming(text, capabilities)) return compact_hg_incoming_for_ai(text);
  if (echoes_or_looks_like_hg_parents(text, capabilities)) return compact_hg_parents_for_ai(text);
  if (looks_like_hg_merge(text)) return run<parser::HgMergeParser>(text);
  if (looks_like_hg_rollback(text)) return run<parser::HgRollbackParser>(text);
  if (looks_like_hg_backout(text)) return run<parser::HgBackoutParser>(text);
  if (looks_like_hg_shelve(text)) return run<parser::HgShelveParser>(text);
  if (looks_like_hg_phase(text)) return run<parser::HgPhaseParser>(text);
  if (looks_like_hg_bookmarks(text)) return run<parser::HgBookmarksParser>(text);
  if (looks_like_hg_tag(text)) return run<parser::HgTagParser>(text);
  // Stands after the phrase tests, so a text that one of them accepts does not reach the
  // subcommand lookup.
  if (echoes_hg_other(text, capabilities)) return compact_hg_other_for_ai(text, capabilities);
  return compact_hg_log_for_ai(text);
}

std::string compress_graft(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  // The entries and, in their places among them, the lines that say the
  // graft stopped short: a conflict never reads as a clean graft.
  std::vector<std::string_view> kept;
  size_t entries = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.size() >= 9 && line.starts_with("grafting ")) {
      // Drops the 9 bytes of "grafting ", so "grafting 12:0a1b" is kept as "12:0a1b".
      kept.push_back(line.substr(9));
      ++entries;
    } else if (kit::is_failure_line(line)) {
      kept.push_back(line);
    }
  }
  // Also covers an empty text: a counted entry means at least two lines, which makes lines.front()
  // below valid.
  if (entries == 0) return std::string(text);
  // `body` holds only a view of this string, so it has to stay alive until summary_text has copied
  // it.
  const std::string count = "[GRAFT] " + std::to_string(entries) + " changesets grafted";
  std::vector<std::string_view> body{count};
  body.insert(body.end(), kept.begin(), kept.end());
  return summary_text(lines.front(), body);
}

std::string compress_histedit(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  const std::string_view header = lines.empty() ? std::string_view{} : lines.front();
  std::vector<std::string_view> retained;
  bool help_seen = false;
  uint64_t actions = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (line.empty()) continue;
    // Has to come before the general "#" rule, which would swallow this line and leave help_seen
    // false.
    if (line.size() >= 23 && line.starts_with("# Edit history between ")) {
      help_seen = true;
      continue;
    }
    if (line.starts_with('#')) continue;
    // The line is kept with its own indentation; the trimmed form serves only for the tests. Lines
    // that are no action are kept too but not counted.
    retained.push_back(lines[i]);
    if (is_histedit_action(line)) ++actions;
  }
  // Without the help block or without any action there is no count to report, yet blank and "#"
  // lines are still left out.
  if (!help_seen || actions == 0) {
    std::string kept = summary_text(header, retained);
    // Comments and blanks alone never make an empty text.
    return kept.empty() ? std::string(text) : kept;
  }
  const std::string summary =
      "[HISTEDIT] " + std::to_string(actions) + " changesets (interactive mode, help suppressed)";
  // The summary goes in front of the kept lines and so lands right under the header. With three
  // "pick" lines it reads "[HISTEDIT] 3 changesets ...".
  retained.insert(retained.begin(), summary);
  return summary_text(header, retained);
}

std::string compress_shelve_list(std::string_view text) {
  constexpr size_t kShown = 5;
  const std::vector<std::string_view> lines = text::split_lines(text);
  // The first entries and, in input order among them, every failure line.
  std::vector<std::string_view> shown;
  size_t entries = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = text::trim(lines[i]);
    if (!line.empty() && (text::contains(line, " files, ") || text::contains(line, " file, "))) {
      // The count goes up for every entry while only the first five are stored, so the omitted
      // number can be worked out afterwards.
      if (++entries <= kShown) shown.push_back(lines[i]);
    } else if (kit::is_failure_line(line)) {
      shown.push_back(lines[i]);
    }
  }
  // Five entries or fewer leave nothing to omit. Past this point there are at least six, so the
  // subtraction below cannot wrap and lines.front() exists: 8 entries give "first 5 shown, 3
  // omitted".
  if (entries <= kShown) return std::string(text);
  const std::string summary = "[SHELVE] " + std::to_string(entries) + " shelves (first " + std::to_string(kShown) +
                              " shown, " + std::to_string(entries - kShown) + " omitted)";
  std::vector<std::string_view> body{summary};
  body.insert(body.end(), shown.begin(), shown.end());
  return summary_text(lines.front(), body);
}

// The count line can outweigh the savings. For one entry it adds 29 bytes with its line feed,
// while dropping "grafting " saves 9, so short grafts need the comparison with the input.
std::string compact_hg_graft_enhanced(std::string_view text) {
  return prefer_non_expanding(text, compress_graft(text));
}

std::string compact_hg_histedit_enhanced(std::string_view text) {
  return prefer_non_expanding(text, compress_histedit(text));
}

std::string compact_hg_shelve_enhanced(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  // Only the first line decides, lower-cased and trimmed, so a "--list" further down the output
  // has no effect. An empty text counts as no listing and goes to the shelve parser.
  const std::string first = text::ascii_lower(text::trim(lines.empty() ? std::string_view{} : lines.front()));
  const bool listing = text::contains(first, "--list") || text::contains(first, "-l");
  return prefer_non_expanding(text, listing ? compress_shelve_list(text) : run<parser::HgShelveParser>(text));
}

}  // namespace quellarix::plugins::vcs_hg_plugin::methods
