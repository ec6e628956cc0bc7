// CSV exports of log queries, and the header-name machinery that CSV rows
// and printed pipe tables share: splitting a CSV line, recognising a header,
// picking a record's fields by column name and folding the other columns
// into the message.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin::methods {

namespace text = core::text;

namespace {

constexpr std::array<std::string_view, 6> kHeaderTimeNames = {"time",      "__time__",   "datetime",
                                                              "timestamp", "@timestamp", "timegenerated"};
constexpr std::array<std::string_view, 9> kHeaderMessageNames = {
    "msg", "log", "message", "content", "@message", "logmessage", "logcontent", "textpayload", "log_content"};

constexpr std::array<std::string_view, 9> kMessageFields = {
    "message", "@message", "msg", "log", "content", "textPayload", "LogMessage", "logContent", "log_content"};
constexpr std::array<std::string_view, 6> kTimeFields = {"timestamp", "time",       "TimeGenerated",
                                                         "__time__",  "@timestamp", "datetime"};
constexpr std::array<std::string_view, 16> kSourceFields = {
    "logStream",    "@logStream", "logStreamName", "resourceId",   "resource",      "Category",
    "source",       "__source__", "resourceName",  "topic",        "logsetName",    "logGroupName",
    "containerName", "cloud_RoleName", "scriptName", "rayID"};
constexpr std::array<std::string_view, 7> kLevelFields = {"level", "severity", "SeverityLevel", "LogLevel",
                                                          "type",  "status",   "levelName"};

constexpr std::array<std::string_view, 38> kEnvelopeNames = {
    "msg",          "log",           "time",          "type",           "topic",        "rayid",
    "level",        "source",        "status",        "message",        "content",      "__time__",
    "datetime",     "@message",      "resource",      "category",       "severity",     "loglevel",
    "timestamp",    "logstream",     "levelname",     "@timestamp",     "logmessage",   "logcontent",
    "@logstream",   "resourceid",    "__source__",    "logsetname",     "scriptname",   "textpayload",
    "log_content",  "resourcename",  "loggroupname",  "timegenerated",  "logstreamname", "containername",
    "severitylevel", "cloud_rolename"};

// Whether `line` holds the lower-case `word` in any letter case, with
// quotes allowed between its letters: a cell split_csv_line cuts is the
// line's bytes between two commas without their quotes, so a cell equal to
// a name that holds the word (and no quote) passes.
bool holds_word_between_quotes(std::string_view line, std::string_view word) {
  // Eight bytes at a time: a block in which no byte ORed with 0x20 equals
  // the word's first letter so ORed (the letter in either case does) starts
  // no match and is passed over whole. Every line with a comma comes here.
  const std::uint64_t first = 0x0101010101010101ull * static_cast<unsigned char>(word.front() | 0x20);
  const auto may_start_in = [&](size_t at) {
    std::uint64_t block = 0;
    std::memcpy(&block, line.data() + at, sizeof block);
    const std::uint64_t diff = (block | 0x2020202020202020ull) ^ first;  // a zero byte where one may start
    return ((diff - 0x0101010101010101ull) & ~diff & 0x8080808080808080ull) != 0;
  };
  for (size_t start = 0; start < line.size(); ++start) {
    if (start + 8 <= line.size() && !may_start_in(start)) {
      start += 7;
      continue;
    }
    if (text::ascii_to_lower(line[start]) != word.front()) continue;
    size_t matched = 1;
    for (size_t i = start + 1; i < line.size() && matched < word.size(); ++i) {
      if (line[i] == '"') continue;
      if (text::ascii_to_lower(line[i]) != word[matched]) break;
      ++matched;
    }
    if (matched == word.size()) return true;
  }
  return false;
}

// Whether the cells split_csv_line cuts from `line` may name both a time and
// a message column, without building them: a cell that trims to a name holds
// the name's letters and, around them, only white space (ASCII spaces or
// bytes from 0x80 up). A cell's other ASCII bytes rule it out; its name bytes
// (letters, "@", "_"), lowered, must spell a name. JSON lines that hold
// "time" come here, and splitting them cell by cell costs thousands of
// instructions a line.
bool may_name_time_and_message(std::string_view line) {
  constexpr size_t kLongestName = 13;  // "timegenerated"
  bool time = false, message = false;
  char name[kLongestName];
  size_t length = 0;
  bool ruled_out = false;
  const auto end_cell = [&] {
    if (!ruled_out && length > 0) {
      const std::string_view spelled(name, length);
      time = time || is_header_time_name(spelled);
      message = message || is_header_message_name(spelled);
    }
    length = 0;
    ruled_out = false;
  };
  const auto take = [&](char c) {
    if (ruled_out) return;
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || text::is_ascii_space_byte(c)) return;
    if (!text::is_ascii_letter(c) && c != '@' && c != '_') {
      ruled_out = true;
    } else if (length == kLongestName) {
      ruled_out = true;
    } else {
      name[length++] = text::ascii_to_lower(c);
    }
  };
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // A cell ruled out takes no more bytes: only the quote, or the comma
    // outside quotes, that changes the state is looked for.
    if (ruled_out) {
      if (quoted) {
        i = line.find('"', i);
      } else {
        while (i < line.size() && line[i] != ',' && line[i] != '"') ++i;
      }
      if (i >= line.size()) break;
    }
    const char c = line[i];
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        take('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',' && !quoted) {
      end_cell();
    } else {
      take(c);
    }
  }
  end_cell();
  return time && message;
}

