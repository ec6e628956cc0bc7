/*
 * Holds the line, failure and field helpers that the hosting clients' compactors build on. Lines
 * are cut and trimmed as views into the caller's text, so that text must outlive them, while
 * rewritten lines are returned as new strings. Failure handling delegates to the record kit, which
 * decides what a dropped line may leave behind. At the two ends of a compaction, echoed_command
 * reads which command produced the text, and result_or_input decides whether the result is worth
 * using.
 */
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

#include <algorithm>
#include <array>

#include "core/logging.hpp"
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_gh_plugin::hosting {

namespace text = core::text;

std::string abbreviate_urls(std::string_view input, std::span<const UrlAbbreviation> rows) {
  std::string out(input);
  // Each row works on the output of the rows before it, so where one prefix contains another the
  // longer one has to come first.
  for (const UrlAbbreviation& row : rows) {
    if (out.find(row.prefix) != std::string::npos) out = text::replace_all(out, row.prefix, row.tag);
  }
  return out;
}

std::vector<std::string_view> trimmed_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  for (std::string_view line : text::each_line(input)) lines.push_back(text::trim(line));
  return lines;
}

std::vector<std::string_view> content_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  for (std::string_view line : text::each_line(input)) {
    // Trimming comes before the emptiness test, so a line of spaces or a lone carriage return is
    // left out too.
    if (std::string_view t = text::trim(line); !t.empty()) lines.push_back(t);
  }
  return lines;
}

std::string join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string_view drop_check_marks(std::string_view line) {
  // The mark takes several bytes in UTF-8, so it is removed by its size and not as one char. A
  // space ends the run: two marks written together both go, but a second mark after a space stays.
  constexpr std::string_view kCheck = "\u2713";
  while (line.starts_with(kCheck)) line.remove_prefix(kCheck.size());
  return text::trim(line);
}

bool is_rule_line(std::string_view line, std::string_view rule_bytes) {
  // The length test also keeps out the empty line, for which all_of would be true. Length and
  // match both count bytes, so four box-drawing characters of three bytes each already pass with
  // 12.
  return line.size() >= 10 &&
         std::all_of(line.begin(), line.end(), [&](char c) { return rule_bytes.find(c) != std::string_view::npos; });
}

bool is_table_header(std::string_view line, bool column_names) {
  static constexpr std::array<std::string_view, 17> kColumns = {
      "name",    "files",   "title",   "public",  "active",   "deploy",     "labels",      "author",     "status",
      "updated", "created", "trigger", "assignee", "duration", "visibility", "description", "environment"};
  const std::vector<std::string_view> words = text::split_whitespace(line);
  if (words.size() < 3) return false;
  // Single letters and words with a digit or hyphen do not count as capitals. "ID TITLE STATE"
  // passes here, while "Name Status Updated" has none and needs the column names below, where it
  // scores three.
  const auto capitals = std::count_if(words.begin(), words.end(), [](std::string_view w) {
    return w.size() >= 2 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  });
  if (capitals >= 3) return true;
  if (!column_names) return false;
  const auto named = std::count_if(words.begin(), words.end(), [](std::string_view w) {
    return std::any_of(kColumns.begin(), kColumns.end(),
                       [&](std::string_view c) { return text::eq_ignore_ascii_case(w, c); });
  });
  return named >= 3;
}

bool reads_as_unsigned(std::string_view word, uint64_t max) {
  // One sign is taken off before the digit test, so "+7" reads as a number, while "+" alone, "++7"
  // and "-7" do not.
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !text::is_ascii_digits(word)) return false;
  uint64_t value = 0;
  for (char c : word) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The key is an owned copy because its case changes, but the value is a view into the line and
  // must not outlive it. "Title: fix: x" gives "title" and "fix: x".
  return std::pair{text::ascii_lower(text::trim(line.substr(0, colon))), text::trim(line.substr(colon + 1))};
}

