/*
 * Shortens the client's console output line by line, keeping no state between calls. Both route
 * entry points lead to one dispatcher, which strips escape sequences, reads the echoed command and
 * hands the cleaned text to one compactor. The two listings share a loop and differ in the
 * function that parses a row. Lines dropped as table headers, rules or links are first offered to
 * the hosting helpers that keep failures. The dispatcher checks the result against the cleaned
 * text last, so a compactor may return next to nothing.
 */
#include "plugins/vcs_bitbucket_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

namespace quellarix::plugins::vcs_bitbucket_plugin::methods {

namespace text = core::text;
namespace hosting = vcs_gh_plugin::hosting;
using hosting::content_lines;
using hosting::join;

bool echoes_bitbucket_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("bitbucket ");
}

namespace {

bool is_separator(std::string_view line) { return hosting::is_rule_line(line, "-="); }

// Reads a row by position: number in the second word, then title, author and state. "PR 12 Fix
// login bob OPEN" has its state at k = 5, so the author is w[4], the title w[2] to w[3], and the
// result "#12 ST:OPEN OW:@bob Fix login". Words after the state are left out.
std::optional<std::string> pr_row(std::string_view line) {
  const std::vector<std::string_view> w = text::split_whitespace(line);
  if (w.size() < 5 || !hosting::reads_as_unsigned(w[1], UINT64_MAX)) return std::nullopt;
  size_t k = w.size();
  std::string state;
  // Searching from the end lets a title contain a word such as "open" without its being taken for
  // the state.
  while (k-- > 0) {
    state = text::ascii_upper(w[k]);
    if (state == "OPEN" || state == "MERGED" || state == "DECLINED" || state == "SUPERSEDED") break;
  }
  // When no state word is found, the last k-- wraps k round to the largest size_t. A k below 3
  // leaves no room for an author after the number, and the iterator range below would run
  // backwards.
  if (k == static_cast<size_t>(-1) || k < 3) return std::nullopt;
  std::vector<std::string> title(w.begin() + 2, w.begin() + static_cast<std::ptrdiff_t>(k) - 1);
  if (title.empty()) return std::nullopt;
  return "#" + std::string(w[1]) + " ST:" + state + " OW:@" + std::string(w[k - 1]) + " " + join(title, " ");
}

// Counts from the end, because only the title varies in length: the last three words are state,
// owner and priority. "7 Crash on start open ann high" has n = 7 and gives "#7 ST:OPEN OW:@ann
// Crash on start PRI:high".
std::optional<std::string> issue_row(std::string_view line) {
  const std::vector<std::string_view> w = text::split_whitespace(line);
  const size_t n = w.size();
  if (n < 4 || !hosting::reads_as_unsigned(w[0], UINT32_MAX)) return std::nullopt;
  const std::string state = text::to_upper_full(w[n - 3]);
  if (state != "RESOLVED" && state != "CLOSED" && state != "OPEN") return std::nullopt;
  std::vector<std::string> title(w.begin() + 1, w.end() - 3);
  return "#" + std::string(w[0]) + " ST:" + state + " OW:@" + std::string(w[n - 2]) + " " + join(title, " ") +
         " PRI:" + std::string(w[n - 1]);
}

// The first line starting with the command is copied unchanged. Later ones are dropped, failures
// aside, when drop_repeated_command is set; otherwise they pass through the tests below like other
// lines. A line that row_of cannot read is copied as it stands, so unexpected output is not lost.
std::string compact_rows(std::string_view input, std::string_view command, bool drop_repeated_command,
                         std::optional<std::string> (*row_of)(std::string_view)) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(input)) {
    if (line.starts_with(command)) {
      if (!command_copied) {
        command_copied = true;
        out.emplace_back(line);
        continue;
      }
      if (drop_repeated_command) {
        hosting::keep_failure(out, line);
        continue;
      }
    }
    if (is_bb_table_header(line) || is_separator(line)) {
      hosting::keep_failure(out, line);
      continue;
    }
    if (auto row = row_of(line)) {
      out.push_back(std::move(*row));
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

}  // namespace

// This and the next entry point behave alike: the compactor is chosen from the echoed command, not
// from the route that was taken.
std::string compact_bitbucket_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_bb_dispatch(text, capabilities);
}

std::string compact_bitbucket_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_bb_dispatch(text, capabilities);
}

std::string compact_bb_dispatch(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_bitbucket_plugin::methods", "compact_bb_dispatch");
  std::string cleaned = core::utils::strip_ansi(input);
  if (cleaned.size() < 50) return cleaned;
  std::string result;
  const auto command = hosting::echoed_command(cleaned, capabilities);
  // The two-word minimum guards the words[0] and words[1] accesses in the lambda, which rely on
  // known being tested first.
  const bool known = command && command->keyword == "bitbucket" && command->words.size() >= 2;
  const auto is = [&](std::string_view first, std::string_view second) {
    return known && command->words[0] == first && command->words[1] == second;
  };
  if (is("pr", "list")) {
    result = compact_bb_pr_list(cleaned);
  } else if (is("pr", "view")) {
    result = compact_bb_pr_view(cleaned);
  } else if (is("pr", "create")) {
    result = compact_bb_pr_create(cleaned);
  } else if (is("issue", "list")) {
    result = compact_bb_issue_list(cleaned);
  } else {
    result = compact_bb_generic(cleaned);
  }
  return hosting::result_or_input(cleaned, std::move(result), {"bitbucket "});
}

