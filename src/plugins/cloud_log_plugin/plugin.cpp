// The cloud log plugin's entry points: its compiled line patterns, the
// choice between the multi-line CSV form, the access summary and the record
// lines, and the unwrapping and peeling of whole exports.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/roi.hpp"
#include "plugins/cloud_log_plugin/methods.hpp"
#include "plugins/cloud_log_plugin/types.hpp"
#include "plugins/infra_tools_common/compactor.hpp"

namespace quellarix::plugins::cloud_log_plugin {

using core::plugin::CompressResult;
using core::plugin::PeeledDocument;
using core::regex::Regex;
using Kind = methods::CollectedLine::Kind;

namespace {

const Regex& time_source_pattern() {
  static const Regex re(R"(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<source>\S+)\s+(?P<message>.+)$)");
  return re;
}

const Regex& time_level_source_pattern() {
  static const Regex re(
      R"(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<level>INFO|WARN|WARNING|ERROR|DEBUG|TRACE|CRITICAL|NOTICE)\s+(?P<source>\S+)\s+(?P<message>.+)$)");
  return re;
}

const Regex& access_line_pattern() {
  static const Regex re(
      R"(^(?P<level>[A-Z]+):\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+-\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<reason>.*)$)");
  return re;
}

const Regex& request_id_pattern() {
  static const Regex re(
      R"(^\[(?P<level>[A-Z]+)\]\s+(?P<time>\d{4}-\d{2}-\d{2}T\S+Z)\s+(?P<source>[a-f0-9\-]+)\s+(?P<message>.+)$)");
  return re;
}

const Regex& bracketed_time_pattern() {
  static const Regex re(
      R"(^\[(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2},\d+)\]\s+(?P<level>[A-Z]+):\s+(?P<message>.+)$)");
  return re;
}

// Appends the line a collected entry stands for in an unwrapped log. A
// command or other line stands for itself: its raw line is what the
// collection copied into its list.
void append_inner_line(std::string& out, const methods::CloudCollectOutput& collected,
                       const methods::CollectedLine& entry) {
  if (entry.kind == Kind::Record) {
    out.append(methods::inner_record_line(collected.records[entry.index], entry.raw));
  } else {
    out.append(entry.raw);
  }
}

// What an unwrapping hands on with its inner log: where the headerless other
// lines stand in it (see CollectedLine). The dispatcher unwraps an inner log
// again until it stays the same, and most of its lines are such lines, which
// need no second reading.
struct InnerLines {
  std::vector<methods::LineSpan> headerless;
};

// Whether a collected text is a cloud export rather than an application's
// own log that merely has time and message fields: a cloud CLI command, or
// a record whose envelope names its provider.
bool names_a_cloud(const methods::CloudCollectOutput& collected) {
  if (!collected.command_lines.empty()) return true;
  for (const methods::CloudRecord& record : collected.records) {
    if (record.provider != "cloud") return true;
  }
  return false;
}

}  // namespace

CloudLogPlugin::CloudLogPlugin() = default;

const Regex& CloudLogPlugin::time_source_re() { return time_source_pattern(); }
const Regex& CloudLogPlugin::time_level_source_re() { return time_level_source_pattern(); }
const Regex& CloudLogPlugin::access_line_re() { return access_line_pattern(); }
const Regex& CloudLogPlugin::request_id_re() { return request_id_pattern(); }
const Regex& CloudLogPlugin::bracketed_time_re() { return bracketed_time_pattern(); }

CompressResult CloudLogPlugin::compress(const core::text_slicer::Slice& slice,
                                        const core::plugin::PluginContext& ctx) const {
  (void)ctx;  // no dictionary references, no de-duplication entries
  const std::string_view content = slice.content;
  std::optional<std::string> candidate = methods::render_multiline_csv_records(content);
  if (!candidate) candidate = compress_cloud_records(content);
  if (!candidate) return infra_tools_common::text_result(kName, std::string(content));
  return infra_tools_common::text_result(kName, core::utils::roi::prefer_non_expanding(content, std::move(*candidate)));
}

std::optional<std::string> CloudLogPlugin::compress_cloud_records(std::string_view text) const {
  const methods::CloudCollectOutput collected = collect_cloud_records(text);
  if (collected.records.empty()) return std::nullopt;
  std::string out;
  methods::append_lines_with_newline(out, collected.command_lines);
  if (std::optional<std::string> summary = try_render_access_summary(collected.records)) {
    out.append(*summary);
  } else {
    methods::append_cloud_meta_line(out, collected.records);
    methods::append_cloud_record_messages(out, collected.records);
  }
  // Tracebacks and errors between access lines are no access records, but
  // they are what a reader of the summary most needs: they stay.
  methods::append_lines_with_newline(out, collected.other_lines);
  return out;
}

std::optional<std::string> CloudLogPlugin::unwrap(std::string_view text) const {
  std::optional<core::plugin::Unwrapped> unwrapped = unwrap_prepared(text, {});
  if (!unwrapped) return std::nullopt;
  return std::move(unwrapped->inner);
}

std::optional<core::plugin::Unwrapped> CloudLogPlugin::unwrap_prepared(std::string_view text,
                                                                     const core::plugin::Prepared& earlier) const {
  if (!methods::has_cloud_shell_signal(text)) return std::nullopt;
  const InnerLines* const known = earlier.get<InnerLines>();
  const methods::CloudCollectOutput collected =
      collect_cloud_records(text, methods::OtherLines::Viewed,
                            known != nullptr ? std::span<const methods::LineSpan>(known->headerless)
                                             : std::span<const methods::LineSpan>());
  // Unwrapping keeps only the messages: an application's JSON log would
  // lose every other field of its records.
  if (collected.records.empty() || !names_a_cloud(collected)) return std::nullopt;
  std::string inner;
  inner.reserve(text.size());
  InnerLines lines;
  for (const methods::CollectedLine& entry : collected.sequence) {
    if (entry.kind == Kind::Other && entry.headerless) lines.headerless.push_back({inner.size(), entry.raw.size()});
    append_inner_line(inner, collected, entry);
    inner.push_back('\n');
  }
  // The inner log replaces the text for the rest of the compression; one
  // that is longer than the text would make the compression worse.
  if (inner.size() > text.size()) return std::nullopt;
  // A text that unwraps to itself is not unwrapped again: nothing to hand.
  core::plugin::Prepared handed;
  if (inner != text) handed = core::plugin::Prepared::hold(std::move(lines));
  return core::plugin::Unwrapped{std::move(inner), std::move(handed)};
}

std::optional<PeeledDocument> CloudLogPlugin::peel_document(std::string_view text) const {
  if (!methods::has_cloud_shell_signal(text)) return std::nullopt;
  const methods::CloudCollectOutput collected = collect_cloud_records(text, methods::OtherLines::Viewed);
  if (collected.records.empty() || !names_a_cloud(collected)) return std::nullopt;
  PeeledDocument peeled;
  // Only the commands ahead of everything else join the skin: the skin goes
  // in front of the inner text, so a later command stays where it was.
  size_t i = 0;
  for (; i < collected.sequence.size() && collected.sequence[i].kind == Kind::Command; ++i) {
    peeled.skin.append(collected.command_lines[collected.sequence[i].index]).push_back('\n');
  }
  methods::append_cloud_meta_line(peeled.skin, collected.records);
  for (size_t first = i; i < collected.sequence.size(); ++i) {
    if (i > first) peeled.inner.push_back('\n');
    append_inner_line(peeled.inner, collected, collected.sequence[i]);
  }
  return peeled;
}

}  // namespace quellarix::plugins::cloud_log_plugin
