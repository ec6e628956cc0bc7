/*
 * Shortens the output of gh commands into a few tagged lines. The dispatcher reads the echoed
 * command line, hands the whole text to one compactor chosen by its first words, or to the generic
 * filter, and the two entry points then weigh the result against the input. The subcommand
 * compactors share a pattern: copy the command line, rewrite the lines they recognise, and give
 * the others to keep_failure. The generic filter works the other way round and keeps a line unless
 * a rule drops it. The functions share only constant tables, so each call depends on its arguments
 * alone.
 */
#include "plugins/vcs_gh_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

namespace quellarix::plugins::vcs_gh_plugin::methods {

namespace text = core::text;
using hosting::content_lines;
using hosting::join;

bool echoes_gh_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("gh ");
}

namespace {

// The check and the circle are merely blanked out, while the cross also marks its line as failed.
constexpr std::string_view kCheck = "\u2713";
constexpr std::string_view kCross = "\u2717";
constexpr std::string_view kCircle = "\u25CB";

// Names are in lower case because short_key compares exactly. Several names may share a tag: state
// and status both give ST, assignee and assignees both give AS. The array size has to grow with
// the rows, since surplus rows do not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kShortKeys = {{
    {"id", "ID"},          {"name", "NM"},           {"state", "ST"},         {"status", "ST"},
    {"branch", "BR"},      {"author", "AU"},         {"owner", "OW"},         {"labels", "LB"},
    {"source", "SRC"},     {"target", "TGT"},        {"created", "CR"},       {"updated", "UP"},
    {"license", "LC"},     {"project", "PRJ"},       {"manager", "MGR"},      {"workflow", "WF"},
    {"assignee", "AS"},    {"assignees", "AS"},      {"priority", "PRI"},     {"milestone", "MS"},
    {"conclusion", "CN"},  {"visibility", "VIS"},    {"description", "DC"},   {"merge commit", "MC"},
    {"default branch", "DB"}, {"current account", "ACC"}, {"run", "RN"},       {"due", "DU"},
    {"jobs", "JB"},        {"node", "NODE"},         {"event", "EV"},
}};

// Scans the table from the top and returns the first exact match, so "status" gives "ST". A key
// that is not listed comes back unchanged, which means the result may point into the caller's key
// and must be copied before that key goes away.
std::string_view short_key(std::string_view key, std::span<const std::pair<std::string_view, std::string_view>> table) {
  for (const auto& [name, tag] : table) {
    if (name == key) return tag;
  }
  return key;
}

constexpr std::array<hosting::UrlAbbreviation, 6> kUrlRows = {{
    {hosting::hosts::kGithubWeb, "gh:"},
    {hosting::hosts::kGitlabWeb, "gl:"},
    {hosting::hosts::kAzureDevOps, "az:"},
    {hosting::hosts::kBitbucketWeb, "bb:"},
    {hosting::hosts::kGithubGist, "gist:"},
    {hosting::hosts::kGithubApiRepos, "api:"},
}};

// The status glyphs blanked out, ASCII white space runs collapsed, trimmed;
// `failed` tells whether a failure glyph stood in the line.
std::string normalise(std::string_view line, bool& failed) {
  // A glyph becomes a space rather than nothing, so that words on either side of it stay apart;
  // the loop below removes any surplus.
  std::string glyphless = text::replace_all(line, kCheck, " ");
  glyphless = text::replace_all(glyphless, kCircle, " ");
  // This has to be read before the crosses are blanked out, as no trace of them is left
  // afterwards.
  failed = glyphless.find(kCross) != std::string::npos;
  if (failed) glyphless = text::replace_all(glyphless, kCross, " ");
  std::string out;
  out.reserve(glyphless.size());
  bool in_space = false;
  // A white space run is only remembered here, and one space is written when the next visible
  // character arrives. Runs at the start or end therefore vanish: "  a \t b " becomes "a b".
  for (char c : glyphless) {
    if (text::is_ascii_whitespace(c)) {
      in_space = true;
      continue;
    }
    if (in_space && !out.empty()) out.push_back(' ');
    in_space = false;
    out.push_back(c);
  }
  return std::string(text::trim(out));
}

