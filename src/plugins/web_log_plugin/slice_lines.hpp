// The lines of a slice read into access records, one line at a time, as both
// detection and the aggregation read them: the W3C and CSV column names
// carried from line to line, comment and table-noise lines passed over.
// Detection reads the first lines and hands what it read to compression,
// which goes on from the first line it did not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/records.hpp"

namespace quellarix::plugins::web_log_plugin {

class WebLogPlugin;

// What a line was read as.
enum class LineKind : uint8_t {
  Comment,    // "#..." other than a W3C directive
  W3cHeader,  // "#Fields:" naming method and status
  CsvHeader,
  Noise,      // blank, or a CloudWatch table's rule or heading
  Record,     // appended to `records`
  Other,      // appended to `passthrough`
};

// The lines of a slice read so far, and the rest. Records view the slice
// (and their kept texts), so the slice must outlive this.
struct SliceLines {
  std::vector<WebAccessRecord> records;
  std::vector<std::string_view> passthrough;  // untrimmed, without line ends
  std::optional<CsvState> w3c;
  std::optional<CsvState> csv;
  // The lines not read yet: the end of the slice, from a line's start.
  std::string_view rest;

  // Reads one line of the slice (untrimmed, without its line end); a header
  // applies from the line after it to the next header of its kind.
  LineKind read(const WebLogPlugin& plugin, std::string_view line);
  // Reads every line of `rest`, leaving it empty.
  void read_rest(const WebLogPlugin& plugin);
};

// The number of lines of `text`, counted no further than `limit`: a long
// text is not read to the end only to learn that it is long.
[[nodiscard]] size_t lines_up_to(std::string_view text, size_t limit);
// What follows `line`, a line of `text` as text::each_line cuts them, and
// the line end after it.
[[nodiscard]] std::string_view text_after_line(std::string_view text, std::string_view line);

}  // namespace quellarix::plugins::web_log_plugin
