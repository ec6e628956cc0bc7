/*
 * Reads the output of rm, restore, switch, checkout, reset, clean and stash into status-like
 * records. Most of the parsers hand read_lines a description of the lines to skip and a rule that
 * claims lines; unclaimed lines are kept as a default record, so unfamiliar output is not lost.
 * Restore and stash run loops of their own. Stash also passes the lines it does not claim to the
 * status parser and appends the result.
 */
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/log_parser.hpp"
#include "plugins/vcs_git_plugin/status_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

using Records = std::vector<kit::VcsRecord>;

// What every working-tree parser does before its own rules: the echoed
// command line, and (for some) git's advice, are left out.
struct Skeleton {
  // Prefix that marks the echoed command line; such a line never reaches the parser's rule.
  std::string_view command;
  bool command_ignores_case;
  // When false, advice reaches the rule like other lines and, if unclaimed, is kept as a default
  // record.
  bool drops_hints;
};

bool is_echoed_command(const Skeleton& skeleton, std::string_view line) {
  return skeleton.command_ignores_case ? text::starts_with_ignore_ascii_case(line, skeleton.command)
                                       : line.starts_with(skeleton.command);
}

// Runs `rule(line, records)` on each line the skeleton keeps; a line that
// no rule takes becomes a `Default` record holding it.
template <class Default, class Rule>
std::optional<kit::VcsDocument> read_lines(std::string_view text, const Skeleton& skeleton, Rule&& rule) {
  Records records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (is_echoed_command(skeleton, line) || (skeleton.drops_hints && is_git_hint_line(line))) return;
    // A rule returns true for a line it has dealt with, whether or not it added a record;
    // returning true and adding nothing is how a rule drops a line.
    if (!rule(line, records)) records.emplace_back(Default{std::string(line)});
  });
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

// The text between `prefix` and a closing quote that ends the line.
std::optional<std::string_view> quoted_after(std::string_view line, std::string_view prefix) {
  // The length test rejects a line that is nothing but the prefix: its last quote is the opening
  // one, and the subtraction below would wrap around. For "rm 'a.txt'" the numbers are 10 - 4 - 1
  // = 5, which gives "a.txt".
  if (!line.starts_with(prefix) || line.size() <= prefix.size() || !line.ends_with('\'')) return std::nullopt;
  return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

std::string_view without_final_quote(std::string_view s) { return s.ends_with('\'') ? s.substr(0, s.size() - 1) : s; }

// The branch lines that switch and checkout print.
bool read_switch_line(std::string_view line, Records& records) {
  constexpr std::string_view kSwitched = "Switched to branch '";
  constexpr std::string_view kNew = "Switched to a new branch '";
  constexpr std::string_view kPrevious = "Previous HEAD position was ";
  if (line.starts_with(kSwitched)) {
    records.emplace_back(record::Branch{std::string(without_final_quote(line.substr(kSwitched.size())))});
  } else if (line.starts_with(kNew)) {
    // The star tells a newly created branch from an existing one: "Switched to a new branch
    // 'topic'" gives "*topic".
    records.emplace_back(record::Branch{"*" + std::string(without_final_quote(line.substr(kNew.size())))});
  } else if (line.starts_with(kPrevious)) {
    const std::string_view rest = line.substr(kPrevious.size());
    // Keeps the hash and drops the commit subject: "Previous HEAD position was abc1234 Fix x"
    // becomes "BR:prev@abc1234".
    records.emplace_back(record::Line{"BR:prev@" + std::string(rest.substr(0, rest.find(' ')))});
  } else {
    return false;
  }
  return true;
}

// The caller must already have checked that the line starts with `prefix`, since the cut goes by
// length alone.
std::string rest_after(std::string_view line, std::string_view prefix) {
  return std::string(text::trim(line.substr(prefix.size())));
}

}  // namespace

// Also used by the parsers for remote commands, so a change here alters what they drop. The second
// form needs the word git after the quote; other remarks in parentheses are not hints.
bool is_git_hint_line(std::string_view line) {
  return line.starts_with("hint: ") || line.starts_with("(use \"git");
}