// A failure line the pass would drop stays in its alert form.
std::optional<std::string> generic_line(std::string_view line) {
  // A rule of ten or more dashes is dropped, while nine dashes go on as ordinary text. The length
  // test also keeps an empty line out, for which all_of would be true.
  if (line.size() >= 10 && std::all_of(line.begin(), line.end(), [](char c) { return c == '-'; })) {
    return std::nullopt;
  }
  if (hosting::is_table_header(line, true)) return hosting::kept_failure(line);
  bool failed = false;
  std::string normal = normalise(line, failed);
  // An empty string counts as a kept line, unlike nullopt: a line holding only a check mark comes
  // out as a blank line.
  if (normal.empty()) return normal;
  const std::string lower = text::ascii_lower(normal);
  const bool keep = failed || hosting::line_has_preserved_keyword(normal);
  // The prefixes are matched against the lower-case copy, while the output keeps the case of the
  // line. A failure glyph or a preserved keyword exempts a line from this list. The list comes
  // before the key-value step, so a plain "URL: ..." line ends here and gets no short tag.
  if (!keep && text::starts_with_any(lower, {"created pull request", "created issue", "labeled as",
                                             "merged pull request", "deleted branch", "logged in", "steps to reproduce",
                                             "expected:", "actual:", "url:", "description:", "changes:"})) {
    return hosting::kept_failure(normal);
  }
  // The key is shortened first and the alert form put around the result. A key-value line takes
  // its alert from the glyph alone; the wording test further down sees only lines that are not
  // key-value pairs.
  if (std::optional<std::string> kv = compact_gh_kv(normal)) {
    return failed ? hosting::alert_line(*kv) : std::move(*kv);
  }
  if (failed || hosting::reports_failure(normal)) return hosting::alert_line(normal);
  return normal;
}

// Shared by the pull request and issue lists. The command test comes first, so the echoed line is
// copied whole, and a line that is no row, such as one with fewer than four words, survives only
// if keep_failure takes it.
std::string compact_listing(std::string_view input, std::string_view command) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(input)) {
    if (line.starts_with(command)) {
      out.emplace_back(line);
    } else if (std::optional<std::string> row = parse_gh_pr_row(line)) {
      out.push_back(std::move(*row));
    } else {
      hosting::keep_failure(out, line);
    }
  }
  return join(out, "\n");
}

// Shared by the pull request and issue creation reports; `phrase` is the wording that announces
// the new item. Labels are gathered over the whole text and written last as one line, wherever
// they stood: "Labeled as bug" and "Labeled as ui" give "LB:bug,ui".
std::string compact_creation(std::string_view input, std::string_view command, std::string_view phrase) {
  std::vector<std::string> out;
  std::vector<std::string> labels;
  for (std::string_view line : content_lines(input)) {
    if (line.starts_with(command)) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view body = hosting::drop_check_marks(line);
    if (body.starts_with(phrase)) {
      // "Created pull request #42" becomes "A:#42".
      out.push_back("A:" + compact_gh_result(body));
    } else if (body.starts_with("Labeled as")) {
      // 10 is the length of "Labeled as", so the prefix here and the offset must change together.
      labels.emplace_back(text::trim(body.substr(10)));
    } else {
      hosting::keep_failure(out, body);
    }
  }
  if (!labels.empty()) out.push_back("LB:" + join(labels, ","));
  return join(out, "\n");
}

}  // namespace

std::string compact_gh_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return core::utils::roi::prefer_non_expanding(text, compact_gh_dispatch(text, capabilities));
}

// Both routes share one path, because the dispatcher goes by the echoed command and not by the
// route that led here.
std::string compact_gh_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_gh_log_for_ai(text, capabilities);
}

