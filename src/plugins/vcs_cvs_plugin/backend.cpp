#include "plugins/vcs_cvs_plugin/backend.hpp"

#include "plugins/vcs_cvs_plugin/methods.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_cvs_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::is_cvs_log_block>,
                                               on_text<shapes::is_cvs_diff_block>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::is_cvs_status_block>};
constexpr ContentCue kCues[] = {{4, kLogAndDiffShapes}, {14, kStatusShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Cvs,
    .client = "cvs",
    .routes = {.status = on_text_and_capabilities<methods::is_cvs_status_block>,
               .diff = on_text<shapes::is_cvs_diff_block>,
               .log = on_text_and_capabilities<methods::is_cvs_log_block>},
    .history_subcommand = "history",
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_cvs_plugin