// Works by exclusion: whatever is not recognised as decoration is kept. Only the first command
// line is exempt from the filter; a later one is treated like ordinary text and may become an
// alert.
std::string compact_bb_generic(std::string_view input) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(input)) {
    if (!command_copied && line.starts_with("bitbucket ")) {
      command_copied = true;
      out.emplace_back(line);
      continue;
    }
    if (is_separator(line) || is_bb_table_header(line) ||
        core::text::starts_with_any_ignore_ascii_case(
            line, {"description:", "changes:", "pull request #", "created:", "updated:"}) ||
        line.starts_with("URL:") || line.starts_with("http")) {
      hosting::keep_failure(out, line);
      continue;
    }
    out.push_back(hosting::reports_failure(line) ? hosting::alert_line(line) : std::string(line));
  }
  return join(out, "\n");
}

std::string compact_bb_pr_list(std::string_view text) {
  return compact_rows(text, "bitbucket pr list", false, pr_row);
}

std::string compact_bb_issue_list(std::string_view text) {
  return compact_rows(text, "bitbucket issue list", true, issue_row);
}

// Works by selection, the reverse of the generic filter: a line that matches no branch and reports
// no failure disappears.
std::string compact_bb_pr_create(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("bitbucket pr create")) {
      out.emplace_back(line);
    } else if (line.starts_with("URL:") || line.starts_with("http")) {
      hosting::keep_failure(out, line);
    } else if (line.starts_with("Source:")) {
      // The 7 is the length of "Source:", so "Source: feature -> main" becomes
      // "SRC:feature->main". The parameter named text does not hide the namespace alias here,
      // since lookup before "::" ignores variables.
      out.push_back("SRC:" + text::replace_all(text::trim(line.substr(7)), " -> ", "->"));
    } else if (line.find("Created PR #") != std::string_view::npos) {
      out.emplace_back(hosting::drop_check_marks(line));
    } else if (auto kept = hosting::kept_failure(line)) {
      out.push_back(std::move(*kept));
    }
  }
  return join(out, "\n");
}

// Collects into three lists so that the output order is fixed whatever the input order: command
// and failure lines, then the joined fields, then the description. The branch order matters, since
// the metadata and rule tests run before the description test and so also remove such lines from
// inside a description, without ending it.
std::string compact_bb_pr_view(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kEndWords = {"diff",     "tasks",     "commits",   "comments",
                                                                "changes:", "approvals", "checklist", "reviewers:"};
  std::vector<std::string> out;
  std::vector<std::string> fields;
  std::vector<std::string> description;
  bool in_description = false;
  for (std::string_view line : hosting::trimmed_lines(text)) {
    if (line.empty()) {
      // A blank line becomes an empty element, so a paragraph break survives the join as a double
      // space.
      if (in_description) description.emplace_back();
    } else if (line.starts_with("bitbucket pr view")) {
      out.emplace_back(line);
    } else if (line.starts_with("Pull request #") || is_separator(line) ||
               core::text::starts_with_any_ignore_ascii_case(line,
                                                             {"created:", "updated:", "participants:", "comments:"})) {
      hosting::keep_failure(out, line);
    } else if (line == "Description:") {
      in_description = true;
    } else if (in_description) {
      const std::string lower = text::ascii_lower(line);
      // The whole line must equal an end word. "Tasks" ends the description and is itself dropped,
      // while "Tasks are done" stays part of it. Fields are recognised again after the end.
      if (std::find(kEndWords.begin(), kEndWords.end(), lower) != kEndWords.end()) {
        in_description = false;
      } else {
        description.emplace_back(line);
      }
    } else if (auto field = compact_bb_view_kv(line)) {
      fields.push_back(std::move(*field));
    } else if (auto kept = hosting::kept_failure(line)) {
      out.push_back(std::move(*kept));
    }
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  if (!description.empty()) out.push_back("DESC: " + join(description, " "));
  return join(out, "\n");
}

bool is_bb_table_header(std::string_view line) { return hosting::is_table_header(line, false); }

// A key without a value counts as no field, which lets the caller go on to its failure test.
std::optional<std::string> compact_bb_view_kv(std::string_view line) {
  auto kv = hosting::split_key_value(line);
  if (!kv || kv->second.empty()) return std::nullopt;
  const auto& [key, value] = *kv;
  if (key == "state") return "ST:" + text::to_upper_full(value);
  if (key == "author") return "OW:@" + std::string(value);
  if (key == "source") return "BR:" + text::replace_all(value, " -> ", "->");
  if (key == "reviewers") return "RV:" + hosting::reviewer_list(value);
  return std::nullopt;
}

}  // namespace quellarix::plugins::vcs_bitbucket_plugin::methods
