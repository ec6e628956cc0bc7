#include "plugins/vcs_fossil_plugin/backend.hpp"

#include "plugins/vcs_fossil_plugin/methods.hpp"
#include "plugins/vcs_plugin/methods.hpp"

namespace quellarix::plugins::vcs_fossil_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::is_fossil_log_block>,
                                               on_text<shapes::is_fossil_diff_block>};
constexpr BlockDetector kStatusShapes[] = {on_text<shapes::is_fossil_status_block>};
constexpr ContentCue kCues[] = {{6, kLogAndDiffShapes}, {16, kStatusShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Fossil,
    .client = "fossil",
    .routes = {.status = on_text_and_capabilities<methods::is_fossil_status_block>,
               .diff = on_text<shapes::is_fossil_diff_block>,
               .log = on_text_and_capabilities<methods::is_fossil_log_block>},
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_fossil_plugin
