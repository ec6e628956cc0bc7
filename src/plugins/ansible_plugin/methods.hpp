// The compactor of the Ansible plugin and its parts, exposed so that each can
// be checked apart from the escape removal, error-signal and never-expand
// steps around them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::plugins::ansible_plugin::methods {

// The anchor line, then the error lines with their continuation lines, one
// "TASK [name] status:hosts ..." line per task in order of first appearance,
// and "RECAP: ..." with the recap rows; a YAML syntax failure instead gives
// the anchor and one "ERROR! YAML syntax: ..." line. After a "PLAY RECAP"
// only recap rows are read, until the next "PLAY [" starts another play.
// Results that arrive before any task header are shown under "TASK [?]",
// except failures, which stay whole. A text with nothing beyond the anchor
// comes back unchanged.
std::string compact_ansible(std::string_view text);

// "ERROR! YAML syntax: {reason}", with " @{file}:{line}:{column}" when the
// text names a location.
std::string compact_ansible_syntax_error(std::string_view text);

// One status group's hosts: plain labels first in arrival order, then one
// "host[item,item]" entry per host that had loop items, hosts in byte order;
// all joined by ",".
std::string compact_ansible_hosts(const std::vector<std::string>& labels);

// What survives of the text after "=>" in a result line: "msg={message}"
// when it carries a msg member; the squeezed text for a failed or
// unreachable result or one that mentions an error; otherwise nothing.
std::optional<std::string> compact_ansible_detail(std::string_view status, std::string_view text);

// The loop item of a result's "(item=...)" text, blanks squeezed; nothing
// when the text names none.
std::optional<std::string> compact_ansible_loop_item(std::string_view text);

}  // namespace quellarix::plugins::ansible_plugin::methods
