/*
 * Describes the GitHub client to the version-control plugin, with a detector for its output and no
 * compactors set.
 */
#include "plugins/vcs_gh_plugin/backend.hpp"

#include "plugins/vcs_gh_plugin/methods.hpp"

namespace quellarix::plugins::vcs_gh_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "gh",
    .client_output = vcs_plugin::on_text<methods::is_gh_log_block>,
};

}  // namespace quellarix::plugins::vcs_gh_plugin
