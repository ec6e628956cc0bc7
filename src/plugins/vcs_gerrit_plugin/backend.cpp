#include "plugins/vcs_gerrit_plugin/backend.hpp"

#include "plugins/vcs_gerrit_plugin/methods.hpp"
#include "plugins/vcs_plugin/backend.hpp"

namespace quellarix::plugins::vcs_gerrit_plugin {

using vcs_plugin::compact_text_with_capabilities;
using vcs_plugin::VcsTool;

constinit const vcs_plugin::VcsBackend kBackend{
    .tool = VcsTool::Git,
    .client = "gerrit",
    .client_output = vcs_plugin::on_text<methods::echoes_gerrit_command>,
    // The status and log routes take the log entry, the other route the
    // other entry; the diff route stays git's.
    .status_operations = {.compactor = compact_text_with_capabilities<methods::compact_gerrit_log_for_ai>},
    .log_operations = {.compactor = compact_text_with_capabilities<methods::compact_gerrit_log_for_ai>},
    .other_operations = {.compactor = compact_text_with_capabilities<methods::compact_gerrit_other_for_ai>},
};

}  // namespace quellarix::plugins::vcs_gerrit_plugin
