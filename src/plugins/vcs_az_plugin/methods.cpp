/*
 * Shortens the output of az repository commands to a few tagged lines such as "REPO:", "BR:" and
 * "URL:". Control enters through compact_az_dispatch, which strips escapes, reads the echoed
 * command and picks a compactor by its verb, with the generic one as the fallback. The compactors
 * share no state: each gathers output lines in a vector and joins them at the end. Splitting,
 * failure detection and URL shortening are left to the hosting helpers.
 */
#include "plugins/vcs_az_plugin/methods.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "core/utils/strip_ansi.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

namespace quellarix::plugins::vcs_az_plugin::methods {

namespace text = core::text;
namespace hosting = vcs_gh_plugin::hosting;
using hosting::content_lines;
using hosting::join;

// Only the first non-blank line counts, and it may be indented. The space after "az" is required,
// so "azure login" is no echo.
bool echoes_az_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("az ");
}

namespace {

constexpr std::array<hosting::UrlAbbreviation, 4> kAzUrlRows = {{
    {hosting::hosts::kAzureDevOps, "az:"},
    {hosting::hosts::kGithubWeb, "gh:"},
    {hosting::hosts::kGitlabWeb, "gl:"},
    {hosting::hosts::kBitbucketWeb, "bb:"},
}};

std::string generic_field(std::string_view rest) {
  // A line that does not split, or has no value, comes back whole, so no text is lost here. The
  // names below are lower case and match only keys that arrive in that form. An "id" of 42 gives
  // "ID:42", and an untagged key "size" of 3 stays "size:3".
  auto kv = hosting::split_key_value(rest);
  if (!kv || kv->second.empty()) return std::string(rest);
  const auto& [key, value] = *kv;
  if (key == "weburl" || key == "remoteurl") return "URL:" + abbreviate_az_url(value);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTags = {{
      {"id", "ID"}, {"name", "REPO"}, {"project", "PRJ"}, {"syncstatus", "SS"}, {"defaultbranch", "BR"}}};
  for (const auto& [name, tag] : kTags) {
    if (key == name) return std::string(tag) + ":" + std::string(value);
  }
  return key + ":" + std::string(value);
}

// The object after the quoted key "project", braces counted to its close.
std::optional<std::string_view> project_object(std::string_view body) {
  const size_t at = body.find("\"project\"");
  if (at == std::string_view::npos) return std::nullopt;
  // 9 is the length of "project" with its two quotes.
  std::string_view rest = text::trim(text::trim_start_byte(body.substr(at + 9), ':'));
  if (!rest.starts_with('{')) return std::nullopt;
  size_t depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '{') ++depth;
    // The text opens with a brace, so depth is at least 1 at the first close and cannot wrap below
    // zero. For {"a":{}} it runs 1, 2, 1, 0 and the whole object is returned; an object that never
    // closes gives nothing.
    if (rest[i] == '}' && --depth == 0) return rest.substr(0, i + 1);
  }
  return std::nullopt;
}

}  // namespace

std::string compact_az_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_az_dispatch(text, capabilities);
}

std::string compact_az_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_az_dispatch(text, capabilities);
}

std::string compact_az_dispatch(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_az_plugin::methods", "compact_az_dispatch");
  std::string cleaned = core::utils::strip_ansi(input);
  // The size is measured after the escapes are gone, so colour codes do not lift a short text over
  // the limit. Even a text this short comes back without its escapes.
  if (cleaned.size() < 50) return cleaned;
  std::string result;
  const auto command = hosting::echoed_command(cleaned, capabilities);
  // The words exclude the keyword: "az repos show" has "repos" at 0 and the verb at 1, hence the
  // size check before either is read.
  if (command && command->keyword == "az" && command->words.size() >= 2 && command->words[0] == "repos") {
    const std::string& verb = command->words[1];
    if (verb == "create") {
      result = compact_az_create(cleaned);
    } else if (verb == "delete") {
      result = compact_az_delete(cleaned);
    } else if (verb == "show") {
      result = compact_az_show(cleaned);
    } else if (verb == "list") {
      result = compact_az_list(cleaned);
    } else {
      result = compact_az_generic(cleaned);
    }
  } else {
    result = compact_az_generic(cleaned);
  }
  return hosting::result_or_input(cleaned, std::move(result), {"az "});
}

