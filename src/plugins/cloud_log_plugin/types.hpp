// Log exports and tails of cloud providers (CloudWatch and Lambda, Cloud
// Logging, Azure Monitor, SLS, CLS, LTS, OCI Logging, Workers) read as
// records and written as "$CL|" lines: a META line with REC lines, or one
// summary line per request group when every record is an access line. The
// plugin also unwraps such exports, and peels small ones, for the pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin/plugin.hpp"
#include "core/regex/regex.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"

namespace quellarix::plugins::cloud_log_plugin {

// Immutable after construction and safe for concurrent use by several
// threads; copies share the compiled patterns.
class CloudLogPlugin final : public core::plugin::Plugin {
 public:
  static constexpr std::string_view kName = "cloud_log";
  static constexpr uint8_t kPriority = 41;

  CloudLogPlugin();

  std::string_view name() const override { return kName; }
  uint8_t priority() const override { return kPriority; }
  // Literals one of which occurs in every text the cloud-shell signal lets
  // through; see methods::has_cloud_shell_signal.
  core::plugin::DetectGate gate() const override;
  // The sum of the command, structured-field, table/CSV hints and the parse
  // ratio, when the gate opens and the sum reaches 0.35; capped at 1.
  [[nodiscard]] float confidence_bound() const override { return 1.0f; }
  core::plugin::Detection detect(const core::text_slicer::Slice& slice) const override;
  // The multi-line CSV form, the access summary or the record lines; the
  // slice itself when it holds no record or the form would be longer.
  core::plugin::CompressResult compress(const core::text_slicer::Slice& slice,
                                       const core::plugin::PluginContext& ctx) const override;
  // The inner log of a cloud export: command lines, record messages and
  // other lines in input order, a warning or error level kept as a
  // "[LEVEL] " prefix. Nothing without the cloud-shell signal or records,
  // and nothing when neither a command nor a record names a cloud.
  std::optional<std::string> unwrap(std::string_view text) const override;
  // unwrap, handing on where the inner log's headerless lines stand, so that
  // unwrapping it again skips them.
  std::optional<core::plugin::Unwrapped> unwrap_prepared(std::string_view text,
                                                         const core::plugin::Prepared& earlier) const override;
  // The leading command lines and the META line as the skin; the rest, built
  // as unwrap builds it, as the inner text. Declined as unwrap declines.
  std::optional<core::plugin::PeeledDocument> peel_document(std::string_view text) const override;

  // One line (trimmed here) as a record: JSON, a CSV row under `csv_header`,
  // a pipe-table row, then the four line patterns. Nothing for a blank,
  // table-noise or command line, or one no parser takes.
  [[nodiscard]] std::optional<methods::CloudRecord> parse_cloud_record(
      std::string_view line, const methods::CsvHeader* csv_header) const;
  // parse_cloud_record for a trimmed line already known to be neither blank,
  // table noise nor a command line.
  [[nodiscard]] std::optional<methods::CloudRecord> parse_screened_cloud_record(
      std::string_view trimmed, const methods::CsvHeader* csv_header) const;
  // Sorts every line of `text` into command, header, noise, record or other
  // line; see methods::CloudCollectOutput. With OtherLines::Viewed the other
  // lines are not copied: `other_lines` stays empty and `sequence` alone
  // (its raw views) holds them. `headerless`: lines of `text`, in text
  // order, known to be headerless other lines (see CollectedLine); with no
  // header in force they are taken as such without being read again.
  [[nodiscard]] methods::CloudCollectOutput collect_cloud_records(
      std::string_view text, methods::OtherLines other_lines = methods::OtherLines::Copied,
      std::span<const methods::LineSpan> headerless = {}) const;
  // The record's message read as an access line, or nothing.
  [[nodiscard]] std::optional<methods::AccessRecord> parse_access_record(
      const methods::CloudRecord& record) const;
  // One summary line per request group, when there are at least two records
  // and every one of them is an access line; nothing otherwise.
  [[nodiscard]] std::optional<std::string> try_render_access_summary(
      std::span<const methods::CloudRecord> records) const;
  // The access-summary or record-line form of `text`, before the length
  // check; nothing when the text holds no record.
  [[nodiscard]] std::optional<std::string> compress_cloud_records(std::string_view text) const;

 private:
  // The line patterns, compiled on first use and shared by every instance.
  static const core::regex::Regex& time_source_re();
  static const core::regex::Regex& time_level_source_re();
  static const core::regex::Regex& access_line_re();
  static const core::regex::Regex& request_id_re();
  static const core::regex::Regex& bracketed_time_re();
};

}  // namespace quellarix::plugins::cloud_log_plugin
