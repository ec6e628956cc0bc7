// The listing rewrite on its own: recognising a listing line and folding a
// listing's entries under a count line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::ls_listing_plugin {

// A line that starts like a listing entry: date, one blank, time, a size and
// the first character of a path, whitespace between the last three.
const core::regex::Regex& listing_line_re();

// The rewrite of a listing, without a final line feed: the first non-blank
// line when it is no entry, "[LS] {n} entries", the entries with single
// blanks between their fields, then every other non-blank line, leading
// whitespace removed. Nothing when there are fewer than five entries.
std::optional<std::string> rewrite_listing(std::string_view text);

// rewrite_listing, or the text unchanged when it has fewer than five entries.
std::string compact_listing(std::string_view text);

}  // namespace quellarix::plugins::ls_listing_plugin
