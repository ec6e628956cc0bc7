#include "plugins/vcs_bzr_plugin/backend.hpp"

#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bzr_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::is_bzr_log_block>,
                                               on_text<shapes::is_bzr_diff_block>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::is_bzr_status_block>};
constexpr ContentCue kCues[] = {{5, kLogAndDiffShapes}, {15, kStatusShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Bzr,
    .client = "bzr",
    .routes = {.status = on_text_and_capabilities<methods::is_bzr_status_block>,
               .diff = on_text<shapes::is_bzr_diff_block>,
               .log = on_text_and_capabilities<methods::is_bzr_log_block>},
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_bzr_plugin
