#include "plugins/web_log_plugin/v3_collection.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/text/number.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace {

constexpr size_t kScanMinRecords = 5;
constexpr size_t kScanMinTargets = 4;  // more than three
constexpr size_t kScanMinSensitive = 2;
constexpr size_t kBurstMinRecords = 3;
constexpr size_t kProbeMinHits = 6;
constexpr size_t kProbeMinClients = 2;

// The parts joined with "|" into `key`, whose buffer is kept from record to
// record: most keys are found in their map, and only a new one is copied.
void join_key(std::string& key, std::initializer_list<std::string_view> parts) {
  key.clear();
  bool first = true;
  for (std::string_view p : parts) {
    if (!first) key.push_back('|');
    key.append(p);
    first = false;
  }
}

template <class Map>
typename Map::mapped_type& entry_for(Map& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(std::string(key), typename Map::mapped_type{}).first;
  return it->second;
}

bool is_scan_status(std::string_view status) { return status == "404" || status == "403"; }

}  // namespace

std::vector<std::string> normalized_routes(std::span<const WebAccessRecord> records) {
  std::vector<std::string> routes;
  routes.reserve(records.size());
  for (const WebAccessRecord& r : records) routes.push_back(normalize_route(r.path));
  return routes;
}

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records) {
  const std::vector<std::string> routes = normalized_routes(records);
  return collect_access_v3_collection(records, routes);
}

namespace {

// The collection; the three count maps only when `count_totals` (else the
// caller fills them).
AccessV3Collection collect(std::span<const WebAccessRecord> records, std::span<const std::string> routes,
                           bool count_totals) {
  AccessV3Collection c;
  std::map<std::string, std::vector<RecordRef>, std::less<>> scan_candidates;
  std::map<std::string, std::vector<RecordRef>, std::less<>> burst_candidates;
  std::map<std::string, RoutineBucket, std::less<>> buckets;
  // Records share a handful of agents: each is read once.
  std::unordered_map<std::string_view, UaTraits> ua_traits_seen;
  std::string key;

  for (size_t i = 0; i < records.size(); ++i) {
    const WebAccessRecord& r = records[i];
    const std::string& route = routes[i];
    auto traits = ua_traits_seen.find(r.ua);
    if (traits == ua_traits_seen.end()) traits = ua_traits_seen.emplace(r.ua, ua_traits(r.ua)).first;
    const std::string_view kind = routine_kind(route, traits->second);
    if (count_totals) {
      inc(c.ip_counts, r.ip);
      inc(c.ua_counts, r.ua);
      inc(c.status_counts, status_bucket(r.status));
    }
    if (kind == "health") ++c.health_hits;
    if (kind == "static") ++c.static_hits;
    if (kind == "bot") ++c.bot_hits;
    if (is_scan_status(r.status)) {
      join_key(key, {r.ip, r.ua});
      entry_for(scan_candidates, key).push_back(&r);
    }
    if (r.status.starts_with('5')) {
      join_key(key, {r.status, r.method, route});
      entry_for(burst_candidates, key).push_back(&r);
    }
    if (r.status.starts_with('4') || r.status.starts_with('5')) continue;
    join_key(key, {kind, r.status, r.method, route});
    auto it = buckets.find(key);
    if (it == buckets.end()) {
      RoutineBucket b;
      b.status = r.status;
      b.method = r.method;
      b.route = route;
      b.kind = kind;
      it = buckets.emplace(key, std::move(b)).first;
    }
    RoutineBucket& b = it->second;
    ++b.count;
    b.ips.insert(r.ip);
    b.uas.insert(r.ua);
    if (r.duration_ms) {
      b.duration_sum_ms = core::text::sat_add(b.duration_sum_ms, *r.duration_ms);
      ++b.duration_count;
    }
  }

  const auto route_of = [&](RecordRef r) -> const std::string& {
    return routes[static_cast<size_t>(r - records.data())];
  };
  for (auto& [key, list] : scan_candidates) {
    ScanGroup group;
    size_t sensitive = 0;
    for (RecordRef r : list) {
      const std::string& route = route_of(r);
      group.targets.insert(route);
      if (is_sensitive_probe(route)) ++sensitive;
    }
    if (list.size() < kScanMinRecords) continue;
    if (group.targets.size() < kScanMinTargets && sensitive < kScanMinSensitive) continue;
    group.records = std::move(list);
    c.scans.push_back(std::move(group));
  }
  for (auto& [key, list] : burst_candidates) {
    if (list.size() >= kBurstMinRecords) c.bursts.push_back(std::move(list));
  }

  // A probe for secrets spread over several clients is one scan, whatever
  // each client did on its own.
  ScanGroup probe;
  CountMap probe_ips;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!is_scan_status(records[i].status) || !is_sensitive_probe(routes[i])) continue;
    probe.records.push_back(&records[i]);
    probe.targets.insert(routes[i]);
    inc(probe_ips, records[i].ip);
  }
  if (probe.records.size() >= kProbeMinHits && probe_ips.size() >= kProbeMinClients) {
    c.scans.clear();
    c.scans.push_back(std::move(probe));
    for (const auto& [ip, count] : probe_ips) c.scan_ips.insert(ip);
  } else {
    for (const ScanGroup& g : c.scans) c.scan_ips.emplace(g.records.front()->ip);
  }

  // The buckets are ordered by pointer and moved once, in their final order.
  std::vector<RoutineBucket*> order;
  order.reserve(buckets.size());
  for (auto& [key, bucket] : buckets) order.push_back(&bucket);
  std::stable_sort(order.begin(), order.end(), [](const RoutineBucket* a, const RoutineBucket* b) {
    if (a->count != b->count) return a->count > b->count;
    if (a->kind != b->kind) return a->kind < b->kind;
    return a->route < b->route;
  });
  c.routines.reserve(order.size());
  for (RoutineBucket* bucket : order) c.routines.push_back(std::move(*bucket));
  return c;
}

}  // namespace

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                std::span<const std::string> routes) {
  return collect(records, routes, /*count_totals=*/true);
}

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                std::span<const std::string> routes, const RecordCounts& counts) {
  AccessV3Collection c = collect(records, routes, /*count_totals=*/false);
  c.ip_counts = counts.ips;
  c.ua_counts = counts.uas;
  c.status_counts = counts.status_classes;
  return c;
}

