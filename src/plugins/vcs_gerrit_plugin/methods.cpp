/*
 * Recognises output of the gerrit client and shrinks it to a few lines. The dispatcher strips
 * escape sequences, reads the echoed command words and hands the cleaned text to one line-based
 * compactor. The compactors walk trimmed, non-blank lines, rewrite the kinds they know and pass
 * lines they drop through a failure check, so that errors survive. The dispatcher then gives the
 * cleaned text back when the result says no more than the command. Calls share nothing but
 * constant tables and one pattern built on first use. The line views point into the cleaned text,
 * which must outlive the compactor's run.
 */
#include "plugins/vcs_gerrit_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin::methods {

namespace text = core::text;
namespace hosting = vcs_gh_plugin::hosting;
using hosting::content_lines;
using hosting::join;

bool echoes_gerrit_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("gerrit ");
}

namespace {

// The rows run in order over the whole line, but no prefix here occurs inside another, so their
// order does not change the result. A GitHub address ending in "org/repo" comes out as
// "gh:org/repo".
constexpr std::array<hosting::UrlAbbreviation, 6> kGerritUrlRows = {{
    {hosting::hosts::kReviewWeb, "gr:"},
    {hosting::hosts::kGithubWeb, "gh:"},
    {hosting::hosts::kGitlabWeb, "gl:"},
    {hosting::hosts::kAzureDevOps, "az:"},
    {hosting::hosts::kBitbucketWeb, "bb:"},
    {hosting::hosts::kReviewSsh, "ssh:gr:"},
}};

// "refs/heads/" or else "refs/changes/" removed from the front.
std::string_view short_ref(std::string_view ref) {
  // The offsets 11 and 13 are the lengths of the two prefixes and must change with them.
  // "refs/changes/34/1234/1" gives "34/1234/1", while "refs/tags/v1" and "refs/for/main" stay
  // whole.
  if (ref.starts_with("refs/heads/")) return ref.substr(11);
  if (ref.starts_with("refs/changes/")) return ref.substr(13);
  return ref;
}

}  // namespace

