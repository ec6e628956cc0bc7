// Two summaries of the svn backend: a merge as its revision range, counts
// and conflicts; a long blame listing as its lines per revision and author.
#include <algorithm>
#include <map>
#include <set>

#include "core/text/text.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

namespace text = core::text;

namespace {

// Blame listings this short are read whole.
constexpr int64_t kAnnotateMinLines = 21;
constexpr size_t kAnnotateShownKeys = 10;
constexpr size_t kAnnotateShownContributors = 5;

// "--- Merging r6 through r9 into '.':" -> "r6-r9"; nullopt for any other
// header (a single revision, differences between URLs).
std::optional<std::string> merge_range(std::string_view t, bool& is_header) {
  constexpr std::string_view kPrefix = "--- Merging r";
  constexpr std::string_view kThrough = " through r";
  is_header = t.starts_with(kPrefix) && text::contains(t, kThrough);
  if (!is_header) return std::nullopt;
  const std::string_view after = t.substr(kPrefix.size());
  const size_t through = after.find(kThrough);
  const std::string_view rest = after.substr(through + kThrough.size());
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return "r" + std::string(after.substr(0, through)) + "-r" + std::string(rest.substr(0, blank));
}

std::string trimmed_copy(std::string_view s) { return std::string(text::trim(s)); }

}  // namespace

std::string compress_merge(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (lines.empty()) return std::string(text);
  std::string range;
  int64_t updated = 0;
  size_t conflicts = 0;
  // The conflict lines and, in their places among them, the failure lines
  // (the backend kit's rule: the tool's errors, its conflict summary).
  std::vector<std::string_view> kept;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view t = text::trim(lines[i]);
    if (t.size() < 2) continue;
    bool is_header = false;
    if (std::optional<std::string> r = merge_range(t, is_header)) range = std::move(*r);
    if (is_header) continue;
    if (t.starts_with("U ")) {
      ++updated;
    } else if (t.starts_with("C ")) {
      ++conflicts;
      kept.push_back(lines[i]);
    } else if (vcs_plugin::kit::is_failure_line(t)) {
      kept.push_back(lines[i]);
    }
  }
  // Nothing recognised: the output says something else (an error, another
  // form); it stays whole.
  if (range.empty() && updated == 0 && conflicts == 0) return std::string(text);
  std::string out(lines.front());
  out.append("\n[MERGE] ").append(range.empty() ? "merge" : range).append(": ");
  out.append(std::to_string(updated)).append(" updated, ");
  out.append(std::to_string(conflicts)).append(" conflicts\n");
  for (std::string_view line : kept) out.append(line).push_back('\n');
  return trimmed_copy(out);
}

std::string compress_annotate(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (lines.empty()) return std::string(text);
  std::map<std::string, int64_t> counts;
  int64_t recognised = 0;
  // A failure line ("svn: E195012: ...") is no blame line: it stays, after
  // the tally. A blame line opens with its revision, or "-" for a line not
  // committed yet; its code may say "error" as often as it likes.
  std::vector<std::string_view> failures;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> words = text::split_whitespace(lines[i]);
    if (!words.empty() && words[0] != "-" && !text::is_ascii_digits(words[0]) &&
        vcs_plugin::kit::is_failure_line(lines[i])) {
      failures.push_back(text::trim(lines[i]));
      continue;
    }
    if (words.size() < 2) continue;
    ++recognised;
    ++counts["r" + std::string(words[0]) + " @" + std::string(words[1])];
  }
  if (recognised < kAnnotateMinLines) return std::string(text);

  std::set<std::string_view> contributors;
  for (const auto& [key, count] : counts) {
    if (std::optional<std::string_view> name = parser::annotate_contributor(key)) contributors.insert(*name);
  }
  std::string names;
  size_t listed = 0;
  for (std::string_view name : contributors) {
    if (listed++ == kAnnotateShownContributors) break;
    if (!names.empty()) names.append(", ");
    names.append(name);
  }

  std::vector<std::pair<std::string_view, int64_t>> ranked(counts.begin(), counts.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out(lines.front());
  out.append("\n[ANNOTATE] ").append(std::to_string(recognised)).append(" lines (");
  out.append(std::to_string(contributors.size())).append(" contributors: ").append(names).append(")\n");
  for (size_t i = 0; i < ranked.size() && i < kAnnotateShownKeys; ++i) {
    out.append(ranked[i].first).append(" (").append(std::to_string(ranked[i].second)).append(" lines)\n");
  }
  if (ranked.size() > kAnnotateShownKeys) {
    out.append("... and ").append(std::to_string(ranked.size() - kAnnotateShownKeys)).append(" more contributors\n");
  }
  for (std::string_view line : failures) out.append(line).push_back('\n');
  return trimmed_copy(out);
}

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
