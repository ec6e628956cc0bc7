/*
 * Registers the Bitbucket client under the Git tool with a single output detector, and sets no
 * routes, parsers or compactors.
 */
#include "plugins/vcs_bitbucket_plugin/backend.hpp"

#include "plugins/vcs_bitbucket_plugin/methods.hpp"

namespace quellarix::plugins::vcs_bitbucket_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "bitbucket",
    .client_output = vcs_plugin::on_text<methods::is_bitbucket_log_block>,
};

}  // namespace quellarix::plugins::vcs_bitbucket_plugin
