// One pass over the lines of a cloud log: every line is an echoed command, a
// header or table line that only changes the state, table noise, a record,
// or a plain line kept as it came. compress, unwrap and peel_document all
// start from this collection.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"

namespace quellarix::plugins::cloud_log_plugin {

namespace text = core::text;
using methods::CloudRecord;

namespace methods {

namespace {

struct TableHint {
  std::string_view needle;
  std::string_view provider;
};

// Needles are in lower case because they are sought in a lowered line. The first match wins, so a
// line with both "logmessage" and "log_content" is tagged azure.
constexpr std::array<TableHint, 8> kTableHints = {{
    {"timegenerated", "azure"},
    {"logmessage", "azure"},
    {"__time__", "aliyun"},
    {"__source__", "aliyun"},
    {"logsetname", "tencent"},
    {"tencent", "tencent"},
    {"loggroupname", "huawei"},
    {"log_content", "huawei"},
}};

std::optional<std::string> table_hint_of(std::string_view trimmed) {
  const std::string lowered = text::ascii_lower(trimmed);
  for (const TableHint& hint : kTableHints) {
    if (lowered.find(hint.needle) != std::string::npos) return std::string(hint.provider);
  }
  // The generic "cloud" needs both words, and is reached only when no provider's own needle
  // matched.
  if (lowered.find("timestamp") != std::string::npos && lowered.find("message") != std::string::npos) {
    return "cloud";
  }
  return std::nullopt;
}

// A cell must equal a known name once lowered, not merely contain it: "Timestamp" with "Message"
// makes a header, "Timestamp" with "Level" does not.
std::optional<CsvHeader> parse_pipe_header(std::string_view trimmed) {
  std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed);
  if (!cells) return std::nullopt;
  bool has_time = false, has_message = false;
  for (const std::string& cell : *cells) {
    const std::string lowered = text::ascii_lower(cell);
    has_time = has_time || is_header_time_name(lowered);
    has_message = has_message || is_header_message_name(lowered);
  }
  if (!has_time || !has_message) return std::nullopt;
  return cells;
}

// Reads a row by the column names of the last pipe header. Without a non-empty message column the
// row is no record; a missing time becomes an empty string, while source and level stay unset.
std::optional<CloudRecord> parse_pipe_record_with_headers(std::span<const std::string> header,
                                                          std::string_view trimmed) {
  const std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed);
  // Short rows are accepted: under a five-column header two cells are enough, and columns beyond
  // the row's end count as absent.
  if (!cells || cells->size() < std::min<size_t>(header.size(), 2)) return std::nullopt;
  const std::optional<std::string> message = pick_field_by_header_names(header, *cells, message_field_names());
  if (!message) return std::nullopt;
  CloudRecord record;
  // Column names decide the provider first; the row's own text is consulted only when they name
  // none.
  std::optional<std::string> provider = infer_provider_from_headers(header);
  record.provider = provider ? std::move(*provider) : infer_provider(trimmed);
  record.time = pick_field_by_header_names(header, *cells, time_field_names()).value_or(std::string());
  record.source = pick_field_by_header_names(header, *cells, source_field_names());
  record.level = pick_field_by_header_names(header, *cells, level_field_names());
  record.message = merge_structured_message_fields(header, *cells, *message);
  return record;
}

}  // namespace

// A line with a bar but no known name leaves the earlier hint standing.
void note_table_hint(std::string_view trimmed, CloudCollectState& state) {
  if (trimmed.find('|') == std::string_view::npos) return;
  if (std::optional<std::string> hint = table_hint_of(trimmed)) state.provider_hint = std::move(hint);
}

// Returns true when the line is used up as a command or header. A line that merely leaves a table
// hint returns false, so the caller can still read it as a record. Commands are tested first, so
// an echoed command that mentions column names does not become a header.
bool update_collect_state_from_line(std::string_view raw, std::string_view trimmed, CloudCollectState& state,
                                    std::vector<std::string>& command_lines, bool may_be_command) {
  if (may_be_command && is_cloud_command_line(trimmed)) {
    command_lines.emplace_back(raw);
    return true;
  }
  if (std::optional<CsvHeader> header = parse_csv_header(trimmed)) {
    // Inferred before the header is moved away. The assignment also clears the old hint when the
    // new columns name no provider, so one table's provider does not carry over to the next.
    state.provider_hint = infer_provider_from_headers(*header);
    state.csv_header_cells = std::move(header);
    return true;
  }
  if (std::optional<CsvHeader> header = parse_pipe_header(trimmed)) {
    state.provider_hint = infer_provider_from_headers(*header);
    state.pipe_header_cells = std::move(header);
    return true;
  }
  note_table_hint(trimmed, state);
  return false;
}