template <size_t N>
bool is_one_of(std::string_view s, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

}  // namespace

std::span<const std::string_view> message_field_names() { return kMessageFields; }
std::span<const std::string_view> time_field_names() { return kTimeFields; }
std::span<const std::string_view> source_field_names() { return kSourceFields; }
std::span<const std::string_view> level_field_names() { return kLevelFields; }

bool is_header_time_name(std::string_view lowered) { return is_one_of(lowered, kHeaderTimeNames); }
bool is_header_message_name(std::string_view lowered) { return is_one_of(lowered, kHeaderMessageNames); }

bool is_cloud_envelope_header(std::string_view name) { return is_one_of(text::ascii_lower(name), kEnvelopeNames); }

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        cell.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',' && !quoted) {
      cells.emplace_back(text::trim(cell));
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  cells.emplace_back(text::trim(cell));
  return cells;
}

std::optional<CsvHeader> parse_csv_header(std::string_view trimmed) {
  if (trimmed.find(',') == std::string_view::npos) return std::nullopt;
  // Every time name holds "time": most lines with a comma are not split at
  // all.
  if (!holds_word_between_quotes(trimmed, "time")) return std::nullopt;
  if (!may_name_time_and_message(trimmed)) return std::nullopt;
  std::vector<std::string> cells = split_csv_line(trimmed);
  bool has_time = false, has_message = false;
  for (const std::string& cell : cells) {
    const std::string lowered = text::ascii_lower(cell);
    has_time = has_time || is_header_time_name(lowered);
    has_message = has_message || is_header_message_name(lowered);
  }
  if (!has_time || !has_message) return std::nullopt;
  return cells;
}

std::optional<std::string> pick_field_by_header_names(std::span<const std::string> header,
                                                      std::span<const std::string> row,
                                                      std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    const auto cell = std::find_if(header.begin(), header.end(),
                                   [&](const std::string& h) { return text::eq_ignore_ascii_case(h, name); });
    if (cell == header.end()) continue;
    const size_t position = static_cast<size_t>(cell - header.begin());
    if (position >= row.size()) continue;
    const std::string_view value = text::trim(row[position]);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::string merge_structured_message_fields(std::span<const std::string> header, std::span<const std::string> row,
                                            std::string_view message) {
  const std::string_view base = text::trim(message);
  std::vector<std::string> parts;
  for (size_t i = 0; i < row.size(); ++i) {
    const std::string_view value = text::trim(row[i]);
    if (value.empty() || value == base) continue;
    const std::string_view name = i < header.size() ? std::string_view(header[i]) : std::string_view();
    if (!name.empty()) {
      if (!is_cloud_envelope_header(name)) parts.push_back(std::string(name) + "=" + std::string(value));
    } else if (value.find('=') == std::string_view::npos && !parts.empty()) {
      parts.back().append(" / ").append(value);
    } else {
      parts.emplace_back(value);
    }
  }
  std::string merged(base);
  for (const std::string& part : parts) merged.append(" | ").append(part);
  return merged;
}

std::optional<CloudRecord> parse_csv_record(std::span<const std::string> header, std::string_view line) {
  if (line.find(',') == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> row = split_csv_line(line);
  if (row.size() < std::min<size_t>(header.size(), 2)) return std::nullopt;
  std::optional<std::string> message = pick_field_by_header_names(header, row, kMessageFields);
  if (!message) return std::nullopt;
  CloudRecord record;
  std::optional<std::string> provider = infer_provider_from_headers(header);
  record.provider = provider ? std::move(*provider) : infer_provider(line);
  record.time = pick_field_by_header_names(header, row, kTimeFields).value_or(std::string());
  record.source = pick_field_by_header_names(header, row, kSourceFields);
  record.level = pick_field_by_header_names(header, row, kLevelFields);
  record.message = merge_structured_message_fields(header, row, *message);
  return record;
}

}  // namespace quellarix::plugins::cloud_log_plugin::methods
