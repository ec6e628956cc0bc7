// Which tool printed a text, and how sure the plugin is that a slice is
// version-control output. The echoed command line decides first; the content
// detectors next; the configured signatures and whitelists last.
#include <algorithm>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/vcs_az_plugin/methods.hpp"
#include "plugins/vcs_bitbucket_plugin/methods.hpp"
#include "plugins/vcs_gerrit_plugin/methods.hpp"
#include "plugins/vcs_gh_plugin/methods.hpp"
#include "plugins/vcs_glab_plugin/methods.hpp"
#include "plugins/vcs_plugin/ai_compact.hpp"
#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_repo_plugin/methods.hpp"

namespace quellarix::plugins::vcs_plugin {
namespace {

namespace text = core::text;
using namespace methods;

// Output of gh, glab, az, bitbucket, repo or gerrit counts as git output.
bool is_hosting_client_block(std::string_view s) {
  return vcs_gh_plugin::methods::is_gh_log_block(s) || vcs_glab_plugin::methods::is_glab_log_block(s) ||
         vcs_az_plugin::methods::is_az_log_block(s) ||
         vcs_bitbucket_plugin::methods::is_bitbucket_log_block(s) ||
         vcs_repo_plugin::methods::is_repo_log_block(s) ||
         vcs_gerrit_plugin::methods::is_gerrit_log_block(s);
}

using Detector = bool (*)(std::string_view);

struct DetectorRow {
  std::vector<Detector> detectors;
  VcsTool tool;
};

// The content detectors in the order classification asks them: the log and
// diff shapes first, the looser listing and status shapes last.
std::optional<VcsTool> tool_by_content(std::string_view s, const VcsRouteContext& routes) {
  static const DetectorRow kRows[] = {
      {{is_svn_log_block, is_svn_diff_block}, VcsTool::Svn},
      {{is_hg_log_block, is_hg_diff_block}, VcsTool::Hg},
      {{is_p4_changes_block, is_p4_describe_block, is_p4_labels_block}, VcsTool::P4},
      {{is_cvs_log_block, is_cvs_diff_block}, VcsTool::Cvs},
      {{is_bzr_log_block, is_bzr_diff_block}, VcsTool::Bzr},
      {{is_fossil_log_block, is_fossil_diff_block}, VcsTool::Fossil},
      {{is_darcs_log_block, is_darcs_diff_block}, VcsTool::Darcs},
      {{is_git_status_fragment, is_git_log_block}, VcsTool::Git},
      {{is_p4_fstat_block, is_p4_where_block, is_p4_info_block, is_p4_dirs_block}, VcsTool::P4},
      {{is_svn_blame_block, is_svn_list_block}, VcsTool::Svn},
      {{is_svn_prop_block, is_svn_info_block, is_svn_status_block}, VcsTool::Svn},
      {{is_hg_status_block}, VcsTool::Hg},
      {{is_p4_opened_block}, VcsTool::P4},
      {{is_cvs_status_block}, VcsTool::Cvs},
      {{is_bzr_status_block}, VcsTool::Bzr},
      {{is_fossil_status_block}, VcsTool::Fossil},
  };
  for (const DetectorRow& row : kRows) {
    for (Detector d : row.detectors) {
      if (d(s)) return row.tool;
    }
  }
  // The last row, darcs status, is the one detector that reads the echoed
  // command, so it takes the route capability.
  if (is_darcs_status_block(s, routes)) return VcsTool::Darcs;
  return std::nullopt;
}

// The first word of the first non-blank line is an ordinary word, not a tool:
// the text is no echoed command output, whatever its lines look like.
bool first_word_vetoes(std::string_view s, const VcsRouteContext& routes) {
  const std::string_view line = first_non_empty_line(s);
  if (line.empty()) return false;
  std::optional<std::vector<std::string>> words = parse_command_line_tokens(line);
  if (!words || words->empty()) return false;
  const std::string keyword = normalize_command_keyword(words->front());
  return !keyword.empty() && !vcs_tool_from_keyword(keyword, routes);
}

}  // namespace

const std::vector<std::string>* VcsPlugin::commands_for(VcsTool tool) const {
  auto found = settings_.command_whitelists.find(tool);
  return found == settings_.command_whitelists.end() ? nullptr : &found->second;
}

std::optional<VcsTool> VcsPlugin::classify_tool(std::string_view s) const {
  if (std::optional<VcsTool> tool = infer_tool_from_explicit_command(s, *routes_)) return tool;
  if (first_word_vetoes(s, *routes_)) return std::nullopt;
  const std::string lower = text::ascii_lower(s);
  if (is_git_show_block(s) || is_git_log_block(s) || text::contains(lower, "diff --git ") ||
      is_hosting_client_block(s)) {
    return VcsTool::Git;
  }
  if (std::optional<VcsTool> tool = tool_by_content(s, *routes_)) return tool;

  // Signature scoring; ties go to the tool earlier in VcsTool order.
  std::optional<VcsTool> candidate;
  size_t best = 0;
  for (VcsTool tool : VcsTool::all()) {
    auto signatures = settings_.signatures.find(tool);
    if (signatures == settings_.signatures.end()) continue;
    const size_t found = static_cast<size_t>(std::count_if(
        signatures->second.begin(), signatures->second.end(),
        [&](const std::string& sig) { return text::contains(lower, text::ascii_lower(sig)); }));
    if (found == 0) continue;
    size_t score = 2 * found;
    if (const std::vector<std::string>* words = commands_for(tool); words && command_hits(lower, *words) >= 1) {
      score += 1;
    }
    if (!candidate || score > best) {
      candidate = tool;
      best = score;
    }
  }
  return candidate;
}

core::plugin::Detection VcsPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                       const core::plugin::PluginContext& ctx) const {
  const core::plugin::CallSwitches& switches = ctx.switches;
  if (switches.vcs_ai_compact && ai_compact::effective_profile(switches.vcs_ai_profile) != 0) return 1.0f;
  return detect(slice);
}

