// The lines by which a tool announces its own output: a compiler's
// diagnostics and progress, a build or test tool's banners and summaries, a
// runtime's stack frames, a container, cluster, CI or cloud tool's steps and
// records. Each is a line shape that the tool's own plugin keys on, so a text
// holding one is that plugin's to compress; the path plugin only bids low for
// it. Two process-wide patterns hold every shape, each built on first need
// (the costliest patterns only once a text holds a literal they require) and
// read-only afterwards, safe for concurrent use.
#pragma once

#include <string_view>

namespace quellarix::plugins::smart_path_plugin::announcements {

// Whether some line of the text, its leading white space removed, announces
// a tool. Lines end at "\n"; shapes never reach across a line end.
[[nodiscard]] bool any_line_announces_tool(std::string_view text);

// The same test on one line (leading white space allowed).
[[nodiscard]] bool line_announces_tool(std::string_view line);

}  // namespace quellarix::plugins::smart_path_plugin::announcements
