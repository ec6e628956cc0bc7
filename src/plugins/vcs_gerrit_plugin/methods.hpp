// Backend of the version-control plugin for the Gerrit review command-line tool.
// Its block detector runs on every compression: output that starts with an
// echoed "gerrit" command line is treated as git output.
#pragma once

#include <string_view>

namespace quellarix::plugins::vcs_gerrit_plugin::methods {

// True when the text's first non-blank line, leading white space removed,
// starts with "gerrit " (case-sensitive, one ASCII space). Only that line is
// read; any later line is ignored. An empty or all-blank text gives false.
bool is_gerrit_log_block(std::string_view text);

}  // namespace quellarix::plugins::vcs_gerrit_plugin::methods
