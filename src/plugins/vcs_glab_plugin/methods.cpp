/*
 * Shortens the output of glab commands. The dispatcher reads the echoed command line, picks the
 * compactor for its first two words or the generic one, and the outer entry point weighs the
 * result against the input. Each compactor walks the content lines once through a chain of tests
 * in which the first match decides, so the order of the branches is part of the behaviour. Lines
 * that a compactor leaves out go to `hosting::keep_failure` together with the output list instead
 * of being skipped outright.
 */
#include "plugins/vcs_glab_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

namespace quellarix::plugins::vcs_glab_plugin::methods {

namespace text = core::text;
namespace hosting = vcs_gh_plugin::hosting;
using hosting::content_lines;
using hosting::join;

// Leading white space before the command is allowed; the blank after "glab" keeps longer words
// that begin the same way from matching.
bool echoes_glab_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("glab ");
}

namespace {

constexpr std::array<hosting::UrlAbbreviation, 4> kGlabUrlRows = {{
    {hosting::hosts::kGitlabWeb, "gl:"},
    {hosting::hosts::kGithubWeb, "gh:"},
    {hosting::hosts::kAzureDevOps, "az:"},
    {hosting::hosts::kBitbucketWeb, "bb:"},
}};

bool is_separator(std::string_view line) { return hosting::is_rule_line(line, "-="); }

// Reads the columns from the right, since the title may hold any number of words: "12 Fix login
// bug - alice open" gives state "open", author "alice", assignee "-", label "bug" and title "Fix
// login", hence "#12 ST:open OW:@alice Fix login LB:bug".
std::optional<std::string> issue_row(std::string_view line) {
  const std::vector<std::string_view> w = text::split_whitespace(line);
  const size_t n = w.size();
  // The number and the four right-hand columns need five words; with exactly five the title is
  // empty. A smaller count would put `n - 4` on the number or wrap it.
  if (n < 5 || !hosting::reads_as_unsigned(w[0], UINT32_MAX)) return std::nullopt;
  const std::string_view state = w[n - 1];
  const std::string_view author = w[n - 2];
  const std::string_view assignee = w[n - 3];
  const std::string_view labels = w[n - 4];
  std::vector<std::string> title(w.begin() + 1, w.end() - 4);
  std::string row = "#" + std::string(w[0]) + " ST:" + std::string(state) + " OW:@" + std::string(author) + " " +
                    join(title, " ");
  // A "-" marks an empty column and is not written; an assignee who is also the author is not
  // named twice.
  if (labels != "-") row += " LB:" + std::string(labels);
  if (assignee != "-" && assignee != author) row += " AS:@" + std::string(assignee);
  return row;
}

// Sorts the lines into three lists that are joined only after the loop. The result therefore has
// the command and other kept lines first, then all fields on one line, then the description on one
// "DESC:" line, whatever order the input had.
std::string compact_view(std::string_view input, std::string_view command, bool merge_request) {
  std::vector<std::string> out;
  std::vector<std::string> fields;
  std::vector<std::string> description;
  bool in_description = false;
  for (std::string_view line : content_lines(input)) {
    if (line.starts_with(command)) {
      out.emplace_back(line);
    } else if (merge_request && line.size() >= 3 && line.starts_with('!') && line.find(':') == std::string_view::npos) {
      if (auto id = parse_glab_mr_id(line)) {
        fields.push_back(std::move(*id));
      } else {
        hosting::keep_failure(out, line);
      }
    } else if (is_separator(line)) {
      hosting::keep_failure(out, line);
    } else if (line == "Description:") {
      in_description = true;
    } else if (in_description) {
      if (is_glab_desc_boundary(line)) {
        in_description = false;
        hosting::keep_failure(out, line);
      } else {
        description.emplace_back(line);
      }
    } else if (is_glab_desc_boundary(line)) {
      hosting::keep_failure(out, line);
    } else if (hosting::line_has_preserved_keyword(line)) {
      description.emplace_back(line);
    } else if (is_glab_view_noise(line)) {
      hosting::keep_failure(out, line);
    } else if (auto field = compact_glab_view_kv(line)) {
      fields.push_back(std::move(*field));
    } else if (auto id = !merge_request && line.starts_with('!') ? parse_glab_mr_id(line) : std::nullopt) {
      fields.push_back(std::move(*id));
    } else {
      hosting::keep_failure(out, line);
    }
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  if (!description.empty()) out.push_back("DESC: " + join(description, " "));
  return join(out, "\n");
}

// Handles both create commands: lines starting with a `dropped` prefix are left out, the text
// after a `reports` prefix becomes an "A:" line, and other lines stay without their check marks.
// `dropped` is tested first and wins when both would match.
std::string compact_creation(std::string_view input, std::string_view command,
                             std::initializer_list<std::string_view> dropped,
                             std::initializer_list<std::string_view> reports) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(input)) {
    if (line.starts_with(command)) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view body = hosting::drop_check_marks(line);
    if (text::starts_with_any(body, dropped)) {
      hosting::keep_failure(out, body);
      continue;
    }
    // The first matching prefix is cut off, so a longer prefix must be listed before a shorter one
    // that begins it.
    const auto report =
        std::find_if(reports.begin(), reports.end(), [&](std::string_view p) { return body.starts_with(p); });
    if (report != reports.end()) {
      out.push_back("A:" + std::string(text::trim(body.substr(report->size()))));
    } else {
      out.emplace_back(body);
    }
  }
  return join(out, "\n");
}

}  // namespace

