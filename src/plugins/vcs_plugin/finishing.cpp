// The two steps that end a shortened route output: the echoed command line
// stays on top, and the output ends in a line feed exactly when the input did.
#include "core/text/text.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin::methods {
namespace {

namespace text = core::text;

std::vector<std::string> lower_words(std::string_view s) {
  std::vector<std::string> words;
  // Splitting drops the amount of white space, so comparisons built on these words see neither
  // spacing nor ASCII case.
  for (std::string_view w : text::split_whitespace(s)) words.push_back(text::ascii_lower(w));
  return words;
}

}  // namespace

std::optional<std::string_view> first_explicit_command_line(std::string_view s,
                                                            const VcsRouteContext& routes) {
  const std::string_view line = first_non_empty_line(s);
  // Only the first non-empty line is considered; a command further down yields nothing.
  if (line.empty() || !infer_tool_from_explicit_command(line, routes)) return std::nullopt;
  return text::trim_end_byte(line, '\r');
}

bool command_lines_equivalent(std::string_view a, std::string_view b) {
  // "svn  LOG" equals "svn log", while a differing option makes the lines unequal.
  return lower_words(a) == lower_words(b);
}

bool command_lines_share_verb(std::string_view a, std::string_view b) {
  const std::vector<std::string> wa = lower_words(a);
  const std::vector<std::string> wb = lower_words(b);
  if (wa.empty() || wb.empty() || wa[0] != wb[0]) return false;
  // With one word on either side there is no verb to compare: "git" matches "git" but not "git
  // log".
  if (wa.size() == 1 || wb.size() == 1) return wa.size() == wb.size();
  return wa[1] == wb[1];
}

std::string ensure_explicit_command_header(std::string_view raw, std::string output,
                                           const VcsRouteContext& routes) {
  const std::optional<std::string_view> cmd = first_explicit_command_line(raw, routes);
  if (!cmd) return output;
  const std::string_view first = text::trim_end_byte(first_non_empty_line(output), '\r');
  // A header with other options, "git log" for "git log -5", is kept, so the output never gets two
  // command lines for one verb.
  if (!first.empty() && (command_lines_equivalent(first, *cmd) || command_lines_share_verb(first, *cmd))) {
    return output;
  }
  if (text::is_blank(output)) return std::string(*cmd);
  // Leading line breaks go, so the body follows the command directly. The search cannot fail, as
  // blank output has returned above.
  const size_t body = output.find_first_not_of("\r\n");
  std::string out(*cmd);
  out += '\n';
  out += std::string_view(output).substr(body);
  return out;
}

std::string align_trailing_newline_with_raw(std::string_view raw, std::string output) {
  if (raw.ends_with('\n')) {
    // Adds one line feed at most; extra ones already there stay.
    if (!output.ends_with('\n')) output += '\n';
    return output;
  }
  while (output.ends_with('\n')) output.pop_back();
  // Runs after the line feeds are gone: "a\r\n\n" becomes "a\r", then "a".
  if (output.ends_with('\r')) output.pop_back();
  return output;
}

}  // namespace quellarix::plugins::vcs_plugin::methods