std::string compact_gh_dispatch(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_gh_plugin::methods", "compact_gh_dispatch");
  if (input.size() < 50) return std::string(input);
  std::string result;
  const auto command = hosting::echoed_command(input, capabilities);
  // The conditional makes a temporary vector whose life the reference extends, so `words` stays
  // valid, and is empty, when no command was recognised.
  const auto& words = command ? command->words : std::vector<std::string>{};
  const auto pair_is = [&](std::string_view first, std::string_view second) {
    return words.size() >= 2 && words[0] == first && words[1] == second;
  };
  // The test for empty words also protects the later reads of words[0] for api and auth; pair_is
  // checks the length itself.
  if (!command || command->keyword != "gh" || words.empty()) {
    result = compact_gh_generic(input);
  } else if (pair_is("pr", "list")) {
    result = compact_gh_pr_list(input);
  } else if (pair_is("pr", "create")) {
    result = compact_gh_pr_create(input);
  } else if (pair_is("pr", "merge")) {
    result = compact_gh_pr_merge(input);
  } else if (pair_is("run", "list")) {
    result = compact_gh_run_list(input);
  } else if (pair_is("run", "view")) {
    result = compact_gh_run_view(input);
  } else if (pair_is("issue", "list")) {
    result = compact_gh_issue_list(input);
  } else if (pair_is("issue", "create")) {
    result = compact_gh_issue_create(input);
  } else if (words[0] == "api") {
    result = compact_gh_api(input);
  } else if (words[0] == "auth") {
    result = compact_gh_auth(input);
  } else {
    result = compact_gh_generic(input);
  }
  return hosting::result_or_input(input, std::move(result), {"gh "});
}

// Only the first line that starts with "gh " is copied untouched; a later one goes through
// generic_line like any other. A nullopt from there drops the line.
std::string compact_gh_generic(std::string_view input) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(input)) {
    if (!command_copied && line.starts_with("gh ")) {
      command_copied = true;
      out.emplace_back(line);
    } else if (std::optional<std::string> kept = generic_line(line)) {
      out.push_back(std::move(*kept));
    }
  }
  return join(out, "\n");
}

// A leading list dash is taken off first, so "- Status: OPEN" gives the same field as "Status:
// OPEN". On nullopt the callers go on to their other rules, so it does not mean that the line is
// dropped.
std::optional<std::string> compact_gh_kv(std::string_view line) {
  if (line.starts_with("- ")) line.remove_prefix(2);
  auto kv = hosting::split_key_value(line);
  if (!kv || kv->second.empty()) return std::nullopt;
  const auto& [key, value] = *kv;
  // The three address keys share one tag, and only their values have address prefixes shortened.
  // Any other value is copied as it stands, under its own key if the table has no tag for it.
  if (key == "url" || key == "web url" || key == "html_url") return "URL:" + abbreviate_gh_url(value);
  return std::string(short_key(key, kShortKeys)) + ":" + std::string(value);
}

std::string abbreviate_gh_url(std::string_view text) { return hosting::abbreviate_urls(text, kUrlRows); }

std::optional<std::string> extract_gh_json(std::string_view text, std::string_view key) {
  return hosting::extract_json_field(text, key);
}

std::string compact_gh_pr_list(std::string_view text) { return compact_listing(text, "gh pr list"); }

std::string compact_gh_issue_list(std::string_view text) { return compact_listing(text, "gh issue list"); }

// Reads a row from both ends: the number is the first word, the author and an optional date are
// the last, and the title is what lies between. In "#12 [OPEN] Fix login alice 2024-05-01" the six
// words put the author at index 4, and the title loop takes "Fix" and "login".
std::optional<std::string> parse_gh_pr_row(std::string_view line) {
  const std::vector<std::string_view> words = text::split_whitespace(line);
  // Four words are the least that keep the indexes valid: with a date at the end the author is
  // then at index 2, still behind the number and words[1].
  if (words.size() < 4 || !words[0].starts_with('#')) return std::nullopt;
  const std::string_view number = words[0].substr(1);
  const std::string_view last = words.back();
  // A date is told by its shape alone: ten bytes with a dash at index 4.
  const bool dated = last.size() == 10 && last[4] == '-';
  const size_t author = dated ? words.size() - 2 : words.size() - 1;
  const auto bracketed = std::find_if(words.begin(), words.end(), [](std::string_view w) {
    return w.size() >= 2 && w.front() == '[' && w.back() == ']';
  });
  // The first word wholly in brackets is the state, without its brackets; a row that has none gets
  // "?".
  const std::string_view state =
      bracketed == words.end() ? std::string_view("?") : bracketed->substr(1, bracketed->size() - 2);
  size_t start = 1;
  // A slash in the second word marks a name that stands before the state and is no part of the
  // title. In "#7 owner/repo [OPEN] Add x bob" the bracketed word is at index 2, so the title
  // starts at 3 and the row becomes "#7 ST:OPEN OW:@bob Add x". Without a state only the second
  // word is skipped.
  if (words[1].find('/') != std::string_view::npos) {
    start = bracketed == words.end() ? 2 : static_cast<size_t>(bracketed - words.begin()) + 1;
  }
  std::vector<std::string> title;
  for (size_t i = start; i < author; ++i) {
    // Words that open with a bracket are left out, which removes the state when the title starts
    // at index 1.
    if (!words[i].starts_with('[')) title.emplace_back(words[i]);
  }
  std::string row = "#" + std::string(number) + " ST:" + std::string(state) + " OW:@" + std::string(words[author]);
  if (dated) row += " CR:" + std::string(last);
  row += " " + join(title, " ");
  return row;
}

