// How the git backend runs one of its parsers: the records, one line each in
// git's display, under the block's echoed command line. Every git entry
// point that is "one parser over the block" is a call of `process_parser`.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_git_plugin::methods {

// The first line of `text` that is not blank, as it stands (its own leading
// and trailing white space kept, a line-ending carriage return dropped);
// empty when every line is blank.
[[nodiscard]] std::string_view first_non_empty_line(std::string_view text);

// The command line (`first_non_empty_line`), then each record of what
// `parser` finds in `text` by `display_git_record`, one per line, the whole
// trimmed. `text` unchanged when the parser finds nothing or the result
// trims to nothing.
[[nodiscard]] std::string process_parser(std::string_view text, const vcs_plugin::kit::VcsParser& parser);

}  // namespace quellarix::plugins::vcs_git_plugin::methods
