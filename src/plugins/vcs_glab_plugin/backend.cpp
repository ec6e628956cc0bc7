/*
 * Ties the glab client to the Git tool in one constant-initialised entry, ready before any dynamic
 * initialiser runs.
 */
#include "plugins/vcs_glab_plugin/backend.hpp"

#include "plugins/vcs_glab_plugin/methods.hpp"

namespace quellarix::plugins::vcs_glab_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "glab",
    .client_output = vcs_plugin::on_text<methods::is_glab_log_block>,
};

}  // namespace quellarix::plugins::vcs_glab_plugin
