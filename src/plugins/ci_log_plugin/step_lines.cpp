// The step-line grammar: which lines open and close a CI step, and the short
// name a step-opening line gives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/ci_log_plugin/methods.hpp"
#include "plugins/infra_tools_common/methods.hpp"

namespace quellarix::plugins::ci_log_plugin::methods {
namespace {

namespace text = core::text;

// The name limit counts characters, and the 61 kept plus the three dots of "..." come to exactly
// 64, so a cut name still fits it.
constexpr size_t kMaxNameChars = 64;
constexpr size_t kKeptChars = 61;
// Longer "Run " lines are command output that happens to start with the
// word, not a step title.
constexpr size_t kMaxRunLineBytes = 119;

bool is_name_edge(char c) {
  return c == '"' || c == '\'' || c == '(' || c == ')' || c == ':' || c == '[' || c == ']';
}

// An empty rest still counts as a match and differs from nothing: a bare "::group::" opens a step,
// which clean_step_name then calls "step".
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return line.substr(prefix.size());
}

// Matches anywhere in the line, so a marker behind other text still opens a step.
std::optional<std::string_view> after_first(std::string_view line, std::string_view needle) {
  const size_t at = line.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return line.substr(at + needle.size());
}

// A GitLab section start: "section_start:{time}:{name}[{options}]" with the
// section's header after the "]", or, as the runner writes it, after a
// carriage return. Without either, the whole line; when the header is empty,
// the name field.
std::optional<std::string> gitlab_section_name(std::string_view line) {
  const size_t close = line.find(']');
  const size_t cr = line.find('\r');
  std::string_view header;
  // A missing carriage return is npos, the largest value, so this one comparison also covers a
  // line that has only the bracket. A "]" after the carriage return belongs to the header and must
  // not cut it.
  if (close != std::string_view::npos && close < cr) {
    header = text::trim(line.substr(close + 1));
  } else if (cr != std::string_view::npos) {
    // The header after the carriage return is what the job page shows; the
    // bytes before it would put a "\r" inside the step row.
    header = text::trim(line.substr(cr + 1));
  } else {
    header = text::trim(line);
  }
  if (!header.empty()) return clean_step_name(header);
  // Reached only when nothing follows the bracket or carriage return.
  // "section_start:170:build_script[collapsed=true]" splits at the colons, its third field is
  // "build_script[collapsed=true]", and cutting at "[" leaves "build_script".
  const std::vector<std::string_view> fields = text::split(line, ":");
  if (fields.size() < 3) return std::nullopt;
  const std::string_view field = fields[2];
  const std::string_view name = field.substr(0, field.find_first_of("[\r"));
  if (name.empty()) return std::nullopt;
  return clean_step_name(name);
}

std::optional<std::string> teamcity_step_name(std::string_view line) {
  if (line.starts_with("##teamcity[blockOpened")) {
    if (const auto name = extract_service_value(line, "name")) return clean_step_name(*name);
  }
  if (line.starts_with("##teamcity[compilationStarted")) {
    if (const auto compiler = extract_service_value(line, "compiler")) {
      return clean_step_name("compile " + std::string(*compiler));
    }
    // A compilation without a readable compiler value still opens a step, whereas a blockOpened
    // line without a name gives nothing here.
    return std::string("compile");
  }
  return std::nullopt;
}

// "Run Run x" names the step "x".
std::string_view without_run_words(std::string_view line) {
  while (line.starts_with("Run ")) line.remove_prefix(4);
  return line;
}

}  // namespace

// The rules run in order and the first that yields a name wins; one that matches its prefix but
// finds no name lets the line go on to the later rules.
std::optional<std::string> parse_step_name(std::string_view raw) {
  const std::string_view line = text::trim(raw);
  // The longer "##[section]Starting:" has to be tried before the bare "##[section]" below, which
  // would otherwise name the step "Starting: Build" instead of "Build".
  for (std::string_view prefix : {"::group::", "##[group]", "##[section]Starting:"}) {
    if (const auto rest = after_prefix(line, prefix)) return clean_step_name(*rest);
  }
  if (const auto rest = after_prefix(line, "##[section]")) {
    // A finishing line shares the prefix but closes a step, and is_step_end claims it.
    if (!line.starts_with("##[section]Finishing:")) return clean_step_name(*rest);
  }
  if (line.starts_with("--- ") || line.starts_with("+++ ")) return clean_step_name(line.substr(4));
  if (const auto rest = after_prefix(line, "[Pipeline] { (")) {
    return clean_step_name(text::trim_end_byte(*rest, ')'));
  }
  if (line.starts_with("section_start:")) {
    if (auto name = gitlab_section_name(line)) return name;
  }
  if (auto name = teamcity_step_name(line)) return name;
  if (const auto rest = after_prefix(line, "travis_fold:start:")) return clean_step_name(*rest);
  for (std::string_view marker : {"### Step:", "[ci] step:", "[ACME-CI] STEP "}) {
    if (const auto rest = after_first(line, marker)) return clean_step_name(*rest);
  }
  if (line.starts_with(">>> [")) {
    // The search starts past the opening bracket at index 4. In ">>> [build] x" the "]" is at 10,
    // so five bytes from index 5 give "build".
    const size_t close = line.find(']', 5);
    if (close != std::string_view::npos) return clean_step_name(line.substr(5, close - 5));
  }
  // The limit is in bytes of the trimmed line and includes the leading "Run ".
  if (line.starts_with("Run ") && line.size() <= kMaxRunLineBytes) {
    return clean_step_name(without_run_words(line));
  }
  return std::nullopt;
}

bool is_step_end(std::string_view raw) {
  const std::string_view line = text::trim(raw);
  if (line == "::endgroup::" || line == "[Pipeline] }") return true;
  for (std::string_view prefix : {"section_end:", "##[endgroup]", "##teamcity[blockClosed",
                                  "##teamcity[compilationFinished", "travis_fold:end:",
                                  "##[section]Finishing:"}) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

// Only the ends are stripped, so quotes and colons inside a name stay. The fallback keeps the name
// from ever being empty, which CiStep relies on; steps left without a name all become "step" and
// so share one entry in the by-name index.
std::string clean_step_name(std::string_view raw) {
  const std::string squeezed = infra_tools_common::compact_spaces(raw);
  std::string_view name = squeezed;
  while (!name.empty() && is_name_edge(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_name_edge(name.back())) name.remove_suffix(1);
  if (name.empty()) return "step";
  return truncate(name);
}

// Names of 62 to 64 characters stay whole, while 65 become 61 and the dots. Long names that agree
// in their first 61 characters come out equal and count as one step.
std::string truncate(std::string_view value) {
  if (text::char_count(value) <= kMaxNameChars) return std::string(value);
  std::string cut(text::take_chars(value, kKeptChars));
  cut += "...";
  return cut;
}

std::optional<std::string_view> extract_service_value(std::string_view line, std::string_view key) {
  std::string needle(key);
  needle += "='";
  const size_t at = line.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  // In "##teamcity[blockOpened name='Unit tests']" the needle "name='" is found at 23, so the
  // value starts at 29 and ends before the apostrophe at 39.
  const size_t start = at + needle.size();
  const size_t end = line.find('\'', start);
  // An unclosed value counts as missing, while an empty one ('') is returned as an empty view.
  if (end == std::string_view::npos) return std::nullopt;
  return line.substr(start, end - start);
}

}  // namespace quellarix::plugins::ci_log_plugin::methods
