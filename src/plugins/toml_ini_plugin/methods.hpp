// Free helpers of the TOML/INI plugin: recognition of configuration text and
// the bounded TOML round trip the plugin rewrites with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellarix::plugins::toml_ini_plugin::methods {

// True when, among the first 40 non-comment lines, at least `min_keys` are
// "key =" lines, or there is at least one such line and one section header.
bool is_config_like(std::string_view text, uint64_t min_keys);

// True when the first 40 non-comment lines hold key lines and no section
// header, and every key line is NAME=value with a shell variable's name
// directly before the "=": the shape `env` and `set` print.
bool is_env_listing(std::string_view text);

// True when some line is a command at a prompt: a shell prompt that the
// shell session plugin cuts blocks at, or a bare "$ " with a command.
bool has_command_line(std::string_view text);

// True when one of the first 40 lines opens with a statement of a
// programming language ("def f(", "import os", "const x = 1;", "from a
// import b"), a keyword followed by a name rather than by "=": a key of that
// name ("from = 1") is no statement.
bool has_source_statement(std::string_view text);

// An upper bound on how deeply a TOML text nests tables and values (header
// and key dots, open brackets); texts above the reader's bound are refused
// before parsing.
size_t estimate_toml_nesting(std::string_view text);

// The canonical form of a TOML text: keys of every table in byte order, plain
// pairs before sub-tables, sub-tables and arrays of tables under header lines,
// no comments. Nothing when the text is not TOML, nests too deeply, or holds
// no key at all.
std::optional<std::string> canonical_toml(std::string_view text);

}  // namespace quellarix::plugins::toml_ini_plugin::methods
