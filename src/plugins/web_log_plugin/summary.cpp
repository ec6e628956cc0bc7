#include "plugins/web_log_plugin/summary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"
#include "plugins/web_log_plugin/normalizers.hpp"

namespace quellarix::plugins::web_log_plugin {

using namespace std::string_view_literals;

namespace {

constexpr uint64_t kSlowMs = 1000;
constexpr size_t kTopKeyLimit = 80;
constexpr size_t kSampleLimit = 36;
constexpr size_t kSlowUaLimit = 60;
constexpr size_t kAnomalyLines = 8;
constexpr size_t kSlowLines = 5;

bool is_error_status(std::string_view status) { return status.starts_with('4') || status.starts_with('5'); }

// The entries joined onto the end of `out`; `append_key(out, key)` writes
// each key in place.
template <class AppendKey>
void append_entries(std::string& out, const CountMap& map, size_t n, AppendKey&& append_key) {
  const auto append = [&](std::span<const std::pair<std::string_view, uint64_t>> ranked) {
    bool first = true;
    for (const auto& [key, count] : ranked) {
      if (!first) out.push_back(',');
      first = false;
      append_key(out, key);
      out.push_back(':');
      append_decimal(out, count);
    }
  };
  // A single key (the one source or method of most slices) needs no ranking.
  if (map.size() == 1) {
    if (n > 0) append(std::span(map.begin(), 1));
    return;
  }
  // The maps of a slice are small: ranked on the stack, as ranked_counts
  // ranks them (keys are distinct, so the order is the same whatever the
  // sort), without a list on the heap for each.
  constexpr size_t kOnStack = 64;
  if (map.size() > kOnStack) {
    append(ranked_counts(map, n));
    return;
  }
  // Left uninitialised: only the entries written below are read.
  union Slots {
    Slots() {}
    std::array<std::pair<std::string_view, uint64_t>, kOnStack> pairs;
  } slots;
  auto& entries = slots.pairs;
  size_t size = 0;
  for (const auto& [key, count] : map) std::construct_at(&entries[size++], key, count);
  const size_t keep = std::min(n, size);
  constexpr size_t kInsertionSorted = 16;
  if (size <= kInsertionSorted) {
    // Most maps hold a few keys, which an insertion sort orders in fewer
    // steps than the heap of a partial sort.
    for (size_t i = 1; i < size; ++i) {
      const std::pair<std::string_view, uint64_t> moving = entries[i];
      size_t at = i;
      for (; at > 0 && kRanksBefore(moving, entries[at - 1]); --at) entries[at] = entries[at - 1];
      entries[at] = moving;
    }
  } else {
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep),
                      entries.begin() + static_cast<std::ptrdiff_t>(size), kRanksBefore);
  }
  append(std::span(entries.data(), keep));
}

void append_top_entries(std::string& out, const CountMap& map, size_t n) {
  append_entries(out, map, n, [](std::string& to, std::string_view key) { append_trimmed(to, key, kTopKeyLimit); });
}

void append_top_entries_tok(std::string& out, const CountMap& map, size_t n, const TokenMap& tokens) {
  append_entries(out, map, n,
                 [&tokens](std::string& to, std::string_view key) { append_token_ref(to, key, tokens); });
}

// The bytes of a line read to fold its blanks for a sample: folding a prefix
// cut at a character gives a prefix of the folded line, and one longer than
// the sample settles it.
constexpr size_t kSampleReadBytes = 128;

