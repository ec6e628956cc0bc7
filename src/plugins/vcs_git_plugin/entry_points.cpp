/*
 * Offers one function for each kind of git output, each of which runs the text through its parser
 * by way of process_parser. Status output and the name lists of a diff are then redrawn with their
 * paths as a tree; the other results are returned as parsed. The tree options are built once and
 * shared by all calls.
 */
#include "plugins/vcs_git_plugin/entry_points.hpp"

#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/tree_restructure/methods.hpp"
#include "plugins/vcs_git_plugin/diff_parser.hpp"
#include "plugins/vcs_git_plugin/process.hpp"
#include "plugins/vcs_git_plugin/show_blame_parser.hpp"
#include "plugins/vcs_git_plugin/status_parser.hpp"
#include "plugins/vcs_git_plugin/working_tree_parser.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {
namespace {

namespace text = core::text;
namespace tree = core::tree_restructure;

// A path with at least one separator, optionally ending in an extension.
constexpr std::string_view kTreePathPattern =
    R"(([a-zA-Z0-9_./\\-]+[/\\][a-zA-Z0-9_./\\-]+(?:\.[a-zA-Z0-9]+)?))";

// Built on the first call, since the pattern is held in a std::string; the language makes that
// first construction safe across threads.
const tree::TreeRestructureOptions& tree_options() {
  static const tree::TreeRestructureOptions options{
      .path_pattern = std::string(kTreePathPattern),
      .min_paths = 4,
      .min_common_depth = 1,
      .collapse_single_child = true,
      .sort_children = true,
      .style = tree::TreeStyle::Unicode,
  };
  return options;
}

// Whether the tree holds `line`: its first path has a component.
bool tree_holds(const core::regex::Regex& path, std::string_view line) {
  // Uses the same pattern as the tree options. If the two differed, a line could be missing from
  // the result or appear both in the tree and beside it.
  const std::optional<core::regex::Captures> caps = path.captures(line);
  if (!caps || !caps->group(1)) return false;
  return !tree::parse_line(caps->group(1)->text).empty();
}

}  // namespace

std::string restructure_paths_as_tree(std::string_view output) {
  std::string drawn = tree::restructure_as_tree(output, tree_options());
  // Equal text means that no tree was drawn. Going on would add the lines without a path a second
  // time.
  if (drawn == output) return drawn;

  // The tree stands in for the lines it holds only; the others keep their
  // place before it (above the first path) or their order after it.
  static const core::regex::Regex path(kTreePathPattern);
  // Given "Branch: x", "M src/a", "2 files" and "M src/b", the first line goes to `head` and "2
  // files" to `tail`, with the tree between them. A name without a separator, such as "README.md",
  // does not match the pattern and stays a line of its own.
  std::string head;
  std::string tail;
  bool tree_started = false;
  for (std::string_view line : text::split_lines(output)) {
    if (tree_holds(path, line)) {
      tree_started = true;
      continue;
    }
    (tree_started ? tail : head).append(line).push_back('\n');
  }
  // Each line in `head` carries its own line break, so the tree starts on a fresh line.
  return head + drawn + tail;
}

// The tree is drawn from the parser's short lines, not from the raw status text.
std::string compact_git_status_for_ai(std::string_view text) {
  return restructure_paths_as_tree(process_parser(text, parser::GitStatusParser{}));
}

std::string compact_git_diff_for_ai(std::string_view text) {
  std::string output = process_parser(text, parser::GitDiffParser{});
  // The list options are looked for in the first line of the input, the same place DiffReader
  // reads them. An ordinary diff must not reach the tree step, which would pull every hunk line
  // that mentions a path out of its place.
  const std::string_view first = text.substr(0, text.find('\n'));
  if (text::contains_ignore_ascii_case(first, "--name-only") ||
      text::contains_ignore_ascii_case(first, "--name-status")) {
    return restructure_paths_as_tree(output);
  }
  return output;
}

std::string compact_git_rm_for_ai(std::string_view text) { return process_parser(text, parser::GitRmParser{}); }

// No tree step follows, in line with the backend's checkout row, which keeps the lines as the
// parser leaves them.
std::string compact_git_checkout_for_ai(std::string_view text) {
  return process_parser(text, parser::GitCheckoutParser{});
}

std::string compact_git_show_for_ai(std::string_view text) { return process_parser(text, parser::GitShowParser{}); }

std::string compact_git_blame_for_ai(std::string_view text) {
  return process_parser(text, parser::GitBlameParser{});
}

}  // namespace quellarix::plugins::vcs_git_plugin::methods