const core::regex::Regex& EXTRACT_QUOTED_RE() {
  // Initialisation of a function-local static is thread-safe, so concurrent first calls still
  // build one pattern.
  static const core::regex::Regex re(R"re("([^"]+)"|'(\[?[^\]]+\]?)')re");
  return re;
}

std::string compact_gerrit_log_for_ai(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_gerrit_plugin::methods", "compact_gerrit_log_for_ai");
  std::string cleaned = core::utils::strip_ansi(input);
  // The size is taken after stripping, so a coloured text of 60 bytes that shrinks to 45 is
  // returned here, without its escapes and without any compaction.
  if (cleaned.size() <= 49) return cleaned;
  std::string result;
  const auto command = hosting::echoed_command(cleaned, capabilities);
  // Both words fall back to empty views when no command is recognised, which sends the text to the
  // generic filter. When one is, they are taken from command, which therefore has to stay in scope
  // through the comparisons.
  const std::string_view keyword = command ? std::string_view(command->keyword) : std::string_view();
  const std::string_view word =
      command && !command->words.empty() ? std::string_view(command->words[0]) : std::string_view();
  if (keyword == "gerrit" && word == "query") {
    result = compact_gerrit_query(cleaned);
  } else if (keyword == "gerrit" && word == "review") {
    result = compact_gerrit_review(cleaned);
  } else if (keyword == "gerrit" && word == "checkout") {
    result = compact_gerrit_checkout(cleaned);
  } else if ((keyword == "gerrit" || keyword == "git") && word == "push") {
    result = compact_gerrit_push(cleaned);
  } else {
    result = compact_gerrit_generic(cleaned);
  }
  // A review without votes or failures yields just "gerrit review 1234", a copy of an input line,
  // so the cleaned text is returned instead. With votes appended the line differs from the command
  // and the result stands.
  return hosting::result_or_input(cleaned, std::move(result), {"gerrit ", "git push"});
}

std::string compact_gerrit_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_gerrit_log_for_ai(text, capabilities);
}

// Works as a filter: a line that matches none of the dropped kinds passes through, whereas the
// specific compactors discard what they do not recognise. The first command line is copied, and
// later ones are dropped unless they report a failure.
std::string compact_gerrit_generic(std::string_view cleaned) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(cleaned)) {
    if (line.starts_with("gerrit ") || line.starts_with("git push ")) {
      if (command_copied) {
        hosting::keep_failure(out, line);
      } else {
        out.emplace_back(line);
      }
      command_copied = true;
    } else if (is_gerrit_noise(line) || (line.size() >= 3 && line.size() <= 39 && line.ends_with("..."))) {
      // Short progress lines go as well: "Processing changes..." has 21 bytes, inside the 3 to 39
      // range. A longer line ending in dots is kept, since it more likely carries content.
      hosting::keep_failure(out, line);
    } else if (line.starts_with("http") || line.starts_with("URL:")) {
      out.push_back("URL:" + hosting::abbreviate_urls(line, kGerritUrlRows));
    } else if (hosting::reports_failure(line)) {
      out.push_back(hosting::alert_line(line));
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

// The output order is fixed: command lines and kept failures as they come, then one line with the
// reference updates, then the last "Pushed " line. Updates are gathered aside so that they can
// share a line.
std::string compact_gerrit_push(std::string_view cleaned) {
  std::vector<std::string> out;
  std::vector<std::string> updates;
  std::optional<std::string_view> pushed;
  for (std::string_view line : content_lines(cleaned)) {
    if (line.starts_with("gerrit push") || line.starts_with("git push")) {
      out.emplace_back(line);
    } else if (is_gerrit_noise(line) || line.starts_with("Push to ssh://") || line.starts_with("http")) {
      hosting::keep_failure(out, line);
    } else if (line.find(" -> ") != std::string_view::npos) {
      const std::vector<std::string_view> pieces = text::split(line, " -> ");
      // Only a line with exactly one arrow has a clear source and target. With two or more it is
      // dropped, unless it is a failure line.
      if (pieces.size() != 2) {
        hosting::keep_failure(out, line);
        continue;
      }
      const std::string_view from = text::trim(pieces[0]);
      const std::string_view to = text::trim(pieces[1]);
      const std::string_view short_from = short_ref(from);
      const std::string_view short_to = short_ref(to);
      // The names are compared after shortening. "refs/heads/main -> refs/heads/main" becomes
      // "main", "HEAD -> refs/for/main" becomes "HEAD->refs/for/main", and a change reference
      // pushed to itself becomes "@34/1234/1".
      if (short_from == short_to) {
        updates.push_back((from.starts_with("refs/changes/") ? "@" : "") + std::string(short_from));
      } else {
        updates.push_back(std::string(short_from) + "->" + std::string(short_to));
      }
    } else if (line.starts_with("Pushed ")) {
      pushed = line;
    } else {
      hosting::keep_failure(out, line);
    }
  }
  if (!updates.empty()) out.push_back(join(updates, ", "));
  if (pushed) out.emplace_back(*pushed);
  return join(out, "\n");
}

std::string compact_gerrit_query(std::string_view cleaned) {
  std::vector<std::string> out;
  std::vector<std::string> pieces;
  bool command_pending = true;
  for (std::string_view line : content_lines(cleaned)) {
    if (line.starts_with("gerrit query")) {
      if (command_pending) {
        out.emplace_back(line);
      } else {
        hosting::keep_failure(out, line);
      }
      command_pending = false;
    } else if (is_gerrit_noise(line)) {
      // Nothing needs rescuing here, because is_gerrit_noise is already false for failure lines.
      continue;
    } else if (line.starts_with("change ")) {
      // A new "change " line closes the one before it, so the collected fields must be written out
      // before the new heading is added. "change 1234" then opens its line with "CHG @1234".
      flush_change(out, pieces);
      pieces.push_back("CHG @" + std::string(text::trim(line.substr(7))));
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      // Only the first colon separates, so a value may hold more: "subject: fix: crash" gives
      // "SJ:fix: crash". A field without a value, such as "topic:", adds nothing to the change.
      const std::string_view key = text::trim(line.substr(0, colon));
      const std::string_view value = text::trim(line.substr(colon + 1));
      if (!key.empty() && !value.empty()) {
        pieces.push_back(compact_query_kv(key, value));
      } else {
        hosting::keep_failure(out, line);
      }
    } else {
      hosting::keep_failure(out, line);
    }
  }
  // No further "change " line follows the last change, so without this call its fields would be
  // lost.
  flush_change(out, pieces);
  return join(out, "\n");
}

std::string compact_gerrit_review(std::string_view cleaned) {
  std::optional<std::string_view> command;
  std::vector<std::string> votes;
  std::vector<std::string> failures;
  for (std::string_view line : content_lines(cleaned)) {
    if (line.starts_with("gerrit review")) {
      command = line;
      continue;
    }
    if (is_gerrit_noise(line)) continue;
    // The first "(" and the last ")" bound the voter, so parentheses inside the voter's name stay
    // part of it.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
      hosting::keep_failure(failures, line);
      continue;
    }
    std::string label(text::trim(line.substr(0, open)));
    const std::string_view voter = text::trim(line.substr(open + 1, close - open - 1));
    // Only the label's name is shortened, and the score behind it stays: "Code-Review+2 (ann)"
    // becomes "CR+2@ann" and "Verified+1 (bob)" becomes "V+1@bob". Other labels keep their full
    // name.
    if (label.starts_with("Code-Review")) {
      label.replace(0, 11, "CR");
    } else if (label.starts_with("Verified")) {
      label.replace(0, 8, "V");
    }
    votes.push_back(label + "@" + std::string(voter));
  }
  std::string result;
  if (command) {
    result = std::string(*command);
    if (!votes.empty()) result += ": " + join(votes, ", ");
  } else {
    result = join(votes, ", ");
  }
  // Failures follow the vote line, each on its own line. The separator is chosen anew each time,
  // so a result that starts with a failure has no leading blank line.
  for (const std::string& failure : failures) result += (result.empty() ? "" : "\n") + failure;
  return result;
}

std::string compact_gerrit_checkout(std::string_view cleaned) {
  std::optional<std::string_view> command;
  std::optional<std::string> branch;
  std::optional<std::string_view> state;
  std::vector<std::string> failures;
  for (std::string_view line : content_lines(cleaned)) {
    if (line.starts_with("gerrit checkout")) {
      command = line;
    } else if (line.starts_with("Switched to branch")) {
      // Group 1 is set for a name in double quotes, otherwise group 2 holds it. A line without a
      // quoted name leaves the branch unset or as an earlier line set it.
      if (auto caps = EXTRACT_QUOTED_RE().captures(line)) {
        branch = std::string(caps->get(1) ? caps->str(1) : caps->str(2));
      }
    } else if (line.starts_with("Your branch is")) {
      if (line.find("up to date") != std::string_view::npos) {
        state = "up-to-date";
      } else if (line.find("ahead") != std::string_view::npos) {
        state = "ahead";
      } else if (line.find("behind") != std::string_view::npos) {
        state = "behind";
      }
    } else {
      hosting::keep_failure(failures, line);
    }
  }
  std::string result;
  // The branch is written only behind a command line, and the state only behind a branch, as in
  // "gerrit checkout 1234: *main (ahead)".
  if (command) {
    result = std::string(*command);
    if (branch) {
      result += ": *" + *branch;
      if (state) result += " (" + std::string(*state) + ")";
    }
  }
  for (const std::string& failure : failures) result += (result.empty() ? "" : "\n") + failure;
  return result;
}

bool is_gerrit_noise(std::string_view line) {
  // Entries have to be lower case, because the line is lower-cased before the comparison.
  static constexpr std::array<std::string_view, 8> kNoise = {
      "description:", "commit message:", "diff:", "labels are now set", "transmitting", "counting objects",
      "writing objects", "remote:"};
  // What the server says of a failure ("remote: error: ...") is no noise.
  return vcs_plugin::kit::drops_as_noise(line, [](std::string_view l) {
    return text::starts_with_any(text::ascii_lower(l), kNoise);
  });
}

void flush_change(std::vector<std::string>& lines, std::vector<std::string>& pieces) {
  // Keeps the first "change " line, which has nothing before it to close, from writing an empty
  // line.
  if (pieces.empty()) return;
  lines.push_back(join(pieces, " "));
  pieces.clear();
}

std::string compact_query_kv(std::string_view key, std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLabels = {{
      {"id", "ID"}, {"project", "PRJ"}, {"status", "ST"}, {"branch", "BR"}, {"owner", "OW"},
      {"topic", "TP"}, {"subject", "SJ"}, {"updated", "UP"}, {"created", "CR"}, {"reviewers", "RV"}}};
  const std::string lower = text::ascii_lower(key);
  // A key outside the table keeps its own spelling: "Number" and "5" give "Number:5". The match
  // ignores ASCII case, so "Owner" still becomes "OW".
  std::string_view label = key;
  for (const auto& [name, tag] : kLabels) {
    if (lower == name) label = tag;
  }
  if (label != "RV") return std::string(label) + ":" + std::string(value);
  std::vector<std::string> names;
  // Reviewers are trimmed one by one to lose the spaces around commas: "ann, bob" gives
  // "RV:ann,bob".
  for (std::string_view piece : text::split(value, ",")) names.emplace_back(text::trim(piece));
  return "RV:" + join(names, ",");
}

}  // namespace quellarix::plugins::vcs_gerrit_plugin::methods
