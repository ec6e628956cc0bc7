// The first pass of the aggregation and the aggregate's own summary lines:
// the one-line summary of uniform error-free traffic, or the SUMMARY, TOP_URL
// and TOP_IP/TOP_UA/TOP_REF block, then the ANOMALY and SLOW lines. Every
// line written ends with a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "plugins/web_log_plugin/classify.hpp"
#include "plugins/web_log_plugin/records.hpp"
#include "plugins/web_log_plugin/v3_collection.hpp"

namespace quellarix::plugins::web_log_plugin {

// Movable, not copyable: the key lists view the stats' own block.
struct AccessSummaryStats {
  AccessSummaryStats() = default;
  AccessSummaryStats(AccessSummaryStats&&) = default;
  AccessSummaryStats& operator=(AccessSummaryStats&&) = default;
  AccessSummaryStats(const AccessSummaryStats&) = delete;
  AccessSummaryStats& operator=(const AccessSummaryStats&) = delete;

  std::vector<RecordRef> slow;  // duration of 1000 ms or more, input order
  CountMap status_buckets;
  CountMap methods;
  CountMap method_routes;  // "GET /api/users/:id"
  CountMap ips;            // its keys are the distinct addresses
  CountMap uas;            // its keys are the distinct user agents
  CountMap referers;       // neither "" nor "-"
  CountMap sources;
  CountMap statuses;
  CountMap routes;  // per normalised route
  // Per record, the positions of its address, agent and route among the
  // entries of ips, uas and routes: the second pass groups by them instead
  // of by the texts. The three lists share one block, which a move keeps.
  std::vector<uint32_t> record_keys;
  std::span<const uint32_t> ip_keys;
  std::span<const uint32_t> ua_keys;
  std::span<const uint32_t> route_keys;
  // 4xx/5xx records by "status method route", each list in input order.
  std::map<std::string, std::vector<RecordRef>, std::less<>> error_groups;
  uint64_t total_bytes = 0;  // saturates instead of wrapping
};

// `routes` holds normalized_routes(records).
[[nodiscard]] AccessSummaryStats collect_access_summary_stats(std::span<const WebAccessRecord> records,
                                                              std::span<const std::string_view> routes);
[[nodiscard]] AccessSummaryStats collect_access_summary_stats(std::span<const WebAccessRecord> records);

// The first `n` entries in the count order as "key:count" joined with ",",
// keys cut to 80 bytes.
[[nodiscard]] std::string top_entries(const CountMap& map, size_t n);
// The same with each key shown as token_ref (its token, or cut to 28 bytes).
[[nodiscard]] std::string top_entries_tok(const CountMap& map, size_t n, const TokenMap& tokens);

// The one-line summary, only for traffic on a single route without error
// groups and slow requests; reports whether it was written.
[[nodiscard]] bool try_emit_compact_health_summary(const AccessSummaryStats& stats, size_t record_count,
                                                   std::string& out);
void emit_access_summary_block(std::span<const WebAccessRecord> records, const AccessSummaryStats& stats,
                               bool v3, const TokenMap& ip_tokens, const TokenMap& ua_tokens,
                               std::string& out);
// One line per error group, largest first: every 5xx group, then 4xx groups
// up to eight lines in all; with the v3 block, 4xx groups made only of
// scanner requests are left to the SCAN lines.
void emit_access_anomaly_lines(const AccessSummaryStats& stats, bool v3, const TextSet& scan_ips,
                               std::string& out);
// The five slowest requests, slowest first.
void emit_access_slow_lines(const AccessSummaryStats& stats, std::string& out);

}  // namespace quellarix::plugins::web_log_plugin