std::string reviewer_list(std::string_view value) {
  std::vector<std::string> names;
  for (std::string_view piece : text::split(value, ",")) {
    // Without a "(" the find gives npos and the whole piece is kept. "ann (approved), bob" becomes
    // "ann,bob".
    names.emplace_back(text::trim(piece.substr(0, piece.find('('))));
  }
  return join(names, ",");
}

bool line_has_preserved_keyword(std::string_view line) {
  return text::contains_any_ignore_ascii_case(line, {"error", "fatal", "panic", "exception", "uncaught"});
}

// Narrower than line_has_preserved_keyword where errors are concerned, since the colon is
// required: "0 errors found" matches there but not here.
bool reports_failure(std::string_view line) {
  return text::contains_any_ignore_ascii_case(line, {"conflict", "error:", "failed", "rejected"});
}

std::string alert_line(std::string_view line) { return vcs_plugin::kit::failure_marked(text::trim_start(line)); }

std::optional<std::string> alert_if_failure(std::string_view line) {
  if (!reports_failure(line)) return std::nullopt;
  return alert_line(line);
}

std::optional<std::string> kept_failure(std::string_view line) {
  return vcs_plugin::kit::kept_failure_line(text::trim_start(line));
}

void keep_failure(std::vector<std::string>& out, std::string_view line) {
  vcs_plugin::kit::keep_failure_line(out, text::trim_start(line));
}

std::string result_or_input(std::string_view input, std::string result,
                            std::initializer_list<std::string_view> command_prefixes) {
  const auto is_command = [&](std::string_view line) {
    return text::starts_with_any(line, command_prefixes);
  };
  // Commands are gathered from the input and not from the result, so a result line counts as a
  // mere echo only when it equals an input command line as a whole. A command line that was
  // extended with findings counts as content.
  std::vector<std::string_view> commands;
  for (std::string_view line : text::each_line(input)) {
    if (const std::string_view t = text::trim(line); is_command(t)) commands.push_back(t);
  }
  for (std::string_view line : text::each_line(result)) {
    const std::string_view t = text::trim(line);
    // One line of real content is enough to keep the result. An empty result never gets here, so
    // the input is returned.
    if (!t.empty() && std::find(commands.begin(), commands.end(), t) == commands.end()) return result;
  }
  return std::string(input);
}

void debug_span(const char* module, std::string_view function) {
  const std::shared_ptr<spdlog::logger> log = core::logging::logger(module);
  if (log->should_log(spdlog::level::debug)) log->debug("span {}", function);
}

std::optional<core::plugin_config_loader::VcsCommandWords> echoed_command(
    std::string_view input, core::plugin_config_loader::RouteCapabilities capabilities) {
  return core::plugin_config_loader::parse_vcs_command_words_from_line(
      text::trim(text::first_non_blank_line(input)), capabilities);
}

std::optional<std::string> extract_json_field(std::string_view input, std::string_view key) {
  // The search includes the quotes, so "id" does not match inside "node_id". It knows nothing of
  // nesting, and the first occurrence at any depth wins.
  const std::string quoted = "\"" + std::string(key) + "\"";
  const size_t at = input.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = input.substr(at + quoted.size());
  rest = text::trim(text::trim_start_byte(rest, ':'));
  if (rest.starts_with('"')) {
    rest.remove_prefix(1);
    const size_t close = rest.find('"');
    if (close == std::string_view::npos) return std::nullopt;
    // An empty quoted value comes back as an empty string, whereas an empty unquoted one gives
    // nullopt below.
    return std::string(rest.substr(0, close));
  }
  // Numbers, booleans and null end at the next comma or brace: for the key "number", the text
  // {"number": 42, "x": 1} gives "42". With neither following, the value runs to the end of the
  // text.
  const std::string_view value = text::trim(rest.substr(0, rest.find_first_of(",}")));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace quellarix::plugins::vcs_gh_plugin::hosting