TokenMap build_ip_tokens(const AccessV3Collection& c) {
  TokenMap tokens;
  if (!c.scan_ips.empty()) tokens.emplace(*c.scan_ips.begin(), "$IP_ATK");
  size_t n = 1;
  for (const auto& [ip, count] : ranked_counts(c.ip_counts, 10)) {
    if (tokens.contains(ip)) continue;
    tokens.emplace(std::string(ip), "$IP" + std::to_string(n++));
  }
  return tokens;
}

std::string unique_token(std::string_view base, size_t rank, TextSet& used) {
  std::string token(base);
  if (used.contains(token)) token.append(std::to_string(rank));
  used.insert(token);
  return token;
}

TokenMap build_ua_tokens(const AccessV3Collection& c) {
  TokenMap tokens;
  TextSet used;
  size_t rank = 0;
  for (const auto& [ua, count] : ranked_counts(c.ua_counts, 10)) {
    ++rank;
    tokens.insert_or_assign(std::string(ua), unique_token(ua_token_base(ua), rank, used));
  }
  return tokens;
}

std::string token_ref(std::string_view value, const TokenMap& tokens) {
  std::string out;
  append_token_ref(out, value, tokens);
  return out;
}

void append_token_ref(std::string& out, std::string_view value, const TokenMap& tokens) {
  const auto it = tokens.find(value);
  if (it != tokens.end()) {
    out.append(it->second);
  } else {
    append_trimmed(out, value, 28);
  }
}

std::string token_set_ref(const TextSet& values, const TokenMap& tokens) {
  return token_set_ref<TextSet>(values, tokens);
}

}  // namespace quellarix::plugins::web_log_plugin