std::string compact_az_generic(std::string_view text) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(text)) {
    if (line == "[" || line == "]" || line == "{" || line == "}") continue;
    // Only the first echo is copied verbatim; a later line opening with "az " is treated like
    // other output.
    if (!command_copied && line.size() >= 3 && line.starts_with("az ")) {
      command_copied = true;
      out.emplace_back(line);
      continue;
    }
    const std::string_view rest = hosting::drop_check_marks(line);
    const std::string lower = text::ascii_lower(rest);
    // These status lines never become fields; keep_failure alone decides whether anything of them
    // stays.
    if (lower.starts_with("repository created") || lower.starts_with("repository deleted")) {
      hosting::keep_failure(out, rest);
      continue;
    }
    // Failures are tested before the split, or a message holding a colon would be cut up as a key
    // and value.
    if (std::optional<std::string> alert = map_az_alert(rest)) {
      out.push_back(std::move(*alert));
    } else {
      out.push_back(generic_field(rest));
    }
  }
  return join(out, "\n");
}

std::string compact_az_list(std::string_view text) {
  const std::vector<std::string_view> lines = hosting::trimmed_lines(text);
  // The first line is kept unconditionally as the command, which is why the loop starts at 1.
  // Empty input still yields one empty entry.
  std::vector<std::string> out{lines.empty() ? std::string() : std::string(lines.front())};
  std::vector<std::string> body;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i] == "[" || lines[i] == "]") continue;
    body.emplace_back(lines[i]);
    hosting::keep_failure(out, lines[i]);
  }
  // Joining the lines lets an object spread over several of them be read as one text.
  const std::string joined = join(body, " ");
  std::vector<std::string> fields;
  // The project's name is read from within its own object, because "name" is also the key of the
  // repository's name. The fields then form one line, such as "PRJ:p REPO:r ID:7 BR:main", placed
  // after the failures.
  if (std::optional<std::string_view> project = project_object(joined)) {
    if (auto name = extract_az_json_string(*project, "name")) fields.push_back("PRJ:" + *name);
  }
  for (const auto& [key, tag] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"name", "REPO:"}, {"id", "ID:"}, {"defaultBranch", "BR:"}}) {
    if (auto value = extract_az_json_string(joined, key)) fields.push_back(std::string(tag) + *value);
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  return join(out, "\n");
}

std::string compact_az_show(std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string> fields;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("az repos show")) {
      out.emplace_back(line);
    } else if (std::optional<std::string> alert = map_az_alert(line)) {
      out.push_back(std::move(*alert));
    } else if (auto kv = hosting::split_key_value(line); !kv) {
      fields.push_back("PRJ:" + std::string(line));
    } else if (kv->first == "remoteurl") {
      fields.push_back("URL:" + abbreviate_az_url(kv->second));
    } else if (kv->first == "syncstatus") {
      fields.push_back("SS:" + std::string(kv->second));
    } else if (kv->first == "defaultbranch") {
      fields.push_back("BR:" + std::string(kv->second));
    } else {
      hosting::keep_failure(out, line);
    }
  }
  if (!fields.empty()) out.push_back(join(fields, " "));
  return join(out, "\n");
}

std::string compact_az_create(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("az repos create")) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view rest = hosting::drop_check_marks(line);
    if (!rest.starts_with("Repository created:")) {
      out.emplace_back(rest);
      continue;
    }
    // 19 is the length of "Repository created:", and likewise of "Repository deleted:" below.
    const std::string_view report = text::trim(rest.substr(19));
    size_t at = report.find("http://");
    if (at == std::string_view::npos) at = report.find("https://");
    if (at == std::string_view::npos) {
      out.push_back("A:" + std::string(report));
      continue;
    }
    const std::string_view address = report.substr(at);
    // The last "/_git/" counts, and 6 is its length: an address ending in "/_git/app" gives
    // "A:app". Without that part the whole address serves as the name. Text in front of the
    // address is dropped.
    const size_t git = address.rfind("/_git/");
    const std::string_view name = git == std::string_view::npos ? address : address.substr(git + 6);
    out.push_back("A:" + std::string(name) + " URL:" + abbreviate_az_url(address));
  }
  return join(out, "\n");
}

// A deletion report becomes "D:" and the trimmed name, so "Repository deleted: app" gives "D:app".
// Lines of other kinds stay, less their check marks, so errors remain readable.
std::string compact_az_delete(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("az repos delete")) {
      out.emplace_back(line);
      continue;
    }
    const std::string_view rest = hosting::drop_check_marks(line);
    if (rest.starts_with("Repository deleted:")) {
      out.push_back("D:" + std::string(text::trim(rest.substr(19))));
    } else {
      out.emplace_back(rest);
    }
  }
  return join(out, "\n");
}

// Empty for a line that reports no failure, so callers use it as test and rewrite in one step.
std::optional<std::string> map_az_alert(std::string_view line) { return hosting::alert_if_failure(line); }

std::string abbreviate_az_url(std::string_view text) { return hosting::abbreviate_urls(text, kAzUrlRows); }

std::optional<std::string> extract_az_json_string(std::string_view text, std::string_view key) {
  return hosting::extract_json_field(text, key);
}

}  // namespace quellarix::plugins::vcs_az_plugin::methods