// trim_to(compact_spaces(raw), kSampleLimit) for a line whose bytes up to
// where the sample ends are ASCII, appended to `out`: the blanks are folded
// only that far, and every byte is a character boundary. False, with `out`
// unchanged, when a byte outside ASCII comes first (White_Space holds such
// characters too).
bool append_ascii_sample(std::string& out, std::string_view raw) {
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // One byte past the sample tells that it is cut.
  std::array<char, kSampleLimit + 1> sample;
  size_t size = 0;
  size_t i = 0;
  while (size <= kSampleLimit) {
    while (i < raw.size() && core::text::is_ascii_space_byte(raw[i])) ++i;
    if (i == raw.size()) break;
    if (!ascii(raw[i])) return false;
    if (size != 0) sample[size++] = ' ';
    while (i < raw.size() && !core::text::is_ascii_space_byte(raw[i]) && size <= kSampleLimit) {
      if (!ascii(raw[i])) return false;
      sample[size++] = raw[i++];
    }
  }
  const bool cut = size > kSampleLimit;
  out.append(sample.data(), cut ? kSampleLimit : size);
  if (cut) out.append("..."sv);
  return true;
}

// The first record's line, blanks folded, cut to 36 bytes, with its double
// quotes turned into apostrophes so the sample cannot end its own quotes;
// appended to `out`.
void append_anomaly_sample(std::string& out, const WebAccessRecord& r) {
  const size_t start = out.size();
  if (!append_ascii_sample(out, r.raw)) {
    const std::string_view head = core::text::truncate_bytes(r.raw, kSampleReadBytes);
    std::string folded = compact_spaces(head);
    if (folded.size() <= kSampleLimit && head.size() < r.raw.size()) folded = compact_spaces(r.raw);
    append_trimmed(out, folded, kSampleLimit);
  }
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '"', '\'');
}

}  // namespace

AccessSummaryStats collect_access_summary_stats(std::span<const WebAccessRecord> records) {
  const NormalizedRoutes routes = normalized_routes(records);
  AccessSummaryStats s = collect_access_summary_stats(records, routes);
  // The routes end here; the records stay the caller's.
  s.routes.copy_keys();
  return s;
}

AccessSummaryStats collect_access_summary_stats(std::span<const WebAccessRecord> records,
                                                std::span<const std::string_view> routes) {
  AccessSummaryStats s;
  // Every key but a method and route's views the records or the routes.
  constexpr KeyBytes kViewed = KeyBytes::Viewed;
  RepeatCounter statuses(s.statuses, kViewed), methods(s.methods, kViewed), ips(s.ips, kViewed),
      uas(s.uas, kViewed), referers(s.referers, kViewed), sources(s.sources, kViewed),
      distinct_routes(s.routes, kViewed);
  // The maps that may get a key per record start with room for a slice's
  // worth (most slices are short); a long slice's maps grow from there.
  constexpr size_t kReservedKeys = 64;
  for (CountMap* per_record : {&s.ips, &s.uas, &s.method_routes, &s.routes, &s.referers}) {
    per_record->reserve(std::min(records.size(), kReservedKeys));
  }
  // The others hold a few keys each: room for them at once spares growing
  // each one key at a time.
  constexpr size_t kFewKeys = 4;
  for (CountMap* few : {&s.statuses, &s.methods, &s.sources, &s.status_buckets}) few->reserve(kFewKeys);
  const size_t n = records.size();
  s.record_keys.resize(3 * n);
  uint32_t* const ip_keys = s.record_keys.data();
  uint32_t* const ua_keys = ip_keys + n;
  uint32_t* const route_keys = ua_keys + n;
  s.ip_keys = {ip_keys, n};
  s.ua_keys = {ua_keys, n};
  s.route_keys = {route_keys, n};
  // "method route" is counted by the pair of the method's and the route's
  // positions: a pair is found along the chain of its route's pairs, and
  // its text is made and looked up once, when the pair first comes (two
  // pairs may make the same text: a method or a path may hold a blank).
  constexpr uint32_t kNoPair = static_cast<uint32_t>(-1);
  struct MethodRoutePair {
    uint32_t method;
    uint32_t entry;  // position in method_routes
    uint32_t next;   // the route's next pair
  };
  std::vector<MethodRoutePair> pairs;
  std::vector<uint32_t> first_pair_of_route;
  pairs.reserve(std::min(records.size(), kReservedKeys));
  first_pair_of_route.reserve(std::min(records.size(), kReservedKeys));
  std::string method_route;
  std::string error_key;
  for (size_t i = 0; i < records.size(); ++i) {
    const WebAccessRecord& r = records[i];
    const std::string_view route = routes[i];
    statuses.add(r.status);
    const auto method_key = static_cast<uint32_t>(methods.add(r.method));
    const auto route_key = static_cast<uint32_t>(distinct_routes.add(route));
    if (route_key >= first_pair_of_route.size()) first_pair_of_route.resize(size_t{route_key} + 1, kNoPair);
    uint32_t* link = &first_pair_of_route[route_key];
    while (*link != kNoPair && pairs[*link].method != method_key) link = &pairs[*link].next;
    uint32_t pair = *link;
    if (pair == kNoPair) {
      method_route.assign(r.method).append(" "sv).append(route);
      pair = static_cast<uint32_t>(pairs.size());
      *link = pair;  // before `pairs` grows: `link` may point into it
      pairs.push_back({method_key, static_cast<uint32_t>(s.method_routes.slot(method_route)), kNoPair});
    }
    ++s.method_routes.count_at(pairs[pair].entry);
    ip_keys[i] = static_cast<uint32_t>(ips.add(r.ip));
    ua_keys[i] = static_cast<uint32_t>(uas.add(r.ua));
    if (!r.referer.empty() && r.referer != "-") referers.add(r.referer);
    sources.add(r.source);
    route_keys[i] = route_key;
    if (const auto bytes = parse_plain_u64(r.bytes)) s.total_bytes = core::text::sat_add(s.total_bytes, *bytes);
    if (is_error_status(r.status)) {
      error_key.assign(r.status).append(" "sv).append(r.method).append(" "sv).append(route);
      auto it = s.error_groups.find(error_key);
      if (it == s.error_groups.end()) it = s.error_groups.emplace(error_key, std::vector<RecordRef>{}).first;
      it->second.push_back(&r);
    }
    if (r.duration_ms && *r.duration_ms >= kSlowMs) s.slow.push_back(&r);
  }
  // A status's class is read from its first byte: the classes are counted
  // from the few distinct statuses rather than from every record.
  for (const auto& [status, count] : s.statuses) {
    s.status_buckets.count_at(s.status_buckets.slot(status_bucket(status), kViewed)) += count;
  }
  return s;
}

