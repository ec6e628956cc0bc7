// Reading git log and its relatives (reflog, shortlog, --oneline, --stat,
// -p, --graph remnants): one line per commit with the shortest hash that
// stays unique in the block, and the line helpers the other git parsers
// share (hash candidates, prefix map, reflog, summary and stat lines).
// Stateless; safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

using vcs_plugin::kit::VcsRecord;

// A hash as found in the block -> the prefix shown for it. Looked up by
// `std::string_view` without building a key.
struct PrefixMapHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using PrefixMap = std::unordered_map<std::string, std::string, PrefixMapHash, std::equal_to<>>;

// The entry of `hash` in `map`, when it has one.
[[nodiscard]] std::optional<std::string_view> find_prefix(const PrefixMap& map, std::string_view hash);

// `hash` as a commit line shows it: its entry in `map`, else its first ten
// characters.
[[nodiscard]] std::string_view shown_hash(const PrefixMap& map, std::string_view hash);

// The hash-like first words of a log text in input order, duplicates kept:
// the hash of "commit {hash}", the first word of "{word} HEAD@{...}", and a
// first word of six or more hexadecimal digits (any first word of six or
// more characters when the text holds "--oneline"). Views into `text`.
[[nodiscard]] std::vector<std::string_view> collect_git_log_hash_candidates(std::string_view text);

// Each distinct candidate to its display prefix: its first ten characters
// (all of it when shorter), longer only where that much is shared with
// another candidate, then as long as it takes to tell them apart; a
// candidate that begins another stays whole. Independent of the order of
// `candidates`; O(n log n) comparisons.
[[nodiscard]] PrefixMap build_shortest_unique_prefix_map(const std::vector<std::string_view>& candidates);

// "HEAD@{2}: checkout: moving from main to topic" -> "HEAD@{2}: co:main->topic";
// any other line trimmed.
[[nodiscard]] std::string compact_git_reflog_line(std::string_view line);

// A diff-stat line (" src/a.rs | 4 ++--"): " | " and a "+" or "-".
[[nodiscard]] bool is_git_diff_stat_line(std::string_view line);
// A summary line: "file" and one of "changed", "insertion", "deletion".
[[nodiscard]] bool is_git_summary_line(std::string_view line);

// " 3 files changed, 10 insertions(+), 2 deletions(-)" -> "3 files, 10 ins, 2 del".
[[nodiscard]] std::string compact_git_summary_line(std::string_view line);

// A diff-stat line (" src/a.rs | 4 ++--") as the compact forms keep it.
[[nodiscard]] std::string compact_diff_stat_line(std::string_view line);

// Appends the open shortlog bucket as one Line ("{header} {messages joined
// by " | "}", or the header alone) and empties `header` and `messages`;
// nothing when no bucket is open (`header` empty).
void flush_git_shortlog_bucket(std::vector<VcsRecord>& records, std::string& header,
                               std::vector<std::string>& messages);

// git log in any of its forms -> Line records: a commit as "{hash} @{owner}
// {date} [{refs}] merge={parents} {message}", one-line commits with their
// hash shortened, stat, summary and reflog lines compacted, a shortlog
// author's messages on one line. The patch that -p prints is left out, but
// for git's own "fatal:", "error:" and "warning:" lines in it; a failure
// line outside any commit (the backend kit's rule) stays, marked with "!".
class GitLogParser final : public vcs_plugin::kit::VcsParser {
 public:
  [[nodiscard]] std::optional<vcs_plugin::kit::VcsDocument> parse(std::string_view text) const override;
};

}  // namespace quellarix::plugins::vcs_git_plugin::parser
