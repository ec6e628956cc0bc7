// The bzr line compactor: the echoed subcommand picks a compaction (pull,
// push, merge, commit, revert, log, the status family); everything else
// takes the generic pass, which keeps lines and marks error lines.
#include <optional>

#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/line_pass.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

namespace text = core::text;

namespace {

bool is_echoed_command(std::string_view t) { return t.starts_with("bzr "); }

// bzr's short status columns: a versioning letter ("?", "D", "M", "R", "A",
// or "+", which counts as A), at most two more capitals, then blanks and
// the path: "+N  docs/b.txt" -> "ST:A docs/b.txt". nullopt for a line of
// another shape, so that a long-form path such as "README.md" stays itself.
std::optional<std::string> short_status(std::string_view t) {
  static constexpr std::string_view kTags = "?DMRA+";
  if (t.size() < 3 || kTags.find(t.front()) == std::string_view::npos) return std::nullopt;
  size_t columns = 1;
  while (columns < 3 && columns < t.size() && t[columns] >= 'A' && t[columns] <= 'Z') ++columns;
  if (columns >= t.size() || t[columns] != ' ') return std::nullopt;
  const std::string_view rest = text::trim(t.substr(columns));
  if (rest.empty()) return std::nullopt;
  std::string out = "ST:";
  out.push_back(t.front() == '+' ? 'A' : t.front());
  out.push_back(' ');
  out.append(rest);
  return out;
}

std::string compact_status(std::string_view text) {
  bool command_seen = false;
  return rewrite_lines(text, [&](std::string_view t) -> std::optional<std::string> {
    if (is_echoed_command(t)) {
      if (command_seen) return std::nullopt;
      command_seen = true;
      return std::string(t);
    }
    if (drops_as_noise(t)) return std::nullopt;
    if (std::optional<std::string> status = map_bzr_long_status(t)) return status;
    if (std::optional<std::string> status = short_status(t)) return status;
    return std::string(t);
  });
}

std::string compact_generic(std::string_view text) {
  bool command_seen = false;
  return rewrite_lines(text, [&](std::string_view t) -> std::optional<std::string> {
    if (!command_seen && is_echoed_command(t)) {
      command_seen = true;
      return std::string(t);
    }
    if (drops_as_noise(t)) return std::nullopt;
    if (std::optional<std::string> status = map_bzr_long_status(t)) return status;
    if (vcs_plugin::kit::is_failure_line(t)) return vcs_plugin::kit::failure_marked(t);
    return std::string(t);
  });
}

// The command compactions: the subcommand's echoed lines (`command`, a
// case-sensitive prefix) kept -- only the first one with `first_only` --
// then `rewrite` (which may drop a line), noise dropped, the rest kept.
template <class Rewrite>
std::string compact_command(std::string_view text, std::string_view command, bool first_only, Rewrite&& rewrite) {
  bool command_seen = false;
  return rewrite_lines(text, [&](std::string_view t) -> std::optional<std::string> {
    if (t.starts_with(command) && !(first_only && command_seen)) {
      command_seen = true;
      return std::string(t);
    }
    return rewrite(t);
  });
}

std::optional<std::string> unless_noise(std::string_view t) {
  if (drops_as_noise(t)) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::string compact_bzr_pull(std::string_view text) {
  return compact_command(text, "bzr pull", false, unless_noise);
}

std::string compact_bzr_push(std::string_view text) {
  // A later "bzr push" line is noise and goes.
  return compact_command(text, "bzr push", true, unless_noise);
}

std::string compact_bzr_merge(std::string_view text) {
  return compact_command(text, "bzr merge", false, unless_noise);
}

std::string compact_bzr_commit(std::string_view text) {
  return compact_command(text, "bzr commit", false, [](std::string_view t) -> std::optional<std::string> {
    if (drops_as_noise(t)) return std::nullopt;
    if (std::optional<std::string> status = map_bzr_long_status(t)) return status;
    return std::string(t);
  });
}

std::string compact_bzr_revert(std::string_view text) {
  return compact_command(text, "bzr revert", false, [](std::string_view t) -> std::optional<std::string> {
    constexpr std::string_view kWord = "reverted";
    if (t.starts_with("reverted ")) return "ST:R " + std::string(text::trim(t.substr(kWord.size() + 1)));
    if (t.starts_with(kWord)) return "ST:R " + std::string(text::trim(t.substr(kWord.size())));
    return unless_noise(t);
  });
}

std::string compact_bzr_dispatch(std::string_view text, RouteCapabilities capabilities) {
  if (text.size() < 30) return std::string(text);
  const std::optional<core::plugin_config_loader::VcsCommandWords> command =
      core::plugin_config_loader::parse_vcs_command_words_of_output(text, capabilities);
  if (!command || command->keyword != "bzr" || command->words.empty()) return compact_generic(text);
  const std::string_view subcommand = command->words.front();
  if (subcommand == "pull") return compact_bzr_pull(text);
  if (subcommand == "push") return compact_bzr_push(text);
  if (subcommand == "merge") return compact_bzr_merge(text);
  if (subcommand == "commit") return compact_bzr_commit(text);
  if (subcommand == "revert") return compact_bzr_revert(text);
  if (subcommand == "log") return compact_bzr_log_cmd(text);
  // "st" is not among these: its output takes the generic pass.
  if (subcommand == "status" || subcommand == "resolve") return compact_status(text);
  return compact_generic(text);
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
