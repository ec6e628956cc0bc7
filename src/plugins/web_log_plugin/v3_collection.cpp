#include "plugins/web_log_plugin/v3_collection.hpp"

#include <algorithm>
#include <array>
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

NormalizedRoutes::NormalizedRoutes(std::span<const WebAccessRecord> records) {
  // Room for the longest route of each path, so the block never moves.
  size_t room = 0;
  for (const WebAccessRecord& r : records) room += r.path.size() + 1;
  bytes_ = std::make_unique_for_overwrite<char[]>(room);
  routes_.reserve(records.size());
  char* at = bytes_.get();
  for (const WebAccessRecord& r : records) {
    const size_t size = write_normalized_route(r.path, at);
    routes_.emplace_back(at, size);
    at += size;
  }
}

NormalizedRoutes normalized_routes(std::span<const WebAccessRecord> records) { return NormalizedRoutes(records); }

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records) {
  const NormalizedRoutes routes = normalized_routes(records);
  return collect_access_v3_collection(records, routes);
}

namespace {

// The routine kinds: the kind of a record depends on its route and on two
// traits of its agent, and is looked up once per route and traits.
constexpr std::array<std::string_view, 4> kKinds = {"health", "static", "bot", "routine"};
constexpr uint8_t kUnknownKind = 0xFF;

uint8_t kind_index(std::string_view kind) {
  return static_cast<uint8_t>(std::find(kKinds.begin(), kKinds.end(), kind) - kKinds.begin());
}

constexpr uint32_t kNoBucket = static_cast<uint32_t>(-1);

// The collection. `counts` gives the three count maps and the numbers of the
// records' addresses, agents and routes; without it they are made here.
AccessV3Collection collect(std::span<const WebAccessRecord> records, std::span<const std::string_view> routes,
                           const RecordCounts* counts) {
  AccessV3Collection c;
  std::vector<uint32_t> own_ip_keys;
  std::vector<uint32_t> own_ua_keys;
  std::vector<uint32_t> own_route_keys;
  std::span<const uint32_t> ip_keys;
  std::span<const uint32_t> ua_keys;
  std::span<const uint32_t> route_keys;
  if (counts != nullptr) {
    c.given_ips = &counts->ips;
    c.given_uas = &counts->uas;
    c.given_status_classes = &counts->status_classes;
    ip_keys = counts->ip_keys;
    ua_keys = counts->ua_keys;
    route_keys = counts->route_keys;
  } else {
    CountMap distinct_routes;
    // The keys view the records, which outlive the collection, the routes,
    // which outlive the route numbers, and constants.
    constexpr KeyBytes kViewed = KeyBytes::Viewed;
    RepeatCounter ips(c.ip_counts, kViewed), uas(c.ua_counts, kViewed), classes(c.status_counts, kViewed),
        route_numbers(distinct_routes, kViewed);
    own_ip_keys.reserve(records.size());
    own_ua_keys.reserve(records.size());
    own_route_keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      own_ip_keys.push_back(static_cast<uint32_t>(ips.add(records[i].ip)));
      own_ua_keys.push_back(static_cast<uint32_t>(uas.add(records[i].ua)));
      classes.add(status_bucket(records[i].status));
      own_route_keys.push_back(static_cast<uint32_t>(route_numbers.add(routes[i])));
    }
    ip_keys = own_ip_keys;
    ua_keys = own_ua_keys;
    route_keys = own_route_keys;
  }

  std::map<std::string, std::vector<RecordRef>, std::less<>> scan_candidates;
  std::map<std::string, std::vector<RecordRef>, std::less<>> burst_candidates;
  // Every list is sized once: slices are short, and growing a handful of
  // lists record by record costs more than the records.
  size_t route_count = 0;
  size_t ua_count = 0;
  for (uint32_t key : route_keys) route_count = std::max<size_t>(route_count, size_t{key} + 1);
  for (uint32_t key : ua_keys) ua_count = std::max<size_t>(ua_count, size_t{key} + 1);
  // The buckets in the order they were first met. Those of one route are
  // chained from the route's first (a route has a few), so a record finds
  // its bucket by comparing kind, status and method along its route's chain.
  std::vector<RoutineBucket> buckets;
  buckets.reserve(records.size());
  std::vector<uint32_t> next_of_route;  // per bucket
  next_of_route.reserve(records.size());
  std::vector<uint32_t> first_bucket_of_route(route_count, kNoBucket);  // per route number
  // (bucket << 32 | number) of every routine record's address and agent:
  // sorted and made unique at the end, they count each bucket's distinct
  // clients and agents without a set per bucket.
  std::vector<uint64_t> bucket_ips;
  std::vector<uint64_t> bucket_uas;
  bucket_ips.reserve(records.size());
  bucket_uas.reserve(records.size());
  // Per agent number its profile, read at its first record (a profile not
  // read yet has no class); the tokens and the DICT_UA line read it too.
  c.ua_profiles.resize(ua_count);
  std::vector<uint8_t> kind_of_route(route_count * 4, kUnknownKind);  // per route number and traits
  std::string key;

