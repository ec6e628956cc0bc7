// The line shapes of the web_log plugin: eight compiled patterns, built once
// per process and shared read-only by every thread, and byte scanners for
// the two NCSA shapes that access logs are mostly made of and for nginx's
// error line.
#pragma once

#include <optional>
#include <string_view>

#include "core/regex/regex.hpp"

namespace quellarix::plugins::web_log_plugin {

// NCSA combined line: ip, ident, user, [time], "method path proto", status,
// bytes, "referer", "ua", optional tail.
[[nodiscard]] const core::regex::Regex& combined_re();
// NCSA common line: the combined line without referer and user agent.
[[nodiscard]] const core::regex::Regex& common_re();
// nginx error line with a connection number: time, [level], pid#tid: *conn msg.
[[nodiscard]] const core::regex::Regex& nginx_error_re();
[[nodiscard]] const core::regex::Regex& uvicorn_re();
[[nodiscard]] const core::regex::Regex& envoy_re();
[[nodiscard]] const core::regex::Regex& alb_re();
// ISO time, stream name, message: CloudWatch exports.
[[nodiscard]] const core::regex::Regex& time_stream_re();
// One row of a CloudWatch console or query table: | time | message |.
[[nodiscard]] const core::regex::Regex& cloudwatch_table_re();

// Exact first tests of uvicorn_re and alb_re, from their openings: false
// only when the pattern cannot match. uvicorn's level ([A-Z]+) must be
// followed by ":"; ALB's kind by white space (a byte outside ASCII may open
// white space the pattern's Unicode class takes).
[[nodiscard]] bool may_match_uvicorn(std::string_view line);
[[nodiscard]] bool may_match_alb(std::string_view line);

// The groups of an NCSA line, as views into the matched text. `referer` and
// `ua` are empty for a common line; `tail` is absent when nothing follows.
struct NcsaFields {
  std::string_view ip;
  std::string_view ident;
  std::string_view user;
  std::string_view time;
  std::string_view method;
  std::string_view path;
  std::string_view proto;
  std::string_view status;
  std::string_view bytes;
  std::string_view referer;
  std::string_view ua;
  std::optional<std::string_view> tail;
};

// Whether what follows an access line's fields is more fields of the log
// format, which a row may drop: quoted strings, name=value pairs, numbers
// and durations ("-", "0.003", "12ms"), none with an error word. Anything
// else (a message, an error, the begin line of a key block) is no field.
[[nodiscard]] bool is_field_tail(std::string_view tail);

// What combined_re (respectively common_re) captures in `line`, or nullopt
// when it does not match, or when what follows the fields is no field tail:
// a row would drop it, so such a line is no access line and stays whole.
// Lines of ASCII bytes are read by a byte scanner that takes the groups
// exactly as the pattern does; other lines go through the pattern, whose
// classes are Unicode-aware.
[[nodiscard]] std::optional<NcsaFields> match_combined(std::string_view line);
[[nodiscard]] std::optional<NcsaFields> match_common(std::string_view line);
// match_combined, else match_common, with the fields both shapes share read
// once.
struct NcsaLine {
  NcsaFields fields;
  bool combined = false;
};
[[nodiscard]] std::optional<NcsaLine> match_ncsa_line(std::string_view line);

// The groups of an nginx error line, as views into the matched text.
struct NginxErrorFields {
  std::string_view time;
  std::string_view level;
  std::string_view pid;
  std::string_view msg;
};

// What nginx_error_re captures in `line`, or nullopt when it does not match.
// A line whose first byte cannot start a date never enters the pattern; an
// ASCII line is read by a byte scanner that takes the groups exactly as the
// pattern does, any other line goes through the pattern.
[[nodiscard]] std::optional<NginxErrorFields> match_nginx_error(std::string_view line);
// Whether match_nginx_error finds the line, without reading its fields.
[[nodiscard]] bool is_nginx_error(std::string_view line);

// The same byte scanner, for ASCII lines only (nullopt for any other line);
// exposed so tests can hold it against the patterns.
[[nodiscard]] std::optional<NcsaFields> scan_ncsa_ascii(std::string_view line, bool combined);
// The error line's scanner, likewise for ASCII lines only.
[[nodiscard]] std::optional<NginxErrorFields> scan_nginx_error_ascii(std::string_view line);

}  // namespace quellarix::plugins::web_log_plugin
