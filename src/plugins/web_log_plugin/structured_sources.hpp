// Header recognition and value lookup for the structured access sources: CSV
// exports whose header names the columns, W3C extended logs whose "#Fields:"
// line names the fields, and one JSON object per line. The data-line parsers
// themselves are WebLogPlugin::parse_w3c_record, parse_csv_record and
// parse_json_record.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/tree.hpp"
#include "plugins/web_log_plugin/plugin.hpp"

namespace quellarix::plugins::web_log_plugin {

using Aliases = std::initializer_list<std::string_view>;

// A CSV header (trimmed line): two or more fields, not opening with "{" or
// "[", of which one contains "message", or one contains "status" and one
// contains "method" or "request". The state holds every field lower-cased.
[[nodiscard]] std::optional<CsvState> csv_header(std::string_view line);
// The same for a line whose fields were counted already: `fields` is
// csv_field_count(line, n) for some n of 2 or more.
[[nodiscard]] std::optional<CsvState> csv_header(std::string_view line, size_t fields);
// A "#Fields:" line naming both "cs-method" and "sc-status".
[[nodiscard]] std::optional<CsvState> w3c_header(std::string_view line);
// The value under the first alias a header equals, else under the first alias
// a header contains; nullopt when none applies or the row is too short there.
[[nodiscard]] std::optional<std::string> csv_value(const std::vector<std::string>& headers,
                                                   const std::vector<std::string>& values, Aliases aliases);
// The value under the first alias a field name equals.
[[nodiscard]] std::optional<std::string> w3c_value(const std::vector<std::string>& names,
                                                   const std::vector<std::string_view>& values, Aliases aliases);
// The string at the end of a member path ({"resource", "type"}); nullopt when
// a member is missing, a step is no object, or the value is no string.
[[nodiscard]] std::optional<std::string_view> json_string(const core::json::Tree& value, Aliases path);
// A member holding a string (copied) or an integer in the signed 64-bit range
// (its decimal text); nullopt for anything else.
[[nodiscard]] std::optional<std::string> json_status(const core::json::Tree& value, std::string_view name);
// Whether a JSON text may be a record; when not, it is not parsed. A text
// with a backslash may. Without one, each name the text parses to stands in
// it between quotes, byte for byte, and no string holds a double quote (it
// would be escaped): a message member (message, log, textPayload) then reads
// as no access line, every shape of which quotes something, so only a text
// naming httpRequest, method, request_method or ClientRequestMethod may be
// one.
[[nodiscard]] bool may_name_record_member(std::string_view json);

}  // namespace quellarix::plugins::web_log_plugin
