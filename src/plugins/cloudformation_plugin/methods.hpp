// The condensation behind the CloudFormation plugin, a free function so it
// can be checked apart from the compactor convention around it.
#pragma once

#include <string>
#include <string_view>

namespace quellarix::plugins::cloudformation_plugin {

// The anchor line, "EVENTS: STATUS=n ..." when any event line was seen, the
// first 80 other lines with blanks folded, then the error lines: the first
// eight of them, and every later one that is no counted event line. The text
// itself when nothing beyond the anchor was found.
std::string compact_cloudformation(std::string_view text);

}  // namespace quellarix::plugins::cloudformation_plugin
