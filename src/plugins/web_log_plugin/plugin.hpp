// Access and error logs of web servers, proxies, load balancers and CDNs
// (NCSA common and combined, uvicorn, Envoy, ALB, W3C/IIS/CloudFront, CSV and
// JSON exports, CloudWatch wrappers, nginx error lines). A slice becomes
// either one aggregate of routes, statuses, clients, scans, bursts, anomalies
// and slow requests, or one compact row per line that restoration rebuilds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin/plugin.hpp"
#include "plugins/web_log_plugin/records.hpp"
#include "plugins/web_log_plugin/slice_lines.hpp"

namespace quellarix::plugins::web_log_plugin {

// Immutable after construction and safe to share between threads: the
// compiled patterns it uses are process-wide and read-only.
class WebLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "web_log";
  static constexpr uint8_t kPriority = 170;

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  core::plugin::DetectGate gate() const override;
  // The share of the first 12 lines that are W3C or CSV headers, access
  // records or nginx error lines; a match from 0.25 on, confidence share + 0.2
  // capped at 1. Comment lines count in the denominator only.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The aggregate of the slice or its per-line rows, whichever the choice
  // rule keeps, as one Text token; the slice itself when both would be longer.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  std::span<const std::string_view> decoder_literals() const override;
  // Rebuilds "$W|A|" and "$W|E|" rows, drops the DICT_IP/DICT_UA lines after
  // reading their tokens, and expands those tokens in the other "$W|" and
  // "!$W|" lines of the same aggregate. Every other line keeps its bytes and
  // its line end.
  core::plugin::Decoded decode(std::string_view text,
                               const core::dictionary_engine::Dictionary& dict) const override;
  std::vector<std::string_view> next_plugins() const override { return {"smart_path"}; }

  // One log line (without its line end, untrimmed) as a record, trying the
  // W3C and CSV states when given, the wrapper shapes, JSON, then the plain
  // line shapes; nullopt when the line is no access line. The record's raw
  // line is a view of `line`, which must outlive it.
  [[nodiscard]] std::optional<WebAccessRecord> parse_access_record(std::string_view line, const CsvState* csv,
                                                                   const CsvState* w3c) const;
  // parse_access_record for a line already trimmed that is neither empty, a
  // comment nor table noise.
  [[nodiscard]] std::optional<WebAccessRecord> parse_trimmed_access_record(std::string_view t, const CsvState* csv,
                                                                           const CsvState* w3c) const;
  // The same for a line whose fields were counted already: `csv_fields` is
  // csv_field_count(t, 4).
  [[nodiscard]] std::optional<WebAccessRecord> parse_trimmed_access_record(std::string_view t, const CsvState* csv,
                                                                           const CsvState* w3c,
                                                                           size_t csv_fields) const;
  // parse_trimmed_access_record without column names, for an NCSA line that
  // no CSV reading can take: every comma of it inside its quotes (so it is
  // one CSV field, neither a header nor a wrapper row). nullopt for any
  // other line, which the full order of shapes must read.
  [[nodiscard]] std::optional<WebAccessRecord> parse_plain_ncsa_record(std::string_view t) const;
  // Whether parse_access_record reads the line as a record, without building
  // the record when the line is a plain NCSA one.
  [[nodiscard]] bool reads_access_record(std::string_view line, const CsvState* csv, const CsvState* w3c) const;
  // reads_access_record for a line already trimmed.
  [[nodiscard]] bool reads_trimmed_access_record(std::string_view t, const CsvState* csv, const CsvState* w3c) const;
  // A message expected to be one access line, matched against the ALB,
  // Envoy, uvicorn, combined and common shapes in that order. `time`, when
  // given, replaces the line's own time; `raw` is viewed by the record
  // and must outlive it.
  [[nodiscard]] std::optional<WebAccessRecord> parse_access_message(std::string_view message,
                                                                    std::string_view source,
                                                                    std::optional<std::string_view> time,
                                                                    std::string_view raw) const;
  // The structured data lines of a W3C log, a CSV export and a JSON line.
  [[nodiscard]] std::optional<WebAccessRecord> parse_w3c_record(std::string_view t, const CsvState& w3c) const;
  [[nodiscard]] std::optional<WebAccessRecord> parse_csv_record(std::string_view t, const CsvState& csv) const;
  [[nodiscard]] std::optional<WebAccessRecord> parse_json_record(std::string_view t) const;

  // The aggregate of a slice text; nullopt when it holds fewer than two
  // records, or a record with a 1xx status or a 3xx status other than 304.
  [[nodiscard]] std::optional<std::string> compress_access_records(std::string_view text) const;
  // The same from the lines of `text` read already (`lines.rest` empty).
  [[nodiscard]] std::optional<std::string> compress_access_records(const SliceLines& lines,
                                                                   std::string_view text) const;
};

}  // namespace quellarix::plugins::web_log_plugin
