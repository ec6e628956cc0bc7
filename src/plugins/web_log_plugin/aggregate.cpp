// The aggregation driver: every line of a slice parsed where it can be, the
// two gates, then the summary lines, the v3 block, the anomaly and the slow
// lines, with the lines no parser understood carried in front unchanged.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plugins/web_log_plugin/classify.hpp"
#include "plugins/web_log_plugin/summary.hpp"
#include "plugins/web_log_plugin/plugin.hpp"
#include "plugins/web_log_plugin/v3_collection.hpp"
#include "plugins/web_log_plugin/v3_render.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace {

// Informational answers and redirects other than 304 say something about the
// client a summary would hide: such slices keep their per-line rows.
bool aggregatable(const std::vector<WebAccessRecord>& records) {
  if (records.size() < 2) return false;
  for (const WebAccessRecord& r : records) {
    if (r.status.starts_with('1')) return false;
    if (r.status.starts_with('3') && r.status != "304") return false;
  }
  return true;
}

// The first line of each status, method and route whose line carries error
// words: counting such a line would hide the words, so one of each kind
// stays as it was written.
// Every record's raw line is a trimmed line of `slice`, so a slice without
// error words (most are) is settled by one search instead of one per record.
std::vector<std::string_view> error_word_lines(std::string_view slice, const std::vector<WebAccessRecord>& records,
                                               std::span<const std::string_view> routes) {
  std::vector<std::string_view> kept;
  if (!carries_error_words(slice)) return kept;
  TextSet seen;
  std::string key;
  for (size_t i = 0; i < records.size(); ++i) {
    const WebAccessRecord& r = records[i];
    if (!carries_error_words(r.raw)) continue;
    key.assign(r.status).append(" ").append(r.method).append(" ").append(routes[i]);
    if (seen.insert(key).second) kept.push_back(r.raw);
  }
  return kept;
}

}  // namespace

std::optional<std::string> WebLogPlugin::compress_access_records(std::string_view slice) const {
  SliceLines lines;
  lines.rest = slice;
  lines.read_rest(*this);
  return compress_access_records(lines, slice);
}

std::optional<std::string> WebLogPlugin::compress_access_records(const SliceLines& lines,
                                                                 std::string_view slice) const {
  if (!aggregatable(lines.records)) return std::nullopt;
  const std::vector<WebAccessRecord>& records = lines.records;
  const NormalizedRoutes routes = normalized_routes(records);
  const AccessSummaryStats stats = collect_access_summary_stats(records, routes);

  // The aggregate is kept only when it is shorter than the slice, or than
  // the rows, which are about the slice's size: room for that at once.
  std::string out;
  out.reserve(slice.size());
  for (std::string_view line : lines.passthrough) out.append(line).push_back('\n');
  for (std::string_view line : error_word_lines(slice, records, routes)) out.append(line).push_back('\n');
  if (try_emit_compact_health_summary(stats, records.size(), out)) return out;

  // Without the v3 block nothing reads the collection or the tokens: the
  // summary shows plain texts and the anomaly lines leave scanners in.
  // A short slice without enough 403/404 answers for a scan cannot have
  // the block, and is written from the summary's counts alone.
  if (!should_emit_access_v3(records.size(), may_hold_scans(records))) {
    emit_access_summary_block(records, stats, false, {}, {}, out);
    emit_access_anomaly_lines(stats, false, {}, out);
    emit_access_slow_lines(stats, out);
    return out;
  }
  const AccessV3Collection collection = collect_access_v3_collection(
      records, routes,
      RecordCounts{stats.ips, stats.uas, stats.status_buckets, stats.ip_keys, stats.ua_keys, stats.route_keys});
  const TokenMap ip_tokens = build_ip_tokens(collection);
  const TokenMap ua_tokens = build_ua_tokens(collection);
  const bool v3 = should_emit_access_v3(records.size(), !collection.scans.empty());
  emit_access_summary_block(records, stats, v3, ip_tokens, ua_tokens, out);
  append_access_v3_ir(out, records, collection, ip_tokens, ua_tokens);
  emit_access_anomaly_lines(stats, v3, collection.scan_ips, out);
  emit_access_slow_lines(stats, out);
  return out;
}

}  // namespace quellarix::plugins::web_log_plugin