std::string compact_glab_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return core::utils::roi::prefer_non_expanding(text, compact_glab_dispatch(text, capabilities));
}

std::string compact_glab_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_glab_log_for_ai(text, capabilities);
}

std::string compact_glab_dispatch(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_glab_plugin::methods", "compact_glab_dispatch");
  // Blocks under 50 bytes are returned as they are, before the command line is even looked at.
  if (input.size() < 50) return std::string(input);
  std::string result;
  const auto command = hosting::echoed_command(input, capabilities);
  // Guards the lambda below, which reads two words: without it, a block with no command or a bare
  // "glab mr" would be read out of range.
  const bool known = command && command->keyword == "glab" && command->words.size() >= 2;
  const auto is = [&](std::string_view first, std::string_view second) {
    return known && command->words[0] == first && command->words[1] == second;
  };
  if (is("mr", "list")) {
    result = compact_glab_mr_list(input);
  } else if (is("mr", "view")) {
    result = compact_glab_mr_view(input);
  } else if (is("mr", "create")) {
    result = compact_glab_mr_create(input);
  } else if (is("issue", "list")) {
    result = compact_glab_issue_list(input);
  } else if (is("issue", "view")) {
    result = compact_glab_issue_view(input);
  } else if (is("issue", "create")) {
    result = compact_glab_issue_create(input);
  } else {
    // Takes every other block, including one with no recognised glab command.
    result = compact_glab_generic(input);
  }
  return hosting::result_or_input(input, std::move(result), {"glab "});
}

std::string compact_glab_generic(std::string_view input) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(input)) {
    // Only the first command line is copied untouched; a later line starting with "glab " goes
    // through the same tests as the rest.
    if (!command_copied && line.starts_with("glab ")) {
      command_copied = true;
      out.emplace_back(line);
      continue;
    }
    const std::string_view body = hosting::drop_check_marks(line);
    // The listed phrases match in any case, while "http" must be lower case. Creation reports are
    // left out here, unlike in the create compactors, which turn them into "A:" lines.
    if (is_separator(body) || is_glab_table_header(body) ||
        core::text::starts_with_any_ignore_ascii_case(body, {"creating merge request", "merge request created",
                                                             "created merge request", "created issue", "url:"}) ||
        is_glab_view_noise(body) || body.starts_with("http")) {
      hosting::keep_failure(out, body);
      continue;
    }
    out.push_back(hosting::reports_failure(body) ? hosting::alert_line(body) : std::string(body));
  }
  return join(out, "\n");
}

// The preserved keywords take precedence, so a line such as "labels:" that carries one is not
// noise and reaches the caller's other branches.
bool is_glab_view_noise(std::string_view line) {
  return !hosting::line_has_preserved_keyword(line) &&
         core::text::starts_with_any_ignore_ascii_case(
             line, {"created:", "updated:", "milestone:", "due:", "labels:", "participants:", "comments:"});
}

bool is_glab_desc_boundary(std::string_view line) {
  if (hosting::line_has_preserved_keyword(line)) return false;
  const std::string lower = text::ascii_lower(line);
  // The first two headings must be the whole line, while the other two may have text after them:
  // "Expected: 200" is a boundary, "Changes: 3 files" is not.
  return lower == "changes:" || lower == "steps to reproduce:" || lower.starts_with("expected:") ||
         lower.starts_with("actual:");
}

bool is_glab_table_header(std::string_view line) { return hosting::is_table_header(line, true); }

