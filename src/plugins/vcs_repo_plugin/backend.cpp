#include "plugins/vcs_repo_plugin/backend.hpp"

#include "plugins/vcs_repo_plugin/methods.hpp"

namespace quellarix::plugins::vcs_repo_plugin {

using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "repo",
    .client_output = vcs_plugin::on_text<methods::is_repo_log_block>,
};

}  // namespace quellarix::plugins::vcs_repo_plugin