core::plugin::Detection VcsPlugin::detect(const core::text_slicer::Slice& slice) const {
  const std::string_view s = slice.content;
  const std::optional<VcsTool> tool = classify_tool(s);
  if (!tool) return std::nullopt;
  if (*tool == VcsTool::Svn && is_svn_info_block(s)) return 0.99f;
  if (*tool == VcsTool::Git) {
    if (is_git_status_block(s) || is_git_status_fragment(s)) return 0.99f;
    if (is_git_log_block(s) || is_hosting_client_block(s)) return 0.95f;
  }
  // The general confidence, in 32-bit arithmetic in this order.
  const std::string lower = text::ascii_lower(s);
  float confidence =
      text::contains(lower, "status") || text::contains(lower, "changes not staged") ? 0.65f : 0.45f;
  if (text::contains(lower, "revision") || text::contains(lower, "changeset")) confidence += 0.1f;
  if (!settings_.command_whitelists.empty()) {
    if (const std::vector<std::string>* words = commands_for(*tool)) {
      confidence += std::min(static_cast<float>(command_hits(lower, *words)) * 0.04f, 0.2f);
    }
  }
  if (text::contains(lower, "diff --git")) confidence = std::min(confidence, 0.55f);
  return std::min(confidence, 0.95f);
}

namespace methods {

size_t command_hits(std::string_view lower_text, std::span<const std::string> words) {
  size_t hits = 0;
  for (const std::string& word : words) {
    const std::string w = text::ascii_lower(word);
    if (text::contains(lower_text, " " + w + " ") || text::contains(lower_text, " " + w + "\n") ||
        text::contains(lower_text, "\n" + w + " ")) {
      ++hits;
    }
  }
  return hits;
}

}  // namespace methods
}  // namespace quellarix::plugins::vcs_plugin
