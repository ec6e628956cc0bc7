#include "plugins/web_log_plugin/v3_collection.hpp"

#include <algorithm>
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
  // The buckets in the order their keys first came, found by key through the
  // positions an index of the keys hands out (its counts are unused).
  std::vector<RoutineBucket> buckets;
  CountMap bucket_keys;
  // Addresses and agents by number: each bucket lists the numbers of its
  // records (a repeat of the last one skipped) and counts the distinct ones
  // at the end, instead of keeping a tree of texts per bucket. The text of a
  // number is the field of its first record.
  CountMap ip_numbers;
  CountMap ua_numbers;
  std::vector<std::string_view> ip_texts;
  std::vector<std::string_view> ua_texts;
  std::vector<std::vector<uint32_t>> bucket_ips;
  std::vector<std::vector<uint32_t>> bucket_uas;
  // Records share a handful of agents: each is read once.
  std::vector<UaTraits> ua_traits_of;
  std::string key;

  const auto number_of = [](CountMap& numbers, std::vector<std::string_view>& texts, std::string_view text) {
    const size_t n = numbers.slot(text);
    if (n == texts.size()) texts.push_back(text);
    return static_cast<uint32_t>(n);
  };
  const auto add_number = [](std::vector<uint32_t>& list, uint32_t n) {
    if (list.empty() || list.back() != n) list.push_back(n);
  };

  for (size_t i = 0; i < records.size(); ++i) {
    const WebAccessRecord& r = records[i];
    const std::string& route = routes[i];
    const uint32_t ua = number_of(ua_numbers, ua_texts, r.ua);
    if (ua == ua_traits_of.size()) ua_traits_of.push_back(ua_traits(r.ua));
    const std::string_view kind = routine_kind(route, ua_traits_of[ua]);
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
    const size_t at = bucket_keys.slot(key);
    if (at == buckets.size()) {
      RoutineBucket& b = buckets.emplace_back();
      b.status = r.status;
      b.method = r.method;
      b.route = route;
      b.kind = kind;
      bucket_ips.emplace_back();
      bucket_uas.emplace_back();
    }
    RoutineBucket& b = buckets[at];
    ++b.count;
    add_number(bucket_ips[at], number_of(ip_numbers, ip_texts, r.ip));
    add_number(bucket_uas[at], ua);
    if (r.duration_ms) {
      b.duration_sum_ms = core::text::sat_add(b.duration_sum_ms, *r.duration_ms);
      ++b.duration_count;
    }
  }
  const auto distinct = [](std::vector<uint32_t>& numbers, const std::vector<std::string_view>& texts) {
    DistinctTexts d;
    const std::string_view first = texts[numbers.front()];
    std::sort(numbers.begin(), numbers.end());
    d.count = static_cast<size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
    if (d.count == 1) d.sole = first;
    return d;
  };
  for (size_t at = 0; at < buckets.size(); ++at) {
    buckets[at].ips = distinct(bucket_ips[at], ip_texts);
    buckets[at].uas = distinct(bucket_uas[at], ua_texts);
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

  // Ranked by count, kind and route; ties keep the order of their keys, as a
  // stable sort of buckets held in key order would. Moved once, in their final
  // order.
  std::vector<size_t> order(buckets.size());
  for (size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const RoutineBucket& a = buckets[x];
    const RoutineBucket& b = buckets[y];
    if (a.count != b.count) return a.count > b.count;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.route != b.route) return a.route < b.route;
    return bucket_keys.entry(x).first < bucket_keys.entry(y).first;
  });
  c.routines.reserve(order.size());
  for (size_t at : order) c.routines.push_back(std::move(buckets[at]));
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

std::string distinct_token_ref(const DistinctTexts& values, const TokenMap& tokens) {
  if (values.count == 0) return "-";
  if (values.count == 1) return token_ref(values.sole, tokens);
  return "Mixed(" + std::to_string(values.count) + ")";
}

}  // namespace quellarix::plugins::web_log_plugin
