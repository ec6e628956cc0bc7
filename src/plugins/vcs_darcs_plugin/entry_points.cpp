// The darcs backend's AI-compact entry points and its dispatcher.
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_darcs_plugin/methods.hpp"
#include "plugins/vcs_darcs_plugin/parser.hpp"

namespace quellarix::plugins::vcs_darcs_plugin::methods {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;
using parser::join_lines;
using parser::never_empty;
using parser::non_blank_trimmed_lines;

// Below this length a text is left as it is.
constexpr size_t kShortText = 50;

// The echoed command lines, then one line per patch; the text itself when it
// holds no patch or the result would not be shorter.
std::string structured_log(std::string_view text) {
  // nullopt means that no line opened a patch, so there is nothing to restructure and the text
  // goes back unchanged.
  std::optional<std::string> patches = compact_darcs_log_structured(text);
  if (!patches) return std::string(text);
  std::vector<std::string> out;
  for (std::string_view line : non_blank_trimmed_lines(text)) {
    if (line.starts_with("darcs log") || line.starts_with("darcs changes")) out.emplace_back(line);
  }
  // The first line of the structured result is the anchor. It is cut off because the loop above
  // has already collected the command lines; keeping it would repeat "darcs log" or show the first
  // patch header twice. At least one patch line follows the anchor, so a line feed is found.
  const size_t anchor_end = patches->find('\n');
  if (anchor_end != std::string::npos) out.push_back(patches->substr(anchor_end + 1));
  return cost_gate(text, join_lines(out));
}

}  // namespace

std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  return kit::process_parser(parser, text, kit::display_verbose);
}

std::string compact_darcs_dispatch(std::string_view text, RouteCapabilities capabilities) {
  // The length is counted in bytes and tested before the command is looked for, so a short text
  // stays whole whichever subcommand it came from.
  if (text.size() < kShortText) return std::string(text);
  const auto command = core::plugin_config_loader::parse_vcs_command_words_of_output(text, capabilities);
  // The test for empty words must come before front(), and it sends a bare "darcs" to the generic
  // pass.
  if (command && command->keyword == "darcs" && !command->words.empty()) {
    const std::string_view sub = command->words.front();
    if (sub == "log" || sub == "changes") return structured_log(text);
    if (sub == "status" || sub == "whatsnew") return compact_darcs_status_cmd(text);
    if (sub == "record") return compact_darcs_record_cmd(text);
    if (sub == "amend") return compact_darcs_amend_cmd(text);
    if (sub == "obliterate") return compact_darcs_obliterate_cmd(text);
    if (sub == "rebase") return compact_darcs_rebase_cmd(text);
  }
  // Reached by other subcommands, such as "pull", and by texts without a recognised darcs command.
  // The null rewrite keeps surviving lines as they stand.
  return parser::generic_line_pass(text, "darcs ", is_darcs_noise, nullptr);
}

std::string compact_darcs_status_for_ai(std::string_view text) {
  // The lambda works on the text the guard hands it, while never_empty falls back to the caller's
  // full text if nothing is left.
  return never_empty(text, kit::anchor_guard(text, [](std::string_view t) {
                       return process_parser(parser::DarcsStatusParser{}, t);
                     }));
}

std::string compact_darcs_diff_for_ai(std::string_view text) {
  return never_empty(text, kit::anchor_guard(text, [](std::string_view t) {
                       return process_parser(parser::DarcsDiffParser{}, t);
                     }));
}

std::string compact_darcs_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return never_empty(text, kit::anchor_guard(text, [capabilities](std::string_view t) {
                       return compact_darcs_dispatch(t, capabilities);
                     }));
}

std::string compact_darcs_log_family_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_darcs_log_for_ai(text, capabilities);
}

std::string compact_darcs_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // Unlike the log route, this one runs without the anchor guard; only the fallback for an empty
  // result applies.
  return never_empty(text, compact_darcs_dispatch(text, capabilities));
}

}  // namespace quellarix::plugins::vcs_darcs_plugin::methods
