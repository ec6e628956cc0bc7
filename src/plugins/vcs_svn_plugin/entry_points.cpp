// The AI-compact entry points of the svn backend: each output through its
// parser and the svn record lines, under its echoed command line; commit
// output reduced to its files and new revision.
#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/parser.hpp"

namespace quellarix::plugins::vcs_svn_plugin::methods {

namespace text = core::text;
namespace kit = vcs_plugin::kit;

namespace {

// Gives the compact form of one trimmed commit line, or nothing when the line is to be dropped.
// "Sending        src/a.cpp" becomes "M src/a.cpp"; the padding after the verb goes with the trim.
// A "(bin)" mark after "Adding" is not split off and stays in front of the path.
std::optional<std::string> commit_line(std::string_view t) {
  struct Action {
    std::string_view prefix, letter;
  };
  static constexpr Action kActions[] = {{"Sending ", "M "}, {"Adding ", "A "}, {"Deleting ", "D "}};
  for (const Action& action : kActions) {
    if (t.starts_with(action.prefix)) {
      return std::string(action.letter) + std::string(text::trim(t.substr(action.prefix.size())));
    }
  }
  constexpr std::string_view kCommitted = "Committed revision ";
  // The size test keeps the length below from wrapping under zero. "Committed revision 42." has 22
  // characters and the prefix 19, so 22 - 19 - 1 leaves the two digits and the result is "r42".
  if (t.size() > kCommitted.size() && t.starts_with(kCommitted) && t.ends_with('.')) {
    const std::string_view revision = text::trim(t.substr(kCommitted.size(), t.size() - kCommitted.size() - 1));
    if (!revision.empty()) return "r" + std::string(revision);
    return std::nullopt;
  }
  // Failure lines are kept word for word, so a commit that failed does not shrink to a plain list
  // of files.
  if (kit::is_failure_line(t)) return std::string(t);
  return std::nullopt;
}

std::string compact_commit(std::string_view text) {
  std::string out;
  for (std::string_view line : text::each_line(text)) {
    const std::string_view t = text::trim(text::trim_end_byte(line, '\r'));
    // The echoed command is skipped only when it stands bare; with arguments it falls to
    // commit_line, which has no rule for it.
    if (t.empty() || text::eq_ignore_ascii_case(t, "svn commit") || t.starts_with("Transmitting file data")) {
      continue;
    }
    if (std::optional<std::string> kept = commit_line(t)) {
      if (!out.empty()) out.push_back('\n');
      out.append(*kept);
    }
  }
  // When no line was recognised the input comes back whole, so unfamiliar output is not turned
  // into an empty answer.
  return out.empty() ? std::string(text) : out;
}

std::string parsed_under_command(std::string_view text, const kit::VcsParser& parser) {
  return anchor_guard(text, process_parser(parser, text));
}

}  // namespace

std::string process_parser(const kit::VcsParser& parser, std::string_view text) {
  // Each svn parser run from these files ends here, which gives their records one common display
  // function.
  return kit::process_parser(parser, text, parser::display_svn_record);
}

std::string anchor_guard(std::string_view text, std::string result) {
  return kit::anchor_guard_result(text, std::move(result), kit::AnchorGuard::WithoutEqualityTest);
}

std::string compact_svn_diff_for_ai(std::string_view text) {
  return parsed_under_command(text, parser::SvnDiffParser{});
}

std::string compact_svn_info_for_ai(std::string_view text) {
  return parsed_under_command(text, parser::SvnInfoParser{});
}

std::string compact_svn_list_for_ai(std::string_view text) {
  return parsed_under_command(text, parser::SvnListParser{});
}

std::string compact_svn_prop_for_ai(std::string_view text) {
  return parsed_under_command(text, parser::SvnPropParser{});
}

std::string compact_svn_log_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // A merge can arrive by the log route, so the subcommand is checked before the text is read as
  // log entries.
  if (svn_subcommand_from_raw(text, capabilities) == "merge") return compact_svn_merge_enhanced(text);
  return parsed_under_command(text, parser::SvnLogParser{});
}

std::string compact_svn_commit_for_ai(std::string_view text) { return anchor_guard(text, compact_commit(text)); }

std::string compact_svn_merge_enhanced(std::string_view text) {
  // Passes the original along with the compressed text, so that the choice between them is made in
  // one place, as for blame.
  return core::utils::roi::prefer_non_expanding(text, compress_merge(text));
}

std::string compact_svn_blame_for_ai(std::string_view text) {
  return core::utils::roi::prefer_non_expanding(text, compress_annotate(text));
}

std::string compact_svn_other_for_ai(std::string_view text, RouteCapabilities capabilities) {
  // An empty optional compares unequal to each name below, so text without a known subcommand
  // drops through to the shape tests.
  const std::optional<std::string> subcommand = svn_subcommand_from_raw(text, capabilities);
  if (subcommand == "list") return compact_svn_list_for_ai(text);
  if (subcommand == "info") return compact_svn_info_for_ai(text);
  if (subcommand == "blame" || subcommand == "annotate") return compact_svn_blame_for_ai(text);
  if (subcommand == "propget" || subcommand == "proplist") return compact_svn_prop_for_ai(text);
  // The first match wins here, so the order matters for text that fits several shapes: list goes
  // before blame, then prop, then info.
  if (echoes_or_looks_like_svn_list(text, capabilities)) return compact_svn_list_for_ai(text);
  if (echoes_or_looks_like_svn_blame(text, capabilities)) return compact_svn_blame_for_ai(text);
  if (echoes_or_looks_like_svn_prop(text, capabilities)) return compact_svn_prop_for_ai(text);
  if (echoes_or_looks_like_svn_info(text, capabilities)) return compact_svn_info_for_ai(text);
  // Text that neither the command nor the shape identifies is returned unchanged.
  return std::string(text);
}

}  // namespace quellarix::plugins::vcs_svn_plugin::methods
