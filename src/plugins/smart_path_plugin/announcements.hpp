// The lines by which a tool announces its own output: a compiler's
// diagnostics and progress, a build or test tool's banners and summaries, a
// runtime's stack frames, a container, cluster, CI or cloud tool's steps and
// records. Each is a line shape that the tool's own plugin keys on, so a text
// holding one is that plugin's to compress; the path plugin only bids low for
// it. The literal shapes are read straight off the bytes; a pattern shape is
// searched for only in a text that holds what every match of it begins with
// or contains. The tables and patterns are process-wide, built on first need
// and read-only afterwards, safe for concurrent use.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quellarix::plugins::smart_path_plugin::announcements {

// Whether some line of the text, its leading white space removed, announces
// a tool. Lines end at "\n". A shape opens a line's own text; a pattern with
// a negated class ("[^ \t]+") may run on past that line's end.
[[nodiscard]] bool any_line_announces_tool(std::string_view text);

// Whether some line's own text opens with one of `openings` (none empty),
// or `also` holds for the text (when given), or the text announces a tool:
// the three questions with the line openings read once for the first and
// the last.
[[nodiscard]] bool opens_or_announces(std::string_view text, std::span<const std::string_view> openings,
                                      bool (*also)(std::string_view));

// The same test on one line (leading white space allowed).
[[nodiscard]] bool line_announces_tool(std::string_view line);

// Every shape in one multi-line pattern: a search for it answers exactly as
// any_line_announces_tool does, only far slower. What the quick reading is
// held against.
[[nodiscard]] std::string one_pattern();

}  // namespace quellarix::plugins::smart_path_plugin::announcements
