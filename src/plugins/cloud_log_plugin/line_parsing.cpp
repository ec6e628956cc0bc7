// One line of a cloud log as at most one record: the structured readers
// first (JSON, a CSV row under a known header, a pipe-table row), then the
// four line patterns of plain-text log lines; and the tests that keep table
// rules, header rows and echoed commands away from the readers.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/folded_literals.hpp"
#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"

namespace quellarix::plugins::cloud_log_plugin {

namespace text = core::text;
using methods::CloudRecord;

namespace methods {

namespace {

// A column name as printed tables show it: one word of letters, digits and
// the punctuation of field names (@timestamp, __time__, log.level).
bool is_name_cell(std::string_view cell) {
  if (cell.empty() || !(text::is_ascii_letter(cell.front()) || cell.front() == '@' || cell.front() == '_')) return false;
  for (char c : cell) {
    const bool ok = text::is_ascii_letter(c) || text::is_ascii_digit(c) || c == '_' || c == '@' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_header_row(std::string_view trimmed) {
  if (!trimmed.starts_with('|')) return false;
  const std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed);
  if (!cells) return false;
  bool names_a_column = false;
  for (const std::string& cell : *cells) {
    if (!is_name_cell(cell)) return false;
    const std::string lowered = text::ascii_lower(cell);
    static constexpr std::array<std::string_view, 3> kWords = {"timestamp", "timegenerated", "message"};
    names_a_column = names_a_column || text::contains_any(lowered, kWords);
  }
  return names_a_column;
}

// A table rule written with blanks or alignment colons between the bars, as
// Markdown tables have it ("| --- | :---: |").
bool is_rule_row(std::string_view trimmed) {
  return trimmed.starts_with('|') && trimmed.find_first_of("-=") != std::string_view::npos &&
         trimmed.find_first_not_of("|-=:+ \t") == std::string_view::npos;
}

bool looks_like_pipe_table_time(std::string_view cell) {
  if (cell.size() >= 10 && text::is_ascii_digits(cell)) return true;
  return cell.find('T') != std::string_view::npos && cell.find(':') != std::string_view::npos;
}

bool is_pipe_table_level(std::string_view cell) {
  static constexpr std::array<std::string_view, 7> kLevels = {"INFO",  "WARN",    "ERROR",   "DEBUG",
                                                              "TRACE", "WARNING", "CRITICAL"};
  const std::string upper = text::ascii_upper(cell);
  for (std::string_view level : kLevels) {
    if (upper == level) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> split_pipe_cells(std::string_view text) {
  if (text.empty() || !text.starts_with('|') || !text.ends_with('|')) return std::nullopt;
  const std::string_view inner = text::trim_end_byte(text::trim_start_byte(text, '|'), '|');
  std::vector<std::string> cells;
  for (std::string_view piece : text::split(inner, "|")) {
    const std::string_view cell = text::trim(piece);
    if (!cell.empty()) cells.emplace_back(cell);
  }
  if (cells.empty()) return std::nullopt;
  return cells;
}

std::optional<CloudRecord> parse_pipe_table_record(std::string_view trimmed) {
  const std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed);
  if (!cells || cells->size() < 2) return std::nullopt;
  CloudRecord record;
  record.provider = infer_provider(trimmed);
  for (const std::string& cell : *cells) {
    if (looks_like_pipe_table_time(cell)) {
      record.time = cell;
      break;
    }
  }
  for (const std::string& cell : *cells) {
    if (is_pipe_table_level(cell)) {
      record.level = cell;
      break;
    }
  }
  record.message = cells->back();
  return record;
}

bool is_table_noise(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.find_first_not_of("-+") == std::string_view::npos) return true;  // blank lines too
  if (trimmed.size() >= 4 && (trimmed.starts_with("|---") || trimmed.starts_with("|==="))) return true;
  if (is_rule_row(trimmed)) return true;
  return is_header_row(trimmed);
}

const core::regex::FoldedLiteralSet& cloud_command_words() {
  static const core::regex::FoldedLiteralSet kWords = {"aws ",       "gcloud logging", "az monitor", "aliyun ",
                                                       "oci logging", "tccli cls",     "hcloud lts", "wrangler tail"};
  return kWords;
}

bool CommandScreen::may_be_command(std::string_view line) {
  // A stretch of a few hundred lines is searched at once; one that holds a
  // word leaves its lines to the test of each line.
  constexpr size_t kStretch = 32768;
  const size_t begin = static_cast<size_t>(line.data() - text_.data());
  const size_t end = begin + line.size();
  if (begin >= clear_from_ && end <= clear_until_) return false;
  if (begin < mixed_until_) return true;
  const size_t stretch_end = std::min(text_.size(), begin + std::max(kStretch, line.size()));
  if (cloud_command_words().contains_any(text_.substr(begin, stretch_end - begin))) {
    mixed_until_ = stretch_end;
    return true;
  }
  clear_from_ = begin;
  clear_until_ = stretch_end;
  return false;
}

bool is_cloud_command_line(std::string_view line) {
  // Every test below needs one of these words, in either case: most lines
  // hold none and are not lower-cased at all.
  if (!cloud_command_words().contains_any(line)) return false;
  const std::string lowered = text::ascii_lower(line);
  const auto has = [&](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
  if (has("aws ") && has(" logs ")) return true;
  if (has("gcloud logging") || has("az monitor")) return true;
  if (lowered.starts_with("aliyun ") || has(" aliyun ")) return true;
  return has("oci logging") || has("tccli cls") || has("hcloud lts") || has("wrangler tail");
}

namespace {

constexpr std::array<std::string_view, 12> kCloudSourceNeedles = {
    "/", "projects/", "subscriptions/", "Microsoft.", "ecs", "app", "ocid1.", "tencent", "cls/", "lts/",
    "cloudflare", "workers"};
constexpr std::array<std::string_view, 14> kInnerLogNeedles = {
    "INFO:", "ERROR:", "WARNING:", "Traceback", "Exception", " at ", "GET ", "POST ", "SELECT ", "duration:",
    "Connection accepted", "client disconnected", "ERROR", "WARN"};

}  // namespace

bool looks_like_cloud_source(std::string_view source) { return text::contains_any(source, kCloudSourceNeedles); }

bool looks_like_inner_log(std::string_view message) {
  return text::contains_any(text::trim(message), kInnerLogNeedles);
}

bool may_hold_cloud_source_and_inner_log(std::string_view line) {
  return text::contains_any(line, kInnerLogNeedles) && text::contains_any(line, kCloudSourceNeedles);
}

bool may_hold_level_word(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kLevelWords = {"INFO",  "WARN",     "ERROR", "DEBUG",
                                                                  "TRACE", "CRITICAL", "NOTICE"};
  return text::contains_any(line, kLevelWords);
}

bool may_open_iso_date(std::string_view s) {
  return text::may_open_with_shape(s, "0000-00-00T");
}

}  // namespace methods

std::optional<CloudRecord> CloudLogPlugin::parse_cloud_record(std::string_view line,
                                                              const methods::CsvHeader* csv_header) const {
  const std::string_view trimmed = text::trim(line);
  if (trimmed.empty() || methods::is_table_noise(trimmed) || methods::is_cloud_command_line(trimmed)) {
    return std::nullopt;
  }
  return parse_screened_cloud_record(trimmed, csv_header);
}

std::optional<CloudRecord> CloudLogPlugin::parse_screened_cloud_record(std::string_view trimmed,
                                                                       const methods::CsvHeader* csv_header) const {
  if (auto record = methods::parse_json_record(trimmed)) return record;
  if (csv_header != nullptr) {
    if (auto record = methods::parse_csv_record(*csv_header, trimmed)) return record;
  }
  if (auto record = methods::parse_pipe_table_record(trimmed)) return record;

  // The first two line shapes below open with a date, the last two with a
  // "[": a line that cannot costs no search.
  const auto first = static_cast<unsigned char>(trimmed.front());
  if (methods::may_open_iso_date(trimmed)) {
    if (!methods::may_hold_level_word(trimmed)) {
      // The level shape cannot match: no level word stands in the line.
    } else if (const auto caps = time_level_source_re().captures(trimmed)) {
      return CloudRecord{methods::infer_provider(trimmed), std::string(caps->str("time")),
                         std::string(caps->str("message")), std::string(caps->str("source")),
                         std::string(caps->str("level"))};
    }
    // Most dated lines (CI and container logs) have the shape but name no
    // cloud source or hold no inner log: a word test settles them before
    // the groups are read, which costs far more than the match.
    if (methods::may_hold_cloud_source_and_inner_log(trimmed)) {
      if (const auto caps = time_source_re().captures(trimmed)) {
        if (methods::looks_like_cloud_source(caps->str("source")) &&
            methods::looks_like_inner_log(caps->str("message"))) {
          return CloudRecord{"aws", std::string(caps->str("time")), std::string(caps->str("message")),
                             std::string(caps->str("source")), std::nullopt};
        }
      }
    }
  }
  // After the "[", the request-id shape has an upper-case ASCII letter and
  // the bracketed time a digit: a line offers itself to one of them at most.
  const bool upper_after_bracket = trimmed.size() > 1 && trimmed[1] >= 'A' && trimmed[1] <= 'Z';
  if (first == '[' && upper_after_bracket) {
    if (const auto caps = request_id_re().captures(trimmed)) {
      return CloudRecord{"aws", std::string(caps->str("time")), std::string(caps->str("message")),
                         std::string(caps->str("source")), std::string(caps->str("level"))};
    }
  }
  if (first == '[' && !upper_after_bracket) {
    if (const auto caps = bracketed_time_re().captures(trimmed)) {
      return CloudRecord{"cloud", std::string(caps->str("time")), std::string(caps->str("message")), std::nullopt,
                         std::string(caps->str("level"))};
    }
  }
  return std::nullopt;
}

}  // namespace quellarix::plugins::cloud_log_plugin
