// CSV exports whose message column holds a Python traceback as a quoted
// field across several physical lines: the lines are joined back into rows
// until their quotes balance, so one record stays one record.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;

namespace {

// Walks `s` with the inside-quotes flag it starts with and returns the flag
// at its end. A doubled quote inside quotes is an escaped quote.
bool scan_quotes(std::string_view s, bool quoted) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '"') continue;
    if (!quoted) {
      quoted = true;
    } else if (i + 1 < s.size() && s[i + 1] == '"') {
      ++i;
    } else {
      quoted = false;
    }
  }
  return quoted;
}

}  // namespace

bool csv_quotes_balanced(std::string_view s) { return !scan_quotes(s, false); }

std::optional<std::string> render_multiline_csv_records(std::string_view s) {
  if (s.find("Traceback (most recent call last):\n") == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> lines = text::split_lines(s);
  if (lines.empty()) return std::nullopt;
  const std::optional<CsvHeader> header = parse_csv_header(text::trim(lines.front()));
  if (!header) return std::nullopt;

  std::vector<std::string> rows;
  std::string current;
  // The flag is carried from line to line rather than the joined row being
  // scanned again for every line, so a quote that never closes costs one
  // pass, not one pass per line. A line feed sits between the lines, so no
  // doubled quote spans two of them.
  bool quoted = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!current.empty()) current.push_back('\n');
    current.append(lines[i]);
    quoted = scan_quotes(lines[i], quoted);
    if (!quoted) rows.push_back(std::exchange(current, std::string()));
  }
  // An unclosed quote runs to the end; what it gathered is still offered.
  if (!text::is_blank(current)) rows.push_back(std::move(current));

  std::vector<CloudRecord> records;
  for (const std::string& row : rows) {
    if (std::optional<CloudRecord> record = parse_csv_record(*header, row)) records.push_back(std::move(*record));
  }
  if (records.empty()) return std::nullopt;
  std::string out;
  append_cloud_meta_line(out, records);
  append_cloud_record_messages(out, records);
  return out;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
