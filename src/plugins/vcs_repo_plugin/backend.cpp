/*
 * Describes `repo` to the version-control plugin in one constant table, filed under the Git tool.
 * The detector recognises output by its echoed command line; the compactors in all four route
 * slots end in the same function, which picks its method from the echoed command, not from the
 * route.
 */
#include "plugins/vcs_repo_plugin/backend.hpp"

#include "plugins/vcs_plugin/backend.hpp"
#include "plugins/vcs_repo_plugin/methods.hpp"

namespace quellarix::plugins::vcs_repo_plugin {

using vcs_plugin::compact_text_with_capabilities;
using vcs_plugin::VcsTool;

// constinit demands constant initialization, so a static initializer in another source file can
// already read the table.
constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "repo",
    .client_output = vcs_plugin::on_text<methods::echoes_repo_command>,
    // The status route takes the status entry; diff, log and other the other.
    .status_operations = {.compactor = compact_text_with_capabilities<methods::compact_repo_status_for_ai>},
    .diff_operations = {.compactor = compact_text_with_capabilities<methods::compact_repo_other_for_ai>},
    .log_operations = {.compactor = compact_text_with_capabilities<methods::compact_repo_other_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_repo_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_repo_plugin
