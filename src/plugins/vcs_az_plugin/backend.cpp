/*
 * Describes the az client to the shared version-control code as a constant-initialised Git backend
 * with its own output test.
 */
#include "plugins/vcs_az_plugin/backend.hpp"

#include "plugins/vcs_az_plugin/methods.hpp"

namespace quellarix::plugins::vcs_az_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "az",
    .client_output = vcs_plugin::on_text<methods::is_az_log_block>,
};

}  // namespace quellarix::plugins::vcs_az_plugin