std::optional<kit::VcsDocument> GitRmParser::parse(std::string_view text) const {
  // git may name a path twice, or in two of its forms: one record each.
  std::set<std::string> removed;
  return read_lines<record::Line>(text, {"git rm", true, true}, [&](std::string_view line, Records& records) {
    std::optional<std::string> path;
    if (auto quoted = quoted_after(line, "rm '")) {
      path = std::string(*quoted);
    } else if (auto named = quoted_after(line, "remove '")) {
      path = std::string(*named);
    } else if (line.starts_with("deleted:")) {
      path = rest_after(line, "deleted:");
    }
    if (!path) return false;
    // The set gets a copy before the path is moved into the record. A repeated path still returns
    // true, so "rm 'a'" followed by "deleted: a" gives one D record and no leftover line.
    if (removed.insert(*path).second) records.emplace_back(record::FileStatus{"D", std::move(*path)});
    return true;
  });
}

std::optional<kit::VcsDocument> GitRestoreParser::parse(std::string_view text) const {
  Records records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    // The shortest of the three prefixes has 11 characters, so a shorter line cannot match and
    // goes straight to the Detail record.
    if (line.size() > 10) {
      if (line.starts_with("git restore")) return;
      if (line.starts_with("Restored path:")) {
        records.emplace_back(record::Line{"Restored: " + rest_after(line, "Restored path:")});
        return;
      }
      if (line.starts_with("Discarded changes in")) {
        records.emplace_back(record::Line{"Discarded: " + rest_after(line, "Discarded changes in")});
        return;
      }
    }
    records.emplace_back(record::Detail{std::string(line)});
  });
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

std::optional<kit::VcsDocument> GitSwitchParser::parse(std::string_view text) const {
  // Hints are kept here and dropped for checkout below; the branch rule is the same for both.
  return read_lines<record::Line>(text, {"git switch", true, false}, read_switch_line);
}

std::optional<kit::VcsDocument> GitCheckoutParser::parse(std::string_view text) const {
  return read_lines<record::Line>(text, {"git checkout", true, true}, read_switch_line);
}

std::optional<kit::VcsDocument> GitResetParser::parse(std::string_view text) const {
  // Unlike most parsers here, this one matches the command in exact case and keeps unclaimed lines
  // as Detail rather than Line.
  return read_lines<record::Detail>(text, {"git reset", false, false}, [](std::string_view line, Records& records) {
    constexpr std::string_view kCommit = "Commit '";
    if (line.starts_with(kCommit)) {
      const std::string_view rest = line.substr(kCommit.size());
      records.emplace_back(record::Hash{std::string(rest.substr(0, rest.find('\'')))});
      return true;
    }
    // The heading is claimed without a record, as the file records after it say the same.
    if (line.starts_with("Unstaged changes after reset:")) return true;
    if (auto status = parse_simple_status_path(line)) {
      records.emplace_back(record::FileStatus{std::move(status->first), std::move(status->second)});
      return true;
    }
    return false;
  });
}

std::optional<kit::VcsDocument> GitCleanParser::parse(std::string_view text) const {
  // A removal that happened is written "D build/", one that was merely announced "? build/". The
  // closing dry-run remark matches no branch that adds a record and falls through to true, which
  // drops it.
  return read_lines<record::Line>(text, {"git clean", true, true}, [](std::string_view line, Records& records) {
    if (line.starts_with("Removing ")) {
      records.emplace_back(record::Line{"D " + rest_after(line, "Removing ")});
    } else if (line.starts_with("Would remove ")) {
      records.emplace_back(record::Line{"? " + rest_after(line, "Would remove ")});
    } else if (!line.starts_with("Dry run complete")) {
      return false;
    }
    return true;
  });
}

std::optional<kit::VcsDocument> GitStashParser::parse(std::string_view text) const {
  Records records;
  // What the stash lines leave is the status that pop and apply print.
  std::string status_lines;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim(raw);
    if (line.empty() || line.starts_with("git stash")) continue;
    if (line.starts_with("Saved working directory and index state")) {
      records.emplace_back(record::Message{std::string(line)});
    } else if (text::contains(line, "|") && line.find_first_of("+-") != std::string_view::npos) {
      records.emplace_back(record::Line{std::string(line)});
    } else if (is_git_summary_line(line)) {
      records.emplace_back(record::Line{compact_git_summary_line(line)});
    } else {
      // The untrimmed line and a line break are stored, so the status parser sees the same line
      // boundaries as the input.
      status_lines.append(raw).push_back('\n');
    }
  }
  // Status records always follow the stash records, even where their lines stood earlier in the
  // text.
  if (std::optional<kit::VcsDocument> status = GitStatusParser{}.parse(status_lines)) {
    for (kit::VcsRecord& r : status->records) records.push_back(std::move(r));
  }
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
