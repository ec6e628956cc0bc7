// bzr pull, push, merge, branch and resolve outputs as records: counts and
// locations folded into one summary line put first, the echoed command and
// fixed hints dropped, every other line kept with its white space collapsed.
#include <utility>
#include <vector>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/parser.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
namespace record = kit::record;

namespace {

// Calls `read(t)` for every line of `text` that is not blank, trimmed.
template <class Read>
void for_each_trimmed_line(std::string_view text, Read&& read) {
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(line);
    if (!t.empty()) read(t);
  }
}

record::Raw collapsed(std::string_view t) { return record::Raw{kit::collapse_inline_whitespace(t)}; }

// The records with `summary`, when there is one, in front of them.
std::optional<VcsDocument> summarised(kit::DocumentKind kind, std::optional<std::string> summary,
                                      std::vector<VcsRecord> records) {
  // The summary goes in before the test for an empty list, so a summary alone is enough to make a
  // document.
  if (summary) records.insert(records.begin(), record::Raw{std::move(*summary)});
  return kit::to_doc_if_any(kind, std::move(records));
}

// The trimmed rest after `prefix` when `t` begins with it and something
// follows.
std::optional<std::string_view> location_after(std::string_view t, std::string_view prefix) {
  if (!t.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = text::trim(t.substr(prefix.size()));
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace

// Reads the first word after the prefix as a count: "Pulled +3 revisions" with the prefix "Pulled
// " gives 3. One leading plus sign is accepted. A word with any other non-digit, such as "3,",
// gives nullopt, and callers then treat the line as ordinary text. What follows the number is not
// checked.
std::optional<uint64_t> parse_bzr_revision_count_line(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  const std::vector<std::string_view> words = text::split_whitespace(line.substr(prefix.size()));
  if (words.empty()) return std::nullopt;
  std::string_view word = words.front();
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !text::is_ascii_digits(word)) return std::nullopt;
  return text::parse_u64(word);
}

std::optional<uint64_t> parse_bzr_total_revisions_line(std::string_view line) {
  return parse_bzr_revision_count_line(line, "Total ");
}

// Holds the two counts back until all lines are read, since either may be missing and their order
// does not matter. 3 pulled and 40 in total give "pull 3/40 revs"; a single count gives the
// shorter form. If a count appears twice, the later one wins.
std::optional<VcsDocument> BzrPullParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  std::optional<uint64_t> pulled;
  std::optional<uint64_t> total;
  for_each_trimmed_line(text, [&](std::string_view t) {
    // Only the bare command is dropped here; one followed by a location is kept as an ordinary
    // line.
    if (text::eq_ignore_ascii_case(t, "bzr pull")) return;
    if (const auto count = parse_bzr_revision_count_line(t, "Pulled ")) {
      pulled = count;
    } else if (const auto all = parse_bzr_total_revisions_line(t)) {
      total = all;
    } else {
      records.emplace_back(collapsed(t));
    }
  });
  std::optional<std::string> summary;
  if (pulled && total) {
    summary = "pull " + std::to_string(*pulled) + "/" + std::to_string(*total) + " revs";
  } else if (pulled) {
    summary = "pull " + std::to_string(*pulled) + " revs";
  } else if (total) {
    summary = "total " + std::to_string(*total) + " revs";
  }
  return summarised(kit::DocumentKind::LogLike, std::move(summary), std::move(records));
}

std::optional<VcsDocument> BzrPushParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  bool no_remote = false;
  // A view into the caller's text rather than a copy, which is valid because the text outlives
  // this call.
  std::optional<std::string_view> target;
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (text::eq_ignore_ascii_case(t, "bzr push") || text::eq_ignore_ascii_case(t, "To push to a branch, use:")) {
      return;
    }
    if (text::eq_ignore_ascii_case(t, "No remote branch to push to.")) {
      no_remote = true;
    } else if (t.starts_with("bzr push ")) {
      // This may be the echoed command or the suggestion printed after the hint line. Either way
      // the last location seen becomes the target, so a missing remote followed by "bzr push
      // ../trunk" gives "push: no remote -> ../trunk".
      if (const auto location = location_after(t, "bzr push ")) target = location;
    } else {
      records.emplace_back(collapsed(t));
    }
  });
  std::optional<std::string> summary;
  if (no_remote) {
    summary = target ? "push: no remote -> " + std::string(*target) : "push: no remote";
  } else if (target) {
    summary = "push " + std::string(*target);
  }
  return summarised(kit::DocumentKind::LogLike, std::move(summary), std::move(records));
}

// Has no summary: each line is turned into its record on the spot, so the records keep the order
// of the output. The fixed phrases are tested before the path test, so that test cannot claim
// them.
std::optional<VcsDocument> BzrMergeParser::parse(std::string_view text) const {
  constexpr std::string_view kFrom = "Merging from: ";
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (text::eq_ignore_ascii_case(t, "bzr merge")) return;
    if (t.starts_with(kFrom)) {
      const std::string_view rest = t.substr(kFrom.size());
      if (!text::is_blank(rest)) records.emplace_back(record::Raw{"merge " + std::string(rest)});
    } else if (text::eq_ignore_ascii_case(t, "All changes applied successfully.")) {
      records.emplace_back(record::Raw{"applied"});
    } else if (looks_like_vcs_path(t)) {
      // The empty first field stands where a status would go, as this output gives none for the
      // path.
      records.emplace_back(record::FileStatus{"", std::string(t)});
    } else {
      records.emplace_back(collapsed(t));
    }
  });
  return kit::to_doc_if_any(kit::DocumentKind::LogLike, std::move(records));
}

// The source moves to the front as the summary, while the revision count stays at its place among
// the other lines. The whole rest of the command is taken, so "bzr branch ../trunk work" gives
// "branch ../trunk work".
std::optional<VcsDocument> BzrBranchParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  std::optional<std::string_view> source;
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (t.starts_with("bzr branch ")) {
      // Because lines arrive trimmed, a bare "bzr branch" lacks the trailing space of this prefix
      // and falls through to the ordinary lines.
      if (const auto location = location_after(t, "bzr branch ")) source = location;
    } else if (const auto count = parse_bzr_revision_count_line(t, "Branched ")) {
      records.emplace_back(record::Raw{std::to_string(*count) + " revs"});
    } else {
      records.emplace_back(collapsed(t));
    }
  });
  std::optional<std::string> summary;
  if (source) summary = "branch " + std::string(*source);
  return summarised(kit::DocumentKind::LogLike, std::move(summary), std::move(records));
}

// Tags paths as resolved only while inside the list that the heading opens. The same path before
// the heading, or after the list has ended, is kept as plain text.
std::optional<VcsDocument> BzrResolveParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  bool listing = false;
  for_each_trimmed_line(text, [&](std::string_view t) {
    if (text::eq_ignore_ascii_case(t, "Resolved conflicts in:")) {
      listing = true;
    } else if (text::eq_ignore_ascii_case(t, "bzr resolve")) {
      // The echoed command alone; a list it interrupts goes on.
    } else if (listing && looks_like_vcs_path(t)) {
      records.emplace_back(record::Tagged{"resolved", std::string(t)});
    } else {
      records.emplace_back(collapsed(t));
      // The first line that is not a path closes the list until another heading appears. Blank
      // lines do not close it, since the line helper never passes them on.
      listing = false;
    }
  });
  return kit::to_doc_if_any(kit::DocumentKind::StatusLike, std::move(records));
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::parser