std::string top_entries(const CountMap& map, size_t n) {
  std::string out;
  append_top_entries(out, map, n);
  return out;
}

std::string top_entries_tok(const CountMap& map, size_t n, const TokenMap& tokens) {
  std::string out;
  append_top_entries_tok(out, map, n, tokens);
  return out;
}

bool try_emit_compact_health_summary(const AccessSummaryStats& s, size_t record_count, std::string& out) {
  if (!s.slow.empty() || !s.error_groups.empty() || s.routes.size() != 1) return false;
  out.append(fmt::format("$W|SUMMARY|records={}|2xx={}|3xx={}|4xx=0|5xx=0|TOP_URL={}|TOP_IP={}|TOP_UA={}\n",
                         record_count, count_of(s.status_buckets, "2xx"), count_of(s.status_buckets, "3xx"),
                         top_entries(s.method_routes, 3), top_entries(s.ips, 5), top_entries(s.uas, 3)));
  return true;
}

void emit_access_summary_block(std::span<const WebAccessRecord> records, const AccessSummaryStats& s, bool v3,
                               const TokenMap& ip_tokens, const TokenMap& ua_tokens, std::string& out) {
  const std::string_view first_time = records.empty() ? std::string_view() : records.front().time;
  const std::string_view last_time = records.empty() ? std::string_view() : records.back().time;
  // Written piece by piece, as a format call of sixteen fields costs more
  // than the line.
  const auto field = [&out](std::string_view name, uint64_t value) {
    out.append("|"sv).append(name).append("="sv);
    append_decimal(out, value);
  };
  out.append("$W|SUMMARY|records="sv);
  append_decimal(out, records.size());
  out.append("|window="sv).append(first_time).append(".."sv).append(last_time);
  for (std::string_view bucket : {"2xx", "3xx", "4xx", "5xx", "other"}) {
    field(bucket, count_of(s.status_buckets, bucket));
  }
  field("ips", s.ips.size());
  field("urls", s.routes.size());
  field("ua", s.uas.size());
  field("bytes", s.total_bytes);
  // The lists are joined straight onto the line.
  out.append("|st="sv);
  append_top_entries(out, s.statuses, 8);
  out.append("|m="sv);
  append_top_entries(out, s.methods, 6);
  out.append("|src="sv);
  append_top_entries(out, s.sources, 4);
  out.append("\n$W|TOP_URL|"sv);
  append_top_entries(out, s.method_routes, 8);
  out.append("\n$W|TOP_IP|"sv);
  if (v3) {
    append_top_entries_tok(out, s.ips, 8, ip_tokens);
  } else {
    append_top_entries(out, s.ips, 8);
  }
  out.append("|$W|TOP_UA|"sv);
  if (v3) {
    append_top_entries_tok(out, s.uas, 6, ua_tokens);
  } else {
    append_top_entries(out, s.uas, 6);
  }
  if (!s.referers.empty()) {
    out.append("|$W|TOP_REF|"sv);
    append_top_entries(out, s.referers, 6);
  }
  out.append("\n"sv);
}

