// The line test of YAML detection: whether a line opens with a bare key and
// its colon. Most lines are told apart by their first bytes; the rest go to
// one process-wide pattern, safe for concurrent use.
#pragma once

#include <string_view>

namespace quellarix::plugins::yaml_plugin {

// Whether `rest` (a line, its leading white space removed) opens with a
// bare key ([a-zA-Z0-9_-]+), optional White_Space and a ":".
[[nodiscard]] bool is_key_line(std::string_view rest);

}  // namespace quellarix::plugins::yaml_plugin