std::string compact_gh_pr_create(std::string_view text) {
  return compact_creation(text, "gh pr create", "Created pull request");
}

std::string compact_gh_issue_create(std::string_view text) {
  return compact_creation(text, "gh issue create", "Created issue");
}

// Reports the merge and the branch removal as separate lines in input order: "Merged pull request
// #42" gives "MRG:#42" and "Deleted branch feature-x" gives "D:feature-x".
std::string compact_gh_pr_merge(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("gh pr merge")) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view body = hosting::drop_check_marks(line);
    if (body.starts_with("Merged pull request")) {
      out.push_back("MRG:" + compact_gh_result(body));
    } else if (body.starts_with("Deleted branch")) {
      // 14 is the length of "Deleted branch".
      out.push_back("D:" + std::string(text::trim(body.substr(14))));
    } else {
      hosting::keep_failure(out, body);
    }
  }
  return join(out, "\n");
}

std::string compact_gh_result(std::string_view line) {
  // A "#" without a digit behind it is passed over, so "C# port #42" yields "#42". The bound check
  // covers a "#" that ends the line.
  for (size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    if (at + 1 < line.size() && text::is_ascii_digit(line[at + 1])) return std::string(line.substr(at));
  }
  if (const size_t hash = line.rfind('#'); hash != std::string_view::npos) return std::string(line.substr(hash));
  if (const size_t http = line.find("http"); http != std::string_view::npos) {
    // The address is taken to run to the end of the line. Its closing slash goes first, as the
    // last segment would otherwise be empty: an address ending in "/pull/42/" gives "#42". If
    // there is no slash at all, npos + 1 wraps to 0 and the whole address is used.
    const std::string_view address = text::trim_end_byte(line.substr(http), '/');
    return "#" + std::string(address.substr(address.rfind('/') + 1));
  }
  return std::string(line);
}

namespace {

// Keys outside this table keep their names in a run list, even those that kShortKeys would
// shorten, such as "name".
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRunListKeys = {{
    {"run", "RN"}, {"event", "EV"}, {"status", "ST"}, {"branch", "BR"},
    {"commit", "CM"}, {"workflow", "WF"}, {"conclusion", "CN"},
}};
// Unlike the run list, a run view has a tag for jobs but leaves "commit" and "duration" under
// their own names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRunViewKeys = {{
    {"run", "RN"}, {"jobs", "JB"}, {"event", "EV"}, {"status", "ST"},
    {"branch", "BR"}, {"workflow", "WF"}, {"conclusion", "CN"},
}};

}  // namespace

