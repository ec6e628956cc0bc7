#include "plugins/vcs_svn_plugin/backend.hpp"

#include "plugins/vcs_plugin/methods.hpp"
#include "plugins/vcs_svn_plugin/methods.hpp"

namespace quellarix::plugins::vcs_svn_plugin {

using namespace vcs_plugin;
namespace shapes = vcs_plugin::methods;

namespace {

bool other_block(const BackendCall& call) {
  const std::string_view text = call.text();
  const auto caps = call.capabilities();
  return methods::is_svn_blame_block(text, caps) || methods::is_svn_list_block(text, caps) ||
         methods::is_svn_prop_block(text, caps) || methods::is_svn_info_block(text, caps);
}

constexpr BlockDetector kLogAndDiffShapes[] = {on_text<shapes::is_svn_log_block>,
                                               on_text<shapes::is_svn_diff_block>};
constexpr BlockDetector kListingShapes[] = {on_text<shapes::is_svn_blame_block>,
                                            on_text<shapes::is_svn_list_block>,
                                            on_text<shapes::is_svn_prop_block>,
                                            on_text<shapes::is_svn_info_block>,
                                            on_text<shapes::is_svn_status_block>};
constexpr ContentCue kCues[] = {{1, kLogAndDiffShapes}, {10, kListingShapes}};

}  // namespace

constinit const VcsBackend kBackend{
    .tool = VcsTool::Svn,
    .client = "svn",
    .routes = {.status = on_text_and_capabilities<methods::is_svn_status_block>,
               .diff = on_text<shapes::is_svn_diff_block>,
               .log = on_text_and_capabilities<methods::is_svn_log_block>,
               .other = other_block},
    .content_cues = kCues,
};

}  // namespace quellarix::plugins::vcs_svn_plugin
