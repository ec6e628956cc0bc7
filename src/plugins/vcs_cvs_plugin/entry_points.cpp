// The AI-compact entry points of the CVS backend: the dispatcher that picks a
// compactor by the echoed subcommand (or compacts the lines itself), the diff
// pass, and the guards every entry puts around them.
#include "core/plugin_config_loader/command_words.hpp"
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_cvs_plugin/line_reading.hpp"
#include "plugins/vcs_cvs_plugin/methods.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_cvs_plugin::methods {
namespace {

namespace text = core::text;
namespace kit = vcs_plugin::kit;

// Outputs this short have nothing a pass could take out.
constexpr size_t kDispatchMinBytes = 30;

// update and checkout: file lines as "ST:" lines, progress gone.
std::string update_pass(std::string_view text) {
  LineWriter out(text.size());
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (command.write_first_drop_later(out, line)) return;
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    if (std::optional<std::string> status = map_cvs_status(line)) return out.write(*status);
    out.write(line);
  });
  return std::move(out).take();
}

// Any other output: rules, noise and log header fields go, error lines are
// marked, the rest folds its blanks.
std::string generic_pass(std::string_view text) {
  LineWriter out(text.size());
  CommandLine command;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (command.write_first(out, line)) return;
    if (is_cvs_noise(line)) return drop_unless_trouble(out, line);
    if (is_rule_of(line, '=')) return;
    if (std::optional<std::string> status = map_cvs_status(line)) return out.write(*status);
    if (kit::is_failure_line(line)) return out.write(kit::failure_marked(line));
    if (is_cvs_log_boilerplate(line)) return;
    out.write(collapse_ws(line));
  });
  return std::move(out).take();
}

// A diff without what repeats or decorates it: later command lines, the "="
// rule under each "Index:" line and the first file header after it.
std::string diff_pass(std::string_view text) {
  LineWriter out(text.size());
  CommandLine command;
  bool header_pending = false;
  for_each_cvs_line(text, [&](std::string_view line) {
    if (line.size() < 4) return out.write(line);
    if (command.write_first_drop_later(out, line)) return;
    if (is_rule_of(line, '=')) return;
    if (line.starts_with("Index: ")) {
      header_pending = true;
      return out.write(line);
    }
    if (header_pending && (line.starts_with("--- ") || line.starts_with("+++ "))) {
      header_pending = false;
      return;
    }
    out.write(line);
  });
  return std::move(out).take();
}

// The shorter of text and result, and never the empty text for a non-empty
// output: a pass that kept nothing must not make the output vanish.
std::string guarded(std::string_view text, std::string result) {
  std::string kept = core::utils::roi::prefer_non_expanding(text, std::move(result));
  if (kept.empty() && !text.empty()) return std::string(text);
  return kept;
}

}  // namespace

std::string compact_cvs_dispatch(std::string_view text, RouteCapabilities capabilities) {
  if (text.size() < kDispatchMinBytes) return std::string(text);
  const std::optional<core::plugin_config_loader::VcsCommandWords> command =
      core::plugin_config_loader::parse_vcs_command_words_from_line(text::trim(text::first_non_blank_line(text)),
                                                                    capabilities);
  if (!command || command->keyword != "cvs" || command->words.empty()) return generic_pass(text);
  const std::string_view subcommand = command->words.front();
  if (subcommand == "status" || subcommand == "edit") return compact_cvs_status(text);
  if (subcommand == "unedit") return compact_cvs_unedit(text);
  if (subcommand == "update" || subcommand == "checkout") return update_pass(text);
  if (subcommand == "commit") return compact_cvs_commit(text);
  if (subcommand == "tag") return compact_cvs_tag(text);
  if (subcommand == "log") return compact_cvs_log_cmd(text);
  return generic_pass(text);
}

std::string compact_cvs_status_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return guarded(text, kit::anchor_guard(text, [capabilities](std::string_view t) {
                   return compact_cvs_dispatch(t, capabilities);
                 }));
}

std::string compact_cvs_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_cvs_status_for_ai(text, capabilities);
}

std::string compact_cvs_log_family_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_cvs_log_for_ai(text, capabilities);
}

std::string compact_cvs_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return guarded(text, compact_cvs_dispatch(text, capabilities));
}

std::string compact_cvs_history_lines(std::string_view text) { return std::string(text); }

std::string compact_cvs_diff_for_ai(std::string_view text) {
  return guarded(text, kit::anchor_guard(text, diff_pass));
}

}  // namespace quellarix::plugins::vcs_cvs_plugin::methods