// Collects the fields of one run until a blank line ends it, so blank lines must reach the loop.
// "run: 12", "status: ok", a blank line and "run: 13" give the rows "RN:12 ST:ok" and "RN:13". The
// command line and kept failures are written at once and so come before the run they stand in.
std::string compact_gh_run_list(std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string> record;
  const auto flush = [&] {
    // Several blank lines in a row add no empty rows.
    if (!record.empty()) out.push_back(join(record, " "));
    record.clear();
  };
  for (std::string_view line : hosting::trimmed_lines(text)) {
    if (line.empty()) {
      flush();
    } else if (line.starts_with("gh run list")) {
      out.emplace_back(line);
    } else if (auto kv = hosting::split_key_value(line); kv && !kv->second.empty()) {
      const std::string_view tag = kv->first == "duration" ? "DUR" : short_key(kv->first, kRunListKeys);
      record.push_back(std::string(tag) + ":" + std::string(kv->second));
    } else {
      hosting::keep_failure(out, line);
    }
  }
  // The last run often has no blank line after it and would be lost without this call.
  flush();
  return join(out, "\n");
}

// Gathers the unindented fields into one line at the end, after the command line and any kept
// failures: "status: completed" and "branch: main" become "ST:completed BR:main".
std::string compact_gh_run_view(std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string> fields;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim(raw);
    if (line.empty()) continue;
    if (line.starts_with("gh run view")) {
      // The indentation test needs the raw line, since `line` has already lost its leading white
      // space. Indented lines are never read as fields, even with a colon in them; only failures
      // among them are kept.
      out.emplace_back(line);
    } else if (raw.starts_with('\t') || raw.starts_with(' ')) {
      hosting::keep_failure(out, line);
    } else if (auto kv = hosting::split_key_value(line); kv && !kv->second.empty()) {
      fields.push_back(std::string(short_key(kv->first, kRunViewKeys)) + ":" + std::string(kv->second));
    } else {
      hosting::keep_failure(out, line);
    }
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  return join(out, "\n");
}

// Copies the first line, then joins the rest into one string so that a field can be found even if
// its key and value stand on different lines. Only the listed fields and failure lines reach the
// output.
std::string compact_gh_api(std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string> body;
  bool first = true;
  for (std::string_view raw : text::each_line(text)) {
    const std::string_view line = text::trim(raw);
    if (first) {
      // The first line is taken for the command line without a test.
      out.emplace_back(line);
      first = false;
      continue;
    }
    if (line.empty() || line == "{" || line == "}") continue;
    body.emplace_back(line);
    // The line also stays in `body`, which serves only the field search, so a failure shows up on
    // its own line and can still supply a field.
    hosting::keep_failure(out, line);
  }
  if (first) out.emplace_back();
  const std::string joined = join(body, " ");
  std::vector<std::string> fields;
  // This list, and not the JSON, sets the order of the output: the name comes before the id
  // however the response orders them.
  for (const auto& [key, tag] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"name", "NM:"}, {"id", "ID:"}, {"full_name", "FN:"}, {"description", "DESC:"}, {"html_url", "URL:"}}) {
    if (std::optional<std::string> value = extract_gh_json(joined, key)) {
      fields.push_back(std::string(tag) + (key == "html_url" ? abbreviate_gh_url(*value) : *value));
    }
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  return join(out, "\n");
}

std::string compact_gh_auth(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    // A line with a colon is not taken for the command line, but read as a report below.
    if (line.starts_with("gh auth") && line.find(':') == std::string_view::npos) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view body = text::trim(text::trim_start_byte(hosting::drop_check_marks(line), '-'));
    // The key-value form is tried first, so "Current account: alice" already becomes "ACC:alice"
    // through the key table; the branches below see what it refuses.
    if (std::optional<std::string> kv = compact_gh_kv(body)) {
      out.push_back(std::move(*kv));
    } else if (body.size() >= 9 && body.starts_with("Logged in") && body.find('@') != std::string_view::npos) {
      // Takes the text from the last "@" and strips a closing parenthesis: "Logged in as (@alice)"
      // gives "OW:@alice".
      out.push_back("OW:" + std::string(text::trim_end_byte(body.substr(body.rfind('@')), ')')));
    } else if (body.size() >= 9 && body.starts_with("Current account") && body.find(':') != std::string_view::npos) {
      out.push_back("ACC:" + std::string(text::trim(body.substr(body.find(':') + 1))));
    } else {
      hosting::keep_failure(out, body);
    }
  }
  return join(out, "\n");
}

}  // namespace quellarix::plugins::vcs_gh_plugin::methods
