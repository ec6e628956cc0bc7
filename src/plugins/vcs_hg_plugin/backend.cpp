#include "plugins/vcs_hg_plugin/backend.hpp"

#include "plugins/vcs_hg_plugin/methods.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_hg_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

// Transfers and commits report changesets as a log does.
bool log_block(const BackendCall& call) {
  const std::string_view text = call.text();
  const auto caps = call.capabilities();
  return call.command_is_one_of("hg", {"clone", "pull", "push", "commit", "branches"}) ||
         methods::is_hg_log_block(text, caps) || methods::is_hg_heads_block(text, caps) ||
         methods::is_hg_outgoing_block(text, caps) || methods::is_hg_incoming_block(text, caps) ||
         methods::is_hg_parents_block(text, caps);
}

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::is_hg_log_block>,
                                               on_text<shapes::is_hg_diff_block>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::is_hg_status_block>};
constexpr ContentCue kCues[] = {{2, kLogAndDiffShapes}, {12, kStatusShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Hg,
    .client = "hg",
    .routes = {.status = on_text_and_capabilities<methods::is_hg_status_block>,
               .diff = on_text<shapes::is_hg_diff_block>,
               .log = log_block},
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_hg_plugin
