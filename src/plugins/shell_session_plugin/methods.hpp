// The transcript cutter behind the shell session plugin: lines are read one by
// one, each prompt that carries a command opens a new block, and the output
// under it is written, squeezed, masked, folded into a count or dropped
// according to the kind of command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/shell_session_plugin/types.hpp"

namespace quellarix::plugins::shell_session_plugin::methods {

// The block texts of a transcript, in order. Lines before the first prompt
// form a block of their own; each later block begins with its prompt line.
// Line ends come out as line feeds; an empty text gives no blocks.
std::vector<std::string> compress_shell_session_blocks(std::string_view text);

// The kind of a command (the prompt line without its prompt), from its first
// word after any leading NAME=value assignments.
CommandType parse_command_type(std::string_view command);

// Whether an environment listing line's value must be masked, by the
// variable's name and the value's length and shape.
bool env_value_needs_mask(std::string_view name, std::string_view value);

// Whether some line is a prompt (user@host, PowerShell or Windows command
// prompt, escape sequences ignored) that carries a command. A shell trace
// line ("+ make") does not count.
bool has_prompt_line(std::string_view text);

// "NAME=" with the value's first four characters and "[REDACTED]". A value
// of fewer than 16 bytes or 11 characters shows none of them, so a short
// secret never shows whole or nearly so.
std::string masked_env_line(std::string_view name, std::string_view value);

}  // namespace quellarix::plugins::shell_session_plugin::methods
