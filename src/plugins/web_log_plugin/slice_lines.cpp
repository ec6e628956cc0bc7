#include "plugins/web_log_plugin/slice_lines.hpp"

#include <utility>

#include "core/text/text.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"
#include "plugins/web_log_plugin/plugin.hpp"
#include "plugins/web_log_plugin/structured_sources.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;

LineKind SliceLines::read(const WebLogPlugin& plugin, std::string_view line) {
  const std::string_view t = text::trim(line);
  if (t.starts_with('#')) {
    // The W3C directive is a comment line too.
    auto header = w3c_header(t);
    if (!header) return LineKind::Comment;
    w3c = std::move(header);
    return LineKind::W3cHeader;
  }
  // Without column names, an NCSA line whose commas all sit inside its
  // quotes is read as such, without counting its fields: it is one field.
  if (!csv && !w3c) {
    if (auto record = plugin.parse_plain_ncsa_record(t)) {
      if (is_trimmed_cloudwatch_table_noise(t)) return LineKind::Noise;
      records.push_back(std::move(*record));
      return LineKind::Record;
    }
  }
  // Counted once for the header test and the three-field rows.
  const size_t csv_fields = csv_field_count(t, 4);
  if (auto header = csv_header(t, csv_fields)) {
    csv = std::move(header);
    return LineKind::CsvHeader;
  }
  // Table noise takes blank lines too: what is left is a line for the parser.
  if (is_trimmed_cloudwatch_table_noise(t)) return LineKind::Noise;
  if (auto record = plugin.parse_trimmed_access_record(t, csv ? &*csv : nullptr, w3c ? &*w3c : nullptr, csv_fields)) {
    records.push_back(std::move(*record));
    return LineKind::Record;
  }
  passthrough.push_back(line);
  return LineKind::Other;
}

void SliceLines::read_rest(const WebLogPlugin& plugin) {
  // Records are large: room for one per line spares moving them as the list
  // grows. Capped, so that a long slice of other lines reserves no more than
  // a few hundred kilobytes ahead of its records.
  constexpr size_t kReservedRecords = 1024;
  if (rest.empty()) return;
  records.reserve(records.size() + lines_up_to(rest, kReservedRecords));
  for (std::string_view line : text::each_line(rest)) read(plugin, line);
  rest = {};
}

size_t lines_up_to(std::string_view text, size_t limit) {
  size_t lines = 1;
  for (size_t at = text.find('\n'); at != std::string_view::npos && lines < limit; at = text.find('\n', at + 1)) {
    ++lines;
  }
  return lines;
}

std::string_view text_after_line(std::string_view text, std::string_view line) {
  // each_line drops a "\r" only right before a "\n".
  size_t at = static_cast<size_t>(line.data() + line.size() - text.data());
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return text.substr(at);
}

}  // namespace quellarix::plugins::web_log_plugin