// A pipe header, once seen, gets the first try. Rows it can't read fall through to the general
// reader, which receives the CSV header, or null if none has been seen.
std::optional<CloudRecord> try_collect_record_from_line(const CloudLogPlugin& plugin, const CloudCollectState& state,
                                                        std::string_view trimmed) {
  if (state.pipe_header_cells) {
    if (auto record = parse_pipe_record_with_headers(*state.pipe_header_cells, trimmed)) return record;
  }
  return plugin.parse_screened_cloud_record(trimmed, state.csv_header_cells ? &*state.csv_header_cells : nullptr);
}

}  // namespace methods

// Builds the sequence in input order, each entry holding an index within its own kind; headers and
// table noise leave no entry. The headerless spans must be sorted by offset and measured from the
// start of this same text, since they are matched by offset and length in one forward walk.
methods::CloudCollectOutput CloudLogPlugin::collect_cloud_records(
    std::string_view text, methods::OtherLines other_lines, std::span<const methods::LineSpan> headerless) const {
  using Kind = methods::CollectedLine::Kind;
  methods::CloudCollectOutput out;
  size_t others = 0;
  methods::CloudCollectState state;
  methods::CommandScreen commands_screen(text);
  const auto add_other = [&](std::string_view raw) {
    // The counter advances even when lines are not copied, so an index means the same in both
    // modes; when they are copied it is the position in other_lines. The last value records that
    // no header was in force when the line was met.
    out.sequence.push_back({Kind::Other, others++, raw, !state.csv_header_cells && !state.pipe_header_cells});
    if (other_lines == methods::OtherLines::Copied) out.other_lines.emplace_back(raw);
  };
  size_t next_known = 0;
  for (std::string_view raw : text::each_line(text)) {
    if (next_known < headerless.size()) {
      // The offset comes from pointer subtraction, which needs raw to be a view into text rather
      // than a copy.
      const methods::LineSpan here{static_cast<size_t>(raw.data() - text.data()), raw.size()};
      while (next_known < headerless.size() && headerless[next_known].offset < here.offset) ++next_known;
      // Of the tests below, a headerless other line passes none and leaves
      // only its table hint, which needs a bar (never trimmed away).
      if (next_known < headerless.size() && headerless[next_known] == here && !state.csv_header_cells &&
          !state.pipe_header_cells) {
        if (raw.find('|') != std::string_view::npos) methods::note_table_hint(text::trim(raw), state);
        add_other(raw);
        continue;
      }
    }
    const std::string_view trimmed = text::trim(raw);
    // The count taken beforehand tells a command from a header, as both return true. With two
    // commands stored, a third raises the size to 3 and gets index 2; a header leaves the size at
    // 2 and adds nothing to the sequence.
    const size_t commands = out.command_lines.size();
    if (methods::update_collect_state_from_line(raw, trimmed, state, out.command_lines,
                                                commands_screen.may_be_command(raw))) {
      if (out.command_lines.size() > commands) out.sequence.push_back({Kind::Command, commands, raw});
      continue;
    }
    // Tested after the state update, so a line dropped here may already have set the table hint.
    if (methods::is_table_noise(trimmed)) continue;
    if (std::optional<CloudRecord> record = methods::try_collect_record_from_line(*this, state, trimmed)) {
      methods::apply_provider_hint(*record, state.provider_hint);
      // The size is read before the push, which makes it the index the record is about to take.
      out.sequence.push_back({Kind::Record, out.records.size(), raw});
      out.records.push_back(std::move(*record));
      continue;
    }
    add_other(raw);
  }
  return out;
}

}  // namespace quellarix::plugins::cloud_log_plugin
