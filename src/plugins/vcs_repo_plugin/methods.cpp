/*
 * Turns the output of the `repo` tool into short lines for the AI-compact mode, and detects such
 * output by its first line. Both route entry points lead to compact_repo_log_for_ai, which picks a
 * compactor by the echoed subcommand. Each compactor walks the content lines once, collects what
 * it keeps or rewrites in a vector and joins it with line feeds. The dispatcher then checks that
 * something besides command lines is left. Nothing is stored between calls.
 */
#include "plugins/vcs_repo_plugin/methods.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_gh_plugin/hosting_text.hpp"

namespace quellarix::plugins::vcs_repo_plugin::methods {

namespace text = core::text;
namespace hosting = vcs_gh_plugin::hosting;
using hosting::content_lines;
using hosting::join;

bool echoes_repo_command(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("repo ");
}

namespace {

// The comparison runs on a lower-case copy, so entries of the table must be lower case to match at
// all. "repo:" needs its colon, which keeps an echoed "repo sync" from counting as noise.
bool is_noise(std::string_view line) {
  static constexpr std::array<std::string_view, 8> kPrefixes = {
      "downloading", "syncing:", "staged changes in:", "upload project:", "repo initialized", "your identity",
      "will use a mirror", "repo:"};
  const std::string lower = text::ascii_lower(line);
  return lower == "syncing done." || lower == "listing projects ..." ||
         text::starts_with_any(lower, kPrefixes);
}

// A hunk header's range: "@@ -1,3 +1,4 @@ ctx" -> "@@-1,3->+1,4@@".
std::optional<std::string> hunk_range(std::string_view line) {
  const size_t open = line.find("@@ ");
  if (open == std::string_view::npos) return std::nullopt;
  const size_t start = open + 3;
  const size_t close = line.rfind(" @@");
  // The closing mark counts only at or after start, otherwise end - start would wrap around.
  // Without one the rest of the line is the range: "@@ -1 +1" gives "@@-1->+1@@".
  const size_t end = close != std::string_view::npos && close >= start ? close : line.size();
  return "@@" + text::replace_all(line.substr(start, end - start), " ", "->") + "@@";
}

// A noise or address line that is a failure line stays in its alert form;
// a diff's header lines only repeat the path its "D:" line names.
std::optional<std::string> generic_line(std::string_view line) {
  if (is_noise(line) || line.starts_with("ssh://") || line.starts_with("http://") || line.starts_with("https://")) {
    return hosting::kept_failure(line);
  }
  // The path is taken from the "a/" side: "diff --git a/src/x.c b/src/x.c" becomes "D:src/x.c". A
  // line without both sides falls through to the tests below.
  if (line.starts_with("diff --git ")) {
    const size_t a = line.find(" a/");
    if (a != std::string_view::npos) {
      const size_t b = line.find(" b/", a + 3);
      if (b != std::string_view::npos) return "D:" + std::string(line.substr(a + 3, b - a - 3));
    }
  }
  if (line.starts_with("index ") || line.starts_with("--- ") || line.starts_with("+++ ")) return std::nullopt;
  if (line.starts_with("@@")) {
    if (auto range = hunk_range(line)) return range;
  }
  // Body lines lose their indentation: "+    return 0;" becomes "+return 0;". These two tests
  // stand before the failure test so that changed file content mentioning an error is not turned
  // into an alert.
  if (line.starts_with('+') && !line.starts_with("+++")) return "+" + std::string(text::trim(line.substr(1)));
  if (line.starts_with('-') && !line.starts_with("---")) return "-" + std::string(text::trim(line.substr(1)));
  if (hosting::reports_failure(line)) return hosting::alert_line(line);
  return std::string(line);
}

}  // namespace

// The route has no influence on the result: sync output that arrives on the status route is still
// compacted as sync, because the echoed command decides.
std::string compact_repo_status_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_repo_log_for_ai(text, capabilities);
}

std::string compact_repo_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  return compact_repo_log_for_ai(text, capabilities);
}

std::string compact_repo_log_for_ai(std::string_view input, RouteCapabilities capabilities) {
  hosting::debug_span("plugins::vcs_repo_plugin::methods", "compact_repo_log_for_ai");
  if (input.size() <= 49) return std::string(input);
  std::string result;
  const auto command = hosting::echoed_command(input, capabilities);
  // The word stays empty when there is no echoed command, when it belongs to another tool, or when
  // "repo" has no arguments; all three end in the line filter. The view may point into `command`,
  // which must therefore outlive the choice below.
  const std::string_view word = command && command->keyword == "repo" && !command->words.empty()
                                    ? std::string_view(command->words[0])
                                    : std::string_view();
  if (word == "sync") {
    result = compact_repo_sync(input);
  } else if (word == "status") {
    result = compact_repo_status_cmd(input);
  } else if (word == "upload") {
    result = compact_repo_upload(input);
  } else {
    result = compact_repo_generic(input);
  }
  // The compactors may drop every line but the command, as for a sync that printed only progress;
  // this check is what then gives the input back. A direct call to one of them goes without it and
  // can return an empty text.
  return hosting::result_or_input(input, std::move(result), {"repo "});
}

std::string compact_repo_generic(std::string_view input) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(input)) {
    // Only the first line starting with "repo " skips the filter. A later one such as "repo
    // initialized in /src" is treated as noise by generic_line.
    if (!command_copied && line.starts_with("repo ")) {
      command_copied = true;
      out.emplace_back(line);
    } else if (auto kept = generic_line(line)) {
      out.push_back(std::move(*kept));
    }
  }
  return join(out, "\n");
}

