// What the parsers read from an access line, and the column names carried between lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::plugins::web_log_plugin {

// One parsed access line. A field the source does not provide holds "-".
struct WebAccessRecord {
  std::string source{};   // "WEB", "ALB:https", "Envoy", "W3C", "GCP_HTTP", ...
  std::string time{};     // compacted request time, or "-" (W3C: date and clock)
  std::string ip{};       // client address as written (Envoy: X-Forwarded-For)
  std::string method{};
  std::string path{};     // scheme and host of a full URL removed, except NCSA/uvicorn
  std::string status{};   // normally three digits
  std::string bytes{};
  std::string referer{};
  std::string ua{};
  std::string reason{};   // reason phrase; uvicorn: the line's own, Envoy: the flags
  // The input line, trimmed: a view of the text the parser was handed, which
  // the caller keeps alive for as long as the record (every line of a slice
  // becomes one, and copying each would cost an allocation per line).
  std::string_view raw{};
  std::optional<uint64_t> duration_ms{};

  friend bool operator==(const WebAccessRecord&, const WebAccessRecord&) = default;
};

// The lower-cased column names of a CSV header or of a W3C "#Fields:" line,
// carried from line to line by the callers of the parsers.
struct CsvState {
  std::vector<std::string> headers;

  friend bool operator==(const CsvState&, const CsvState&) = default;
};

}  // namespace quellarix::plugins::web_log_plugin
