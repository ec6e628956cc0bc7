#include "plugins/vcs_gerrit_plugin/backend.hpp"

#include "plugins/vcs_gerrit_plugin/methods.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "gerrit",
    .client_output = vcs_plugin::on_text<methods::is_gerrit_log_block>,
};

}  // namespace quellarix::plugins::vcs_gerrit_plugin