std::string compact_repo_sync(std::string_view text) {
  constexpr std::string_view kMarker = ": HEAD is now at ";
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("repo sync")) {
      // The first echo is copied; a repeated one goes to keep_failure instead, like the progress
      // lines below.
      if (command_copied) {
        hosting::keep_failure(out, line);
      } else {
        out.emplace_back(line);
      }
      command_copied = true;
    } else if (line.starts_with("Downloading") || line.starts_with("Syncing:") || line == "Syncing done.") {
      // The search starts at 8, the length of "project ", so at - 8 cannot wrap around. "project
      // tools/: HEAD is now at 1a2b3c4 Fix" becomes "PRJ:tools @1a2b3c4 Fix". A project line
      // without the marker gets npos and is copied whole.
      hosting::keep_failure(out, line);
    } else if (const size_t at = line.starts_with("project ") ? line.find(kMarker, 8) : std::string_view::npos;
               at != std::string_view::npos) {
      const std::string_view name = text::trim_end_byte(line.substr(8, at - 8), '/');
      out.push_back("PRJ:" + std::string(name) + " @" + std::string(text::trim(line.substr(at + kMarker.size()))));
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

std::string compact_repo_upload(std::string_view text) {
  std::vector<std::string> out;
  // The project named last, a view into `text`. Its own line is not written out; the name
  // reappears in front of each reference line that follows, until another project line replaces
  // it.
  std::optional<std::string_view> project;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("repo upload")) {
      out.emplace_back(line);
    } else if (line.starts_with("Upload project:")) {
      project = text::trim_end_byte(text::trim(line.substr(15)), '/');
    } else if (line.starts_with("To ssh://") || line.starts_with("To https://")) {
      hosting::keep_failure(out, line);
    } else if (line.find("HEAD -> refs/") != std::string_view::npos) {
      // With no project named yet there is nothing to put in front, so the reference line stays
      // whole.
      if (!project) {
        out.emplace_back(line);
        continue;
      }
      // The target runs from behind the first "HEAD ->" (7 bytes) to a second one on the same
      // line, or to the line's end. Only its end is trimmed, since the leading blank separates it
      // from the arrow: project "tools" gives "PRJ:tools: HEAD -> refs/for/main".
      const size_t head = line.find("HEAD ->") + 7;
      const size_t next = line.find("HEAD ->", head);
      const std::string_view target = text::trim_end(line.substr(head, next == std::string_view::npos ? line.npos : next - head));
      out.push_back("PRJ:" + std::string(*project) + ": HEAD ->" + std::string(target));
    } else if (line.ends_with("projects uploaded.") || line.ends_with("project uploaded.")) {
      hosting::keep_failure(out, line);
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

std::string compact_repo_status_cmd(std::string_view text) {
  std::vector<std::string> out;
  bool command_copied = false;
  for (std::string_view line : content_lines(text)) {
    if (line.starts_with("repo status")) {
      if (command_copied) {
        hosting::keep_failure(out, line);
      } else {
        out.emplace_back(line);
      }
      command_copied = true;
    } else if (line.starts_with("project ")) {
      const std::string_view rest = line.substr(8);
      const size_t at = rest.find("branch ");
      if (at == std::string_view::npos) {
        out.emplace_back(line);
        continue;
      }
      // Blanks go first, because the slash can be trimmed only once it is the last byte: "tools/
      // " becomes "tools".
      const std::string_view name = text::trim_end_byte(text::trim(rest.substr(0, at)), '/');
      const std::string_view after = text::trim(rest.substr(at + 7));
      // The last parenthesis opens the state, so an earlier one stays part of the branch: "dev
      // (clean)" gives "BR:dev (clean)".
      const size_t paren = after.rfind('(');
      if (paren == std::string_view::npos) {
        out.push_back("PRJ:" + std::string(name) + " BR:" + std::string(after));
      } else {
        const std::string_view branch = text::trim(after.substr(0, paren));
        const std::string_view state = text::trim(text::trim_end_byte(after.substr(paren + 1), ')'));
        out.push_back("PRJ:" + std::string(name) + " BR:" + std::string(branch) + " (" + std::string(state) + ")");
      }
    } else if (line.starts_with("- ")) {
      // Skips the dash and all further dashes and blanks before the label, so "-   Modified: a.c"
      // becomes "M:a.c". A line like "-m a.c" has no blank after its dash, never gets here and is
      // copied unchanged.
      const std::string_view rest = line.substr(text::run_end(line, 0, [](char c) {
        return c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
      }));
      if (rest.starts_with("Modified:")) {
        out.push_back("M:" + std::string(text::trim(rest.substr(9))));
      } else if (rest.starts_with("Added:")) {
        out.push_back("A:" + std::string(text::trim(rest.substr(6))));
      } else if (rest.starts_with("Deleted:")) {
        // "D:" marks a deleted file here, while generic_line uses it for the path of a diff.
        out.push_back("D:" + std::string(text::trim(rest.substr(8))));
      } else if (auto kept = hosting::kept_failure(line)) {
        out.push_back(std::move(*kept));
      }
    } else {
      out.emplace_back(line);
    }
  }
  return join(out, "\n");
}

}  // namespace quellarix::plugins::vcs_repo_plugin::methods
