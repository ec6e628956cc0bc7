/*
 * Reduces what git prints for fetch, push, pull, remote, tag, branch and submodule to the lines
 * worth keeping. The parsers go through the trimmed lines in order, drop the echoed command and
 * gather the rest with push_line, and line_document makes the result. Fetch and push share one
 * reader and differ in the header prefix they pass; it drops a line unless a rule keeps it, while
 * the pull reader keeps a line unless a rule drops it. The remote parser works in two steps, first
 * grouping rows and then writing them. Counters and tables are local to a call.
 */
#include "plugins/vcs_git_plugin/remote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "core/text/text.hpp"
#include "plugins/vcs_git_plugin/line_records.hpp"
#include "plugins/vcs_git_plugin/lines.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::parser {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
using kit::VcsRecord;

namespace {

// What a fetch or push reports as gone wrong (a failure line by the backend
// kit's rule: "error: ...", "remote: error: ...", "! [rejected] ...") or
// new: these lines are the news of a transfer and stay whole even though
// they are no range update. git's advice ("hint: Updates were rejected
// because ...") explains the failure line it follows and goes.
bool is_transfer_outcome(std::string_view line) {
  // The hint test comes first: advice that happens to quote a mark such as "[new tag]" would
  // otherwise be kept by the tests below.
  if (is_git_hint_line(line)) return false;
  return kit::is_failure_line(line) || text::contains(line, "[new branch]") || text::contains(line, "[new tag]");
}

}  // namespace

bool is_git_transfer_noise(std::string_view line) {
  // Compared as prefixes, so the blank that ends "Total " keeps a word such as "Totals" from
  // matching. Progress sent by the other side arrives behind "remote: " and needs entries of its
  // own.
  static constexpr std::array<std::string_view, 9> kPrefixes = {
      "Counting objects:", "Compressing objects:", "Receiving objects:",
      "Resolving deltas:", "Writing objects:",     "Total ",
      "remote: Counting",  "remote: Compressing",  "remote: Total"};
  return text::starts_with_any(line, kPrefixes);
}

std::vector<VcsRecord> parse_git_remote_transfer_records(std::string_view text,
                                                         std::string_view header_prefix) {
  std::vector<VcsRecord> records;
  bool header_taken = false;
  for_each_trimmed_line(text, [&](std::string_view line) {
    // Drops a line that starts with "git " in any case, whichever command follows, so the function
    // need not be told which one ran.
    if (text::starts_with_ignore_ascii_case(line, "git ") || is_git_transfer_noise(line)) return;
    // The flag lets one header through. A later line with the same prefix gets no special
    // treatment and stays only if the next test takes it for a ref update or an outcome.
    if (!header_taken && line.starts_with(header_prefix)) {
      header_taken = true;
      push_line(records, std::string(line));
    } else if (is_git_ref_update(line) || is_transfer_outcome(line)) {
      push_line(records, std::string(line));
    }
  });
  return records;
}

std::vector<VcsRecord> parse_git_pull_records(std::string_view text) {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (text::starts_with_ignore_ascii_case(line, "git pull") || is_git_transfer_noise(line)) return;
    // The range line; "Updating files: 100% (3/3), done." is progress that
    // ends in a full stop and stays.
    if (line.starts_with("Updating ") && !line.ends_with('.')) return;
    push_line(records, std::string(line));
  });
  return records;
}

std::string collapse_multi_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks at the preceding input character, so the first blank of a run is copied and the others
    // are skipped: "a   b" becomes "a b". Tabs are copied unchanged, and a leading run shrinks to
    // one blank.
    if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::optional<VcsDocument> GitFetchParser::parse(std::string_view text) const {
  return line_document(parse_git_remote_transfer_records(text, "From "));
}

std::optional<VcsDocument> GitPushParser::parse(std::string_view text) const {
  return line_document(parse_git_remote_transfer_records(text, "To "));
}

std::optional<VcsDocument> GitPullParser::parse(std::string_view text) const {
  return line_document(parse_git_pull_records(text));
}

