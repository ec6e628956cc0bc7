// The line routes and shortening routines of the database log plugin, free
// functions so each can be checked on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/tree.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::db_log_plugin {

// The row of one line (without its line end), trying PostgreSQL duration,
// PostgreSQL, MySQL, structured MongoDB, MongoDB keys and Redis in that
// order; nullopt when no route recognises the line. A line that is one JSON
// object goes only to the structured MongoDB route.
std::optional<std::string> compact_db_line(std::string_view line);

// Whether compact_db_line gives a row for the line, answered without
// parsing JSON where no route can take the line.
[[nodiscard]] bool recognises_db_line(std::string_view line);

// The line shapes of PostgreSQL (with a duration and without), MySQL and
// Redis; each reads a whole line.
const core::regex::Regex& pg_duration_pattern();
const core::regex::Regex& pg_pattern();
const core::regex::Regex& mysql_pattern();
const core::regex::Regex& redis_pattern();
// False only for lines that cannot open as the PostgreSQL patterns (both),
// the MySQL or the Redis pattern match: the bytes decide while they are
// ASCII, and a byte past ASCII (a digit or a space of another script)
// leaves the answer open.
[[nodiscard]] bool may_open_as_pg(std::string_view line);
[[nodiscard]] bool may_open_as_mysql(std::string_view line);
[[nodiscard]] bool may_open_as_redis(std::string_view line);

// True for "E", "W", "F", "ERR", "ERROR", "FATAL", "PANIC", "SEVERE" and
// "WARNING", ASCII case ignored.
bool is_db_error_level(std::string_view level);

// The row of a MongoDB structured (JSON) log line, or nullopt when the line
// is no JSON object in MongoDB's shape: "t" holding "$date", and "s", "c"
// and "msg" as strings.
std::optional<std::string> compact_mongo_json_line(std::string_view line);

// The query of a PostgreSQL duration message: the text after "statement:"
// (else "execute <unnamed>:") when present, shortened as a statement.
std::string compact_query_label(std::string_view msg);
// White space folded to single blanks; cut to 120 bytes plus "..." when longer.
std::string compact_sql_statement(std::string_view statement);
// White space folded to single blanks, no length limit.
std::string compact_redis_message(std::string_view msg);
// A string's text whole; any other value's compact JSON, cut to 80 bytes
// plus "..." when longer.
std::string compact_json_value(const core::json::Tree& value);
// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::string_view truncate_utf8_safe(std::string_view text, size_t limit);

// A PostgreSQL or MySQL row (without its line end) as a readable line, or
// nullopt for any other line.
std::optional<std::string> expand_db_row(std::string_view line);

}  // namespace quellarix::plugins::db_log_plugin