void emit_access_anomaly_lines(const AccessSummaryStats& s, bool v3, const TextSet& scan_ips, std::string& out) {
  using Group = std::pair<std::string_view, const std::vector<RecordRef>*>;
  std::vector<Group> groups;
  groups.reserve(s.error_groups.size());
  size_t server_errors = 0;
  for (const auto& [key, list] : s.error_groups) {
    groups.emplace_back(key, &list);
    if (key.starts_with('5')) ++server_errors;
  }
  // Server errors first: a run of 502s must be named however many scanner
  // 404s the same log holds. Then larger groups, then keys.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    const bool a5 = a.first.starts_with('5');
    const bool b5 = b.first.starts_with('5');
    if (a5 != b5) return a5;
    return a.second->size() > b.second->size();
  });
  groups.resize(std::min(groups.size(), std::max(kAnomalyLines, server_errors)));
  const bool suppress_scanners = v3 && !scan_ips.empty();
  for (const auto& [key, list] : groups) {
    const bool server_error = key.starts_with('5');
    if (suppress_scanners && !server_error &&
        std::all_of(list->begin(), list->end(), [&scan_ips](RecordRef r) { return scan_ips.contains(r->ip); })) {
      continue;
    }
    CountMap per_ip;
    for (RecordRef r : *list) inc(per_ip, r->ip, KeyBytes::Viewed);
    const WebAccessRecord& first = *list->front();
    out.append("!$W|ANOMALY|"sv).append(key).append("|hits="sv);
    append_decimal(out, list->size());
    out.append("|ips="sv);
    append_top_entries(out, per_ip, 5);
    out.append("|r="sv).append(first.reason);
    out.append("|sample=\""sv);
    append_anomaly_sample(out, first);
    out.append("\"\n"sv);
  }
}

void emit_access_slow_lines(const AccessSummaryStats& s, std::string& out) {
  std::vector<RecordRef> slow = s.slow;
  std::stable_sort(slow.begin(), slow.end(), [](RecordRef a, RecordRef b) {
    if (a->duration_ms.has_value() != b->duration_ms.has_value()) return a->duration_ms.has_value();
    return a->duration_ms.value_or(0) > b->duration_ms.value_or(0);
  });
  if (slow.size() > kSlowLines) slow.resize(kSlowLines);
  for (RecordRef r : slow) {
    out.append(fmt::format("!$W|SLOW|{} {}|status={}|ms={}|ip={}|ua={}\n", r->method, normalize_route(r->path),
                           r->status, r->duration_ms.value_or(0), r->ip, trim_to(r->ua, kSlowUaLimit)));
  }
}

}  // namespace quellarix::plugins::web_log_plugin