std::optional<VcsDocument> GitRemoteParser::parse(std::string_view text) const {
  // One output line in the making: either a remote, which has at least one kind, or a raw line,
  // which has none. The writing step tells the two apart by that alone.
  struct Row {
    std::string name;
    std::string url;
    std::vector<std::string> kinds;
    std::string raw;  // set for a line that names no remote
  };
  // Rows stay in order of first appearance. The map below holds indexes rather than pointers,
  // because push_back may move the rows.
  std::vector<Row> rows;
  // Remote rows by name and URL: a long listing stays one pass.
  std::unordered_map<std::string, size_t> remote_rows;

  for_each_trimmed_line(text, [&](std::string_view line) {
    if (text::starts_with_ignore_ascii_case(line, "git remote")) return;
    const std::vector<std::string_view> words = text::split_whitespace(line);
    std::string norm;
    for (std::string_view word : words) {
      if (!norm.empty()) norm.push_back(' ');
      norm.append(word);
    }
    // "origin /srv/a (fetch)" loses its final bracket, then splits at the last "(" into the head
    // "origin /srv/a" and the kind "fetch".
    if (norm.ends_with(')')) {
      const std::string_view inner = text::trim_end(std::string_view(norm).substr(0, norm.size() - 1));
      // Searching from the right leaves an earlier bracket inside the URL as part of the URL.
      const size_t open = inner.rfind('(');
      if (open != std::string_view::npos) {
        const std::vector<std::string_view> head = text::split_whitespace(inner.substr(0, open));
        // A head without both a name and a URL falls through, and the line becomes a raw row.
        if (head.size() >= 2) {
          std::string url;
          for (size_t i = 1; i < head.size(); ++i) {
            if (i > 1) url.push_back(' ');
            url.append(head[i]);
          }
          std::string kind(text::trim(inner.substr(open + 1)));
          // The line break cannot occur in either part, since both are built from words split at
          // white space, so two different remotes cannot get the same key.
          std::string key = std::string(head[0]) + '\n' + url;
          // rows.size() is the index that the push below will give the new row. Nothing may be
          // pushed between the two, or the map would point at the wrong row.
          auto [it, fresh] = remote_rows.try_emplace(std::move(key), rows.size());
          if (fresh) {
            rows.push_back(Row{std::string(head[0]), std::move(url), {std::move(kind)}, {}});
          } else {
            // A known remote gains the kind unless it is already listed: a fetch line and then a
            // push line give "(fetch/push)", and a repeated fetch line changes nothing.
            std::vector<std::string>& kinds = rows[it->second].kinds;
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
          }
          return;
        }
      }
    }
    rows.push_back(Row{{}, {}, {}, std::move(norm)});
  });

  std::vector<VcsRecord> records;
  records.reserve(rows.size());
  for (Row& row : rows) {
    if (row.kinds.empty()) {
      push_line(records, std::move(row.raw));
      continue;
    }
    std::string line = row.name + ' ' + row.url + " (";
    for (size_t i = 0; i < row.kinds.size(); ++i) {
      if (i > 0) line.push_back('/');
      line.append(row.kinds[i]);
    }
    line.push_back(')');
    push_line(records, std::move(line));
  }
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitTagParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (!text::starts_with_ignore_ascii_case(line, "git tag")) push_line(records, std::string(line));
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitBranchParser::parse(std::string_view text) const {
  std::vector<VcsRecord> records;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (text::starts_with_ignore_ascii_case(line, "git branch") || is_git_hint_line(line)) return;
    // The current branch keeps its mark, and the text after it is trimmed on its own. The lines of
    // other branches have already lost their indentation to the trimming.
    if (line.starts_with("* ")) {
      push_line(records, "* " + collapse_multi_spaces(text::trim(line.substr(2))));
    } else {
      push_line(records, collapse_multi_spaces(line));
    }
  });
  return line_document(std::move(records));
}

std::optional<VcsDocument> GitSubmoduleParser::parse(std::string_view text) const {
  // Commit lines shown after a "Submodule" summary line; the next one is
  // replaced by the truncation mark, later ones go.
  constexpr uint32_t kShownCommits = 5;
  std::vector<VcsRecord> records;
  // Commit lines seen since the last submodule line. The three submodule rules below set it back
  // to zero, so the cap counts afresh for each of them; other lines leave it alone.
  uint32_t commits = 0;
  for_each_trimmed_line(text, [&](std::string_view line) {
    if (text::starts_with_ignore_ascii_case(line, "git submodule") || is_git_hint_line(line)) return;
    constexpr std::string_view kPath = "Submodule path '";
    constexpr std::string_view kCheckedOut = "': checked out '";
    constexpr std::string_view kNamed = "Submodule '";
    // "Submodule path 'lib/a': checked out 'abc123'" becomes "lib/a @abc123". A path line without
    // the checked-out part falls through to the plain "Submodule " rule and stays whole.
    if (line.starts_with(kPath)) {
      const std::string_view after = line.substr(kPath.size());
      if (const size_t at = after.find(kCheckedOut); at != std::string_view::npos) {
        const std::string_view commit = text::trim_end_byte(after.substr(at + kCheckedOut.size()), '\'');
        push_line(records, std::string(after.substr(0, at)) + " @" + std::string(commit));
        commits = 0;
        return;
      }
    }
    if (line.starts_with(kNamed)) {
      const std::string_view after = line.substr(kNamed.size());
      if (const size_t close = after.find('\''); close != std::string_view::npos) {
        const std::string_view rest = text::trim_start_byte(text::trim(after.substr(close)), '\'');
        push_line(records, std::string(after.substr(0, close)) + ' ' + std::string(rest));
        commits = 0;
        return;
      }
    }
    if (line.starts_with("Submodule ")) {
      push_line(records, std::string(line));
      commits = 0;
      return;
    }
    if (line.front() == '<' || line.front() == '>') {
      // Commit lines one to five raise the count to 5 and are shown. The sixth makes it 6, writes
      // the mark and raises it to 7, where it stays, so later lines match neither branch and the
      // mark appears once.
      if (commits <= kShownCommits) ++commits;  // stops counting once past the mark
      if (commits <= kShownCommits) {
        push_line(records, std::string(line));
      } else if (commits == kShownCommits + 1) {
        push_line(records, "<TRUNCATED>");
        ++commits;
      }
      return;
    }
    push_line(records, std::string(line));
  });
  return line_document(std::move(records));
}

}  // namespace quellarix::plugins::vcs_git_plugin::parser