// Looks at the first word only, so "!45 Fix login" gives "!45". The digits are returned as
// written, not converted and printed again.
std::optional<std::string> parse_glab_mr_id(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  if (words.empty() || !words[0].starts_with('!')) return std::nullopt;
  const std::string_view number = words[0].substr(1);
  if (!hosting::reads_as_unsigned(number, UINT32_MAX)) return std::nullopt;
  return "!" + std::string(number);
}

std::optional<std::string> compact_glab_view_kv(std::string_view line) {
  auto kv = hosting::split_key_value(line);
  // An empty value yields nothing, which keeps bare tags such as "ST:" out of the fields line.
  if (!kv || kv->second.empty()) return std::nullopt;
  const auto& [key, value] = *kv;
  if (key == "status") return "ST:" + std::string(value);
  // The address in angle brackets is cut off; without a "<", `find` returns npos and the whole
  // value is kept.
  if (key == "author") return "OW:@" + std::string(text::trim(value.substr(0, value.find('<'))));
  if (key == "source") return "BR:" + text::replace_all(value, " -> ", "->");
  if (key == "web url") return "URL:" + hosting::abbreviate_urls(value, kGlabUrlRows);
  if (key == "assignee") return "AS:@" + std::string(value);
  if (key == "reviewers") return "RV:" + hosting::reviewer_list(value);
  return std::nullopt;
}

// Finds the author from the right end and the state by its brackets: "!12 Fix login [open] alice"
// becomes "!12 ST:open OW:@alice Fix login".
std::optional<std::string> parse_glab_mr_row(std::string_view line) {
  const std::vector<std::string_view> w = text::split_whitespace(line);
  // With three words the author's index is at least 1 even when the last word is a date, so it
  // cannot fall on the id.
  if (w.size() < 3 || !w[0].starts_with('!')) return std::nullopt;
  const std::string_view last = w.back();
  // Ten bytes with a "-" at index 4 count as a date; the author is then the word before it. The
  // size test also protects the index.
  const bool dated = last.size() == 10 && last[4] == '-';
  const size_t author = dated ? w.size() - 2 : w.size() - 1;
  const auto bracketed = std::find_if(w.begin(), w.end(), [](std::string_view word) {
    // Two bytes are required so that a lone bracket does not match and `size() - 2` below cannot
    // wrap.
    return word.size() >= 2 && word.front() == '[' && word.back() == ']';
  });
  const std::string_view state =
      bracketed == w.end() ? std::string_view("?") : bracketed->substr(1, bracketed->size() - 2);
  std::vector<std::string> title;
  for (size_t i = 1; i < author; ++i) {
    // Any word that opens with "[" is left out of the title, the state among them.
    if (!w[i].starts_with('[')) title.emplace_back(w[i]);
  }
  std::string row = "!" + std::string(w[0].substr(1)) + " ST:" + std::string(state) + " OW:@" +
                    std::string(w[author]) + " " + join(title, " ");
  if (dated) row += " " + std::string(last);
  return row;
}

std::string compact_glab_mr_list(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("glab mr list")) {
      out.emplace_back(line);
    } else if (is_separator(line) || is_glab_table_header(line)) {
      hosting::keep_failure(out, line);
    } else if (auto row = parse_glab_mr_row(line)) {
      out.push_back(std::move(*row));
    } else {
      // A line that does not read as a row is copied unchanged, so notes and wrapped text are not
      // lost.
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

std::string compact_glab_issue_list(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("glab issue list")) {
      out.emplace_back(line);
    } else if (is_separator(line) || is_glab_table_header(line)) {
      hosting::keep_failure(out, line);
    } else if (auto row = issue_row(line)) {
      out.push_back(std::move(*row));
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

// With `true`, "!" id lines are tested right after the command line; the issue form tries them
// last, so there a "!45" inside a description remains description text.
std::string compact_glab_mr_view(std::string_view text) { return compact_view(text, "glab mr view", true); }

std::string compact_glab_issue_view(std::string_view text) { return compact_view(text, "glab issue view", false); }

std::string compact_glab_mr_create(std::string_view text) {
  return compact_creation(text, "glab mr create", {"Creating merge request", "URL:", "http"},
                          {"Merge request created:", "Created merge request"});
}

// "Created issue:" stands before "Created issue" so that "Created issue: #7" becomes "A:#7"; the
// other way round, the colon would stay and give "A:: #7".
std::string compact_glab_issue_create(std::string_view text) {
  return compact_creation(text, "glab issue create", {"URL:", "http"}, {"Created issue:", "Created issue"});
}

}  // namespace quellarix::plugins::vcs_glab_plugin::methods