  for (size_t i = 0; i < records.size(); ++i) {
    const WebAccessRecord& r = records[i];
    const std::string_view route = routes[i];
    const uint32_t ua = ua_keys[i];
    const uint32_t route_key = route_keys[i];
    if (c.ua_profiles[ua].ua_class.empty()) c.ua_profiles[ua] = ua_profile(r.ua);
    const UaTraits traits = c.ua_profiles[ua].traits;
    const size_t kind_slot = size_t{route_key} * 4 + (traits.health ? 2 : 0) + (traits.bot ? 1 : 0);
    if (kind_of_route[kind_slot] == kUnknownKind) kind_of_route[kind_slot] = kind_index(routine_kind(route, traits));
    const std::string_view kind = kKinds[kind_of_route[kind_slot]];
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
    uint32_t at = first_bucket_of_route[route_key];
    uint32_t* link = &first_bucket_of_route[route_key];
    while (at != kNoBucket) {
      const RoutineBucket& b = buckets[at];
      if (b.kind == kind && b.status == r.status && b.method == r.method) break;
      link = &next_of_route[at];
      at = *link;
    }
    if (at == kNoBucket) {
      at = static_cast<uint32_t>(buckets.size());
      *link = at;  // before the lists grow: `link` points into one of them
      RoutineBucket& b = buckets.emplace_back();
      next_of_route.push_back(kNoBucket);
      b.status = r.status;
      b.method = r.method;
      b.route = route;
      b.kind = kind;
      // A bucket with one distinct client has this record's.
      b.ips.sole = r.ip;
      b.uas.sole = r.ua;
    }
    RoutineBucket& b = buckets[at];
    ++b.count;
    bucket_ips.push_back(uint64_t{at} << 32 | ip_keys[i]);
    bucket_uas.push_back(uint64_t{at} << 32 | ua);
    if (r.duration_ms) {
      b.duration_sum_ms = core::text::sat_add(b.duration_sum_ms, *r.duration_ms);
      ++b.duration_count;
    }
  }
  const auto count_distinct = [&buckets](std::vector<uint64_t>& pairs, DistinctTexts RoutineBucket::*field) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (uint64_t pair : pairs) ++(buckets[pair >> 32].*field).count;
    for (RoutineBucket& b : buckets) {
      if ((b.*field).count != 1) (b.*field).sole = {};
    }
  };
  count_distinct(bucket_ips, &RoutineBucket::ips);
  count_distinct(bucket_uas, &RoutineBucket::uas);

  // Per route number whether it probes for secrets (-1: not read yet): a
  // scan hits few routes many times.
  std::vector<int8_t> sensitive_of_route(route_count, -1);
  const auto sensitive_at = [&](size_t i) {
    int8_t& known = sensitive_of_route[route_keys[i]];
    if (known < 0) known = is_sensitive_probe(routes[i]) ? 1 : 0;
    return known == 1;
  };
  for (auto& [key, list] : scan_candidates) {
    ScanGroup group;
    size_t sensitive = 0;
    for (RecordRef r : list) {
      const size_t i = static_cast<size_t>(r - records.data());
      group.targets.emplace(routes[i]);
      if (sensitive_at(i)) ++sensitive;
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
    if (!is_scan_status(records[i].status) || !sensitive_at(i)) continue;
    probe.records.push_back(&records[i]);
    probe.targets.emplace(routes[i]);
    inc(probe_ips, records[i].ip, KeyBytes::Viewed);
  }
  if (probe.records.size() >= kProbeMinHits && probe_ips.size() >= kProbeMinClients) {
    c.scans.clear();
    c.scans.push_back(std::move(probe));
    for (const auto& [ip, count] : probe_ips) c.scan_ips.emplace(ip);
  } else {
    for (const ScanGroup& g : c.scans) c.scan_ips.emplace(g.records.front()->ip);
  }

  // Ranked by count, kind and route; ties keep the order of their keys, as a
  // stable sort of buckets held in key order would. Moved once, in their final
  // order.
  std::vector<size_t> order(buckets.size());
  for (size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::string other_key;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const RoutineBucket& a = buckets[x];
    const RoutineBucket& b = buckets[y];
    if (a.count != b.count) return a.count > b.count;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.route != b.route) return a.route < b.route;
    join_key(key, {a.kind, a.status, a.method, a.route});
    join_key(other_key, {b.kind, b.status, b.method, b.route});
    return key < other_key;
  });
  c.routines.reserve(order.size());
  for (size_t at : order) c.routines.push_back(std::move(buckets[at]));
  return c;
}

}  // namespace

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                std::span<const std::string_view> routes) {
  return collect(records, routes, nullptr);
}

AccessV3Collection collect_access_v3_collection(std::span<const WebAccessRecord> records,
                                                std::span<const std::string_view> routes, const RecordCounts& counts) {
  return collect(records, routes, &counts);
}

bool may_hold_scans(std::span<const WebAccessRecord> records) {
  // A client's group and the probe spread over clients are both made of
  // 403/404 answers only.
  constexpr size_t kSmallestGroup = std::min(kScanMinRecords, kProbeMinHits);
  size_t answers = 0;
  for (const WebAccessRecord& r : records) {
    if (is_scan_status(r.status) && ++answers == kSmallestGroup) return true;
  }
  return false;
}

TokenMap build_ip_tokens(const AccessV3Collection& c) {
  TokenMap tokens;
  if (!c.scan_ips.empty()) tokens.emplace(*c.scan_ips.begin(), "$IP_ATK");
  size_t n = 1;
  for (const auto& [ip, count] : ranked_counts(c.ips(), 10)) {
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

UaProfile profile_of(const AccessV3Collection& c, std::string_view ua) {
  // A profile not read yet has no class; the collection reads one for every
  // agent of its records, so the fallback serves collections built by hand.
  const size_t position = static_cast<size_t>(c.uas().find(ua) - c.uas().begin());
  if (position < c.ua_profiles.size() && !c.ua_profiles[position].ua_class.empty()) return c.ua_profiles[position];
  return ua_profile(ua);
}

TokenMap build_ua_tokens(const AccessV3Collection& c) {
  TokenMap tokens;
  TextSet used;
  size_t rank = 0;
  for (const auto& [ua, count] : ranked_counts(c.uas(), 10)) {
    ++rank;
    tokens.insert_or_assign(std::string(ua), unique_token(profile_of(c, ua).token_base, rank, used));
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
