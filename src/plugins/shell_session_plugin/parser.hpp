// The patterns that read a terminal transcript: the three prompt shapes, the
// escape sequences to ignore while testing a line, and the line shapes of the
// command outputs that get folded. Compiled once per process on first use.
#pragma once

#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::shell_session_plugin::parser {

// user@host[:][path] followed by "%", "#", "$" or ">" runs; or a leading "+"
// (a shell trace line).
const core::regex::Regex& bash_zsh_prompt();
// "PS C:\path>".
const core::regex::Regex& powershell_prompt();
// "C:\path>".
const core::regex::Regex& cmd_prompt();
// False only when no prompt pattern can match the line: a bash or zsh prompt
// holds its "@" (or is a "+" trace), a PowerShell one opens with "PS", a cmd
// one with a drive letter, its colon and a backslash. Most lines of a text
// are no prompt and skip the patterns.
[[nodiscard]] bool may_open_with_prompt(std::string_view line);
// A terminal escape sequence.
const core::regex::Regex& ansi_cleaner();
// NAME=value of an environment listing; group 1 the name, group 2 the value.
const core::regex::Regex& env_var_re();
// Two or more blanks.
const core::regex::Regex& multi_space_re();
// "  100%   New File   1234   name": one robocopy file line.
const core::regex::Regex& robocopy_file_re();
// One row of the curl or wget progress meter.
const core::regex::Regex& curl_progress_re();
// "x name" or "Extracting name": one file line of an archive tool.
const core::regex::Regex& tar_file_re();

// Compiles all nine, so that the first transcript does not pay for them
// line by line.
void ensure_patterns();

}  // namespace quellarix::plugins::shell_session_plugin::parser
